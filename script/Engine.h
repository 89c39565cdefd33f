// The script engine: its state (variables, lists, file list, the running script's name) and the
// operations that run a script text.
#pragma once

#include "base/StopRequest.h"
#include "base/Text.h"
#include "base/TextFiles.h"
#include "script/CommandInterface.h"

#include <array>
#include <string>

namespace belfrey {

class Platform;
class PreviewSink;
class RunObserver;
class ScriptHost;

// The variable a name stands for, trimmed: 0 to 9 for the single digits, -1 for any other name (which the
// engine refuses with "Unknown Var - ").
int ScriptVariableIndex(std::string_view name);

class Engine
{
public:
    // The engine dispatches through commands, which must outlive it, and so must stop: once it is requested,
    // a run ends before its next statement. Without one, a run always goes to its end.
    Engine(ScriptHost& host, Platform& platform, const CommandTable& commands, const StopRequest* stop = nullptr);

    // Runs one script text from start to end. Errors the engine reports itself end the run and this
    // returns normally; a ScriptError that a command raises propagates to the caller.
    void ExecuteScript(const std::string& text);
    // Empties the ten variables, the ten lists and the file list (not ScriptFileName, not the cwd,
    // not the encoding a list remembers).
    void ResetScriptState();
    void ShowScriptNotice(const std::string& text);
    void ShowMessage(const std::string& text);
    void ProcessPendingMessages();
    // Stores value in the variable named by a single digit; any other name shows "Unknown Var - ".
    void SetScriptVariable(const std::string& name, const std::string& value);
    std::string ExpandMacros(const std::string& text);
    // An error of the engine's own that ends the script, shown as a message or as a notice.
    void ShowErrorMessage(const std::string& text);
    void ShowErrorNotice(const std::string& text);

    // The observer of the runs from now on; nullptr (the default) when nobody records them. It must
    // outlive the runs it watches.
    void SetObserver(RunObserver* observer) { m_observer = observer; }
    RunObserver* Observer() const { return m_observer; }

    ScriptHost& Host() { return m_host; }
    Platform& System() { return m_platform; }
    const StopRequest& Stop() const { return m_stop; }
    // A dry run: given a sink, the engine is dispatching through a dry-run table (CommandTable::dryRun), whose
    // rows' dry runs report their effects to it instead of having them. Null in a real run.
    void SetPreviewSink(PreviewSink* sink) { m_preview = sink; }
    PreviewSink* Preview() const { return m_preview; }

    std::array<std::string, 10> ScriptVariables;
    std::array<TextLines, 10> ScriptLists; // each remembers the encoding LISTLOAD read
    StringList FileList;
    std::string ScriptFileName;

private:
    ScriptHost& m_host;
    Platform& m_platform;
    const CommandTable& m_commands;
    const StopRequest& m_stop;
    RunObserver* m_observer = nullptr;
    PreviewSink* m_preview = nullptr;
};

} // namespace belfrey
