// The main window: never visible, it holds the tray icon with its menu and actions, and the scheduler
// session with the core. Its handlers turn the tray's clicks and the menu's actions into the core's
// operations and open the editors; what the engine and the core show goes through its TrayView.
#pragma once

#include "app/core/RunMode.h"
#include "app/core/SchedulerSession.h"
#include "app/tray/TrayView.h"
#include "app/tray/UserListOwner.h"

#include <QMainWindow>
#include <QSystemTrayIcon>

#include <memory>
#include <string>
#include <vector>

namespace belfrey {

class Platform;
class RunHistoryWindow;
class SleepWatcher;
class TrayMenu;
class UserDialogs;

class TfrmMain : public QMainWindow
{
    Q_OBJECT

public:
    // mode and arguments: the run mode the program chose and the command line after the options.
    TfrmMain(Platform& platform, UserDialogs& dialogs, RunMode mode, std::vector<std::string> arguments,
             QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The creation step, once, right after construction: settings read, check marks set, the start-up run.
    // It is apart from the constructor so that what may close the program during the start-up run (the
    // signal handling) can be set up on a window that exists.
    void FormCreate();

    // The show step: an import or an editor on a file ends the program here; in tray mode the tray icon
    // and the scheduler start.
    void FormShow();
    // True once the session has closed; the program then ends with ExitStatus().
    bool Closed() const { return m_session.IsClosed(); }
    int ExitStatus() const { return m_session.ExitStatus(); }

    void sysTrayMouseDown(Qt::MouseButton button);
    void sysTrayActivated(QSystemTrayIcon::ActivationReason reason);
    void actApplicationToggleExecute();
    void actApplicationExecuteNowExecute();
    void actSettingsPlayChimeExecute(bool checked);
    void actSettingsShowNotifiersExecute(bool checked);
    void actSettingsStartUpExecute(bool checked);
    void actSettingsCatchUpExecute(bool checked);
    void actSettingsSelectChimeExecute();
    void actApplicationEditCommandFileExecute();
    void actApplicationCommandEditorExecute();
    // Shows the Run History window, made on first use and kept for the session.
    void actApplicationRunHistoryExecute();
    RunHistoryWindow* HistoryWindow() const { return m_historyWindow.get(); }
    void actApplicationAboutExecute();
    void actApplicationExitExecute();

    SchedulerSession& Session() { return m_session; }
    AppCore& Core() { return m_session.Core(); }
    TrayMenu& Tray() { return *m_tray; }
    Engine& ScriptEngine() { return m_session.Core().ScriptEngine(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ConnectActions();
    // The command list editor on a list file given on the command line; its result is not used.
    void OpenListEditorOnFile(const std::string& fileName);
    // The tray's hint: how to use the bell, and how the last run went.
    void ShowHint();

    Platform& m_platform;
    UserDialogs& m_dialogs;
    TrayMenu* m_tray;
    TrayView m_view;
    SchedulerSession m_session;
    UserListOwner m_listOwner;
    // the tray's scheduler hears of sleep and wake from logind
    std::unique_ptr<SleepWatcher> m_sleep;
    bool m_shown = false;
    // one editor or About window at a time: the tray menu stays usable while one is open
    bool m_windowOpen = false;
    std::unique_ptr<RunHistoryWindow> m_historyWindow;
};

// What a user of a desktop without a notification area is told once at start.
QString NoTrayNotice(const std::string& commandListFileName);

} // namespace belfrey
