// Names a user's files may carry: spaces, commas, parentheses, a line break, bytes that are not UTF-8, the
// script's own markers and macros, the file system's longest names. Inside a walked tree every one is
// copied, listed and packed byte for byte; written as an argument, what the statement syntax cannot carry
// reaches no file, and a cut statement is a malformed one.
#include "ScaleSupport.h"

#include <algorithm>

namespace belfrey::test {
namespace {

// Names of files and folders inside the trees; none is hidden.
const std::vector<std::string>& OddNames()
{
    static const std::vector<std::string> names = {
        "with space.txt",
        " leading space.txt",
        "trailing space.txt ",
        "comma,in,name.txt",
        "paren (1).txt",
        "(open.txt",
        "close).txt",
        "line\nbreak.txt",
        "tab\there.txt",
        "carriage\rreturn.txt",
        "bytes \xff\xfe\x80.txt", // not UTF-8
        "latin caf\xe9.txt", // ISO 8859-1
        "utf-8 caf\xc3\xa9.txt",
        "semi;colon@at.txt",
        "quotes \"double\" 'single'.txt",
        "macro {DATE} $1 %HOME% {QUOTE}.txt",
        "back\\slash.txt",
        "star*question?.txt",
        "noext",
        std::string(251, 'n') + ".txt", // 255 bytes, the longest name
        std::string(253, 'u') + "\xc3\xa9", // 255 bytes ending in a two-byte character
    };
    return names;
}

// Folders with odd names, each holding a file with an odd name of its own.
const std::vector<std::pair<std::string, std::string>>& OddFolders()
{
    static const std::vector<std::pair<std::string, std::string>> folders = {
        {"dir, (odd)\nname", "inner \xff.txt"},
        {std::string(255, 'f'), std::string(255, 'g')},
        {"sp ace/deeper \xe9", "x,y (z).txt"},
    };
    return folders;
}

// The source tree: every odd name at the top and the odd folders, each file with content of its own and a
// modification time of its own.
TreeBytes MakeOddTree(const std::string& root)
{
    TreeBytes expected;
    MakeFolders(root);
    time_t when = 1600000000;
    for (const std::string& name : OddNames()) {
        WriteFile(root + "/" + name, "content of " + name);
        SetModified(root + "/" + name, when += 2);
        expected[name] = "content of " + name;
    }
    for (const auto& [folder, file] : OddFolders()) {
        MakeFolders(root + "/" + folder);
        WriteFile(root + "/" + folder + "/" + file, "inside " + folder);
        SetModified(root + "/" + folder + "/" + file, when += 2);
        for (size_t slash = folder.find('/'); slash != std::string::npos; slash = folder.find('/', slash + 1))
            expected[folder.substr(0, slash + 1)] = "";
        expected[folder + "/"] = "";
        expected[folder + "/" + file] = "inside " + folder;
    }
    return expected;
}

// What DIRCOPY, DIRSYNC and DIRMASTER do with a destination that already holds some of the odd names: one
// older copy of a source file and one file of its own.
struct TreeCase
{
    const char* command;
    bool destinationOnlyStays; // in the destination afterwards
    bool destinationOnlyComesBack; // copied into the source
};

void PrintTo(const TreeCase& c, std::ostream* os)
{
    *os << c.command;
}

class OddNamesInTrees : public ::testing::TestWithParam<TreeCase>
{
};

TEST_P(OddNamesInTrees, EveryNameIsCopiedByteForByte)
{
    const TreeCase& c = GetParam();
    TempDir dir;
    TreeBytes source = MakeOddTree(dir / "src");
    const std::string older = "paren (1).txt";
    const std::string own = "dest only, (\n\xfe).txt";
    MakeFolders(dir / "dst");
    WriteFile(dir / ("dst/" + older), "older");
    SetModified(dir / ("dst/" + older), 1500000000);
    WriteFile(dir / ("dst/" + own), "own");

    ScriptFixture run;
    EXPECT_EQ(run.Run(std::string("@") + c.command + "(" + dir.Path() + "/src, " + dir.Path() + "/dst);"), "");
    EXPECT_TRUE(run.host.events.empty());

    TreeBytes expectedDestination = source;
    if (c.destinationOnlyStays)
        expectedDestination[own] = "own";
    TreeBytes expectedSource = source;
    if (c.destinationOnlyComesBack)
        expectedSource[own] = "own";
    EXPECT_EQ(ReadTreeBytes(dir / "dst"), expectedDestination) << Describe(ReadTreeBytes(dir / "dst"));
    EXPECT_EQ(ReadTreeBytes(dir / "src"), expectedSource) << Describe(ReadTreeBytes(dir / "src"));
    for (const auto& [name, content] : source) {
        if (name.back() != '/') {
            EXPECT_EQ(Modified(dir / ("dst/" + name)).tv_sec, Modified(dir / ("src/" + name)).tv_sec)
                << Printable(name);
        }
    }
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string> {"dst", "src"}));
}

