// The LIST and FILELIST commands, run as scripts on a real engine and real files, where a test looks into
// the engine's lists or runs a table through one fixture; what a script shows is in tests/cases/lists.bfScript.
#include "ListsTestSupport.h"
#include "ops/Lists.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwctype>
#include <sys/stat.h>
#include <tuple>

namespace belfrey {
namespace {

using test::ReadFile;
using test::ScriptTest;
using test::WriteFile;

using ListCommands = ScriptTest;

// Line feed before carriage return, the reverse of the usual pair. The conversion message has it
// between its heading and the statement text.
const char kLfCr[] = "\n\r";

bool AllListsEmpty(const Engine& engine)
{
    for (const TextLines& list : engine.ScriptLists) {
        if (!list.lines.empty())
            return false;
    }
    return engine.FileList.empty();
}

TEST_F(ListCommands, EveryListNumberSelectsItsList)
{
    for (int n = 0; n <= 9; ++n) {
        // Each pass needs empty lists: without the reset the item added for n - 1 would still be
        // there and break the size checks below.
        engine.ResetScriptState();
        const std::string number = std::to_string(n);
        EXPECT_EQ(Run("@LISTADD(" + number + ", seven);@LISTREAD(3, " + number + ", 0);"), "");
        EXPECT_EQ(engine.ScriptVariables[3], "seven") << n;
        // Reading back from the list just written would also pass if both commands picked the same
        // other list, so the sizes show that list n alone took the item.
        for (int other = 0; other <= 9; ++other)
            EXPECT_EQ(engine.ScriptLists[static_cast<size_t>(other)].lines.size(), other == n ? 1u : 0u);
    }
    EXPECT_TRUE(host.events.empty());
}

class InvalidListNumber : public ScriptTest, public testing::WithParamInterface<const char*>
{
};

TEST_P(InvalidListNumber, SelectsNoListAndShowsNothing)
{
    const std::string n = GetParam();
    // LISTREAD and LISTINDEX both aim at variable 3, so if this text survives, neither of them
    // stored a result.
    engine.ScriptVariables[3] = "before";
    // One bad number goes through all seven commands. The / binds tighter than +, so dir /
    // "out.txt" is a finished path before it is joined to the text.
    const std::string script = "@LISTADD(" + n + ", x);@LISTCLEAR(" + n + ");@LISTREAD(3, " + n + ", 0);@LISTINDEX(3, "
        + n + ", x);@LISTDELETE(" + n + ", 0);@LISTSAVE(" + n + ", " + dir / "out.txt" + ");@LISTLOAD(" + n + ", "
        + dir / "out.txt" + ");";
    EXPECT_EQ(Run(script), "");
    EXPECT_TRUE(AllListsEmpty(engine));
    EXPECT_EQ(engine.ScriptVariables[3], "before");
    EXPECT_FALSE(test::Exists(dir / "out.txt"));
    EXPECT_TRUE(host.events.empty());
}

// A list number is exactly one ASCII digit. "01" and "$A" fail here though positions may be
// spelled that way, and the last value is a full-width nine, which is several bytes long.
INSTANTIATE_TEST_SUITE_P(Cases, InvalidListNumber, testing::Values("10", "01", "a", "", "-1", "1.0", "$A", "９"));

// Items "i0" to "i19" in list 0; every spelling of ten reads "i10".
class PositionBase : public ScriptTest, public testing::WithParamInterface<const char*>
{
};

TEST_P(PositionBase, ReadsTheSameItem)
{
    // With twenty items a misread position still finds one and shows which: "0010" taken as octal
    // would give "i8", "10" taken as hexadecimal "i16".
    std::string script;
    for (int i = 0; i < 20; ++i)
        script += "@LISTADD(0, i" + std::to_string(i) + ");";
    ASSERT_EQ(Run(script), "");
    EXPECT_EQ(Run(std::string("@LISTREAD(3, 0, ") + GetParam() + ");"), "");
    EXPECT_EQ(engine.ScriptVariables[3], "i10");
    EXPECT_TRUE(host.events.empty());
}

// $, x and 0x mark hexadecimal, & octal (&12 is 8 + 2) and % binary (%1010 is 8 + 2). 4294967306
// is 2^32 + 10, which leaves 10 when cut to 32 bits.
INSTANTIATE_TEST_SUITE_P(Cases, PositionBase,
                         testing::Values("10", "+10", "0010", "$A", "$a", "x0A", "X0a", "0x0A", "&12", "%1010",
                                         "4294967306"));

// A position that is not a number ends the run with the conversion error, before the list is looked at.
class PositionError : public ScriptTest, public testing::WithParamInterface<std::tuple<const char*, const char*>>
{
};

TEST_P(PositionError, EndsTheRunWithTheConversionError)
{
    // Puts the bad position in place of the #. Each template must contain one, since replace
    // throws when find returns npos. The finished text is both run and expected in the message.
    const std::string statement = [&] {
        std::string text = std::get<0>(GetParam());
        text.replace(text.find('#'), 1, std::get<1>(GetParam()));
        return text;
    }();
    EXPECT_EQ(Run("@LISTADD(0, a);@FILELISTADD(f);" + statement + ";@VAR(5, after);"), "");
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0], "message: Conversion Error @ Line: 2" + std::string(kLfCr) + statement);
    EXPECT_EQ(engine.ScriptVariables[5], "");
    // Both lists keep their single item, so a delete whose position cannot be converted removes
    // nothing.
    EXPECT_EQ(engine.ScriptLists[0].lines.size(), 1u);
    EXPECT_EQ(engine.FileList.size(), 1u);
}

