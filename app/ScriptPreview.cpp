#include "app/ScriptPreview.h"

#include "app/ConsoleHost.h"
#include "app/HeadlessRun.h"
#include "app/SignalWatcher.h"
#include "base/Errors.h"
#include "base/StopRequest.h"
#include "base/TextFiles.h"
#include "commands/Commands.h"
#include "commands/Preview.h"
#include "platform/linux/LinuxPlatform.h"
#include "script/Engine.h"
#include "script/PreviewSink.h"
#include "script/RunObserver.h"
#include "script/ScriptCheck.h"

#include <QCoreApplication>

#include <cstdio>
#include <vector>

namespace belfrey {

namespace {

// The dry run's lines go where a console run's messages go, in the order they happen; the mass deletions
// are said once more at the end, where a reader of a long preview looks last.
class ConsolePreviewSink : public PreviewSink
{
public:
    explicit ConsolePreviewSink(ConsoleHost& host)
        : m_host(host)
    {
    }

    void Would(const std::string& line) override { m_host.ShowPreviewLine(line); }
    void MassDeletion(const std::string& line) override { m_massDeletions.push_back(line); }

    void Finish()
    {
        for (const std::string& line : m_massDeletions)
            m_host.ShowPreviewLine("mass deletion: " + line);
    }

private:
    ConsoleHost& m_host;
    std::vector<std::string> m_massDeletions;
};

// What the real run would count as its problems: the engine's own errors, and the commands that would not
// do their work (each said already by its "would fail: " line).
class DryRunProblems : public RunObserver
{
public:
    DryRunProblems() = default;

    void RunMessage(const std::string&) override { }
    void RunNotice(const std::string&) override { }
    void RunEngineError(const std::string&) override { ++m_problems; }
    void RunCommandFailed(const std::string&, const std::string&) override { ++m_problems; }
    void RunMassDeletion(const std::string&) override { }

    int Problems() const { return m_problems; }

private:
    int m_problems = 0;
};

} // namespace

int RunScriptCheck(const std::string& fileName)
{
    std::string text;
    const std::string failure = RunCatchingFailures([&] { text = JoinLines(LoadLines(fileName).lines); });
    if (!failure.empty()) {
        std::fprintf(stderr, "error: %s\n", failure.c_str());
        return 1;
    }
    const std::vector<ScriptFinding> findings = CheckScript(text, BuiltinCommands(), BuiltinCommandSemantics());
    for (const ScriptFinding& finding : findings)
        std::printf("%s:%d: %s\n", fileName.c_str(), finding.line, EscapeConsoleText(finding.message).c_str());
    std::fflush(stdout);
    return findings.empty() ? 0 : 3;
}

int RunScriptDryRun(int argc, char** argv, const std::string& fileName)
{
    QCoreApplication app(argc, argv);
    ConsoleHost host;
    ConsolePreviewSink sink(host);
    LinuxPlatform platform;
    DryRunProblems problems;
    StopRequest stop;
    int status = kScriptClean;
    {
        SignalWatcher watcher(stop, nullptr, SignalWatcher::KeepIgnored::All);
        Engine engine(host, platform, PreviewCommands(), &stop);
        engine.SetPreviewSink(&sink);
        engine.SetObserver(&problems);
        bool wouldFail = false;
        const std::string failure = RunCatchingFailures([&] {
            try {
                RunScriptFile(engine, fileName);
            } catch (const FailureForecast& forecast) {
                // the real run ends here, and so does this one, with the status the real one would have
                host.ShowPreviewLine(std::string("would fail: ") + forecast.what());
                wouldFail = true;
            }
        });
        sink.Finish();
        if (!failure.empty())
            std::fprintf(stderr, "error: %s\n", failure.c_str());
        if (wouldFail || !failure.empty())
            status = kScriptEscaped;
        else if (problems.Problems() > 0)
            status = kScriptProblems;
    }
    if (const int signal = SignalWatcher::Received())
        EndBySignal(signal);
    if (!host.WriteProblem().empty())
        status = kScriptEscaped;
    return status;
}

} // namespace belfrey
