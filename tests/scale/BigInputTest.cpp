// Big inputs, run as a user runs them: a script of a million lines and a tree of 200 000 files through
// DIRSYNC, FILELISTSCAN and ZIPDIR, each checked whole afterwards. The commands hold a script's text and
// a tree's names in memory, so the peak memory of the process that did the work grows with the input; it
// is held to a few hundred bytes per line or file. Long: CTest label "long".
#include "ProgramRun.h"
#include "ScaleSupport.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>

namespace belfrey::test {
namespace {

constexpr long kMiB = 1024; // ru_maxrss counts KiB

struct ProgramRun
{
    int status = -1;
    long peakKiB = 0; // the child's own peak resident memory
    std::string out;
};

// Runs `belfrey --console script` in folder with a home of the folder's own and no display; standard output
// is collected, the peak memory taken from the child's own resource usage.
ProgramRun RunConsole(const std::string& folder, const std::string& script)
{
    ProgramRun run;
    const std::string outFile = folder + "/console.out";
    const pid_t child = fork();
    if (child == 0) {
        if (!EnterPrivateHome({folder, "", "", {}}) || !freopen(outFile.c_str(), "w", stdout))
            _exit(127);
        execl(BELFREY_EXECUTABLE, BELFREY_EXECUTABLE, "--console", script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) { }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKiB = usage.ru_maxrss;
    run.out = ReadFile(outFile);
    std::remove(outFile.c_str());
    return run;
}

void Report(const std::string& what, long peakKiB)
{
    std::printf("[ figures  ] %s: peak memory %.1f MiB\n", what.c_str(), static_cast<double>(peakKiB) / kMiB);
    std::fflush(stdout);
}

// A million lines, one statement each: list items, variables, expansion, line comments, block comments,
// blank lines and blank statements; at the end the lists are saved and the last value shown.
TEST(BigScript, AMillionLinesRunThroughInBoundedMemory)
{
    TempDir dir;
    constexpr int kLines = 1000000;
    {
        std::ofstream script(dir / "big.bfScript", std::ios::binary);
        for (int i = 0; i < kLines - 1; ++i) {
            const std::string n = std::to_string(i);
            switch (i % 10) {
            case 0:
                script << "@LISTADD(1, item " << n << ");\r\n";
                break;
            case 1:
                script << "@VAR(2, value " << n << ");\r\n";
                break;
            case 2:
                script << "// a comment, line " << n << ";\r\n";
                break;
            case 3:
                script << "\r\n";
                break;
            case 4:
                script << "/* a block comment starts at " << n << ";\r\n";
                break;
            case 5:
                script << "@MSG(never shown " << n << ");\r\n";
                break;
            case 6:
                script << "and ends at " << n << " */;\r\n";
                break;
            case 7:
                script << "@VAR(3, {QUOTE}$2{QUOTE});\r\n";
                break;
            case 8:
                script << "@LISTADD(4, $3);\r\n";
                break;
            default:
                script << "   ;   \r\n";
                break;
            }
        }
        script << "@LISTSAVE(1, items.txt);@LISTSAVE(4, quoted.txt);@MSG(last: $2);\r\n";
        ASSERT_TRUE(script.good());
    }
    const ProgramRun run = RunConsole(dir.Path(), "big.bfScript");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "message: last: value " + std::to_string(kLines - 9) + "\n");
    std::string items;
    std::string quoted;
    for (int i = 0; i < kLines - 1; i += 10) {
        items += "item " + std::to_string(i) + "\r\n";
        quoted += "\"value " + std::to_string(i + 1) + "\"\r\n";
    }
    EXPECT_TRUE(ReadFile(dir / "items.txt") == items) << "items.txt differs";
    EXPECT_TRUE(ReadFile(dir / "quoted.txt") == quoted) << "quoted.txt differs";
    Report("1 000 000-line script (" + std::to_string(ReadFile(dir / "big.bfScript").size() >> 20) + " MiB)",
           run.peakKiB);
    // about five times the script's size: its text, and its statements cut apart
    EXPECT_LT(run.peakKiB, 160 * kMiB);
}

// What a test knows of each file of a tree: its content, modification second and inode.
struct FileState
{
    std::string content;
    time_t modified = 0;
    ino_t inode = 0;
    bool operator==(const FileState& other) const
    {
        return content == other.content && modified == other.modified && inode == other.inode;
    }
};
using Snapshot = std::map<std::string, FileState>;

void SnapshotAt(const std::string& root, const std::string& relative, Snapshot& snapshot)
{
    for (const std::string& name : FolderEntries(root + "/" + relative)) {
        const std::string path = relative.empty() ? name : relative + "/" + name;
        struct stat info;
        ASSERT_EQ(lstat((root + "/" + path).c_str(), &info), 0) << path;
        if (S_ISDIR(info.st_mode)) {
            SnapshotAt(root, path, snapshot);
        } else {
            snapshot[path] = FileState {ReadFile(root + "/" + path), info.st_mtim.tv_sec, info.st_ino};
        }
    }
}

Snapshot Take(const std::string& root)
{
    Snapshot snapshot;
    SnapshotAt(root, "", snapshot);
    return snapshot;
}

// The files in both snapshots whose content, time or inode differ, and those only one has, as a short text.
std::string Differences(const Snapshot& a, const Snapshot& b, bool compareInodes)
{
    std::string text;
    size_t count = 0;
    auto note = [&](const std::string& line) {
        if (++count <= 10)
            text += "  " + line + "\n";
    };
    for (const auto& [path, state] : a) {
        const auto other = b.find(path);
        if (other == b.end())
            note("only in the first: " + path);
        else if (state.content != other->second.content || state.modified != other->second.modified
                 || (compareInodes && state.inode != other->second.inode))
            note("differs: " + path);
    }
    for (const auto& [path, state] : b) {
        if (!a.count(path))
            note("only in the second: " + path);
    }
    return count == 0 ? std::string() : std::to_string(count) + " differences\n" + text;
}

constexpr int kFolders = 200;
constexpr int kFilesPerFolder = 1000;

// The content of the file at name: its name for every fiftieth file, nothing for the others. A file with
// content takes a block of the disk, and on a file system mounted with "discard" each freed block costs a
// request to the device, so a tree of 200 000 blocks takes a quarter of an hour to delete.
std::string ContentOf(const std::string& name, int index)
{
    return index % 50 == 0 ? name + "\n" : std::string();
}

// 200 000 small files in 200 folders, a tenth of each folder's files one level deeper, each with an even
// modification second of its own.
std::vector<std::string> MakeBigTree(const std::string& root)
{
    std::vector<std::string> files;
    files.reserve(kFolders * kFilesPerFolder);
    for (int f = 0; f < kFolders; ++f) {
        char folder[32];
        std::snprintf(folder, sizeof folder, "folder %03d", f);
        MakeFolders(root + "/" + folder + "/sub");
        for (int i = 0; i < kFilesPerFolder; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "%s%s/file-%04d.txt", folder, i % 10 == 0 ? "/sub" : "", i);
            const std::string path = root + "/" + name;
            const std::string content = ContentOf(name, i);
            const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            EXPECT_GE(out, 0) << path;
            EXPECT_EQ(write(out, content.data(), content.size()), static_cast<ssize_t>(content.size()));
            const struct timespec times[2] = {{1600000000, 0}, {1600000000 + 2 * (i % 500), 0}};
            futimens(out, times);
            close(out);
            files.push_back(name);
        }
    }
    return files;
}

// DIRSYNC of 200 000 files: a first copy into an empty destination, a run with nothing to do that touches
// no file, and a run after a few files changed on either side and a few were added on either side, which
// copies those and no other. The trees are compared whole after each run.
TEST(BigTree, DirSyncCopiesEverythingThenNothingThenWhatChanged)
{
    TempDir dir;
    const std::string src = dir / "src";
    const std::string dst = dir / "dst";
    MakeBigTree(src);
    WriteFile(dir / "sync.bfScript", "@DIRSYNC(" + src + ", " + dst + ");\r\n");

    ProgramRun run = RunConsole(dir.Path(), "sync.bfScript");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    Report("DIRSYNC, first copy of 200 000 files", run.peakKiB);
    EXPECT_LT(run.peakKiB, 200 * kMiB);
    Snapshot source = Take(src);
    Snapshot destination = Take(dst);
    ASSERT_EQ(source.size(), static_cast<size_t>(kFolders * kFilesPerFolder));
    EXPECT_EQ(Differences(source, destination, false), "");

    run = RunConsole(dir.Path(), "sync.bfScript");
    EXPECT_EQ(run.status, 0);
    Report("DIRSYNC, nothing to do", run.peakKiB);
    EXPECT_LT(run.peakKiB, 200 * kMiB);
    EXPECT_EQ(Differences(Take(src), source, true), "") << "the source";
    EXPECT_EQ(Differences(Take(dst), destination, true), "") << "the destination";

    // a few changes on each side, each newer than the other side's copy
    const char* const changedInSource[]
        = {"folder 000/file-0001.txt", "folder 099/sub/file-0500.txt", "folder 199/file-0999.txt"};
    const char* const changedInDestination[] = {"folder 001/file-0002.txt", "folder 150/sub/file-0010.txt"};
    for (const char* name : changedInSource) {
        WriteFile(src + "/" + name, "changed in the source");
        SetModified(src + "/" + name, 1700000000);
    }
    for (const char* name : changedInDestination) {
        WriteFile(dst + "/" + name, "changed in the destination");
        SetModified(dst + "/" + name, 1700000000);
    }
    // on even seconds, which the copies keep as they are
    WriteFile(src + "/folder 007/new in the source.txt", "new here");
    SetModified(src + "/folder 007/new in the source.txt", 1700000002);
    MakeFolders(dst + "/new folder");
    WriteFile(dst + "/new folder/new in the destination.txt", "new there");
    SetModified(dst + "/new folder/new in the destination.txt", 1700000004);
    source = Take(src);
    destination = Take(dst);

    run = RunConsole(dir.Path(), "sync.bfScript");
    EXPECT_EQ(run.status, 0);
    Report("DIRSYNC, a few changes", run.peakKiB);
    EXPECT_LT(run.peakKiB, 200 * kMiB);
    const Snapshot sourceAfter = Take(src);
    const Snapshot destinationAfter = Take(dst);
    EXPECT_EQ(Differences(sourceAfter, destinationAfter, false), "");
    EXPECT_EQ(sourceAfter.size(), static_cast<size_t>(kFolders * kFilesPerFolder + 2));
    for (const char* name : changedInSource)
        EXPECT_EQ(destinationAfter.at(name).content, "changed in the source") << name;
    for (const char* name : changedInDestination)
        EXPECT_EQ(sourceAfter.at(name).content, "changed in the destination") << name;
    // every other file kept its inode on both sides: nothing else was copied
    size_t untouched = 0;
    for (const auto& [path, state] : source) {
        if (destination.count(path) && sourceAfter.at(path).inode == state.inode
            && destinationAfter.at(path).inode == destination.at(path).inode)
            ++untouched;
    }
    EXPECT_EQ(untouched, static_cast<size_t>(kFolders * kFilesPerFolder - 5));
}

// FILELISTSCAN lists every one of 200 000 files once; ZIPDIR packs every one, and Python's zipfile reads
// each entry back whole.
TEST(BigTree, FileListScanAndZipDirTakeEveryFile)
{
    TempDir dir;
    const std::string src = dir / "src";
    std::vector<std::string> files = MakeBigTree(src);
    size_t totalBytes = 0;
    for (size_t i = 0; i < files.size(); ++i)
        totalBytes += ContentOf(files[i], static_cast<int>(i % kFilesPerFolder)).size();
    std::sort(files.begin(), files.end());

    // in a child of its own, so that its peak is the scan's; the list is compared there as well
    const std::string scanned = RunInChild([&] {
        RecordingHost host;
        FakePlatform platform;
        Engine engine(host, platform, BuiltinCommands());
        const std::string failure
            = RunCatchingFailures([&] { engine.ExecuteScript("@FILELISTSCAN(" + src + ", *.*, r);"); });
        struct rusage usage = {};
        getrusage(RUSAGE_SELF, &usage);
        StringList listed = engine.FileList;
        std::sort(listed.begin(), listed.end());
        bool same = listed.size() == files.size();
        for (size_t i = 0; same && i < listed.size(); ++i)
            same = listed[i] == src + "/" + files[i];
        return failure + (same ? "same" : "different") + " " + std::to_string(listed.size()) + " "
            + std::to_string(usage.ru_maxrss);
    });
    long scanPeak = 0;
    char verdict[16] = {};
    size_t count = 0;
    ASSERT_EQ(std::sscanf(scanned.c_str(), "%15s %zu %ld", verdict, &count, &scanPeak), 3) << scanned;
    EXPECT_STREQ(verdict, "same");
    EXPECT_EQ(count, files.size());
    Report("FILELISTSCAN of 200 000 files", scanPeak);
    EXPECT_LT(scanPeak, 100 * kMiB);

    WriteFile(dir / "zip.bfScript", "@ZIPDIR(" + src + "/, " + dir.Path() + "/all.zip, r);\r\n");
    const ProgramRun run = RunConsole(dir.Path(), "zip.bfScript");
    EXPECT_EQ(run.status, 0);
    Report("ZIPDIR of 200 000 files", run.peakKiB);
    EXPECT_LT(run.peakKiB, 200 * kMiB);
    int status = 0;
    const std::string counted
        = RunCommand("/usr/bin/python3 '" + ZipEntriesScript() + "' count '" + dir / "all.zip" + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << counted;
    EXPECT_EQ(counted, std::to_string(files.size()) + " " + std::to_string(totalBytes) + "\n");
    std::string output;
    EXPECT_TRUE(UnzipTestsWhole(dir / "all.zip", &output))
        << output.substr(output.size() > 2000 ? output.size() - 2000 : 0);
}

} // namespace
} // namespace belfrey::test
