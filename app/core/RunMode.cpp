/*
 * Maps the file arguments to a run mode by their number and the name of the first one; whatever
 * matches no rule ends in tray mode.
 */
#include "app/core/RunMode.h"

#include "ops/CommandListEntry.h"

namespace belfrey {

RunMode ChooseRunMode(const std::vector<std::string>& args, bool firstArgumentExists)
{
    if (args.empty())
        return RunMode::Tray;
    const std::string& first = args.front();
    if (args.size() == 1) {
        if (IsScriptFileName(first))
            return RunMode::Headless;
        if (IsCommandListFileName(first) && firstArgumentExists)
            return RunMode::Import;
        return RunMode::Tray;
    }
    // With two or more arguments the first name picks an editor, and firstArgumentExists is not
    // asked.
    if (IsScriptFileName(first))
        return RunMode::ScriptEditor;
    if (IsCommandListFileName(first))
        return RunMode::ListEditor;
    return RunMode::Tray;
}

} // namespace belfrey
