// Shared text functions: trimming, ranges, splitting, path parts and locale-aware case-insensitive matching.
//
// Case-insensitive matching decodes UTF-8 and compares the upper case of each code point, so a match is
// always found at the text's own byte positions, whatever length the upper-case forms have. ASCII letters
// fold as ASCII in every locale (the engine's macros and markers are ASCII and must match alike everywhere,
// also where towupper would turn "i" into a dotted capital); every other character goes through towupper of
// the current C locale. A byte that is not part of valid UTF-8 stands for itself: it equals only the same
// byte and never a character.
#include "base/Text.h"

#include "base/Utf8.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <memory>

namespace belfrey {

namespace {

using utf8::kRawByte;

constexpr unsigned char AsciiUpper(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

constexpr unsigned char AsciiLower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

uint32_t FoldCase(uint32_t cp)
{
    if (cp < 0x80)
        return AsciiUpper(static_cast<unsigned char>(cp));
    if (cp >= kRawByte)
        return cp;
    const wint_t upper = std::towupper(static_cast<wint_t>(cp));
    // A mapping into the surrogates or out of range would not survive encoding, and the searches rely on no
    // other character folding to an ASCII one that is not a letter; keep the character then.
    if (upper > 0x10FFFF || (upper >= 0xD800 && upper <= 0xDFFF)
        || (upper < 0x80
            && AsciiUpper(static_cast<unsigned char>(upper)) == AsciiLower(static_cast<unsigned char>(upper))))
        return cp;
    return static_cast<uint32_t>(upper);
}

bool IsAscii(std::string_view text)
{
    const char* p = text.data();
    size_t n = text.size();
    // Eight bytes at a time: the statement texts are short, the lists can be tens of megabytes.
    while (n >= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ULL)
            return false;
        p += 8;
        n -= 8;
    }
    while (n > 0) {
        if (static_cast<unsigned char>(*p) & 0x80)
            return false;
        ++p;
        --n;
    }
    return true;
}

uint32_t FoldedAt(std::string_view text, size_t pos, size_t& length)
{
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
        length = 1;
        return AsciiUpper(b);
    }
    return FoldCase(utf8::Decode(text, pos, length));
}

// Patterns of up to this many characters are matched by a direct scan that needs no memory of its own;
// longer ones take the automaton below, so that a long pattern that almost matches everywhere cannot make
// a search slow.
constexpr size_t kDirectScanLimit = 32;

struct ShortPattern
{
    uint32_t chars[kDirectScanLimit];
    size_t count = 0;

    // False when the pattern is too long for the direct scan.
    bool Load(std::string_view pattern)
    {
        for (size_t pos = 0, length = 0; pos < pattern.size(); pos += length) {
            if (count == kDirectScanLimit)
                return false;
            chars[count++] = FoldedAt(pattern, pos, length);
        }
        return true;
    }
};

// The number of bytes of text that match the pattern at pos, or 0.
size_t MatchAt(std::string_view text, size_t pos, const ShortPattern& pattern)
{
    size_t at = pos;
    for (size_t i = 0; i < pattern.count; ++i) {
        if (at >= text.size())
            return 0;
        size_t length;
        if (FoldedAt(text, at, length) != pattern.chars[i])
            return 0;
        at += length;
    }
    return at - pos;
}

// Looks for a match at every character start from `from` on. Positions after an ASCII byte are always
// character starts, so memchr may jump ahead to the next candidate byte.
size_t FindShort(std::string_view text, const ShortPattern& pattern, size_t from, size_t& matchLength)
{
    const char* const s = text.data();
    const size_t size = text.size();
    const uint32_t first = pattern.chars[0];
    size_t pos = from;
    if (first < 0x80 && !(first >= 'A' && first <= 'Z')) {
        // No other character folds to an ASCII character that is not a letter.
        while (pos < size) {
            const void* hit = std::memchr(s + pos, static_cast<int>(first), size - pos);
            if (hit == nullptr)
                return std::string_view::npos;
            pos = static_cast<size_t>(static_cast<const char*>(hit) - s);
            if ((matchLength = MatchAt(text, pos, pattern)) != 0)
                return pos;
            ++pos;
        }
        return std::string_view::npos;
    }
    const uint32_t firstLower = first < 0x80 ? AsciiLower(static_cast<unsigned char>(first)) : first;
    while (pos < size) {
        const auto b = static_cast<unsigned char>(s[pos]);
        if (b < 0x80) {
            if ((b == first || b == firstLower) && (matchLength = MatchAt(text, pos, pattern)) != 0)
                return pos;
            ++pos;
        } else {
            size_t length;
            if (FoldCase(utf8::Decode(text, pos, length)) == first && (matchLength = MatchAt(text, pos, pattern)) != 0)
                return pos;
            pos += length;
        }
    }
    return std::string_view::npos;
}

// Case-insensitive search by code points, linear in the text: a Knuth-Morris-Pratt automaton over the
// folded pattern, fed with the folded characters of the text. The byte offsets of the last pattern-length
// characters are kept in a ring so that a match reports where it starts in the text itself.
class FoldedSearch
{
public:
    explicit FoldedSearch(std::string_view pattern)
    {
        for (size_t pos = 0, length = 0; pos < pattern.size(); pos += length)
            m_pattern.push_back(FoldCase(utf8::Decode(pattern, pos, length)));
        m_failure.assign(m_pattern.size(), 0);
        for (size_t i = 1, k = 0; i < m_pattern.size(); ++i) {
            while (k > 0 && m_pattern[i] != m_pattern[k])
                k = m_failure[k - 1];
            if (m_pattern[i] == m_pattern[k])
                ++k;
            m_failure[i] = k;
        }
        m_starts.assign(m_pattern.size(), 0);
    }

