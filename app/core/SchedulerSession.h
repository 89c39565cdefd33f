// One run of the program around its core: the data paths, the instance lock with "belfrey.lock", the
// core (settings, runner, scheduler), the signal watcher, the stop request, closing once and the exit
// status. The console scheduler and the tray window are two views of it; the run mode is decided once,
// before it is made.
#pragma once

#include "app/control/ControlChannel.h"
#include "app/control/InstanceLock.h"
#include "app/core/AppCore.h"
#include "app/core/DataPaths.h"
#include "app/core/RunMode.h"
#include "base/StopRequest.h"

#include <QObject>

#include <memory>
#include <string>
#include <vector>

namespace belfrey {

class Platform;
class ScriptHost;
class SessionView;
class SignalWatcher;

class SchedulerSession : public QObject
{
    Q_OBJECT

public:
    // args: the command line after the options, from which mode was chosen.
    SchedulerSession(Platform& platform, ScriptHost& host, SessionView& view, RunMode mode,
                     std::vector<std::string> args, QObject* parent = nullptr);
    ~SchedulerSession() override;

    RunMode Mode() const { return m_mode; }
    const std::vector<std::string>& Arguments() const { return m_args; }
    const DataPaths& Paths() const { return m_paths; }
    AppCore& Core() { return m_core; }
    // The program is closing: the run in progress ends at its next statement (a pause at once, a tree copy
    // at its next file) and no other starts. Safe to request from a signal handler.
    StopRequest& Stop() { return m_stop; }

    // Only one scheduler works on a data folder: makes the folder and takes the lock, writing our process
    // id into it, then opens the control channel (a channel that cannot be opened is told on standard
    // error; the scheduler runs without it). Returns -1 when the place is ours, else the status the program ends with,
    // having said why on standard error: 0 when another scheduler holds it, 1 when the lock file failed.
    [[nodiscard]] int TakeSchedulerPlace();
    // From now on SIGTERM, SIGINT and SIGHUP stop the run in progress and close the session on the event
    // loop. A watcher that cannot reach the event loop is shown as a failure.
    void WatchSignals();
    // The creation step: the data folder made (once; a failure is shown and the defaults apply), timer off,
    // LastRunHour set, settings read, then the start-up run in tray mode without arguments.
    void Create();
    // The scheduler starts ticking.
    void Start();
    // An existing list file of the command line replaces the user's list; a failure is shown and the
    // program ends with status 1. The session closes either way.
    void Import();
    // Once: the run in progress is asked to stop, the settings written (status 1 when they cannot be),
    // Closed() emitted and the event loop ended with the exit status.
    void Close();
    bool IsClosed() const { return m_closed; }
    int ExitStatus() const { return m_exitStatus; }
    // Work of a one-shot mode failed: the program ends with status 1.
    void MarkFailed() { m_exitStatus = 1; }

    // What the scheduler answers on its control channel to one request: "status", "run-now",
    // "timer on", "timer off" or "exit".
    ControlChannel::Answer AnswerControl(const std::string& request);
    // The answer to "status": whether it runs ("yes", or the entry that runs now and since when), its
    // process id, the toggle, the last and the next run.
    std::string StatusText();

signals:
    void Closed();

private:
    // "" when the folder and the empty command list are there, else what failed; made once per session.
    const std::string& PrepareDataFolderOnce();

    SessionView& m_view;
    RunMode m_mode;
    std::vector<std::string> m_args;
    DataPaths m_paths;
    // before the core, which is handed it
    StopRequest m_stop;
    AppCore m_core;
    InstanceLock m_lock;
    Platform& m_platform;
    std::unique_ptr<SignalWatcher> m_signals;
    std::unique_ptr<ControlChannel> m_control;
    bool m_folderPrepared = false;
    std::string m_folderProblem;
    bool m_closed = false;
    int m_exitStatus = 0;
};

} // namespace belfrey
