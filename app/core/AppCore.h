// The application core: the settings, the engine and its state, the runner, the hourly scheduler, the
// run queue and the toggle. QtCore only: the tray and the console scheduler are views of it, which show
// what it emits (toggle, tray picture, settings) and what it tells its SessionView.
#pragma once

#include "app/core/CommandListRunner.h"
#include "app/core/DataPaths.h"
#include "app/core/HourlyScheduler.h"
#include "app/core/RunJournal.h"
#include "app/core/RunQueue.h"
#include "app/core/SessionView.h"
#include "app/core/TrayPicture.h"
#include "app/core/UserSettings.h"
#include "base/StopRequest.h"
#include "script/Engine.h"

#include <QObject>

#include <functional>
#include <string>

namespace belfrey {

class Platform;
class ScriptHost;

class AppCore : public QObject
{
    Q_OBJECT

public:
    // paths and stop belong to the scheduler session and outlive the core.
    AppCore(Platform& platform, ScriptHost& host, SessionView& view, const DataPaths& paths, StopRequest& stop,
            QObject* parent = nullptr);

    // The creation steps once the data folder is made: timer off, LastRunHour set, the folder's problem
    // (when not "") and then a settings file that cannot be read shown, settings read; the defaults apply
    // where they could not be.
    void FormCreate(const std::string& folderProblem);
    // The last creation step: runs the user's list when ExecuteAtStart is on and there is no argument.
    // Otherwise, with CatchUpMissedRuns on, an hour boundary passed since the last run (the program was not
    // running) asks for a catch-up run.
    void StartUpRun(size_t argumentCount);
    // The scheduler starts ticking.
    void FormShow();
    // Asks a run in progress to stop and writes the settings; a failure is shown. Returns false when they
    // could not be written.
    [[nodiscard]] bool FormClose();

    // The user's list replaced by the lines of another list file; throws when it cannot be read or written.
    void ImportCommandList(const std::string& fileName);

    void ToggleTimer();
    // The toggle set to on or off, from the control channel; nothing when it is so already.
    void SetToggle(bool on);
    bool ToggleOn() const { return m_toggleOn; }
    TrayPicture Picture() const { return m_picture; }
    // "E&xecute Now": the user's list at once, whatever the toggle says.
    void ExecuteNow();
    // The entries an editor hands over; a failure is shown.
    void RunSelectedEntries(const StringList& entries);
    void ShowNotification(const std::string& message);

    const UserSettings& Settings() const { return m_settings; }
    // Changed from the menu: in memory until the session closes.
    void SetPlayChime(bool on);
    void SetShowNotifications(bool on);
    void SetExecuteAtStart(bool on);
    void SetChimeSound(const std::string& path);
    void SetCatchUpMissedRuns(bool on);

    const DataPaths& Paths() const { return m_paths; }
    Engine& ScriptEngine() { return m_engine; }
    HourlyScheduler& Scheduler() { return m_scheduler; }
    RunQueue& Runs() { return m_runs; }
    const CommandListRunner& Runner() const { return m_runner; }
    RunJournal& Journal() { return m_journal; }
    // "Last run 14:00 — OK", or "" before the first run of the session.
    const std::string& LastRunHint() const { return m_lastRunHint; }

signals:
    // The toggle of the hourly runs; on at every start.
    void ToggleChanged(bool on);
    // The tray's picture: On or Off while idle, Play from the start of a run.
    void PictureChanged(TrayPicture picture);
    void SettingsChanged(const UserSettings& settings);
    // A run ended and is in the history: the hint's line about it.
    void LastRunChanged(const std::string& line);

private:
    void HourlyRun();
    // The one run that makes up for hours missed: the user's list, unless the hourly runs are off.
    void CatchUpRun();
    // The time of a run of the list is kept, so that the next start can tell whether an hour was missed.
    void NoteRun();
    // The time NoteRun kept is written to the settings file as the run ends; a failure is told once.
    void KeepLastRun();
    void ShowPicture(TrayPicture picture);
    void ShowToggleState();
    void RunUserList(RunRecorder& recorder);
    void ChangeSettings(const UserSettings& settings);
    // ChangeSettings with one setting changed
    template <typename Value> void ChangeSetting(Value UserSettings::*setting, const Value& value)
    {
        UserSettings settings = m_settings;
        settings.*setting = value;
        ChangeSettings(settings);
    }
    // Runs work as one run of the kind under the journal's watch and tells its problems; returns the
    // failure that escaped it, or "".
    std::string RecordRun(RunCaller kind, const std::function<void(RunRecorder&)>& work);

    Platform& m_platform;
    ScriptHost& m_host;
    SessionView& m_view;
    const DataPaths& m_paths;
    StopRequest& m_stop;
    Engine m_engine;
    CommandListRunner m_runner;
    HourlyScheduler m_scheduler;
    RunQueue m_runs;
    UserSettings m_settings;
    RunJournal m_journal;
    std::string m_lastRunHint;
    // the last run's time could not be written: told once until it can be again
    bool m_lastRunUnwritten = false;
    // not a setting: on at every start
    bool m_toggleOn = true;
    TrayPicture m_picture = TrayPicture::On;
};

} // namespace belfrey