    size_t Find(std::string_view text, size_t from, size_t& matchLength)
    {
        const size_t m = m_pattern.size();
        size_t matched = 0;
        size_t count = 0; // characters read so far, indexes the ring
        for (size_t pos = from, length = 0; pos < text.size(); pos += length) {
            const uint32_t c = FoldCase(utf8::Decode(text, pos, length));
            m_starts[count % m] = pos;
            ++count;
            while (matched > 0 && m_pattern[matched] != c)
                matched = m_failure[matched - 1];
            if (m_pattern[matched] == c)
                ++matched;
            if (matched == m) {
                const size_t start = m_starts[(count - m) % m];
                matchLength = pos + length - start;
                return start;
            }
        }
        return std::string_view::npos;
    }

private:
    std::vector<uint32_t> m_pattern;
    std::vector<size_t> m_failure;
    std::vector<size_t> m_starts;
};

} // namespace

std::string_view TrimView(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32)
        --end;
    return text.substr(begin, end - begin);
}

std::string Trim(std::string_view text)
{
    return std::string(TrimView(text));
}

std::string UpperAscii(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(AsciiUpper(static_cast<unsigned char>(c)));
    return result;
}

std::string LowerAscii(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(AsciiLower(static_cast<unsigned char>(c)));
    return result;
}

size_t FindText(std::string_view text, std::string_view pattern, size_t from, size_t* matchLength)
{
    if (from > text.size())
        return std::string_view::npos;
    size_t length = 0;
    size_t found = from;
    if (!pattern.empty()) {
        ShortPattern shortPattern;
        if (shortPattern.Load(pattern)) {
            found = FindShort(text, shortPattern, from, length);
        } else {
            FoldedSearch search(pattern);
            found = search.Find(text, from, length);
        }
    }
    if (found != std::string_view::npos && matchLength != nullptr)
        *matchLength = length;
    return found;
}

bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() == b.size() && IsAscii(a) && IsAscii(b)) {
        for (size_t i = 0; i < a.size(); ++i) {
            if (AsciiUpper(static_cast<unsigned char>(a[i])) != AsciiUpper(static_cast<unsigned char>(b[i])))
                return false;
        }
        return true;
    }
    return CompareText(a, b) == 0;
}

