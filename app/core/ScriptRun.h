// One run of one script file, as every host puts it together: the console run, the dry run and the run
// with a display. Free of Qt: the standard library, the engine and the platform only.
#pragma once

#include "app/control/ClosingSignals.h"
#include "app/core/ExitStatus.h"

#include <optional>
#include <string>
#include <vector>

namespace belfrey {

class Engine;
class Platform;
class PreviewSink;
class RunJournal;
class ScriptHost;

// Runs one script file on an engine: the lines read (a file that cannot be read raises FileError and
// leaves the engine as it was), the state reset, its name becoming ScriptFileName, the text executed.
void RunScriptFile(Engine& engine, const std::string& fileName);

// What a one-script run tells besides the script's own messages, in this order, once the script ended.
class ScriptRunView
{
public:
    virtual ~ScriptRunView() = default;
    // The script ended, before anything about it is told.
    virtual void ScriptEnded() { }
    // The run's problems, one line each ("COPY /a → /b: Permission denied"), the failure that ended it
    // left off; called when there are some.
    virtual void ShowRunProblems(const std::vector<std::string>& lines) { }
    // The failure that escaped the run and ended it.
    virtual void ShowRunFailure(const std::string& text) = 0;
    // Why part of what the run wrote was lost, "" when nothing was; such a run has failed.
    virtual std::string LostOutput() const { return std::string(); }
};

class ScriptRun
{
public:
    // From now on a closing signal (SIGTERM, SIGINT, SIGHUP, unless the program was started with it
    // ignored) requests stop, which must outlive the run: the script stops before its next statement.
    ScriptRun(ScriptHost& host, Platform& platform, StopRequest& stop, ScriptRunView& view);
    ~ScriptRun();
    ScriptRun(const ScriptRun&) = delete;
    ScriptRun& operator=(const ScriptRun&) = delete;

    // The run is kept in the journal's history as one "script" run; without one it is watched for its
    // problems only.
    void RecordIn(RunJournal& journal) { m_journal = &journal; }
    // A dry run: the preview commands run, each effect on the world told to sink instead ("would copy A → B");
    // where the real run would fail, the sink is told "would fail: " and why, and the run ends there.
    void PreviewTo(PreviewSink& sink) { m_preview = &sink; }

    // Runs the script once and tells the view how it went. A closing signal that came ends the process by
    // that signal once all is told; otherwise returns Clean, Problems (an engine error or a command that
    // failed silently) or Failed (a failure ended it, or the real run would have failed, or output was lost).
    ExitStatus Run(const std::string& fileName);

private:
    ScriptHost& m_host;
    Platform& m_platform;
    StopRequest& m_stop;
    ScriptRunView& m_view;
    RunJournal* m_journal = nullptr;
    PreviewSink* m_preview = nullptr;
    std::optional<ClosingSignals> m_signals;
};

} // namespace belfrey
