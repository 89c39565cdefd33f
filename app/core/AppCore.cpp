#include "app/core/AppCore.h"

#include "base/Errors.h"
#include "base/TextFiles.h"
#include "commands/CommandSet.h"
#include "platform/Platform.h"
#include "script/Host.h"

#include <optional>

namespace belfrey {

AppCore::AppCore(Platform& platform, ScriptHost& host, SessionView& view, const DataPaths& paths, StopRequest& stop,
                 QObject* parent)
    : QObject(parent)
    , m_platform(platform)
    , m_host(host)
    , m_view(view)
    , m_paths(paths)
    , m_stop(stop)
    , m_engine(host, platform, BuiltinCommands(), &m_stop)
    , m_runner(m_engine, [this](const std::string& message) { ShowNotification(message); })
    , m_scheduler(
          platform, [this] { m_runs.Request(RunCaller::Hourly, [this] { HourlyRun(); }); },
          [this] { m_runs.Request(RunCaller::CatchUp, [this] { CatchUpRun(); }); }, this)
    , m_journal(paths.HistoryFileName, platform, [this](const std::string& problem) { m_view.ShowBalloon(problem); })
{
    m_settings.ChimeSound = DefaultChimeSound();
}

void AppCore::FormCreate(const std::string& folderProblem)
{
    m_scheduler.Disable();
    m_scheduler.ResetLastRunHour();
    if (!folderProblem.empty())
        m_view.ShowFailure(folderProblem);
    const std::string defaultChime = DefaultChimeSound();
    UserSettings settings;
    settings.ChimeSound = defaultChime;
    const std::string readProblem
        = RunCatchingFailures([&] { settings = ReadSettings(m_paths.ConfigFileName, defaultChime); });
    if (!readProblem.empty())
        m_view.ShowFailure(readProblem);
    ChangeSettings(settings);
    // the history is pruned as the session starts
    m_journal.Open();
    // on at every start: the views show its check mark and menu image from the first
    emit ToggleChanged(m_toggleOn);
}

void AppCore::StartUpRun(size_t argumentCount)
{
    if (argumentCount != 0)
        return;
    if (!m_settings.ExecuteAtStart) {
        const std::optional<LocalTime> lastRun = ParseRunTime(m_settings.LastRun);
        if (lastRun && HourNumber(m_platform.Now()) > HourNumber(*lastRun))
            m_scheduler.RequestCatchUp();
        return;
    }
    m_runs.Request(RunCaller::StartUp, [this] {
        NoteRun();
        const std::string failure = RecordRun(RunCaller::StartUp, [this](RunRecorder& recorder) {
            const TextLines list = LoadLines(m_paths.CommandListFileName);
            ShowNotification("Executing at Start Up");
            m_runner.RunCommandList(list.lines, &recorder);
        });
        KeepLastRun();
        if (!failure.empty())
            m_view.ShowFailure(failure);
    });
}

void AppCore::FormShow()
{
    m_scheduler.Enable();
}

bool AppCore::FormClose()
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

void AppCore::ImportCommandList(const std::string& fileName)
{
    const TextLines list = LoadLines(fileName);
    SaveLines(list.lines, m_paths.CommandListFileName);
    m_host.ProcessPendingMessages();
}

void AppCore::ShowNotification(const std::string& message)
{
    if (m_settings.ShowNotifications)
        m_view.ShowBalloon(message);
}

void AppCore::ChangeSettings(const UserSettings& settings)
{
    m_settings = settings;
    m_scheduler.SetCatchUp(settings.CatchUpMissedRuns);
    emit SettingsChanged(m_settings);
}

void AppCore::SetPlayChime(bool on)
{
    ChangeSetting(&UserSettings::PlayChime, on);
}

void AppCore::SetShowNotifications(bool on)
{
    ChangeSetting(&UserSettings::ShowNotifications, on);
}

void AppCore::SetExecuteAtStart(bool on)
{
    ChangeSetting(&UserSettings::ExecuteAtStart, on);
}

void AppCore::SetChimeSound(const std::string& path)
{
    ChangeSetting(&UserSettings::ChimeSound, path);
}

void AppCore::SetCatchUpMissedRuns(bool on)
{
    ChangeSetting(&UserSettings::CatchUpMissedRuns, on);
}

void AppCore::NoteRun()
{
    // kept with the settings without telling the views (no check mark moves), and written as the run ends
    m_settings.LastRun = FormatRunTime(m_platform.Now());
}

void AppCore::KeepLastRun()
{
    // on the disk as each run ends: a program killed later (a dead battery) still knows this hour was run
    const std::string failure
        = RunCatchingFailures([this] { WriteLastRun(m_settings.LastRun, m_paths.ConfigFileName); });
    if (failure.empty()) {
        m_lastRunUnwritten = false;
    } else if (!m_lastRunUnwritten) {
        // told once, not after every run, until it can be written again
        m_lastRunUnwritten = true;
        m_view.ShowBalloon(failure);
    }
}

void AppCore::SetToggle(bool on)
{
    if (on != m_toggleOn)
        ToggleTimer();
}

void AppCore::ToggleTimer()
{
    m_toggleOn = !m_toggleOn;
    emit ToggleChanged(m_toggleOn);
    ShowToggleState();
}

void AppCore::ShowPicture(TrayPicture picture)
{
    m_picture = picture;
    emit PictureChanged(picture);
}

void AppCore::ShowToggleState()
{
    ShowPicture(m_toggleOn ? TrayPicture::On : TrayPicture::Off);
}

void AppCore::RunUserList(RunRecorder& recorder)
{
    const TextLines list = LoadLines(m_paths.CommandListFileName);
    m_runner.RunCommandList(list.lines, &recorder);
}

std::string AppCore::RecordRun(RunCaller kind, const std::function<void(RunRecorder&)>& work)
{
    RecordedRun run(m_journal, m_engine, kind);
    const std::string failure = RunCatchingFailures([&] { work(run.Recorder()); });
    run.Finish(failure);
    const RunRecorder& recorder = run.Recorder();
    m_lastRunHint = LastRunLine(recorder.Record());
    emit LastRunChanged(m_lastRunHint);
    if (recorder.Problems() > 0) {
        m_view.ShowRunProblems(recorder.ProblemLines());
        if (m_settings.ShowNotifications)
            m_view.ShowProblemsNotice(ProblemsNotice(kind, recorder.Problems(), m_view.RunHistoryHint()));
    }
    return failure;
}

void AppCore::HourlyRun()
{
    ShowPicture(TrayPicture::Play);
    m_host.ProcessPendingMessages();
    ShowNotification("Running Tasks!");
    if (m_settings.PlayChime)
        m_platform.PlayWaveFile(m_settings.ChimeSound);
    // the hour is marked with or without the list, so that a start later in it has nothing to catch up
    NoteRun();
    if (m_toggleOn) {
        // The hourly run shows no message box: a failure ends this run and reaches the user through the
        // history and its notification.
        RecordRun(RunCaller::Hourly, [this](RunRecorder& recorder) { RunUserList(recorder); });
    }
    KeepLastRun();
    if (!m_stop.Requested())
        m_scheduler.Enable();
    ShowToggleState();
}

void AppCore::CatchUpRun()
{
    // The hours missed were not marked with a chime, and a late chime would mark no hour either.
    if (!m_toggleOn)
        return;
    NoteRun();
    ShowPicture(TrayPicture::Play);
    m_host.ProcessPendingMessages();
    ShowNotification("Catching Up Missed Run");
    // like the hourly run, no message box: a failure reaches the user through the history
    RecordRun(RunCaller::CatchUp, [this](RunRecorder& recorder) { RunUserList(recorder); });
    KeepLastRun();
    ShowToggleState();
}

void AppCore::ExecuteNow()
{
    m_runs.Request(RunCaller::ExecuteNow, [this] {
        NoteRun();
        ShowPicture(TrayPicture::Play);
        const std::string failure
            = RecordRun(RunCaller::ExecuteNow, [this](RunRecorder& recorder) { RunUserList(recorder); });
        KeepLastRun();
        if (!failure.empty()) {
            // the running picture stays until the next toggle or run
            m_view.ShowFailure(failure);
            return;
        }
        ShowToggleState();
    });
}

void AppCore::RunSelectedEntries(const StringList& entries)
{
    m_runs.Request(RunCaller::PlaySelected, [this, entries] {
        const std::string failure = RecordRun(
            RunCaller::PlaySelected, [&](RunRecorder& recorder) { m_runner.RunCommandList(entries, &recorder); });
        if (!failure.empty())
            m_view.ShowFailure(failure);
    });
}

} // namespace belfrey