// Five statements times eleven spellings. List 10 does not exist, yet its position still raises
// the error. "&8" and "%2" hold digits outside their base, "0XA" fails where "0x0A" is accepted,
// and the last number does not fit in 64 bits.
INSTANTIATE_TEST_SUITE_P(Cases, PositionError,
                         testing::Combine(testing::Values("@LISTREAD(3, 0, #)", "@LISTREAD(3, 10, #)",
                                                          "@LISTDELETE(0, #)", "@LISTDELETE(10, #)",
                                                          "@FILELISTDELETE(#)"),
                                          testing::Values("abc", "0x", "0XA", "$", "-", "1.5", "12a", "&8", "%2",
                                                          "0x1G", "99999999999999999999")));

struct ListErrorCase
{
    // Must end with its own semicolon, because the test appends the next statement directly to it.
    const char* script;
    const char* error;
};

// GoogleTest finds this overload by argument lookup and shows the script in its output instead of
// the bytes of the struct.
void PrintTo(const ListErrorCase& c, std::ostream* os)
{
    *os << c.script;
}

class ListError : public ScriptTest, public testing::WithParamInterface<ListErrorCase>
{
};

// The list error is not caught: it escapes the run and the statements after it do not run.
TEST_P(ListError, EscapesTheRun)
{
    // List 1 and the file list get two items each, so 2 is the first position past the end.
    EXPECT_EQ(Run(std::string("@LISTADD(1, a);@LISTADD(1, b);@FILELISTADD(x);@FILELISTADD(y);") + GetParam().script
                  + "@VAR(5, after);"),
              GetParam().error);
    EXPECT_EQ(engine.ScriptVariables[5], "");
    // Unlike a conversion error, a list error shows no message; its text comes back only as the
    // result of Run.
    EXPECT_TRUE(host.events.empty());
}

