// The one way a file is written anew: the new content goes to a temporary file beside the destination and
// takes the destination's name only once it is complete, so a failed write leaves the old file whole.
// Every writer of whole files (line files, the INI store, copies, gzip, LZMA and ZIP archives) goes
// through ReplaceFile; what differs between them is its policy.
#pragma once

#include "base/FileHandle.h"

#include <functional>
#include <string>
#include <sys/types.h>

struct stat;

namespace belfrey {

struct ReplacePolicy
{
    enum class Links {
        FollowToTarget, // rewrite the file a chain of links ends at (a missing target is created)
        ReplaceLink, // the link is an entry of its own: the new file takes its place
    };
    enum class SpecialFiles {
        WriteInto, // a device or a named pipe is opened without waiting and written into
        Refuse,
    };
    enum class Failure {
        Throw, // FileError "Unable to create file" with the name as given
        ReturnFalse, // false, with errno set
    };

    Links links = Links::FollowToTarget;
    // A destination that is neither a regular file nor a folder is never deleted and replaced.
    SpecialFiles specialFiles = SpecialFiles::WriteInto;
    Failure failure = Failure::Throw;
    // The content and the new name are on the disk before success is reported.
    bool durable = false;
    // Where no temporary file can be made beside an existing file that the user may write (a folder the
    // user may not write, a file mounted on its own), the file is written in place; its old content is then
    // lost if the write fails.
    bool writeInPlaceWithoutTemporary = false;
    // Permission bits of a new file, before the umask. A replaced file keeps its owner and permission
    // bits, set-id bits included.
    mode_t newFileMode = 0666;
};

// Writes the whole content to fd, from its start. Returns 0 or an errno; may also throw std::system_error,
// which counts the same. Any other exception leaves ReplaceFile after the temporary file is removed.
using ContentWriter = std::function<int(int fd)>;

// Writes fileName anew through `write` as the policy says. A folder and a write-protected file (see
// IsWriteProtected) are refused, the latter with EACCES. True on success.
bool ReplaceFile(const std::string& fileName, const ReplacePolicy& policy, const ContentWriter& write);

// The file a chain of symbolic links ends at (a target that does not exist yet included); a path that is
// no link is returned as it is. Returns 0, or ELOOP after 40 links, or the errno of a link that cannot be
// read.
[[nodiscard]] int ResolveLinks(const std::string& path, std::string& target);

// Write-protected: no write permission for anyone (which holds for root too), or the user may not write
// the file. info is the file's stat.
bool IsWriteProtected(const struct stat& info, const std::string& path);

// A new, empty file in folder ("" for the current one), open for reading and writing: unnamed where the
// file system allows it and it can be named later (it disappears with its last descriptor otherwise), else
// under a short, random, hidden name, given in `name` (left empty for an unnamed file). The name's length
// does not depend on any other name, so it always fits. Returns 0 or the errno of the failure.
[[nodiscard]] int CreateTemporaryFile(const std::string& folder, mode_t mode, FileHandle& file, std::string& name);

} // namespace belfrey
