// Preloaded into the real program (LD_PRELOAD), this library watches how it writes files.
//
// With BELFREY_CALL_LOG naming a file, it appends one line there, its fields apart by tabs, for each call that
// puts a write on the disk or gives a file its name, in the order the program made them:
//   fsync file|folder <inode> <path>      (fdatasync too; the path as /proc tells it)
//   rename <from> <to>                    (rename, renameat, renameat2)
//   link <to>                             (linkat: a new file's first name)
// Paths that were given relative are made absolute.
//
// With BELFREY_HOLD_AT naming a path and BELFREY_HOLD_FIFO a named pipe, an open of that path (the first, or
// the one BELFREY_HOLD_OPEN counts from 1) waits until someone has opened the pipe for writing and closed it
// again: the program is held at a known point of its work while a test changes something. Held, it records
//   hold <process id>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

template <typename Function> Function Next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

using OpenFunction = int (*)(const char*, int, ...);
using OpenAtFunction = int (*)(int, const char*, int, ...);

std::string Absolute(int folder, const char* path)
{
    if (path == nullptr)
        return "(null)";
    if (path[0] == '/')
        return path;
    char base[PATH_MAX];
    ssize_t length = -1;
    if (folder == AT_FDCWD) {
        if (::getcwd(base, sizeof base) != nullptr)
            length = static_cast<ssize_t>(std::strlen(base));
    } else {
        const std::string link = "/proc/self/fd/" + std::to_string(folder);
        length = ::readlink(link.c_str(), base, sizeof base - 1);
    }
    if (length < 0)
        return path;
    return std::string(base, static_cast<size_t>(length)) + "/" + path;
}

void Record(const std::string& line)
{
    const char* log = ::getenv("BELFREY_CALL_LOG");
    if (log == nullptr || log[0] == '\0')
        return;
    const int saved = errno;
    static const OpenFunction realOpen = Next<OpenFunction>("open");
    const int fd = realOpen(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const std::string text = line + "\n";
        // one write per line: lines of threads never mix
        (void)!::write(fd, text.data(), text.size());
        ::close(fd);
    }
    errno = saved;
}

void RecordSync(int fd)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return;
    char path[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
    Record(std::string("fsync\t") + (S_ISDIR(info.st_mode) ? "folder\t" : "file\t")
           + std::to_string(static_cast<unsigned long long>(info.st_ino)) + "\t"
           + (length < 0 ? std::string("?") : std::string(path, static_cast<size_t>(length))));
}

std::atomic<long> g_opens {0};

void HoldIfAsked(int folder, const char* path)
{
    const char* at = ::getenv("BELFREY_HOLD_AT");
    const char* fifo = ::getenv("BELFREY_HOLD_FIFO");
    if (at == nullptr || fifo == nullptr || path == nullptr || Absolute(folder, path) != at)
        return;
    const char* which = ::getenv("BELFREY_HOLD_OPEN");
    if (g_opens.fetch_add(1) + 1 != (which ? std::atol(which) : 1))
        return;
    static const OpenFunction realOpen = Next<OpenFunction>("open");
    const int saved = errno;
    Record("hold\t" + std::to_string(::getpid()));
    // waits for the writer, then for its close
    const int fd = realOpen(fifo, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char byte;
        while (::read(fd, &byte, 1) > 0 || errno == EINTR) { }
        ::close(fd);
    }
    errno = saved;
}

mode_t ModeOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    HoldIfAsked(AT_FDCWD, path);
    static const OpenFunction real = Next<OpenFunction>("open");
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    HoldIfAsked(AT_FDCWD, path);
    static const OpenFunction real = Next<OpenFunction>("open64");
    return real(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    HoldIfAsked(folder, path);
    static const OpenAtFunction real = Next<OpenAtFunction>("openat");
    return real(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    HoldIfAsked(folder, path);
    static const OpenAtFunction real = Next<OpenAtFunction>("openat64");
    return real(folder, path, flags, mode);
}

int fsync(int fd)
{
    RecordSync(fd);
    static const auto real = Next<int (*)(int)>("fsync");
    return real(fd);
}

int fdatasync(int fd)
{
    RecordSync(fd);
    static const auto real = Next<int (*)(int)>("fdatasync");
    return real(fd);
}

int rename(const char* from, const char* to)
{
    static const auto real = Next<int (*)(const char*, const char*)>("rename");
    const int result = real(from, to);
    if (result == 0)
        Record("rename\t" + Absolute(AT_FDCWD, from) + "\t" + Absolute(AT_FDCWD, to));
    return result;
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    static const auto real = Next<int (*)(int, const char*, int, const char*)>("renameat");
    const int result = real(fromFolder, from, toFolder, to);
    if (result == 0)
        Record("rename\t" + Absolute(fromFolder, from) + "\t" + Absolute(toFolder, to));
    return result;
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    static const auto real = Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    const int result = real(fromFolder, from, toFolder, to, flags);
    if (result == 0)
        Record("rename\t" + Absolute(fromFolder, from) + "\t" + Absolute(toFolder, to));
    return result;
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags)
{
    static const auto real = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
    const int result = real(fromFolder, from, toFolder, to, flags);
    if (result == 0)
        Record("link\t" + Absolute(toFolder, to));
    return result;
}

} // extern "C"
