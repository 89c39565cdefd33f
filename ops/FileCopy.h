// Copies of single files: complete or not at all, with the source's time, and only over older files
// where asked.
#pragma once

#include <string>

namespace belfrey {

// Copies the whole content into a temporary file beside the destination and renames it over the
// destination when complete, then gives it the source's modification time rounded down to an even second.
// A failed copy leaves the destination as it was and no temporary file. A write-protected destination, a
// folder, a device or a named pipe is never replaced; a symbolic link at the destination (a dangling one
// too) is replaced by the copy. A replaced file keeps its owner and permissions; a new one gets the
// source's permission bits masked by the umask, with the owner's write bit. Missing folders are not created.
// False with errno saying why: the system's refusal, EACCES for a write-protected destination, EISDIR or
// ENOTSUP for a folder or a special file on either side, EINVAL for a copy onto the source itself.
bool CopyFileKeepTime(const std::string& source, const std::string& destination);

// CopyFileKeepTime to a name its caller knows to be free, in a folder the caller made a moment ago: the
// destination is not looked at first, and whatever appears there meanwhile is left alone as the copy fails.
bool CopyFileToFreeName(const std::string& source, const std::string& destination);

// CopyFileKeepTime for the commands that keep the newer of two files: the destination is replaced only
// while it is older than the source. It is looked at once more when the copy is complete, by its name just
// before the copy takes that name, so that a file edited or saved anew there during a long run (after the
// caller compared the two) is never replaced by an older one. Two-second steps compare, as FileFacts.
enum class NewerCopy {
    Copied,
    DestinationAsNew, // nothing written: the destination has the source's age
    DestinationNewer, // nothing written: the destination is newer than the source
    Failed,
};
NewerCopy CopyFileIfNewer(const std::string& source, const std::string& destination);

// What CopyFileKeepTime (onlyOverOlder false) or CopyFileIfNewer (true) would do now, from the same looks at
// the disk, with nothing written: outcome Copied when the copy would go through, else why not.
struct CopyForecast
{
    NewerCopy outcome = NewerCopy::Failed;
    bool replaces = false; // a file stands at the destination
    bool overOlder = false; // ...and it is older than the source
    int error = 0; // outcome Failed: why the copy would not go through, as an errno
};
CopyForecast ForecastCopy(const std::string& source, const std::string& destination, bool onlyOverOlder);
// ForecastCopy of CopyFileKeepTime called on its own, where no step before it makes the destination's folder:
// a new file there also needs a folder that takes it (missing folders are not created).
CopyForecast ForecastSingleCopy(const std::string& source, const std::string& destination);

// mv's copy to another file system: the content with the source's owner, permission bits, access control
// list, user attributes and times, complete or not at all.
bool CopyKeepingEverything(const std::string& source, const std::string& destination);

} // namespace belfrey
