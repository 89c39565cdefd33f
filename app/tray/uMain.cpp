/*
 * Joins the tray to the scheduler session: icon clicks and menu actions become calls on the core,
 * whose changes return to the menu through TrayMenu::Bind. The caller constructs the window, then
 * calls FormCreate and FormShow in that order. FormShow picks the work by run mode: an import or
 * an editor is a single job, while tray mode shows the icon and starts the session. The editors
 * and the About window share m_windowOpen, which lets only one of them be open at a time.
 */
#include "app/tray/uMain.h"

#include "app/core/RunMode.h"
#include "app/tray/NotificationAreaWait.h"
#include "app/tray/SleepWatcher.h"
#include "app/tray/TrayMenu.h"
#include "base/Errors.h"
#include "base/TextFiles.h"
#include "ops/FileSystem.h"
#include "platform/Platform.h"
#include "ui/EditorOpeners.h"
#include "ui/RunHistoryWindow.h"
#include "ui/UserDialogs.h"
#include "ui/uAbout.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

namespace belfrey {

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

QString NoTrayNotice(const std::string& commandListFileName)
{
    return QStringLiteral(
               "This desktop has no notification area, so belfrey runs without its tray icon: it still runs "
               "your command list every hour on the hour.\n\n"
               "Your command list is the file %1, one entry per line; edit it with any text editor, or import "
               "another list over it with \"belfrey LIST.cmdLst\".\n\n"
               "To end belfrey and keep its settings, run \"belfrey --exit\".")
        .arg(Q(commandListFileName));
}

// Each initialiser uses earlier ones: m_view needs the tray, m_session takes m_view in both its
// roles, and m_listOwner needs the session's core. The members must therefore stay declared in
// this order.
TfrmMain::TfrmMain(Platform& platform, UserDialogs& dialogs, RunMode mode, std::vector<std::string> arguments,
                   QWidget* parent)
    : QMainWindow(parent)
    , m_platform(platform)
    , m_dialogs(dialogs)
    , m_tray(new TrayMenu(this))
    , m_view(*m_tray, dialogs)
    , m_session(platform, m_view, m_view, mode, std::move(arguments), this)
    , m_listOwner(m_session.Core())
{
    // a small fixed tool window that only holds the components; it is never left visible
    setWindowTitle(QStringLiteral("belfrey"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    setFixedSize(200, 83);
    m_tray->Bind(m_session.Core());
    // Runs however the session came to close. The history window was not given this window as its
    // parent, so it has to be closed explicitly.
    connect(&m_session, &SchedulerSession::Closed, this, [this] {
        m_tray->sysTray->hide();
        if (m_historyWindow)
            m_historyWindow->close();
    });
    connect(&m_session.Core(), &AppCore::LastRunChanged, this, [this] { ShowHint(); });
    ConnectActions();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::ShowHint()
{
    QString hint = QStringLiteral("Left Click to Toggle\nRight Click for Menu\nMiddle Click To Execute Now!");
    const std::string& lastRun = Core().LastRunHint();
    // Before there is a last run to tell of, the hint is just the three lines about the mouse
    // buttons.
    if (!lastRun.empty())
        hint += QStringLiteral("\n") + QString::fromStdString(lastRun);
    m_tray->sysTray->setToolTip(hint);
}

void TfrmMain::ConnectActions()
{
    TrayMenu& t = *m_tray;
    connect(t.sysTray, &QSystemTrayIcon::activated, this, &TfrmMain::sysTrayActivated);
    // The actions are connected by triggered, which a click emits and setChecked does not. Check
    // marks set from the core thus never run these handlers, and no loop arises.
    connect(t.actApplicationToggle, &QAction::triggered, this, &TfrmMain::actApplicationToggleExecute);
    connect(t.actApplicationExecuteNow, &QAction::triggered, this, &TfrmMain::actApplicationExecuteNowExecute);
    connect(t.actSettingsPlayChime, &QAction::triggered, this, &TfrmMain::actSettingsPlayChimeExecute);
    connect(t.actSettingsShowNotifiers, &QAction::triggered, this, &TfrmMain::actSettingsShowNotifiersExecute);
    connect(t.actSettingsStartUp, &QAction::triggered, this, &TfrmMain::actSettingsStartUpExecute);
    connect(t.actSettingsCatchUp, &QAction::triggered, this, &TfrmMain::actSettingsCatchUpExecute);
    connect(t.actSettingsSelectChime, &QAction::triggered, this, &TfrmMain::actSettingsSelectChimeExecute);
    connect(t.actApplicationEditCommandFile, &QAction::triggered, this,
            &TfrmMain::actApplicationEditCommandFileExecute);
    connect(t.actApplicationCommandEditor, &QAction::triggered, this, &TfrmMain::actApplicationCommandEditorExecute);
    connect(t.actApplicationRunHistory, &QAction::triggered, this, &TfrmMain::actApplicationRunHistoryExecute);
    // a click on the notification of a run with problems opens the history, where the desktop tells us of it
    connect(t.sysTray, &QSystemTrayIcon::messageClicked, this, [this] {
        // Taking the click clears the flag, so clicks on other balloons do nothing here.
        if (m_view.TakeProblemsNoticeClick())
            actApplicationRunHistoryExecute();
    });
    connect(t.actApplicationAbout, &QAction::triggered, this, &TfrmMain::actApplicationAboutExecute);
    connect(t.actApplicationExit, &QAction::triggered, this, &TfrmMain::actApplicationExitExecute);
    // These are the four actions with a shortcut. A shortcut works only through a widget that has
    // the action, so the window gets them besides the menu.
    addActions(
        {t.actApplicationExecuteNow, t.actApplicationEditCommandFile, t.actApplicationAbout, t.actApplicationExit});
}

void TfrmMain::FormCreate()
{
    m_tray->sysTray->hide();
    m_session.Create();
}

void TfrmMain::FormShow()
{
    // The session may have closed during FormCreate, and then nothing must start. m_shown keeps a
    // repeated call from starting the session a second time.
    if (m_shown || Closed())
        return;
    m_shown = true;
    const std::vector<std::string>& arguments = m_session.Arguments();
    switch (m_session.Mode()) {
    case RunMode::Import:
        m_session.Import();
        return;
    case RunMode::ScriptEditor: {
        // Not reset afterwards, as the session is closed as soon as the editor call returns.
        m_windowOpen = true;
        bool unreadable = false;
        OpenScriptEditorOnFile(this, m_dialogs, arguments.front(), &unreadable);
        if (unreadable)
            m_session.MarkFailed();
        // Comes after MarkFailed, so the failure is already noted when the session closes.
        m_session.Close();
        return;
    }
    case RunMode::ListEditor:
        m_windowOpen = true;
        OpenListEditorOnFile(arguments.front());
        m_session.Close();
        return;
    case RunMode::Headless:
        // runs through RunWindowedScript, with no main window
        return;
    case RunMode::Tray:
        break;
    }
    hide();
    // The icon must be visible before the next call takes effect, as the watch for panel restarts
    // gives up on an icon that is not shown.
    m_tray->sysTray->show();
    KeepTrayIconAcrossPanelRestarts(*m_tray->sysTray);
    // Made only in tray mode, the other modes having returned above. On a machine without a system
    // bus it simply stays idle.
    m_sleep = std::make_unique<SleepWatcher>(Core().Scheduler(), QDBusConnection::systemBus());
    m_session.Start();
    ShowHint();
    m_view.ProcessPendingMessages();
    // told once, as a notification where the desktop has them, else in a box
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        const QString notice = NoTrayNotice(m_session.Paths().CommandListFileName);
        if (!m_dialogs.ShowBalloon(*m_tray->sysTray, QStringLiteral("belfrey"), notice, QSystemTrayIcon::Information))
            m_dialogs.ShowInformation(nullptr, notice);
    }
}

// "&Exit", logging out and the end of the application all go through close(), so the session is
// closed here and not in each of them.
void TfrmMain::closeEvent(QCloseEvent* event)
{
    m_session.Close();
    event->accept();
}

void TfrmMain::sysTrayActivated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        sysTrayMouseDown(Qt::LeftButton);
        break;
    case QSystemTrayIcon::MiddleClick:
        sysTrayMouseDown(Qt::MiddleButton);
        break;
    // Double clicks end here too and are ignored.
    default:
        // the tray opens popMain on the right button by itself
        break;
    }
}

void TfrmMain::sysTrayMouseDown(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        actApplicationToggleExecute();
    else if (button == Qt::MiddleButton)
        actApplicationExecuteNowExecute();
}

// Reached from the icon as well as from the menu. Only the menu click flips the check mark by
// itself; ShowToggle sets it from the core's signal in both cases.
void TfrmMain::actApplicationToggleExecute()
{
    Core().ToggleTimer();
}

void TfrmMain::actApplicationExecuteNowExecute()
{
    Core().ExecuteNow();
}

// checked is the state after the click, as Qt flips the mark before it emits triggered, so it can
// be stored as it is.
void TfrmMain::actSettingsPlayChimeExecute(bool checked)
{
    Core().SetPlayChime(checked);
}

void TfrmMain::actSettingsShowNotifiersExecute(bool checked)
{
    Core().SetShowNotifications(checked);
}

void TfrmMain::actSettingsStartUpExecute(bool checked)
{
    Core().SetExecuteAtStart(checked);
}

void TfrmMain::actSettingsCatchUpExecute(bool checked)
{
    Core().SetCatchUpMissedRuns(checked);
}

void TfrmMain::actSettingsSelectChimeExecute()
{
    // Handed to the dialog so that a sound can be heard before it is chosen. If the dialog returns
    // no value, the stored chime stays as it was.
    const auto play = [this](const QString& sound) { m_platform.PlayWaveFile(PathFromQt(sound)); };
    if (const std::optional<QString> chosen
        = m_dialogs.PickChimeSound(nullptr, PathToQt(Core().Settings().ChimeSound), play))
        Core().SetChimeSound(PathFromQt(*chosen));
}

void TfrmMain::OpenListEditorOnFile(const std::string& fileName)
{
    // The qualifier is needed: this method has the same name as the free function and hides it, so
    // a plain call would look up the method itself.
    if (!belfrey::OpenListEditorOnFile(this, m_listOwner, m_dialogs, fileName))
        m_session.MarkFailed();
}

void TfrmMain::actApplicationEditCommandFileExecute()
{
    // The tray menu can still be used while an editor is open. A request made then is dropped, not
    // queued, and the flag is released once the editor call returns.
    if (m_windowOpen)
        return;
    m_windowOpen = true;
    EditCommandListFile(this, m_listOwner, m_dialogs);
    m_windowOpen = false;
}

void TfrmMain::actApplicationCommandEditorExecute()
{
    if (m_windowOpen)
        return;
    m_windowOpen = true;
    OpenCommandEditor(this, m_dialogs);
    m_windowOpen = false;
}

void TfrmMain::actApplicationRunHistoryExecute()
{
    // not modal, and not one of the windows that take turns: it may stay open beside an editor
    if (!m_historyWindow)
        m_historyWindow = std::make_unique<RunHistoryWindow>(m_session.Paths().HistoryFileName);
    // Only a window already on screen is reloaded here. The object is kept between calls, so
    // opening the history again reuses the same window, and raising it brings it out from behind
    // others.
    if (m_historyWindow->isVisible())
        m_historyWindow->Reload();
    m_historyWindow->show();
    m_historyWindow->raise();
    m_historyWindow->activateWindow();
}

void TfrmMain::actApplicationAboutExecute()
{
    if (m_windowOpen)
        return;
    m_windowOpen = true;
    ShowAbout(m_platform, this);
    m_windowOpen = false;
}

void TfrmMain::actApplicationExitExecute()
{
    // Leads to closeEvent, which closes the session.
    close();
}

} // namespace belfrey
