/*
 * Checks a script against the built-in commands without running it, prints the findings, and turns
 * the outcome into an exit status.
 */
#include "app/console/ScriptPreview.h"

#include "app/console/ConsoleHost.h"
#include "app/core/ExitStatus.h"
#include "base/Errors.h"
#include "base/TextFiles.h"
#include "commands/CommandSet.h"
#include "script/ScriptCheck.h"

#include <cstdio>
#include <vector>

namespace belfrey {

int RunScriptCheck(const std::string& fileName)
{
    std::string text;
    // A failure while loading comes back as text instead of an exception; an empty result means
    // the file was read, even if it holds no lines.
    const std::string failure = RunCatchingFailures([&] { text = JoinLines(LoadLines(fileName).lines); });
    if (!failure.empty()) {
        std::fprintf(stderr, "error: %s\n", failure.c_str());
        return StatusCode(ExitStatus::Failed);
    }
    const std::vector<ScriptFinding> findings = CheckScript(text, BuiltinCommands());
    for (const ScriptFinding& finding : findings)
        std::printf("%s:%d: %s\n", fileName.c_str(), finding.line, EscapeConsoleText(finding.message).c_str());
    std::fflush(stdout);
    return StatusCode(findings.empty() ? ExitStatus::Clean : ExitStatus::Problems);
}

} // namespace belfrey
