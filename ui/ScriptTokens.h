// How the highlighter cuts bfScript text into tokens: plain C++, so that the rules are one piece of
// code that the QScintilla lexer only paints.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace belfrey {

enum class TokenKind { Space, Word, Keyword, Constant, Comment, String, Number, Symbol, Variable, Other };

struct ScriptToken
{
    size_t start;
    size_t length;
    TokenKind kind;
};

struct ScannedText
{
    std::vector<ScriptToken> tokens;
    bool endsInComment = false; // a "(*" comment is still open at the end of the text
};

// Cuts text (UTF-8, line ends included) into tokens that cover it without gaps. inComment says whether a
// "(*" comment, which may run over several lines, is open where the text begins. A string runs from a
// double quote to the next one on the same line, or to the end of that line. Bytes of non-ASCII
// characters are Other: they belong to no rule of the language.
ScannedText ScanScriptText(std::string_view text, bool inComment);

} // namespace belfrey
