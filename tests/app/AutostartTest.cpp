// The launcher's Exec argument as the Desktop Entry rules quote it, and the autostart option.
#include "app/control/Autostart.h"
#include "app/Options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace belfrey {
namespace {

// Each row pairs a plain path with the text expected in the Exec line, so two layers of escaping
// show at once. In /opt/a\b the one backslash becomes two inside the quotes, and doubling those
// for the file gives four. A percent sign is doubled but calls for no quotes by itself:
// /opt/100%f/belfrey stays bare, while the semicolon row is quoted. Non-ASCII letters pass
// unchanged.
TEST(DesktopExecArgument, QuotesWhatTheRulesReserve)
{
    const struct
    {
        std::string argument;
        std::string exec;
    } cases[] = {
        {"/usr/bin/belfrey", "/usr/bin/belfrey"},
        {"/opt/é/belfrey", "/opt/é/belfrey"},
        {"/opt/my tools/belfrey", R"("/opt/my tools/belfrey")"},
        {"/opt/it's/belfrey", R"("/opt/it's/belfrey")"},
        // inside quotes " ` $ and \ take a backslash, which the file then doubles as any backslash
        {R"(/opt/"x"/belfrey)", R"("/opt/\\"x\\"/belfrey")"},
        {"/opt/$HOME/`id`", R"("/opt/\\$HOME/\\`id\\`")"},
        {R"(/opt/a\b)", R"("/opt/a\\\\b")"},
        // a field code is never left in an argument
        {"/opt/100%f/belfrey", "/opt/100%%f/belfrey"},
        {"/opt/a;b%/belfrey", R"("/opt/a;b%%/belfrey")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopExecArgument(c.argument), c.exec) << c.argument;
}

// The option takes its next word as it stands, even one that looks like an option: in the fourth
// row --console becomes the value. After a bare -- the same words are plain arguments.
TEST(ParseCommandLine, AutostartTakesTheWordAfterIt)
{
    const struct
    {
        std::vector<std::string> words;
        // Tells a trailing --autostart without a word from no option at all, since the value is
        // empty in both cases.
        bool given;
        std::string value;
        std::vector<std::string> args;
    } cases[] = {
        {{"--autostart", "on"}, true, "on", {}},
        {{"--autostart=off"}, true, "off", {}},
        {{"--autostart"}, true, "", {}},
        {{"--autostart", "--console"}, true, "--console", {}},
        {{"--console", "--autostart", "off", "job.bfScript"}, true, "off", {"job.bfScript"}},
        {{"--", "--autostart", "on"}, false, "", {"--autostart", "on"}},
        {{"list.cmdLst", "edit"}, false, "", {"list.cmdLst", "edit"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words = c.words;
        // Fills the program name's place in argv[0], so words[1] in the messages below is the
        // row's own first word.
        words.insert(words.begin(), "belfrey");
        std::vector<char*> argv;
        // Pointers are taken only after the insert, which can move the strings; words must then
        // stay unchanged until parsing is done.
        for (std::string& word : words)
            argv.push_back(word.data());
        const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(line.autostartGiven, c.given) << words[1];
        EXPECT_EQ(line.autostart, c.value) << words[1];
        EXPECT_EQ(line.args, c.args) << words[1];
        EXPECT_TRUE(line.unknownOption.empty()) << words[1];
    }
}

// The requests to the running scheduler: --timer takes the word after it, as --autostart does.
TEST(ParseCommandLine, ControlRequests)
{
    const struct
    {
        std::vector<std::string> words;
        bool status;
        bool runNow;
        // As with --autostart, a bare --timer sets this and leaves the word empty.
        bool timerGiven;
        std::string timer;
        std::vector<std::string> args;
    } cases[] = {
        {{"--status"}, true, false, false, "", {}},
        {{"--run-now"}, false, true, false, "", {}},
        {{"--timer", "off"}, false, false, true, "off", {}},
        {{"--timer=on"}, false, false, true, "on", {}},
        {{"--timer"}, false, false, true, "", {}},
        {{"--timer", "on", "job.bfScript"}, false, false, true, "on", {"job.bfScript"}},
        {{"--", "--status", "--timer"}, false, false, false, "", {"--status", "--timer"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words = c.words;
        words.insert(words.begin(), "belfrey");
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        // Every row checks all three requests, so one that also switched on another would fail
        // here.
        EXPECT_EQ(line.status, c.status) << words[1];
        EXPECT_EQ(line.runNow, c.runNow) << words[1];
        EXPECT_EQ(line.timerGiven, c.timerGiven) << words[1];
        EXPECT_EQ(line.timer, c.timer) << words[1];
        EXPECT_EQ(line.args, c.args) << words[1];
        EXPECT_TRUE(line.unknownOption.empty()) << words[1];
    }
}

} // namespace
} // namespace belfrey
