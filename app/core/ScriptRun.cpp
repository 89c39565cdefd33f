#include "app/core/ScriptRun.h"

#include "app/core/RunJournal.h"
#include "base/Errors.h"
#include "base/TextFiles.h"
#include "commands/CommandSet.h"
#include "platform/Platform.h"
#include "script/Engine.h"
#include "script/PreviewSink.h"

namespace belfrey {

void RunScriptFile(Engine& engine, const std::string& fileName)
{
    // the lines go before the run starts: a long script is held once as its text, not twice more
    const std::string text = JoinLines(LoadLines(fileName).lines);
    engine.ResetScriptState();
    engine.ScriptFileName = fileName;
    engine.ExecuteScript(text);
}

ScriptRun::ScriptRun(ScriptHost& host, Platform& platform, StopRequest& stop, ScriptRunView& view)
    : m_host(host)
    , m_platform(platform)
    , m_stop(stop)
    , m_view(view)
{
    m_signals.emplace(stop, ClosingSignals::KeepIgnored::All);
}

ScriptRun::~ScriptRun() = default;

ExitStatus ScriptRun::Run(const std::string& fileName)
{
    ExitStatus status = ExitStatus::Clean;
    {
        Engine engine(m_host, m_platform, m_preview ? PreviewCommands() : BuiltinCommands(), &m_stop);
        engine.SetPreviewSink(m_preview);
        // no history on disk: the recorder still counts the problems
        RunJournal unkept(std::string(), m_platform, nullptr);
        RecordedRun run(m_journal ? *m_journal : unkept, engine, RunCaller::Script);
        run.Recorder().EntryStarted(fileName);
        bool wouldFail = false;
        const std::string failure = RunCatchingFailures([&] {
            try {
                RunScriptFile(engine, fileName);
            } catch (const FailureForecast& forecast) {
                if (!m_preview)
                    throw;
                // the real run ends here, and so does this one, with the status the real one would have
                m_preview->Would(std::string("would fail: ") + forecast.what());
                wouldFail = true;
            }
        });
        run.Finish(failure);
        m_view.ScriptEnded();
        std::vector<std::string> problems = run.Recorder().ProblemLines();
        // the failure ended the run: it is the last problem, and is told on a line of its own
        if (!failure.empty() && !problems.empty() && problems.back() == failure)
            problems.pop_back();
        if (!problems.empty())
            m_view.ShowRunProblems(problems);
        if (!failure.empty())
            m_view.ShowRunFailure(failure);
        if (wouldFail || !failure.empty())
            status = ExitStatus::Failed;
        else if (run.Recorder().Problems() > 0)
            status = ExitStatus::Problems;
    }
    m_signals.reset();
    // stopped by a closing signal: the process ends by it, as it would have without the run's handler
    if (const int signal = ClosingSignals::Received())
        EndBySignal(signal);
    // what could not be written has been told as it happened
    if (!m_view.LostOutput().empty())
        status = ExitStatus::Failed;
    return status;
}

} // namespace belfrey