INSTANTIATE_TEST_SUITE_P(Commands, OddNamesInTrees,
                         ::testing::Values(TreeCase {"DIRCOPY", true, false}, TreeCase {"DIRSYNC", true, true},
                                           TreeCase {"DIRMASTER", false, false}),
                         [](const auto& item) { return std::string(item.param.command); });

// The file list holds every file by its full path, byte for byte; FILEADDDIR run again adds none twice.
TEST(OddNames, FileListScanListsEveryFileByteForByte)
{
    TempDir dir;
    const TreeBytes source = MakeOddTree(dir / "src");
    StringList expected;
    for (const auto& [name, content] : source) {
        if (name.back() != '/')
            expected.push_back(dir / ("src/" + name));
    }
    for (const char* script :
         {"@FILELISTSCAN($T/src, *.*, r);", "@FILEADDDIR($T/src, *.*, r);@FILEADDDIR($T/src, *.*, r);"}) {
        SCOPED_TRACE(script);
        ScriptFixture run;
        EXPECT_EQ(run.Run(ReplaceText(script, "$T", dir.Path())), "");
        StringList listed = run.engine.FileList;
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, expected);
    }
}

// ZIPDIR and FILELISTZIP store each name's bytes as they are; Python's zipfile reads them back with their
// contents, and unzip finds every entry whole.
TEST(OddNames, ZipEntriesKeepEveryNameByteForByte)
{
    TempDir dir;
    const TreeBytes source = MakeOddTree(dir / "src");
    std::vector<std::string> expected;
    for (const auto& [name, content] : source) {
        if (name.back() != '/')
            expected.push_back(Hex("src/" + name) + "\t" + Hex(content));
    }
    std::sort(expected.begin(), expected.end());
    ScriptFixture run;
    EXPECT_EQ(run.Run(ReplaceText("@ZIPDIR($T/src, $T/out/dir.zip, r);@FILELISTSCAN($T/src, *.*, r);"
                                  "@FILELISTZIP($T/list.zip);",
                                  "$T", dir.Path())),
              "");
    EXPECT_TRUE(run.host.events.empty());
    for (const char* archive : {"out/dir.zip", "list.zip"}) {
        SCOPED_TRACE(archive);
        EXPECT_EQ(ZipEntryLines(dir / archive), expected);
        std::string output;
        EXPECT_TRUE(UnzipTestsWhole(dir / archive, &output)) << output;
    }
}

// A name written as an argument: what the statement syntax can carry reaches the file byte for byte; a
// comma, a parenthesis, a quote, a macro, a "//" or a leading blank changes the name into one that
// names no file (the command then does nothing, as it does for any missing file), and a semicolon cuts
// the statement, which ends the run as a malformed one.
struct ArgumentCase
{
    const char* label;
    std::string script; // "$T" is the test's folder, which holds in/ with every odd name and an empty out/
    std::vector<std::string> made; // what out/ holds afterwards
    std::vector<std::string> events;
};

void PrintTo(const ArgumentCase& c, std::ostream* os)
{
    *os << c.label;
}

class OddNamesAsArguments : public ::testing::TestWithParam<ArgumentCase>
{
};

TEST_P(OddNamesAsArguments, ReachTheFileOrNone)
{
    const ArgumentCase& c = GetParam();
    ScriptFixture run;
    const TreeBytes source = MakeOddTree(run.Path("in"));
    MakeFolders(run.Path("out"));
    EXPECT_EQ(run.Run(c.script), "");
    std::vector<std::string> events;
    for (const std::string& event : c.events)
        events.push_back(run.Expand(event));
    EXPECT_EQ(run.host.events, events);
    std::vector<std::string> made;
    for (const auto& [name, content] : ReadTreeBytes(run.Path("out")))
        made.push_back(name);
    EXPECT_EQ(made, c.made);
    for (const auto& [name, content] : ReadTreeBytes(run.Path("out"))) {
        if (name.find("copy") == std::string::npos) {
            EXPECT_EQ(content, source.at(name)) << Printable(name);
        }
    }
    EXPECT_EQ(ReadTreeBytes(run.Path("in")), source) << "the sources stay as they were";
    EXPECT_EQ(FolderEntries(run.dir.Path()), (std::vector<std::string> {"in", "out"}));
}

