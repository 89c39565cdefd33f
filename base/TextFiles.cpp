// Text files of lines: reading with byte-order-mark detection and every line-end form, writing with CR LF
// through the file-replace helper.
//
// Conversions never fail and never lose what follows a bad spot: in a UTF-16 file an unpaired surrogate
// or a lone last byte reads as U+FFFD; when writing UTF-16, each byte of a line that is not valid UTF-8
// is written as U+FFFD. A UTF-8 file is taken byte for byte, NUL bytes and invalid sequences included.
#include "base/TextFiles.h"

#include "base/Errors.h"
#include "base/FileHandle.h"
#include "base/FileReplace.h"
#include "base/Text.h"
#include "base/Utf8.h"

#include <cerrno>
#include <cstring>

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

void StoreUtf16(char* at, uint32_t unit, bool bigEndian)
{
    at[0] = static_cast<char>(bigEndian ? unit >> 8 : unit & 0xFF);
    at[1] = static_cast<char>(bigEndian ? unit & 0xFF : unit >> 8);
}

void PutUtf16(BufferedWriter& writer, uint32_t unit, bool bigEndian)
{
    StoreUtf16(writer.Reserve(2), unit, bigEndian);
    writer.Commit(2);
}

// Each character as one or two UTF-16 units; a byte that is not valid UTF-8 as U+FFFD.
void PutAsUtf16(BufferedWriter& writer, std::string_view text, bool bigEndian)
{
    for (size_t pos = 0, length = 0; pos < text.size(); pos += length) {
        char* at = writer.Reserve(4);
        const auto b = static_cast<unsigned char>(text[pos]);
        uint32_t cp = b < 0x80 ? (length = 1, b) : utf8::Decode(text, pos, length);
        if (cp >= utf8::kRawByte)
            cp = utf8::kReplacement;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            StoreUtf16(at, 0xD800 + (cp >> 10), bigEndian);
            StoreUtf16(at + 2, 0xDC00 + (cp & 0x3FF), bigEndian);
            writer.Commit(4);
        } else {
            StoreUtf16(at, cp, bigEndian);
            writer.Commit(2);
        }
    }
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
        PutUtf16(writer, 0xFEFF, bigEndian);
        for (const std::string& line : lines) {
            PutAsUtf16(writer, line, bigEndian);
            PutUtf16(writer, '\r', bigEndian);
            PutUtf16(writer, '\n', bigEndian);
        }
        break;
    }
    }
}

} // namespace

TextLines LoadLines(const std::string& fileName)
{
    FileHandle file;
    if (const int error = OpenForReading(fileName, file))
        throw FileError::Open(fileName, error);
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
    // A line file in a folder the user may not write, or someone else's that the user may write, is still
    // rewritten in place, as a plain create would. Lists, command lists and scripts are files the user keeps:
    // one reached through a link is saved where the link leads, as an editor saves it, and it is on the
    // disk before the save is done.
    ReplacePolicy policy;
    policy.links = ReplacePolicy::Links::FollowToTarget;
    policy.inPlaceFallback = true;
    policy.durable = true;
    ReplaceFile(fileName, policy, [&](int fd) {
        BufferedWriter writer(fd);
        WriteLines(writer, lines, encoding);
        return writer.Flush();
    });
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
