// A command list of 10 000 entries, read from the user's list file and run by "E&xecute Now": inline
// scripts, script files, documents to open, and entries to skip, every one in its place and in order,
// each script starting from an empty state. Long: CTest label "long".
#include "FakePlatform.h"
#include "SessionRecorder.h"
#include "TestSupport.h"

#include "app/core/AppCore.h"
#include "app/core/SchedulerSession.h"
#include "base/Text.h"
#include "base/TextFiles.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace belfrey;
using namespace belfrey::test;

namespace {

// Builds the list and, beside it, the events it should produce, then runs it once through a
// session on a fake platform and compares the two. Messages, balloons and pictures go into one
// ordered record, opened documents into a second.
TEST(BigCommandList, TenThousandEntriesRunInOrder)
{
    constexpr int kEntries = 10000;
    TempDir dir;
    // The / binds tighter than +, so each path is joined before its quotes go round it.
    RunCommand("mkdir -p '" + dir / "config/Varno" + "' '" + dir / "a folder" + "'");
    WriteFile(dir / "config/Varno/Varno.config", "[belfrey]\r\nExecuteAtStart=0\r\n");
    for (int k = 0; k < 10; ++k) {
        // Each job appends x to $1 and shows it; as every job runs 100 times, a value kept from an
        // earlier entry would show as "xx".
        WriteFile(dir / ("job-" + std::to_string(k) + ".bfScript"),
                  "@VAR(1, $1x);\r\n@MSG(script " + std::to_string(k) + " $1);\r\n");
        WriteFile(dir / ("doc-" + std::to_string(k) + ".txt"), "a document");
    }

    StringList entries;
    std::vector<std::string> expected {"picture: play"};
    std::vector<std::string> opened;
    // The first matching case wins: entry 1200 opens doc-2.txt (1200 / 100 % 10), entry 121 runs
    // job-2, and entry 50 falls through to an inline script.
    for (int i = 0; i < kEntries; ++i) {
        const std::string n = std::to_string(i);
        if (i % 100 == 0) {
            entries.push_back(dir / ("doc-" + std::to_string(i / 100 % 10) + ".txt"));
            opened.push_back(entries.back());
        } else if (i % 10 == 1) {
            const std::string k = std::to_string(i / 10 % 10);
            entries.push_back(dir / ("job-" + k + ".bfScript"));
            expected.push_back("message: script " + k + " x");
        } else if (i % 50 == 2) {
            // This file is never created; like the empty entry and the folder below, it adds
            // nothing to the expected events, so a message about it would fail the test.
            entries.push_back(dir / ("missing-" + n + ".bfScript"));
        } else if (i % 50 == 3) {
            entries.push_back("");
        } else if (i % 50 == 4) {
            entries.push_back(dir / "a folder");
        } else {
            entries.push_back("@VAR(2, $2y);@MSG(entry " + n + " $2);");
            expected.push_back("balloon: Executing Inline Script");
            expected.push_back("message: entry " + n + " y");
        }
    }
    expected.push_back("picture: on");

    FakePlatform platform;
    platform.folders["AppData"] = dir / "config";
    SaveLines(entries, dir / "config/Varno/belfrey.cmdLst");
    SessionRecorder recorder(platform);
    SchedulerSession session(platform, recorder, recorder, RunMode::Tray, {});
    AppCore& core = session.Core();
    recorder.WatchPictures(core);
    core.FormCreate({});
    core.ExecuteNow();

    EXPECT_EQ(recorder.events.size(), expected.size());
    // the first difference, rather than two vectors of 17 000 lines
    const auto mismatch
        = std::mismatch(recorder.events.begin(), recorder.events.end(), expected.begin(), expected.end());
    // Both ends must be reached, so a record that is merely cut short fails too; the "(none)"
    // branches keep an end iterator from being dereferenced.
    EXPECT_TRUE(mismatch.first == recorder.events.end() && mismatch.second == expected.end())
        << "first difference at event " << (mismatch.first - recorder.events.begin()) << ": "
        << (mismatch.first == recorder.events.end() ? "(none)" : *mismatch.first) << " instead of "
        << (mismatch.second == expected.end() ? "(none)" : *mismatch.second);
    // Checks the 100 documents' order among themselves, not their place between the messages.
    EXPECT_EQ(platform.opened, opened);
}

} // namespace
