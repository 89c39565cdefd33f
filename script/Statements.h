// How a script text is cut into statements and how one statement yields its command word and argument text:
// the one parse that the engine runs and that the script check and the editor's marks read, so that what
// they call a mistake is what the engine does.
#pragma once

#include "base/Text.h"

#include <cstddef>
#include <string>
#include <vector>

namespace belfrey {

enum class ScriptShape {
    Blank, // nothing but spaces and control characters: nothing runs, nothing is said
    Statements, // the statement list is filled
    NoStatement, // no ";" and no "@": the run ends with "Malformed command!"
};

// Fills statements with the trimmed statements of text. With offsets, also the position in text of each
// statement's first character (of its trimmed text; where it trims to nothing, where its piece starts).
ScriptShape SplitStatements(const std::string& text, StringList& statements, std::vector<size_t>* offsets = nullptr);

// Follows the block-comment markers of one statement: "/*" sets the flag, then "*/" clears it.
void FollowBlockComment(std::string_view statement, bool& inBlockComment);

// The command word (trimmed, not upper-cased) and the argument text (quotes dropped, trimmed, not expanded)
// of one trimmed statement. With positions, also where each starts in the statement (npos when absent).
struct StatementParts
{
    std::string word;
    std::string argumentText;
    size_t wordStart = std::string::npos;
    size_t argumentStart = std::string::npos;
};
void ParseStatement(std::string_view statement, StatementParts& parts);

// The malformed test, on the expanded argument text: no command word, yet argument text.
inline bool IsMalformedStatement(const std::string& word, const std::string& expandedArguments)
{
    return word.empty() && !expandedArguments.empty();
}

// The skip test that follows it: a comment, a statement inside a block comment, or no command word.
bool IsSkippedStatement(std::string_view statement, bool inBlockComment, const std::string& word);

// The expanded argument text split at commas, each argument trimmed; empty when the text is.
void SplitArguments(const std::string& argumentText, StringList& args);

} // namespace belfrey
