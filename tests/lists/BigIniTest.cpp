// The INI store on real files: loading rules, lookups, writes and the atomic replacement of the file.
#include "ListsTestSupport.h"
#include "base/Errors.h"
#include "ops/uBigIni.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace belfrey {
namespace {

using test::FolderEntries;
using test::ReadFile;
using test::RunWithFileSizeLimit;
using test::TempDir;
using test::WriteFile;

// Drives TBigIniFile against real files, with a TempDir made new in each test so that no state
// passes between tests. A typical test writes exact bytes, opens the store, reads or changes
// values through it, calls UpdateFile and then compares the bytes on disk. Changes stay in memory,
// flagged by Modified(), until UpdateFile or an all-empty WriteString puts them on disk. Tables
// feed the parameterized fixtures for reading, number parsing and writing, while single tests
// cover sequences and failures. StatOf follows symbolic links and serves the checks on inode,
// times and mode.
struct stat StatOf(const std::string& path)
{
    // Zeroed because EXPECT_EQ does not stop the function: after a failed stat the caller still
    // gets defined values to compare.
    struct stat info
    {
    };
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info;
}

// ---- loading and reading ------------------------------------------------------------------------

struct ReadCase
{
    const char* name;
    std::string content;
    const char* section;
    const char* key;
    const char* expected; // "<default>" when the default comes back
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class IniReadTest : public testing::TestWithParam<ReadCase>
{
};

TEST_P(IniReadTest, ReadsTheValueAsStored)
{
    TempDir dir;
    const ReadCase& c = GetParam();
    WriteFile(dir / "cfg.ini", c.content);
    TBigIniFile ini(dir / "cfg.ini");
    // The marker default keeps two results apart: a key stored with an empty value gives "", a key
    // that is not found gives "<default>".
    EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.expected);
    EXPECT_FALSE(ini.Modified());
}

// Only the line end and the first "=" shape an entry: "Name = Ann" is stored as key "Name " with
// value " Ann", so asking for "Name" misses it. A header counts only when "[" is the first byte of
// its line, which is why a leading space or a byte order mark spoils it. The byte 0x1A ends the
// input even in the middle of a value. That literal is split after \x1A because "c" and "d" are
// hex digits and would otherwise join the escape.
const ReadCase kReadCases[] = {
    {"KeyAndSectionIgnoreCase", "[main]\r\nname=Ann\r\n", "Main", "Name", "Ann"},
    {"SpaceBeforeEqualsIsPartOfKey", "[main]\r\nName = Ann\r\n", "Main", "Name", "<default>"},
    {"KeyWithTrailingSpace", "[main]\r\nName = Ann\r\n", "Main", "Name ", " Ann"},
    {"KeyWithInnerSpaces", "[S]\r\nmy key=my value\r\n", "s", "MY KEY", "my value"},
    {"ValueKeepsQuotesAndEquals", "[S]\r\nk=\"a=b\" \r\n", "S", "k", "\"a=b\" "},
    {"EmptyValueIsNotTheDefault", "[S]\r\nk=\r\n", "S", "k", ""},
    {"FirstEqualKeyWins", "[S]\r\nk=1\r\nK=2\r\n", "S", "k", "1"},
    {"LineFeedEnds", "[S]\nk=lf\n", "S", "k", "lf"},
    {"CarriageReturnEnds", "[S]\rk=cr\r", "S", "k", "cr"},
    {"NoFinalLineEnd", "[S]\r\nk=last", "S", "k", "last"},
    {"MissingSection", "[S]\r\nk=v\r\n", "T", "k", "<default>"},
    {"MissingKey", "[S]\r\nk=v\r\n", "S", "j", "<default>"},
    {"LineWithoutEqualsHasNoKey", "[S]\r\nk\r\n", "S", "k", "<default>"},
    {"EmptySectionName", "[]\r\nk=v\r\n", "", "k", "v"},
    {"SectionNameUntrimmed", "[ S ]\r\nk=v\r\n", " s ", "k", "v"},
    {"IndentedHeaderIsALine", "[A]\r\n [B]\r\nk=v\r\n", "A", "k", "v"},
    {"IndentedHeaderStartsNoSection", "[A]\r\n [B]\r\nk=v\r\n", "B", "k", "<default>"},
    {"LinesBeforeFirstSectionDropped", "k=v\r\n[A]\r\n", "", "k", "<default>"},
    {"ByteOrderMarkSpoilsFirstHeader", "\xEF\xBB\xBF[A]\r\nk=v\r\n", "A", "k", "<default>"},
    {"LaterDuplicateSectionDropped", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n[a]\r\nx=9\r\nz=3\r\n", "A", "z", "<default>"},
    {"FirstOfDuplicateSectionsKept", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n[a]\r\nx=9\r\n", "a", "x", "1"},
    {"EndOfFileMarkEndsReading", "[S]\r\nk=1\x1A\r\nj=2\r\n", "S", "j", "<default>"},
    {"EndOfFileMarkInsideValue",
     "[S]\r\nk=ab\x1A"
     "cd\r\n",
     "S", "k", "ab"},
};

// The case name becomes part of the test name, so it must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, IniReadTest, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase>& p) { return p.param.name; });

TEST(BigIni, MissingFileIsAnEmptyStore)
{
    TempDir dir;
    TBigIniFile ini(dir / "none.ini");
    EXPECT_EQ(ini.ReadString("S", "k", "d"), "d");
    ini.UpdateFile();
    EXPECT_FALSE(test::Exists(dir / "none.ini")); // nothing changed, nothing written
}

TEST(BigIni, SectionSearchWrapsAround)
{
    TempDir dir;
    WriteFile(dir / "cfg.ini", "[A]\r\nk=a\r\n[B]\r\nk=b\r\n[C]\r\nk=c\r\n");
    TBigIniFile ini(dir / "cfg.ini");
    // Together the two orders make every move from one section to a different one, forwards and
    // backwards, and BB repeats a lookup. A search that starts at the last hit and does not wrap
    // would fail on the step from C to A.
    for (const char* order : {"CABBAC", "ACBCAB"}) {
        // Adding 32 turns the ASCII section letter into its lower-case value: 'A' is 65 and 'a' is
        // 97. The lookup asks for "K" although the file has "k".
        for (const char* s = order; *s; ++s)
            EXPECT_EQ(ini.ReadString(std::string(1, *s), "K", ""), std::string(1, static_cast<char>(*s + 32)));
    }
}

TEST(BigIni, UnreadableFileRaisesOpenError)
{
    TempDir dir;
    // Two links that lead to each other make the open fail for a reason other than absence, which
    // matters because a missing file just gives an empty store.
    ASSERT_EQ(symlink("loop2.ini", (dir / "loop1.ini").c_str()), 0);
    ASSERT_EQ(symlink("loop1.ini", (dir / "loop2.ini").c_str()), 0);
    try {
        // Nothing but the constructor runs before FAIL, so the file must be loaded here and not at
        // the first read.
        TBigIniFile ini(dir / "loop1.ini");
        FAIL() << "no error";
    } catch (const FileError& e) {
        // rfind with position 0 is a prefix test. The system's own reason after the colon is left
        // open. The "/" that builds the path binds tighter than the "+" around it.
        EXPECT_EQ(std::string(e.what()).rfind("Unable to open file \"" + dir / "loop1.ini" + "\": ", 0), 0u)
            << e.what();
    }
}

// ---- numbers and booleans -----------------------------------------------------------------------

struct NumberCase
{
    const char* value;
    int32_t integer; // with default -7
    bool boolean; // with default false
    bool booleanWithTrueDefault;
};

void PrintTo(const NumberCase& c, std::ostream* os)
{
    *os << '"' << c.value << '"';
}

class IniNumberTest : public testing::TestWithParam<NumberCase>
{
};

TEST_P(IniNumberTest, ReadsIntegerAndBool)
{
    TempDir dir;
    const NumberCase& c = GetParam();
    WriteFile(dir / "n.ini", std::string("[N]\r\nv=") + c.value + "\r\n");
    TBigIniFile ini(dir / "n.ini");
    EXPECT_EQ(ini.ReadInteger("N", "v", -7), c.integer);
    EXPECT_EQ(ini.ReadBool("N", "v", false), c.boolean);
    // Both defaults are tried because one alone cannot tell a parsed value from a fallback: "yes"
    // gives false and then true, while "0" gives false both times.
    EXPECT_EQ(ini.ReadBool("N", "v", true), c.booleanWithTrueDefault);
}

// The whole text must parse or the default comes back, so "12abc" and "1 " with its trailing space
// both give -7. "$" and "0x" introduce hex digits, "&" octal and "%" binary: "&17" is 1*8+7 = 15
// and "%101" is 4+1 = 5. For booleans any number but zero is true, -1 included.
const NumberCase kNumberCases[] = {
    {"0x10", 16, true, true}, {"0X1f", 31, true, true},   {"$10", 16, true, true}, {"-1", -1, true, true},
    {"0", 0, false, false},   {"+42", 42, true, true},    {"007", 7, true, true},  {"yes", -7, false, true},
    {"", -7, false, true},    {"12abc", -7, false, true}, {"0x", -7, false, true}, {"&17", 15, true, true},
    {"%101", 5, true, true},  {"x0", 0, false, false},    {"1 ", -7, false, true},
};

// No name generator here: values such as "-1", "$10" or the empty string are not valid in test
// names, so GoogleTest numbers the cases.
INSTANTIATE_TEST_SUITE_P(Cases, IniNumberTest, testing::ValuesIn(kNumberCases));

TEST(BigIni, MissingKeyGivesTheDefaults)
{
    TempDir dir;
    TBigIniFile ini(dir / "n.ini");
    EXPECT_EQ(ini.ReadInteger("N", "v", 12), 12);
    EXPECT_TRUE(ini.ReadBool("N", "v", true));
}

TEST(BigIni, WriteBoolWritesOneAndZero)
{
    TempDir dir;
    {
        TBigIniFile ini(dir / "b.ini");
        ini.WriteBool("S", "on", true);
        ini.WriteBool("S", "off", false);
        // Read before UpdateFile, so the answers come from memory. Each default is the opposite of
        // the value written and cannot pass for it.
        EXPECT_TRUE(ini.ReadBool("S", "on", false));
        EXPECT_FALSE(ini.ReadBool("S", "off", true));
        ini.UpdateFile();
    }
    // Each section is written with one empty line after it, the last one too.
    EXPECT_EQ(ReadFile(dir / "b.ini"), "[S]\r\non=1\r\noff=0\r\n\r\n");
}

// ---- writing ------------------------------------------------------------------------------------

struct WriteCase
{
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
};

void PrintTo(const WriteCase& c, std::ostream* os)
{
    *os << c.name;
}

class IniWriteTest : public testing::TestWithParam<WriteCase>
{
};

TEST_P(IniWriteTest, RewritesTheFile)
{
    TempDir dir;
    const WriteCase& c = GetParam();
    WriteFile(dir / "cfg.ini", c.before);
    TBigIniFile ini(dir / "cfg.ini");
    ini.WriteString(c.section, c.key, c.value);
    ini.UpdateFile();
    // A successful update clears the flag, so a further UpdateFile has nothing to write.
    EXPECT_FALSE(ini.Modified());
    EXPECT_EQ(ReadFile(dir / "cfg.ini"), c.after);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string> {"cfg.ini"}); // no temporary left
}

// A changed store is written out anew from what was loaded, so whatever loading dropped is gone:
// text before the first header, later duplicate sections, empty lines and anything after 0x1A. In
// the first case "Main" matches [main] and the header keeps its spelling, but the line becomes
// "Name=Bob" with the caller's spelling of the key. An empty key removes the whole section
// whatever the value is, and a section without lines is left out.
const WriteCase kWriteCases[] = {
    {"SectionKeepsSpellingKeyTakesNew", "[main]\r\nname=Ann\r\n", "Main", "Name", "Bob", "[main]\r\nName=Bob\r\n\r\n"},
    {"NewKeyAppendedToSection", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n", "a", "z", "3",
     "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n\r\n"},
    {"NewSectionAppended", "[A]\r\nx=1\r\n", "New", "k", "v", "[A]\r\nx=1\r\n\r\n[New]\r\nk=v\r\n\r\n"},
    {"KeyWithSpacesAndEmptyValue", "[A]\r\nx=1\r\n", "A", "my key", "", "[A]\r\nx=1\r\nmy key=\r\n\r\n"},
    {"CommentBeforeFirstSectionLost", "; comment\r\n[A]\r\nx=1\r\n; note\r\n", "A", "x", "2",
     "[A]\r\nx=2\r\n; note\r\n\r\n"},
    {"DuplicateSectionGone", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n[a]\r\nx=9\r\n", "B", "y", "3",
     "[A]\r\nx=1\r\n\r\n[B]\r\ny=3\r\n\r\n"},
    {"TextAfterEndOfFileMarkGone", "[A]\r\nx=1\r\n\x1A[B]\r\ny=2\r\n", "A", "x", "2", "[A]\r\nx=2\r\n\r\n"},
    {"EmptyLinesAndLineEndsNormalised", "[A]\n\n\nx=1\r\rk\n", "A", "x", "2", "[A]\r\nx=2\r\nk\r\n\r\n"},
    {"SectionWithoutLinesNotWritten", "[A]\r\n[B]\r\nx=1\r\n", "B", "x", "2", "[B]\r\nx=2\r\n\r\n"},
    {"EmptyKeyRemovesSection", "[A]\r\nx=1\r\n[S]\r\nk=v\r\n[B]\r\ny=2\r\n", "s", "", "x",
     "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n\r\n"},
    {"EmptyKeyAndValueRemoveSection", "[A]\r\nx=1\r\n[S]\r\nk=v\r\n", "S", "", "", "[A]\r\nx=1\r\n\r\n"},
    {"ValueWrittenAsItIs", "[A]\r\n", "A", " k ", " \"v\"=w ", "[A]\r\n k = \"v\"=w \r\n\r\n"},
    {"CaseOfValueCounts", "[A]\r\nk=abc\r\n", "A", "k", "ABC", "[A]\r\nk=ABC\r\n\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, IniWriteTest, testing::ValuesIn(kWriteCases),
                         [](const testing::TestParamInfo<WriteCase>& p) { return p.param.name; });

TEST(BigIni, SameValueTwiceLeavesTheFileUntouched)
{
    TempDir dir;
    const std::string path = dir / "cfg.ini";
    WriteFile(path, "; top\r\n[main]\r\nName=Bob\r\n");
    const struct stat before = StatOf(path);
    // Each pass opens a new store, so the second one loads from disk again. "MAIN" against [main]
    // shows that the spelling of the section does not count as a change.
    for (const char* key : {"Name", "Name"}) {
        TBigIniFile ini(path);
        ini.WriteString("MAIN", key, "Bob");
        EXPECT_FALSE(ini.Modified());
        ini.UpdateFile();
    }
    const struct stat after = StatOf(path);
    // Replacing the file by renaming another over it would give a new inode, and writing in place
    // would move the times. Nanoseconds are compared because a rewrite could fall within the same
    // second.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // The "; top" line would be lost in any rewrite, so its presence also shows that none took
    // place.
    EXPECT_EQ(ReadFile(path), "; top\r\n[main]\r\nName=Bob\r\n");
}

TEST(BigIni, ChangedKeySpellingIsAChange)
{
    TempDir dir;
    WriteFile(dir / "cfg.ini", "[A]\r\nname=Bob\r\n");
    TBigIniFile ini(dir / "cfg.ini");
    // The value is the same; only the key's spelling differs, and that alone must mark the store
    // as modified.
    ini.WriteString("A", "NAME", "Bob");
    EXPECT_TRUE(ini.Modified());
}

TEST(BigIni, AllEmptyWritesPendingChangesNow)
{
    TempDir dir;
    TBigIniFile ini(dir / "cfg.ini");
    // With nothing pending, the all-empty call creates no file.
    ini.WriteString("", "", "");
    EXPECT_FALSE(test::Exists(dir / "cfg.ini"));
    ini.WriteString("S", "k", "v");
    ini.WriteString("", "", "");
    EXPECT_FALSE(ini.Modified());
    EXPECT_EQ(ReadFile(dir / "cfg.ini"), "[S]\r\nk=v\r\n\r\n");
}

TEST(BigIni, RemovedSectionIsNotFoundAgain)
{
    TempDir dir;
    WriteFile(dir / "cfg.ini", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n[C]\r\nz=3\r\n");
    TBigIniFile ini(dir / "cfg.ini");
    // Finding C first means the removal of B, which stands before it, happens after a successful
    // lookup further on. The later reads must neither hit the removed section nor miss its
    // neighbours.
    EXPECT_EQ(ini.ReadString("C", "z", ""), "3");
    // The empty key asks for the removal; "gone" is not stored anywhere.
    ini.WriteString("B", "", "gone");
    EXPECT_EQ(ini.ReadString("B", "y", "none"), "none");
    EXPECT_EQ(ini.ReadString("C", "z", ""), "3");
    EXPECT_EQ(ini.ReadString("A", "x", ""), "1");
}

TEST(BigIni, UnsavedChangesAreDiscardedWithTheStore)
{
    TempDir dir;
    WriteFile(dir / "cfg.ini", "[A]\r\nx=1\r\n");
    {
        TBigIniFile ini(dir / "cfg.ini");
        // The scope ends without UpdateFile, so destroying the store must not write the change.
        ini.WriteString("A", "x", "2");
    }
    EXPECT_EQ(ReadFile(dir / "cfg.ini"), "[A]\r\nx=1\r\n");
}

// ---- replacing the file -------------------------------------------------------------------------

TEST(BigIniReplace, KeepsPermissions)
{
    TempDir dir;
    const std::string path = dir / "cfg.ini";
    WriteFile(path, "[A]\r\nx=1\r\n");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    TBigIniFile ini(path);
    ini.WriteString("A", "x", "2");
    ini.UpdateFile();
    // The mask keeps the permission, set-id and sticky bits and drops the file type, which st_mode
    // also holds.
    EXPECT_EQ(StatOf(path).st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFile(path), "[A]\r\nx=2\r\n\r\n");
}

TEST(BigIniReplace, NewFileFollowsTheUmask)
{
    TempDir dir;
    // The umask belongs to the whole process, so the old one is put back before the check. A new
    // file asks for 0666, and 0666 without the bits of 027 is 0640.
    const mode_t old = umask(027);
    TBigIniFile ini(dir / "cfg.ini");
    ini.WriteString("A", "x", "1");
    ini.UpdateFile();
    umask(old);
    EXPECT_EQ(StatOf(dir / "cfg.ini").st_mode & 07777, 0640u);
}

TEST(BigIniReplace, SymbolicLinkKeepsPointingAtTheRewrittenTarget)
{
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "real").c_str(), 0755), 0);
    WriteFile(dir / "real/cfg.ini", "[A]\r\nx=1\r\n");
    ASSERT_EQ(symlink("real/cfg.ini", (dir / "hop.ini").c_str()), 0);
    // The chain mixes both kinds of link: this one holds an absolute path, while hop.ini holds a
    // relative one that counts from its own folder.
    ASSERT_EQ(symlink((dir / "hop.ini").c_str(), (dir / "link.ini").c_str()), 0);

    TBigIniFile ini(dir / "link.ini");
    ini.WriteString("A", "x", "2");
    ini.UpdateFile();

    struct stat info;
    // lstat looks at the link itself; stat would follow it and could not show that a link had been
    // replaced by a plain file.
    ASSERT_EQ(lstat((dir / "link.ini").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(lstat((dir / "hop.ini").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(ReadFile(dir / "real/cfg.ini"), "[A]\r\nx=2\r\n\r\n");
    EXPECT_EQ(FolderEntries(dir / "real"), std::vector<std::string> {"cfg.ini"});
}

TEST(BigIniReplace, WriteProtectedFileIsRefusedAndKept)
{
    TempDir dir;
    const std::string path = dir / "cfg.ini";
    WriteFile(path, "[A]\r\nx=1\r\n");
    // Renaming over a file needs write permission on the folder only, so the file's own protection
    // has to be respected separately.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    TBigIniFile ini(path);
    ini.WriteString("A", "x", "2");
    try {
        ini.UpdateFile();
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to create file \"" + path + "\": Permission denied");
    }
    // After a failed update the change is still pending in memory.
    EXPECT_TRUE(ini.Modified());
    EXPECT_EQ(ReadFile(path), "[A]\r\nx=1\r\n");
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string> {"cfg.ini"});
}

TEST(BigIniReplace, MissingFolderRaisesCreateError)
{
    TempDir dir;
    const std::string path = dir / "missing/cfg.ini";
    // Opening succeeds even though the folder is missing; the error comes only when UpdateFile has
    // to create the file.
    TBigIniFile ini(path);
    ini.WriteString("A", "x", "1");
    try {
        ini.UpdateFile();
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to create file \"" + path + "\": No such file or directory");
    }
}

TEST(BigIniReplace, FailedWriteLeavesTheOldFileByteForByte)
{
    TempDir dir;
    const std::string path = dir / "cfg.ini";
    std::string old = "; kept as it is\r\n[A]\r\n";
    for (int i = 0; i < 100; ++i)
        old += "key" + std::to_string(i) + "=value " + std::to_string(i) + "\r\n";
    WriteFile(path, old);
    // The old file has 1602 bytes, so under the limit it could not even be written back. It
    // survives only if it is left alone until the new content is complete.
    ASSERT_GT(old.size(), 1024u);

    // The lambda reports its outcome as text, and the expectations follow once the limited run has
    // returned.
    const std::string outcome = RunWithFileSizeLimit(1024, [&] {
        try {
            TBigIniFile ini(path);
            // This value alone, at 3000 bytes, passes the limit of 1024, so the write must fail
            // partway.
            ini.WriteString("A", "key5", std::string(3000, 'v')); // the new file exceeds the limit
            ini.UpdateFile();
            return std::string("written");
        } catch (const FileError& e) {
            return std::string(e.what());
        }
    });
    EXPECT_EQ(outcome, "Unable to create file \"" + path + "\": File too large");
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string> {"cfg.ini"});
}

} // namespace
} // namespace belfrey