// $FFFFFFFF is reported as -1, its value as a signed 32-bit number. Lists 2 and 4 were never
// filled, so even position 0 is outside them.
const ListErrorCase kListErrors[] = {
    {"@LISTREAD(3, 1, 5);", "List index (5) out of bounds"},
    {"@LISTREAD(3, 1, 2);", "List index (2) out of bounds"},
    {"@LISTREAD(3, 1, -1);", "List index (-1) out of bounds"},
    {"@LISTREAD(3, 1, $FFFFFFFF);", "List index (-1) out of bounds"},
    {"@LISTREAD(3, 4, 0);", "List index (0) out of bounds"},
    {"@LISTDELETE(2, 0);", "List index (0) out of bounds"},
    {"@LISTDELETE(1, 2);", "List index (2) out of bounds"},
    {"@FILELISTDELETE(-1);", "List index (-1) out of bounds"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ListError, testing::ValuesIn(kListErrors));

struct FileListDeleteCase
{
    const char* position;
    // What is left of the items a and b after the delete.
    std::vector<std::string> remaining;
};

void PrintTo(const FileListDeleteCase& c, std::ostream* os)
{
    *os << c.position;
}

class FileListDelete : public ScriptTest, public testing::WithParamInterface<FileListDeleteCase>
{
};

TEST_P(FileListDelete, IgnoresPositionsAtOrBeyondTheEnd)
{
    EXPECT_EQ(Run(std::string("@FILELISTADD(a);@FILELISTADD(b);@FILELISTDELETE(") + GetParam().position + ");"), "");
    EXPECT_EQ(engine.FileList, GetParam().remaining);
    EXPECT_TRUE(host.events.empty());
}

// Position 2 equals the size and changes nothing, while 1 is the last item and removes b.
const FileListDeleteCase kFileListDeletes[] = {
    {"5", {"a", "b"}}, {"2", {"a", "b"}}, {"1", {"a"}}, {"0", {"b"}}, {"0x1", {"a"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, FileListDelete, testing::ValuesIn(kFileListDeletes));

// In an empty list 0 is already the end and is ignored like any position past it. A negative
// position is still an error.
TEST_F(ListCommands, FileListDeleteOnEmptyListIgnoresZero)
{
    EXPECT_EQ(Run("@FILELISTDELETE(0);"), "");
    EXPECT_EQ(Run("@FILELISTDELETE(-1);"), "List index (-1) out of bounds");
}

// The bytes of ASCII and two-byte UTF-8 text in UTF-16 of either byte order.
std::string Utf16(const std::u16string& text, bool bigEndian)
{
    std::string bytes;
    for (char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        // The braces build a string of exactly two chars, so a zero byte is kept: x becomes 78 00
        // in little-endian order and 00 78 in big-endian order.
        bytes += bigEndian ? std::string {high, low} : std::string {low, high};
    }
    return bytes;
}

struct EncodingCase
{
    // Also the suffix of the test name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    std::string before; // the file LISTLOAD reads
    std::string after; // the file LISTSAVE writes once "z" is added
};

void PrintTo(const EncodingCase& c, std::ostream* os)
{
    *os << c.name;
}

class ListEncoding : public ScriptTest, public testing::WithParamInterface<EncodingCase>
{
};

TEST_P(ListEncoding, SaveWritesTheLoadedEncodingBack)
{
    WriteFile(dir / "in.txt", GetParam().before);
    // same.txt is saved before "z" is added, so it must match the input byte for byte; more.txt
    // then shows the encoding still in use after a change.
    EXPECT_EQ(Run("@LISTLOAD(1, " + dir / "in.txt" + ");@LISTSAVE(1, " + dir / "same.txt"
                  + ");@LISTADD(1, z);@LISTSAVE(1, " + dir / "more.txt" + ");"),
              "");
    // Items are UTF-8 whatever the file's encoding. The blank line is an item of its own, but the
    // line break that ends the file adds none.
    EXPECT_EQ(engine.ScriptLists[1].lines, (StringList {"x", "\xC3\xA9t\xC3\xA9", "", "z"}));
    EXPECT_EQ(ReadFile(dir / "same.txt"), GetParam().before);
    EXPECT_EQ(ReadFile(dir / "more.txt"), GetParam().after);
}

// The byte order mark is written by hand because Utf16 converts only the text. Each after is its
// before plus the line "z".
const EncodingCase kEncodings[] = {
    {"Utf16LittleEndian", "\xFF\xFE" + Utf16(u"x\r\n\u00E9t\u00E9\r\n\r\n", false),
     "\xFF\xFE" + Utf16(u"x\r\n\u00E9t\u00E9\r\n\r\nz\r\n", false)},
    {"Utf16BigEndian", "\xFE\xFF" + Utf16(u"x\r\n\u00E9t\u00E9\r\n\r\n", true),
     "\xFE\xFF" + Utf16(u"x\r\n\u00E9t\u00E9\r\n\r\nz\r\n", true)},
    {"Utf8WithMark", "\xEF\xBB\xBFx\r\n\xC3\xA9t\xC3\xA9\r\n\r\n", "\xEF\xBB\xBFx\r\n\xC3\xA9t\xC3\xA9\r\n\r\nz\r\n"},
    {"Utf8", "x\r\n\xC3\xA9t\xC3\xA9\r\n\r\n", "x\r\n\xC3\xA9t\xC3\xA9\r\n\r\nz\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ListEncoding, testing::ValuesIn(kEncodings),
                         [](const testing::TestParamInfo<EncodingCase>& p) { return p.param.name; });

// ---- the file list ------------------------------------------------------------------------------

class FileListScan : public ScriptTest
{
protected:
    void SetUp() override
    {
        root = dir / "docs";
        ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root + "/sub").c_str(), 0755), 0);
        // The names mix letter case, extensions and depth. The hidden file is in no expected
        // result, so every scan has to pass over it.
        for (const char* name : {"a.txt", "B.TXT", "c.dat", ".hidden.txt", "sub/d.txt", "sub/e.log"})
            WriteFile(root + "/" + name, name);
    }

    StringList Sorted() const
    {
        // A folder is read in no fixed order, so the tests compare a sorted copy. Sorting is by
        // byte, which puts B.TXT before a.txt.
        StringList items = engine.FileList;
        std::sort(items.begin(), items.end());
        return items;
    }

    std::string root;
};

TEST_F(FileListScan, AddDirTwiceAddsEachFileOnce)
{
    // The second call adds a slash to the folder and changes the case of the filter. Its paths
    // must still come out the same, without a double slash, to count as present.
    EXPECT_EQ(Run("@FILEADDDIR(" + root + ", .txt);@FILEADDDIR(" + root + "/, .TXT);"), "");
    EXPECT_EQ(Sorted(), (StringList {root + "/B.TXT", root + "/a.txt"}));
}

TEST_F(FileListScan, ScanTwiceListsEachFileTwice)
{
    // FILELISTSCAN appends without looking for items already there, unlike FILEADDDIR.
    EXPECT_EQ(Run("@FILELISTSCAN(" + root + ", .txt);@FILELISTSCAN(" + root + ", .txt);"), "");
    EXPECT_EQ(Sorted(), (StringList {root + "/B.TXT", root + "/B.TXT", root + "/a.txt", root + "/a.txt"}));
}

TEST_F(FileListScan, ThirdArgumentOfAnyTextRecurses)
{
    EXPECT_EQ(Run("@FILELISTSCAN(" + root + ", *.*, r);"), "");
    EXPECT_EQ(
        Sorted(),
        (StringList {root + "/B.TXT", root + "/a.txt", root + "/c.dat", root + "/sub/d.txt", root + "/sub/e.log"}));
    // Without this c.dat from the first scan would stay in the list and spoil the next comparison.
    engine.FileList.clear();
    // The filter holds two extensions parted by a space, and even "no" as third argument turns
    // recursion on.
    EXPECT_EQ(Run("@FILEADDDIR(" + root + ", .txt .log, no);"), "");
    EXPECT_EQ(Sorted(), (StringList {root + "/B.TXT", root + "/a.txt", root + "/sub/d.txt", root + "/sub/e.log"}));
}

TEST_F(FileListScan, AddDirSkipsItemsPresentInAnyCase)
{
    // FILELISTADD takes the same text twice and needs no such file. Either copy then keeps a.txt
    // out, and FILEADDDIR leaves the existing duplicates alone.
    EXPECT_EQ(Run("@FILELISTADD(" + root + "/A.TXT);@FILELISTADD(" + root + "/A.TXT);@FILEADDDIR(" + root + ", .txt);"),
              "");
    EXPECT_EQ(Sorted(), (StringList {root + "/A.TXT", root + "/A.TXT", root + "/B.TXT"}));
}

TEST_F(FileListScan, OneArgumentDoesNothing)
{
    EXPECT_EQ(Run("@FILELISTSCAN(" + root + ");@FILEADDDIR(" + root + ");"), "");
    EXPECT_TRUE(engine.FileList.empty());
    EXPECT_TRUE(host.events.empty());
}

TEST_F(ListCommands, FileListRemoveTakesOnlyTheFirstEqualItem)
{
    // The comparison ignores case, so the first item goes although it is spelled differently, the
    // equal one further on stays, and removing an absent item does nothing.
    EXPECT_EQ(Run("@FILELISTADD(/docs/a.txt);@FILELISTADD(/docs/b);@FILELISTADD(/Docs/A.TXT);"
                  "@FILELISTREMOVE(/DOCS/a.TXT);@FILELISTREMOVE(/docs/none);"),
              "");
    EXPECT_EQ(engine.FileList, (StringList {"/docs/b", "/Docs/A.TXT"}));
}

TEST(AddMissingItems, FoldsLettersOfTheUserLocale)
{
    const char* previous = setlocale(LC_CTYPE, nullptr);
    // A later setlocale call may overwrite the text behind the returned pointer, so it is copied
    // before the locale changes.
    const std::string saved = previous ? previous : "C";
    if (!setlocale(LC_CTYPE, "C.UTF-8") || std::towupper(L'\u00E9') != L'\u00C9') {
        // GTEST_SKIP returns from the test, so the locale has to be put back first.
        setlocale(LC_CTYPE, saved.c_str());
        GTEST_SKIP() << "no locale that folds non-ASCII letters";
    }
    StringList list {"/x/\xC3\x89t\xC3\xA9.txt", "/x/a"};
    // The first two match items already in the list, "/x/NEW" matches "/x/new" added earlier in
    // the same call, and the last one is new.
    AddMissingItems(list, {"/x/\xC3\xA9T\xC3\x89.TXT", "/x/A", "/x/new", "/x/NEW", "/x/\xC3\xA9"});
    setlocale(LC_CTYPE, saved.c_str());
    EXPECT_EQ(list, (StringList {"/x/\xC3\x89t\xC3\xA9.txt", "/x/a", "/x/new", "/x/\xC3\xA9"}));
    EXPECT_EQ(IndexOfText(list, "/X/NEW"), 2);
}

TEST(AddMissingItems, BytesThatAreNotUtf8CompareAsThemselves)
{
    // The literal is split because \xFFa would be read as one longer hexadecimal escape.
    StringList list {"/x/\xE9",
                     "/x/\xFF"
                     "a"};
    // E9 and C9 are a small and a capital letter in Latin-1 but not valid UTF-8 on their own, so
    // C9 is added as a different item. The ASCII letter after FF still folds, so that item counts
    // as present.
    AddMissingItems(list,
                    {"/x/\xC9",
                     "/x/\xFF"
                     "A",
                     "/x/\xE9"});
    EXPECT_EQ(list,
              (StringList {"/x/\xE9",
                           "/x/\xFF"
                           "a",
                           "/x/\xC9"}));
}

} // namespace
} // namespace belfrey
