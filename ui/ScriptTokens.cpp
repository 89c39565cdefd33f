/*
 * Cuts script text into highlighter tokens in one pass from left to right. ScanScriptText looks at
 * the byte at i, takes the first branch that fits, moves i past the token and records it. Words go
 * through WordKind, which looks them up in the vocabulary whatever their ASCII case. No scanning
 * state outlives a call: an open comment is passed in and reported back through endsInComment.
 */
#include "ui/ScriptTokens.h"

#include "base/Text.h"
#include "ui/Catalogue.h"

#include <cstring>
#include <set>
#include <string>

namespace belfrey {

namespace {

bool IsIdentifierCharacter(char c)
{
    // strchr also finds the terminating null of its string, so a null byte would count as an
    // identifier character without the first test.
    return c != '\0' && std::strchr(kIdentifierCharacters, c) != nullptr;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

std::set<std::string> UpperSetOf(const std::vector<std::string>& words)
{
    std::set<std::string> set;
    for (const std::string& word : words)
        set.insert(UpperAscii(word));
    return set;
}

TokenKind WordKind(std::string_view word)
{
    // Built once, on the first call; both the sets and the word are in upper case, so the lookup
    // ignores ASCII case. A word in both sets is a Keyword.
    static const std::set<std::string> keywords = UpperSetOf(HighlighterKeywords());
    static const std::set<std::string> constants = UpperSetOf(HighlighterConstants());
    const std::string upper = UpperAscii(word);
    if (keywords.count(upper))
        return TokenKind::Keyword;
    if (constants.count(upper))
        return TokenKind::Constant;
    return TokenKind::Word;
}

} // namespace

ScannedText ScanScriptText(std::string_view text, bool inComment)
{
    ScannedText result;
    const size_t size = text.size();
    size_t i = 0;
    // The token ends at i, so a branch must move i before it calls add. An empty token is dropped.
    auto add = [&](size_t start, TokenKind kind) {
        if (i > start)
            result.tokens.push_back({start, i - start, kind});
    };
    // The search begins at i, not at start: after "(*" i is already 2 bytes on, so in "(*)" the
    // star cannot serve twice and the comment stays open.
    auto runComment = [&](size_t start) {
        const size_t close = text.find("*)", i);
        i = close == std::string_view::npos ? size : close + 2;
        inComment = close == std::string_view::npos;
        add(start, TokenKind::Comment);
    };

    // With empty text this adds no token and leaves the comment open.
    if (inComment)
        runComment(0);
    while (i < size) {
        const size_t start = i;
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        // Line ends are at most 32 too, so they join the run of Space.
        if (byte <= 32) {
            while (i < size && static_cast<unsigned char>(text[i]) <= 32)
                ++i;
            add(start, TokenKind::Space);
        } else if (c == '(' && i + 1 < size && text[i + 1] == '*') {
            i += 2;
            runComment(start);
        } else if (c == '"') {
            ++i;
            // Stops in front of a line end, which then becomes Space; an unclosed string never
            // reaches the next line.
            while (i < size && text[i] != '"' && !IsLineEnd(text[i]))
                ++i;
            if (i < size && text[i] == '"')
                ++i;
            add(start, TokenKind::String);
        } else if (c == '$' && i + 1 < size && IsIdentifierCharacter(text[i + 1])) {
            ++i;
            while (i < size && IsIdentifierCharacter(text[i]))
                ++i;
            add(start, TokenKind::Variable);
        } else if (IsDigit(c)) {
            // Dots are not counted: "1.2.3" is one Number.
            while (i < size && (IsDigit(text[i]) || text[i] == '.'))
                ++i;
            add(start, TokenKind::Number);
        } else if (IsIdentifierCharacter(c)) {
            while (i < size && IsIdentifierCharacter(text[i]))
                ++i;
            add(start, WordKind(text.substr(start, i - start)));
        } else if (byte >= 0x80) {
            // Takes the whole run, so the bytes of one UTF-8 character stay in one token.
            while (i < size && static_cast<unsigned char>(text[i]) >= 0x80)
                ++i;
            add(start, TokenKind::Other);
        } else {
            ++i;
            add(start, TokenKind::Symbol);
        }
    }
    result.endsInComment = inComment;
    return result;
}

} // namespace belfrey
