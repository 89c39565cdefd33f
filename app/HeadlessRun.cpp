#include "app/HeadlessRun.h"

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

} // namespace belfrey