int CompareText(std::string_view a, std::string_view b)
{
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        size_t lengthA;
        size_t lengthB;
        const uint32_t ca = FoldCase(utf8::Decode(a, i, lengthA));
        const uint32_t cb = FoldCase(utf8::Decode(b, j, lengthB));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        i += lengthA;
        j += lengthB;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

std::string UpperText(std::string_view text)
{
    if (IsAscii(text))
        return UpperAscii(text);
    std::string result;
    result.reserve(text.size() + text.size() / 4);
    for (size_t pos = 0, length = 0; pos < text.size(); pos += length)
        utf8::Append(result, FoldCase(utf8::Decode(text, pos, length)));
    return result;
}

// An empty pattern matches nowhere, so the text comes back unchanged (rather than the replacement being
// put between every two characters).
std::string ReplaceText(std::string_view text, std::string_view pattern, std::string_view replacement)
{
    std::string result;
    ReplaceTextWithin(text, pattern, replacement, std::string::npos, result);
    return result;
}

bool ReplaceTextWithin(std::string_view text, std::string_view pattern, std::string_view replacement, size_t maxSize,
                       std::string& result)
{
    result.clear();
    if (pattern.empty() || text.empty()) {
        result.assign(text);
        return true;
    }
    // The engine tries every macro on every argument text, and most are absent: when the pattern starts
    // with an ASCII character that is not a letter, only that very byte can begin a match.
    const auto firstByte = static_cast<unsigned char>(pattern[0]);
    if (firstByte < 0x80 && AsciiUpper(firstByte) == AsciiLower(firstByte)
        && std::memchr(text.data(), firstByte, text.size()) == nullptr) {
        result.assign(text);
        return true;
    }

    // The search is either the direct scan or the automaton; both resume after the previous match.
    ShortPattern shortPattern;
    std::unique_ptr<FoldedSearch> longSearch;
    if (!shortPattern.Load(pattern))
        longSearch = std::make_unique<FoldedSearch>(pattern);
    auto find = [&](size_t from, size_t& length) {
        return longSearch ? longSearch->Find(text, from, length) : FindShort(text, shortPattern, from, length);
    };

    size_t length = 0;
    size_t found = find(0, length);
    if (found == std::string_view::npos) {
        result.assign(text);
        return true;
    }
    result.reserve(std::min(maxSize, text.size() + (replacement.size() > length ? replacement.size() - length : 0)));
    size_t done = 0;
    while (found != std::string_view::npos) {
        if (result.size() + (found - done) + replacement.size() > maxSize)
            return false;
        result.append(text.data() + done, found - done);
        result.append(replacement);
        done = found + length;
        found = find(done, length);
    }
    if (result.size() + (text.size() - done) > maxSize)
        return false;
    result.append(text.data() + done, text.size() - done);
    return true;
}

std::string CopyRange(std::string_view text, int32_t first, int32_t last)
{
    if (last < first)
        return std::string();
    // Positions outside the text are clipped to it.
    const int64_t begin = std::max<int64_t>(first, 1) - 1;
    const int64_t end = std::min<int64_t>(last, static_cast<int64_t>(text.size()));
    if (end <= begin)
        return std::string();
    return Trim(text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin)));
}

void SplitText(StringList& list, std::string_view text, char separator)
{
    if (text.empty())
        return;
    list.clear();
    size_t start = 0;
    for (;;) {
        const size_t found = text.find(separator, start);
        if (found == std::string_view::npos)
            break;
        list.emplace_back(text.substr(start, found - start));
        start = found + 1;
    }
    if (start < text.size())
        list.emplace_back(text.substr(start));
}

bool SameAsciiText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiUpper(static_cast<unsigned char>(a[i])) != AsciiUpper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string ExcludeTrailingSeparators(std::string_view path)
{
    size_t length = path.size();
    while (length > 1 && path[length - 1] == '/')
        --length;
    return std::string(path.substr(0, length));
}

std::string IncludeTrailingSeparator(std::string_view path)
{
    std::string result(path);
    if (!result.empty() && result.back() != '/')
        result.push_back('/');
    return result;
}

std::string NamePart(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string DirectoryPart(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string ExtensionPart(std::string_view path)
{
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // A dot that starts the name only marks it hidden (".profile" has no extension).
    if (dot == std::string_view::npos || dot == 0)
        return std::string();
    return std::string(name.substr(dot));
}

std::string EscapeConsoleText(const std::string& text)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        switch (ch) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                out += "\\x";
                out += hex[byte >> 4];
                out += hex[byte & 0x0F];
            } else {
                out += ch;
            }
        }
    }
    return out;
}

} // namespace belfrey
