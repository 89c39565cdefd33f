// `belfrey --check` and `belfrey --dry-run` as a user runs them: the check's lines and exit statuses, and a
// dry run of every command that changes the world on real files, with the whole folder (every byte, mode
// and time, the private home included) the same after it as before.
#include "ProgramRun.h"
#include "TestSupport.h"

#include "app/tray/ListPreview.h"
#include "platform/linux/LinuxPlatform.h"

#include <filesystem>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace belfrey::test;

namespace {

using Outcome = ProgramOutcome;

// The program starts in work, with its home inside it: a dry run must leave that alone too.
Outcome RunBelfrey(const TempDir& dir, const std::string& arguments)
{
    return RunProgram(BELFREY_EXECUTABLE, {dir / "work", dir / "work/home", "", {}}, arguments);
}

// Everything below root as it stands: each entry's kind, bytes or link target, mode, modification and
// change times (a change time moves with any write, chmod, rename or link).
void Look(const std::string& root, const std::string& relative, std::map<std::string, std::string>& seen)
{
    ASSERT_TRUE(std::filesystem::is_directory(root + relative)) << root + relative;
    for (const std::string& name : FolderEntries(root + relative)) {
        const std::string path = relative + "/" + name;
        struct stat info;
        ASSERT_EQ(::lstat((root + path).c_str(), &info), 0);
        std::string& text = seen[path];
        text = std::to_string(info.st_mode) + " " + std::to_string(info.st_mtim.tv_sec) + "."
            + std::to_string(info.st_mtim.tv_nsec) + " " + std::to_string(info.st_ctim.tv_sec) + "."
            + std::to_string(info.st_ctim.tv_nsec) + " ";
        if (S_ISDIR(info.st_mode)) {
            Look(root, path, seen);
        } else if (S_ISLNK(info.st_mode)) {
            char target[4096];
            const ssize_t size = ::readlink((root + path).c_str(), target, sizeof target);
            text.append(target, static_cast<size_t>(std::max<ssize_t>(size, 0)));
        } else if (S_ISREG(info.st_mode)) {
            text += ReadFile(root + path);
        }
    }
}

std::map<std::string, std::string> LookAt(const std::string& root)
{
    std::map<std::string, std::string> seen;
    Look(root, "", seen);
    return seen;
}

void Put(const std::string& path, const std::string& content, time_t modified, mode_t mode = 0644)
{
    WriteFile(path, content);
    const struct utimbuf times = {modified, modified};
    ::utime(path.c_str(), &times);
    ::chmod(path.c_str(), mode);
}

// A small world to change: two trees, an INI file, a list, a sound, a folder to delete.
void MakeWorld(const TempDir& dir)
{
    const std::string w = dir / "work";
    for (const char* folder : {"", "/home", "/src", "/src/sub", "/dst", "/dst/gone", "/old", "/old/deep", "/empty"})
        ASSERT_EQ(::mkdir((w + folder).c_str(), 0755), 0);
    const time_t start = 1600000000;
    Put(w + "/src/a.txt", "new a", start + 100);
    Put(w + "/src/ro.txt", "read-only", start, 0444);
    Put(w + "/src/sub/b.txt", "b", start);
    Put(w + "/src/.hidden", "hidden", start);
    Put(w + "/dst/a.txt", "old a", start);
    Put(w + "/dst/newer.txt", "newer", start + 500);
    Put(w + "/dst/gone/x.txt", "x", start);
    Put(w + "/dst/gone/y.txt", "y", start);
    Put(w + "/old/o1", "1", start);
    Put(w + "/old/deep/o2", "2", start);
    Put(w + "/settings.ini", "[main]\r\nkey=old\r\n", start);
    Put(w + "/items.txt", "first\r\nsecond\r\n", start);
    Put(w + "/chime.wav", "RIFF", start);
    ASSERT_EQ(::symlink("src", (w + "/link").c_str()), 0);
}

struct DryCase
{
    const char* name;
    const char* script;
    const char* out; // the whole standard output; the entries of one folder come in the order it lists them
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

std::vector<std::string> Sorted(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The order a run takes its steps in: a folder is made before anything goes into it, emptied before it is
// deleted, and the mass deletions are said last.
std::string OrderProblems(const std::vector<std::string>& lines)
{
    const auto lastPath = [](const std::string& line) {
        const size_t arrow = line.find(" → ");
        std::string path = arrow != std::string::npos ? line.substr(arrow + 5) : line.substr(line.rfind(' ') + 1);
        return path;
    };
    std::string problems;
    bool massDeletions = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("mass deletion: ", 0) == 0) {
            massDeletions = true;
            continue;
        }
        if (massDeletions)
            problems += "after the mass deletions: " + lines[i] + "\n";
        const std::string made = "would create folder ";
        const std::string removed = "would delete folder ";
        for (size_t j = 0; j < lines.size(); ++j) {
            if (lines[j].rfind(made, 0) == 0 && j > i && lastPath(lines[i]).rfind(lines[j].substr(made.size()), 0) == 0
                && lastPath(lines[i]) != lines[j].substr(made.size()))
                problems += lines[i] + " before " + lines[j] + "\n";
            if (lines[j].rfind(removed, 0) == 0 && j < i
                && lines[i].find(lines[j].substr(removed.size())) != std::string::npos)
                problems += lines[i] + " after " + lines[j] + "\n";
        }
    }
    return problems;
}

void PrintTo(const DryCase& c, std::ostream* os)
{
    *os << c.name;
}

const DryCase kDryCases[] = {
    {"Copy", "@COPY(src/a.txt, dst/c.txt);@COPY(src/missing, dst/m);",
     "would copy src/a.txt → dst/c.txt\nwould fail: COPY src/missing → dst/m: No such file or directory\n"},
    {"Move", "@MOVE(src/a.txt, dst/moved.txt);", "would move src/a.txt → dst/moved.txt\n"},
    {"Rename", "@RENAME(src/a.txt, src/b.txt);", "would move src/a.txt → src/b.txt\n"},
    {"Delete", "@DELETE(src/a.txt);@DELETE(src/missing);", "would delete src/a.txt\n"},
    {"Recycle", "@RECYCLE(src/a.txt);", "would recycle src/a.txt\n"},
    {"DirCreate", "@DIRCREATE(new/folder);@DIRCREATE(src);", "would create folder new/folder/\n"},
    {"DirDelete", "@DIRDELETE(old);@DIRDELETE(nothing);",
     "would delete folder old/ with the 2 files in it\nmass deletion: DIRDELETE would delete all 2 files of old/\n"},
    {"DirCopy", "@DIRCOPY(src, dst);",
     "would replace dst/a.txt (older) with src/a.txt\nwould copy src/ro.txt → dst/ro.txt\n"
     "would create folder dst/sub/\nwould copy src/sub/b.txt → dst/sub/b.txt\n"},
    {"DirCopyIntoANewFolder", "@DIRCOPY(src, fresh/copy);",
     "would create folder fresh/\nwould create folder fresh/copy/\nwould copy src/a.txt → fresh/copy/a.txt\n"
     "would copy src/ro.txt → fresh/copy/ro.txt\nwould create folder fresh/copy/sub/\n"
     "would copy src/sub/b.txt → fresh/copy/sub/b.txt\n"},
    {"DirSync", "@DIRSYNC(src, dst);",
     "would replace dst/a.txt (older) with src/a.txt\nwould copy src/ro.txt → dst/ro.txt\n"
     "would create folder dst/sub/\nwould copy src/sub/b.txt → dst/sub/b.txt\n"
     "would create folder src/gone/\nwould copy dst/gone/x.txt → src/gone/x.txt\n"
     "would copy dst/gone/y.txt → src/gone/y.txt\nwould copy dst/newer.txt → src/newer.txt\n"},
    {"DirMaster", "@DIRMASTER(src, dst);",
     "would replace dst/a.txt (older) with src/a.txt\nwould copy src/ro.txt → dst/ro.txt\n"
     "would create folder dst/sub/\nwould copy src/sub/b.txt → dst/sub/b.txt\n"
     "would delete dst/gone/x.txt\nwould delete dst/gone/y.txt\nwould delete folder dst/gone/\n"
     "would delete dst/newer.txt\n"
     "mass deletion: DIRMASTER would delete 3 of the 4 files in dst\n"},
    {"DirMasterFromAnEmptySource", "@DIRMASTER(empty, dst);",
     "would delete dst/a.txt\nwould delete dst/gone/x.txt\nwould delete dst/gone/y.txt\n"
     "would delete folder dst/gone/\nwould delete dst/newer.txt\n"
     "mass deletion: DIRMASTER would delete all 4 files of dst\n"},
    {"Archives",
     "@ZIPDIR(src, zips/src.zip, r);@FILELISTSCAN(src, *.txt);@FILELISTZIP(list.zip);"
     "@GZIP(src/a.txt, a.gz);@LZMA(src/a.txt, a.lzma);@ZIPFILE(src/a.txt, one.zip);",
     "would create folder zips/\nwould pack 2 files into zips/src.zip\nwould pack 1 file into list.zip\n"
     "would pack 1 file into a.gz\nwould pack 1 file into a.lzma\nwould pack 1 file into one.zip\n"},
    {"ProgramsDocumentsSounds",
     "@RUN(/bin/touch, started);@OPEN(src/a.txt);@SHELL(src/a.txt, print);"
     "@WAVE(chime.wav);@WAVE(missing.wav);",
     "would start /bin/touch started\nwould open src/a.txt\nwould open src/a.txt (print)\nwould play chime.wav\n"},
    {"MessagesAndTheEnd", "@MSG(hello);@NOTIFY(note);@SLEEP(2000);@EXIT(now);@DELETE(src/a.txt);",
     "message: hello\nnotice: note\nwould pause 2000 ms\n"},
    {"ThroughALinkTheRootIsTheUsers", "@DIRCOPY(link, dst);",
     "would replace dst/a.txt (older) with link/a.txt\nwould copy link/ro.txt → dst/ro.txt\n"
     "would create folder dst/sub/\nwould copy link/sub/b.txt → dst/sub/b.txt\n"},
};

class DryRun : public ::testing::TestWithParam<DryCase>
{
};

TEST_P(DryRun, SaysWhatItWouldDoAndChangesNothing)
{
    const DryCase& c = GetParam();
    TempDir dir;
    MakeWorld(dir);
    WriteFile(dir / "job.bfScript", c.script);
    const auto before = LookAt(dir / "work");
    const Outcome outcome = RunBelfrey(dir, "--dry-run ../job.bfScript");
    // a run that would keep a problem ends with the status the real one would have
    const bool wouldFail = std::string(c.out).find("would fail: ") != std::string::npos;
    EXPECT_EQ(outcome.status, wouldFail ? 3 : 0) << outcome.err;
    EXPECT_EQ(Sorted(Lines(outcome.out)), Sorted(Lines(c.out))) << outcome.out;
    EXPECT_EQ(OrderProblems(Lines(outcome.out)), "") << outcome.out;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(LookAt(dir / "work"), before);
}

INSTANTIATE_TEST_SUITE_P(Commands, DryRun, ::testing::ValuesIn(kDryCases),
                         [](const ::testing::TestParamInfo<DryCase>& param) { return param.param.name; });

// One source file and every kind of place a copy of it may be asked to go, in the working folder.
void MakeCopyWorld(const TempDir& dir)
{
    const std::string w = dir / "work";
    for (const char* folder : {"", "/home", "/folder"})
        ASSERT_EQ(::mkdir((w + folder).c_str(), 0755), 0);
    const time_t start = 1600000000;
    Put(w + "/one.txt", "one", start + 100);
    Put(w + "/older.txt", "older", start);
    Put(w + "/protected.txt", "protected", start, 0444);
    // a file of its own, so that moving one.txt touches no other name
    Put(w + "/twin.txt", "twin", start);
    ASSERT_EQ(::link((w + "/twin.txt").c_str(), (w + "/twin-link.txt").c_str()), 0);
    ASSERT_EQ(::symlink("one.txt", (w + "/link.txt").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (w + "/dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo((w + "/pipe").c_str(), 0644), 0);
}

// The entries that differ between two looks at the same folder, the private home left out.
std::set<std::string> Changed(const std::map<std::string, std::string>& before,
                              const std::map<std::string, std::string>& after)
{
    std::set<std::string> changed;
    for (const auto& [path, look] : before) {
        const auto now = after.find(path);
        if (now == after.end() || now->second != look)
            changed.insert(path);
    }
    for (const auto& entry : after)
        if (before.count(entry.first) == 0)
            changed.insert(entry.first);
    for (auto it = changed.begin(); it != changed.end();)
        it = it->rfind("/home", 0) == 0 ? changed.erase(it) : std::next(it);
    return changed;
}

struct SingleCopyCase
{
    const char* name;
    const char* source;
    const char* destination;
};

void PrintTo(const SingleCopyCase& c, std::ostream* os)
{
    *os << c.name;
}

const SingleCopyCase kSingleCopyCases[] = {
    {"ToANewName", "one.txt", "new.txt"},
    {"OverAnOlderFile", "one.txt", "older.txt"},
    {"OverAWriteProtectedFile", "one.txt", "protected.txt"},
    {"OntoAFolder", "one.txt", "folder"},
    {"OntoItself", "one.txt", "one.txt"},
    {"OntoAHardLinkOfItself", "twin.txt", "twin-link.txt"},
    {"OntoALinkToItself", "one.txt", "link.txt"},
    {"OntoANamedPipe", "one.txt", "pipe"},
    {"OverADanglingLink", "one.txt", "dangling"},
    {"IntoAMissingFolder", "one.txt", "missing/new.txt"},
    {"OfAWriteProtectedFile", "protected.txt", "new.txt"},
    {"OfAMissingFile", "missing.txt", "new.txt"},
};

class SingleCopy : public ::testing::TestWithParam<SingleCopyCase>
{
};

// The dry run of COPY and MOVE and the real run, each on a fresh copy of the same world: what the dry run
// says is exactly what the real run changes.
TEST_P(SingleCopy, DryRunSaysWhatTheRealRunDoes)
{
    const SingleCopyCase& c = GetParam();
    for (const std::string command : {"COPY", "MOVE"}) {
        SCOPED_TRACE(command);
        const std::string script = "@" + command + "(" + c.source + ", " + c.destination + ");";
        TempDir dry;
        MakeCopyWorld(dry);
        WriteFile(dry / "job.bfScript", script);
        const Outcome said = RunBelfrey(dry, "--dry-run ../job.bfScript");

        TempDir real;
        MakeCopyWorld(real);
        WriteFile(real / "job.bfScript", script);
        const std::string content = ReadFile(real / ("work/" + std::string(c.source)));
        const auto before = LookAt(real / "work");
        const Outcome done = RunBelfrey(real, "--console ../job.bfScript");
        // 3: a refused copy or a missing source, kept as a problem of the run
        ASSERT_TRUE(done.status == 0 || done.status == 3) << done.status << done.err;
        EXPECT_EQ(said.status, done.status) << said.out << said.err;
        const std::set<std::string> changed = Changed(before, LookAt(real / "work"));

        // what the real run failed to do, told as the failure it kept, and what it did, in the dry run's words
        std::string failures;
        std::string told;
        for (const std::string& line : Lines(said.out))
            (line.rfind("would fail: ", 0) == 0 ? failures : told) += line + "\n";
        EXPECT_EQ(failures.empty(), done.status == 0) << said.out;
        if (!failures.empty()) {
            EXPECT_EQ(failures.rfind("would fail: " + command + " " + c.source + " → " + c.destination, 0), 0u)
                << failures;
        }
        std::string expected;
        const std::string arrow = std::string(c.source) + " → " + c.destination + "\n";
        if (changed == std::set<std::string> {"/" + std::string(c.destination), "/" + std::string(c.source)})
            expected = "would move " + arrow;
        else if (changed == std::set<std::string> {"/" + std::string(c.destination)})
            expected = "would copy " + arrow;
        else if (!changed.empty())
            expected = "changed otherwise";
        EXPECT_EQ(told, expected);
        if (!expected.empty()) {
            EXPECT_EQ(ReadFile(real / ("work/" + std::string(c.destination))), content);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Destinations, SingleCopy, ::testing::ValuesIn(kSingleCopyCases),
                         [](const ::testing::TestParamInfo<SingleCopyCase>& param) { return param.param.name; });

struct EndCase
{
    const char* name;
    const char* script;
    const char* out; // the dry run's whole standard output
    int status; // the real run's and the dry run's
};

void PrintTo(const EndCase& c, std::ostream* os)
{
    *os << c.name;
}

const EndCase kEndCases[] = {
    {"Clean", "@MSG(a);@DELETE(src/a.txt);", "message: a\nwould delete src/a.txt\n", 0},
    {"UnknownCommand", "@MSG(a);@FROB(x);@DELETE(src/a.txt);",
     "message: a\nmessage: Unknown Command (FROB)\\n\\rAt - Line (1)\n", 3},
    {"NumberTheEngineRefuses", "@SLEEP(5s);@DELETE(src/a.txt);",
     "message: Conversion Error @ Line: 0\\n\\r@SLEEP(5s)\n", 3},
    {"UnknownVariableAndTheRunGoesOn", "@VAR(x, 1);@DELETE(src/a.txt);",
     "message: Unknown Var - x\nwould delete src/a.txt\n", 3},
    {"LzmaIntoAMissingFolder", "@LZMA(src/a.txt, nowhere/a.lzma);@DELETE(src/a.txt);@MSG(done);",
     "would fail: Unable to create file \"nowhere/a.lzma\": No such file or directory\n", 1},
    {"LzmaOntoAFolder", "@LZMA(src/a.txt, dst);@MSG(done);",
     "would fail: Unable to create file \"dst\": Is a directory\n", 1},
    {"LzmaOverAWriteProtectedFile", "@LZMA(src/a.txt, src/ro.txt);@MSG(done);",
     "would fail: Unable to create file \"src/ro.txt\": Permission denied\n", 1},
    {"RunOfAMissingProgram", "@MSG(a);@RUN(belfrey-no-such-program, x y);@MSG(after);",
     "message: a\nwould fail: Failed to execute belfrey-no-such-program \"x y\" : 2\n", 1},
    {"RunOfAFileThatMayNotRun", "@RUN(./items.txt, x);@MSG(after);",
     "would fail: Failed to execute ./items.txt x : 13\n", 1},
    {"RunOfNothing", "@MSG(before);@RUN(, x);@MSG(after);",
     "message: before\nwould fail: Cannot execute empty command-line\n", 1},
};

class DryRunEnd : public ::testing::TestWithParam<EndCase>
{
};

// The dry run and the real run, each on a fresh copy of the same world: the dry run stops where the real one
// stops, says why in the real run's words, and exits with the real run's status, changing nothing.
TEST_P(DryRunEnd, StopsAndExitsAsTheRealRun)
{
    const EndCase& c = GetParam();
    TempDir dry;
    MakeWorld(dry);
    WriteFile(dry / "job.bfScript", c.script);
    const auto before = LookAt(dry / "work");
    const Outcome said = RunBelfrey(dry, "--dry-run ../job.bfScript");
    EXPECT_EQ(said.out, c.out);
    EXPECT_EQ(said.err, "");
    EXPECT_EQ(said.status, c.status);
    EXPECT_EQ(LookAt(dry / "work"), before);

    TempDir real;
    MakeWorld(real);
    WriteFile(real / "job.bfScript", c.script);
    const Outcome done = RunBelfrey(real, "--console ../job.bfScript");
    EXPECT_EQ(done.status, c.status) << done.out << done.err;
    const std::string wouldFail = "would fail: ";
    const size_t failure = said.out.find(wouldFail);
    if (failure != std::string::npos) {
        EXPECT_EQ("error: " + said.out.substr(failure + wouldFail.size()), done.err);
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, DryRunEnd, ::testing::ValuesIn(kEndCases),
                         [](const ::testing::TestParamInfo<EndCase>& param) { return param.param.name; });

// The list editor's "Preview Selected": an inline script, a script file and a document entry, nothing done.
TEST(ListPreview, EntriesOfEveryKindChangeNothing)
{
    TempDir dir;
    MakeWorld(dir);
    const std::string w = dir / "work";
    WriteFile(dir / "job.bfScript", "@DIRMASTER(" + w + "/empty, " + w + "/dst);\r\n");
    const auto before = LookAt(w);
    belfrey::LinuxPlatform platform;
    const std::string text = belfrey::PreviewCommandList(
        platform, {"@MSG(hi);@DELETE(" + w + "/src/a.txt);", dir / "job.bfScript", w + "/chime.wav", w + "/missing"});
    EXPECT_EQ(text.rfind("message: hi\nwould delete " + w + "/src/a.txt\n", 0), 0u) << text;
    EXPECT_NE(text.find("would delete " + w + "/dst/newer.txt\n"), std::string::npos) << text;
    EXPECT_NE(text.find("would open " + w + "/chime.wav\nmass deletion: DIRMASTER would delete all 4 files of " + w
                        + "/dst\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("missing"), std::string::npos) << text;
    EXPECT_EQ(LookAt(w), before);
}

// The list editor's preview stops where the real run of the list would: at the entry whose failure escapes.
TEST(ListPreview, StopsWhereTheRealRunWould)
{
    TempDir dir;
    MakeWorld(dir);
    const std::string w = dir / "work";
    belfrey::LinuxPlatform platform;
    const std::string text = belfrey::PreviewCommandList(
        platform, {"@MSG(hi);@RUN(" + w + "/nowhere/tool, x);@MSG(not this);", "@DELETE(" + w + "/src/a.txt);"});
    EXPECT_EQ(text, "message: hi\nwould fail: Failed to execute " + w + "/nowhere/tool x : 2\n");
}

// What the check finds and its exit statuses on scripts are script cases (tests/cases/check_*); here the
// command line it refuses.
TEST(Check, MissingFileAndUsage)
{
    TempDir dir;
    MakeWorld(dir);
    WriteFile(dir / "clean.bfScript", "// fine;\r\n@MSG(a);\r\n");
    Outcome outcome = RunBelfrey(dir, "--check ../missing.bfScript");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("missing.bfScript"), std::string::npos);
    for (const char* usage : {"--check", "--check a.bfScript b.bfScript", "--check list.cmdLst", "--dry-run",
                              "--check --dry-run ../clean.bfScript"}) {
        outcome = RunBelfrey(dir, usage);
        EXPECT_EQ(outcome.status, 2) << usage;
        EXPECT_NE(outcome.err.find("Try 'belfrey --help'"), std::string::npos) << usage;
    }
}

} // namespace
