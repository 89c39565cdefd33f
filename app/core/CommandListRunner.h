// The command list runner: works through a list of entries, top to bottom.
#pragma once

#include "base/Text.h"
#include "ops/CommandListEntry.h"
#include "platform/Clock.h"

#include <functional>
#include <string>

namespace belfrey {

class Engine;
class RunRecorder;

class CommandListRunner
{
public:
    // showNotification is the main window's balloon, which looks at its setting itself.
    CommandListRunner(Engine& engine, std::function<void(const std::string&)> showNotification);

    // Runs every entry in order, as KindOfEntry tells it, until the engine's stop is requested; a script
    // file or file entry whose file is not there (FileExistsAt: a blank line, a missing file, a folder) is
    // skipped. Relative names are taken from the current folder. A failure that escapes a script, or a
    // script file that cannot be read, ends the run at that entry and propagates to the caller.
    // recorder, when given, is told each entry and how it ended.
    void RunCommandList(const StringList& entries, RunRecorder* recorder = nullptr);

    // The entry that runs now, "" between runs, and the local time it started.
    const std::string& CurrentEntry() const { return m_currentEntry; }
    const LocalTime& CurrentEntrySince() const { return m_currentSince; }

private:
    void RunEntry(const std::string& entry, EntryKind kind);

    Engine& m_engine;
    std::function<void(const std::string&)> m_showNotification;
    std::string m_currentEntry;
    LocalTime m_currentSince;
};

} // namespace belfrey
