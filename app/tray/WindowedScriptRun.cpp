/*
 * Runs a single script without a main window: it wires view, run and journal together, runs the
 * file, then gives the desktop a moment to take the last balloon before it returns the exit code.
 */
#include "app/tray/WindowedScriptRun.h"

#include "app/core/DataPaths.h"
#include "app/core/RunJournal.h"
#include "app/core/ScriptRun.h"
#include "app/tray/TrayMenu.h"
#include "app/tray/TrayView.h"
#include "base/StopRequest.h"
#include "platform/Platform.h"

#include <chrono>
#include <cstdio>

namespace belfrey {

namespace {

class WindowedRunView : public ScriptRunView
{
public:
    explicit WindowedRunView(TrayView& view)
        : m_view(view)
    {
    }

    void ShowRunFailure(const std::string& text) override
    {
        // Written before the box is asked for, so a terminal or log has the text even while the
        // box is still open.
        std::fprintf(stderr, "error: %s\n", text.c_str());
        m_view.ShowFailure(text);
    }

private:
    TrayView& m_view;
};

} // namespace

int RunWindowedScript(Platform& platform, UserDialogs& dialogs, const std::string& fileName)
{
    TrayMenu tray(nullptr);
    TrayView view(tray, dialogs);
    StopRequest stop;
    WindowedRunView runView(view);
    ScriptRun run(view, platform, stop, runView);
    const DataPaths paths = MakeDataPaths(platform);
    const std::string problem = PrepareDataFolder(paths);
    if (!problem.empty())
        view.ShowFailure(problem);
    RunJournal journal(paths.HistoryFileName, platform, [&view](const std::string& text) { view.ShowBalloon(text); });
    // Attached before Run is called, so that the journal is there when the script starts.
    run.RecordIn(journal);
    const ExitStatus status = run.Run(fileName);
    // lets the last balloon reach the desktop before the program ends
    platform.Sleep(std::chrono::milliseconds(500), &stop);
    view.ProcessPendingMessages();
    return StatusCode(status);
}

} // namespace belfrey
