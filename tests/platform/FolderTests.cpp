// Per-user folders, the temporary folder, the current folder and the trash, in temporary homes.
#include "Scoped.h"
#include "SystemFixtures.h"
#include "TestSupport.h"
#include "platform/linux/LinuxPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace belfrey {
namespace {

using test::Exists;
using test::ReadFile;
using test::RunCommand;
using test::ScopedEnvironment;
using test::TempDir;
using test::WriteFile;

std::string CurrentFolder()
{
    char buffer[PATH_MAX];
    // Gives "" when getcwd fails. getcwd returns a path without symbolic links, so comparing it
    // with m_dir.Path() needs a temporary folder whose path has none either.
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

class PlatformFolderTest : public testing::Test
{
protected:
    // Points HOME into the temporary folder and clears the XDG variables, so the settings and the
    // trash of whoever runs the tests stay out of play. Tests that need an XDG folder set it
    // themselves.
    void SetUp() override
    {
        m_env.Set("HOME", m_dir / "home");
        m_env.Unset("XDG_CONFIG_HOME");
        m_env.Unset("XDG_DATA_HOME");
        ASSERT_EQ(mkdir((m_dir / "home").c_str(), 0700), 0);
    }

    TempDir m_dir;
    ScopedEnvironment m_env;
    LinuxPlatform m_platform;
};

TEST_F(PlatformFolderTest, DefaultsFollowTheXdgRulesAndCreateNothing)
{
    const std::string home = m_dir / "home";
    EXPECT_EQ(m_platform.ShellFolder("AppData"), home + "/.config");
    EXPECT_EQ(m_platform.ShellFolder("Desktop"), home + "/Desktop");
    EXPECT_EQ(m_platform.ShellFolder("Personal"), home + "/Documents");
    EXPECT_EQ(m_platform.ShellFolder("My Pictures"), home + "/Pictures");
    // ls -A lists hidden entries too, so empty output shows that asking for the folders did not
    // even create .config.
    EXPECT_EQ(RunCommand("ls -A '" + home + "'"), "");
}

TEST_F(PlatformFolderTest, ReadsXdgConfigHomeAndUserDirs)
{
    const std::string config = m_dir / "config";
    // The slash at the end must not show up in the AppData result below.
    m_env.Set("XDG_CONFIG_HOME", config + "/");
    ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    // One entry starts with $HOME and one is absolute. No documents entry is given, so Personal
    // has to fall back to its default under HOME.
    WriteFile(config + "/user-dirs.dirs",
              "# written by xdg-user-dirs-update\n"
              "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
              "XDG_PICTURES_DIR=\""
                  + m_dir / "pics" + "\"\n");
    EXPECT_EQ(m_platform.ShellFolder("AppData"), config);
    EXPECT_EQ(m_platform.ShellFolder("Desktop"), m_dir / "home/Schreibtisch");
    EXPECT_EQ(m_platform.ShellFolder("Personal"), m_dir / "home/Documents");
    EXPECT_EQ(m_platform.ShellFolder("My Pictures"), m_dir / "pics");
}

// Without HOME the folders come from the password database's home, never from the root folder. Run as an
// unprivileged user (nobody) when the tests run as root, as a service or `env -i` would start the program.
TEST_F(PlatformFolderTest, WithoutHomeTheFoldersAreUnderThePasswordDatabaseHome)
{
    for (const bool set : {false, true}) {
        // The change of user cannot be undone and the environment belongs to the whole process, so
        // both happen in a child that hands its result back as text.
        const std::string outcome = test::RunInChild([&] {
            if (geteuid() == 0) {
                const passwd* nobody = getpwnam("nobody");
                // The group has to change first: once the user is no longer root, setgid to
                // another group is refused.
                if (!nobody || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
                    return std::string("could not become nobody");
            }
            if (set)
                setenv("HOME", "", 1);
            else
                unsetenv("HOME");
            // Looked up after the switch, so that it is the entry of the user the platform code
            // runs as.
            const passwd* entry = getpwuid(geteuid());
            if (!entry || !entry->pw_dir || entry->pw_dir[0] != '/')
                return std::string("no password database home");
            // Copied because a later password lookup may overwrite the entry.
            const std::string home = entry->pw_dir;
            LinuxPlatform platform;
            std::string report = "AppData=" + platform.ShellFolder("AppData") + "\n";
            // a user-dirs.dirs of the real home may name other folders; nobody's home has none
            if (!Exists(home + "/.config/user-dirs.dirs")) {
                report += "Desktop=" + platform.ShellFolder("Desktop") + "\n";
                report += "Personal=" + platform.ShellFolder("Personal") + "\n";
                report += "My Pictures=" + platform.ShellFolder("My Pictures") + "\n";
            }
            std::string expected = "AppData=" + home + "/.config\n";
            // The same condition as for the report, so both texts hold the same lines. AppData is
            // compared in either case, as user-dirs.dirs does not name it.
            if (!Exists(home + "/.config/user-dirs.dirs"))
                expected += "Desktop=" + home + "/Desktop\nPersonal=" + home + "/Documents\nMy Pictures=" + home
                    + "/Pictures\n";
            return report == expected ? std::string("ok") : "got\n" + report + "expected\n" + expected;
        });
        EXPECT_EQ(outcome, "ok") << (set ? "HOME empty" : "HOME unset");
    }
}

TEST_F(PlatformFolderTest, UnknownFolderNameIsEmpty)
{
    // Names must match exactly: another letter case or a trailing space makes a name unknown, and
    // the answer is then empty instead of a default folder.
    for (const char* name : {"", "Fonts", "appdata", "DESKTOP", "Personal ", "Cache"})
        EXPECT_EQ(m_platform.ShellFolder(name), "") << name;
}

TEST_F(PlatformFolderTest, TempFolderTakesTempThenTmpThenTmpdir)
{
    // All three are set at once, so the result shows which one wins. Nothing here creates these
    // folders; the value is taken from the variable with its trailing slash removed.
    m_env.Set("TEMP", "/t/temp/");
    m_env.Set("TMP", "/t/tmp");
    m_env.Set("TMPDIR", "/t/tmpdir");
    EXPECT_EQ(m_platform.TempFolder(), "/t/temp");
    // An empty variable counts as unset and the next one is asked.
    m_env.Set("TEMP", "");
    EXPECT_EQ(m_platform.TempFolder(), "/t/tmp");
    m_env.Unset("TMP");
    EXPECT_EQ(m_platform.TempFolder(), "/t/tmpdir");
    m_env.Unset("TEMP");
    m_env.Unset("TMPDIR");
    EXPECT_EQ(m_platform.TempFolder(), "/tmp");
    // The root folder is the one path whose slash has to stay, since removing it would leave an
    // empty path.
    m_env.Set("TMPDIR", "/");
    EXPECT_EQ(m_platform.TempFolder(), "/");
}

TEST_F(PlatformFolderTest, SetCurrentFolderChangesItOrReportsFailure)
{
    const std::string old = CurrentFolder();
    EXPECT_TRUE(m_platform.SetCurrentFolder(m_dir.Path() + "/"));
    EXPECT_EQ(CurrentFolder(), m_dir.Path());
    // A missing folder, an empty path and a plain file are each refused, and the check after them
    // shows that the folder set before is still current.
    EXPECT_FALSE(m_platform.SetCurrentFolder(m_dir / "missing"));
    EXPECT_FALSE(m_platform.SetCurrentFolder(""));
    WriteFile(m_dir / "file", "x");
    EXPECT_FALSE(m_platform.SetCurrentFolder(m_dir / "file"));
    EXPECT_EQ(CurrentFolder(), m_dir.Path());
    // The current folder belongs to the whole process, so later tests would otherwise start inside
    // this test's temporary folder.
    ASSERT_TRUE(m_platform.SetCurrentFolder(old));
}

// Runs each test from the work folder, so that relative names resolve there and anything put into
// the current folder by mistake can be seen.
class PlatformRecycleTest : public PlatformFolderTest
{
protected:
    void SetUp() override
    {
        // Has to come first, because it sets HOME and clears the XDG variables that decide where
        // the trash is.
        PlatformFolderTest::SetUp();
        ASSERT_EQ(mkdir((m_dir / "work").c_str(), 0755), 0);
        m_oldFolder = CurrentFolder();
        ASSERT_TRUE(m_platform.SetCurrentFolder(m_dir / "work"));
    }
    // Runs before the members are destroyed, so the process has left the work folder by the time
    // m_dir goes.
    void TearDown() override { ASSERT_TRUE(m_platform.SetCurrentFolder(m_oldFolder)); }

    // What trash-list reports for the trash under dataFolder.
    std::string TrashList(const std::string& dataFolder)
    {
        // trash-list is a separate program, so it checks the trash as another reader of the format
        // sees it. Its errors are dropped: if it cannot run, the result is empty and the searches
        // in it fail. dataFolder must not hold a single quote.
        return RunCommand("XDG_DATA_HOME='" + dataFolder + "' trash-list 2>/dev/null");
    }

    std::string m_oldFolder;
};

TEST_F(PlatformRecycleTest, MovesTheFileIntoTheHomeTrashWithItsInfo)
{
    const std::string data = m_dir / "data";
    m_env.Set("XDG_DATA_HOME", data);
    ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
    const std::string file = m_dir / "work/old report.txt";
    WriteFile(file, "contents");

    ASSERT_TRUE(m_platform.Recycle(file));
    EXPECT_FALSE(Exists(file));
    EXPECT_EQ(ReadFile(data + "/Trash/files/old report.txt"), "contents");
    const std::string info = ReadFile(data + "/Trash/info/old report.txt.trashinfo");
    // rfind with position 0 can only match at the start, so this asks whether the header is the
    // first line.
    EXPECT_EQ(info.rfind("[Trash Info]\n", 0), 0u) << info;
    // The space is written as %20 while the slashes stay as they are.
    EXPECT_NE(info.find("\nPath=" + m_dir / "work/old%20report.txt\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\nDeletionDate="), std::string::npos) << info;
    // trash-list puts the deletion time before the path, so the search is for a space, the path
    // and the end of the line.
    EXPECT_NE(TrashList(data).find(" " + file + "\n"), std::string::npos) << TrashList(data);
}

TEST_F(PlatformRecycleTest, TrashInfoPathIsEscapedSoReadersGetTheNameBack)
{
    const std::string data = m_dir / "data";
    m_env.Set("XDG_DATA_HOME", data);
    // The name already holds "%41". If the percent sign were not escaped as %25, a reader would
    // decode those three characters to "A" and get another name.
    const std::string file = m_dir / "work/100%41 \xc3\xbc#1.txt";
    WriteFile(file, "x");

    ASSERT_TRUE(m_platform.Recycle(file));
    // Only the Path value is escaped. The entries in files and info carry the name with its own
    // bytes.
    const std::string info = ReadFile(data + "/Trash/info/100%41 \xc3\xbc#1.txt.trashinfo");
    EXPECT_NE(info.find("\nPath=" + m_dir / "work/100%2541%20%C3%BC%231.txt\n"), std::string::npos) << info;
    EXPECT_NE(TrashList(data).find(" " + file + "\n"), std::string::npos) << TrashList(data);
    // Exactly one entry may be left in info, so a helper file left behind there would fail the
    // test.
    EXPECT_EQ(RunCommand("ls -A '" + data + "/Trash/info'"), "100%41 \xc3\xbc#1.txt.trashinfo\n");
}

TEST_F(PlatformRecycleTest, CreatesAMissingDataFolderInsteadOfTrashingIntoTheCurrentFolder)
{
    // None of never, made and share exists, so the whole chain has to be created.
    const std::string data = m_dir / "home/never/made/share";
    m_env.Set("XDG_DATA_HOME", data);
    WriteFile(m_dir / "work/a.txt", "a");

    // A relative name is taken from the current folder, and the info must still lead back to the
    // full path, as the trash-list check shows.
    ASSERT_TRUE(m_platform.Recycle("a.txt"));
    EXPECT_FALSE(Exists(m_dir / "work/a.txt"));
    // These would appear if the trash were built on an empty or unusable base path, which would
    // resolve to the current folder.
    EXPECT_FALSE(Exists(m_dir / "work/files"));
    EXPECT_FALSE(Exists(m_dir / "work/info"));
    EXPECT_EQ(ReadFile(data + "/Trash/files/a.txt"), "a");
    EXPECT_NE(TrashList(data).find(" " + m_dir / "work/a.txt\n"), std::string::npos) << TrashList(data);
    struct stat info;
    ASSERT_EQ(stat(data.c_str(), &info), 0);
    // The new data folder is open to its owner alone, as the XDG rules ask.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(PlatformRecycleTest, DefaultDataFolderIsUnderHome)
{
    // SetUp cleared XDG_DATA_HOME and made only an empty home, so .local/share has to be created
    // on the way.
    WriteFile(m_dir / "work/b.txt", "b");
    ASSERT_TRUE(m_platform.Recycle(m_dir / "work/b.txt"));
    EXPECT_EQ(ReadFile(m_dir / "home/.local/share/Trash/files/b.txt"), "b");
    EXPECT_FALSE(Exists(m_dir / "work/files"));
}

// The XDG rules: a relative XDG_CONFIG_HOME or XDG_DATA_HOME is ignored, as is a relative user-dirs entry;
// nothing lands under the folder the program was started from.
TEST_F(PlatformRecycleTest, RelativeXdgFoldersAreIgnored)
{
    const std::string home = m_dir / "home";
    ASSERT_EQ(mkdir((home + "/.config").c_str(), 0700), 0);
    // The documents entry shows that this file is read for each value below. The relative pictures
    // entry beside it is dropped, and the default takes its place.
    WriteFile(home + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_PICTURES_DIR=\"relpics\"\n");
    ASSERT_EQ(mkdir((m_dir / "work/relcfg").c_str(), 0700), 0);
    // A real file behind the relative path: if "relcfg" were followed, Desktop would end in
    // FromRelativeConfig.
    WriteFile(m_dir / "work/relcfg/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/FromRelativeConfig\"\n");
    m_env.Set("XDG_DATA_HOME", "reldata");
    // The tilde is not expanded in an environment variable, so "~/cfg" is relative as well, and an
    // empty value counts as unset.
    for (const char* config : {"relcfg", "./relcfg", "relcfg/", "~/cfg", ""}) {
        m_env.Set("XDG_CONFIG_HOME", config);
        EXPECT_EQ(m_platform.ShellFolder("AppData"), home + "/.config") << config;
        EXPECT_EQ(m_platform.ShellFolder("Desktop"), home + "/Desktop") << config;
        EXPECT_EQ(m_platform.ShellFolder("Personal"), home + "/Docs") << config;
        EXPECT_EQ(m_platform.ShellFolder("My Pictures"), home + "/Pictures") << config;
    }

    WriteFile(m_dir / "work/a.txt", "a");
    ASSERT_TRUE(m_platform.Recycle("a.txt"));
    EXPECT_EQ(ReadFile(home + "/.local/share/Trash/files/a.txt"), "a");
    // Only the folder made above may be here; a "reldata" would mean the relative data folder had
    // been used.
    EXPECT_EQ(test::FolderEntries(m_dir / "work"), (std::vector<std::string> {"relcfg"}));
}

TEST_F(PlatformRecycleTest, SameNameTwiceKeepsBoth)
{
    const std::string data = m_dir / "data";
    m_env.Set("XDG_DATA_HOME", data);
    WriteFile(m_dir / "work/c.txt", "first\n");
    ASSERT_TRUE(m_platform.Recycle(m_dir / "work/c.txt"));
    WriteFile(m_dir / "work/c.txt", "second\n");
    ASSERT_TRUE(m_platform.Recycle(m_dir / "work/c.txt"));
    // The name given to the second copy is left open, so the test joins all the files and sorts
    // their lines.
    EXPECT_EQ(RunCommand("cat '" + data + "/Trash/files/'* | sort"), "first\nsecond\n");
}

// A name too long to take ".trashinfo" as it is goes into the trash under a shortened name (cut whole
// characters, keeping the extension); the info keeps the whole original path.
TEST_F(PlatformRecycleTest, LongNamesAreShortenedInTheTrash)
{
    const std::string data = m_dir / "data";
    m_env.Set("XDG_DATA_HOME", data);
    const struct
    {
        size_t length;
        // ".trashinfo" takes 10 bytes and a file name may have 255, so 245 is the longest name
        // that fits unchanged and 246 the first that must be cut. The last two fills are
        // characters of two and three bytes, where a cut could fall inside one.
        const char* fill;
    } cases[] = {{240, "a"}, {245, "b"}, {246, "c"}, {250, "d"}, {255, "e"}, {254, "\xc3\xbc"}, {255, "\xe2\x82\xac"}};
    for (const auto& c : cases) {
        std::string name;
        // Adds whole characters while four bytes remain for ".txt"; the next line fills the gap
        // with x. For length 255 and the three-byte fill, 83 characters give 249 bytes, then two x
        // and the extension make 255.
        while (name.size() + std::strlen(c.fill) + 4 <= c.length)
            name += c.fill;
        name += std::string(c.length - 4 - name.size(), 'x') + ".txt";
        ASSERT_EQ(name.size(), c.length);
        // twice the same name: both are kept under names of their own
        for (const char* content : {"first", "second"}) {
            const std::string file = m_dir / "work/" + name;
            WriteFile(file, content);
            ASSERT_TRUE(m_platform.Recycle(file)) << c.length;
            EXPECT_FALSE(Exists(file)) << c.length;
        }
        const std::vector<std::string> trashed = test::FolderEntries(data + "/Trash/files");
        ASSERT_EQ(trashed.size(), 2u) << c.length;
        std::string contents;
        for (const std::string& entry : trashed) {
            contents += ReadFile(data + "/Trash/files/" + entry) + ";";
            // The limit counts bytes and applies to the info file's longer name, not only to the
            // entry itself.
            EXPECT_LE(entry.size() + std::strlen(".trashinfo"), 255u) << entry;
            EXPECT_EQ(entry.substr(entry.size() - 4), ".txt") << entry;
            // iconv fails on a broken UTF-8 sequence, and echo prints its exit status, so "0"
            // means no character was cut. The '%s' keeps printf from reading the name as a format.
            EXPECT_EQ(RunCommand("printf '%s' '" + entry + "' | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1; echo $?"),
                      "0\n")
                << "cut inside a character: " << entry;
            const std::string info = ReadFile(data + "/Trash/info/" + entry + ".trashinfo");
            // Only the start of the path is checked here; the full name is compared through
            // trash-list below.
            EXPECT_NE(info.find("\nPath=" + m_dir / "work/"), std::string::npos) << info;
            EXPECT_NE(info.find("\nDeletionDate="), std::string::npos) << info;
        }
        // Which copy is listed first depends on the names they were given, so both orders are
        // accepted.
        EXPECT_TRUE(contents == "first;second;" || contents == "second;first;") << contents;
        // trash-list reads the whole original path back from both infos
        const std::string listed = TrashList(data);
        const std::string line = " " + m_dir / "work/" + name + "\n";
        const size_t first = listed.find(line);
        EXPECT_NE(first, std::string::npos) << listed;
        // Starting one past the first match demands a second line with the same path. If the first
        // search found nothing, npos + 1 is 0 and this one fails as well.
        EXPECT_NE(listed.find(line, first + 1), std::string::npos) << listed;
        // The next length starts with an empty trash, which the count of two entries relies on.
        RunCommand("rm -rf '" + data + "/Trash'");
    }
}

// Names are bytes: one that is not UTF-8, or holds a line break, is trashed whole, its info escaped so the
// Path stays one line and readers get every byte back.
TEST_F(PlatformRecycleTest, AnyBytesOfANameAreTrashedAndEscaped)
{
    const std::string data = m_dir / "data";
    m_env.Set("XDG_DATA_HOME", data);
    // Every byte outside plain ASCII and every control character becomes % and two hexadecimal
    // digits, so E9 turns into %E9 whatever the encoding. The last name imitates the info file's
    // own header and Path line, which unescaped would read as extra lines.
    const struct
    {
        const char* name;
        const char* escaped;
    } cases[] = {
        {"latin1 \xe9t\xe9.txt", "latin1%20%E9t%E9.txt"},
        {"line\r\nbreak.txt", "line%0D%0Abreak.txt"},
        {"tab\there\n", "tab%09here%0A"},
        {"[Trash Info]\nPath=x", "%5BTrash%20Info%5D%0APath%3Dx"},
    };
    for (const auto& c : cases) {
        const std::string file = m_dir / "work/" + c.name;
        // The content is the name, so reading it back also shows that the right file carries it.
        WriteFile(file, c.name);
        ASSERT_TRUE(m_platform.Recycle(file)) << c.escaped;
        EXPECT_FALSE(Exists(file)) << c.escaped;
        EXPECT_EQ(ReadFile(data + "/Trash/files/" + c.name), c.name) << c.escaped;
        const std::string info = ReadFile(data + "/Trash/info/" + c.name + ".trashinfo");
        // Matching on into DeletionDate shows that the path ends where it should and takes up one
        // line.
        EXPECT_NE(info.find("\nPath=" + m_dir / "work/" + c.escaped + "\nDeletionDate="), std::string::npos) << info;
    }
    // trash-list prints every path it could read back from the info
    const std::string listed = TrashList(data);
    // The names with line breaks are searched for in raw form, as trash-list prints them after
    // decoding.
    EXPECT_NE(listed.find(" " + m_dir / "work/line\r\nbreak.txt\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find(" " + m_dir / "work/[Trash Info]\nPath=x\n"), std::string::npos) << listed;
}

TEST_F(PlatformRecycleTest, FolderGoesWithEverythingInIt)
{
    m_env.Set("XDG_DATA_HOME", m_dir / "data");
    ASSERT_EQ(mkdir((m_dir / "work/folder").c_str(), 0755), 0);
    WriteFile(m_dir / "work/folder/inner.txt", "inner");
    // The folder is not empty, and it has to arrive under its own name with the file inside. The
    // data folder is not there beforehand either.
    ASSERT_TRUE(m_platform.Recycle(m_dir / "work/folder"));
    EXPECT_FALSE(Exists(m_dir / "work/folder"));
    EXPECT_EQ(ReadFile(m_dir / "data/Trash/files/folder/inner.txt"), "inner");
}

TEST_F(PlatformRecycleTest, FilesOnAnotherVolumeGoToThatVolumesTrash)
{
    // A tmpfs mounted in a private mount namespace is another volume, seen by no other process.
    const std::string data = m_dir / "data";
    const std::string volume = m_dir / "volume";
    m_env.Set("XDG_DATA_HOME", data);
    ASSERT_EQ(mkdir(volume.c_str(), 0755), 0);
    // The mount is made in a child, so the private namespace and the tmpfs end with it and the
    // test process keeps its own view.
    const std::string outcome = test::RunInChild([&] {
        const std::string entered = test::EnterPrivateMounts();
        // Empty text means success; otherwise it holds the reason and becomes the outcome.
        if (!entered.empty())
            return entered;
        if (mount("tmpfs", volume.c_str(), "tmpfs", 0, "size=1m") != 0)
            return std::string("skip: mount tmpfs: ") + std::strerror(errno);
        const std::string uid = std::to_string(geteuid());
        std::string failures;
        // without a shared .Trash the volume gets a .Trash-UID of the user's own; with a sticky .Trash
        // made by the administrator, a folder of the user's inside it
        for (const std::string& trash : {volume + "/.Trash-" + uid, volume + "/.Trash/" + uid}) {
            // The leading 1 is the sticky bit. The umask may take away some of the other
            // permissions but not this one.
            if (trash.find("/.Trash/") != std::string::npos && mkdir((volume + "/.Trash").c_str(), 01777) != 0)
                return "mkdir .Trash: " + std::string(std::strerror(errno));
            // The result is ignored because the folder is already there on the second pass.
            mkdir((volume + "/sub").c_str(), 0755);
            WriteFile(volume + "/sub/a b.txt", "on the volume");
            if (!LinuxPlatform().Recycle(volume + "/sub/a b.txt"))
                failures += trash + ": not recycled\n";
            else if (ReadFile(trash + "/files/a b.txt") != "on the volume")
                failures += trash + ": no file in files/\n";
            else if (ReadFile(trash + "/info/a b.txt.trashinfo").find("\nPath=sub/a%20b.txt\n") == std::string::npos)
                failures += trash + ": info " + ReadFile(trash + "/info/a b.txt.trashinfo") + "\n";
        }
        // The home trash is on the other file system, so a file there would mean it had been
        // copied instead of moved within its volume.
        if (Exists(data + "/Trash/files/a b.txt"))
            failures += "copied into the home trash across volumes\n";
        return failures.empty() ? std::string("ok") : failures;
    });
    // Only texts that start with "skip: " skip the test. Others, such as a failed mkdir of .Trash,
    // reach the comparison below and fail it.
    if (outcome.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << outcome << " (needs root or user namespaces)";
    EXPECT_EQ(outcome, "ok");
}

TEST_F(PlatformRecycleTest, MissingPathIsNotMoved)
{
    m_env.Set("XDG_DATA_HOME", m_dir / "data");
    EXPECT_FALSE(m_platform.Recycle(m_dir / "work/missing.txt"));
    // An empty path must be refused and not taken for the current folder, which here is the work
    // folder itself.
    EXPECT_FALSE(m_platform.Recycle(""));
}

} // namespace
} // namespace belfrey
