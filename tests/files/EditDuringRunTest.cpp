// A file written by someone else while DIRSYNC or DIRMASTER runs: the commands decide from listings taken
// at the start, and a long run gives the user interface its turn, in which another script (or the user)
// may edit the trees. The edit happens in that turn, at the moment the first copy arrives, while the walk
// is still short of the edited file: it must survive in both trees, as the command's rules would have
// kept it had they seen it at the start.
#include "TreesTestFixture.h"

#include "ops/DiskEffects.h"
#include "ops/Ticker.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace belfrey::test {
namespace {

enum class Start {
    SourceNewer, // the destination's older file is to be replaced
    DestinationLacksIt, // a new copy is to be made there
    DestinationNewer, // the destination's file is to go back over the source's
};

enum class Edit {
    InPlace, // written into the file, as a shell's ">" does
    SavedAnew, // a new file renamed over the old, as most editors save
};

struct EditCase
{
    const char* name;
    const char* command;
    Start start;
    Edit edit;
};

void PrintTo(const EditCase& c, std::ostream* os)
{
    *os << c.name;
}

const char kEdit[] = "the edit made during the run\n";

void EditFile(const std::string& path, Edit how)
{
    if (how == Edit::InPlace) {
        WriteFile(path, kEdit);
        return;
    }
    const std::string saved = DirectoryPart(path) + ".x.txt.swp";
    WriteFile(saved, kEdit);
    ASSERT_EQ(std::rename(saved.c_str(), path.c_str()), 0) << std::strerror(errno);
}

// Watches a folder for the first file to arrive under a visible name (the copies pass through hidden
// temporary names first).
class ArrivalWatch
{
public:
    explicit ArrivalWatch(const std::string& folder)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            inotify_add_watch(m_fd, folder.c_str(), IN_CREATE | IN_MOVED_TO);
    }
    ~ArrivalWatch()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    ArrivalWatch(const ArrivalWatch&) = delete;
    ArrivalWatch& operator=(const ArrivalWatch&) = delete;

    bool Usable() const { return m_fd >= 0; }

    // Never waits: true once a visible file has arrived.
    bool Arrived()
    {
        alignas(inotify_event) char buffer[sizeof(inotify_event) + NAME_MAX + 1];
        ssize_t got;
        while (!m_arrived && (got = read(m_fd, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0 && event->name[0] != '.')
                    m_arrived = true;
                at += sizeof(inotify_event) + event->len;
            }
        }
        return m_arrived;
    }

private:
    int m_fd;
    bool m_arrived = false;
};

class EditDuringRunTest : public TreesTest, public ::testing::WithParamInterface<EditCase>
{
};

TEST_P(EditDuringRunTest, EditSurvivesInBothTrees)
{
    const EditCase& c = GetParam();
    // More files ahead of z/x.txt than the copy queue holds with every worker's share taken, so that the
    // walk has not reached z/x.txt when the first copy arrives, however many processors run the copies.
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    const int earlier = 4000 + 64 * static_cast<int>(processors);
    MakeFolders(Src());
    for (int i = 0; i < earlier; ++i) {
        const std::string name = "e" + std::to_string(i) + ".txt";
        WriteFile(Src(name), "earlier file " + std::to_string(i) + "\n");
        SetModified(Src(name), 1600000000);
    }
    const time_t older = 1600000000;
    const time_t newer = 1600000200;
    std::string atStart;
    switch (c.start) {
    case Start::SourceNewer:
        Put(Src("z/x.txt"), "the source's newer text\n", newer);
        Put(Dst("z/x.txt"), atStart = "the destination's older text\n", older);
        break;
    case Start::DestinationLacksIt:
        Put(Src("z/x.txt"), "the source's text\n", newer);
        MakeFolders(Dst("z"));
        atStart = "(missing)";
        break;
    case Start::DestinationNewer:
        Put(Src("z/x.txt"), atStart = "the source's older text\n", older);
        Put(Dst("z/x.txt"), "the destination's newer text\n", newer);
        break;
    }
    // the side the command is about to write
    const std::string edited = c.start == Start::DestinationNewer ? Src("z/x.txt") : Dst("z/x.txt");

    ArrivalWatch watch(Dst());
    ASSERT_TRUE(watch.Usable()) << std::strerror(errno);
    std::string beforeEdit;
    bool done = false;
    // The interface's turn, taken at every tick: the edit happens on the walking thread, so the walk
    // goes on only after it.
    Ticker ticker(
        [&] {
            if (done || !watch.Arrived())
                return;
            beforeEdit = FileExistsAt(edited) ? ReadFile(edited) : "(missing)";
            EditFile(edited, c.edit);
            done = true;
        },
        SteppingClock {Ticker::kInterval});
    if (std::string(c.command) == "DIRSYNC")
        RunTreeCommandOnDisk(TreeCommand::Sync, Src(), Dst(), ticker);
    else
        RunTreeCommandOnDisk(TreeCommand::Mirror, Src(), Dst(), ticker);

    ASSERT_TRUE(done) << "no copy was seen arriving";
    ASSERT_EQ(beforeEdit, atStart) << "the run reached z/x.txt before the edit";
    EXPECT_EQ(ReadFile(Src("z/x.txt")), kEdit);
    EXPECT_EQ(ReadFile(Dst("z/x.txt")), kEdit);
    // the copy carries the edit's time, so the next run leaves the pair alone
    EXPECT_EQ(Modified(Src("z/x.txt")).tv_sec / 2, Modified(Dst("z/x.txt")).tv_sec / 2);
    // nothing else was lost on the way
    for (int i = 0; i < earlier; ++i) {
        const std::string name = "e" + std::to_string(i) + ".txt";
        ASSERT_EQ(ReadFile(Src(name)), "earlier file " + std::to_string(i) + "\n") << name;
        ASSERT_EQ(ReadFile(Dst(name)), "earlier file " + std::to_string(i) + "\n") << name;
    }
    EXPECT_EQ(ListTree(Dst()).size(), static_cast<size_t>(earlier) + 2);
    EXPECT_EQ(ListTree(Src()).size(), static_cast<size_t>(earlier) + 2);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, EditDuringRunTest,
    ::testing::Values(EditCase {"DirSyncDestinationEdited", "DIRSYNC", Start::SourceNewer, Edit::InPlace},
                      EditCase {"DirSyncDestinationSavedAnew", "DIRSYNC", Start::SourceNewer, Edit::SavedAnew},
                      EditCase {"DirSyncSourceEdited", "DIRSYNC", Start::DestinationNewer, Edit::InPlace},
                      EditCase {"DirMasterDestinationEdited", "DIRMASTER", Start::SourceNewer, Edit::InPlace},
                      EditCase {"DirMasterDestinationMadeMeanwhile", "DIRMASTER", Start::DestinationLacksIt,
                                Edit::InPlace},
                      EditCase {"DirMasterSourceSavedAnew", "DIRMASTER", Start::DestinationNewer, Edit::SavedAnew}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace belfrey::test
