// Text files of lines: encodings, byte-order marks, line ends, empty lines, errors and atomic replacement.
#include "base/TextFiles.h"
#include "base/Errors.h"
#include "base/Text.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace belfrey {
namespace {

using test::FolderEntries;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Checks loading, saving and joining of lines against exact bytes, with most tests working on real
// files in a temporary folder of their own. Expected bytes come either from hand-written tables or
// from Encode and ToUtf16, which share nothing with the saving code, so a conversion error there
// cannot cancel itself out. Tables cover single loads and saves, the parameterised suite chains
// load, save and load again, and the later tests cover refusals, failed writes, permissions, pipes
// and links. Tests that need a resource limit or another user's rights go through SaveInChild,
// which keeps those changes out of the test process.
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    // Taking ints lets tables write 0xFF without a narrowing error in the braces, and appending
    // one at a time keeps zero bytes, at which a plain string literal would end.
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// UTF-8 (valid, as the fixtures are) to UTF-16 bytes, surrogate pairs included.
std::string ToUtf16(const std::string& text, bool bigEndian)
{
    std::string out;
    // Appends one 16-bit unit in the wanted order: 0xD83D becomes D8 3D big-endian and 3D D8
    // little-endian.
    auto unit = [&](uint32_t u) {
        const char hi = static_cast<char>(u >> 8);
        const char lo = static_cast<char>(u & 0xFF);
        // The braces build a string of exactly two chars, so the zero high byte of an ASCII letter
        // is kept.
        out += bigEndian ? std::string {hi, lo} : std::string {lo, hi};
    };
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte alone gives the sequence length. A stray continuation byte would count as
        // the start of a two-byte sequence, which is why the text has to be valid.
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
        // three, 0x07 for four.
        uint32_t cp = n == 1 ? b : b & (0x7F >> n);
        // Each continuation byte adds six bits. For F0 9F 98 80 the value goes 0, 0x1F, 0x7D8,
        // 0x1F600.
        for (int k = 1; k < n; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += n;
        // Code points past 0xFFFF need two units. For 0x1F600 the offset is 0xF600: its upper bits
        // 0x3D give 0xD83D, its lower ten bits 0x200 give 0xDE00.
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

// Puts the encoding's mark before the converted text. Empty text still gets its mark here, while
// SaveLines writes nothing at all for an empty list, so the two agree only for lists with at least
// one line.
std::string Encode(const std::string& text, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return text;
    case TextEncoding::Utf8Bom:
        return "\xEF\xBB\xBF" + text;
    case TextEncoding::Utf16LE:
        return "\xFF\xFE" + ToUtf16(text, false);
    case TextEncoding::Utf16BE:
        return "\xFE\xFF" + ToUtf16(text, true);
    }
    // Reached only by a value that is none of the enumerators.
    return text;
}

const char* Name(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return "UTF-8";
    case TextEncoding::Utf8Bom:
        return "UTF-8 BOM";
    case TextEncoding::Utf16LE:
        return "UTF-16LE";
    case TextEncoding::Utf16BE:
        return "UTF-16BE";
    }
    return "?";
}

// Follows symbolic links, and masks off the file-type bits so that the result compares directly
// with a mode such as 0640.
mode_t ModeOf(const std::string& path)
{
    struct stat info;
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// One input file, byte for byte, with the lines and encoding it must load as; the label tells the
// rows apart in a failure message.
struct LoadCase
{
    const char* what;
    std::string bytes;
    StringList lines;
    TextEncoding encoding;
};

TEST(TextFiles, LoadLinesFollowsMarksAndLineEnds)
{
    // A line end closes a line and does not open another, so "a\nb" and "a\nb\n" would load alike,
    // while a lone "\n" is one empty line. Only CR directly before LF counts as one end. Invalid
    // UTF-8 is kept as it is, but broken UTF-16 turns into U+FFFD (EF BF BD), since it has no
    // UTF-8 form. Literals with a NUL carry an explicit length, and "b" stands in a literal of its
    // own because a hex escape would swallow it as another digit.
    const LoadCase cases[] = {
        {"zero bytes", "", {}, TextEncoding::Utf8},
        {"one CR LF", "\r\n", {""}, TextEncoding::Utf8},
        {"one LF", "\n", {""}, TextEncoding::Utf8},
        {"one CR", "\r", {""}, TextEncoding::Utf8},
        {"no final end", "a", {"a"}, TextEncoding::Utf8},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}, TextEncoding::Utf8},
        {"LF", "a\nb", {"a", "b"}, TextEncoding::Utf8},
        {"CR", "a\rb\r", {"a", "b"}, TextEncoding::Utf8},
        {"mixed", "1\r\n2\n3\r4", {"1", "2", "3", "4"}, TextEncoding::Utf8},
        {"empty lines kept", "a\r\n\r\nb\n\n", {"a", "", "b", ""}, TextEncoding::Utf8},
        {"LF then CR is two ends", "a\n\rb", {"a", "", "b"}, TextEncoding::Utf8},
        {"CR then CR LF", "a\r\r\n", {"a", ""}, TextEncoding::Utf8},
        {"no trimming", " a \t\r\n", {" a \t"}, TextEncoding::Utf8},
        {"bytes kept",
         std::string("a\0\xff\xc3\r\n\xed\xa0\x80", 9),
         {std::string("a\0\xff\xc3", 4), "\xed\xa0\x80"},
         TextEncoding::Utf8},
        {"UTF-8 mark", "\xEF\xBB\xBFx\r\ny", {"x", "y"}, TextEncoding::Utf8Bom},
        {"UTF-8 mark only", "\xEF\xBB\xBF", {}, TextEncoding::Utf8Bom},
        {"UTF-16LE", Bytes({0xFF, 0xFE, 'a', 0, '\r', 0, '\n', 0, 0xE4, 0}), {"a", "ä"}, TextEncoding::Utf16LE},
        {"UTF-16BE pair",
         Bytes({0xFE, 0xFF, 0, 'a', 0, '\n', 0xD8, 0x3D, 0xDE, 0x00}),
         {"a", "😀"},
         TextEncoding::Utf16BE},
        {"UTF-16 lone high surrogate",
         Bytes({0xFF, 0xFE, 0x3D, 0xD8, 'b', 0}),
         {"\xEF\xBF\xBD"
          "b"},
         TextEncoding::Utf16LE},
        {"UTF-16 lone low surrogate",
         Bytes({0xFF, 0xFE, 0x00, 0xDC, 'b', 0, 0x3D, 0xD8}),
         {"\xEF\xBF\xBD"
          "b\xEF\xBF\xBD"},
         TextEncoding::Utf16LE},
        {"UTF-16 odd last byte", Bytes({0xFE, 0xFF, 0, 'a', 'b'}), {"a\xEF\xBF\xBD"}, TextEncoding::Utf16BE},
        {"UTF-16 NUL kept", Bytes({0xFF, 0xFE, 0, 0, 'x', 0}), {std::string("\0x", 2)}, TextEncoding::Utf16LE},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir / "in.txt";
        WriteFile(path, c.bytes);
        const TextLines loaded = LoadLines(path);
        // EXPECT rather than ASSERT, so that one wrong row does not hide the results of those
        // after it.
        EXPECT_EQ(loaded.lines, c.lines) << c.what;
        EXPECT_EQ(loaded.encoding, c.encoding) << c.what;
    }
}

