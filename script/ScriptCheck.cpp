// The check follows the engine statement by statement with the engine's parse (script/Statements), but
// where the engine expands the arguments it looks at them as written: a variable is known to be empty
// until a statement before it sets it, and nothing else that expansion would bring is guessed at.
#include "script/ScriptCheck.h"

#include "base/Numbers.h"
#include "script/Engine.h"
#include "script/Expansion.h"
#include "script/Statements.h"

#include <algorithm>
#include <array>

namespace belfrey {

namespace {

bool IsKnownMacro(std::string_view token)
{
    const std::string upper = UpperAscii(token);
    for (const std::string& name : ExpandedMacroNames()) {
        if (UpperAscii(name) == upper)
            return true;
    }
    return false;
}

class Checker
{
public:
    Checker(const std::string& text, const CommandTable& commands)
        : m_text(text)
        , m_commands(commands)
    {
        for (size_t i = 0; i < m_text.size(); ++i) {
            if (m_text[i] == '\n')
                m_lineFeeds.push_back(i);
        }
    }

    // LineAt, without counting the text again for every finding
    int Line(size_t position) const
    {
        return 1
            + static_cast<int>(std::lower_bound(m_lineFeeds.begin(), m_lineFeeds.end(), position)
                               - m_lineFeeds.begin());
    }

    std::vector<ScriptFinding> Run()
    {
        StringList statements;
        std::vector<size_t> offsets;
        const ScriptShape shape = SplitStatements(m_text, statements, &offsets);
        if (shape == ScriptShape::NoStatement) {
            const size_t first = m_text.find_first_not_of(" \t\r\n");
            Add(first == std::string::npos ? 0 : first,
                "Malformed command!: the script has no \";\" and no \"@\", so none of it runs");
            return std::move(m_findings);
        }
        if (shape == ScriptShape::Blank)
            return {};
        if (m_text.find(';') == std::string::npos && std::count(m_text.begin(), m_text.end(), '@') > 1) {
            Add(offsets[0] + statements[0].find('@', statements[0].find('@') + 1),
                "no \";\" in the script: it is one statement, and only its first command runs");
        }
        bool inBlockComment = false;
        for (size_t i = 0; i < statements.size(); ++i)
            Statement(statements[i], offsets[i], inBlockComment);
        return std::move(m_findings);
    }

private:
    void Add(size_t position, std::string message) { m_findings.push_back({Line(position), std::move(message)}); }

    // The argument text as the engine would see it when every variable not yet set is empty: those are
    // dropped, the others stand for some text. Anything else is kept as written.
    std::string WithUnsetVariablesDropped(const std::string& text) const
    {
        std::string result;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '$' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') {
                if (m_set[static_cast<size_t>(text[i + 1] - '0')])
                    result += "x";
                ++i;
                continue;
            }
            result += text[i];
        }
        return Trim(result);
    }

