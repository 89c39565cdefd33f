/*
 * Keeps one scheduler to a data folder through an flock on a file that also holds the owner's
 * process id. TakeSchedulerPlace takes the lock with Acquire, and it is held as long as the
 * TInstanceLock lives; ExitRunningInstance reads the id with Holder, sends SIGTERM and polls until
 * that process no longer holds the lock. The lock, not the file's existence, tells whether an
 * instance runs, so the file may stay behind.
 */
#include "app/InstanceLock.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace belfrey {

namespace {

// time for the instance to write its settings and end, a run in progress included
const auto kExitWait = std::chrono::seconds(30);

} // namespace

TInstanceLock::TInstanceLock(std::string fileName)
    : m_fileName(std::move(fileName))
{
}

TInstanceLock::~TInstanceLock()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool TInstanceLock::Acquire()
{
    // O_CLOEXEC matters: a started program that inherited the descriptor would keep the lock after
    // this process ends.
    m_fd = open(m_fileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        m_problem = "Unable to open file \"" + m_fileName + "\": " + std::strerror(errno);
        return false;
    }
    // m_problem stays empty here, which TakeSchedulerPlace reads as "already running".
    if (flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        close(m_fd);
        m_fd = -1;
        return false;
    }
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(m_fd, 0) != 0 || pwrite(m_fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))
        m_problem = "Unable to write file \"" + m_fileName + "\": " + std::strerror(errno);
    return true;
}

pid_t TInstanceLock::Holder(const std::string& fileName)
{
    const int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    pid_t holder = 0;
    // A shared lock is refused while the exclusive one is held, so an id left by an ended process
    // is not read. Two callers asking at once do not take each other for the holder.
    if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
        char text[32] = {};
        if (pread(fd, text, sizeof text - 1, 0) > 0)
            holder = static_cast<pid_t>(std::strtol(text, nullptr, 10));
        // a holder that has not written its id yet is asked again by the caller
    } else {
        flock(fd, LOCK_UN);
    }
    close(fd);
    return holder;
}

int ExitRunningInstance(const std::string& lockFileName)
{
    const pid_t holder = TInstanceLock::Holder(lockFileName);
    // 0 or less must not reach kill, which would signal whole process groups.
    if (holder <= 0) {
        std::fprintf(stderr, "belfrey is not running\n");
        return 1;
    }
    if (kill(holder, SIGTERM) != 0) {
        std::fprintf(stderr, "belfrey: cannot end process %d: %s\n", static_cast<int>(holder), std::strerror(errno));
        return 1;
    }
    const auto deadline = std::chrono::steady_clock::now() + kExitWait;
    while (TInstanceLock::Holder(lockFileName) == holder) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "belfrey: process %d has not ended yet\n", static_cast<int>(holder));
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

int TakeSchedulerPlace(TInstanceLock& lock, const DataPaths& paths)
{
    // open creates the file but not its folder.
    PrepareDataFolder(paths);
    // -1 tells the caller to go on; 0 and 1 are exit statuses.
    if (lock.Acquire())
        return -1;
    if (!lock.Problem().empty()) {
        std::fprintf(stderr, "error: %s\n", lock.Problem().c_str());
        return 1;
    }
    std::fprintf(stderr, "belfrey is already running\n");
    return 0;
}

} // namespace belfrey