// The reverse of LoadCase: lines and an encoding in, the whole file's bytes out.
struct SaveCase
{
    const char* what;
    StringList lines;
    TextEncoding encoding;
    std::string bytes;
};

TEST(TextFiles, SaveLinesWritesExactBytes)
{
    // The last line gets its CR LF too, which is what keeps {""} apart from an empty list. A byte
    // that is not UTF-8 passes unchanged into a UTF-8 file but becomes U+FFFD in UTF-16, seen as
    // FD FF in little-endian order.
    const SaveCase cases[] = {
        {"empty list", {}, TextEncoding::Utf8, ""},
        {"empty list keeps no mark", {}, TextEncoding::Utf16LE, ""},
        {"one empty line", {""}, TextEncoding::Utf8, "\r\n"},
        {"empty lines", {"a", "", "b"}, TextEncoding::Utf8, "a\r\n\r\nb\r\n"},
        {"bytes as they are", {std::string("\0\xff", 2)}, TextEncoding::Utf8, std::string("\0\xff\r\n", 4)},
        {"UTF-8 mark", {"ä"}, TextEncoding::Utf8Bom, Bytes({0xEF, 0xBB, 0xBF, 0xC3, 0xA4, 13, 10})},
        {"UTF-16LE pair",
         {"a😀"},
         TextEncoding::Utf16LE,
         Bytes({0xFF, 0xFE, 'a', 0, 0x3D, 0xD8, 0x00, 0xDE, 13, 0, 10, 0})},
        {"UTF-16BE", {"a", ""}, TextEncoding::Utf16BE, Bytes({0xFE, 0xFF, 0, 'a', 0, 13, 0, 10, 0, 13, 0, 10})},
        {"invalid UTF-8 to UTF-16",
         {"a\xff"
          "b"},
         TextEncoding::Utf16LE,
         Bytes({0xFF, 0xFE, 'a', 0, 0xFD, 0xFF, 'b', 0, 13, 0, 10, 0})},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir / "out.txt";
        // The first row creates the file and the later ones replace it, so any content left from
        // the row before would show in the comparison.
        SaveLines(c.lines, path, c.encoding);
        EXPECT_EQ(ReadFile(path), c.bytes) << c.what;
    }
    // After all these replacements, only the destination is there: no save left a temporary file.
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string> {"out.txt"});
}

