#include "ops/uBigIni.h"

#include "ops/FileSystem.h"
#include "ops/Lists.h"
#include "base/Errors.h"
#include "base/FileHandle.h"
#include "base/Numbers.h"
#include "base/Text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace belfrey {

namespace {

constexpr char kEndOfFile = 26;

// The key of a raw line: the text before its first "=", or nothing when it has no "=".
bool LineKey(std::string_view line, std::string_view& key)
{
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return false;
    key = line.substr(0, equals);
    return true;
}

// Follows a chain of symbolic links to the file they end at, so that a rewrite replaces the target and
// the link keeps pointing at it. A dangling link gives the missing target, which is then created.
std::string ResolveLinks(const std::string& path)
{
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info;
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        std::string target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<size_t>(length) >= target.size())
            return current;
        target.resize(static_cast<size_t>(length));
        current = (!target.empty() && target[0] == '/') ? target : DirectoryPart(current) + target;
    }
    return current; // a loop of links: let the rename report it
}

// A name for the temporary file beside target, hidden and unlikely to be taken.
std::string TemporaryName(const std::string& target, unsigned attempt)
{
    static std::atomic<unsigned> counter {0};
    std::string name = NamePart(target);
    if (name.size() > 200)
        name.resize(200); // keep the temporary name within the file system's limit
    return DirectoryPart(target) + "." + name + ".tmp" + std::to_string(::getpid()) + "-"
        + std::to_string(counter.fetch_add(1)) + "-" + std::to_string(attempt);
}

// Collects output in a fixed buffer and writes it out when full.
class BufferedWriter
{
public:
    explicit BufferedWriter(int fd)
        : m_fd(fd)
    {
        m_buffer.reserve(TBigIniFile::kBufferSize);
    }

    bool Append(std::string_view text)
    {
        while (!text.empty()) {
            const size_t room = TBigIniFile::kBufferSize - m_buffer.size();
            const size_t part = std::min(room, text.size());
            m_buffer.append(text.data(), part);
            text.remove_prefix(part);
            if (m_buffer.size() == TBigIniFile::kBufferSize && !Flush())
                return false;
        }
        return true;
    }

    bool Flush()
    {
        const bool ok = WriteAll(m_fd, m_buffer.data(), m_buffer.size());
        m_buffer.clear();
        return ok;
    }

private:
    int m_fd;
    std::string m_buffer;
};

} // namespace

TBigIniFile::TBigIniFile(std::string fileName)
    : m_fileName(std::move(fileName))
{
    Load();
}

void TBigIniFile::Load()
{
    FileHandle file(::open(m_fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return;
        throw FileError::Open(m_fileName, errno);
    }
    struct stat info;
    if (::fstat(file.Get(), &info) != 0)
        throw FileError::Open(m_fileName, errno);
    if (S_ISDIR(info.st_mode))
        return; // a folder is not an INI file: the store starts empty, as for a missing file

    size_t size = 0;
    m_content.resize(S_ISREG(info.st_mode) ? static_cast<size_t>(info.st_size) + 1 : kBufferSize);
    for (;;) {
        if (size == m_content.size())
            m_content.resize(m_content.size() * 2);
        const ssize_t got = ::read(file.Get(), m_content.data() + size, m_content.size() - size);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw FileError::Open(m_fileName, errno);
        }
        if (got == 0)
            break;
        size += static_cast<size_t>(got);
    }
    m_content.resize(size);

    std::string_view text(m_content);
    const size_t endMark = text.find(kEndOfFile);
    if (endMark != std::string_view::npos)
        text = text.substr(0, endMark);

    Section* current = nullptr;
    size_t pos = 0;
    size_t nextLineFeed = text.find('\n');
    while (pos < text.size()) {
        if (nextLineFeed != std::string_view::npos && nextLineFeed < pos)
            nextLineFeed = text.find('\n', pos);
        const size_t limit = nextLineFeed == std::string_view::npos ? text.size() : nextLineFeed;
        const void* cr = std::memchr(text.data() + pos, '\r', limit - pos);
        const size_t end = cr ? static_cast<size_t>(static_cast<const char*>(cr) - text.data()) : limit;
        const std::string_view line = text.substr(pos, end - pos);
        pos = end;
        if (pos < text.size())
            pos += (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;

        if (line.empty())
            continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            m_sections.push_back(Section {line.substr(1, line.size() - 2), {}});
            current = &m_sections.back();
        } else if (current) {
            current->lines.push_back(line);
        }
    }
    DropDuplicateSections();
    m_modified = false;
}

// Keeps the first of every group of sections whose names are equal without regard to case. Equal names
// have equal folded hashes, so sorting by hash brings each group together without comparing every pair.
void TBigIniFile::DropDuplicateSections()
{
    const size_t count = m_sections.size();
    if (count < 2)
        return;
    std::vector<std::pair<size_t, size_t>> byHash(count); // folded hash, position
    for (size_t i = 0; i < count; ++i)
        byHash[i] = {FoldedHash(m_sections[i].name), i};
    std::sort(byHash.begin(), byHash.end());

    std::vector<bool> dropped(count, false);
    for (size_t group = 0; group < count;) {
        size_t end = group + 1;
        while (end < count && byHash[end].first == byHash[group].first)
            ++end;
        // within a group positions ascend, so each section is compared with the earlier ones kept
        for (size_t i = group + 1; i < end; ++i) {
            const std::string_view name = m_sections[byHash[i].second].name;
            for (size_t j = group; j < i; ++j) {
                if (!dropped[byHash[j].second] && SameText(m_sections[byHash[j].second].name, name)) {
                    dropped[byHash[i].second] = true;
                    break;
                }
            }
        }
        group = end;
    }

    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        if (dropped[i])
            continue;
        if (kept != i)
            m_sections[kept] = std::move(m_sections[i]);
        ++kept;
    }
    m_sections.resize(kept);
}

