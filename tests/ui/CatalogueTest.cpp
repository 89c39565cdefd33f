// The catalogue of the script editor against the engine's command table: what the pickers insert and the
// highlighter shows as known is what the engine runs; the few words it leaves out are pinned here.
#include "ui/Catalogue.h"
#include "commands/CommandSet.h"
#include "ui/EditorTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>

namespace belfrey {
namespace {

std::string TemplateWord(const std::string& text)
{
    return text.substr(1, text.find('(') - 1);
}

std::set<std::string> EngineWords()
{
    std::set<std::string> words;
    for (const CommandRow& row : BuiltinCommands())
        words.insert(row.word);
    return words;
}

std::set<std::string> Difference(const std::set<std::string>& a, const std::set<std::string>& b)
{
    std::set<std::string> result;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(result, result.end()));
    return result;
}

TEST(Catalogue, PickersHoldTheirEntriesInAscendingOrder)
{
    ASSERT_EQ(CommandTemplates().size(), 40u);
    ASSERT_EQ(MacroNames().size(), 37u);
    EXPECT_EQ(CommandTemplates().front(), "@COPY(<Source Filename>, <Destination Filename>);");
    EXPECT_EQ(CommandTemplates()[7], "@FILEADDDIR(<directory>, <MASK>, [RECURSIVE]);");
    EXPECT_EQ(CommandTemplates().back(), "@ZIPFILE(<File to Zip>, <Zip Filename>);");
    EXPECT_EQ(MacroNames().front(), "$0");
    EXPECT_EQ(MacroNames()[10], "{APPDATA}");
    EXPECT_EQ(MacroNames().back(), "{YEAR}");
    // The listed order is the sorted order of the pickers, so showing them unsorted changes nothing.
    const auto caseless = [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) { return std::toupper(x) < std::toupper(y); });
    };
    EXPECT_TRUE(std::is_sorted(CommandTemplates().begin(), CommandTemplates().end(), caseless));
    EXPECT_TRUE(std::is_sorted(MacroNames().begin(), MacroNames().end(), caseless));
}

TEST(Catalogue, TemplatesKeepTheirIrregularSpots)
{
    const std::set<std::string> templates(CommandTemplates().begin(), CommandTemplates().end());
    for (const char* irregular : {"@FILELISTSCAN(<Directory>, <MASK>, <[RECURSIVE]);", "@RECYCLE(<Filename);",
                                  "@RENAME(<From Filename>, <To FIlename>);", "@MSG(Message);", "@EXIT();",
                                  "@ZIPDIRREL(<Directory to Zip>, Zip Filename>, <Path>, [RECURSIVE]);"})
        EXPECT_EQ(templates.count(irregular), 1u) << irregular;
}

TEST(Catalogue, HighlighterListsAreTheEngineWordsAndTheMacros)
{
    ASSERT_EQ(HighlighterConstants().size(), 27u);
    EXPECT_EQ(std::vector<std::string>(MacroNames().begin() + 10, MacroNames().end()), HighlighterConstants());
    EXPECT_STREQ(kIdentifierCharacters, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz");
    const std::set<std::string> keywords(HighlighterKeywords().begin(), HighlighterKeywords().end());
    EXPECT_EQ(keywords, EngineWords());
}

TEST(Catalogue, EveryInsertedCommandIsOneTheEngineRuns)
{
    std::set<std::string> templateWords;
    for (const std::string& text : CommandTemplates()) {
        EXPECT_NE(BuiltinCommands().Find(TemplateWord(text)), nullptr) << text;
        templateWords.insert(TemplateWord(text));
    }
    // the one command the picker leaves out deletes a whole tree: it is typed, never picked by accident
    EXPECT_EQ(Difference(EngineWords(), templateWords), std::set<std::string>({"DIRDELETE"}));
    // No listed macro is one the engine knows only under another name; the engine's extra ones are unlisted.
    for (const char* unlisted : {"{DOCUMENTS}", "{GUID}", "{PERC}"})
        EXPECT_EQ(std::count(MacroNames().begin(), MacroNames().end(), unlisted), 0) << unlisted;
}

struct TerminateCase
{
    const char* line;
    const char* expected;
};

// what a test's listing shows of the case
void PrintTo(const TerminateCase& c, std::ostream* os)
{
    *os << '"' << c.line << '"';
}

class TerminateLineTest : public testing::TestWithParam<TerminateCase>
{
};

TEST_P(TerminateLineTest, EndsCommandLinesWithASemicolonAndTrims)
{
    EXPECT_EQ(TerminateLine(GetParam().line), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, TerminateLineTest,
                         testing::Values(TerminateCase {"  @MSG(a)  ", "@MSG(a);"},
                                         TerminateCase {"@MSG(b);", "@MSG(b);"},
                                         TerminateCase {"@MSG(c) ;", "@MSG(c) ;"},
                                         TerminateCase {"   // note  ", "// note"}, TerminateCase {"", ""},
                                         TerminateCase {"x@y", "x@y;"}, TerminateCase {"\t@MSG(d)\t\r", "@MSG(d);"},
                                         TerminateCase {"   ", ""}, TerminateCase {"@", "@;"},
                                         TerminateCase {"(* no command *)  ", "(* no command *)"}));

} // namespace
} // namespace belfrey
