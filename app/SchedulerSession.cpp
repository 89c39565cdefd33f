#include "app/SchedulerSession.h"

#include "app/SessionView.h"
#include "app/SignalWatcher.h"
#include "base/Errors.h"

#include <QCoreApplication>

#include <cstdio>
#include <utility>

namespace belfrey {

SchedulerSession::SchedulerSession(Platform& platform, ScriptHost& host, SessionView& view, RunMode mode,
                                   std::vector<std::string> args, QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_mode(mode)
    , m_args(std::move(args))
    , m_paths(MakeDataPaths(platform))
    , m_core(platform, host, view, m_paths, m_stop, this)
    , m_lock(m_paths.LockFileName)
{
}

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
    const std::string& folderProblem = PrepareDataFolderOnce();
    if (m_lock.Acquire())
        return -1;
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
    // A one-script run only stops: it has no settings to write, and the process ends by the signal.
    if (m_mode == RunMode::Headless) {
        m_signals = std::make_unique<SignalWatcher>(m_stop, nullptr, SignalWatcher::KeepIgnored::All);
        return;
    }
    m_signals = std::make_unique<SignalWatcher>(m_stop, [this](int) { Close(); });
    if (!m_signals->Problem().empty())
        m_view.ShowFailure(m_signals->Problem());
}

void SchedulerSession::Create()
{
    m_core.Scheduler().Disable();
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
    const std::string failure = RunCatchingFailures([&] { m_core.ImportCommandList(m_args.front()); });
    if (!failure.empty()) {
        m_view.ShowFailure(failure);
        MarkFailed();
    }
    Close();
}

void SchedulerSession::Close()
{
    if (m_closed)
        return;
    m_closed = true;
    // The settings are written whatever happens: a failure is told and the program still ends.
    if (!m_core.FormClose())
        m_exitStatus = 1;
    emit Closed();
    QCoreApplication::exit(m_exitStatus);
}

} // namespace belfrey
