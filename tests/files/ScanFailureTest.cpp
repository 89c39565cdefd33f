// A scan that fails in a subfolder - here because memory runs out there, in a child process whose
// address space is limited and nearly used up - reports the failure to its caller with the list emptied,
// instead of refilling the list from the folders after it and reporting success.
#include "FilesTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace belfrey::test {
namespace {

size_t AddressSpaceInUse()
{
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Runs body in a child process that can allocate about `spare` more bytes: the address space is limited
// and everything else is taken by blocks held meanwhile. body's answer should be short enough to need no
// memory of its own.
std::string WithLittleMemory(size_t spare, const std::function<std::string()>& body)
{
    return RunInChild([&] {
        std::vector<void*> held;
        held.reserve(size_t(1) << 18);
        const rlimit limit {AddressSpaceInUse() + (size_t(16) << 20), RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            return std::string("setrlimit failed");
        const size_t large = size_t(64) << 10;
        while (held.size() < held.capacity()) {
            void* block = std::malloc(large);
            if (!block)
                break;
            held.push_back(block);
        }
        const size_t largeCount = held.size();
        while (held.size() < held.capacity()) {
            void* block = std::malloc(1024);
            if (!block)
                break;
            held.push_back(block);
        }
        for (size_t i = 0; i < spare / large && i < largeCount; ++i) {
            std::free(held[i]);
            held[i] = nullptr;
        }
        std::string answer = body();
        for (void* block : held)
            std::free(block);
        const rlimit unlimited {RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_AS, &unlimited);
        return answer;
    });
}

class ScanFailureTest : public ::testing::Test
{
protected:
    // A root whose path is nearly as long as a path may be, so that every entry below it costs memory,
    // holding a large folder (where memory runs out) and small ones beside it. Folders are scanned in the
    // file system's order: with twenty small ones, some are scanned after the large one, and a scan that
    // went on after the failure would list their files.
    void SetUp() override
    {
        m_root = m_dir.Path();
        for (int i = 0; i < 15; ++i)
            m_root += "/" + std::string(250, static_cast<char>('a' + i));
        MakeFolders(m_root + "/big");
        for (int i = 0; i < 1000; ++i)
            WriteFile(m_root + "/big/" + std::to_string(10000 + i) + ".txt", "");
        for (int i = 0; i < 20; ++i) {
            MakeFolders(m_root + "/small" + std::to_string(i));
            WriteFile(m_root + "/small" + std::to_string(i) + "/s.txt", "s");
        }
        StringList everything;
        ASSERT_TRUE(ScanTree(m_root, everything));
        ASSERT_EQ(everything.size(), 1041u) << "the tree scans whole when memory suffices";
    }

    static std::string Outcome(bool result, const StringList& list)
    {
        return std::string(result ? "true " : "false ") + std::to_string(list.size());
    }

    TempDir m_dir;
    std::string m_root;
    static constexpr size_t kSpare = size_t(1) << 20; // room for about 250 of the 1 041 entries
};

TEST_F(ScanFailureTest, ScanTreeReportsIt)
{
    const std::string outcome = WithLittleMemory(kSpare, [&] {
        StringList list {"kept"};
        const bool result = ScanTree(m_root, list);
        return Outcome(result, list);
    });
    EXPECT_EQ(outcome, "false 0");
}

TEST_F(ScanFailureTest, ScanFilesReportsIt)
{
    const std::string outcome = WithLittleMemory(kSpare, [&] {
        StringList list {"kept"};
        const bool result = ScanFiles(m_root, list, "*.*", true);
        return Outcome(result, list);
    });
    EXPECT_EQ(outcome, "false 0");
}

// The commands see the failure as a failing scan: FILELISTSCAN scans into the file list itself, which the
// failure empties; FILEADDDIR scans into a list of its own and adds nothing.
TEST_F(ScanFailureTest, FileListCommandsSeeIt)
{
    ScriptFixture run;
    const std::string listScan = WithLittleMemory(kSpare, [&] {
        run.engine.FileList = {"kept"};
        run.Run("@FILELISTSCAN(" + m_root + ", *.*, r);");
        return std::to_string(run.engine.FileList.size());
    });
    EXPECT_EQ(listScan, "0");
    const std::string addDir = WithLittleMemory(kSpare, [&] {
        run.engine.FileList = {"kept"};
        run.Run("@FILEADDDIR(" + m_root + ", *.*, r);");
        return std::to_string(run.engine.FileList.size()) + " " + run.engine.FileList.front();
    });
    EXPECT_EQ(addDir, "1 kept");
}

} // namespace
} // namespace belfrey::test