const std::string kLong(251, 'n');

const ArgumentCase kArgumentCases[] = {
    {"SpacesInside", "@COPY($T/in/with space.txt, $T/out/with space.txt);", {"with space.txt"}, {}},
    {"BlankAtTheStartOfAName",
     "@COPY($T/in/ leading space.txt, $T/out/ leading space.txt);",
     {" leading space.txt"},
     {}},
    {"BlankAtTheEndOfAnArgumentIsTrimmed", "@COPY($T/in/trailing space.txt , $T/out/copy);", {}, {}},
    {"LineBreakTabAndCarriageReturnInside",
     "@COPY($T/in/line\nbreak.txt, $T/out/line\nbreak.txt);@COPY($T/in/tab\there.txt, $T/out/tab\there.txt);"
     "@COPY($T/in/carriage\rreturn.txt, $T/out/carriage\rreturn.txt);",
     {"carriage\rreturn.txt", "line\nbreak.txt", "tab\there.txt"},
     {}},
    {"BytesThatAreNotUtf8",
     "@COPY($T/in/bytes \xff\xfe\x80.txt, $T/out/bytes \xff\xfe\x80.txt);@COPY($T/in/latin caf\xe9.txt, $T/out/latin "
     "caf\xe9.txt);",
     {"bytes \xff\xfe\x80.txt", "latin caf\xe9.txt"},
     {}},
    {"LongestName", "@COPY($T/in/" + kLong + ".txt, $T/out/" + kLong + ".txt);", {kLong + ".txt"}, {}},
    {"NameLongerThanTheFileSystemTakes", "@COPY($T/in/" + kLong + ".txt, $T/out/" + kLong + "x.txt);", {}, {}},
    {"QuotesThroughTheirMacros",
     "@COPY($T/in/quotes {QUOTE}double{QUOTE} {SINGLEQUOTE}single{SINGLEQUOTE}.txt, $T/out/quotes "
     "{QUOTE}double{QUOTE} {SINGLEQUOTE}single{SINGLEQUOTE}.txt);",
     {"quotes \"double\" 'single'.txt"},
     {}},
    {"QuotesWrittenAsTheyAreAreDropped", "@COPY($T/in/quotes \"double\" 'single'.txt, $T/out/copy);", {}, {}},
    {"CommaSplitsTheArgument", "@COPY($T/in/comma,in,name.txt, $T/out/copy);", {}, {}},
    {"ClosingParenthesisEndsTheArguments", "@COPY($T/in/close).txt, $T/out/copy);", {}, {}},
    {"ParenthesesEndTheArguments", "@COPY($T/in/paren (1).txt, $T/out/copy);", {}, {}},
    {"MacroInANameIsExpanded", "@COPY($T/in/macro {DATE} $1 %HOME% {QUOTE}.txt, $T/out/copy);", {}, {}},
    {"DoubledSeparatorMakesAComment", "@COPY($T/in//with space.txt, $T/out/copy);", {}, {}},
    {"SemicolonCutsTheStatement",
     "@COPY($T/in/semi;colon@at.txt, $T/out/copy);@COPY($T/in/with space.txt, $T/out/with space.txt);",
     {},
     {"notice: Malformed Command\n\rcolon@at.txt, $T/out/copy)"}},
};

INSTANTIATE_TEST_SUITE_P(Statements, OddNamesAsArguments, ::testing::ValuesIn(kArgumentCases),
                         [](const auto& item) { return std::string(item.param.label); });

// A list file has no escaping: an item with a line break in it reads back as two items, every other byte
// comes back as it was written.
TEST(OddNames, ListFilesKeepEveryByteButALineBreakSplitsTheItem)
{
    ScriptFixture run;
    EXPECT_EQ(run.Run("@LISTADD(1, bytes \xff\xfe\x80 caf\xe9);@LISTADD(1, tab\there);@LISTADD(1, line\nbreak);"
                      "@LISTADD(1, "
                      + std::string(300, 'x')
                      + ");@LISTSAVE(1, $T/list.txt);@LISTCLEAR(1);"
                        "@LISTLOAD(2, $T/list.txt);"),
              "");
    EXPECT_EQ(ReadFile(run.Path("list.txt")),
              "bytes \xff\xfe\x80 caf\xe9\r\ntab\there\r\nline\nbreak\r\n" + std::string(300, 'x') + "\r\n");
    EXPECT_EQ(run.engine.ScriptLists[2].lines,
              (StringList {"bytes \xff\xfe\x80 caf\xe9", "tab\there", "line", "break", std::string(300, 'x')}));
}

} // namespace
} // namespace belfrey::test
