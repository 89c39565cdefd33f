// What the commands' dry runs share: each says what its command would do through the engine's preview sink,
// after the same looks at the disk the real command takes; and the mass deletion both kinds of run tell.
#include "commands/Handlers.h"

#include "base/Errors.h"
#include "ops/ForecastEffects.h"
#include "script/Engine.h"
#include "script/PreviewSink.h"
#include "script/RunObserver.h"

#include <cstring>

namespace belfrey {

void Would(CommandContext& c, const std::string& line)
{
    PreviewSink* sink = c.engine.Preview();
    if (!sink)
        throw ScriptError("A dry run needs somewhere to say what it would do");
    sink->Would(line);
}

// What the real command would keep as a failure of the run, told as the run's history tells it.
void WouldFail(CommandContext& c, const std::string& what, int error)
{
    Would(c, "would fail: " + what + ": " + (error ? std::strerror(error) : "the reason is not known"));
    // the dry run counts it as the real run's problem, for the status it ends with
    c.ReportSilentFailure(what, error);
}

std::string Arrow(const char* word, const std::string& from, const std::string& to)
{
    return std::string(word) + " " + from + " \u2192 " + to;
}

std::string Files(size_t count)
{
    return std::to_string(count) + (count == 1 ? " file" : " files");
}

void SayTreeSteps(CommandContext& c, const char* word, const std::vector<TreeStep>& steps)
{
    for (const TreeStep& step : steps) {
        switch (step.kind) {
        case TreeStep::Kind::Fail:
            WouldFail(c, step.from.empty() ? std::string(word) + " " + step.path : Arrow(word, step.from, step.path),
                      step.error);
            break;
        case TreeStep::Kind::CreateFolder:
            Would(c, "would create folder " + step.path);
            break;
        case TreeStep::Kind::Copy:
            Would(c, "would copy " + step.from + " → " + step.path);
            break;
        case TreeStep::Kind::Replace:
            Would(c,
                  "would replace " + step.path + (step.overOlder ? " (older)" : " (not older)") + " with " + step.from);
            break;
        case TreeStep::Kind::DeleteFile:
            Would(c, "would delete " + step.path);
            break;
        case TreeStep::Kind::DeleteFolder:
            Would(c, "would delete folder " + step.path);
            break;
        }
    }
}

void TellMassDeletion(CommandContext& c, const std::string& command, const std::string& destination, size_t files,
                      size_t deletedFiles)
{
    if (files == 0 || deletedFiles * 2 <= files)
        return;
    const std::string verb = c.engine.Preview() ? " would delete " : " deleted ";
    if (deletedFiles == files)
        ReportMassDeletion(c, command + verb + "all " + Files(files) + " of " + destination);
    else
        ReportMassDeletion(
            c, command + verb + std::to_string(deletedFiles) + " of the " + Files(files) + " in " + destination);
}

void ReportMassDeletion(CommandContext& c, const std::string& line)
{
    if (PreviewSink* sink = c.engine.Preview())
        sink->MassDeletion(line);
    else if (RunObserver* observer = c.engine.Observer())
        observer->RunMassDeletion(line);
}

} // namespace belfrey
