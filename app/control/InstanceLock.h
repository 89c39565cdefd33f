// One scheduler per user and data folder: a lock file that the running instance holds with flock.
// The kernel drops the lock when the process ends, however it ends, so a crash leaves no stale lock.
#pragma once

#include <string>
#include <sys/types.h>

namespace belfrey {

class InstanceLock
{
public:
    explicit InstanceLock(std::string fileName);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock and writes our process id into the file; false when another process holds it, or the
    // file cannot be opened or our id not written into it (then Problem() says why and the lock is let go).
    [[nodiscard]] bool Acquire();
    const std::string& Problem() const { return m_problem; }

    // The process id of the instance holding the lock, 0 when none holds it, kHolderUnknown when one holds
    // it but the file holds no id (yet).
    static pid_t Holder(const std::string& fileName);
    static constexpr pid_t kHolderUnknown = -1;

private:
    std::string m_fileName;
    std::string m_problem;
    int m_fd = -1;
};

// "belfrey --exit": asks the running instance to end as "&Exit" does and waits for it. Returns the exit
// status and prints what happened. The request goes over the control channel when controlSocketName is
// not "" and the instance answers there; otherwise, or when it does not answer, by SIGTERM, which it
// handles alike and which also stops a run at its next statement.
int ExitRunningInstance(const std::string& lockFileName, const std::string& controlSocketName = {});

} // namespace belfrey
