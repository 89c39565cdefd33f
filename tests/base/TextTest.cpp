// The shared text functions: trimming, ranges, splitting, case-insensitive matching and path parts.
#include "base/Text.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>

namespace belfrey {
namespace {

// Case folding beyond ASCII needs a UTF-8 locale, as the program sets from the user's environment.
class TextTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite. The locale belongs to the whole process and is
    // not put back afterwards. The machine must have C.UTF-8: without it setlocale returns null,
    // and expectations such as "Äpfel" matching "äPFEL" would have no case tables to rest on.
    static void SetUpTestSuite() { ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr); }
};

struct TrimCase
{
    std::string text;
    std::string expected;
};

TEST_F(TextTest, TrimRemovesCodes32AndBelowOnly)
{
    // The row with NUL bytes gives its length, because a string built from a plain literal ends at
    // the first NUL and would be empty here. The last row tests the border: code 32 goes, code 33
    // stays.
    const TrimCase cases[] = {
        {"", ""},
        {"   ", ""},
        {"abc", "abc"},
        {" \t\r\n a b \x01\x1f", "a b"},
        {std::string("\0x\0", 3), "x"},
        {"\x7fx\x7f", "\x7fx\x7f"}, // DEL is above 32
        {"\xc2\xa0x\xc2\xa0", "\xc2\xa0x\xc2\xa0"}, // so is every byte of a non-ASCII character
        {"\x20!\x21", "!!"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Trim(c.text), c.expected) << c.text;
        EXPECT_EQ(TrimView(c.text), c.expected) << c.text;
    }
}

TEST_F(TextTest, AsciiCaseTouchesOnlyAsciiLetters)
{
    // The letters a, z, A and Z are the ends of the two ranges, and "{" is the code right after
    // "z", so a range check that is off by one shows up here.
    EXPECT_EQ(UpperAscii("abz AZ09{}äÄ"), "ABZ AZ09{}äÄ");
    EXPECT_EQ(LowerAscii("ABZ az09{}ÄÖ"), "abz az09{}ÄÖ");
}

struct RangeCase
{
    std::string text;
    // Positions count from 1 and last is included: 1 to 5 of "Hello World" is "Hello".
    int32_t first;
    int32_t last;
    std::string expected;
};