TEST(TextFiles, JoinLinesEndsEveryLine)
{
    EXPECT_EQ(JoinLines({}), "");
    EXPECT_EQ(JoinLines({""}), "\r\n");
    EXPECT_EQ(JoinLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
}

// Every encoding with every line-end form reads back the same lines and is written back in its encoding
// with CR LF.
class RoundTrip : public ::testing::TestWithParam<std::tuple<TextEncoding, const char*>>
{
};

TEST_P(RoundTrip, ReadsAndWritesBack)
{
    const auto [encoding, lineEnd] = GetParam();
    // Covers one-, two- and four-byte UTF-8, an empty line, and a character that needs a surrogate
    // pair in UTF-16.
    const StringList lines = {"first", "zweite Zeile ÄÖÜ ß", "", "😀 emoji", "last"};
    std::string text;
    // The mixed form cycles CR LF, LF, CR. The empty third line gives LF followed by CR, which
    // must stay two ends; no CR is followed by a bare LF, which would merge with it across an
    // empty line. strcmp is needed because lineEnd is a pointer, and == would compare addresses.
    for (size_t i = 0; i < lines.size(); ++i)
        text += lines[i]
            + (std::strcmp(lineEnd, "mixed") == 0 ? (i % 3 == 0       ? "\r\n"
                                                         : i % 3 == 1 ? "\n"
                                                                      : "\r")
                                                  : lineEnd);
    TempDir dir;
    WriteFile(dir / "in.txt", Encode(text, encoding));

    const TextLines loaded = LoadLines(dir / "in.txt");
    EXPECT_EQ(loaded.lines, lines) << Name(encoding);
    EXPECT_EQ(loaded.encoding, encoding) << Name(encoding);

    SaveLines(loaded.lines, dir / "out.txt", loaded.encoding);
    // Whatever line ends came in, the file must have CR LF and the mark it was loaded with.
    EXPECT_EQ(ReadFile(dir / "out.txt"), Encode(JoinLines(lines), encoding)) << Name(encoding);
    // The second load shows that the saved mark is enough to recognise the encoding again.
    const TextLines again = LoadLines(dir / "out.txt");
    EXPECT_EQ(again.lines, lines);
    EXPECT_EQ(again.encoding, encoding);
}

// Test names may hold only letters, digits and underscores, so the line ends are spelled out, as
// in Utf16LE_CRLF. The array is indexed by the enumerator's value, so its order has to follow the
// enum's.
std::string RoundTripName(const ::testing::TestParamInfo<RoundTrip::ParamType>& info)
{
    const char* const encodings[] = {"Utf8", "Utf8Bom", "Utf16LE", "Utf16BE"};
    // A std::string makes the comparisons below go by content rather than by pointer.
    const std::string lineEnd = std::get<1>(info.param);
    return std::string(encodings[static_cast<int>(std::get<0>(info.param))]) + "_"
        + (lineEnd == "\r\n"     ? "CRLF"
               : lineEnd == "\n" ? "LF"
               : lineEnd == "\r" ? "CR"
                                 : "Mixed");
}

// Four encodings times four line-end forms: 16 tests.
INSTANTIATE_TEST_SUITE_P(EncodingsAndLineEnds, RoundTrip,
                         ::testing::Combine(::testing::Values(TextEncoding::Utf8, TextEncoding::Utf8Bom,
                                                              TextEncoding::Utf16LE, TextEncoding::Utf16BE),
                                            ::testing::Values("\r\n", "\n", "\r", "mixed")),
                         RoundTripName);

TEST(TextFiles, LargeFileWithNulAndInvalidBytesRoundTrips)
{
    // A few megabytes of every byte value: line ends where CR and LF fall, everything else kept.
    std::string data;
    data.reserve(4 << 20);
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    uint32_t state = 12345;
    while (data.size() < (4u << 20)) {
        state = state * 1103515245u + 12345u;
        // Bits 16 to 23 are taken because the lowest bits of such a generator repeat after very
        // few steps.
        data.push_back(static_cast<char>(state >> 16));
    }
    data += "\r\n";
    TempDir dir;
    WriteFile(dir / "big.bin", data);
    const TextLines loaded = LoadLines(dir / "big.bin");
    // Stops here on a mismatch, since the byte count at the end holds only if no mark was removed
    // and nothing was converted.
    ASSERT_EQ(loaded.encoding, TextEncoding::Utf8); // the fixture starts with no mark
    // Written back with CR LF only, then read again: the same lines.
    SaveLines(loaded.lines, dir / "copy.txt");
    EXPECT_EQ(ReadFile(dir / "copy.txt"), JoinLines(loaded.lines));
    EXPECT_EQ(LoadLines(dir / "copy.txt").lines, loaded.lines);
    size_t payload = 0;
    for (const std::string& line : loaded.lines) {
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
        payload += line.size();
    }
    // CR and LF are counted singly, so this total does not depend on how they pair up into line
    // ends.
    size_t endBytes = 0;
    for (char c : data)
        endBytes += (c == '\r' || c == '\n') ? 1 : 0;
    // Every byte that is not CR or LF must be in some line: "a\r\nb" has four bytes, two of them
    // line ends, and leaves a payload of two.
    EXPECT_EQ(payload, data.size() - endBytes);
}

TEST(TextFiles, OpenAndCreateErrorsCarryTheNameAndTheReason)
{
    TempDir dir;
    const std::string missing = dir / "missing.txt";
    try {
        LoadLines(missing);
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to open file \"" + missing + "\": No such file or directory");
    }
    try {
        // Linux lets a folder be opened for reading and fails only the read, yet the error must
        // still be worded as a failed open.
        LoadLines(dir.Path());
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to open file \"" + dir.Path() + "\": Is a directory");
    }
    const std::string noFolder = dir / "no/such.txt";
    try {
        SaveLines({"x"}, noFolder);
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to create file \"" + noFolder + "\": No such file or directory");
    }
    try {
        SaveLines({"x"}, dir.Path());
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to create file \"" + dir.Path() + "\": Is a directory");
    }
    // None of the refused saves left a file behind, nor was the missing folder created.
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string> {});
}

