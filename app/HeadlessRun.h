// The one-script run shared by every host, and the exit statuses of such a run.
#pragma once

#include <string>
#include <vector>

namespace belfrey {

class Engine;
class RunJournal;

// What a one-script run ends with, for cron and systemd to act on.
enum ScriptExitStatus : int {
    kScriptClean = 0, // the script ran to its end and nothing went wrong
    kScriptEscaped = 1, // a failure escaped the run (a program that cannot start, a file that cannot be read)
    kScriptUsage = 2, // the command line was wrong
    kScriptProblems = 3, // the script ran to its end, but the engine reported an error or a command failed silently
};

// Runs one script file: its name becomes ScriptFileName, its lines are read, the state is reset and
// the joined text executed. A file that cannot be read raises FileError before any statement runs.
void RunScriptFile(Engine& engine, const std::string& fileName);

// RunScriptFile as one run in the journal. failure gets the text of a failure that escaped it, or "";
// problemLines, when given, the lines of the other problems ("COPY /a → /b: Permission denied").
// Returns kScriptClean, kScriptProblems or kScriptEscaped.
int RunRecordedScriptFile(Engine& engine, RunJournal& journal, const std::string& fileName, std::string& failure,
                          std::vector<std::string>* problemLines = nullptr);

} // namespace belfrey
