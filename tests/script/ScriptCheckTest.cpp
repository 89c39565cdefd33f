// The script check: one finding a mistake with its line, nothing on clean scripts (the README's and the
// script cases' own mistakes included), and the engine's macro list kept in step with the check's.
#include "FakePlatform.h"
#include "TestSupport.h"

#include "base/Errors.h"
#include "base/TextFiles.h"
#include "commands/CommandSet.h"
#include "script/Engine.h"
#include "script/Expansion.h"
#include "script/ScriptCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

using namespace belfrey;

namespace {

// "LINE: start of the message", one a finding
std::vector<std::string> Check(const std::string& text)
{
    // Joining line and message into one string lets the tests compare both at once, by the start
    // of the text.
    std::vector<std::string> shown;
    for (const ScriptFinding& finding : CheckScript(text, BuiltinCommands()))
        shown.push_back(std::to_string(finding.line) + ": " + finding.message);
    return shown;
}

// One row of the table below. The name also becomes part of the gtest name, so it must be unique
// and made of letters, digits and underscores only.
struct CheckCase
{
    const char* name;
    const char* script;
    std::vector<std::string> findings; // each the start of a finding: "LINE: text"
};

// gtest finds this function through the type's namespace and then prints the case by its name
// instead of dumping the bytes of the struct.
void PrintTo(const CheckCase& c, std::ostream* os)
{
    *os << c.name;
}

const CheckCase kCheckCases[] = {
    {"Clean", "// copy the reports;\r\n@VAR(1, /a);\r\n@DIRSYNC($1, /b);\r\n@NOTIFY(done at {hour}:{minute});\r\n", {}},
    {"Blank", " \r\n\t", {}},
    {"OnlySeparators", ";;;", {}},
    {"NoSemicolonNoAt", "\r\n\r\nMSG(hello)\r\n", {"3: Malformed command!"}},
    {"NoSemicolonSeveralCommands", "@MSG(a)\r\n@MSG(b)\r\n", {"2: no \";\" in the script"}},
    {"NoWordBeforeParenthesis", "@MSG(a);\r\n@(text);\r\n", {"2: Malformed Command"}},
    {"ParenthesisBeforeAt", "@MSG(a);\r\n\r\n(x) @MSG(b);\r\n", {"3: Malformed Command"}},
    {"MalformedOnlyOnceTheVariableHoldsText",
     "@($1);\r\n@VAR(1,x);\r\n@($1);",
     {"1: $1 is read before any VAR", "3: Malformed Command"}},
    {"UnknownWord", "@MSG(a);\r\n  @FROBNICATE(x);\r\n", {"2: Unknown Command (FROBNICATE)"}},
    {"UnknownWordWithoutArgumentsIsSkipped", "@FROBNICATE();", {}},
    {"TooFewArguments", "@MSG(a);\r\n@DIRSYNC(/only/one);\r\n", {"2: DIRSYNC takes at least 2 arguments, here 1"}},
    {"TrailingEmptyArgumentIsNoArgument", "@COPY(a, );", {"1: COPY takes at least 2 arguments, here 1"}},
    {"CountUnknownWhenAVariableMayHoldCommas", "@VAR(1, a, b);@COPY($1);", {}},
    {"UnknownMacro", "@MSG(a);\r\n@MSG(today is {dat});\r\n", {"2: {dat} is no macro"}},
    {"MacrosMatchWithoutCase", "@MSG({Date} {QUOTE}{singlequote}{PERC});", {}},
    {"BracesAroundOtherTextAreNoMacro", "@MSG({a b} {} {1});", {}},
    {"VariableBeforeVar",
     "@MSG(start);\r\n@COPY($2/a, /b);\r\n@VAR(2, x);\r\n@MSG($2);",
     {"2: $2 is read before any VAR"}},
    {"VariableSetByListRead", "@LISTADD(1, a);@LISTREAD(3, 1, 0);@MSG($3);", {}},
    {"VariableSetByIniRead", "@INIREAD(4, f.ini, s, k);@MSG($4);", {}},
    {"VariableReadInItsOwnVar", "@VAR(1, $1x);", {"1: $1 is read before any VAR"}},
    {"VarInACommentSetsNothing", "// @VAR(1, x);\r\n@MSG($1);", {"2: $1 is read before any VAR"}},
    {"PascalComment", "@MSG(a);\r\n(* old note *) @MSG(b);\r\n", {"2: \"(*\" does not start a comment"}},
    {"StatementAfterExit",
     "@MSG(a);\r\n@EXIT(0);\r\n// a comment is no statement;\r\n@MSG(b);\r\n@MSG(c);\r\n",
     {"4: never runs: every run ends at line 2"}},
    {"EmptyExitEndsNothing", "@EXIT();\r\n@MSG(b);", {}},
    {"StatementAfterUnknownCommand", "@NOPE(a);\r\n@MSG(b);", {"1: Unknown Command (NOPE)", "2: never runs"}},
    {"BlockCommentHidesItsContent", "/* start;\r\n@NOPE(a);\r\n@MSG($1);\r\nend */ @MSG(c);", {}},
    // the engine's malformed test comes before its comment test
    {"BlockCommentDoesNotHideAMalformedStatement",
     "/* start;\r\n@(b);\r\nend */ @MSG(c);",
     {"2: Malformed Command", "3: never runs"}},
    {"LineCommentTakesTheNextLine", "// note\r\n@MSG(a);", {"2: this command is part of the // comment on line 1"}},
    {"WebAddressInArgumentIsACommentToo",
     "@MSG(a);\r\n@OPEN(https://host/report);",
     {"2: \"//\" makes this whole statement a comment: OPEN never runs"}},
    {"MaskInArgumentStartsABlockComment",
     "@MSG(a);\r\n@DELETE(logs/*.log);\r\n@MSG($1);\r\n@NOPE(b);\r\n@MSG(c) */;\r\n",
     {"2: \"/*\" starts a comment that only \"*/\" ends: DELETE and what follows never run until the statement on "
      "line 5"}},
    {"CommentsOfTheirOwnHideCommandsOnPurpose",
     "// @OPEN(https://host);\r\n/* @DELETE(a/*.log) */;\r\n/* old;\r\n@OPEN(http://x);@DELETE(b/*.log);\r\n*/;"
     "@DELETE(c/*.txt, d/*/e);",
     {}},
    {"NumberTheEngineRefusesEndsTheRun",
     "@SLEEP(5s);\r\n@MSG(b);",
     {"1: Conversion Error: \"5s\" is no whole number; the run ends here", "2: never runs"}},
    {"PositionsTheEngineRefuses",
     "@LISTDELETE(1, x);\r\n@LISTREAD(1, 10, first);@FILELISTDELETE(1.5);",
     {"1: Conversion Error: \"x\"", "2: never runs", "2: Conversion Error: \"first\"", "2: Conversion Error: \"1.5\""}},
    {"NumbersTheEngineTakes", "@SLEEP(0x10);@SLEEP(-5);@SLEEP($FF);@SLEEP(\" 20 \");@FILELISTDELETE(&17);", {}},
    {"NumbersMadeWhenTheScriptRunsAreNotJudged",
     "@VAR(1, 5s);@SLEEP($1);@SLEEP(%DELAY%);@SLEEP({Hour}x);@SLEEP(5s, $1);@LISTDELETE(1);",
     {"1: LISTDELETE takes at least 2 arguments"}},
    {"NamesThatAreNoVariable",
     "@VAR(x, 1);\r\n@VAR( 3 , ok);@INIREAD(10, f.ini, s, k);@LISTINDEX(ab, 2, x);@LISTREAD(, 0, 0);",
     {"1: Unknown Var - x: a variable is named by one digit, 0 to 9; nothing is stored", "2: Unknown Var - 10",
      "2: Unknown Var - ab", "2: Unknown Var - :"}},
    {"AListNumberThatNamesNoListStoresNothing",
     "@LISTREAD(x, 10, 0);@LISTINDEX(x, , a);@VAR(1, 3);@LISTINDEX(x, $1, a);",
     {}},
    {"QuotesAreDropped", "@COPY(\"a\", \"b\");", {}},
};

// The fixture holds nothing; it only ties the parameter type to the TEST_P below.
class ScriptCheckCases : public ::testing::TestWithParam<CheckCase>
{
};

TEST_P(ScriptCheckCases, FindsEachMistakeOnItsLine)
{
    const CheckCase& c = GetParam();
    const std::vector<std::string> found = Check(c.script);
    // The counts must match before the loop, which uses the index of a found entry to read the
    // expected ones. The failure text lists everything that was found.
    ASSERT_EQ(found.size(), c.findings.size()) << ::testing::PrintToString(found);
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test. The table may therefore leave out the end of a long message.
    for (size_t i = 0; i < found.size(); ++i)
        EXPECT_EQ(found[i].rfind(c.findings[i], 0), 0u) << found[i] << " should start with " << c.findings[i];
}

// The lambda names each test after its row, so a failure shows "Clean" or "Blank" rather than an
// index.
INSTANTIATE_TEST_SUITE_P(Cases, ScriptCheckCases, ::testing::ValuesIn(kCheckCases),
                         [](const ::testing::TestParamInfo<CheckCase>& param) { return param.param.name; });

// The file is split into lines and joined again, so the check sees the line breaks that JoinLines
// writes.
std::string ReadScript(const std::filesystem::path& path)
{
    return JoinLines(LoadLines(path.string()).lines);
}

// The script cases run through the engine with mistakes on purpose: the check finds exactly those. A case run
// through the check says what it finds itself.
TEST(ScriptCheck, ScriptCasesShowOnlyTheirOwnMistakes)
{
    // The key is the script's file name without its extension. A script that is not listed here
    // must give no finding at all, so a new script with a deliberate mistake needs an entry.
    const std::map<std::string, std::vector<std::string>> expected {
        {"exit", {"5: never runs: every run ends at line 4"}},
        {"ini",
         {"47: INIWRITE takes at least 4 arguments, here 3", "49: INIREAD takes at least 4 arguments, here 3",
          "52: Unknown Var - x"}},
        {"list_position_not_a_number",
         {"3: LISTREAD takes at least 3 arguments, here 2", "4: Conversion Error: \"\"", "5: never runs"}},
        {"lists", {"2: LISTADD takes at least 2 arguments, here 1", "20: Unknown Var - x", "21: Unknown Var - 12"}},
        {"malformed_comment", {"2: Malformed Command", "3: never runs"}},
        {"malformed_once_variable_holds_text",
         {"2: $1 is read before any VAR", "4: Malformed Command", "5: never runs"}},
        {"malformed_without_at", {"3: Malformed Command", "4: never runs"}},
        {"messages", {"8: never runs: every run ends at line 7"}},
        {"notices_escaped", {"4: Malformed Command", "5: never runs"}},
        {"sleep_fraction", {"2: Conversion Error: \"1.5\"", "4: never runs"}},
        {"sleep_not_a_number", {"1: Conversion Error: \"abc\"", "2: never runs"}},
        {"statements",
         {"14: \"//\" makes this whole statement a comment: MSG never runs",
          "17: this command is part of the // comment on line 16", "24: $1 is read before any VAR",
          "26: SHELL takes at least 2", "26: VAR takes at least 2"}},
        {"unknown_command", {"5: Unknown Command (FROBNICATE)", "6: never runs"}},
        {"unknown_filelistadddir", {"2: Unknown Command (FILELISTADDDIR)", "3: never runs"}},
        {"unknown_lzmafile", {"2: Unknown Command (LZMAFILE)", "3: never runs"}},
        {"unknown_non_ascii_letter", {"2: Unknown Command (MSG\xC3\xA9)", "3: never runs"}},
        {"variables", {"11: Unknown Var - 10"}},
        {"variables_and_environment", {"10: Unknown Var - x"}},
    };
    size_t cases = 0;
    for (const auto& entry : std::filesystem::directory_iterator(BELFREY_SOURCE_DIR "/tests/cases")) {
        if (entry.path().extension() != ".bfScript")
            continue;
        const std::string script = ReadScript(entry.path());
        // a case run through the check holds what the check finds in its own expectations
        if (script.find("// run: --check;") != std::string::npos)
            continue;
        // Counted after both skips, so only scripts that are really compared here add to the
        // number.
        ++cases;
        const std::string name = entry.path().stem().string();
        const auto wanted = expected.find(name);
        // A named empty list, so that the reference below can refer to it or to the map's entry
        // without a copy and stays valid to the end of the round.
        const std::vector<std::string> none;
        const std::vector<std::string>& findings = wanted == expected.end() ? none : wanted->second;
        const std::vector<std::string> found = Check(script);
        // A wrong count ends the whole test, so scripts later in the directory are not looked at
        // until this one is settled.
        ASSERT_EQ(found.size(), findings.size()) << name << ": " << ::testing::PrintToString(found);
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_EQ(found[i].rfind(findings[i], 0), 0u) << name << ": " << found[i];
    }
    // Guards against a directory with few or no scripts, where the loop would pass without
    // checking anything. The number compared must be larger than the number of scripts listed with
    // mistakes.
    EXPECT_GT(cases, expected.size());
}

// Every bfScript sample of the README (a fenced block holding a statement) is clean.
TEST(ScriptCheck, ReadmeSamplesAreClean)
{
    std::ifstream readme(BELFREY_SOURCE_DIR "/README.md");
    std::vector<std::string> blocks;
    bool inBlock = false;
    for (std::string line; std::getline(readme, line);) {
        // Any line starting with three backticks switches between inside and outside, so an
        // opening fence may also carry a language name. Each opening fence starts a new, empty
        // block.
        if (line.rfind("```", 0) == 0) {
            inBlock = !inBlock;
            if (inBlock)
                blocks.emplace_back();
        } else if (inBlock) {
            // getline drops the line end. It is put back as CR LF, so that a finding would name
            // the right line within the sample.
            blocks.back() += line + "\r\n";
        }
    }
    size_t samples = 0;
    for (const std::string& sample : blocks) {
        // Blocks without an @ and a closing ");" are taken for something other than a script, such
        // as shell commands, and left out.
        if (sample.find('@') == std::string::npos || sample.find(");") == std::string::npos)
            continue;
        ++samples;
        EXPECT_EQ(Check(sample), std::vector<std::string>()) << sample;
    }
    // A README that cannot be opened yields no lines and so no blocks; this check turns that into
    // a failure.
    EXPECT_GE(samples, 1u);
}

// So is the manual page's.
TEST(ScriptCheck, ManualPageSamplesAreClean)
{
    std::ifstream page(BELFREY_SOURCE_DIR "/share/belfrey.1");
    std::vector<std::string> blocks;
    bool inBlock = false;
    for (std::string line; std::getline(page, line);) {
        // In the manual page's roff source .nf switches line filling off and .fi switches it on
        // again, so the text between them is shown as typed. The line must equal the request
        // exactly.
        if (line == ".nf" || line == ".fi") {
            inBlock = line == ".nf";
            if (inBlock)
                blocks.emplace_back();
        } else if (inBlock) {
            blocks.back() += line + "\r\n";
        }
    }
    size_t samples = 0;
    for (const std::string& sample : blocks) {
        // An @ alone marks a script here; the README test also asks for a closing ");".
        if (sample.find('@') == std::string::npos)
            continue;
        ++samples;
        EXPECT_EQ(Check(sample), std::vector<std::string>()) << sample;
    }
    // As with the README, a missing page or one without samples must fail rather than pass
    // unnoticed.
    EXPECT_GE(samples, 1u);
}

// The check's list of macros is the one expansion replaces: each listed name turns into something else, and
// a word in braces that is not listed stays.
TEST(ScriptCheck, MacroListIsWhatExpansionReplaces)
{
    belfrey::test::RecordingHost host;
    belfrey::test::FakePlatform platform;
    Engine engine(host, platform, BuiltinCommands());
    // Without a file name the script macros would stay as they are, and the comparison below would
    // fail for them.
    engine.ScriptFileName = "/a/job.bfScript";
    // The names are expanded just as the list gives them. A macro that becomes empty, as {windir}
    // does on the fake platform, counts as replaced too.
    for (const std::string& name : ExpandedMacroNames())
        EXPECT_NE(engine.ExpandMacros(name), name) << name;
    EXPECT_EQ(engine.ExpandMacros("{dat}"), "{dat}");
}

// The check judges only arguments the engine sees as written: expansion leaves every text it calls unchanging as
// it is, and changes each of the others.
TEST(ScriptCheck, TextsCalledUnchangingAreWhatExpansionLeaves)
{
    belfrey::test::RecordingHost host;
    belfrey::test::FakePlatform platform;
    // The variable needs a value that differs from its reference, or the %DELAY% case below could
    // not show a change. The same goes for $3 and the script name.
    platform.SetEnvironment("DELAY", "7");
    Engine engine(host, platform, BuiltinCommands());
    engine.ScriptFileName = "/a/job.bfScript";
    engine.ScriptVariables[3] = "three";
    // These come close to something that expands: $FF has no digit after the $, 100% has a single
    // percent sign, and {dat} and {1} are no macros. Each must be called unchanging and also come
    // out unchanged.
    for (const std::string text : {"5s", "$FF", "100%", "{dat} {1}", "a/b, c", "$", "x$"}) {
        EXPECT_FALSE(ExpansionMayChange(text)) << text;
        EXPECT_EQ(engine.ExpandMacros(text), text);
    }
    // The opposite direction: {Hour} and x{PERC} show that capitals do not matter and that a macro
    // may stand after other text. Together the two loops catch a prediction that is wrong either
    // way.
    for (const std::string text : {"$3", "%DELAY%", "{Hour}", "x{PERC}", "a{scriptname}"}) {
        EXPECT_TRUE(ExpansionMayChange(text)) << text;
        EXPECT_NE(engine.ExpandMacros(text), text);
    }
}

// The number arguments the check knows are the ones the commands convert: each refuses a text that is no
// number with the engine's "Conversion Error" and ends the run.
TEST(ScriptCheck, NumberArgumentsAreTheOnesTheCommandsConvert)
{
    size_t numbers = 0;
    for (const CommandRow& row : BuiltinCommands()) {
        // Argument positions count from 0. The bound of 32 is only how far each row is searched.
        for (size_t index = 0; index < 32; ++index) {
            if (!row.arguments.ConvertsNumber(index))
                continue;
            ++numbers;
            // A new host and engine for every argument, so that the one event expected below comes
            // from this script alone.
            belfrey::test::RecordingHost host;
            belfrey::test::FakePlatform platform;
            Engine engine(host, platform, BuiltinCommands());
            std::string arguments;
            // At least three arguments are written, so that a command does not stop for want of
            // arguments before it converts one. For index 1 this builds "1,no number,1".
            for (size_t i = 0; i <= std::max<size_t>(index, 2); ++i)
                arguments += std::string(i ? "," : "") + (i == index ? "no number" : "1");
            // The MSG behind the command is the probe: if the run went on after the failed
            // conversion, the host would record a second event.
            engine.ExecuteScript("@" + std::string(row.word) + "(" + arguments + ");@MSG(after);");
            ASSERT_EQ(host.events.size(), 1u) << row.word;
            EXPECT_EQ(host.events[0].rfind("message: Conversion Error @ Line: 0", 0), 0u) << row.word;
        }
    }
    // Each command and argument position counts once, so marking or unmarking a number argument in
    // the rows makes this total fail until it is adjusted.
    EXPECT_EQ(numbers, 4u) << "SLEEP, LISTDELETE, LISTREAD and FILELISTDELETE convert a number";
}

// Every command has its place in the dry run, so a dry run refuses none of them: its dry run, or its run where
// it changes nothing but the run's own state. Both tables are the one set of rows.
TEST(ScriptCheck, EveryCommandHasADryRun)
{
    const CommandTable& preview = PreviewCommands();
    EXPECT_TRUE(preview.dryRun);
    EXPECT_FALSE(BuiltinCommands().dryRun);
    // This compares the pointers: both tables must share the same array, and a copy with equal
    // contents would not do. A row added for real runs is then in the dry run as well.
    EXPECT_EQ(preview.rows, BuiltinCommands().rows);
    EXPECT_EQ(preview.count, BuiltinCommands().count);
    for (const CommandRow& row : BuiltinCommands())
        EXPECT_NE(row.dryRun, nullptr) << row.word;
}

// Counts the real runs of TOUCH, so the last test can tell whether the command was carried out.
int g_touches = 0;

// Stands in for a command with an effect. It has the form the rows ask for, leaves its context
// unused and lets the script go on.
Flow Touch(CommandContext&)
{
    ++g_touches;
    return Flow::Continue;
}

// A dry run refuses a command whose row has no dry run, rather than run it for real.
TEST(ScriptCheck, ADryRunRefusesACommandWithoutItsDryRun)
{
    // The nullptr is the place of the dry run, next to the real function Touch. This is the kind
    // of row that EveryCommandHasADryRun rules out for the built-in commands.
    static const CommandRow kRows[] = {{"TOUCH", 1, Touch, nullptr, {}, false}};
    belfrey::test::RecordingHost host;
    belfrey::test::FakePlatform platform;
    // One row, with the flag set that makes the engine treat the run as a dry one.
    const CommandTable dryTable {kRows, 1, true};
    Engine engine(host, platform, dryTable);
    // The refusal leaves ExecuteScript as a ScriptError, unlike a failed conversion, which reaches
    // the host as a message. A try block is used because the exact text is compared too.
    try {
        engine.ExecuteScript("@TOUCH(x);");
        // Reached only if nothing was thrown. ADD_FAILURE records this and lets the test continue
        // to the count at the end.
        ADD_FAILURE() << "the dry run went on past TOUCH";
    } catch (const ScriptError& error) {
        EXPECT_STREQ(error.what(), "The dry run does not know what @TOUCH(x) would do; nothing was done");
    }
    // The message alone would not prove that nothing was done; a count of zero shows that the
    // refusal came before the command's function was called.
    EXPECT_EQ(g_touches, 0);
}

} // namespace