    void Statement(const std::string& s, size_t offset, bool& inBlockComment)
    {
        const bool inCommentBefore = inBlockComment;
        FollowBlockComment(s, inBlockComment);
        StatementParts parts;
        ParseStatement(s, parts);
        const std::string word = UpperAscii(parts.word);
        const size_t pascalComment = s.find("(*");
        if (pascalComment != std::string::npos && !inBlockComment && s.find("//") == std::string::npos) {
            Add(offset + pascalComment,
                "\"(*\" does not start a comment: the engine reads it as \"(\" and "
                "argument text; write /* ... */ or //");
        }
        // a statement with no command word expands its arguments too, as the engine's malformed test needs
        if (!IsSkippedStatement(s, inBlockComment, "-"))
            ReadVariables(parts.argumentText, s, ArgumentsAt(parts, offset));
        const std::string arguments = WithUnsetVariablesDropped(parts.argumentText);
        if (IsMalformedStatement(word, arguments)) {
            if (pascalComment == std::string::npos)
                Add(offset, "Malformed Command: argument text but no command word before \"(\"; the run ends here");
            EndsRun(offset);
            return;
        }
        if (IsSkippedStatement(s, inBlockComment, word)) {
            if (!inCommentBefore && !word.empty())
                CommentInsideCommand(s, offset, word, inBlockComment);
            SwallowedByLineComment(s, offset);
            return;
        }
        if (arguments.empty())
            return;
        Unreachable(offset);
        Macros(parts.argumentText, s, ArgumentsAt(parts, offset));

        const size_t wordAt = offset + (parts.wordStart == std::string::npos ? 0 : parts.wordStart);
        const CommandRow* row = m_commands.Find(word);
        if (!row) {
            Add(wordAt, "Unknown Command (" + word + "): the run ends here");
            EndsRun(offset);
            return;
        }
        StringList args;
        SplitArguments(parts.argumentText, args);
        // a variable or an environment value may bring commas of its own, and so more arguments
        const bool countKnown = parts.argumentText.find_first_of("$%") == std::string::npos;
        if (countKnown && static_cast<int>(args.size()) < row->minimumArguments) {
            Add(wordAt,
                word + " takes at least " + std::to_string(row->minimumArguments) + " argument"
                    + (row->minimumArguments == 1 ? "" : "s") + ", here " + std::to_string(args.size())
                    + ": the statement does nothing");
            return;
        }
        // what expansion may change is known only when the script runs
        if (static_cast<int>(args.size()) >= row->minimumArguments && !ExpansionMayChange(parts.argumentText)
            && RejectedArguments(*row, args, wordAt)) {
            EndsRun(offset);
            return;
        }
        if (row->arguments.setsVariable && !args.empty()) {
            const std::string_view name = TrimView(args[0]);
            if (const int variable = ScriptVariableIndex(name); variable >= 0)
                m_set[static_cast<size_t>(variable)] = true;
            else if (name.find('$') != std::string_view::npos)
                m_set.fill(true); // the variable is named by another: any of them may be set now
        }
        if (row->endsRun)
            EndsRun(offset);
    }

    // A command whose own text holds "//" or "/*" (a web address, a mask such as "logs/*.log") is a comment to
    // the engine: the whole statement, and for "/*" every one after it up to one holding "*/", never runs.
    void CommentInsideCommand(const std::string& s, size_t offset, const std::string& word, bool inBlockComment)
    {
        const size_t command = s.find('@');
        if (command == std::string::npos)
            return;
        const size_t lineComment = s.find("//");
        if (lineComment != std::string::npos && lineComment > command) {
            Add(offset + lineComment, "\"//\" makes this whole statement a comment: " + word + " never runs");
            return;
        }
        const size_t blockComment = s.find("/*");
        if (!inBlockComment || blockComment == std::string::npos || blockComment < command)
            return;
        const size_t end = m_text.find("*/", offset + s.size());
        Add(offset + blockComment,
            "\"/*\" starts a comment that only \"*/\" ends: " + word + " and what follows never run"
                + (end == std::string::npos ? ", to the end of the script"
                                            : " until the statement on line " + std::to_string(Line(end))));
    }

    // Arguments written as they stand that the engine is sure to refuse: a number it cannot convert ends the
    // run (true), a name that is no variable is reported and the run goes on.
    bool RejectedArguments(const CommandRow& row, const StringList& args, size_t wordAt)
    {
        for (size_t i = 0; i < args.size(); ++i) {
            int32_t value = 0;
            if (row.arguments.ConvertsNumber(i) && !StrToInt32(args[i], value)) {
                Add(wordAt, "Conversion Error: \"" + args[i] + "\" is no whole number; the run ends here");
                return true;
            }
        }
        if (!row.arguments.setsVariable || args.empty() || ScriptVariableIndex(args[0]) >= 0)
            return false;
        // a list number that names no list stores nothing, and so refuses no name
        const int list = row.arguments.listArgument;
        if (list >= 0 && (static_cast<size_t>(list) >= args.size() || ScriptVariableIndex(args[list]) < 0))
            return false;
        Add(wordAt, "Unknown Var - " + args[0] + ": a variable is named by one digit, 0 to 9; nothing is stored");
        return false;
    }

