/*
 * Makes the carried attributes of one open file match those of another. CopyExtendedAttributes
 * lists the carried names on both sides, removes from the target what the source lacks, then reads
 * and sets the rest one by one. List and Get hide the detour that O_PATH descriptors need, and
 * their callers ask for the size first, then for the data, starting over on ERANGE.
 */
#include "base/ExtendedAttributes.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/types.h>
#include <sys/xattr.h>
#include <vector>

namespace belfrey {

namespace {

constexpr char kAccessAcl[] = "system.posix_acl_access";
constexpr char kUserPrefix[] = "user.";

bool IsCarried(const std::string& name)
{
    // sizeof counts the terminating zero, hence the minus one: five characters are compared, so
    // "user.note" is carried and "security.selinux" is not.
    return name == kAccessAcl || name.compare(0, sizeof kUserPrefix - 1, kUserPrefix) == 0;
}

bool IsUnsupported(int error)
{
    // POSIX lets the two codes differ, though on Linux they are the same number.
    return error == ENOTSUP || error == EOPNOTSUPP;
}

// A descriptor opened with O_PATH has no attribute calls of its own: its entry in /proc stands in for it.
std::string ProcPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

ssize_t List(int fd, char* names, size_t size)
{
    const ssize_t got = ::flistxattr(fd, names, size);
    // EBADF is the answer an O_PATH descriptor gets here; any other failure goes back with errno
    // intact for the caller to judge.
    if (got >= 0 || errno != EBADF)
        return got;
    return ::listxattr(ProcPath(fd).c_str(), names, size);
}

ssize_t Get(int fd, const char* name, void* value, size_t size)
{
    const ssize_t got = ::fgetxattr(fd, name, value, size);
    if (got >= 0 || errno != EBADF)
        return got;
    return ::getxattr(ProcPath(fd).c_str(), name, value, size);
}

// The names of the attributes a copy carries; an error, or none where the file system has no attributes.
int CarriedNames(int fd, std::vector<std::string>& names)
{
    names.clear();
    std::vector<char> buffer;
    for (;;) {
        const ssize_t size = List(fd, nullptr, 0);
        if (size < 0)
            return IsUnsupported(errno) ? 0 : errno;
        buffer.resize(static_cast<size_t>(size));
        const ssize_t got = List(fd, buffer.data(), buffer.size());
        if (got >= 0) {
            buffer.resize(static_cast<size_t>(got));
            break;
        }
        // an attribute was added between the two calls
        if (errno != ERANGE)
            return errno;
    }
    // The names lie back to back, each ended by a zero byte: after "user.a" at offset 0 the next
    // name starts at 7.
    for (size_t at = 0; at < buffer.size();) {
        std::string name(buffer.data() + at);
        at += name.size() + 1;
        if (IsCarried(name))
            names.push_back(std::move(name));
    }
    return 0;
}

// The attribute's value; ENODATA when it went away meanwhile.
int ValueOf(int fd, const std::string& name, std::vector<char>& value)
{
    for (;;) {
        const ssize_t size = Get(fd, name.c_str(), nullptr, 0);
        if (size < 0)
            return errno;
        value.resize(static_cast<size_t>(size));
        const ssize_t got = Get(fd, name.c_str(), value.data(), value.size());
        if (got >= 0) {
            // The value may have shrunk since its size was asked: without this cut, one that went
            // from 10 bytes to 6 would be set with 4 extra bytes.
            value.resize(static_cast<size_t>(got));
            return 0;
        }
        if (errno != ERANGE)
            return errno;
    }
}

} // namespace

int CopyExtendedAttributes(int from, int to)
{
    std::vector<std::string> wanted;
    if (const int error = CarriedNames(from, wanted))
        return error;
    std::vector<std::string> present;
    if (const int error = CarriedNames(to, present))
        return error;

    for (const std::string& name : present) {
        bool kept = false;
        for (const std::string& other : wanted)
            kept = kept || other == name;
        // ENODATA means the attribute is already gone, which is the state wanted.
        if (!kept && ::fremovexattr(to, name.c_str()) != 0 && errno != ENODATA)
            return errno;
    }
    std::vector<char> value;
    for (const std::string& name : wanted) {
        if (const int error = ValueOf(from, name, value)) {
            // Removed from the source after the names were listed, so there is nothing left to
            // carry.
            if (error == ENODATA)
                continue;
            return error;
        }
        if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) {
            if (IsUnsupported(errno) && name != kAccessAcl)
                continue;
            return errno;
        }
    }
    return 0;
}

} // namespace belfrey
