#include "app/tray/WindowedModes.h"

#include "app/control/InstanceLock.h"
#include "app/core/DataPaths.h"
#include "app/core/SchedulerSession.h"
#include "app/tray/Artwork.h"
#include "app/tray/NotificationAreaWait.h"
#include "app/tray/WindowedScriptRun.h"
#include "app/tray/uMain.h"
#include "platform/linux/LinuxPlatform.h"
#include "ui/UserDialogs.h"

#include <QApplication>
#include <QSessionManager>

namespace belfrey {

namespace {

// The desktop matches windows, the tray item and notifications with the installed launcher by this name.
void NameTheLauncher()
{
    QGuiApplication::setDesktopFileName(QStringLiteral(BELFREY_APP_ID));
}

// A one-shot run (an import, an editor opened on a file) does not take the scheduler's place: it may run
// beside the user's tray.
int Run(int argc, char** argv, RunMode mode, const std::vector<std::string>& args)
{
    NameTheLauncher();
    QApplication app(argc, argv);
    // once for every window: the editors, the About window, the question and the message boxes
    QApplication::setWindowIcon(ArtworkIcon(QStringLiteral("belfrey")));
    // the main window is never visible: the program ends through its close handler only
    QApplication::setQuitOnLastWindowClosed(false);
    LinuxPlatform platform;
    QtUserDialogs dialogs;
    // The tray icon is made with the main window: at login, once the panel is up. A second start, which ends
    // at once, does not wait.
    if (mode == RunMode::Tray && InstanceLock::Holder(MakeDataPaths(platform).LockFileName) == 0)
        WaitForNotificationArea();
    // one script with no main window: a closing signal stops it at its next statement, then ends the process
    if (mode == RunMode::Headless)
        return RunWindowedScript(platform, dialogs, args.front());
    TfrmMain main(platform, dialogs, mode, args);
    SchedulerSession& session = main.Session();
    if (mode == RunMode::Tray) {
        if (const int status = session.TakeSchedulerPlace(); status >= 0)
            return status;
    }

    // before the creation step: a signal during the start-up run stops it and closes the program
    if (mode == RunMode::Tray)
        session.WatchSignals();
    // logging out ends the program the way "&Exit" does
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &main, [&](QSessionManager&) { main.close(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &main, [&] { main.close(); });
    main.FormCreate();
    main.FormShow();
    if (!main.Closed())
        app.exec();
    return main.ExitStatus();
}

const WindowedModes kModes {Run};

} // namespace

} // namespace belfrey

extern "C" const char* BelfreyWindowedModesStamp()
{
    return BELFREY_WINDOWED_STAMP;
}

extern "C" const belfrey::WindowedModes* BelfreyWindowedModes()
{
    return &belfrey::kModes;
}
