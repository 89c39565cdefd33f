// The main window: never visible, it holds the tray icon with its menu and actions, and the core with
// the settings, the engine, the runner and the scheduler. It is the engine's host in windowed runs.
#pragma once

#include "app/AppCore.h"
#include "app/SessionView.h"
#include "script/Host.h"
#include "ui/uDLGSettings.h"

#include <QMainWindow>
#include <QSystemTrayIcon>

#include <string>
#include <vector>

namespace belfrey {

class Platform;
class WindowDialogs;
class TrayMenu;

class TfrmMain : public QMainWindow, public ScriptHost, public SessionView, public CommandListOwner
{
    Q_OBJECT

public:
    // arguments: the command line after the options, for the run-mode table.
    TfrmMain(Platform& platform, WindowDialogs& dialogs, std::vector<std::string> arguments, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The creation step, once, right after construction: settings read, check marks set, the start-up run.
    // It is apart from the constructor so that what may close the program during the start-up run (the
    // signal handling) can be set up on a window that exists.
    void FormCreate();

    // Runs one script file with no window; returns the process exit status.
    int RunHeadless(const std::string& fileName);

    // The show step: an import ends the program here; otherwise the tray icon and the scheduler start.
    void FormShow();
    // True once the close handler has run; the program then ends with ExitStatus().
    bool Closed() const { return m_closed; }
    int ExitStatus() const { return m_exitStatus; }

    void sysTrayMouseDown(Qt::MouseButton button);
    void sysTrayActivated(QSystemTrayIcon::ActivationReason reason);
    void actApplicationToggleExecute();
    void actApplicationExecuteNowExecute();
    void actSettingsPlayChimeExecute();
    void actSettingsShowNotifiersExecute();
    void actSettingsStartUpExecute();
    void actSettingsSelectChimeExecute();
    void actApplicationEditCommandFileExecute();
    void actApplicationCommandEditorExecute();
    void actApplicationAboutExecute();
    void actApplicationExitExecute();

    // ScriptHost
    void ShowMessage(const std::string& text) override;
    void ShowScriptNotice(const std::string& text) override;
    void ProcessPendingMessages() override;
    // SessionView
    void ShowBalloon(const std::string& text) override;
    void ShowFailure(const std::string& text) override;
    void ShowTrayPicture(TrayPicture picture) override;
    // CommandListOwner
    std::string CommandListFileName() const override;
    void PlayEntries(const StringList& entries) override;

    AppCore& Core() { return m_core; }
    TrayMenu& Tray() { return *m_tray; }
    Engine& ScriptEngine() { return m_core.ScriptEngine(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormClose();
    void ConnectActions();
    // The command list editor on a list file given on the command line; its result is not used.
    void OpenListEditorOnFile(const std::string& fileName);

    Platform& m_platform;
    WindowDialogs& m_dialogs;
    std::vector<std::string> m_arguments;
    TrayMenu* m_tray;
    AppCore m_core;
    bool m_shown = false;
    bool m_closed = false;
    // one editor or About window at a time: the tray menu stays usable while one is open
    bool m_windowOpen = false;
    int m_exitStatus = 0;
};

// What a user of a desktop without a notification area is told once at start.
QString NoTrayNotice(const std::string& commandListFileName);

} // namespace belfrey