TEST_F(TextTest, CopyRangeCopiesInclusiveAndTrims)
{
    // Both ends are clipped before the copy, and trimming comes after it, so 5 to 7 keeps its
    // inner space. With the INT32_MIN and INT32_MAX row, working out last - first + 1 in 32 bits
    // before clipping would overflow.
    const RangeCase cases[] = {
        {"Hello World", 1, 5, "Hello"},
        {"Hello World", 7, 11, "World"},
        {"Hello World", 5, 7, "o W"},
        {"Hello World", 6, 6, ""}, // only the space, trimmed away
        {"Hello World", 5, 4, ""}, // last before first
        {"Hello World", 3, -10, ""},
        {"Hello World", 0, 3, "Hel"}, // clipped to the text
        {"Hello World", 9, 100, "rld"},
        {" a ", INT32_MIN, INT32_MAX, "a"},
        {"", 1, 1, ""},
        {"abc", 4, 4, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CopyRange(c.text, c.first, c.last), c.expected) << c.text << " " << c.first << ".." << c.last;
}

struct SplitCase
{
    std::string text;
    char separator;
    StringList expected;
};

TEST_F(TextTest, SplitTextKeepsEmptyPiecesButNotAnEmptyRemainder)
{
    // Each separator closes a piece, even an empty one; what follows the last separator is added
    // only if it is not empty. So ";;" gives two empty pieces, not three.
    const SplitCase cases[] = {
        {"a;;b", ';', {"a", "", "b"}},
        {"a;b;", ';', {"a", "b"}},
        {"", ';', {"old"}}, // an empty text leaves the list as it was
        {";", ';', {""}},
        {";;", ';', {"", ""}},
        {";a", ';', {"", "a"}},
        {"abc", ';', {"abc"}},
        {" a , b ", ',', {" a ", " b "}}, // pieces are not trimmed
        {"x;y", ',', {"x;y"}},
    };
    for (const auto& c : cases) {
        // The list starts filled to show that a split replaces the old content, while an empty
        // text leaves "old" standing.
        StringList list {"old"};
        SplitText(list, c.text, c.separator);
        EXPECT_EQ(list, c.expected) << c.text;
    }
}

struct ReplaceCase
{
    // Names the row in a failure message, as several texts hold NUL or invalid bytes or are very
    // long.
    const char* what;
    std::string text;
    std::string pattern;
    std::string replacement;
    std::string expected;
};

TEST_F(TextTest, ReplaceTextMatchesWithoutRegardToCase)
{
    // Forty letters and a "b", searched in a hundred letters and "Bc". Every earlier start matches
    // forty letters before it fails; the match begins at 100 - 40 = 60, which leaves sixty letters
    // in front of the "X".
    const std::string longPattern = std::string(40, 'a') + "b";
    std::string longUtf8Pattern;
    std::string longUtf8Text;
    std::string longUtf8Expected;
    // Builds 33 small letters for the pattern and 40 capitals for the text. With the closing "b",
    // the match can only start at character 40 - 33 = 7, so seven capitals remain.
    for (int i = 0; i < 40; ++i) {
        longUtf8Pattern += i < 33 ? "ä" : "";
        longUtf8Text += "Ä";
        longUtf8Expected += i < 7 ? "Ä" : "";
    }
    // Some literals are split after a hex escape because the escape takes in every hex digit that
    // follows: "\xfeb" would be read as one number, not as a byte and a "b".
    const ReplaceCase cases[] = {
        {"ASCII letters", "{Date} and {DATE}", "{date}", "X", "X and X"},
        {"no match", "nothing here", "{date}", "X", "nothing here"},
        {"empty pattern", "abc", "", "X", "abc"},
        {"empty text", "", "a", "X", ""},
        {"empty replacement", "\"hi\" 'there'", "\"", "", "hi 'there'"},
        {"not searched again", "aaaa", "aa", "a", "aa"},
        {"replacement holds the pattern", "aXa", "a", "aa", "aaXaa"},
        {"non-ASCII folding", "ÄBC or äbc or Äbc", "äBc", "x", "x or x or x"},
        {"Greek final sigma", "ΟΔΟΣ οδος", "οδοσ", "-", "- -"},
        {"shorter upper case", "aıb ıI", "I", "_", "a_b __"}, // dotless i: 2 bytes, I: 1 byte
        {"longer upper case", "xȿy Ȿ", "ȿ", "-", "x-y -"}, // U+023F: 2 bytes, U+2C7E: 3 bytes
        {"long s", "ſs Ss", "SS", "=", "= ="},
        {"ASCII pattern in UTF-8 text", "Grüße {date}!", "{DATE}", "1.1.", "Grüße 1.1.!"},
        {"invalid bytes stand for themselves",
         "a\xff\xfe"
         "b\xff",
         "\xff", "<>",
         "a<>\xfe"
         "b<>"},
        {"invalid byte is not a character", "\xc4 \xc3\xa4", "\xc3\x84", "X", "\xc4 X"},
        {"lone lead byte before ASCII",
         "\xc3"
         "A",
         "a", "b",
         "\xc3"
         "b"},
        {"NUL bytes", std::string("a\0B\0b", 5), std::string("\0b", 2), "+", "a++"},
        {"no match inside a character", "ä", "\xa4", "X", "ä"},
        {"long UTF-8 pattern", longUtf8Text + "B", longUtf8Pattern + "b", "X", longUtf8Expected + "X"},
        {"long ASCII pattern", std::string(100, 'a') + "Bc", longPattern, "X", std::string(60, 'a') + "Xc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceText(c.text, c.pattern, c.replacement), c.expected) << c.what;
}

TEST_F(TextTest, FindTextReportsPositionsInTheOriginalText)
{
    // No match here is 99 bytes long, so the first check also proves that the length was written.
    size_t length = 99;
    EXPECT_EQ(FindText("xıy", "I", 0, &length), 1u);
    EXPECT_EQ(length, 2u); // the dotless i itself, not its upper case
    EXPECT_EQ(FindText("xȿy", "Ȿ", 0, &length), 1u);
    EXPECT_EQ(length, 2u);
    // The search starts at offset 2, past the "b" at 1, and so finds the "B" at 4.
    EXPECT_EQ(FindText("abcABC", "B", 2, &length), 4u);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(FindText("abc", "d"), std::string::npos);
    EXPECT_EQ(FindText("abc", "c", 4), std::string::npos);
    // An empty pattern is found at the start offset with length 0, whereas ReplaceText leaves the
    // text alone for one. A loop that steps on by the match length would never end on it.
    EXPECT_EQ(FindText("abc", "", 2, &length), 2u);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(FindText("Grüße", "SSE"), std::string::npos); // no one-to-many folding
    EXPECT_EQ(FindText("Grüße", "ÜSSE"), std::string::npos);
    // Offsets are bytes from 0: "GRÜSSE " has seven characters but "Ü" takes two bytes, hence 8.
    // The first word is passed over because "SS" does not match "ß".
    EXPECT_EQ(FindText("GRÜSSE grüße", "Grüße"), 8u);
}

TEST_F(TextTest, SameTextAndCompareText)
{
    EXPECT_TRUE(SameText("Hello", "hELLO"));
    EXPECT_TRUE(SameText("Äpfel", "äPFEL"));
    EXPECT_TRUE(SameText("", ""));
    EXPECT_TRUE(SameText("\xff", "\xff"));
    // "ÿ" is code 255 but takes two bytes in UTF-8, so a lone 0xff byte must not be taken for it.
    EXPECT_FALSE(SameText("\xff", "ÿ"));
    EXPECT_FALSE(SameText("a", "ab"));
    EXPECT_FALSE(SameText("a", "b"));

    EXPECT_EQ(CompareText("abc", "ABC"), 0);
    EXPECT_EQ(CompareText("ärger", "ÄRGER"), 0);
    // Only the sign counts. By plain byte values "a" (97) would come after "B" (66); ignoring case
    // turns the order round.
    EXPECT_LT(CompareText("apple", "BANANA"), 0);
    EXPECT_GT(CompareText("b", "A"), 0);
    EXPECT_LT(CompareText("ab", "abc"), 0);
    EXPECT_GT(CompareText("abc", "AB"), 0);
}

TEST_F(TextTest, UpperTextMapsEachCharacter)
{
    // The byte length can change either way: "ı" shrinks from two bytes to one and "ȿ" grows from
    // two to three, while "ß" stays as it is.
    EXPECT_EQ(UpperText("grüße ıi ȿ"), "GRÜßE II Ȿ");
    // The text ends in a lead byte with nothing after it, which has to come through unchanged.
    EXPECT_EQ(UpperText("a\xff"
                        "b\xc3"),
              "A\xff"
              "B\xc3");
    EXPECT_EQ(UpperText("plain {date}"), "PLAIN {DATE}");
}

TEST_F(TextTest, IncludeTrailingSeparator)
{
    // An empty path stays empty; a separator added to it would make it the root folder.
    EXPECT_EQ(IncludeTrailingSeparator(""), "");
    EXPECT_EQ(IncludeTrailingSeparator("/data"), "/data/");
    EXPECT_EQ(IncludeTrailingSeparator("/data/"), "/data/");
    EXPECT_EQ(IncludeTrailingSeparator("/"), "/");
    // A backslash is an ordinary character here, so the slash is still added.
    EXPECT_EQ(IncludeTrailingSeparator("C:\\data\\"), "C:\\data\\/");
}

struct PathCase
{
    std::string path;
    std::string directory;
    std::string name;
    std::string extension;
};

TEST_F(TextTest, PathPartsSplitAtSlashOnly)
{
    // In every row directory and name joined give the path again. The extension starts at the last
    // dot of the name, unless that dot is the name's first character: ".profile" has none, "..x"
    // has ".x". Dots in folders do not count.
    const PathCase cases[] = {
        {"/data/file.txt", "/data/", "file.txt", ".txt"},
        {"file.tar.gz", "", "file.tar.gz", ".gz"},
        {"/data/.profile", "/data/", ".profile", ""},
        {"/data/.a.TXT", "/data/", ".a.TXT", ".TXT"},
        {"..x", "", "..x", ".x"},
        {"/da.ta/file", "/da.ta/", "file", ""},
        {"dir\\name.bfScript", "", "dir\\name.bfScript", ".bfScript"},
        {"c:name.x", "", "c:name.x", ".x"},
        {"/data/", "/data/", "", ""},
        {"file.", "", "file.", "."},
        {"", "", "", ""},
        {"/", "/", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DirectoryPart(c.path), c.directory) << c.path;
        EXPECT_EQ(NamePart(c.path), c.name) << c.path;
        EXPECT_EQ(ExtensionPart(c.path), c.extension) << c.path;
    }
}

// A record on the terminal is always one line.
TEST(ConsoleText, EscapesEveryControlByte)
{
    // The backslash is doubled so that a real newline, shown as "\n", differs from a typed
    // backslash and "n". The bytes of "é" pass through unchanged.
    EXPECT_EQ(EscapeConsoleText("a\\b\nc\rd\te\x01\x1f\x7f é"), "a\\\\b\\nc\\rd\\te\\x01\\x1f\\x7f é");
}

} // namespace
} // namespace belfrey
