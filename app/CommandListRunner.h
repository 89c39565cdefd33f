// The command list runner: works through a list of entries, top to bottom.
#pragma once

#include "base/Text.h"

#include <functional>
#include <string>

namespace belfrey {

class Engine;

enum class EntryKind { InlineScript, ScriptFile, OtherFile, Skipped };

// An entry holding "@" anywhere is an inline script; an existing file (not a folder) is a script file
// when its extension is ".bfscript" in any ASCII letter case, any other existing file is opened; the
// rest (blank lines, missing files, folders) is skipped. Relative names are taken from the current folder.
EntryKind KindOfEntry(const std::string& entry);

class CommandListRunner
{
public:
    // showNotification is the main window's balloon, which looks at its setting itself.
    CommandListRunner(Engine& engine, std::function<void(const std::string&)> showNotification);

    // Runs every entry in order, until the engine's stop is requested. A failure that escapes a script, or
    // a script file that cannot be read, ends the run at that entry and propagates to the caller.
    void RunCommandList(const StringList& entries);

private:
    Engine& m_engine;
    std::function<void(const std::string&)> m_showNotification;
};

} // namespace belfrey
