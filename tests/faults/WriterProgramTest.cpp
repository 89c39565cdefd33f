// The writers of the real program seen from outside: the permissions of a new archive, what becomes of a
// link that stands at an output's name, a change made to a file while it is being rewritten, and the order
// in which a durable write reaches the disk and takes its name. The program runs with a small library
// preloaded (WriteCallRecorder) that records those calls and can hold it at a chosen open.
#include "ProgramRun.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace belfrey::test {
namespace {

// The folder's own path, links resolved: it is compared with what /proc says of open files.
std::string RealPath(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    const std::string result = resolved ? resolved : path;
    std::free(resolved);
    return result;
}

// A private home for the program, with the files of a test in its folder "w".
class Workspace
{
public:
    Workspace()
        : m_root(RealPath(m_dir.Path()))
    {
        ::mkdir(W().c_str(), 0755);
    }
    std::string W() const { return m_root + "/w"; }
    std::string operator/(const std::string& name) const { return W() + "/" + name; }
    const std::string& Root() const { return m_root; }

    // Runs the script with the umask 022 and the variables given.
    ProgramOutcome Run(const std::string& script, std::vector<std::pair<std::string, std::string>> environment = {})
    {
        WriteFile(m_root + "/job.bfScript", script);
        return RunProgram(BELFREY_EXECUTABLE, {m_root, "", "", std::move(environment)}, "--console job.bfScript",
                          "umask 022");
    }

private:
    TempDir m_dir;
    std::string m_root;
};

std::string Replace(std::string text, const std::string& mark, const std::string& value)
{
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
        text.replace(at, mark.size(), value);
    return text;
}

std::string Quoted(const std::string& path)
{
    return "'" + path + "'";
}

std::string ModeText(const std::string& path)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
        return "missing";
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return text;
}

std::string KindOf(const std::string& path)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
        return "missing";
    return S_ISLNK(info.st_mode) ? "link" : S_ISREG(info.st_mode) ? "file" : "other";
}

TEST(NewArchive, IsAsPrivateAsItsSource)
{
    struct Case
    {
        mode_t source;
        const char* archive; // under the umask 022
    };
    const Case cases[] = {{0600, "0600"}, {0640, "0640"}, {0644, "0644"}, {0666, "0644"}, {0660, "0640"}};
    Workspace w;
    std::string script;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        char name[16];
        std::snprintf(name, sizeof name, "a%03o", static_cast<unsigned>(c.source));
        WriteFile(w / name, "private text\n");
        ASSERT_EQ(::chmod((w / name).c_str(), c.source), 0);
        script += "@GZIP(" + (w / name) + ", " + (w / name) + "-out.gz);";
        script += "@LZMA(" + (w / name) + ", " + (w / name) + ".zma);";
        expected.push_back(std::string(name) + "-out.gz " + c.archive);
        expected.push_back(std::string(name) + ".zma " + c.archive);
    }
    const ProgramOutcome outcome = w.Run(script);
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    std::vector<std::string> modes;
    for (const Case& c : cases) {
        char name[16];
        std::snprintf(name, sizeof name, "a%03o", static_cast<unsigned>(c.source));
        modes.push_back(std::string(name) + "-out.gz " + ModeText(w / name + "-out.gz"));
        modes.push_back(std::string(name) + ".zma " + ModeText(w / name + ".zma"));
    }
    EXPECT_EQ(modes, expected);
    EXPECT_EQ(RunCommand("gzip -dc " + Quoted(w / "a600-out.gz")), "private text\n");
}

