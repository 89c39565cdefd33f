// Running a script text: cutting it into statements, parsing each one, dispatching it, and
// reporting the errors that end a run.
#include "script/Engine.h"

#include "base/Errors.h"
#include "base/Numbers.h"
#include "script/CommandInterface.h"
#include "script/Host.h"
#include "script/RunObserver.h"
#include "script/Statements.h"

#include <algorithm>
#include <cstring>

namespace belfrey {

namespace {

// Line separator inside the engine's own messages: line feed, then carriage return.
const char kLfCr[] = "\n\r";

// Runs one handler: the row's run, or in a dry run its dry run. Whatever a command throws leaves the run as a
// ScriptError carrying the text the user sees, so the places that start runs deal with one kind of failure.
Flow Dispatch(const CommandRow& row, bool dryRun, CommandContext& context)
{
    const CommandHandler handler = dryRun ? row.dryRun : row.run;
    // a command without its place in the dry run is refused rather than run for real
    if (!handler)
        throw ScriptError("The dry run does not know what " + context.statement + " would do; nothing was done");
    try {
        return handler(context);
    } catch (const ScriptError&) {
        throw;
    } catch (const std::exception& failure) {
        throw ScriptError(FailureText(failure));
    }
}

// the stop of an engine that was given none: never requested
const StopRequest kNeverStopped;

} // namespace

Engine::Engine(ScriptHost& host, Platform& platform, const CommandTable& commands, const StopRequest* stop)
    : m_host(host)
    , m_platform(platform)
    , m_commands(commands)
    , m_stop(stop ? *stop : kNeverStopped)
{
}

void Engine::ResetScriptState()
{
    for (std::string& variable : ScriptVariables)
        variable.clear();
    // a list keeps the encoding it was last loaded in until another load
    for (TextLines& list : ScriptLists)
        list.lines.clear();
    FileList.clear();
}

void Engine::ShowScriptNotice(const std::string& text)
{
    if (m_observer)
        m_observer->RunNotice(text);
    m_host.ShowScriptNotice(text);
}

void Engine::ShowMessage(const std::string& text)
{
    if (m_observer)
        m_observer->RunMessage(text);
    m_host.ShowMessage(text);
}

void Engine::ShowErrorMessage(const std::string& text)
{
    if (m_observer)
        m_observer->RunEngineError(text);
    m_host.ShowMessage(text);
}

void Engine::ShowErrorNotice(const std::string& text)
{
    if (m_observer)
        m_observer->RunEngineError(text);
    m_host.ShowScriptNotice(text);
}

void Engine::ProcessPendingMessages()
{
    m_host.ProcessPendingMessages();
}

int ScriptVariableIndex(std::string_view name)
{
    const std::string_view digit = TrimView(name);
    if (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9')
        return digit[0] - '0';
    return -1;
}

void Engine::SetScriptVariable(const std::string& name, const std::string& value)
{
    const int index = ScriptVariableIndex(name);
    if (index >= 0) {
        ScriptVariables[static_cast<size_t>(index)] = value;
        return;
    }
    ShowErrorMessage("Unknown Var - " + name);
}

void Engine::ExecuteScript(const std::string& text)
{
    if (TrimView(text).empty())
        return;

    StringList statements;
    const ScriptShape shape = SplitStatements(text, statements);
    if (shape == ScriptShape::NoStatement)
        ShowErrorNotice("Malformed command!" + std::string(kLfCr) + text);
    if (shape != ScriptShape::Statements)
        return;

    bool inBlockComment = false;
    StatementParts parts;
    std::string word;
    std::string argumentText;
    StringList args;

    for (size_t i = 0; i < statements.size(); ++i) {
        // the messages just handled may be the one that closes the program
        ProcessPendingMessages();
        if (m_stop.Requested())
            break;
        const std::string& s = statements[i];

        FollowBlockComment(s, inBlockComment);
        ParseStatement(s, parts);
        argumentText = ExpandMacros(parts.argumentText);
        word = UpperAscii(parts.word);

        if (IsMalformedStatement(word, argumentText)) {
            ShowErrorNotice("Malformed Command" + std::string(kLfCr) + s);
            break;
        }
        if (IsSkippedStatement(s, inBlockComment, word)) {
            ProcessPendingMessages();
            continue;
        }

        SplitArguments(argumentText, args);
        if (args.empty()) {
            ProcessPendingMessages();
            continue;
        }

        const CommandRow* row = m_commands.Find(word);
        if (!row) {
            ShowErrorMessage("Unknown Command (" + word + ")" + kLfCr + "At - Line (" + std::to_string(i) + ")");
            break;
        }
        if (static_cast<int>(args.size()) >= row->minimumArguments) {
            CommandContext context {*this, args, static_cast<int>(i), s};
            if (Dispatch(*row, m_commands.dryRun, context) == Flow::EndRun)
                break;
        }
        ProcessPendingMessages();
    }
    ProcessPendingMessages();
}

const CommandRow* CommandTable::Find(const std::string& word) const
{
    for (const CommandRow& row : *this) {
        if (word == row.word)
            return &row;
    }
    return nullptr;
}

bool CommandContext::ConvertNumber(const std::string& text, int32_t& value)
{
    if (StrToInt32(text, value))
        return true;
    engine.ShowErrorMessage("Conversion Error @ Line: " + std::to_string(index) + kLfCr + statement);
    return false;
}

void CommandContext::ReportSystemError()
{
    engine.ShowErrorMessage("System Error @ Line: " + std::to_string(index) + kLfCr + statement);
}

void CommandContext::ReportSilentFailure(const std::string& what, int errnoValue)
{
    if (RunObserver* observer = engine.Observer())
        observer->RunCommandFailed(what, errnoValue ? std::strerror(errnoValue) : "the reason is not known");
}

} // namespace belfrey
