// StartProcess, OpenDocument and ShellVerb start real programs: a recorder of our own that writes the
// argument vector it received, and fake xdg-open / lp scripts first on PATH that log their arguments.
#include "Scoped.h"
#include "TestSupport.h"
#include "platform/linux/LinuxPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace belfrey {
namespace {

using test::Exists;
using test::ReadFile;
using test::ScopedEnvironment;
using test::TempDir;
using test::WriteFile;
using Lines = std::vector<std::string>;

// Apart from checks of returned error numbers, the tests make a started program leave a file
// behind and compare its lines with what the call should have caused. The base fixture puts the
// record's path in the environment, where the child finds it; Run starts a command line, waits for
// the file and parses it into a Recorded. The desktop fixture adds scripts that append to one log,
// and LogAfter decides when that log is complete. Children run in their own time, so waits poll
// against a deadline, and an old record must be deleted before the next start.
bool WaitFor(const std::string& path, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The file is looked for before the clock is read, so one that is already there gives true
    // even with a timeout of zero.
    while (!Exists(path)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// One report of the recorder, kept as its "key=value" lines in the order they were written.
struct Recorded
{
    std::string Value(const std::string& key) const
    {
        // The "=" belongs to the prefix, so asking for "arg" does not match the line "argc=1". The
        // first matching line wins.
        const std::string prefix = key + "=";
        for (const std::string& line : lines)
            if (line.compare(0, prefix.size(), prefix) == 0)
                return line.substr(prefix.size());
        // A marker instead of "" keeps a key that was never reported apart from one with an empty
        // value, and names the key in the failure message.
        return "<missing " + key + ">";
    }
    std::vector<std::string> Arguments() const
    {
        std::vector<std::string> arguments;
        // A bare "arg=" line gives an empty argument, which the test of the cutting rules relies
        // on. "argc=1" differs at the fourth character and is left out.
        for (const std::string& line : lines)
            if (line.compare(0, 4, "arg=") == 0)
                arguments.push_back(line.substr(4));
        return arguments;
    }
    std::vector<std::string> lines;
};

Recorded ReadRecord(const std::string& path)
{
    Recorded record;
    const std::string text = ReadFile(path);
    size_t start = 0;
    // Only text closed by a newline becomes a line: "argc=1\narg=x" gives just "argc=1".
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        record.lines.push_back(text.substr(start, end - start));
    return record;
}

std::string CurrentFolder()
{
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

// Gives the one-letter state of a process from /proc, such as "Z" for a zombie, or "" when no stat
// text could be read, as after the process is gone.
std::string ProcessState(long pid)
{
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The program name stands in parentheses and may itself hold spaces or ")", so the search runs
    // from the end. In "12 (a) b) Z 1" the last ")" is followed by a space and then the state, two
    // characters on.
    const size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() ? "" : stat.substr(paren + 2, 1);
}

// The mode is set after writing because chmod, unlike file creation, is not cut down by the umask.
// A failed ASSERT here leaves only this helper; the calling test goes on.
void MakeExecutable(const std::string& path, const std::string& content)
{
    WriteFile(path, content);
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

// Ignores SIGPIPE, as the program does, for one test.
class SigpipeIgnored
{
public:
    SigpipeIgnored()
    {
        // The empty braces zero the structure, so no flags are set and no further signals are
        // blocked.
        struct sigaction ignore
        {
        };
        ignore.sa_handler = SIG_IGN;
        // The old disposition is stored in the same call that replaces it, ready for the
        // destructor. An ignored signal stays ignored across exec, which is why a started program
        // could inherit it.
        sigaction(SIGPIPE, &ignore, &m_previous);
    }
    ~SigpipeIgnored() { sigaction(SIGPIPE, &m_previous, nullptr); }
    SigpipeIgnored(const SigpipeIgnored&) = delete;
    SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;

private:
    struct sigaction m_previous
    {
    };
};

// What a started program should hold: the standard descriptors this process has (a hidden one gets
// /dev/null as input and output whatever they were here), nothing more.
std::string StandardDescriptors(bool hidden)
{
    std::string list;
    for (int fd = 0; fd <= 2; ++fd) {
        // F_GETFD fails with -1 on a closed descriptor. With standard error closed, a hidden
        // program is expected to hold "0,1"; with all three open, any program should hold "0,1,2".
        if ((hidden && fd < 2) || fcntl(fd, F_GETFD) != -1)
            list += (list.empty() ? "" : ",") + std::to_string(fd);
    }
    return list;
}

// Gives each test its own folder with an empty "bin" for programs and "work" as the current
// folder, so a stray file made by a shell would show up in "work".
class PlatformProcessTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The path must be in the environment before a start, since the child takes its copy of
        // the environment then.
        m_log = m_dir / "argv.log";
        m_env.Set("BELFREY_ARGV_LOG", m_log);
        ASSERT_EQ(mkdir((m_dir / "bin").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((m_dir / "work").c_str(), 0755), 0);
        // Read before the folder changes, so that TearDown can go back to it.
        m_oldFolder = CurrentFolder();
        ASSERT_TRUE(m_platform.SetCurrentFolder(m_dir / "work"));
    }
    // Runs before the members are destroyed, so the process has left the test's folder by the time
    // m_dir goes.
    void TearDown() override { ASSERT_TRUE(m_platform.SetCurrentFolder(m_oldFolder)); }

    // Starts the command line and waits for the recorder's report.
    Recorded Run(const std::string& commandLine, bool hidden)
    {
        // EXPECT is used because ASSERT cannot return from a function with a result. After a
        // failed start the wait still runs to its deadline.
        EXPECT_EQ(m_platform.StartProcess(commandLine, hidden), 0) << commandLine;
        EXPECT_TRUE(WaitFor(m_log)) << "the recorder never reported: " << commandLine;
        return ReadRecord(m_log);
    }

    TempDir m_dir;
    ScopedEnvironment m_env;
    LinuxPlatform m_platform;
    std::string m_log;
    std::string m_oldFolder;
};

// Double quotes group words, a backslash before a quote makes it literal, and "" is an argument of
// its own. Single quotes, ";", "$(", backticks and "*" mean nothing special: "$(touch pwned2)" is
// simply cut at its space into "$(touch" and "pwned2)".
TEST_F(PlatformProcessTest, ProgramReceivesTheArgumentsCutByWindowsRules)
{
    const std::string recorder = ARGV_RECORDER;
    const Recorded record = Run('"' + recorder
                                    + "\" plain \"with space\" a;b \"x; touch pwned1\" $(touch pwned2) `touch pwned3` "
                                      "'q r' \"say \\\"hi\\\"\" \"\" *",
                                false);
    const std::vector<std::string> expected {recorder,  "plain",      "with space", "a;b",     "x; touch pwned1",
                                             "$(touch", "pwned2)",    "`touch",     "pwned3`", "'q",
                                             "r'",      "say \"hi\"", "",           "*"};
    EXPECT_EQ(record.Arguments(), expected);
    // The child runs in "work", so a shell carrying out one of the touch commands would leave its
    // file there. The names with a trailing ")" or backtick cover a shell that got the pieces
    // already cut.
    for (const char* name : {"pwned1", "pwned2)", "pwned2", "pwned3", "pwned3`"})
        EXPECT_FALSE(Exists(m_dir / ("work/" + std::string(name)))) << name;
}

TEST_F(PlatformProcessTest, FindsTheProgramOnPathEvenWithShellCharactersInItsName)
{
    const std::string name = "rec; touch pwned $(touch pwned2) x";
    // A link gives the recorder a name that a shell would take for several commands. The quotes in
    // the command line keep its spaces from cutting it.
    ASSERT_EQ(symlink(ARGV_RECORDER, (m_dir / "bin/" + name).c_str()), 0);
    m_env.Set("PATH", m_dir / "bin" + ":" + std::getenv("PATH"));
    const Recorded record = Run("\"" + name + "\" one", false);
    // The program sees the name as it was typed, not the path found for it on PATH.
    EXPECT_EQ(record.Arguments(), (std::vector<std::string> {name, "one"}));
    EXPECT_FALSE(Exists(m_dir / "work/pwned"));
    EXPECT_FALSE(Exists(m_dir / "work/pwned2"));
}

TEST_F(PlatformProcessTest, ChildInheritsEnvironmentAndCurrentFolder)
{
    m_env.Set("BELFREY_TEST_MARK", "marked value");
    ASSERT_EQ(mkdir((m_dir / "other").c_str(), 0755), 0);
    // The folder is changed after SetUp chose "work", so the record shows the folder current at
    // the time of the start.
    ASSERT_TRUE(m_platform.SetCurrentFolder(m_dir / "other"));
    const Recorded record = Run(ARGV_RECORDER, false);
    EXPECT_EQ(record.Value("mark"), "marked value");
    EXPECT_EQ(record.Value("cwd"), m_dir / "other");
    // The program name alone counts as one argument.
    EXPECT_EQ(record.Value("argc"), "1");
}

TEST_F(PlatformProcessTest, ShownChildKeepsOurSessionAndOutput)
{
    const Recorded record = Run(ARGV_RECORDER, false);
    EXPECT_EQ(record.Value("sid"), std::to_string(getsid(0)));
    char ours[PATH_MAX];
    const ssize_t n = readlink("/proc/self/fd/1", ours, sizeof ours);
    ASSERT_GT(n, 0);
    // readlink writes no terminating zero, so the text is built from the returned length.
    EXPECT_EQ(record.Value("stdout"), std::string(ours, static_cast<size_t>(n)));
}

TEST_F(PlatformProcessTest, HiddenChildGetsNullInputOutputAndItsOwnSession)
{
    const Recorded record = Run(std::string(ARGV_RECORDER) + " hidden", true);
    // The hidden flag replaces input and output even when this process has usable ones.
    EXPECT_EQ(record.Value("stdin"), "/dev/null");
    EXPECT_EQ(record.Value("stdout"), "/dev/null");
    EXPECT_EQ(record.Value("sid"), record.Value("pid")) << "a new session has the child as its leader";
    EXPECT_NE(record.Value("sid"), std::to_string(getsid(0)));
    EXPECT_EQ(record.Arguments(), (std::vector<std::string> {ARGV_RECORDER, "hidden"}));
}

// Descriptors the program holds without close-on-exec (a sound library's open WAV file, a pipe) and its
// ignored SIGPIPE must not reach anything it starts: RUN's programs, xdg-open or lp.
TEST_F(PlatformProcessTest, StartedProgramsGetOnlyTheStandardDescriptorsAndDefaultSignals)
{
    // With the recorder standing in for both desktop commands, these starts report their
    // descriptors and signals just as RUN's do.
    for (const char* name : {"xdg-open", "lp"})
        ASSERT_EQ(symlink(ARGV_RECORDER, (m_dir / "bin/" + name).c_str()), 0);
    m_env.Set("PATH", m_dir / "bin" + ":" + std::getenv("PATH"));
    WriteFile(m_dir / "sound.wav", "RIFF");
    const int held = open((m_dir / "sound.wav").c_str(), O_RDONLY);
    // A number below 3 would fall among the standard descriptors that StandardDescriptors counts,
    // and a leak could not be told apart.
    ASSERT_GE(held, 3);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const SigpipeIgnored sigpipeIgnored;

    const struct
    {
        const char* name;
        bool hidden;
        std::function<void()> start;
    } cases[] = {
        {"RUN", false, [&] { EXPECT_EQ(m_platform.StartProcess(ARGV_RECORDER, false), 0); }},
        {"RUN hidden", true, [&] { EXPECT_EQ(m_platform.StartProcess(ARGV_RECORDER, true), 0); }},
        {"open", false, [&] { m_platform.OpenDocument(m_dir / "sound.wav"); }},
        {"print", false, [&] { m_platform.ShellVerb("print", m_dir / "sound.wav"); }},
    };
    for (const auto& c : cases) {
        // Without this the wait would end at once on the record of the case before, and that case
        // would be checked twice.
        unlink(m_log.c_str());
        c.start();
        ASSERT_TRUE(WaitFor(m_log)) << c.name << ": the recorder never reported";
        const Recorded record = ReadRecord(m_log);
        EXPECT_EQ(record.Value("fds"), StandardDescriptors(c.hidden)) << c.name;
        EXPECT_EQ(record.Value("sigpipe"), "default") << c.name;
    }

    close(pipeEnds[0]);
    close(pipeEnds[1]);
    close(held);
}

// A child that has ended keeps its /proc entry in state "Z" until its parent waits for it. The
// ppid check proves that this process is the parent, and the test itself never waits, so the entry
// can only go if the platform collects it.
TEST_F(PlatformProcessTest, EndedChildIsReapedNotLeftAZombie)
{
    const Recorded record = Run(ARGV_RECORDER, false);
    const long pid = std::stol(record.Value("pid"));
    EXPECT_EQ(record.Value("ppid"), std::to_string(getpid()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string state;
    // An empty state means the entry is gone. Until then the loop repeats for up to ten seconds,
    // as the child may still be running after its report.
    while (!(state = ProcessState(pid)).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(state, "") << "process " << pid << " is still there in state " << state;
}

TEST_F(PlatformProcessTest, FailuresGiveTheErrorNumber)
{
    // Both ways of naming a program are tried: a bare name looked up on PATH, and a quoted path
    // with a slash in it.
    EXPECT_EQ(m_platform.StartProcess("belfrey-no-such-program-here x", false), ENOENT);
    EXPECT_EQ(m_platform.StartProcess("\"" + m_dir / "missing/prog\"", true), ENOENT);
    // The file exists but has no execute permission, which gives EACCES instead of ENOENT, for
    // root too.
    WriteFile(m_dir / "bin/not-executable", "#!/bin/sh\n");
    EXPECT_EQ(m_platform.StartProcess(m_dir / "bin/not-executable", false), EACCES);
    // A line that is empty or blank names no program. Only a nonzero result is asked for, not a
    // particular number.
    EXPECT_NE(m_platform.StartProcess("", false), 0);
    EXPECT_NE(m_platform.StartProcess("  \t ", false), 0);
}

// The forecast a dry run gives of a start is what the start then does: the same error where it fails, and a
// program that runs where it says 0. PATH is searched as the start searches it.
TEST_F(PlatformProcessTest, ForecastOfAStartIsWhatTheStartDoes)
{
    const std::string recorder = ARGV_RECORDER;
    ASSERT_EQ(symlink(recorder.c_str(), (m_dir / "bin/tool").c_str()), 0);
    // "here" lies in the current folder and not in "bin", so a bare "here" runs only when PATH
    // includes the current folder.
    ASSERT_EQ(symlink(recorder.c_str(), (m_dir / "work/here").c_str()), 0);
    WriteFile(m_dir / "bin/plain", "#!/bin/sh\n");
    ASSERT_EQ(mkdir((m_dir / "bin/folder").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((m_dir / "first").c_str(), 0755), 0);
    // Same name as the runnable link in "bin", but without execute permission, so the order of the
    // folders on PATH matters.
    WriteFile(m_dir / "first/tool", "#!/bin/sh\n");
    struct Case
    {
        std::string path; // "" leaves PATH unset
        std::string commandLine;
        int error;
        bool records; // the program started is the recorder
    };
    // With only "first" on PATH the refused match is reported as EACCES, although the search found
    // nothing to run; ENOENT is kept for names found nowhere. "bin/plain/x" gives ENOTDIR because
    // "plain" is a file, not a folder. With PATH unset, "sh" is still found in the default
    // folders.
    const Case cases[] = {
        {m_dir / "bin", "tool a", 0, true},
        {m_dir / "first:" + m_dir / "bin", "tool a", 0, true}, // a match that may not run is passed over
        {m_dir / "first", "tool a", EACCES, false},
        {m_dir / "bin", "plain", EACCES, false},
        {m_dir / "bin", "folder", EACCES, false},
        {m_dir / "bin", "missing", ENOENT, false},
        {m_dir / "bin:", "here a", 0, true}, // an empty folder of PATH is the current one
        {m_dir / "bin", "here a", ENOENT, false},
        {m_dir / "bin", "./here a", 0, true},
        {m_dir / "bin", "\"" + m_dir / "bin/tool\" a", 0, true},
        {m_dir / "bin", m_dir / "bin/plain", EACCES, false},
        {m_dir / "bin", m_dir / "nowhere/tool", ENOENT, false},
        {m_dir / "bin", m_dir / "bin/plain/x", ENOTDIR, false},
        {"", "belfrey-no-such-program-here", ENOENT, false},
        {"", "sh -c true", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " | " + c.commandLine);
        if (c.path.empty())
            m_env.Unset("PATH");
        else
            m_env.Set("PATH", c.path);
        // The forecast comes first, while the record of an earlier case may still exist; that
        // record is removed before the real start.
        EXPECT_EQ(m_platform.ForecastStartProcess(c.commandLine), c.error);
        ::unlink(m_log.c_str());
        EXPECT_EQ(m_platform.StartProcess(c.commandLine, true), c.error);
        // "sh -c true" starts well but writes no record, so there only the returned number counts.
        if (c.records) {
            EXPECT_TRUE(WaitFor(m_log)) << "the program never ran";
        }
    }
}

// A fake desktop command that logs "name|arg|arg..." as one line per call.
const char* const FakeCommand = "#!/bin/sh\n"
                                "line=$(basename \"$0\")\n"
                                "for a in \"$@\"; do line=\"$line|$a\"; done\n"
                                "printf '%s\\n' \"$line\" >> \"$FAKE_LOG\"\n";

// Puts logging scripts in the place of the desktop commands, so no real viewer or printer is
// reached and each call leaves one line.
class PlatformDesktopCommandTest : public PlatformProcessTest
{
protected:
    void SetUp() override
    {
        // The base must run first, since it makes the "bin" folder the scripts go into.
        PlatformProcessTest::SetUp();
        MakeExecutable(m_dir / "bin/xdg-open", FakeCommand);
        MakeExecutable(m_dir / "bin/lp", FakeCommand);
        // The old PATH stays behind "bin" because the scripts themselves call basename.
        m_env.Set("PATH", m_dir / "bin" + ":" + std::getenv("PATH"));
        m_env.Set("FAKE_LOG", m_dir / "fake.log");
    }

    // Whether a process still runs one of this test's fake commands (their command lines name them).
    bool FakeCommandRuns() const
    {
        // A script started through its "#!" line runs as /bin/sh with the script's path as an
        // argument, so this folder appears in the command line.
        const std::string bin = m_dir / "bin/";
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
            const std::string name = entry.path().filename();
            // Only entries made of digits are processes; "/proc/meminfo" and the like are passed
            // over.
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            // a process that ends while its command line is read fails the read (ESRCH): it runs no longer
            try {
                std::ifstream in(entry.path() / "cmdline", std::ios::binary);
                const std::string commandLine((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                // The arguments are separated by zero bytes, which std::string keeps, so the
                // search covers more than the first argument.
                if (commandLine.find(bin) != std::string::npos)
                    return true;
            } catch (const std::exception&) {
            }
        }
        return false;
    }

    // The log lines, sorted, once the line of a last OpenDocument(`sentinel`) is there and every fake
    // command has ended. The calls start their processes in order, but each writes in its own time.
    std::vector<std::string> LogAfter(const std::string& sentinel)
    {
        m_platform.OpenDocument(sentinel);
        // The newline is part of the text looked for, so a half-written last line does not count.
        const std::string last = "xdg-open|" + sentinel + "\n";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The sentinel's line alone is not enough: a command started earlier may log later. After
        // the deadline whatever is there is returned, and the caller's comparison shows what is
        // missing.
        while ((ReadFile(m_dir / "fake.log").find(last) == std::string::npos || FakeCommandRuns())
               && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::vector<std::string> lines;
        const std::string log = ReadFile(m_dir / "fake.log");
        size_t start = 0;
        for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(log.substr(start, end - start));
        // Callers must list their expected lines in byte order: "lp|..." before "xdg-open|...",
        // and a path starting with "/" before "end".
        std::sort(lines.begin(), lines.end());
        return lines;
    }
};

TEST_F(PlatformDesktopCommandTest, OpenDocumentPassesThePathAsOneArgument)
{
    const std::string path = m_dir / "work/My \"Files\"; $(touch pwned) `id` 'x'.txt";
    m_platform.OpenDocument(path);
    EXPECT_EQ(LogAfter("end"), (Lines {"xdg-open|" + path, "xdg-open|end"}));
    EXPECT_FALSE(Exists(m_dir / "work/pwned"));
}

// Text with a scheme gets no "./" in front, and its spaces and "&" are neither encoded nor cut.
TEST_F(PlatformDesktopCommandTest, OpenDocumentPassesAddressesUnchanged)
{
    m_platform.OpenDocument("https://example.org/a b?x=1&y=2");
    m_platform.OpenDocument("file:///tmp/with space/a.txt");
    EXPECT_EQ(
        LogAfter("end"),
        (Lines {"xdg-open|end", "xdg-open|file:///tmp/with space/a.txt", "xdg-open|https://example.org/a b?x=1&y=2"}));
}

// Both commands would read a leading dash as an option. With "./" in front, "-o x" reaches lp as
// "./-o x", which names the same file.
TEST_F(PlatformDesktopCommandTest, NameStartingWithDashStaysAFileName)
{
    m_platform.OpenDocument("--help");
    m_platform.ShellVerb("print", "-o x");
    EXPECT_EQ(LogAfter("end"), (Lines {"lp|./-o x", "xdg-open|./--help", "xdg-open|end"}));
}

struct VerbCase
{
    const char* verb;
    const char* expectedCommand; // "" when nothing is started
};

// GoogleTest finds this overload through the type's namespace and uses it to print the parameter.
void PrintTo(const VerbCase& c, std::ostream* out)
{
    std::string name = *c.verb ? c.verb : "none";
    // The space in "open " becomes "_", so the case prints as "open_" and stays distinct from
    // "open".
    std::replace(name.begin(), name.end(), ' ', '_');
    *out << name;
}

class PlatformShellVerbTest : public PlatformDesktopCommandTest, public testing::WithParamInterface<VerbCase>
{
};

TEST_P(PlatformShellVerbTest, RunsTheMatchingDesktopCommand)
{
    const std::string file = m_dir / "work/report 1.txt";
    m_platform.ShellVerb(GetParam().verb, file);
    const std::string command = GetParam().expectedCommand;
    Lines expected {"xdg-open|end"};
    if (!command.empty())
        expected.push_back(command + "|" + file);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(LogAfter("end"), expected);
}

// The verb is compared without regard to case but as a whole: "OPEN" works, while "open " with its
// space and "printto" start nothing. An empty verb counts as open.
INSTANTIATE_TEST_SUITE_P(Verbs, PlatformShellVerbTest,
                         testing::Values(VerbCase {"", "xdg-open"}, VerbCase {"open", "xdg-open"},
                                         VerbCase {"OPEN", "xdg-open"}, VerbCase {"Open", "xdg-open"},
                                         VerbCase {"explore", "xdg-open"}, VerbCase {"edit", "xdg-open"},
                                         VerbCase {"print", "lp"}, VerbCase {"PRINT", "lp"},
                                         VerbCase {"properties", ""}, VerbCase {"runas", ""}, VerbCase {"open ", ""},
                                         VerbCase {"printto", ""}));

// A start with an empty name would add a line of its own, so the sentinel must stand alone.
TEST_F(PlatformDesktopCommandTest, EmptyFileStartsNothing)
{
    m_platform.ShellVerb("open", "");
    m_platform.ShellVerb("print", "");
    m_platform.OpenDocument("");
    EXPECT_EQ(LogAfter("end"), Lines {"xdg-open|end"});
}

} // namespace
} // namespace belfrey