// A link at the name a writer makes its output under (GZIP's "<file>.gz", an archive's name) gives way to
// the new file; the older archive it names keeps every byte.
TEST(LinkAtAnOutputName, IsReplacedAndWhatItNamesIsLeftAlone)
{
    Workspace w;
    ::mkdir((w / "arch").c_str(), 0755);
    WriteFile(w / "app.log", "today's lines\n");
    const std::string older = Noise(3000, 7);
    for (const char* archive : {"arch/2024.gz", "arch/2024.zip", "arch/2024.zma"})
        WriteFile(w / archive, older);
    ASSERT_EQ(::symlink("arch/2024.gz", (w / "app.log.gz").c_str()), 0);
    ASSERT_EQ(::symlink("arch/2024.zip", (w / "latest.zip").c_str()), 0);
    ASSERT_EQ(::symlink("arch/2024.zma", (w / "latest.zma").c_str()), 0);

    const ProgramOutcome outcome = w.Run(Replace("@GZIP($W/app.log, $W/out.gz);@ZIPFILE($W/app.log, $W/latest.zip);"
                                                 "@LZMA($W/app.log, $W/latest.zma);",
                                                 "$W", w.W()));
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;

    for (const char* archive : {"arch/2024.gz", "arch/2024.zip", "arch/2024.zma"})
        EXPECT_TRUE(ReadFile(w / archive) == older) << archive << " was written through a link";
    EXPECT_EQ(KindOf(w / "app.log.gz"), "missing"); // renamed to out.gz
    EXPECT_EQ(KindOf(w / "out.gz"), "file");
    EXPECT_EQ(RunCommand("gzip -dc " + Quoted(w / "out.gz")), "today's lines\n");
    EXPECT_EQ(KindOf(w / "latest.zip"), "file");
    EXPECT_EQ(RunCommand("unzip -p " + Quoted(w / "latest.zip")), "today's lines\n");
    EXPECT_EQ(KindOf(w / "latest.zma"), "file");
    EXPECT_EQ(ReadFile(w / "latest.zma").compare(0, 4, std::string("ZMA\0", 4)), 0);
    EXPECT_EQ(ReadFile(w / "app.log"), "today's lines\n");
}

// A change the user makes to an archive while ZIPDIR rewrites it, made while the program is held at the
// open of one of the files it packs: the second open, since the first only looks for another program's lock.
// That the new archive is being written then is checked too: the program holds a file open in the folder
// that is neither the old archive nor a source.
struct Change
{
    const char* label;
    const char* command; // run on the archive, $A standing for it
    bool needsRoot;
    const char* check; // a command whose output shows the change
    const char* expected;
};

void PrintTo(const Change& c, std::ostream* os)
{
    *os << c.label;
}

// The process the recorder held, from its log.
std::string HeldProcess(const std::string& log)
{
    std::istringstream lines(ReadFile(log));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("hold\t", 0) == 0)
            return line.substr(5);
    }
    return "";
}

// Whether the process holds open a file in folder other than `old`: a new file it is writing.
bool WritesANewFileIn(const std::string& process, const std::string& folder, const std::string& old)
{
    if (process.empty())
        return false;
    const std::string fds = "/proc/" + process + "/fd";
    for (const std::string& fd : FolderEntries(fds)) {
        char target[4096];
        const ssize_t length = ::readlink((fds + "/" + fd).c_str(), target, sizeof target - 1);
        if (length < 0)
            continue;
        const std::string path(target, static_cast<size_t>(length));
        if (path.rfind(folder + "/", 0) == 0 && path.find('/', folder.size() + 1) == std::string::npos && path != old)
            return true;
    }
    return false;
}

class ChangeDuringRewrite : public testing::TestWithParam<Change>
{
};

TEST_P(ChangeDuringRewrite, Holds)
{
    const Change& change = GetParam();
    if (change.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to someone else";
    Workspace w;
    ::mkdir((w / "src").c_str(), 0755);
    WriteFile(w / "src/a.txt", "first\n");
    WriteFile(w / "src/b.txt", "second\n");
    const std::string script = "@ZIPDIR(" + (w / "src") + ", " + (w / "backup.zip") + ");";
    ProgramOutcome outcome = w.Run(script);
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    ASSERT_EQ(ModeText(w / "backup.zip"), "0644");

    const std::string fifo = w.Root() + "/hold.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string log = w.Root() + "/calls.log";
    std::atomic<bool> ended {false};
    std::thread program([&] {
        outcome = w.Run(script,
                        {{"LD_PRELOAD", WRITE_CALL_RECORDER},
                         {"BELFREY_CALL_LOG", log},
                         {"BELFREY_HOLD_AT", w / "src/a.txt"},
                         {"BELFREY_HOLD_OPEN", "2"},
                         {"BELFREY_HOLD_FIFO", fifo}});
        ended = true;
        // a program that never came to the open must not leave the test waiting at the pipe
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader >= 0)
            ::close(reader);
    });
    // opens once the held program waits at the pipe (or once it has ended without)
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    const bool held = !ended;
    const bool writing = held && WritesANewFileIn(HeldProcess(log), w.W(), w / "backup.zip");
    if (held)
        RunCommand(Replace(change.command, "$A", Quoted(w / "backup.zip")));
    if (writer >= 0)
        ::close(writer);
    program.join();
    ASSERT_TRUE(held) << "the program never opened a.txt twice";
    ASSERT_TRUE(writing) << "the program was held before it wrote the new archive";
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;

    EXPECT_EQ(RunCommand("unzip -Z1 " + Quoted(w / "backup.zip") + " | sort"), "src/a.txt\nsrc/b.txt\n");
    EXPECT_EQ(RunCommand(Replace(change.check, "$A", Quoted(w / "backup.zip"))), change.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, ChangeDuringRewrite,
    testing::Values(Change {"Mode", "chmod 600 $A", false, "stat -c %a $A", "600\n"},
                    Change {"AccessControlList", "setfacl -m u:65534:r $A", false,
                            "getfacl --omit-header --numeric $A 2>/dev/null | grep '^user:65534'", "user:65534:r--\n"},
                    Change {"Owner", "chown 1234:2345 $A", true, "stat -c %u:%g $A", "1234:2345\n"}),
    [](const testing::TestParamInfo<Change>& param) { return std::string(param.param.label); });

// One recorded call of the program.
struct Call
{
    std::string kind; // "fsync", "rename" or "link"
    std::string what; // fsync: "file" or "folder"
    std::string inode; // fsync
    std::string path; // fsync: the file's; rename and link: the new name
};

std::vector<Call> ReadCalls(const std::string& log)
{
    std::vector<Call> calls;
    std::istringstream lines(ReadFile(log));
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, '\t'))
            fields.push_back(field);
        if (fields.size() == 4 && fields[0] == "fsync")
            calls.push_back({"fsync", fields[1], fields[2], fields[3]});
        else if (fields.size() == 3 && fields[0] == "rename")
            calls.push_back({"rename", "", "", fields[2]});
        else if (fields.size() == 2 && fields[0] == "link")
            calls.push_back({"link", "", "", fields[1]});
    }
    return calls;
}

