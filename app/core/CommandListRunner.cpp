/*
 * Works through the entries from top to bottom: each is classified, passed over when its file is
 * not there, and otherwise run as an inline script, a script file or a document to open.
 * RunCommandList keeps the books around an entry (stop request, current entry, recorder) and
 * RunEntry does the work through the engine. An exception from an entry goes on to the caller, so
 * the rest of the list stays unrun.
 */
#include "app/core/CommandListRunner.h"

#include "app/core/ScriptRun.h"
#include "base/Errors.h"
#include "history/RunRecorder.h"
#include "ops/FileSystem.h"
#include "platform/Platform.h"
#include "script/Engine.h"
#include "script/PreviewSink.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

namespace belfrey {

namespace {

// Lets the opened program's window come up before the next entry.
const auto kPauseAfterOpen = std::chrono::milliseconds(15);

} // namespace

CommandListRunner::CommandListRunner(Engine& engine, std::function<void(const std::string&)> showNotification)
    : m_engine(engine)
    , m_showNotification(std::move(showNotification))
{
}

void CommandListRunner::RunCommandList(const StringList& entries, RunRecorder* recorder)
{
    const size_t count = entries.size();
    for (size_t i = 0; i < count; ++i) {
        // Looked at before each entry: once a stop is requested no further entry starts, and those
        // left are not recorded as skipped.
        if (m_engine.Stop().Requested())
            return;
        const std::string& entry = entries[i];
        const EntryKind kind = KindOfEntry(entry);
        // An inline script is its own text, not a file name, so it is exempt from the file check.
        if (kind != EntryKind::InlineScript && !FileExistsAt(entry)) {
            // a blank line is no entry worth a record
            if (recorder && !TrimView(entry).empty())
                recorder->EntrySkipped(entry);
            continue;
        }
        // what a caller asking during the run is told runs now
        m_currentEntry = entry;
        m_currentSince = m_engine.System().Now();
        // Clears the current entry on every way out of this pass, the continue and a thrown
        // failure included.
        struct EntryEnds
        {
            std::string& entry;
            ~EntryEnds() { entry.clear(); }
        } entryEnds {m_currentEntry};
        if (!recorder) {
            RunEntry(entry, kind);
            continue;
        }
        recorder->EntryStarted(entry);
        try {
            RunEntry(entry, kind);
        } catch (const std::exception& failure) {
            // Told before the entry ends; RecordedRun::Finish later finds the record marked as
            // failed and does not add the same failure again.
            recorder->RunFailed(FailureText(failure));
            recorder->EntryEnded();
            throw;
        }
        recorder->EntryEnded();
    }
}

void CommandListRunner::RunEntry(const std::string& entry, EntryKind kind)
{
    switch (kind) {
    case EntryKind::InlineScript:
        m_engine.ResetScriptState();
        // An inline script has no file, so a name left in the engine must not stand for it.
        m_engine.ScriptFileName.clear();
        m_showNotification("Executing Inline Script");
        m_engine.ExecuteScript(entry);
        break;
    case EntryKind::ScriptFile:
        RunScriptFile(m_engine, entry);
        break;
    case EntryKind::FileEntry:
        // With a preview the entry is only reported: nothing is opened, and the pause is left out
        // too.
        if (PreviewSink* preview = m_engine.Preview()) {
            preview->Would("would open " + entry);
            break;
        }
        m_engine.System().OpenDocument(entry);
        m_engine.System().Sleep(kPauseAfterOpen, &m_engine.Stop());
        m_engine.ProcessPendingMessages();
        break;
    }
}

} // namespace belfrey
