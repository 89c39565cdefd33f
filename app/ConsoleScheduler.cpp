#include "app/ConsoleScheduler.h"

#include "app/AppCore.h"
#include "app/ConsoleHost.h"
#include "app/InstanceLock.h"
#include "app/RunMode.h"
#include "app/SessionView.h"
#include "app/SignalWatcher.h"
#include "base/Errors.h"

#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <system_error>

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
    // There is no tray to draw in.
    void ShowTrayPicture(TrayPicture) override { }

private:
    ConsoleHost& m_host;
};

bool IsImport(const std::vector<std::string>& args)
{
    std::error_code ec;
    return args.size() == 1 && IsCommandListFileName(args.front()) && std::filesystem::exists(args.front(), ec);
}

} // namespace

int RunConsoleScheduler(int argc, char** argv, const std::vector<std::string>& args, Platform& platform)
{
    QCoreApplication app(argc, argv);
    ConsoleHost host;
    ConsoleSessionView view(host);
    AppCore core(platform, host, view);

    // An import may run beside the scheduler: it takes no place and runs nothing.
    if (IsImport(args)) {
        core.FormCreate();
        const std::string failure = RunCatchingFailures([&] { core.ImportCommandList(args.front()); });
        if (!failure.empty())
            view.ShowFailure(failure);
        return core.FormClose() && failure.empty() ? 0 : 1;
    }

    // Only one scheduler may work on a data folder.
    InstanceLock lock(MakeDataPaths(platform).DataFolder + "belfrey.lock");
    if (const int status = TakeSchedulerPlace(lock, MakeDataPaths(platform)); status >= 0)
        return status;

    int status = 0;
    bool closed = false;
    const auto close = [&] {
        if (closed)
            return;
        closed = true;
        if (!core.FormClose())
            status = 1;
        QCoreApplication::exit(status);
    };
    // Before the start-up run: a signal during it stops the run, and the event loop then closes the
    // program as at any other time.
    SignalWatcher watcher(core.Stop(), [&](int) { close(); });
    core.FormCreate();
    core.StartUpRun(args.size());
    core.FormShow();
    app.exec();
    close();
    return status;
}

} // namespace belfrey
