// The settings written when the disk is full: the write fails with the error the callers report, and the
// file keeps every setting written before, byte for byte.
#include "SystemFixtures.h"
#include "app/core/UserSettings.h"
#include "base/Errors.h"
#include "base/FileHandle.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace belfrey::test {
namespace {

// Fills a tiny private file system between two writes of the settings, then looks at what the
// second one left. The work runs inside RunWithPrivateMounts, so its findings come back as one
// string, which is either a "skip: " reason or the error text, the byte comparison and the
// settings read back, checked as a whole.
TEST(SettingsOnAFullDisk, TheWriteFailsAndEverySettingWrittenBeforeStays)
{
    TempDir dir;
    const std::string disk = dir / "disk";
    ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
    const std::string outcome = RunWithPrivateMounts([&] {
        if (!MountTmpfs(disk, "size=64k"))
            return std::string("skip: cannot mount a memory file system: ") + std::strerror(errno);
        const std::string config = disk + "/Varno.config";
        // A section from outside UserSettings, so the byte comparison also covers text that
        // WriteSettings did not supply.
        WriteFile(config, "[other]\r\nkept=yes\r\n");
        UserSettings before;
        before.ChimeSound = "/sounds/before.wav";
        before.PlayChime = false;
        WriteSettings(before, config);
        const std::string written = ReadFile(config);
        {
            FileHandle filler(::open((disk + "/.filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
            const std::string block(4096, 'f');
            // Whole blocks go first; once one is refused or cut short, single bytes use up what
            // room is left. The filler file stays after its handle closes, so the disk is still
            // full for the next write.
            for (size_t step : {block.size(), size_t(1)})
                while (::write(filler.Get(), block.data(), step) == static_cast<ssize_t>(step)) { }
        }
        UserSettings after = before;
        after.ChimeSound = "/sounds/after-with-a-much-longer-name.wav";
        // Differs from the first write too, so a new value that got through would read back as
        // "quiet" instead of "notices".
        after.ShowNotifications = false;
        std::string result;
        try {
            WriteSettings(after, config);
            result = "written";
        } catch (const FileError& e) {
            result = e.what();
        }
        const UserSettings read = ReadSettings(config, "default.wav");
        return result + (ReadFile(config) == written ? ", file kept" : ", file changed") + ", " + read.ChimeSound
            + (read.PlayChime ? " chime" : " silent") + (read.ShowNotifications ? " notices" : " quiet");
    });
    if (IsSkip(outcome))
        GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome,
              "Unable to create file \"" + disk
                  + "/Varno.config\": No space left on device, file kept, "
                    "/sounds/before.wav silent notices");
}

} // namespace
} // namespace belfrey::test
