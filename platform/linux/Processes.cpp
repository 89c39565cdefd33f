// Starting programs and handing documents to the desktop: always posix_spawnp with an argument vector,
// never a shell, so no character of a name or parameter has a meaning of its own.
#include "base/Text.h"
#include "platform/CommandLine.h"
#include "platform/linux/LinuxPlatform.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace belfrey {

namespace {

class SpawnActions
{
public:
    SpawnActions() { m_ok = posix_spawn_file_actions_init(&m_actions) == 0; }
    ~SpawnActions()
    {
        if (m_ok)
            posix_spawn_file_actions_destroy(&m_actions);
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    bool Ok() const { return m_ok; }
    posix_spawn_file_actions_t* Get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
    bool m_ok = false;
};

class SpawnAttributes
{
public:
    SpawnAttributes() { m_ok = posix_spawnattr_init(&m_attributes) == 0; }
    ~SpawnAttributes()
    {
        if (m_ok)
            posix_spawnattr_destroy(&m_attributes);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    bool Ok() const { return m_ok; }
    posix_spawnattr_t* Get() { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
    bool m_ok = false;
};

// Children whose reaper thread could not be started; collected on later starts instead.
std::mutex unreapedMutex;
std::vector<pid_t> unreaped;

void CollectUnreaped()
{
    std::lock_guard<std::mutex> lock(unreapedMutex);
    for (auto it = unreaped.begin(); it != unreaped.end();) {
        if (waitpid(*it, nullptr, WNOHANG) != 0)
            it = unreaped.erase(it);
        else
            ++it;
    }
}

// The program never waits for what it starts, but a child that ends must not stay a zombie. Waiting on
// that one pid (never on any child) leaves the children of other parts of the program to their owners.
void ReapWhenDone(pid_t pid)
{
    try {
        std::thread([pid] {
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) { }
        }).detach();
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(unreapedMutex);
        unreaped.push_back(pid);
    }
}

int SpawnDetached(const std::vector<std::string>& arguments, bool hidden)
{
    CollectUnreaped();
    if (arguments.empty())
        return EINVAL;

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    SpawnActions actions;
    SpawnAttributes attributes;
    if (!actions.Ok() || !attributes.Ok())
        return ENOMEM;
    short flags = POSIX_SPAWN_SETSIGDEF;
    int rc = 0;
    if (hidden) {
        rc = posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (rc == 0)
            rc = posix_spawn_file_actions_addopen(actions.Get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // its own session: no controlling terminal, and no signal from ours reaches it
        flags |= POSIX_SPAWN_SETSID;
    }
    // Libraries open files without close-on-exec (the sound library its WAV file); none of them may
    // reach a started program, which gets the standard three descriptors only.
    if (rc == 0)
        rc = posix_spawn_file_actions_addclosefrom_np(actions.Get(), STDERR_FILENO + 1);
    // The program ignores SIGPIPE and SIGXFSZ for its own writes; a started program gets the ordinary
    // actions back.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    if (rc == 0)
        rc = posix_spawnattr_setsigdefault(attributes.Get(), &defaults);
    if (rc == 0)
        rc = posix_spawnattr_setflags(attributes.Get(), flags);
    if (rc != 0)
        return rc;

    pid_t pid = 0;
    rc = posix_spawnp(&pid, argv[0], actions.Get(), attributes.Get(), argv.data(), environ);
    if (rc != 0)
        return rc;
    ReapWhenDone(pid);
    return 0;
}

// xdg-open and lp read a leading "-" as an option; "./" keeps such a relative name a file name.
std::string AsFileArgument(const std::string& path)
{
    return !path.empty() && path[0] == '-' ? "./" + path : path;
}


} // namespace

int LinuxPlatform::StartProcess(const std::string& commandLine, bool hidden)
{
    return SpawnDetached(SplitCommandLine(commandLine), hidden);
}

void LinuxPlatform::OpenDocument(const std::string& pathOrUrl)
{
    if (pathOrUrl.empty())
        return;
    SpawnDetached({"xdg-open", AsFileArgument(pathOrUrl)}, false);
}

void LinuxPlatform::ShellVerb(const std::string& verb, const std::string& file)
{
    if (file.empty())
        return;
    // a folder given to "explore" opens in the file manager, the desktop's handler for folders
    if (verb.empty() || SameAsciiText(verb, "open") || SameAsciiText(verb, "explore") || SameAsciiText(verb, "edit"))
        SpawnDetached({"xdg-open", AsFileArgument(file)}, false);
    else if (SameAsciiText(verb, "print"))
        SpawnDetached({"lp", AsFileArgument(file)}, false);
}

} // namespace belfrey
