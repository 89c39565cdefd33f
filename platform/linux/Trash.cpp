// Moving files to the freedesktop.org trash: the home trash for files on its file system, the volume's
// own trash otherwise. Names are bytes throughout, so a name that is not UTF-8 is trashed like any other.
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/UserFolders.h"

#include "base/FileHandle.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace belfrey {

namespace {

// A trashed name and its ".trashinfo" must both fit in one directory entry.
const size_t kNameMax = NAME_MAX;
const std::string kInfoEnding = ".trashinfo";
// Numbered names tried before giving up; a trash holding that many of one name is beyond any real use.
const int kMaxAttempts = 10000;

// Creates every missing folder of the path with mode 0700, as the XDG base directory rules ask.
bool MakeFolders(const std::string& path)
{
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) == 0)
        return !path.empty() && S_ISDIR(info.st_mode);
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The escaping of the trash rules (RFC 2396, as GIO writes it): unreserved characters and "/" stay, every
// other byte (a line break, a byte that is not UTF-8) becomes %XX, so the value stays one line.
std::string EscapeTrashPath(const std::string& path)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string escaped;
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~' || c == '/') {
            escaped += static_cast<char>(c);
        } else {
            escaped += '%';
            escaped += digits[c >> 4];
            escaped += digits[c & 0x0F];
        }
    }
    return escaped;
}

// The path made absolute through its folder, the entry itself not followed (a link is trashed as a link).
// Empty when the folder cannot be resolved or the name is "." or "..".
std::string AbsoluteEntryPath(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (name.empty() || name == "." || name == "..")
        return {};
    char resolved[PATH_MAX];
    if (!realpath(folder.c_str(), resolved))
        return {};
    const std::string base = resolved;
    return (base == "/" ? "" : base) + "/" + name;
}

// The top folder of the mount that holds path: the last folder upwards still on its device.
std::string MountTop(const std::string& path, dev_t device)
{
    std::string top = path;
    while (top.size() > 1) {
        const size_t slash = top.rfind('/');
        const std::string parent = slash == 0 ? "/" : top.substr(0, slash);
        struct stat info;
        if (stat(parent.c_str(), &info) != 0 || info.st_dev != device)
            break;
        top = parent;
    }
    return top;
}

bool IsOwnPrivateFolder(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid();
}

// The volume's trash: $top/.Trash/$uid when the administrator made a sticky .Trash that is not a link,
// else $top/.Trash-$uid.
std::string VolumeTrash(const std::string& top)
{
    const std::string root = top == "/" ? "" : top;
    const std::string uid = std::to_string(geteuid());
    struct stat shared;
    const std::string sharedTrash = root + "/.Trash";
    if (lstat(sharedTrash.c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX)) {
        const std::string own = sharedTrash + "/" + uid;
        if ((mkdir(own.c_str(), 0700) == 0 || errno == EEXIST) && IsOwnPrivateFolder(own))
            return own;
    }
    const std::string own = root + "/.Trash-" + uid;
    if ((mkdir(own.c_str(), 0700) == 0 || errno == EEXIST) && IsOwnPrivateFolder(own))
        return own;
    return {};
}

// Cuts a name to at most size bytes without splitting a UTF-8 sequence.
std::string CutName(const std::string& name, size_t size)
{
    if (name.size() <= size)
        return name;
    size_t end = size;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

// The name to try in the trash: the original one, then numbered ones ("report.2.txt"), each shortened so
// that its .trashinfo still fits in a directory entry. The extension stays when it is short.
std::string TrashName(const std::string& name, int attempt)
{
    const size_t dot = name.rfind('.');
    const bool shortExtension = dot != std::string::npos && dot > 0 && name.size() - dot <= 16;
    const std::string extension = shortExtension ? name.substr(dot) : "";
    const std::string stem = name.substr(0, name.size() - extension.size());
    const std::string number = attempt == 1 ? "" : "." + std::to_string(attempt);
    const size_t room = kNameMax - kInfoEnding.size() - number.size() - extension.size();
    return CutName(stem, room) + number + extension;
}

std::string DeletionDate()
{
    const std::time_t now = std::time(nullptr);
    // the trash lists the deletion in the zone the user has now, not the one the program started in
    tzset();
    std::tm local {};
    char text[32] = {};
    if (!localtime_r(&now, &local) || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local) == 0)
        return {};
    return text;
}

// Claims a free name in the trash by creating its .trashinfo (O_EXCL), then moves the entry in under that
// name; the info file goes again when the move fails.
bool MoveIntoTrash(const std::string& entry, const std::string& trash, const std::string& pathInInfo)
{
    const std::string files = trash + "/files/";
    const std::string infos = trash + "/info/";
    if (!MakeFolders(trash + "/files") || !MakeFolders(trash + "/info"))
        return false;
    const size_t slash = entry.rfind('/');
    const std::string name = entry.substr(slash + 1);
    const std::string content
        = "[Trash Info]\nPath=" + EscapeTrashPath(pathInInfo) + "\nDeletionDate=" + DeletionDate() + "\n";

    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        const std::string trashName = TrashName(name, attempt);
        const std::string infoPath = infos + trashName + kInfoEnding;
        FileHandle info(open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!info.IsOpen()) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        const bool written = WriteAll(info.Get(), content.data(), content.size());
        if (!info.Close() || !written) {
            unlink(infoPath.c_str());
            return false;
        }
        // a file left in files/ without its info (an interrupted trash) keeps its name
        struct stat existing;
        if (lstat((files + trashName).c_str(), &existing) == 0) {
            unlink(infoPath.c_str());
            continue;
        }
        if (rename(entry.c_str(), (files + trashName).c_str()) == 0)
            return true;
        unlink(infoPath.c_str());
        return false;
    }
    return false;
}

} // namespace

bool LinuxPlatform::Recycle(const std::string& path)
{
    if (path.empty())
        return false;
    const std::string entry = AbsoluteEntryPath(path);
    struct stat info;
    if (entry.empty() || lstat(entry.c_str(), &info) != 0)
        return false;

    // The home trash takes what lives on its file system; the data folder is made first when missing.
    const std::string dataFolder = XdgBaseFolder("XDG_DATA_HOME", ".local/share");
    struct stat data;
    if (MakeFolders(dataFolder) && stat(dataFolder.c_str(), &data) == 0 && data.st_dev == info.st_dev)
        return MoveIntoTrash(entry, dataFolder + "/Trash", entry);

    // Elsewhere the volume's own trash, whose info names the path from the volume's top folder.
    const std::string folder = entry.substr(0, entry.rfind('/'));
    const std::string top = MountTop(folder.empty() ? "/" : folder, info.st_dev);
    const std::string trash = VolumeTrash(top);
    if (trash.empty())
        return false;
    const std::string relative = top == "/" ? entry.substr(1) : entry.substr(top.size() + 1);
    return MoveIntoTrash(entry, trash, relative);
}

} // namespace belfrey
