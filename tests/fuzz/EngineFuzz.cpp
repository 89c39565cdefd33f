// The statement parser and the dispatcher: a fuzzed script runs through the engine on the fake platform
// with a command table that has every built-in word and minimum but only records what it is handed, so
// nothing reaches the file system. Checked: every dispatch gets at least its row's arguments, nothing
// but a ScriptError escapes a run, and the same script on a fresh engine dispatches the same way.
#include "FakePlatform.h"
#include "FuzzSupport.h"
#include "base/Errors.h"
#include "base/Text.h"
#include "commands/CommandSet.h"
#include "script/Engine.h"
#include "script/Host.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace belfrey;

std::vector<std::string>* g_record = nullptr;
std::vector<CommandRow> g_rows;

Flow Record(CommandContext& c)
{
    // the word stands between the first "@" and the first "(", as the dispatcher cuts it
    const size_t at = c.statement.find('@');
    const size_t open = c.statement.find('(');
    const size_t from = at == std::string::npos ? 0 : at + 1;
    if (open != std::string::npos && from <= open) {
        const std::string word = UpperAscii(Trim(c.statement.substr(from, open - from)));
        if (const CommandRow* row = CommandTable {g_rows.data(), g_rows.size()}.Find(word))
            BELFREY_CHECK(static_cast<int>(c.args.size()) >= row->minimumArguments, c.statement);
    }
    BELFREY_CHECK(!c.args.empty(), c.statement);
    std::string entry = std::to_string(c.index) + ":" + c.statement;
    for (const std::string& arg : c.args)
        entry += "|" + arg;
    g_record->push_back(entry);
    // EXIT still ends the run, so the flow after it is exercised too
    return c.statement.find("EXIT") != std::string::npos && c.args.size() == 1 && c.args[0] == "stop" ? Flow::EndRun
                                                                                                      : Flow::Continue;
}

const CommandTable& RecordingTable()
{
    static CommandTable table = [] {
        for (const CommandRow& row : BuiltinCommands())
            g_rows.push_back({row.word, row.minimumArguments, &Record, &Record, row.arguments, row.endsRun});
        return CommandTable {g_rows.data(), g_rows.size()};
    }();
    return table;
}

class RecordingHost : public ScriptHost
{
public:
    explicit RecordingHost(std::vector<std::string>& events)
        : m_events(events)
    {
    }
    void ShowMessage(const std::string& text) override { m_events.push_back("message: " + text); }
    void ShowScriptNotice(const std::string& text) override { m_events.push_back("notice: " + text); }
    void ProcessPendingMessages() override { }

private:
    std::vector<std::string>& m_events;
};

std::vector<std::string> Run(const std::string& script)
{
    std::vector<std::string> events;
    g_record = &events;
    RecordingHost host(events);
    test::FakePlatform platform;
    Engine engine(host, platform, RecordingTable());
    engine.ScriptFileName = "/jobs/nightly.bfScript";
    try {
        engine.ExecuteScript(script);
    } catch (const ScriptError& e) {
        events.push_back(std::string("error: ") + e.what());
    }
    // what a run leaves behind is part of its outcome
    for (const std::string& value : engine.ScriptVariables)
        events.push_back("var: " + value);
    g_record = nullptr;
    return events;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string script(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> first = Run(script);
    const std::vector<std::string> second = Run(script);
    BELFREY_CHECK(first == second, belfrey::fuzz::Printable(script));
    return 0;
}
