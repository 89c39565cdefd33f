#include "app/control/InstanceLock.h"

#include "app/control/InstanceControl.h"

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
// time for a scheduler that has just taken the lock to write its id into it
const auto kIdWait = std::chrono::seconds(2);

} // namespace

InstanceLock::InstanceLock(std::string fileName)
    : m_fileName(std::move(fileName))
{
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool InstanceLock::Acquire()
{
    m_fd = open(m_fileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        m_problem = "Unable to open file \"" + m_fileName + "\": " + std::strerror(errno);
        return false;
    }
    if (flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        close(m_fd);
        m_fd = -1;
        return false;
    }
    // "belfrey --exit" finds us by this id: a scheduler that cannot write it does not start.
    const std::string pid = std::to_string(getpid()) + "\n";
    errno = 0;
    if (ftruncate(m_fd, 0) != 0 || pwrite(m_fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        // a short write sets no errno: the only cause left is a full disk
        m_problem = "Unable to write file \"" + m_fileName + "\": " + std::strerror(errno ? errno : ENOSPC);
        close(m_fd);
        m_fd = -1;
        return false;
    }
    return true;
}

pid_t InstanceLock::Holder(const std::string& fileName)
{
    const int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    pid_t holder = 0;
    if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
        holder = kHolderUnknown;
        char text[32] = {};
        if (pread(fd, text, sizeof text - 1, 0) > 0) {
            const long id = std::strtol(text, nullptr, 10);
            if (id > 0)
                holder = static_cast<pid_t>(id);
        }
    } else {
        flock(fd, LOCK_UN);
    }
    close(fd);
    return holder;
}

int ExitRunningInstance(const std::string& lockFileName, const std::string& controlSocketName)
{
    // A scheduler that has just taken its place writes its id a moment later.
    pid_t holder = InstanceLock::Holder(lockFileName);
    const auto idDeadline = std::chrono::steady_clock::now() + kIdWait;
    while (holder == InstanceLock::kHolderUnknown && std::chrono::steady_clock::now() < idDeadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        holder = InstanceLock::Holder(lockFileName);
    }
    if (holder == InstanceLock::kHolderUnknown) {
        std::fprintf(stderr, "belfrey: a running belfrey holds \"%s\" but its process id cannot be read from it\n",
                     lockFileName.c_str());
        return 1;
    }
    if (holder == 0) {
        std::fprintf(stderr, "belfrey is not running\n");
        return 1;
    }
    const bool asked = !controlSocketName.empty() && [&] {
        const ControlReply reply = AskRunningInstance(controlSocketName, "exit");
        return reply.answered && reply.text.rfind("error: ", 0) != 0;
    }();
    if (!asked && kill(holder, SIGTERM) != 0) {
        std::fprintf(stderr, "belfrey: cannot end process %d: %s\n", static_cast<int>(holder), std::strerror(errno));
        return 1;
    }
    const auto deadline = std::chrono::steady_clock::now() + kExitWait;
    while (InstanceLock::Holder(lockFileName) == holder) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "belfrey: process %d has not ended yet\n", static_cast<int>(holder));
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

} // namespace belfrey
