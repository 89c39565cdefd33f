// Moving files to the freedesktop.org trash through QtCore.
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace belfrey {

namespace {

std::string ToStd(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}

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

// The escaping of the trash rules (RFC 2396, as GIO writes it): unreserved characters and "/" stay.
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

bool ReadWhole(const std::string& path, std::string& content)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        content.append(buffer, n);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

bool WriteNew(const std::string& path, const std::string& content)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return close(fd) == 0 && done == content.size();
}

// Qt 6.4 writes the original path into the .trashinfo unescaped, though the trash rules ask for URL
// escaping: readers then restore a name holding "%41" as "A", and find no path at all after an invalid
// escape. A value that is still the raw original path (or, in a volume's trash, its tail) is rewritten
// escaped; a Qt that escapes itself writes a value that is not, and is left alone.
void EscapeInfoPath(const QString& pathInTrash, const std::string& originalPath)
{
    const QFileInfo trashed(pathInTrash);
    QDir trash = trashed.dir();
    if (!trash.cdUp())
        return;
    const std::string infoPath = ToStd(trash.filePath(QStringLiteral("info/") + trashed.fileName() + ".trashinfo"));
    std::string info;
    if (!ReadWhole(infoPath, info))
        return;

    const std::string key = "\nPath=";
    const size_t start = info.find(key);
    if (start == std::string::npos)
        return;
    const size_t valueStart = start + key.size();
    const size_t valueEnd = std::min(info.find('\n', valueStart), info.size());
    const std::string value = info.substr(valueStart, valueEnd - valueStart);
    const bool rawTail = value == originalPath
        || (originalPath.size() > value.size() && originalPath[originalPath.size() - value.size() - 1] == '/'
            && originalPath.compare(originalPath.size() - value.size(), value.size(), value) == 0);
    const std::string escaped = EscapeTrashPath(value);
    if (value.empty() || !rawTail || escaped == value)
        return;

    info.replace(valueStart, value.size(), escaped);
    // a temporary name without the .trashinfo ending, so no reader takes it for an entry
    const std::string temporary = infoPath + ".escaping";
    if (WriteNew(temporary, info) && std::rename(temporary.c_str(), infoPath.c_str()) == 0)
        return;
    unlink(temporary.c_str());
}

} // namespace

bool LinuxPlatform::Recycle(const std::string& path)
{
    if (path.empty())
        return false;
    // Without the data folder, Qt 6.4 reports success yet moves the file into files/ and info/ under the
    // current folder; with it, the home trash is made inside it as it should be.
    const std::string dataFolder = XdgBaseFolder("XDG_DATA_HOME", ".local/share");
    if (!MakeFolders(dataFolder))
        return false;
    const QString source = QFile::decodeName(path.c_str());
    const std::string originalPath = ToStd(QFileInfo(source).absoluteFilePath());
    QString pathInTrash;
    if (!QFile::moveToTrash(source, &pathInTrash))
        return false;
    EscapeInfoPath(pathInTrash, originalPath);
    return true;
}

} // namespace belfrey
