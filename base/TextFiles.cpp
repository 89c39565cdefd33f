// Text files of lines: reading with byte-order-mark detection and every line-end form, writing with CR LF
// through a temporary file that replaces the old one only once it is complete.
//
// Conversions never fail and never lose what follows a bad spot: in a UTF-16 file an unpaired surrogate
// or a lone last byte reads as U+FFFD; when writing UTF-16, each byte of a line that is not valid UTF-8
// is written as U+FFFD. A UTF-8 file is taken byte for byte, NUL bytes and invalid sequences included.
#include "base/Errors.h"
#include "base/FileHandle.h"
#include "base/Text.h"
#include "base/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace belfrey {

namespace {

std::string ReadWholeFile(int fd, const std::string& fileName)
{
    struct stat info;
    size_t capacity = 64 * 1024;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        capacity = static_cast<size_t>(info.st_size) + 1; // one more byte sees the end at once
    std::string data;
    data.resize(capacity);
    size_t used = 0;
    for (;;) {
        if (used == data.size())
            data.resize(data.size() * 2);
        const ssize_t got = ::read(fd, &data[used], data.size() - used);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw FileError::Open(fileName, errno);
        }
        if (got == 0)
            break;
        used += static_cast<size_t>(got);
    }
    data.resize(used);
    return data;
}

std::string Utf16ToUtf8(std::string_view data, bool bigEndian)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    const size_t units = data.size() / 2;
    auto unitAt = [&](size_t i) -> uint32_t {
        const uint32_t first = bytes[2 * i];
        const uint32_t second = bytes[2 * i + 1];
        return bigEndian ? (first << 8 | second) : (second << 8 | first);
    };
    std::string text;
    text.reserve(units * 3 / 2 + 3);
    for (size_t i = 0; i < units; ++i) {
        uint32_t unit = unitAt(i);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
            const uint32_t low = unitAt(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                utf8::Append(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF)
            unit = utf8::kReplacement;
        utf8::Append(text, unit);
    }
    if (data.size() % 2 != 0)
        utf8::Append(text, utf8::kReplacement);
    return text;
}

// Cuts text at CR LF, lone LF and lone CR; the end after the last line makes no extra line.
StringList SplitLines(std::string_view text)
{
    StringList lines;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    // The next CR and the next LF are each found with memchr and kept until passed, so every byte is
    // looked at a bounded number of times.
    auto findFrom = [end](const char* from, char c) -> const char* {
        const void* found = std::memchr(from, c, static_cast<size_t>(end - from));
        return found != nullptr ? static_cast<const char*>(found) : end;
    };
    const char* start = begin;
    const char* nextCr = findFrom(begin, '\r');
    const char* nextLf = findFrom(begin, '\n');
    while (start < end) {
        if (nextCr < start)
            nextCr = findFrom(start, '\r');
        if (nextLf < start)
            nextLf = findFrom(start, '\n');
        const char* lineEnd = nextCr < nextLf ? nextCr : nextLf;
        if (lineEnd == end) {
            lines.emplace_back(start, static_cast<size_t>(end - start));
            break;
        }
        lines.emplace_back(start, static_cast<size_t>(lineEnd - start));
        start = lineEnd + 1;
        if (*lineEnd == '\r' && start < end && *start == '\n')
            ++start;
    }
    return lines;
}

// Bytes go out through a fixed buffer; the first failure is kept and everything after it is dropped.
class BufferedWriter
{
public:
    explicit BufferedWriter(int fd)
        : m_fd(fd)
    {
    }

    void Put(const char* data, size_t size)
    {
        while (size > 0 && m_error == 0) {
            if (m_used == sizeof(m_buffer))
                Flush();
            const size_t part = std::min(size, sizeof(m_buffer) - m_used);
            std::memcpy(m_buffer + m_used, data, part);
            m_used += part;
            data += part;
            size -= part;
        }
    }

    void Put(std::string_view text) { Put(text.data(), text.size()); }

