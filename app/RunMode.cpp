/*
 * Sorts the command line in two steps. ParseCommandLine splits the words into options and
 * remaining arguments and judges neither values nor combinations; it only keeps the first option
 * it does not know. ChooseRunMode then picks the mode from the number of remaining arguments and
 * the kind of file the first one names.
 */
#include "app/RunMode.h"

namespace belfrey {

RunMode ChooseRunMode(const std::vector<std::string>& args, bool firstArgumentExists)
{
    if (args.empty())
        return RunMode::Tray;
    const std::string& first = args.front();
    if (args.size() == 1) {
        if (IsScriptFileName(first))
            return RunMode::Headless;
        // A single list that does not exist falls through to Tray.
        if (IsCommandListFileName(first) && firstArgumentExists)
            return RunMode::Import;
        return RunMode::Tray;
    }
    // With two or more arguments the first alone decides, and its existence is not looked at: one
    // script name gives Headless, the same name with another word after it gives ScriptEditor.
    if (IsScriptFileName(first))
        return RunMode::ScriptEditor;
    if (IsCommandListFileName(first))
        return RunMode::ListEditor;
    return RunMode::Tray;
}

CommandLine ParseCommandLine(int argc, char** argv)
{
    CommandLine result;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // rfind from position 0 matches only at the start of the word, so "-x" counts as an
        // argument. After "--" everything does, even "--help" or a second "--".
        if (optionsEnded || word.rfind("--", 0) != 0) {
            result.args.push_back(word);
        } else if (word == "--") {
            optionsEnded = true;
        } else if (word == "--console") {
            result.console = true;
        } else if (word == "--help") {
            result.help = true;
        } else if (word == "--version") {
            result.version = true;
        } else if (word == "--check") {
            result.check = true;
        } else if (word == "--dry-run") {
            result.dryRun = true;
        } else if (word == "--exit") {
            result.exitInstance = true;
        } else if (word == "--status") {
            result.status = true;
        } else if (word == "--run-now") {
            result.runNow = true;
        } else if (word == "--timer") {
            // Marked as given even when no value follows, which leaves the value empty. The next
            // word is taken whatever it is: "--timer --status" sets timer to "--status" and leaves
            // status false. When the option is repeated, the last value stands.
            result.timerGiven = true;
            if (i + 1 < argc)
                result.timer = argv[++i];
        } else if (word.rfind("--timer=", 0) == 0) {
            result.timerGiven = true;
            // Cuts off the eight characters of the prefix: "--timer=on" gives "on", and "--timer="
            // gives an empty value.
            result.timer = word.substr(std::string("--timer=").size());
        } else if (word == "--autostart") {
            result.autostartGiven = true;
            if (i + 1 < argc)
                result.autostart = argv[++i];
        } else if (word.rfind("--autostart=", 0) == 0) {
            result.autostartGiven = true;
            result.autostart = word.substr(std::string("--autostart=").size());
        } else if (word == "--history") {
            result.history = true;
        } else if (word == "--failed") {
            result.historyFailed = true;
        } else if (word == "--json") {
            result.historyJson = true;
        } else if (word == "--since") {
            result.historySinceGiven = true;
            if (i + 1 < argc)
                result.historySince = argv[++i];
        } else if (word.rfind("--since=", 0) == 0) {
            result.historySinceGiven = true;
            result.historySince = word.substr(std::string("--since=").size());
        } else if (result.unknownOption.empty()) {
            // Also reached by a known option written with a value it does not take, such as
            // "--json=x", because those are compared as whole words.
            result.unknownOption = word;
        }
    }
    return result;
}

} // namespace belfrey
