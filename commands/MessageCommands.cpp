// Commands that talk to the user, start documents and programs, play a sound, pause, end the run,
// change the current folder and set a variable.
#include "base/Errors.h"
#include "commands/CommandSet.h"
#include "commands/Handlers.h"
#include "ops/FileSystem.h"
#include "platform/Platform.h"
#include "script/CommandInterface.h"
#include "script/Engine.h"
#include "script/PreviewSink.h"

#include <algorithm>
#include <chrono>

namespace belfrey {

namespace {

// how long a pause goes without letting the program's messages through
const int32_t kSleepStep = 50;

// A piece of RUN's command line is quoted when it holds a space and no double quote of its own.
std::string QuotePiece(const std::string& piece)
{
    if (piece.find(' ') != std::string::npos && piece.find('"') == std::string::npos)
        return "\"" + piece + "\"";
    return piece;
}

// One parameter per line: CR LF, LF and CR end a line; the line end after the last line adds none.
StringList ParameterLines(const std::string& text)
{
    StringList lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '\r' || ch == '\n') {
            lines.push_back(line);
            line.clear();
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += ch;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

} // namespace

std::string BuildRunCommandLine(const std::string& program, const std::string& parameters)
{
    std::string commandLine = QuotePiece(program);
    for (const std::string& parameter : ParameterLines(parameters))
        commandLine += " " + QuotePiece(parameter);
    return commandLine;
}

std::string RunFailureText(const std::string& commandLine, int error)
{
    return "Failed to execute " + commandLine + " : " + std::to_string(error);
}

Flow CmdMsg(CommandContext& c)
{
    c.engine.ShowMessage(c.args[0]);
    return Flow::Continue;
}

Flow CmdNotify(CommandContext& c)
{
    c.engine.ShowScriptNotice(c.args[0]);
    return Flow::Continue;
}

Flow CmdVar(CommandContext& c)
{
    c.engine.SetScriptVariable(c.args[0], c.args[1]);
    return Flow::Continue;
}

Flow CmdOpen(CommandContext& c)
{
    c.engine.System().OpenDocument(c.args[0]);
    return Flow::Continue;
}

Flow PreviewOpen(CommandContext& c)
{
    Would(c, "would open " + c.args[0]);
    return Flow::Continue;
}

Flow CmdShell(CommandContext& c)
{
    if (!c.args[1].empty())
        c.engine.System().ShellVerb(c.args[0], c.args[1]);
    return Flow::Continue;
}

Flow PreviewShell(CommandContext& c)
{
    if (!c.args[1].empty())
        Would(c, "would open " + c.args[0] + " (" + c.args[1] + ")");
    return Flow::Continue;
}

Flow CmdSetDir(CommandContext& c)
{
    c.engine.System().SetCurrentFolder(IncludeTrailingSeparator(c.args[0]));
    return Flow::Continue;
}

Flow CmdRun(CommandContext& c)
{
    if (c.args[0].empty())
        throw ScriptError(kEmptyCommandLine);
    const std::string commandLine = BuildRunCommandLine(c.args[0], c.args[1]);
    const bool hidden = c.args.size() >= 3;
    if (const int error = c.engine.System().StartProcess(commandLine, hidden))
        throw ScriptError(RunFailureText(commandLine, error));
    return Flow::Continue;
}

// A program the real start would not find or may not run ends the real run: the dry run ends there too.
Flow PreviewRun(CommandContext& c)
{
    if (c.args[0].empty())
        throw FailureForecast(kEmptyCommandLine);
    const std::string commandLine = BuildRunCommandLine(c.args[0], c.args[1]);
    if (const int error = c.engine.System().ForecastStartProcess(commandLine))
        throw FailureForecast(RunFailureText(commandLine, error));
    Would(c, "would start " + commandLine);
    return Flow::Continue;
}

Flow CmdWave(CommandContext& c)
{
    if (FileExistsAt(c.args[0]))
        c.engine.System().PlayWaveFile(c.args[0]);
    return Flow::Continue;
}

Flow PreviewWave(CommandContext& c)
{
    if (FileExistsAt(c.args[0]))
        Would(c, "would play " + c.args[0]);
    return Flow::Continue;
}

Flow CmdExit(CommandContext&)
{
    return Flow::EndRun;
}

Flow CmdSleep(CommandContext& c)
{
    int32_t milliseconds = 0;
    if (!c.ConvertNumber(c.args[0], milliseconds))
        return Flow::EndRun;
    // A negative pause has no meaning: it does not pause at all. A program that is closing does not wait.
    // The pause goes by short steps with the program's messages let through between them, so that the
    // scheduler stays answerable all along.
    for (int32_t left = milliseconds; left > 0; left -= kSleepStep) {
        if (!c.engine.System().Sleep(std::chrono::milliseconds(std::min(left, kSleepStep)), &c.engine.Stop()))
            return Flow::EndRun;
        c.engine.ProcessPendingMessages();
    }
    return Flow::Continue;
}

// A preview does not wait: the pause is said, and the number is read as the real command reads it.
Flow PreviewSleep(CommandContext& c)
{
    int32_t milliseconds = 0;
    if (!c.ConvertNumber(c.args[0], milliseconds))
        return Flow::EndRun;
    if (milliseconds > 0)
        Would(c, "would pause " + std::to_string(milliseconds) + " ms");
    return Flow::Continue;
}

} // namespace belfrey
