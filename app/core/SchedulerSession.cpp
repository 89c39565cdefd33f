/*
 * Carries one session from the instance lock to the exit status, around the core that does the
 * scheduling. TakeSchedulerPlace settles which process holds the data folder and opens the control
 * channel, Create sets the core up, Start shows it, and Import does one job and closes. Control
 * requests land in AnswerControl, which replies with a text and, for some requests, work to carry
 * out. Signals, the exit request and Import all end in Close, which acts once and sets the
 * m_closed flag that refuses later requests.
 */
#include "app/core/SchedulerSession.h"

#include "app/control/SignalWatcher.h"
#include "app/core/SessionView.h"
#include "base/Errors.h"
#include "base/Text.h"

#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>
#include <unistd.h>
#include <utility>

namespace belfrey {

// Members are initialised in the order the header declares them, not the order of this list:
// m_paths must stay declared before m_core and m_lock, which are built from it.
SchedulerSession::SchedulerSession(Platform& platform, ScriptHost& host, SessionView& view, RunMode mode,
                                   std::vector<std::string> args, QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_mode(mode)
    , m_args(std::move(args))
    , m_paths(MakeDataPaths(platform))
    , m_core(platform, host, view, m_paths, m_stop, this)
    , m_lock(m_paths.LockFileName)
    , m_platform(platform)
{
}

// Defined here because the header only forward-declares SignalWatcher, and destroying its
// unique_ptr needs the complete type.
SchedulerSession::~SchedulerSession() = default;

const std::string& SchedulerSession::PrepareDataFolderOnce()
{
    if (!m_folderPrepared) {
        m_folderProblem = PrepareDataFolder(m_paths);
        m_folderPrepared = true;
    }
    return m_folderProblem;
}

int SchedulerSession::TakeSchedulerPlace()
{
    // A folder problem does not end the attempt by itself: the lock decides, and the text is kept
    // for the message below and for Create.
    const std::string& folderProblem = PrepareDataFolderOnce();
    if (m_lock.Acquire()) {
        // the folder is there now: the socket is named from the folder itself, as callers name it
        NameControlSocket(m_paths, m_platform);
        if (!m_paths.ControlSocketName.empty()) {
            m_control = std::make_unique<ControlChannel>(
                m_paths.ControlSocketName, [this](const std::string& request) { return AnswerControl(request); });
            if (!m_control->Listen()) {
                std::fprintf(stderr,
                             "warning: belfrey --status, --run-now and --timer cannot reach this "
                             "scheduler: %s\n",
                             m_control->Problem().c_str());
                // Dropped so that Close, which tests the pointer, does not shut a channel that
                // never listened.
                m_control.reset();
            }
        }
        return -1;
    }
    if (!m_lock.Problem().empty()) {
        // a folder that could not be made is the cause, and the lock file in it only its consequence
        const std::string& problem = folderProblem.empty() ? m_lock.Problem() : folderProblem;
        std::fprintf(stderr, "error: %s\n", problem.c_str());
        return 1;
    }
    std::fprintf(stderr, "belfrey is already running\n");
    return 0;
}

void SchedulerSession::WatchSignals()
{
    m_signals = std::make_unique<SignalWatcher>(m_stop, [this](int) { Close(); });
    if (!m_signals->Problem().empty())
        m_view.ShowFailure(m_signals->Problem());
}

void SchedulerSession::Create()
{
    m_core.Scheduler().Disable();
    // If TakeSchedulerPlace has already prepared the folder, this passes on the stored outcome
    // without a second try.
    m_core.FormCreate(PrepareDataFolderOnce());
    if (m_mode == RunMode::Tray)
        m_core.StartUpRun(m_args.size());
}

void SchedulerSession::Start()
{
    m_core.FormShow();
}

void SchedulerSession::Import()
{
    // front() needs an argument: ChooseRunMode gives Import only for exactly one.
    const std::string failure = RunCatchingFailures([&] { m_core.ImportCommandList(m_args.front()); });
    if (!failure.empty()) {
        m_view.ShowFailure(failure);
        // Must come before Close, which hands the exit status to the event loop.
        MarkFailed();
    }
    Close();
}

namespace {

QDateTime ToQt(const LocalTime& time)
{
    return QDateTime(QDate(time.year, time.month, time.day), QTime(time.hour, time.minute, time.second));
}

std::string Text(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

} // namespace

std::string SchedulerSession::StatusText()
{
    const bool hourly = m_core.ToggleOn();
    const HourlyScheduler& scheduler = m_core.Scheduler();
    const QDateTime now = ToQt(m_platform.Now());
    std::string next;
    // A waiting catch-up run comes before the next full hour. One tick counts as one second: at
    // 10:15:00 with 30 ticks left this gives 10:15:30.
    if (scheduler.CatchUpWaiting() && hourly) {
        next = Text(now.addSecs(scheduler.SettleTicksLeft())) + " (catching up)";
    } else if (hourly) {
        QDateTime hour = now;
        // Cut down to the full hour, then one hour added: 14:37:05 becomes 14:00:00 and gives
        // 15:00:00. At exactly 14:00:00 the answer is also 15:00:00, and after 23:00 the date
        // moves on by itself.
        hour.setTime(QTime(now.time().hour(), 0, 0));
        next = Text(hour.addSecs(3600));
    } else {
        next = "none (hourly runs are off)";
    }
    const std::string& last = m_core.Settings().LastRun;
    // the run in progress, told as it goes on: the control channel is served between its statements
    std::string running = "yes";
    const CommandListRunner& runner = m_core.Runner();
    if (!runner.CurrentEntry().empty())
        running = EscapeConsoleText(runner.CurrentEntry()) + ", since " + FormatRunTime(runner.CurrentEntrySince());
    return "running: " + running + "\npid: " + std::to_string(getpid()) + "\nhourly runs: " + (hourly ? "on" : "off")
        + "\nlast run: " + (last.empty() ? std::string("none") : last) + "\nnext run: " + next + "\n";
}

ControlChannel::Answer SchedulerSession::AnswerControl(const std::string& request)
{
    if (m_closed)
        return {"error: belfrey is closing\n", nullptr};
    if (request == "status")
        return {StatusText(), nullptr};
    if (request == "run-now")
        // a run in progress is never entered again: this one waits for its end
        return {m_core.Runs().Running() ? "run requested: it starts when the run in progress ends\n"
                                        : "run requested\n",
                [this] {
                    // Asked again because the session may have closed between the answer and this
                    // work.
                    if (!m_closed)
                        m_core.ExecuteNow();
                }};
    if (request == "timer on" || request == "timer off") {
        // at once, so that a status asked right after shows it
        m_core.SetToggle(request == "timer on");
        // The state is read back from the core, so the reply tells what holds now rather than
        // echoing the request.
        return {std::string("hourly runs: ") + (m_core.ToggleOn() ? "on" : "off") + "\n", nullptr};
    }
    if (request == "exit")
        return {"closing\n", [this] { Close(); }};
    return {"error: unknown request \"" + request + "\"\n", nullptr};
}

void SchedulerSession::Close()
{
    if (m_closed)
        return;
    // Set before the steps below, so that a Close reached again from one of them returns at once
    // and AnswerControl refuses new requests.
    m_closed = true;
    // a caller from now on finds nobody to ask
    if (m_control)
        m_control->Shut();
    // The settings are written whatever happens: a failure is told and the program still ends.
    if (!m_core.FormClose())
        m_exitStatus = 1;
    emit Closed();
    // The status is passed by value: a MarkFailed after this point no longer changes what the
    // event loop returns.
    QCoreApplication::exit(m_exitStatus);
}

} // namespace belfrey
