/*
 * Loads an INI file into one string and keeps its sections and lines as views into that string, so
 * a lookup copies only the value it returns. Load() runs from the constructor; reads and writes
 * then find their place through FindSection() and FindLine(), and text written later is owned by
 * Keep(), since a view needs storage that outlives it. WriteString() changes the store in memory
 * and sets m_modified; UpdateFile() has WriteFile() put out the whole store and then clears the
 * flag. FindSection() moves m_lastSection, so even a read changes the object.
 */
#include "ops/uBigIni.h"

#include "base/Errors.h"
#include "base/FileHandle.h"
#include "base/FileReplace.h"
#include "base/Numbers.h"
#include "base/Text.h"
#include "ops/Lists.h"

#include <algorithm>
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

} // namespace

TBigIniFile::TBigIniFile(std::string fileName)
    : m_fileName(std::move(fileName))
{
    Load();
}

void TBigIniFile::Load()
{
    FileHandle file;
    if (const int error = OpenForReading(m_fileName, file)) {
        // a folder is not an INI file: the store starts empty, as for a missing file
        if (error == ENOENT || error == ENOTDIR || error == EISDIR)
            return;
        throw FileError::Open(m_fileName, error);
    }
    struct stat info;
    if (::fstat(file.Get(), &info) != 0)
        throw FileError::Open(m_fileName, errno);

    size_t size = 0;
    // The extra byte leaves room for the read that reports the end: a file of 100 bytes gets 101,
    // the first read can take 100 and the next returns 0 without the buffer growing. A regular
    // file that reports size 0 but has content starts with 1 byte and doubles from there.
    m_content.resize(S_ISREG(info.st_mode) ? static_cast<size_t>(info.st_size) + 1 : kBufferSize);
    for (;;) {
        // A full buffer must grow before the next read, because a read of zero bytes returns 0 and
        // would be taken for the end of the file.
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
    // From here on m_content must not change: the section names and lines cut below point into it.
    m_content.resize(size);

    std::string_view text(m_content);
    // Text from the mark on never enters the store, so the next write of the file leaves it out.
    const size_t endMark = text.find(kEndOfFile);
    if (endMark != std::string_view::npos)
        text = text.substr(0, endMark);

    Section* current = nullptr;
    size_t pos = 0;
    size_t nextLineFeed = text.find('\n');
    while (pos < text.size()) {
        // The position of the next line feed is kept between turns and searched again only once
        // passed. In a file with bare CR endings a fresh search for every line would run to the
        // end of the text each time.
        if (nextLineFeed != std::string_view::npos && nextLineFeed < pos)
            nextLineFeed = text.find('\n', pos);
        const size_t limit = nextLineFeed == std::string_view::npos ? text.size() : nextLineFeed;
        const void* cr = std::memchr(text.data() + pos, '\r', limit - pos);
        const size_t end = cr ? static_cast<size_t>(static_cast<const char*>(cr) - text.data()) : limit;
        const std::string_view line = text.substr(pos, end - pos);
        pos = end;
        // Steps over the line's ending: for "a\r\nb" the line ends at 1 and the next starts at 3,
        // while a lone CR or LF moves on by one.
        if (pos < text.size())
            pos += (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;

        if (line.empty())
            continue;
        // The brackets must be the first and last characters: "[]" is a section with an empty
        // name, but "[a] " with a trailing space is an ordinary line.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            m_sections.push_back(Section {line.substr(1, line.size() - 2), {}});
            // Taken anew after each push_back, which may move the sections and leave the older
            // pointer dangling.
            current = &m_sections.back();
        } else if (current) {
            current->lines.push_back(line);
        }
    }
    DropDuplicateSections();
    // Dropped duplicates do not count as a change: they stay in the file until something else
    // causes a write.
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
                // Equal hashes do not prove equal names, so the text decides; two different names
                // that share a hash are both kept.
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
        // The survivors close up in file order; the check avoids moving a section onto itself,
        // which could empty its lines.
        if (kept != i)
            m_sections[kept] = std::move(m_sections[i]);
        ++kept;
    }
    m_sections.resize(kept);
}

ptrdiff_t TBigIniFile::FindSection(std::string_view name)
{
    const size_t count = m_sections.size();
    // Removing the last section can leave the remembered position just past the end.
    if (m_lastSection >= count)
        m_lastSection = 0;
    for (size_t step = 0; step < count; ++step) {
        // With three sections and m_lastSection at 2 the order is 2, 0, 1, so repeated calls for
        // one section succeed at the first step.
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
    // The first match wins: later lines with the same key stay in the file but are neither read
    // nor changed.
    for (size_t i = 0; i < section.lines.size(); ++i) {
        std::string_view lineKey;
        if (LineKey(section.lines[i], lineKey) && SameText(lineKey, key))
            return static_cast<ptrdiff_t>(i);
    }
    return -1;
}

std::string_view TBigIniFile::Keep(std::string text)
{
    // A deque does not move its elements when it grows at the end, so earlier views stay valid; in
    // a vector, short strings would move along with their characters. Replaced text is not
    // released before the object goes.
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
    // FindLine() returns only lines that hold "=", so the search here succeeds; "Path=a=b" gives
    // "a=b".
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
        // The name is copied because the caller's text may be gone before the section is.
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
        // The line keeps its place in the section but takes the new spelling of the key: writing
        // "name" with value 1 over "Name=1" stores "name=1" and counts as a change.
        target.lines[static_cast<size_t>(line)] = Keep(std::move(newLine));
        m_modified = true;
    }
}

int32_t TBigIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue)
{
    std::string text = ReadString(section, key, "");
    // Only a prefix at the very start is replaced: "0x1F" becomes "$1F", while "-0x1F" is passed
    // on as it is.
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
    // Reached only when WriteFile() did not throw, so after a failure the flag stays set and a
    // later call tries again.
    m_modified = false;
}

// The new text replaces the file only once it is complete and on the disk: whatever happens midway (a
// full disk, a file-size limit, a crash), the old file stays whole. Where a file the user may write cannot
// be replaced keeping its owner, it is rewritten in place, as line files are; one reached through a link
// is rewritten where the link leads, as line files are.
void TBigIniFile::WriteFile()
{
    ReplacePolicy policy;
    policy.links = ReplacePolicy::Links::FollowToTarget;
    policy.durable = true;
    policy.inPlaceFallback = true;
    ReplaceFile(m_fileName, policy, [this](int fd) {
        BufferedWriter out(fd, kBufferSize);
        for (const Section& section : m_sections) {
            // A section without lines is not written, so one that was empty in the file disappears
            // at the next write.
            if (section.lines.empty())
                continue;
            out.Put("[");
            out.Put(section.name);
            out.Put("]\r\n");
            for (const std::string_view line : section.lines) {
                out.Put(line);
                out.Put("\r\n");
            }
            // The blank line only separates sections; Load() skips it, so repeated loading and
            // writing does not pile up blank lines.
            out.Put("\r\n");
        }
        return out.Flush();
    });
}

} // namespace belfrey
