#include "app/console/ConsoleScheduler.h"

#include "app/console/ConsoleHost.h"
#include "app/core/SchedulerSession.h"
#include "app/core/SessionView.h"

#include <QCoreApplication>

#include <cstdio>

namespace belfrey {

namespace {

class ConsoleSessionView : public SessionView
{
public:
    explicit ConsoleSessionView(ConsoleHost& host)
        : m_host(host)
    {
    }

    void ShowBalloon(const std::string& text) override { m_host.ShowNotification(text); }
    void ShowFailure(const std::string& text) override { std::fprintf(stderr, "error: %s\n", text.c_str()); }
    void ShowRunProblems(const std::vector<std::string>& lines) override { PrintRunProblems(lines); }
    std::string RunHistoryHint() const override { return "see belfrey --history"; }

private:
    ConsoleHost& m_host;
};

} // namespace

int RunConsoleScheduler(int argc, char** argv, RunMode mode, const std::vector<std::string>& args, Platform& platform)
{
    QCoreApplication app(argc, argv);
    ConsoleHost host;
    host.ServeEvents();
    ConsoleSessionView view(host);
    SchedulerSession session(platform, host, view, mode, args);

    // An import may run beside the scheduler: it takes no place and runs nothing.
    // records that could not be written were told as they were lost, and make the ending unclean
    const auto status = [&] { return host.WriteProblem().empty() ? session.ExitStatus() : 1; };
    if (mode == RunMode::Import) {
        session.Create();
        session.Import();
        return status();
    }

    if (const int placeStatus = session.TakeSchedulerPlace(); placeStatus >= 0)
        return placeStatus;
    // Before the start-up run: a signal during it stops the run, and the event loop then closes the
    // program as at any other time.
    session.WatchSignals();
    session.Create();
    session.Start();
    if (!session.IsClosed())
        app.exec();
    session.Close();
    return status();
}

} // namespace belfrey
