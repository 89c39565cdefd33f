#include "app/console/ConsoleScriptRun.h"

#include "app/console/ConsoleHost.h"
#include "app/core/DataPaths.h"
#include "app/core/RunJournal.h"
#include "app/core/ScriptRun.h"
#include "base/StopRequest.h"
#include "platform/linux/LinuxPlatform.h"
#include "script/PreviewSink.h"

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

// How the run went, on standard error. A dry run tells no problem lines: each was said already by its
// "would fail: " line.
class ConsoleRunView : public ScriptRunView
{
public:
    ConsoleRunView(ConsoleHost& host, ConsolePreviewSink* preview)
        : m_host(host)
        , m_preview(preview)
    {
    }

    void ScriptEnded() override
    {
        if (m_preview)
            m_preview->Finish();
    }
    void ShowRunProblems(const std::vector<std::string>& lines) override
    {
        if (!m_preview)
            PrintRunProblems(lines);
    }
    void ShowRunFailure(const std::string& text) override { std::fprintf(stderr, "error: %s\n", text.c_str()); }
    std::string LostOutput() const override { return m_host.WriteProblem(); }

private:
    ConsoleHost& m_host;
    ConsolePreviewSink* m_preview;
};

void Warn(const std::string& text)
{
    std::fprintf(stderr, "warning: %s\n", text.c_str());
}

} // namespace

int RunConsoleScript(int argc, char** argv, const std::string& fileName)
{
    QCoreApplication app(argc, argv);
    ConsoleHost host;
    LinuxPlatform platform;
    StopRequest stop;
    ConsoleRunView view(host, nullptr);
    ScriptRun run(host, platform, stop, view);
    const DataPaths paths = MakeDataPaths(platform);
    const std::string problem = PrepareDataFolder(paths);
    if (!problem.empty())
        Warn(problem);
    // a history that cannot be kept is told and the run goes on without it
    RunJournal journal(paths.HistoryFileName, platform, Warn);
    run.RecordIn(journal);
    return StatusCode(run.Run(fileName));
}

int RunScriptDryRun(int argc, char** argv, const std::string& fileName)
{
    QCoreApplication app(argc, argv);
    ConsoleHost host;
    ConsolePreviewSink sink(host);
    LinuxPlatform platform;
    StopRequest stop;
    ConsoleRunView view(host, &sink);
    ScriptRun run(host, platform, stop, view);
    run.PreviewTo(sink);
    return StatusCode(run.Run(fileName));
}

} // namespace belfrey