    void PutUtf16(uint32_t unit, bool bigEndian)
    {
        if (sizeof(m_buffer) - m_used < 2)
            Flush();
        StoreUtf16(unit, bigEndian);
    }

    void PutAsUtf16(std::string_view text, bool bigEndian)
    {
        for (size_t pos = 0, length = 0; pos < text.size(); pos += length) {
            if (sizeof(m_buffer) - m_used < 4) {
                if (Flush() != 0)
                    return;
            }
            const auto b = static_cast<unsigned char>(text[pos]);
            uint32_t cp = b < 0x80 ? (length = 1, b) : utf8::Decode(text, pos, length);
            if (cp >= utf8::kRawByte)
                cp = utf8::kReplacement;
            if (cp >= 0x10000) {
                cp -= 0x10000;
                StoreUtf16(0xD800 + (cp >> 10), bigEndian);
                StoreUtf16(0xDC00 + (cp & 0x3FF), bigEndian);
            } else {
                StoreUtf16(cp, bigEndian);
            }
        }
    }

    // Returns 0 or the errno of the first failed write.
    int Flush()
    {
        if (m_error == 0 && !WriteAll(m_fd, m_buffer, m_used))
            m_error = errno;
        m_used = 0;
        return m_error;
    }

private:
    void StoreUtf16(uint32_t unit, bool bigEndian)
    {
        m_buffer[m_used++] = static_cast<char>(bigEndian ? unit >> 8 : unit & 0xFF);
        m_buffer[m_used++] = static_cast<char>(bigEndian ? unit & 0xFF : unit >> 8);
    }

    int m_fd;
    int m_error = 0;
    size_t m_used = 0;
    char m_buffer[64 * 1024];
};

// The file a name finally stands for: symbolic links are followed (also to a target that does not exist
// yet), so that saving through a link rewrites its target and leaves the link in place.
std::string ResolveLinks(const std::string& fileName)
{
    std::string path = fileName;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::string target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 256), '\0');
        for (;;) {
            const ssize_t got = ::readlink(path.c_str(), &target[0], target.size());
            if (got < 0)
                throw FileError::Create(fileName, errno);
            if (static_cast<size_t>(got) < target.size()) {
                target.resize(static_cast<size_t>(got));
                break;
            }
            target.resize(target.size() * 2);
        }
        path = (!target.empty() && target[0] == '/') ? target : DirectoryPart(path) + target;
    }
    throw FileError::Create(fileName, ELOOP);
}

