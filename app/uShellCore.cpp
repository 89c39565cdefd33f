/*
 * Runs the command list at start-up, on the hour, on demand or from a selection, handing each run
 * to m_runs as a callback. FormCreate must come first, since it fills the paths and settings the
 * runs use. Failures are caught inside the run and shown through m_view, except in the hourly run.
 * FormClose raises m_stop, which the engine also holds, and saves the settings.
 */
#include "app/uShellCore.h"

#include "base/Errors.h"
#include "base/TextFiles.h"
#include "commands/Commands.h"
#include "platform/Platform.h"
#include "script/Host.h"

namespace belfrey {

TShellCore::TShellCore(Platform& platform, ScriptHost& host, ShellView& view, QObject* parent)
    : QObject(parent)
    , m_platform(platform)
    , m_host(host)
    , m_view(view)
    , m_engine(host, platform, BuiltinCommands(), &m_stop)
    , m_runner(m_engine, [this](const std::string& message) { ShowNotification(message); })
    , m_scheduler(
          platform, [this] { m_runs.Request(RunCaller::Hourly, [this] { HourlyRun(); }); }, this)
{
    m_settings.ChimeSound = DefaultChimeSound();
}

void TShellCore::FormCreate()
{
    m_scheduler.Disable();
    m_paths = MakeDataPaths(m_platform);
    const std::string folderProblem = PrepareDataFolder(m_paths);
    // The current hour counts as done: a start at 10:00:20 waits for 11:00.
    m_scheduler.ResetLastRunHour();
    if (!folderProblem.empty())
        m_view.ShowFailure(folderProblem);
    const std::string defaultChime = DefaultChimeSound();
    TSettings settings;
    settings.ChimeSound = defaultChime;
    // If reading throws, the assignment does not happen and the defaults prepared above remain in
    // use.
    const std::string readProblem
        = RunCatchingFailures([&] { settings = ReadSettings(m_paths.ConfigFileName, defaultChime); });
    if (!readProblem.empty())
        m_view.ShowFailure(readProblem);
    m_settings = settings;
}

void TShellCore::StartUpRun(size_t argumentCount)
{
    if (!m_settings.ExecuteAtStart || argumentCount != 0)
        return;
    m_runs.Request(RunCaller::StartUp, [this] {
        const std::string failure = RunCatchingFailures([this] {
            // Loaded before the balloon, so an unreadable list brings only the failure message.
            const TextLines list = LoadLines(m_paths.CommandListFileName);
            ShowNotification("Executing at Start Up");
            m_runner.RunCommandList(list.lines);
        });
        if (!failure.empty())
            m_view.ShowFailure(failure);
    });
}

void TShellCore::FormShow()
{
    m_scheduler.Enable();
}

bool TShellCore::FormClose()
{
    // Closed from within a run (the tray's menu while the run lets messages through), that run ends at its
    // next statement once this returns.
    m_stop.Request();
    m_runs.DropWaiting();
    m_scheduler.Disable();
    const std::string failure = RunCatchingFailures([this] { WriteSettings(m_settings, m_paths.ConfigFileName); });
    if (failure.empty())
        return true;
    m_view.ShowFailure(failure);
    return false;
}

// The source is read completely before the user's list is written, so a failed read leaves that
// list untouched.
void TShellCore::ImportCommandList(const std::string& fileName)
{
    const TextLines list = LoadLines(fileName);
    SaveLines(list.lines, m_paths.CommandListFileName);
    m_host.ProcessPendingMessages();
}

void TShellCore::ShowNotification(const std::string& message)
{
    if (m_settings.ShowNotifications)
        m_view.ShowBalloon(message);
}

void TShellCore::ToggleTimer()
{
    m_toggleOn = !m_toggleOn;
    ShowToggleState();
}

void TShellCore::ShowToggleState()
{
    m_view.ShowTrayPicture(m_toggleOn ? TrayPicture::On : TrayPicture::Off);
}

void TShellCore::RunUserList()
{
    const TextLines list = LoadLines(m_paths.CommandListFileName);
    m_runner.RunCommandList(list.lines);
}

// With the toggle off, the picture, notice and chime still come; only the list is skipped.
void TShellCore::HourlyRun()
{
    m_view.ShowTrayPicture(TrayPicture::Play);
    m_host.ProcessPendingMessages();
    ShowNotification("Running Tasks!");
    if (m_settings.PlayChime)
        m_platform.PlayWaveFile(m_settings.ChimeSound);
    // The hourly run has nobody to tell: a failure just ends this run.
    if (m_toggleOn)
        RunCatchingFailures([this] { RunUserList(); });
    // The scheduler stops itself before it calls this, so it must be restarted here, but not once
    // closing has begun. After a run from 10:00 to 12:20 the next one is at 13:00; the hours
    // passed meanwhile are not made up.
    if (!m_stop.Requested())
        m_scheduler.Enable();
    ShowToggleState();
}

void TShellCore::ExecuteNow()
{
    m_runs.Request(RunCaller::ExecuteNow, [this] {
        m_view.ShowTrayPicture(TrayPicture::Play);
        const std::string failure = RunCatchingFailures([this] { RunUserList(); });
        if (!failure.empty()) {
            // the running picture stays until the next toggle or run
            m_view.ShowFailure(failure);
            return;
        }
        ShowToggleState();
    });
}

void TShellCore::RunSelectedEntries(const StringList& entries)
{
    // The entries are captured by copy, so the callback does not depend on the caller's list still
    // existing.
    m_runs.Request(RunCaller::PlaySelected, [this, entries] {
        const std::string failure = RunCatchingFailures([&] { m_runner.RunCommandList(entries); });
        if (!failure.empty())
            m_view.ShowFailure(failure);
    });
}

} // namespace belfrey
