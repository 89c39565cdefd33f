#include "app/WindowedModes.h"

#include "app/HeadlessRun.h"
#include "app/InstanceLock.h"
#include "app/SignalWatcher.h"
#include "app/WindowDialogs.h"
#include "app/uMain.h"
#include "platform/linux/LinuxPlatform.h"

#include <QApplication>
#include <QSessionManager>

#include <cstdio>

namespace belfrey {

namespace {

// The desktop matches windows, the tray item and notifications with the installed launcher by this name.
void NameTheLauncher()
{
    QGuiApplication::setDesktopFileName(QStringLiteral(BELFREY_APP_ID));
}

int RunWindowedScript(int argc, char** argv, const std::vector<std::string>& args)
{
    NameTheLauncher();
    QApplication app(argc, argv);
    LinuxPlatform platform;
    WindowDialogs dialogs;
    TfrmMain main(platform, dialogs, args);
    main.FormCreate();
    return main.RunHeadless(args.front());
}

// A one-shot run (an import, an editor opened on a file) does not take the scheduler's place: it may run
// beside the user's tray.
int RunTray(int argc, char** argv, const std::vector<std::string>& args, bool oneShot)
{
    NameTheLauncher();
    QApplication app(argc, argv);
    // the main window is never visible: the program ends through its close handler only
    QApplication::setQuitOnLastWindowClosed(false);
    LinuxPlatform platform;
    InstanceLock lock(MakeDataPaths(platform).DataFolder + "belfrey.lock");
    if (!oneShot) {
        if (const int status = TakeSchedulerPlace(lock, MakeDataPaths(platform)); status >= 0)
            return status;
    }
    WindowDialogs dialogs;
    TfrmMain main(platform, dialogs, args);
    // before the creation step: a signal during the start-up run stops it and closes the program
    SignalWatcher watcher(main.Core().Stop(), [&](int) { main.close(); });
    // logging out ends the program the way "&Exit" does
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &main, [&](QSessionManager&) { main.close(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &main, [&] { main.close(); });
    main.FormCreate();
    main.FormShow();
    if (!main.Closed())
        app.exec();
    return main.ExitStatus();
}

const WindowedModes kModes {RunWindowedScript, RunTray};

} // namespace

} // namespace belfrey

extern "C" const belfrey::WindowedModes* BelfreyWindowedModes()
{
    return &belfrey::kModes;
}