// Creates a new, empty file beside path with the permissions a plain create would give it.
int CreateTemporaryBeside(const std::string& path, std::string& temporaryName)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random(std::random_device {}() ^ static_cast<uint64_t>(::getpid()));
    // Leave room for the dot and the suffix within the usual 255-byte name limit.
    const std::string name = NamePart(path).substr(0, 200);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(6, 'x');
        for (char& c : suffix)
            c = kLetters[random() % (sizeof(kLetters) - 1)];
        temporaryName = DirectoryPart(path) + "." + name + "." + suffix;
        const int fd = ::open(temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

void WriteLines(BufferedWriter& writer, const StringList& lines, TextEncoding encoding)
{
    if (lines.empty())
        return; // an empty list is a file of zero bytes, mark included
    switch (encoding) {
    case TextEncoding::Utf8:
    case TextEncoding::Utf8Bom:
        if (encoding == TextEncoding::Utf8Bom)
            writer.Put("\xEF\xBB\xBF");
        for (const std::string& line : lines) {
            writer.Put(line);
            writer.Put("\r\n");
        }
        break;
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: {
        const bool bigEndian = encoding == TextEncoding::Utf16BE;
        writer.PutUtf16(0xFEFF, bigEndian);
        for (const std::string& line : lines) {
            writer.PutAsUtf16(line, bigEndian);
            writer.PutUtf16('\r', bigEndian);
            writer.PutUtf16('\n', bigEndian);
        }
        break;
    }
    }
}

// Removes the temporary file unless it has become the destination.
class TemporaryFile
{
public:
    explicit TemporaryFile(std::string name)
        : m_name(std::move(name))
    {
    }
    ~TemporaryFile()
    {
        if (!m_name.empty())
            ::unlink(m_name.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& Name() const { return m_name; }
    void Keep() { m_name.clear(); }

private:
    std::string m_name;
};

// Returns 0 or the errno of the first failed write or of the close.
int WriteAndClose(FileHandle& file, const StringList& lines, TextEncoding encoding)
{
    auto writer = std::make_unique<BufferedWriter>(file.Get());
    WriteLines(*writer, lines, encoding);
    const int writeError = writer->Flush();
    const int closeError = file.Close() ? 0 : errno;
    return writeError != 0 ? writeError : closeError;
}

void WriteInPlace(const StringList& lines, const std::string& destination, const std::string& fileName,
                  TextEncoding encoding)
{
    FileHandle file(::open(destination.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!file.IsOpen())
        throw FileError::Create(fileName, errno);
    const int error = WriteAndClose(file, lines, encoding);
    if (error != 0)
        throw FileError::Create(fileName, error);
}

} // namespace

TextLines LoadLines(const std::string& fileName)
{
    FileHandle file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsOpen())
        throw FileError::Open(fileName, errno);
    const std::string data = ReadWholeFile(file.Get(), fileName);
    file.Close();

    TextLines result;
    const std::string_view view(data);
    if (view.substr(0, 3) == "\xEF\xBB\xBF") {
        result.encoding = TextEncoding::Utf8Bom;
        result.lines = SplitLines(view.substr(3));
    } else if (view.substr(0, 2) == "\xFF\xFE") {
        result.encoding = TextEncoding::Utf16LE;
        result.lines = SplitLines(Utf16ToUtf8(view.substr(2), false));
    } else if (view.substr(0, 2) == "\xFE\xFF") {
        result.encoding = TextEncoding::Utf16BE;
        result.lines = SplitLines(Utf16ToUtf8(view.substr(2), true));
    } else {
        result.lines = SplitLines(view);
    }
    return result;
}

void SaveLines(const StringList& lines, const std::string& fileName, TextEncoding encoding)
{
    const std::string destination = ResolveLinks(fileName);

    struct stat old;
    const bool exists = ::stat(destination.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        throw FileError::Create(fileName, EISDIR);
    // A write-protected file is not replaced, not even by root, just as opening it for writing would fail.
    if (exists && ((old.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, destination.c_str(), W_OK, AT_EACCESS) != 0))
        throw FileError::Create(fileName, EACCES);
    // A device or a pipe is written into, never replaced by a regular file.
    if (exists && !S_ISREG(old.st_mode)) {
        WriteInPlace(lines, destination, fileName, encoding);
        return;
    }

    std::string temporaryName;
    FileHandle file(CreateTemporaryBeside(destination, temporaryName));
    if (!file.IsOpen()) {
        const int error = errno;
        // Without write access to the folder a writable file can still be rewritten in place, as a plain
        // create would; the old contents are then not kept on failure.
        if (exists && (error == EACCES || error == EPERM)) {
            WriteInPlace(lines, destination, fileName, encoding);
            return;
        }
        throw FileError::Create(fileName, error);
    }
    TemporaryFile temporary(temporaryName);

    if (exists) {
        // Owner first: changing it clears set-id bits that the mode then restores.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            (void)::fchown(file.Get(), old.st_uid, old.st_gid);
        if (::fchmod(file.Get(), old.st_mode & 07777) != 0)
            throw FileError::Create(fileName, errno);
    }

    const int error = WriteAndClose(file, lines, encoding);
    if (error != 0)
        throw FileError::Create(fileName, error);
    if (::rename(temporary.Name().c_str(), destination.c_str()) != 0)
        throw FileError::Create(fileName, errno);
    temporary.Keep();
}

std::string JoinLines(const StringList& lines)
{
    size_t size = 0;
    for (const std::string& line : lines)
        size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

} // namespace belfrey
