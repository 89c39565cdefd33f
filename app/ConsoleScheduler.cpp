#include "app/ConsoleScheduler.h"

#include "app/ConsoleHost.h"
#include "app/InstanceLock.h"
#include "app/RunMode.h"
#include "app/ShellView.h"
#include "app/SignalWatcher.h"
#include "app/uShellCore.h"
#include "base/Errors.h"

#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace belfrey {

namespace {

class ConsoleShellView : public ShellView
{
public:
    explicit ConsoleShellView(ConsoleHost& host)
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
    ConsoleShellView view(host);
    TShellCore core(platform, host, view);
    const bool import = IsImport(args);

    // Only one scheduler may work on a data folder; an import may run beside it.
    TInstanceLock lock(MakeDataPaths(platform).DataFolder + "belfrey.lock");
    if (!import) {
        if (const int status = TakeSchedulerPlace(lock, MakeDataPaths(platform)); status >= 0)
            return status;
    }

    core.FormCreate();
    core.StartUpRun(args.size());
    int status = 0;
    if (import) {
        const std::string failure = RunCatchingFailures([&] { core.ImportCommandList(args.front()); });
        if (!failure.empty()) {
            view.ShowFailure(failure);
            status = 1;
        }
        return core.FormClose() ? status : 1;
    }

    bool closed = false;
    const auto close = [&] {
        if (closed)
            return;
        closed = true;
        if (!core.FormClose())
            status = 1;
        QCoreApplication::exit(status);
    };
    TSignalWatcher watcher([&](int) { close(); });
    core.FormShow();
    app.exec();
    close();
    return status;
}

} // namespace belfrey
