// Starting programs and handing documents to the desktop: always posix_spawnp with an argument vector,
// never a shell, so no character of a name or parameter has a meaning of its own.
#include "base/Text.h"
#include "platform/CommandLine.h"
#include "platform/linux/LinuxPlatform.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <paths.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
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

// Whether execve could run the file at path: 0, or the errno of its refusal (a folder, a device and a file
// without the execute permission are EACCES, as execve says).
int ExecutableAt(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return errno;
    if (!S_ISREG(info.st_mode) || ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0)
        return EACCES;
    return 0;
}

// The search posix_spawnp makes for its program: a name holding "/" is taken as it stands; any other is
// tried in each folder of PATH in turn (an empty one being the current folder; without PATH, the system's
// default), and the first the user may run is it. Where none may be run, a match that exists but may not
// be run gives EACCES and nothing at all ENOENT; an error other than "not there" ends the search.
int FindProgram(const std::string& name)
{
    if (name.empty())
        return ENOENT;
    if (name.find('/') != std::string::npos)
        return ExecutableAt(name);
    const char* variable = std::getenv("PATH");
    const std::string_view path = variable ? variable : _PATH_DEFPATH;
    bool refused = false;
    int error = ENOENT;
    for (size_t start = 0;;) {
        const size_t end = std::min(path.find(':', start), path.size());
        const std::string folder(path.substr(start, end - start));
        error = ExecutableAt(folder.empty() ? name : folder + "/" + name);
        if (error == 0)
            return 0;
        if (error == EACCES)
            refused = true;
        else if (error != ENOENT && error != ENOTDIR && error != ESTALE && error != ENODEV && error != ETIMEDOUT)
            return error;
        if (end == path.size())
            break;
        start = end + 1;
    }
    return refused ? EACCES : error;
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

int LinuxPlatform::ForecastStartProcess(const std::string& commandLine)
{
    const std::vector<std::string> arguments = SplitCommandLine(commandLine);
    return arguments.empty() ? EINVAL : FindProgram(arguments.front());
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
