// The command list editor's owner: the user's own list file and the core's runs.
#pragma once

#include "app/core/AppCore.h"
#include "app/tray/ListPreview.h"
#include "ui/uDLGSettings.h"

namespace belfrey {

class UserListOwner : public CommandListOwner
{
public:
    explicit UserListOwner(AppCore& core)
        : m_core(core)
    {
    }

    std::string CommandListFileName() const override { return m_core.Paths().CommandListFileName; }
    void PlayEntries(const StringList& entries) override { m_core.RunSelectedEntries(entries); }
    std::string PreviewEntries(const StringList& entries) override
    {
        return PreviewCommandList(m_core.ScriptEngine().System(), entries);
    }

private:
    AppCore& m_core;
};

} // namespace belfrey
