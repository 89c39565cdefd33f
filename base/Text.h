// Shared text functions. Text in memory is UTF-8; positions count bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace belfrey {

using StringList = std::vector<std::string>;

// Removes every character of code 32 and below from both ends, and nothing else.
std::string Trim(std::string_view text);
std::string_view TrimView(std::string_view text);

// ASCII a-z to A-Z; every other byte unchanged (the command word's upper-casing).
std::string UpperAscii(std::string_view text);
// Equal when only ASCII letter case differs (names of environment variables, shell verbs).
bool SameAsciiText(std::string_view a, std::string_view b);

// Locale-aware, case-insensitive search: code point by code point with towupper, bytes that are not
// valid UTF-8 compare as themselves. Returns the byte position in `text` of the first match at or
// after `from`, the match's length in `text` through `matchLength`, or npos.
// ASCII letters fold as ASCII in every locale (a Turkish "i" still matches "I"); an empty pattern
// matches at `from` with length 0.
size_t FindText(std::string_view text, std::string_view pattern, size_t from = 0, size_t* matchLength = nullptr);
bool SameText(std::string_view a, std::string_view b);
// Locale-aware case-insensitive ordering: <0, 0, >0.
int CompareText(std::string_view a, std::string_view b);
// Locale-aware upper-casing of a whole text (towupper on each decoded character).
std::string UpperText(std::string_view text);

// Every occurrence of pattern replaced, matched without regard to letter case; replaced text is not
// searched again. An empty pattern leaves the text as it is.
std::string ReplaceText(std::string_view text, std::string_view pattern, std::string_view replacement);
// As ReplaceText into result, but gives up as soon as the result would pass maxSize bytes: returns false,
// and result then holds an unfinished text. A text left as it is always fits.
bool ReplaceTextWithin(std::string_view text, std::string_view pattern, std::string_view replacement, size_t maxSize,
                       std::string& result);

// Bytes first..last (1-based, inclusive), trimmed; empty when last < first.
std::string CopyRange(std::string_view text, int32_t first, int32_t last);

// Fills list with the pieces between separators (empty pieces kept, an empty remainder dropped);
// an empty text leaves the list exactly as it was.
void SplitText(StringList& list, std::string_view text, char separator);

// The path with a "/" appended when it does not already end in one; empty stays empty.
std::string IncludeTrailingSeparator(std::string_view path);

// The path without the "/" at its end; "/" itself stays.
std::string ExcludeTrailingSeparators(std::string_view path);

// Taking a path apart at "/" only.
std::string NamePart(std::string_view path); // after the last "/"
std::string DirectoryPart(std::string_view path); // up to and including the last "/"
std::string ExtensionPart(std::string_view path); // from the last "." of the name part; "" when none or leading
std::string LowerAscii(std::string_view text);
// Escapes a text so that a record is always one line: "\\", "\n", "\r", "\t", "\xHH" for the other
// bytes below 0x20 and 0x7F; every other byte as it is.
std::string EscapeConsoleText(const std::string& text);

} // namespace belfrey