TEST(TextFiles, WriteProtectedFileIsNotReplaced)
{
    TempDir dir;
    const std::string path = dir / "locked.txt";
    WriteFile(path, "keep\r\n");
    // Renaming over a file needs write access to its folder, not to the file, so the rename alone
    // would not honour this mode.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    try {
        SaveLines({"new"}, path);
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to create file \"" + path + "\": Permission denied");
    }
    EXPECT_EQ(ReadFile(path), "keep\r\n");
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string> {"locked.txt"});
}

// Saves in a forked child after `prepare` has set up the child's limits or identity; returns the error text
// the child saw, or "saved".
std::string SaveInChild(const StringList& lines, const std::string& path, void (*prepare)())
{
    // Limits and identity, once lowered, cannot in general be raised again, hence the child. An
    // exception cannot cross back to the parent, so its text is returned instead.
    return test::RunInChild([&] {
        prepare();
        try {
            SaveLines(lines, path);
        } catch (const FileError& e) {
            return std::string(e.what());
        } catch (...) {
            // Gives a text that matches no expectation, so a wrong exception type shows up in the
            // comparison.
            return std::string("other exception");
        }
        return std::string("saved");
    });
}

// The child's file-size limit is far below what it writes, so the write really fails midway; the old
// file must come through byte for byte and the temporary file must be gone.
TEST(TextFiles, FailedWriteLeavesOldFileAndNoTemporary)
{
    TempDir dir;
    const std::string path = dir / "list.txt";
    const std::string old = "old line 1\r\nold line 2\r\n";
    WriteFile(path, old);

    // 2000 lines of 100 characters plus CR LF make 204000 bytes, against a limit of 4096.
    const std::string report = SaveInChild(StringList(2000, std::string(100, 'n')), path, [] {
        // By default this signal ends the process; ignored, it lets the write return EFBIG, the
        // "File too large" expected below.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
    });

    EXPECT_EQ(report, "Unable to create file \"" + path + "\": File too large");
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string> {"list.txt"});
}

