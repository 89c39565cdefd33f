#include "app/HeadlessRun.h"

#include "app/RunJournal.h"
#include "base/Errors.h"
#include "base/Text.h"
#include "script/Engine.h"

namespace belfrey {

void RunScriptFile(Engine& engine, const std::string& fileName)
{
    engine.ScriptFileName = fileName;
    // the lines go before the run starts: a long script is held once as its text, not twice more
    const std::string text = JoinLines(LoadLines(fileName).lines);
    engine.ResetScriptState();
    engine.ExecuteScript(text);
}

int RunRecordedScriptFile(Engine& engine, RunJournal& journal, const std::string& fileName, std::string& failure,
                          std::vector<std::string>* problemLines)
{
    RecordedRun run(journal, engine, RunCaller::Script);
    run.Recorder().EntryStarted(fileName);
    failure = RunCatchingFailures([&] { RunScriptFile(engine, fileName); });
    run.Finish(failure);
    if (problemLines) {
        *problemLines = run.Recorder().ProblemLines();
        // the failure ended the run: it is the last problem, and its caller tells it on a line of its own
        if (!failure.empty() && !problemLines->empty() && problemLines->back() == failure)
            problemLines->pop_back();
    }
    if (!failure.empty())
        return kScriptEscaped;
    return run.Recorder().Problems() > 0 ? kScriptProblems : kScriptClean;
}

} // namespace belfrey
