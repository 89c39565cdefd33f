/*
 * Builds the hidden main window and turns tray clicks and menu actions into calls on m_core, which
 * reports back through the message, balloon and picture overrides near the end. FormCreate has to
 * come first, because it loads the settings that the check marks copy. FormShow then either does
 * one job on a file and closes, or starts the tray and the scheduler. Closing goes through
 * closeEvent to FormClose, which hands the collected m_exitStatus to Qt. The handlers that open a
 * window share m_windowOpen, so that a second one is refused while the first is still up.
 */
#include "app/uMain.h"

#include "app/HeadlessRun.h"
#include "app/RunMode.h"
#include "app/TrayMenu.h"
#include "app/WindowDialogs.h"
#include "base/Errors.h"
#include "ui/EditorOpeners.h"
#include "ui/uAbout.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QThread>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

namespace belfrey {

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The error_code overload does not throw: a path that cannot be examined counts as missing. A
// folder of that name counts as existing.
bool IsExistingFile(const std::string& name)
{
    std::error_code ec;
    return std::filesystem::exists(name, ec);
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

// The header declares m_tray before m_core, so the tray menu exists by the time the core is built.
// The core receives this window as host and view while the window is still under construction.
TfrmMain::TfrmMain(Platform& platform, WindowDialogs& dialogs, std::vector<std::string> arguments, QWidget* parent)
    : QMainWindow(parent)
    , m_platform(platform)
    , m_dialogs(dialogs)
    , m_arguments(std::move(arguments))
    , m_tray(new TrayMenu(this))
    , m_core(platform, *this, *this, this)
{
    // a small fixed tool window that only holds the components; it is never left visible
    setWindowTitle(QStringLiteral("belfrey"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    setFixedSize(200, 83);
    setWindowIcon(m_tray->imgOn);
    ConnectActions();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::ConnectActions()
{
    TrayMenu& t = *m_tray;
    connect(t.sysTray, &QSystemTrayIcon::activated, this, &TfrmMain::sysTrayActivated);
    connect(t.actApplicationToggle, &QAction::triggered, this, &TfrmMain::actApplicationToggleExecute);
    connect(t.actApplicationExecuteNow, &QAction::triggered, this, &TfrmMain::actApplicationExecuteNowExecute);
    // For a checkable action Qt changes the check mark before it emits triggered, so the settings
    // handlers read the new state. Calling setChecked from code does not emit triggered, so
    // FormCreate can set the marks without running these handlers.
    connect(t.actSettingsPlayChime, &QAction::triggered, this, &TfrmMain::actSettingsPlayChimeExecute);
    connect(t.actSettingsShowNotifiers, &QAction::triggered, this, &TfrmMain::actSettingsShowNotifiersExecute);
    connect(t.actSettingsStartUp, &QAction::triggered, this, &TfrmMain::actSettingsStartUpExecute);
    connect(t.actSettingsSelectChime, &QAction::triggered, this, &TfrmMain::actSettingsSelectChimeExecute);
    connect(t.actApplicationEditCommandFile, &QAction::triggered, this,
            &TfrmMain::actApplicationEditCommandFileExecute);
    connect(t.actApplicationCommandEditor, &QAction::triggered, this, &TfrmMain::actApplicationCommandEditorExecute);
    connect(t.actApplicationAbout, &QAction::triggered, this, &TfrmMain::actApplicationAboutExecute);
    connect(t.actApplicationExit, &QAction::triggered, this, &TfrmMain::actApplicationExitExecute);
    addActions(
        {t.actApplicationExecuteNow, t.actApplicationEditCommandFile, t.actApplicationAbout, t.actApplicationExit});
}

void TfrmMain::FormCreate()
{
    m_core.FormCreate();
    m_tray->SetToggleImage(4);
    m_tray->sysTray->hide();
    const UserSettings& settings = m_core.Settings();
    m_tray->actSettingsStartUp->setChecked(settings.ExecuteAtStart);
    m_tray->actSettingsPlayChime->setChecked(settings.PlayChime);
    m_tray->actSettingsShowNotifiers->setChecked(settings.ShowNotifications);
    m_core.StartUpRun(m_arguments.size());
}

void TfrmMain::FormShow()
{
    // A second call does nothing, and neither does a call after the window has closed, for
    // instance during the start-up run; otherwise the scheduler would start in a program that is
    // ending.
    if (m_shown || m_closed)
        return;
    m_shown = true;
    // The number of arguments and the kind of the first one choose the job. One existing list is
    // imported; a script or a list followed by at least one more argument opens its editor.
    // Anything else, such as a single list name that does not exist, falls through to the normal
    // tray start below.
    if (!m_arguments.empty()) {
        m_core.Scheduler().Disable();
        hide();
        m_tray->sysTray->hide();
        const std::string& first = m_arguments.front();
        if (m_arguments.size() == 1 && IsCommandListFileName(first) && IsExistingFile(first)) {
            const std::string failure = RunCatchingFailures([&] { m_core.ImportCommandList(first); });
            if (!failure.empty()) {
                ShowFailure(failure);
                // Has to be set before close(), because FormClose passes the status on to Qt.
                m_exitStatus = 1;
            }
            close();
            return;
        }
        if (m_arguments.size() >= 2 && IsScriptFileName(first)) {
            // Not cleared again, since the program closes right after the editor; until then it
            // keeps the tray actions from opening another window.
            m_windowOpen = true;
            bool unreadable = false;
            OpenScriptEditorOnFile(this, m_dialogs.EditorDialogs(), first, &unreadable);
            if (unreadable)
                m_exitStatus = 1;
            close();
            return;
        }
        if (m_arguments.size() >= 2 && IsCommandListFileName(first)) {
            m_windowOpen = true;
            OpenListEditorOnFile(first);
            close();
            return;
        }
    }
    hide();
    m_tray->ShowPicture(TrayPicture::On);
    m_tray->sysTray->show();
    m_core.FormShow();
    m_tray->sysTray->setToolTip(
        QStringLiteral("Left Click to Toggle\nRight Click for Menu\nMiddle Click To Execute Now!"));
    ProcessPendingMessages();
    // The core has already been started here, so the notice only informs and the session goes on
    // without an icon.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        m_dialogs.ShowInformation(nullptr, NoTrayNotice(m_core.Paths().CommandListFileName));
}

// QWidget::close() delivers this event to a hidden window too, which is why close() serves as the
// way out everywhere in this class.
void TfrmMain::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}

void TfrmMain::FormClose()
{
    if (m_closed)
        return;
    // Set before the core is closed: a failure there may open a dialog, and a further close
    // arriving meanwhile must not repeat these steps. A status that is already nonzero is kept.
    m_closed = true;
    // The settings are written whatever happens: a failure is told and "&Exit" still ends the program.
    if (!m_core.FormClose() && m_exitStatus == 0)
        m_exitStatus = 1;
    m_tray->sysTray->hide();
    // Qt ignores this call while no event loop is running, so after a close during FormCreate or
    // FormShow the caller has to look at Closed() and ExitStatus().
    QCoreApplication::exit(m_exitStatus);
}

// The scheduler is stopped first so that an hourly run cannot start in the middle of the script. A
// failure goes both to standard error and to the error dialog and gives status 1. This path does
// not itself go through FormClose.
int TfrmMain::RunHeadless(const std::string& fileName)
{
    m_core.Scheduler().Disable();
    int status = 0;
    const std::string failure = RunCatchingFailures([&] { RunScriptFile(m_core.ScriptEngine(), fileName); });
    if (!failure.empty()) {
        std::fprintf(stderr, "error: %s\n", failure.c_str());
        ShowFailure(failure);
        status = 1;
    }
    // No events are handled during this half second; what has queued up is handled in one pass
    // before the status is returned.
    QThread::msleep(500);
    ProcessPendingMessages();
    return status;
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
    // A double click has its own reason and ends up here as well, so it does not count as a second
    // toggle.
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

void TfrmMain::actApplicationToggleExecute()
{
    m_core.ToggleTimer();
}

void TfrmMain::actApplicationExecuteNowExecute()
{
    m_core.ExecuteNow();
}

// Like the other check mark handlers, this changes the settings in memory only; they are written
// when the window closes.
void TfrmMain::actSettingsPlayChimeExecute()
{
    m_core.Settings().PlayChime = m_tray->actSettingsPlayChime->isChecked();
}

void TfrmMain::actSettingsShowNotifiersExecute()
{
    m_core.Settings().ShowNotifications = m_tray->actSettingsShowNotifiers->isChecked();
}

void TfrmMain::actSettingsStartUpExecute()
{
    m_core.Settings().ExecuteAtStart = m_tray->actSettingsStartUp->isChecked();
}

void TfrmMain::actSettingsSelectChimeExecute()
{
    const QString chosen = m_dialogs.SelectChimeSound(nullptr);
    // An empty answer leaves the current sound in place.
    if (!chosen.isEmpty())
        m_core.Settings().ChimeSound = chosen.toStdString();
}

// If the list cannot be loaded, no editor appears and the status becomes 1; the caller closes the
// window in either case.
void TfrmMain::OpenListEditorOnFile(const std::string& fileName)
{
    TfrmDLGSettings dialog(*this, m_dialogs.EditorDialogs(), this);
    const std::string failure = RunCatchingFailures([&] { dialog.LoadEntries(fileName); });
    if (!failure.empty()) {
        ShowFailure(failure);
        m_exitStatus = 1;
        return;
    }
    dialog.exec();
}

void TfrmMain::actApplicationEditCommandFileExecute()
{
    if (m_windowOpen)
        return;
    // exec() below runs its own event loop, so tray actions can arrive while the editor is open.
    // Any return added further down must clear this flag first, or the editors and the About
    // window stay blocked for the session.
    m_windowOpen = true;
    TfrmDLGSettings dialog(*this, m_dialogs.EditorDialogs(), this);
    const std::string fileName = CommandListFileName();
    // A list that exists but cannot be read is not opened: OK would replace it with an empty one.
    std::string failure;
    // A missing list is no failure: loading is skipped, the editor opens without it, and OK writes
    // the file.
    if (IsExistingFile(fileName))
        failure = RunCatchingFailures([&] { dialog.LoadEntries(fileName); });
    if (!failure.empty()) {
        ShowFailure(failure);
    } else {
        // A list that cannot be written is reported and the dialog shown again, so no edit is lost.
        while (dialog.exec() == QDialog::Accepted) {
            // The dialog object outlives each pass, so exec() shows the same edits again after a
            // failed save. Cancel leaves the loop with nothing written by this pass.
            failure = RunCatchingFailures([&] { SaveLines(dialog.Entries(), fileName, dialog.Encoding()); });
            if (failure.empty())
                break;
            ShowFailure(failure);
        }
    }
    m_windowOpen = false;
}

void TfrmMain::actApplicationCommandEditorExecute()
{
    if (m_windowOpen)
        return;
    m_windowOpen = true;
    OpenCommandEditor(this, m_dialogs.EditorDialogs());
    m_windowOpen = false;
}

void TfrmMain::actApplicationAboutExecute()
{
    if (m_windowOpen)
        return;
    m_windowOpen = true;
    ShowAbout(m_platform, this);
    m_windowOpen = false;
}

std::string TfrmMain::CommandListFileName() const
{
    return m_core.Paths().CommandListFileName;
}

void TfrmMain::PlayEntries(const StringList& entries)
{
    m_core.RunSelectedEntries(entries);
}

void TfrmMain::actApplicationExitExecute()
{
    close();
}

void TfrmMain::ShowMessage(const std::string& text)
{
    m_dialogs.ShowMessage(nullptr, Q(text));
}

// Goes straight to the balloon; the ShowNotifications setting is not looked at here.
void TfrmMain::ShowScriptNotice(const std::string& text)
{
    m_dialogs.ShowBalloon(*m_tray->sysTray, QStringLiteral("belfrey Script"), Q(text), QSystemTrayIcon::NoIcon);
}

// Handlers can run inside this call, including a toggle or a close, so callers must not assume
// that the state is unchanged afterwards.
void TfrmMain::ProcessPendingMessages()
{
    QCoreApplication::processEvents();
}

void TfrmMain::ShowBalloon(const std::string& text)
{
    m_dialogs.ShowBalloon(*m_tray->sysTray, QStringLiteral("belfrey"), Q(text), QSystemTrayIcon::Information);
}

void TfrmMain::ShowFailure(const std::string& text)
{
    m_dialogs.ShowError(nullptr, Q(text));
}

void TfrmMain::ShowTrayPicture(TrayPicture picture)
{
    m_tray->ShowPicture(picture);
}

} // namespace belfrey