// Without write access to the folder no temporary file can be made there; a file the user may write is
// then rewritten in place, as a plain create would, and a new file cannot be made at all.
TEST(TextFiles, WritableFileInReadOnlyFolderIsRewrittenInPlace)
{
    TempDir dir;
    const std::string folder = dir / "ro";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    WriteFile(folder + "/list.txt", "old\r\n");
    ASSERT_EQ(chmod((folder + "/list.txt").c_str(), 0666), 0);
    // Closed only after the file was made, as an ordinary user could not create it afterwards.
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    // The child's user must be able to pass through the outer folder to reach the file at all.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    // root may write anywhere: the child gives that up first
    auto unprivileged = [] {
        // The group goes first, because without root's rights setgid would be refused. If either
        // call fails the child exits at once, since a save still running as root would not test
        // the folder's permissions.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
    };

    // Saving succeeds although the folder is closed, because the file's own mode 0666 lets the
    // child write it.
    EXPECT_EQ(SaveInChild({"new"}, folder + "/list.txt", unprivileged), "saved");
    EXPECT_EQ(ReadFile(folder + "/list.txt"), "new\r\n");
    EXPECT_EQ(SaveInChild({"new"}, folder + "/other.txt", unprivileged),
              "Unable to create file \"" + folder + "/other.txt\": Permission denied");
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string> {"list.txt"});
}

TEST(TextFiles, PipeIsWrittenIntoNotReplaced)
{
    TempDir dir;
    const std::string path = dir / "fifo";
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    // Held open for reading and writing here, so the save neither blocks nor loses its reader.
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    SaveLines({"a", "b"}, path);
    char buffer[64];
    // The descriptor is non-blocking, so if nothing was written into the pipe, read returns -1 at
    // once instead of hanging the test.
    const ssize_t got = read(fd, buffer, sizeof buffer);
    close(fd);
    // The check keeps a -1 from becoming a huge length, and an empty string then fails the
    // comparison.
    EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<size_t>(got) : 0), "a\r\nb\r\n");
    struct stat info;
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string> {"fifo"});
}

TEST(TextFiles, ReplacingKeepsPermissionsAndNewFilesFollowTheUmask)
{
    TempDir dir;
    const std::string existing = dir / "existing.txt";
    WriteFile(existing, "old\r\n");
    // Differs from the 0644 that a new file gets under the common umask 022, so a mode that was
    // not carried over would show.
    ASSERT_EQ(chmod(existing.c_str(), 0640), 0);
    SaveLines({"new"}, existing);
    EXPECT_EQ(ModeOf(existing), 0640u);
    EXPECT_EQ(ReadFile(existing), "new\r\n");

    // The umask belongs to the whole process, so it is put back right after the save. A new file's
    // 0666 without the bits of 027 is 0640.
    const mode_t saved = umask(027);
    SaveLines({"x"}, dir / "fresh.txt");
    umask(saved);
    EXPECT_EQ(ModeOf(dir / "fresh.txt"), 0640u);
}

TEST(TextFiles, SavingThroughSymbolicLinksRewritesTheTarget)
{
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    // Link targets are relative to the folder holding the link, so the chain runs from chain.txt
    // through link.txt to sub/real.txt.
    WriteFile(dir / "sub/real.txt", "old\r\n");
    ASSERT_EQ(symlink("sub/real.txt", (dir / "link.txt").c_str()), 0);
    ASSERT_EQ(symlink("link.txt", (dir / "chain.txt").c_str()), 0);
    // The target does not exist but its folder does, so saving through this link has to create the
    // file there.
    ASSERT_EQ(symlink("sub/new.txt", (dir / "dangling.txt").c_str()), 0);

    SaveLines({"via chain"}, dir / "chain.txt");
    SaveLines({"new"}, dir / "dangling.txt");

    struct stat info;
    // lstat looks at the link itself; stat would follow it and report the target even if the link
    // were intact.
    ASSERT_EQ(lstat((dir / "link.txt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(lstat((dir / "chain.txt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(ReadFile(dir / "sub/real.txt"), "via chain\r\n");
    EXPECT_EQ(ReadFile(dir / "sub/new.txt"), "new\r\n");
    // The target's folder holds the two targets and no temporary file.
    EXPECT_EQ(FolderEntries(dir / "sub"), (std::vector<std::string> {"new.txt", "real.txt"}));
}

} // namespace
} // namespace belfrey
