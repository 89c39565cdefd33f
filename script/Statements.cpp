/*
 * Cuts a script text into trimmed statements and takes a statement apart at its first "@", "(" and
 * ")". SplitStatements works on the entire text; the other functions take one statement at a time
 * and keep nothing between calls. The block-comment flag is the one thing carried from statement
 * to statement, and the caller holds it, so FollowBlockComment has to see the statements in text
 * order and before IsSkippedStatement reads the flag. SplitArguments comes last, on the argument
 * text that ParseStatement gave.
 */
#include "script/Statements.h"

#include <algorithm>

namespace belfrey {

namespace {

bool Contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

bool IsBlank(char ch)
{
    // Without the cast, a platform with signed char would see the bytes of non-ASCII text as
    // negative and trim them away as blanks.
    return static_cast<unsigned char>(ch) <= 32;
}

void RemoveChar(std::string& text, char ch)
{
    text.erase(std::remove(text.begin(), text.end(), ch), text.end());
}

// Where the trimmed text of [begin, end) starts: its first character above a space.
size_t FirstNonBlank(const std::string& text, size_t begin, size_t end)
{
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    return begin;
}

} // namespace

ScriptShape SplitStatements(const std::string& text, StringList& statements, std::vector<size_t>* offsets)
{
    if (TrimView(text).empty())
        return ScriptShape::Blank;
    if (text.find(';') != std::string::npos) {
        SplitText(statements, text, ';');
        // The pieces must still be untrimmed here, since their sizes add up to positions in text,
        // plus one for each ";". In "a; @B(1)" the second piece starts at 2 and its text at 3.
        if (offsets) {
            offsets->clear();
            size_t start = 0;
            for (const std::string& piece : statements) {
                offsets->push_back(FirstNonBlank(text, start, start + piece.size()));
                start += piece.size() + 1;
            }
        }
    } else if (text.find('@') != std::string::npos) {
        statements.push_back(text);
        if (offsets)
            offsets->assign(1, FirstNonBlank(text, 0, text.size()));
    } else {
        return ScriptShape::NoStatement;
    }
    for (std::string& statement : statements) {
        if (!statement.empty() && (IsBlank(statement.front()) || IsBlank(statement.back())))
            statement = Trim(statement);
    }
    return ScriptShape::Statements;
}

void FollowBlockComment(std::string_view statement, bool& inBlockComment)
{
    if (Contains(statement, "/*"))
        inBlockComment = true;
    if (Contains(statement, "*/"))
        inBlockComment = false;
}

void ParseStatement(std::string_view s, StatementParts& parts)
{
    // positions count from one, and 0 stands for a character the statement lacks
    const auto first = [s](char ch) {
        const size_t pos = s.find(ch);
        return pos == std::string_view::npos ? int32_t(0) : static_cast<int32_t>(pos) + 1;
    };
    // For "@MSG(hi)" these are 1, 5 and 8, so the word is characters 2 to 4 and the argument 6 to
    // 7. The first ")" closes the argument, even one inside quotes.
    const int32_t at = first('@');
    const int32_t open = first('(');
    const int32_t close = first(')');
    parts.word = CopyRange(s, at + 1, open - 1);
    parts.argumentText = CopyRange(s, open + 1, close - 1);
    // Quotes never group anything: they are simply dropped.
    RemoveChar(parts.argumentText, '"');
    RemoveChar(parts.argumentText, '\'');
    parts.argumentText = Trim(parts.argumentText);
    parts.word = Trim(parts.word);

    const auto start = [s](int32_t from, int32_t to) {
        for (int32_t i = std::max(from, int32_t(1)); i <= to && static_cast<size_t>(i) <= s.size(); ++i) {
            if (!IsBlank(s[static_cast<size_t>(i) - 1]))
                return static_cast<size_t>(i) - 1;
        }
        return std::string::npos;
    };
    parts.wordStart = parts.word.empty() ? std::string::npos : start(at + 1, open - 1);
    // Found in the statement itself, where quotes still stand: for @MSG("hi") it is the position
    // of the quote, 5, not of the h.
    parts.argumentStart = parts.argumentText.empty() ? std::string::npos : start(open + 1, close - 1);
}

bool IsSkippedStatement(std::string_view statement, bool inBlockComment, const std::string& word)
{
    return Contains(statement, "//") || inBlockComment || word.empty();
}

void SplitArguments(const std::string& argumentText, StringList& args)
{
    args.clear();
    SplitText(args, argumentText, ',');
    for (std::string& arg : args)
        arg = Trim(arg);
}

} // namespace belfrey
