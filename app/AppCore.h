// What the main window owns besides its widgets: the data paths, the settings, the engine and its state,
// the runner, the hourly scheduler and the toggle. QtCore only: the tray window and the console
// scheduler both drive this one object, each with its own view and host.
#pragma once

#include "app/CommandListRunner.h"
#include "app/DataPaths.h"
#include "app/HourlyScheduler.h"
#include "app/RunQueue.h"
#include "app/SessionView.h"
#include "app/UserSettings.h"
#include "base/StopRequest.h"
#include "script/Engine.h"

#include <QObject>

#include <string>

namespace belfrey {

class Platform;
class ScriptHost;

class AppCore : public QObject
{
    Q_OBJECT

public:
    AppCore(Platform& platform, ScriptHost& host, SessionView& view, QObject* parent = nullptr);

    // The creation steps before the start-up run: timer off, data folder and an empty command list
    // made, LastRunHour set, settings read. A failure is shown and the defaults apply.
    void FormCreate();
    // The last creation step: runs the user's list when ExecuteAtStart is on and there is no argument.
    void StartUpRun(size_t argumentCount);
    // The scheduler starts ticking.
    void FormShow();
    // Asks a run in progress to stop and writes the settings; a failure is shown. Returns false when they
    // could not be written.
    bool FormClose();
    // The program is closing: the run in progress ends at its next statement (a pause at once, a tree copy
    // at its next file) and no other starts. Safe to request from a signal handler.
    StopRequest& Stop() { return m_stop; }

    // The user's list replaced by the lines of another list file; throws when it cannot be read or written.
    void ImportCommandList(const std::string& fileName);

    void ToggleTimer();
    bool ToggleOn() const { return m_toggleOn; }
    // "E&xecute Now": the user's list at once, whatever the toggle says.
    void ExecuteNow();
    // The entries an editor hands over; a failure is shown.
    void RunSelectedEntries(const StringList& entries);
    void ShowNotification(const std::string& message);

    UserSettings& Settings() { return m_settings; }
    const DataPaths& Paths() const { return m_paths; }
    Engine& ScriptEngine() { return m_engine; }
    HourlyScheduler& Scheduler() { return m_scheduler; }
    RunQueue& Runs() { return m_runs; }

private:
    void HourlyRun();
    void ShowToggleState();
    void RunUserList();

    Platform& m_platform;
    ScriptHost& m_host;
    SessionView& m_view;
    // before the engine, which is handed it
    StopRequest m_stop;
    Engine m_engine;
    CommandListRunner m_runner;
    HourlyScheduler m_scheduler;
    RunQueue m_runs;
    DataPaths m_paths;
    UserSettings m_settings;
    // not a setting: on at every start
    bool m_toggleOn = true;
};

} // namespace belfrey