ptrdiff_t TBigIniFile::FindSection(std::string_view name)
{
    const size_t count = m_sections.size();
    if (m_lastSection >= count)
        m_lastSection = 0;
    for (size_t step = 0; step < count; ++step) {
        const size_t i = (m_lastSection + step) % count;
        if (SameText(m_sections[i].name, name)) {
            m_lastSection = i;
            return static_cast<ptrdiff_t>(i);
        }
    }
    return -1;
}

ptrdiff_t TBigIniFile::FindLine(const Section& section, std::string_view key)
{
    for (size_t i = 0; i < section.lines.size(); ++i) {
        std::string_view lineKey;
        if (LineKey(section.lines[i], lineKey) && SameText(lineKey, key))
            return static_cast<ptrdiff_t>(i);
    }
    return -1;
}

std::string_view TBigIniFile::Keep(std::string text)
{
    m_ownedText.push_back(std::move(text));
    return m_ownedText.back();
}

std::string TBigIniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue)
{
    const ptrdiff_t s = FindSection(section);
    if (s < 0)
        return std::string(defaultValue);
    const Section& found = m_sections[static_cast<size_t>(s)];
    const ptrdiff_t line = FindLine(found, key);
    if (line < 0)
        return std::string(defaultValue);
    const std::string_view text = found.lines[static_cast<size_t>(line)];
    return std::string(text.substr(text.find('=') + 1));
}

void TBigIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    if (key.empty()) {
        if (section.empty() && value.empty()) {
            UpdateFile();
            return;
        }
        const ptrdiff_t s = FindSection(section);
        if (s >= 0) {
            m_sections.erase(m_sections.begin() + s);
            if (m_lastSection > static_cast<size_t>(s))
                --m_lastSection;
        }
        m_modified = true;
        return;
    }

    std::string newLine;
    newLine.reserve(key.size() + 1 + value.size());
    newLine.append(key).append("=").append(value);

    ptrdiff_t s = FindSection(section);
    if (s < 0) {
        m_sections.push_back(Section {Keep(std::string(section)), {}});
        s = static_cast<ptrdiff_t>(m_sections.size() - 1);
        m_lastSection = static_cast<size_t>(s);
    }
    Section& target = m_sections[static_cast<size_t>(s)];
    const ptrdiff_t line = FindLine(target, key);
    if (line < 0) {
        target.lines.push_back(Keep(std::move(newLine)));
        m_modified = true;
    } else if (target.lines[static_cast<size_t>(line)] != newLine) {
        target.lines[static_cast<size_t>(line)] = Keep(std::move(newLine));
        m_modified = true;
    }
}

int32_t TBigIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue)
{
    std::string text = ReadString(section, key, "");
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.replace(0, 2, "$");
    int32_t value;
    return StrToInt32(text, value) ? value : defaultValue;
}

bool TBigIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue)
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TBigIniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

void TBigIniFile::UpdateFile()
{
    if (!m_modified)
        return;
    WriteFile();
    m_modified = false;
}

// The new text goes to a temporary file beside the target, is flushed to disk and then renamed over the
// target: whatever happens midway (a full disk, a file-size limit, a crash), the old file stays whole.
void TBigIniFile::WriteFile()
{
    if (m_fileName.empty())
        throw FileError::Create(m_fileName, ENOENT);
    const std::string target = ResolveLinks(m_fileName);

    struct stat old;
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        throw FileError::Create(m_fileName, EISDIR);
    // A rename would slip past a write-protected file; refuse as writing it in place would.
    if (exists && IsReadOnlyFile(target))
        throw FileError::Create(m_fileName, EACCES);

    std::string temporary;
    FileHandle file;
    for (unsigned attempt = 0; attempt < 100 && file.Get() < 0; ++attempt) {
        temporary = TemporaryName(target, attempt);
        file.Reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (file.Get() < 0 && errno != EEXIST)
            throw FileError::Create(m_fileName, errno);
    }
    if (file.Get() < 0)
        throw FileError::Create(m_fileName, EEXIST);

    const auto fail = [&](int error) {
        file.Close();
        ::unlink(temporary.c_str());
        throw FileError::Create(m_fileName, error);
    };

    if (exists) {
        // Keep the old file's owner (possible only for root) and its permissions.
        if (::fchown(file.Get(), old.st_uid, old.st_gid) != 0) {
            // not permitted for an ordinary user: the file becomes the writer's, as any rewrite would
        }
        if (::fchmod(file.Get(), old.st_mode & 07777) != 0)
            fail(errno);
    }

    BufferedWriter out(file.Get());
    for (const Section& section : m_sections) {
        if (section.lines.empty())
            continue;
        bool ok = out.Append("[") && out.Append(section.name) && out.Append("]\r\n");
        for (size_t i = 0; ok && i < section.lines.size(); ++i)
            ok = out.Append(section.lines[i]) && out.Append("\r\n");
        if (!ok || !out.Append("\r\n"))
            fail(errno);
    }
    if (!out.Flush())
        fail(errno);
    if (::fsync(file.Get()) != 0)
        fail(errno);
    if (!file.Close())
        fail(errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        fail(errno);

    // Make the rename itself durable; the new file is complete either way.
    std::string folderName = DirectoryPart(target);
    if (folderName.empty())
        folderName = ".";
    FileHandle folder(::open(folderName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() >= 0)
        ::fsync(folder.Get());
}

} // namespace belfrey