    // A "//" comment ends at the next ";", not at the end of its line: a command on a later line of the same
    // statement is part of the comment.
    void SwallowedByLineComment(const std::string& s, size_t offset)
    {
        const size_t comment = s.find("//");
        if (comment == std::string::npos)
            return;
        const size_t lineEnd = s.find('\n', comment);
        if (lineEnd == std::string::npos)
            return;
        const size_t command = s.find('@', lineEnd);
        if (command == std::string::npos)
            return;
        Add(offset + command,
            "this command is part of the // comment on line " + std::to_string(Line(offset + comment))
                + ", which only a \";\" ends: it never runs");
    }

    static size_t ArgumentsAt(const StatementParts& parts, size_t offset)
    {
        return offset + (parts.argumentStart == std::string::npos ? 0 : parts.argumentStart);
    }

    void EndsRun(size_t offset)
    {
        if (m_endedAt == std::string::npos)
            m_endedAt = offset;
    }

    // The first statement that would run after one that ends every run.
    void Unreachable(size_t offset)
    {
        if (m_endedAt == std::string::npos || m_toldUnreachable)
            return;
        m_toldUnreachable = true;
        Add(offset, "never runs: every run ends at line " + std::to_string(Line(m_endedAt)));
    }

    void ReadVariables(const std::string& argumentText, const std::string& s, size_t argumentsAt)
    {
        for (size_t i = 0; i + 1 < argumentText.size(); ++i) {
            if (argumentText[i] != '$' || argumentText[i + 1] < '0' || argumentText[i + 1] > '9')
                continue;
            const size_t digit = static_cast<size_t>(argumentText[i + 1] - '0');
            if (!m_set[digit] && !m_toldUnset[digit]) {
                m_toldUnset[digit] = true;
                const std::string name = argumentText.substr(i, 2);
                Add(PositionOf(s, name, argumentsAt), name + " is read before any VAR sets it: it is empty here");
            }
        }
    }

    void Macros(const std::string& argumentText, const std::string& s, size_t argumentsAt)
    {
        for (size_t open = argumentText.find('{'); open != std::string::npos; open = argumentText.find('{', open + 1)) {
            const size_t close = argumentText.find('}', open);
            if (close == std::string::npos)
                break;
            const std::string token = argumentText.substr(open, close - open + 1);
            const std::string_view name = std::string_view(token).substr(1, token.size() - 2);
            // only a word in braces looks like a macro
            if (name.empty()
                || name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ")
                    != std::string_view::npos)
                continue;
            if (!IsKnownMacro(token))
                Add(PositionOf(s, token, argumentsAt), token + " is no macro: it stays in the text as written");
        }
    }

    // Where a piece of the argument text stands in the whole text (quotes dropped from the argument text
    // may shift it; the statement itself holds the piece as written).
    size_t PositionOf(const std::string& s, const std::string& piece, size_t argumentsAt) const
    {
        const size_t found = m_text.find(piece, argumentsAt);
        return found == std::string::npos || found > argumentsAt + s.size() ? argumentsAt : found;
    }

    const std::string& m_text;
    const CommandTable& m_commands;
    std::array<bool, 10> m_set {};
    std::array<bool, 10> m_toldUnset {};
    size_t m_endedAt = std::string::npos;
    bool m_toldUnreachable = false;
    std::vector<ScriptFinding> m_findings;
    std::vector<size_t> m_lineFeeds;
};

} // namespace

int LineAt(const std::string& text, size_t position)
{
    position = std::min(position, text.size());
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(position), '\n'));
}

std::vector<ScriptFinding> CheckScript(const std::string& text, const CommandTable& commands)
{
    return Checker(text, commands).Run();
}

} // namespace belfrey