// What is wrong with the way the file at path was written, "" when nothing: its content must reach the disk
// before the file takes the name, and the folder's entry after that.
std::string OrderFault(const std::vector<Call>& calls, const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return "not written";
    const std::string inode = std::to_string(static_cast<unsigned long long>(info.st_ino));
    const std::string folder = path.substr(0, path.rfind('/'));
    size_t named = calls.size();
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].kind != "fsync" && calls[i].path == path)
            named = i;
    }
    if (named == calls.size())
        return "never named";
    bool contentSynced = false;
    for (size_t i = 0; i < named; ++i)
        contentSynced
            = contentSynced || (calls[i].kind == "fsync" && calls[i].what == "file" && calls[i].inode == inode);
    // the folder's sync belongs to this write when it comes before the next write's first step
    bool folderSynced = false;
    for (size_t i = named + 1; i < calls.size() && !folderSynced; ++i) {
        if (calls[i].kind != "fsync" || calls[i].what != "folder")
            break;
        folderSynced = calls[i].path == folder;
    }
    if (!contentSynced)
        return "content not synced before the name";
    return folderSynced ? "" : "folder not synced after the name";
}

TEST(DurableWrite, ContentReachesTheDiskBeforeTheNameAndTheFolderAfter)
{
    Workspace w;
    WriteFile(w / "a.txt", "packed text\n");
    WriteFile(w / "settings.ini", "[S]\r\nk=old\r\n");
    WriteFile(w / "list.txt", "old\r\n");
    WriteFile(w / "a.zip", "an older archive");
    const std::string log = w.Root() + "/calls.log";
    const ProgramOutcome outcome = w.Run(Replace("@INIWRITE(new, $W/settings.ini, S, k);@INIWRITE(v, $W/new.ini, S, k);"
                                                 "@LISTADD(1, x);@LISTSAVE(1, $W/list.txt);@LISTSAVE(1, $W/new.txt);"
                                                 "@ZIPFILE($W/a.txt, $W/a.zip);@LZMA($W/a.txt, $W/a.zma);",
                                                 "$W", w.W()),
                                         {{"LD_PRELOAD", WRITE_CALL_RECORDER}, {"BELFREY_CALL_LOG", log}});
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_EQ(ReadFile(w / "settings.ini"), "[S]\r\nk=new\r\n\r\n");
    const std::vector<Call> calls = ReadCalls(log);
    std::vector<std::string> faults;
    for (const char* name : {"settings.ini", "new.ini", "list.txt", "new.txt", "a.zip", "a.zma"}) {
        const std::string fault = OrderFault(calls, w / name);
        if (!fault.empty())
            faults.push_back(std::string(name) + ": " + fault);
    }
    EXPECT_EQ(faults, std::vector<std::string>()) << ReadFile(log);
}

} // namespace
} // namespace belfrey::test
