// Identity of the user and the machine, the environment, GUIDs and the tick count.
#include "base/Environment.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/UserFolders.h"

#include "base/Text.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace belfrey {

namespace {

// Returns true only when all size bytes are filled; on false the buffer may be partly written, so
// callers must discard it.
bool FillRandom(unsigned char* buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        // One call may deliver fewer bytes than asked, so the loop asks again for the rest; a
        // signal's EINTR is retried too.
        const ssize_t n = getrandom(buffer + done, size - done, 0);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    if (done == size)
        return true;

    // kernels without getrandom
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Carries on from done, keeping the bytes getrandom already gave.
    while (done < size) {
        const ssize_t n = read(fd, buffer + done, size - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    close(fd);
    return done == size;
}

} // namespace

std::string LinuxPlatform::UserName()
{
    // The name comes from the password database by effective user id, not from USER or LOGNAME; it
    // is empty without an entry.
    return EffectiveUserEntry().name;
}

std::string LinuxPlatform::ComputerName()
{
    // room for the longest name the kernel allows and its terminating zero
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name) != 0)
        return {};
    // strnlen keeps the read inside the array even if the name came back without a terminating
    // zero.
    return std::string(name, strnlen(name, sizeof name));
}

std::string LinuxPlatform::SystemDirectory()
{
    return {};
}

std::string LinuxPlatform::WindowsDirectory()
{
    return {};
}

std::string LinuxPlatform::NewGuid()
{
    unsigned char bytes[16];
    if (!FillRandom(bytes, sizeof bytes))
        return {};
    // Only the top bits are replaced: 0xE7 becomes 0x47 here, and 0xFF becomes 0xBF in byte 8.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4: random
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant

    static const char digits[] = "0123456789ABCDEF";
    std::string guid = "{";
    for (int i = 0; i < 16; ++i) {
        // Dashes before these bytes give groups of 8-4-4-4-12 digits, 38 characters with the
        // braces.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            guid += '-';
        guid += digits[bytes[i] >> 4];
        guid += digits[bytes[i] & 0x0F];
    }
    guid += '}';
    return guid;
}

std::string LinuxPlatform::EnvironmentValue(const std::string& name)
{
    // The qualifier is needed: unqualified, the name would find this method and recurse without
    // end.
    return belfrey::EnvironmentValue(name);
}

uint64_t LinuxPlatform::TickCount()
{
    timespec now {};
    // On the fallback clock, time spent suspended is not counted.
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole milliseconds, rounded down: 12 s and 345678901 ns give 12345.
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

uint64_t LinuxPlatform::AwakeTickCount()
{
    // the monotonic clock leaves out the time the machine was suspended, as the boot-time clock does not
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

} // namespace belfrey
