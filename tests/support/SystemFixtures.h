// Fixtures that need the machine's help: a mount namespace of the test's own, an unprivileged identity, a
// deadline for what could block, and a device node. Each body runs in a forked child (RunInChild), so what
// it mounts or gives up ends with it and never reaches the machine. A body returns text for the test to
// compare; the text "skip: why" says the machine could not give what the fixture needs.
#pragma once

#include "TestSupport.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <grp.h>
#include <linux/capability.h>
#include <sched.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace belfrey::test {

// Sets the umask for one test and puts the old one back afterwards.
class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask)
        : m_saved(::umask(mask))
    {
    }
    ~ScopedUmask() { ::umask(m_saved); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_saved;
};

inline bool IsSkip(const std::string& outcome)
{
    return outcome.rfind("skip: ", 0) == 0;
}

// Writes text into a file of /proc; true when all of it was taken.
inline bool WriteProcFile(const std::string& path, const std::string& text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// Inside a child only: the process enters a mount namespace of its own, in which nothing is shared back
// with the machine. Root enters it directly. Anyone else (and root where that is refused) enters it inside
// a user namespace of its own that maps the user's own ids to themselves: inside it, files show the owners
// they have outside, and the process may mount, but it reaches nothing the user could not reach before.
// "" when entered, else "skip: why".
inline std::string EnterPrivateMounts()
{
    const uid_t user = ::geteuid();
    const gid_t group = ::getegid();
    if (user != 0 || ::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return std::string("skip: no mount namespace of our own, nor a user namespace to make one in: ")
                + std::strerror(errno);
        // the groups must be given up for good before an unprivileged process may map its group
        if (!WriteProcFile("/proc/self/setgroups", "deny")
            || !WriteProcFile("/proc/self/uid_map", std::to_string(user) + " " + std::to_string(user) + " 1")
            || !WriteProcFile("/proc/self/gid_map", std::to_string(group) + " " + std::to_string(group) + " 1"))
            return std::string("skip: the user namespace cannot map our own ids: ") + std::strerror(errno);
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("skip: mounts cannot be made private: ") + std::strerror(errno);
    return std::string();
}

// The body runs with a mount namespace of its own (EnterPrivateMounts). What it compares with the
// machine's files (their owners, say) it reads inside, where the action took place.
inline std::string RunWithPrivateMounts(const std::function<std::string()>& body)
{
    return RunInChild([&] {
        const std::string entered = EnterPrivateMounts();
        return entered.empty() ? body() : entered;
    });
}

// Inside RunWithPrivateMounts only.
inline bool MountTmpfs(const std::string& where, const std::string& options)
{
    return ::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// Inside RunWithPrivateMounts only: the file or folder `from` also appears at `to`.
inline bool BindMount(const std::string& from, const std::string& to)
{
    return ::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

// The body runs as the user uid with the group gid and the supplementary groups given: root may write
// anywhere, so what tests permissions gives that up first. Not being root, the body runs as the user
// running the tests. Inside a user namespace of our own
// (RunWithPrivateMounts) that user holds every capability over the namespace: they are given up, so that
// the body may do no more than the user may outside.
inline std::string RunAs(uid_t uid, gid_t gid, std::vector<gid_t> groups, const std::function<std::string()>& body)
{
    return RunInChild([&] {
        if (::geteuid() == 0
            && (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
            return std::string("skip: cannot become an unprivileged user: ") + std::strerror(errno);
        if (::geteuid() == 0)
            return std::string("skip: still root");
        __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
        if (::syscall(SYS_capset, &header, none) != 0)
            return std::string("skip: cannot give up the capabilities: ") + std::strerror(errno);
        return body();
    });
}

// The body runs as the user "nobody" (uid and gid 65534) without supplementary groups.
inline std::string RunUnprivileged(const std::function<std::string()>& body)
{
    return RunAs(65534, 65534, {}, body);
}

// Writes folder/.filler until the file system refuses even one more byte; true when it ends full.
inline bool FillDisk(const std::string& folder)
{
    const int filler = ::open((folder + "/.filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (filler < 0)
        return false;
    const std::string block(4096, 'f');
    for (size_t step : {block.size(), size_t(1)})
        while (::write(filler, block.data(), step) == static_cast<ssize_t>(step)) { }
    const bool full = errno == ENOSPC;
    ::close(filler);
    return full;
}

// A user id that no process on the machine runs as (real, effective, saved or file-system id), for limits
// the kernel counts per user: the processes of "nobody", say, would count against a test's RLIMIT_NPROC.
// 0 when none is found. Test programs that CTest runs side by side look from different places, set by
// their process ids: two that looked at once would otherwise both take the first free id, and each would
// count the other's threads against its limit.
inline uid_t UnusedUserId()
{
    std::set<uid_t> used;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
                continue;
            std::ifstream status(std::string("/proc/") + entry->d_name + "/status");
            std::string line;
            while (std::getline(status, line)) {
                if (line.rfind("Uid:", 0) != 0)
                    continue;
                std::istringstream ids(line.substr(4));
                uid_t id;
                while (ids >> id)
                    used.insert(id);
            }
        }
        ::closedir(proc);
    }
    const uid_t first = 60001;
    const uid_t count = 4000;
    const uid_t start = static_cast<uid_t>(::getpid()) % count;
    for (uid_t step = 0; step < count; ++step) {
        const uid_t id = first + (start + step) % count;
        if (used.count(id) == 0)
            return id;
    }
    return 0;
}

// Inside a child (RunInChild and the like) only: becomes `user` (as group id too, with no other groups) and
// allows that user at most `processes` processes and threads. The process itself counts as one, so 1 lets
// no thread start. "skip: why" when root cannot give the fixture, else "".
inline std::string LimitProcessesAs(uid_t user, rlim_t processes)
{
    if (user == 0)
        return "skip: no unused user id";
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0))
        return std::string("skip: cannot become an unprivileged user: ") + std::strerror(errno);
    if (::geteuid() == 0)
        return "skip: still root, whom no process limit binds";
    const rlimit limit {processes, processes};
    if (::setrlimit(RLIMIT_NPROC, &limit) != 0)
        return std::string("skip: cannot limit the processes: ") + std::strerror(errno);
    return std::string();
}

// The body is ended after `seconds`: one that blocks gives "" instead of holding the tests up for ever.
inline std::string RunWithDeadline(unsigned seconds, const std::function<std::string()>& body)
{
    return RunInChild([&] {
        std::signal(SIGALRM, SIG_DFL);
        ::alarm(seconds);
        return body();
    });
}

// A character device node with the numbers of /dev/null at path: written into, it swallows everything,
// so a test may write into it freely. Only root may make a device node; inside RunWithPrivateMounts anyone
// may show the machine's /dev/null at path instead, mounted over an empty file. "" when made, else
// "skip: why" and nothing at path.
inline std::string MakeNullDevice(const std::string& path)
{
    if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        return std::string();
    const std::string refused = std::strerror(errno);
    const int placeholder = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (placeholder < 0)
        return "skip: cannot make a device node: " + refused;
    ::close(placeholder);
    if (::mount("/dev/null", path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        ::unlink(path.c_str());
        return "skip: cannot make a device node (" + refused + ") nor mount /dev/null there (" + std::strerror(errno)
            + ")";
    }
    return std::string();
}

inline bool IsCharacterDevice(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

inline bool IsPipe(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

} // namespace belfrey::test
