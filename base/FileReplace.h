// The one way a file is written anew: the new content goes to a temporary file beside the destination and
// takes the destination's name only once it is complete, so a failed write leaves the old file whole. The
// replacement keeps the old file's owner, permission bits, access control list and user attributes; where
// it cannot (no temporary can be made beside the file, the file is mounted on its own, or its owner or
// group cannot be kept), a policy may have the file rewritten in place instead, which is done as safely:
// the whole content is made first and checked for room, and the old bytes come back if the rewrite fails.
// Every writer of whole files (line files, the INI store, copies, gzip, LZMA and ZIP archives) goes
// through ReplaceFile; what differs between them is its policy. What the old file is (owner, mode, ACL) is
// taken again once the new content is complete, just before the new file takes the name: a change made to
// the old file while it was being rewritten holds.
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
        // The link is an entry of its own: the new file takes its place, and what it names is left alone.
        ReplaceLink,
        // Only for a file the user keeps and edits (a list or settings file, a script): the file a chain of
        // links ends at is rewritten, as an editor saves through a link (a missing target is created).
        FollowToTarget,
    };
    enum class Attributes {
        // a replaced file's owner, permission bits, access control list and user attributes, as they are
        // when the new content is complete
        OfTheReplacedFile,
        // the writer gives the new file all of these itself
        SetByTheWriter,
    };
    enum class SpecialFiles {
        WriteInto, // a device or a named pipe is opened without waiting and written into
        Refuse,
    };
    enum class Failure {
        Throw, // FileError "Unable to create file" with the name as given
        ReturnFalse, // false, with errno set
    };

    // Whatever writer makes the file, a link at its name is replaced, never written through, unless the
    // file is one the user edits.
    Links links = Links::ReplaceLink;
    Attributes attributes = Attributes::OfTheReplacedFile;
    // A destination that is neither a regular file nor a folder is never deleted and replaced.
    SpecialFiles specialFiles = SpecialFiles::WriteInto;
    Failure failure = Failure::Throw;
    // The content and the new name are on the disk before success is reported.
    bool durable = false;
    // Where an existing file that the user may write cannot be replaced keeping what it is (a folder the
    // user may not write, a file mounted on its own, someone else's file whose owner or group a new file
    // could not take), its content is rewritten in place, as an editor or cp does: the new content is made
    // whole in a scratch file (beside it where possible, else in the user's temporary folder), room for it
    // is taken on the file's disk, and only then is it copied in; a failure midway puts the old bytes back.
    // Without it such a file is refused, or, where only the owner cannot be kept, replaced by a file of the
    // writer's own without set-id bits.
    bool inPlaceFallback = false;
    // The caller has just looked and found nothing at the destination, not even a link: the new file takes
    // the name without a second look, and only where nothing stands, so that whatever appears there
    // meanwhile is left as it is and the write fails.
    bool destinationMissing = false;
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

// A private (0600) scratch file that disappears with its descriptor: in folder where one can be made there
// (on the same disk as what it stands in for), else in the user's temporary folder. Returns 0 or the errno
// of the failure in the temporary folder.
[[nodiscard]] int CreateScratchFile(const std::string& folder, FileHandle& file);

// A new, empty file in folder ("" for the current one), open for reading and writing: unnamed where the
// file system allows it and it can be named later (it disappears with its last descriptor otherwise), else
// under a short, random, hidden name, given in `name` (left empty for an unnamed file). The name's length
// does not depend on any other name, so it always fits. Returns 0 or the errno of the failure.
[[nodiscard]] int CreateTemporaryFile(const std::string& folder, mode_t mode, FileHandle& file, std::string& name);

} // namespace belfrey
