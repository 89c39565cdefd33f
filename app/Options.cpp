/*
 * Turns the command line into one action or a refusal, driven by two tables. ParseCommandLine
 * fills a CommandLine from kOptions and refuses nothing; it only keeps the first unknown option.
 * ChooseAction then walks ActionRules from the top, and the first rule with one of its options
 * given decides, with Check testing that rule's limits. The order of the rules therefore matters,
 * while the order of the options on the command line does not. The caller passes a refusal to
 * RefuseCommandLine, which prints it and gives the exit status.
 */
#include "app/Options.h"

#include "app/console/HistoryReport.h"
#include "app/core/ExitStatus.h"
#include "ops/CommandListEntry.h"

#include <cstdio>

namespace belfrey {

namespace {

bool IsOnOrOff(const std::string& value)
{
    return value == "on" || value == "off";
}

// The word an option takes, and what it must be.
struct OptionValue
{
    // A pointer to the member that receives the word, so that one table serves both parsing and
    // checking. valid and what are used only when it is set.
    std::string CommandLine::*value;
    bool (*valid)(const std::string&);
    const char* what; // "on or off"
};

struct Option
{
    const char* word;
    bool CommandLine::*given;
    OptionValue takes; // value nullptr: takes no word
};

// Each row needs a flag of its own, since OptionOf finds a row by its flag. An option that takes a
// word also needs valid and what, which Check uses without testing them.
const Option kOptions[] = {
    {"--console", &CommandLine::console, {}},
    {"--help", &CommandLine::help, {}},
    {"--version", &CommandLine::version, {}},
    {"--check", &CommandLine::check, {}},
    {"--dry-run", &CommandLine::dryRun, {}},
    {"--exit", &CommandLine::exitInstance, {}},
    {"--status", &CommandLine::status, {}},
    {"--run-now", &CommandLine::runNow, {}},
    {"--timer", &CommandLine::timerGiven, {&CommandLine::timer, IsOnOrOff, "on or off"}},
    {"--autostart", &CommandLine::autostartGiven, {&CommandLine::autostart, IsOnOrOff, "on or off"}},
    {"--history", &CommandLine::history, {}},
    {"--failed", &CommandLine::historyFailed, {}},
    {"--json", &CommandLine::historyJson, {}},
    {"--since", &CommandLine::historySinceGiven, {&CommandLine::historySince, IsHistoryDay, "a day as YYYY-MM-DD"}},
};

const Option& OptionOf(bool CommandLine::*given)
{
    for (const Option& option : kOptions)
        if (option.given == given)
            return option;
    // Only there to return something: each flag named in ActionRules has its row above.
    return kOptions[0];
}

enum class Files { None, OneScript, Any };

// An action and its options. The first of them given chooses the action; {option} in a refusal stands
// for its word.
struct ActionRule
{
    // Tried in this order, not in that of the command line: with "--json --history" the first one
    // found is still --history.
    std::vector<std::pair<bool CommandLine::*, Action>> options;
    // the others given without the first: nullptr when each stands on its own
    const char* withoutFirst;
    // more than one of them given: nullptr when they go together
    const char* together;
    Files files;
    // files other than it takes, or one of the refused options given
    const char* wrongFiles;
    std::vector<bool CommandLine::*> refused;
    // an unknown option given: refused from this rule on
    bool unknownRefused;
};

const std::vector<ActionRule>& ActionRules()
{
    // Help and version come first and let unknown options pass, so "--help --nonsense" still shows
    // the help. History stands before autostart and exit so that its refused list sees them:
    // "--history --exit" is refused and ends no instance.
    static const std::vector<ActionRule> rules = {
        {{{&CommandLine::help, Action::Help}}, nullptr, nullptr, Files::Any, nullptr, {}, false},
        {{{&CommandLine::version, Action::Version}}, nullptr, nullptr, Files::Any, nullptr, {}, false},
        {{{&CommandLine::history, Action::History},
          {&CommandLine::historyFailed, Action::History},
          {&CommandLine::historyJson, Action::History},
          {&CommandLine::historySinceGiven, Action::History}},
         "--failed, --since and --json go with --history",
         nullptr,
         Files::None,
         "--history takes no file and no other action",
         {&CommandLine::autostartGiven, &CommandLine::exitInstance},
         true},
        {{{&CommandLine::autostartGiven, Action::Autostart}},
         nullptr,
         nullptr,
         Files::None,
         "--autostart takes no file",
         {},
         true},
        {{{&CommandLine::check, Action::Check}, {&CommandLine::dryRun, Action::DryRun}},
         nullptr,
         "--check and --dry-run go one at a time",
         Files::OneScript,
         "{option} takes one script file (NAME.bfScript)",
         {},
         true},
        {{{&CommandLine::exitInstance, Action::ExitInstance}}, nullptr, nullptr, Files::Any, nullptr, {}, true},
        {{{&CommandLine::status, Action::Status},
          {&CommandLine::runNow, Action::RunNow},
          {&CommandLine::timerGiven, Action::Timer}},
         nullptr,
         "--status, --run-now and --timer take no file and go alone",
         Files::None,
         "--status, --run-now and --timer take no file and go alone",
         {},
         true},
    };
    return rules;
}

bool FilesFit(Files files, const std::vector<std::string>& args)
{
    switch (files) {
    case Files::None:
        return args.empty();
    case Files::OneScript:
        // Judges the name alone; whether the file exists is left to the action.
        return args.size() == 1 && IsScriptFileName(args.front());
    case Files::Any:
        return true;
    }
    return true;
}

std::string Refusal(std::string text, const char* option)
{
    // A text without the mark comes back unchanged. "--dry-run" without a file gives "--dry-run
    // takes one script file (NAME.bfScript)".
    const std::string mark = "{option}";
    if (const size_t at = text.find(mark); at != std::string::npos)
        text.replace(at, mark.size(), option);
    return text;
}

// The refusal of the rule's options as given, "" when they are fine.
std::string Check(const ActionRule& rule, const CommandLine& line, const Option& first)
{
    // The rule's first option is the one the others depend on: "--json" alone is refused here.
    if (rule.withoutFirst && !(line.*rule.options.front().first))
        return rule.withoutFirst;
    int given = 0;
    for (const auto& [option, action] : rule.options) {
        if (!(line.*option))
            continue;
        ++given;
        const OptionValue& takes = OptionOf(option).takes;
        // A word that was left out is refused here too: "--timer" as the last word leaves the
        // value empty, giving "--timer takes on or off". This comes before the test for options
        // that exclude each other, so "--status --timer x" is told about the x.
        if (takes.value && !takes.valid(line.*takes.value))
            return std::string(OptionOf(option).word) + " takes " + takes.what;
    }
    if (rule.together && given > 1)
        return rule.together;
    bool refusedGiven = false;
    for (bool CommandLine::*other : rule.refused)
        refusedGiven = refusedGiven || line.*other;
    // wrongFiles may be nullptr only in a rule with Files::Any and nothing refused. Such a rule
    // does not get past this test, and a std::string cannot be made from nullptr.
    if (!FilesFit(rule.files, line.args) || refusedGiven)
        return Refusal(rule.wrongFiles, first.word);
    return std::string();
}

} // namespace

CommandLine ParseCommandLine(int argc, char** argv)
{
    CommandLine result;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // Options are recognised after files as well, so an argument that itself starts with "--"
        // has to follow a lone "--". A word with a single dash, such as "-x", counts as an
        // argument.
        if (optionsEnded || word.rfind("--", 0) != 0) {
            result.args.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        const Option* known = nullptr;
        for (const Option& option : kOptions) {
            const std::string name = option.word;
            // Both "--timer on" and "--timer=on" are accepted. The first form takes the next word
            // whatever it is: "--timer --status" stores "--status" as the value, which Check
            // refuses. An option that takes no word does not match with "=", so "--console=x" is
            // unknown. When an option is repeated, the last value stays.
            if (word == name) {
                known = &option;
                if (option.takes.value && i + 1 < argc)
                    result.*option.takes.value = argv[++i];
            } else if (option.takes.value && word.rfind(name + "=", 0) == 0) {
                known = &option;
                result.*option.takes.value = word.substr(name.size() + 1);
            }
            if (known)
                break;
        }
        // The flag is kept apart from the value, so that "--timer=" still counts as given and its
        // empty value is refused.
        if (known)
            result.*known->given = true;
        else if (result.unknownOption.empty())
            result.unknownOption = word;
    }
    return result;
}

ChosenAction ChooseAction(const CommandLine& line)
{
    for (const ActionRule& rule : ActionRules()) {
        // Tested before the rule's own options, so past help and version an unknown option wins
        // over each action.
        if (rule.unknownRefused && !line.unknownOption.empty())
            return {Action::Run, "unknown option " + line.unknownOption};
        for (const auto& [option, action] : rule.options) {
            if (line.*option)
                return {action, Check(rule, line, OptionOf(option))};
        }
    }
    // No action option was given, so the files decide. --console has no rule because it changes
    // how a run reports, not what is done.
    return {Action::Run, std::string()};
}

// Ends nothing itself: the caller has to return the status.
int RefuseCommandLine(const std::string& refusal)
{
    std::fprintf(stderr, "belfrey: %s\nTry 'belfrey --help'.\n", refusal.c_str());
    return StatusCode(ExitStatus::Usage);
}

} // namespace belfrey
