// What the engine and the commands tell the run's recorder: the script's messages and notices, the
// engine's errors, and each command that did not do its work, with the system's reason.
#include "ScriptFixture.h"
#include "SystemFixtures.h"

#include "base/StopRequest.h"
#include "history/HistoryStore.h"
#include "history/RunRecorder.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <cstring>

#include <filesystem>

using namespace belfrey;
using namespace belfrey::test;

namespace {

// "kind: text[: detail]" for each event, as a test compares them.
std::vector<std::string> Lines(const std::vector<RunEvent>& events)
{
    std::vector<std::string> lines;
    for (const RunEvent& event : events) {
        std::string line = std::string(EventKindName(event.kind)) + ": " + event.text;
        // An event without detail gets no trailing ": ", so expected lines can be written without
        // one.
        if (!event.detail.empty())
            line += ": " + event.detail;
        lines.push_back(line);
    }
    return lines;
}

// Runs a script under a recorder kept in memory and returns its problem lines.
struct Recorded
{
    std::vector<std::string> problems;
    std::vector<std::string> shown; // what the host showed
    // What fixture.Run returned, kept apart from the problems the recorder collected.
    std::string failure;
};

// The lines one after another, each ending in a line break and after prefix.
std::string Joined(const std::vector<std::string>& lines, const std::string& prefix = "")
{
    // No lines give an empty string. A prefix of "shown " turns "message: after" into "shown
    // message: after" and a line break, so problems and host events stay distinct within one
    // string.
    std::string text;
    for (const std::string& line : lines)
        text += prefix + line + "\n";
    return text;
}

// Attaches a recorder to the fixture's engine for a single run, then copies out what it and the
// host collected. The shown list is everything the host holds, so the fixture should not have run
// another script before.
Recorded RunRecorded(ScriptFixture& fixture, const std::string& script)
{
    // Without a store nothing is written to a database; the problems are read back from the
    // recorder itself.
    RunRecorder recorder(nullptr, "script", "2026-12-15 14:00:00");
    fixture.engine.SetObserver(&recorder);
    Recorded recorded;
    recorded.failure = fixture.Run(script);
    // The engine holds a pointer to a local object, so it must be detached before this function
    // returns.
    fixture.engine.SetObserver(nullptr);
    recorded.problems = recorder.ProblemLines();
    recorded.shown = fixture.host.events;
    return recorded;
}

// One script and the complete list of problem lines it must leave, in order; an empty list means
// that the run must count as clean.
struct ProblemCase
{
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    // Passed to fixture.Run with "$T" still in it.
    const char* script;
    std::vector<std::string> problems; // with "$T" for the fixture's folder
};

// The plain tests further down share this suite name but not its parameters; the instantiated ones
// are told apart by their Scripts/ prefix.
class RecordedProblems : public testing::TestWithParam<ProblemCase>
{
};

// Runs the script twice, in two fixtures with the same files: once unobserved for what the user
// sees, once under a recorder. The problem lines must match the case and the host's events must
// match each other.
TEST_P(RecordedProblems, AreTheEngineErrorsAndSilentFailures)
{
    const ProblemCase& c = GetParam();
    ScriptFixture fixture;
    fixture.Make("source.txt", "content");
    fixture.Make("folder/inside.txt", "x");
    // The unobserved run needs its own fixture, because a script that moves or deletes source.txt
    // would leave nothing for the second run. As the folders differ, a case's script should not
    // show the user a path below "$T".
    const std::vector<std::string> shownBefore = [&] {
        ScriptFixture plain;
        plain.Make("source.txt", "content");
        plain.Make("folder/inside.txt", "x");
        plain.Run(c.script);
        return plain.host.events;
    }();
    const Recorded recorded = RunRecorded(fixture, c.script);
    std::vector<std::string> expected;
    // The folder is known only once the fixture exists, so the table keeps "$T" and it is filled
    // in here.
    for (const std::string& line : c.problems)
        expected.push_back(fixture.Expand(line));
    EXPECT_EQ(recorded.problems, expected);
    // watching a run changes nothing the user sees
    EXPECT_EQ(recorded.shown, shownBefore);
}

// The expected lines have two shapes. A command that failed silently gives its name, its paths and
// the system's reason; an engine error is the message itself, with its "\n\r" breaks. In the last
// case seven commands leave five lines: FILELISTADD and the ZIPFILE to fine.zip succeed, which
// also shows that the earlier failures did not end the script.
INSTANTIATE_TEST_SUITE_P(
    Scripts, RecordedProblems,
    testing::Values(
        ProblemCase {"clean", "@COPY($T/source.txt, $T/copy.txt);@MSG(done);", {}},
        // a file not there to delete or rename is no failure; a copy of one that is not there did not happen
        ProblemCase {"gone_is_no_failure", "@DELETE($T/missing.txt);@RENAME($T/missing.txt, $T/r.txt);", {}},
        ProblemCase {"missing_source",
                     "@COPY($T/missing.txt, $T/copy.txt);@MOVE($T/missing.txt, $T/m.txt);",
                     {"COPY $T/missing.txt \u2192 $T/copy.txt: No such file or directory",
                      "MOVE $T/missing.txt \u2192 $T/m.txt: No such file or directory"}},
        ProblemCase {"unknown_command", "@FROBNICATE(x);", {"Unknown Command (FROBNICATE)\n\rAt - Line (0)"}},
        ProblemCase {"malformed_command", "@MSG(a);(b);", {"Malformed Command\n\r(b)"}},
        ProblemCase {"malformed_script", "no statement here", {"Malformed command!\n\rno statement here"}},
        ProblemCase {"unknown_variable", "@VAR(x, y);@MSG(on);", {"Unknown Var - x"}},
        ProblemCase {"conversion_error", "@SLEEP(soon);", {"Conversion Error @ Line: 0\n\r@SLEEP(soon)"}},
        ProblemCase {"copy_into_missing_folder",
                     "@COPY($T/source.txt, $T/no-folder/copy.txt);",
                     {"COPY $T/source.txt \u2192 $T/no-folder/copy.txt: No such file or directory"}},
        ProblemCase {"copy_onto_a_folder",
                     "@COPY($T/source.txt, $T/folder);",
                     {"COPY $T/source.txt \u2192 $T/folder: Is a directory"}},
        ProblemCase {"move_into_missing_folder",
                     "@MOVE($T/source.txt, $T/no-folder/moved.txt);",
                     {"MOVE $T/source.txt \u2192 $T/no-folder/moved.txt: No such file or directory"}},
        ProblemCase {"rename_onto_an_existing_name",
                     "@RENAME($T/source.txt, $T/folder/inside.txt);",
                     {"RENAME $T/source.txt \u2192 $T/folder/inside.txt: File exists"}},
        ProblemCase {
            "dircreate_under_a_file", "@DIRCREATE($T/source.txt/sub);", {"DIRCREATE $T/source.txt/sub: File exists"}},
        ProblemCase {"gzip_into_missing_folder",
                     "@GZIP($T/source.txt, $T/no-folder/source.gz);",
                     {"GZIP $T/source.txt.gz \u2192 $T/no-folder/source.gz: No such file or directory"}},
        // a tree that is not there, or a folder that is gone whole, is no failure
        ProblemCase {"dirdelete_missing_or_whole", "@DIRDELETE($T/missing);@DIRDELETE($T/folder);", {}},
        ProblemCase {"zip_commands_under_a_file",
                     "@ZIPFILE($T/source.txt, $T/source.txt/a.zip);@ZIPDIR($T/folder, $T/source.txt/d.zip);"
                     "@ZIPDIRREL($T/folder, $T/source.txt/r.zip, $T);@FILELISTADD($T/source.txt);"
                     "@FILELISTZIP($T/source.txt/l.zip);@FILELISTZIPREL($T/source.txt/lr.zip, $T);"
                     "@ZIPFILE($T/source.txt, $T/fine.zip);",
                     {"ZIPFILE $T/source.txt \u2192 $T/source.txt/a.zip: Not a directory",
                      "ZIPDIR $T/folder \u2192 $T/source.txt/d.zip: Not a directory",
                      "ZIPDIRREL $T/folder \u2192 $T/source.txt/r.zip: Not a directory",
                      "FILELISTZIP $T/source.txt/l.zip: Not a directory",
                      "FILELISTZIPREL $T/source.txt/lr.zip: Not a directory"}}),
    [](const testing::TestParamInfo<ProblemCase>& param) { return std::string(param.param.name); });

// The copy the user asked for cannot be written: its reason is the system's, and the run goes on.
TEST(RecordedProblems, SilentCopyFailureOnAReadOnlyMountKeepsItsReason)
{
    ScriptFixture fixture;
    fixture.Make("source.txt", "content");
    fixture.Make("locked/old.txt", "old");
    // The callback can only hand back one string, so the recorded lists, or the reason for
    // skipping, are returned as text and judged outside.
    const std::string outcome = RunWithPrivateMounts([&] {
        const std::string locked = fixture.Path("locked");
        // Binding the folder onto itself makes it a mount of its own, which can then be made
        // read-only without touching the rest. It takes two calls because Linux ignores the
        // read-only flag on the first bind and applies it on the remount.
        if (!BindMount(locked, locked)
            || ::mount(nullptr, locked.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return std::string("skip: no read-only mount: ") + std::strerror(errno);
        // The message comes last on purpose: it is shown only if the script went on past both
        // failures.
        const Recorded recorded
            = RunRecorded(fixture, "@COPY($T/source.txt, $T/locked/copy.txt);@DELETE($T/locked/old.txt);@MSG(after);");
        return Joined(recorded.problems) + Joined(recorded.shown, "shown ");
    });
    if (IsSkip(outcome))
        GTEST_SKIP() << outcome;
    // The whole text is compared, so an additional problem line or a second message would fail the
    // test too.
    EXPECT_EQ(outcome,
              fixture.Expand("COPY $T/source.txt \u2192 $T/locked/copy.txt: Read-only file system\n"
                             "DELETE $T/locked/old.txt: Read-only file system\n"
                             "shown message: after\n"));
}

// A tree on a read-only mount stays whole, and no archive can be written there: each tells the system's
// reason, and the run goes on.
TEST(RecordedProblems, SilentTreeAndArchiveFailuresOnAReadOnlyMountKeepTheirReason)
{
    ScriptFixture fixture;
    fixture.Make("source.txt", "content");
    fixture.Make("locked/tree/deep/old.txt", "old");
    const std::string outcome = RunWithPrivateMounts([&] {
        const std::string locked = fixture.Path("locked");
        if (!BindMount(locked, locked)
            || ::mount(nullptr, locked.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return std::string("skip: no read-only mount: ") + std::strerror(errno);
        // ZIPDIR reads its tree from the read-only mount, which is allowed; only writing d.zip
        // there fails.
        const Recorded recorded = RunRecorded(fixture,
                                              "@DIRDELETE($T/locked/tree);@ZIPFILE($T/source.txt, $T/locked/a.zip);"
                                              "@ZIPDIR($T/locked/tree, $T/locked/d.zip);@MSG(after);");
        std::string lines = Joined(recorded.problems) + Joined(recorded.shown, "shown ");
        // Looked at while the mount is still in place. The line is added only when the file is
        // gone, so its absence from the expected text proves that the tree stayed.
        if (!std::filesystem::exists(fixture.Path("locked/tree/deep/old.txt")))
            lines += "the tree went\n";
        return lines;
    });
    if (IsSkip(outcome))
        GTEST_SKIP() << outcome;
    // DIRDELETE reports its folder with a trailing slash although the script gave none; the ZIP
    // commands report the paths as written.
    EXPECT_EQ(outcome,
              fixture.Expand("DIRDELETE $T/locked/tree/: Read-only file system\n"
                             "ZIPFILE $T/source.txt \u2192 $T/locked/a.zip: Read-only file system\n"
                             "ZIPDIR $T/locked/tree \u2192 $T/locked/d.zip: Read-only file system\n"
                             "shown message: after\n"));
}

// The tree commands on a destination mounted read-only: one line for each file not copied or deleted.
TEST(RecordedProblems, SilentTreeCommandFailuresOnAReadOnlyMountKeepTheirReason)
{
    ScriptFixture fixture;
    // src lies outside the locked folder and stays writable, which DIRSYNC needs for its copy
    // back.
    fixture.Make("src/a.txt", "new");
    fixture.Make("locked/dst/old.txt", "old");
    const std::string outcome = RunWithPrivateMounts([&] {
        const std::string locked = fixture.Path("locked");
        if (!BindMount(locked, locked)
            || ::mount(nullptr, locked.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return std::string("skip: no read-only mount: ") + std::strerror(errno);
        // The three commands can share one pair of trees: none of them can change dst, so each
        // finds a.txt still missing there and fails on it anew.
        const Recorded recorded = RunRecorded(
            fixture,
            "@DIRCOPY($T/src, $T/locked/dst);@DIRMASTER($T/src, $T/locked/dst);@DIRSYNC($T/src, $T/locked/dst);");
        return Joined(recorded.problems);
    });
    if (IsSkip(outcome))
        GTEST_SKIP() << outcome;
    // Three commands leave four lines, as DIRMASTER fails twice: on copying a.txt over and on
    // deleting old.txt, which src does not have.
    EXPECT_EQ(outcome,
              fixture.Expand("DIRCOPY $T/src/a.txt \u2192 $T/locked/dst/a.txt: Read-only file system\n"
                             "DIRMASTER $T/src/a.txt \u2192 $T/locked/dst/a.txt: Read-only file system\n"
                             "DIRMASTER $T/locked/dst/old.txt: Read-only file system\n"
                             "DIRSYNC $T/src/a.txt \u2192 $T/locked/dst/a.txt: Read-only file system\n"));
    // the back copy of DIRSYNC still came over
    EXPECT_TRUE(std::filesystem::exists(fixture.Path("src/old.txt")));
}

// A write-protected tree as another user: what is not theirs stays, and says why.
TEST(RecordedProblems, SilentTreeDeletionAsAnotherUserKeepsItsReason)
{
    ScriptFixture fixture;
    fixture.Make("tree/mine/a.txt", "a");
    fixture.Make("tree/kept/b.txt", "b");
    // Removing a file needs write permission on the folder that holds it, not on the file. The
    // empty name is the fixture's own folder. These three are opened to everyone, while tree/kept
    // stays at 0755 and so keeps b.txt; the files are made writable so that their own modes cannot
    // be the reason for a refusal.
    for (const char* folder : {"", "tree", "tree/mine"})
        ::chmod(fixture.Path(folder).c_str(), 0777);
    ::chmod(fixture.Path("tree/kept").c_str(), 0755);
    ::chmod(fixture.Path("tree/mine/a.txt").c_str(), 0666);
    ::chmod(fixture.Path("tree/kept/b.txt").c_str(), 0666);
    const std::string outcome = RunUnprivileged([&] {
        const Recorded recorded = RunRecorded(fixture, "@DIRDELETE($T/tree);");
        return Joined(recorded.problems);
    });
    if (IsSkip(outcome))
        GTEST_SKIP() << outcome;
    // One line for the whole deletion, naming the tree given to the command and not the file or
    // folder that refused.
    EXPECT_EQ(outcome, fixture.Expand("DIRDELETE $T/tree/: Permission denied\n"));
    // The deletion must not stop at the first refusal nor give up beforehand: the part that can go
    // is gone, the rest remains.
    EXPECT_FALSE(std::filesystem::exists(fixture.Path("tree/mine")));
    EXPECT_TRUE(std::filesystem::exists(fixture.Path("tree/kept/b.txt")));
}

// The same as another user: the folder is not theirs.
TEST(RecordedProblems, SilentCopyFailureAsAnotherUserKeepsItsReason)
{
    ScriptFixture fixture;
    fixture.Make("source.txt", "content");
    ::chmod(fixture.dir.Path().c_str(), 0755);
    ::chmod(fixture.Path("source.txt").c_str(), 0644);
    // The modes set above let the other user enter the folder and read source.txt, so the only
    // thing left to fail is creating copy.txt.
    const std::string outcome = RunUnprivileged([&] {
        const Recorded recorded = RunRecorded(fixture, "@COPY($T/source.txt, $T/copy.txt);");
        // The word "none" makes a copy that unexpectedly succeeded readable in the failure
        // message, and avoids calling front on an empty list.
        return recorded.problems.empty() ? std::string("none") : recorded.problems.front();
    });
    if (IsSkip(outcome))
        GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, fixture.Expand("COPY $T/source.txt \u2192 $T/copy.txt: Permission denied"));
}

// What a recorder writes: the run's row at its start, each problem at once, the rest at its end.
TEST(RunRecorder, WritesTheRunWithEntriesMessagesAndProblems)
{
    TempDir dir;
    HistoryStore store(dir / "history.sqlite3");
    ASSERT_TRUE(store.OpenForWriting("2026-12-15 14:00:00"));
    ScriptFixture fixture;
    {
        // The block ends the recorder's life before the file is read back, so the reader sees the
        // finished run.
        RunRecorder recorder(&store, "hourly", "2026-12-15 14:00:00");
        fixture.engine.SetObserver(&recorder);
        // The test plays the part of the caller that runs entries: the recorder is told of each
        // entry's start and end around the engine's run, which itself only reports notices,
        // messages and errors.
        recorder.EntryStarted("@NOTIFY(one);@FROBNICATE(x);");
        fixture.Run("@NOTIFY(one);@FROBNICATE(x);");
        recorder.EntryEnded();
        // A skipped entry leaves an event but is not counted: the run ends with 2 entries although
        // three are listed.
        recorder.EntrySkipped("/gone/job.bfScript");
        recorder.EntryStarted("@MSG(two);");
        fixture.Run("@MSG(two);");
        // Called between the start and the end of an entry, so it marks that entry as failed and
        // also leaves a failure event of its own.
        recorder.RunFailed("Failed to execute x \"\" : 2");
        recorder.EntryEnded();
        fixture.engine.SetObserver(nullptr);
        recorder.Finish("2026-12-15 14:00:05");
        // The unknown command and the failed run make two; the notice, the message and the skipped
        // entry are no problems.
        EXPECT_EQ(recorder.Problems(), 2);
    }
    HistoryStore reader(dir / "history.sqlite3");
    ASSERT_TRUE(reader.OpenForReading());
    const std::vector<RunRecord> runs = reader.ListRuns({});
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].kind, "hourly");
    EXPECT_EQ(runs[0].entries, 2);
    EXPECT_EQ(runs[0].ended, "2026-12-15 14:00:05");
    EXPECT_EQ(runs[0].ResultText(), "failed, 2 problems");
    // An entry's line carries its outcome, known only at its end, yet it stands before what
    // happened during it, because events are read back in the order they began. The error says
    // Line (1) since commands are counted from 0 and FROBNICATE is the second.
    EXPECT_EQ(Lines(reader.ReadEvents(runs[0].id)),
              (std::vector<std::string> {"entry: @NOTIFY(one);@FROBNICATE(x);: 1 problem", "notice: one",
                                         "error: Unknown Command (FROBNICATE)\n\rAt - Line (1)",
                                         "entry: /gone/job.bfScript: skipped: not there",
                                         "entry: @MSG(two);: failed: Failed to execute x \"\" : 2", "message: two",
                                         "failure: Failed to execute x \"\" : 2"}));
}

// A run the program was asked to stop during, and one that never ended, are no OK runs: the entry that was
// cut short says so, and both are among the runs a reader of failures is shown.
TEST(RunRecorder, StoppedAndUnendedRunsAreNotOk)
{
    TempDir dir;
    HistoryStore store(dir / "history.sqlite3");
    ASSERT_TRUE(store.OpenForWriting("2026-12-15 14:00:00"));
    {
        RunRecorder clean(&store, "hourly", "2026-12-15 13:00:00");
        clean.EntryStarted("first.bfScript");
        // Finish without EntryEnded closes the entry still open. With no stop requested the run
        // counts as OK, so it must be missing from the failures below.
        clean.Finish("2026-12-15 13:00:01");
    }
    // Declared outside the block so that it outlives the recorder that is given its address.
    StopRequest stop;
    {
        RunRecorder stopped(&store, "hourly", "2026-12-15 14:00:00", 0, &stop);
        stopped.EntryStarted("first.bfScript");
        stopped.EntryEnded();
        stopped.EntryStarted("second.bfScript");
        // Requested while the second entry is open: that one is reported as stopped, while the
        // first had already ended and stays OK.
        stop.Request();
        stopped.Finish("2026-12-15 14:00:01");
        EXPECT_EQ(stopped.Record().ResultText(), "stopped");
    }
    // Its row is written at the start and Finish is never called, so the reader finds a run
    // without an end.
    RunRecorder unended(&store, "hourly", "2026-12-15 15:00:00");

    HistoryStore reader(dir / "history.sqlite3");
    ASSERT_TRUE(reader.OpenForReading());
    HistoryQuery failed;
    failed.failedOnly = true;
    std::vector<std::string> listed;
    for (const RunRecord& run : reader.ListRuns(failed))
        listed.push_back(run.started + " " + run.ResultText());
    // Newest first, which puts the stopped run at index 1 for the check that follows.
    EXPECT_EQ(listed, (std::vector<std::string> {"2026-12-15 15:00:00 did not end", "2026-12-15 14:00:00 stopped"}));
    EXPECT_EQ(Lines(reader.ReadEvents(reader.ListRuns(failed).at(1).id)),
              (std::vector<std::string> {"entry: first.bfScript: OK", "entry: second.bfScript: stopped"}));
}

// A mirror that empties its destination, or a tree deletion, is kept as what it was, not as a problem; a
// mirror that takes few of the destination's files leaves no line.
TEST(RunRecorder, KeepsMassDeletionsAsNoProblem)
{
    TempDir dir;
    HistoryStore store(dir / "history.sqlite3");
    ASSERT_TRUE(store.OpenForWriting("2026-12-15 14:00:00"));
    ScriptFixture fixture;
    // Neither a.txt nor b.txt is in the empty folder, so the mirror deletes 2 of 2 files there.
    // The kept folder has all three files of source and one more, so it loses 1 of 4. The old
    // folder goes with its single file.
    fixture.Make("empty/.keep", "");
    fixture.Make("mirror/a.txt", "a");
    fixture.Make("mirror/b.txt", "b");
    fixture.Make("source/one.txt", "1");
    fixture.Make("source/two.txt", "2");
    fixture.Make("source/three.txt", "3");
    fixture.Make("kept/one.txt", "1");
    fixture.Make("kept/two.txt", "2");
    fixture.Make("kept/three.txt", "3");
    fixture.Make("kept/extra.txt", "x");
    fixture.Make("old/x.txt", "x");
    {
        RunRecorder recorder(&store, "hourly", "2026-12-15 14:00:00");
        fixture.engine.SetObserver(&recorder);
        fixture.Run("@DIRMASTER($T/empty, $T/mirror);@DIRMASTER($T/source, $T/kept);@DIRDELETE($T/old);");
        fixture.engine.SetObserver(nullptr);
        recorder.Finish("2026-12-15 14:00:05");
        // Deletions the script asked for leave events but do not add to the problem count, so the
        // run's result stays OK.
        EXPECT_EQ(recorder.Problems(), 0);
    }
    // Proves that the mirrors did delete; otherwise the absence of a line for the kept folder
    // would say nothing.
    EXPECT_FALSE(std::filesystem::exists(fixture.Expand("$T/mirror/a.txt")));
    EXPECT_FALSE(std::filesystem::exists(fixture.Expand("$T/kept/extra.txt")));
    HistoryStore reader(dir / "history.sqlite3");
    ASSERT_TRUE(reader.OpenForReading());
    const std::vector<RunRecord> runs = reader.ListRuns({});
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].ResultText(), "OK");
    // The two lines also pin the wording: "2 files" against "1 file", and the trailing slash that
    // DIRDELETE puts on its folder.
    EXPECT_EQ(Lines(reader.ReadEvents(runs[0].id)),
              (std::vector<std::string> {fixture.Expand("mass deletion: DIRMASTER deleted all 2 files of $T/mirror"),
                                         fixture.Expand("mass deletion: DIRDELETE deleted all 1 file of $T/old/")}));
}

// A tree, at most one obstacle in it, and the full list of events that deleting it must leave.
struct PartTreeCase
{
    const char* name;
    // Each file's content is its own relative name; missing folders such as deep are expected to
    // come with the file.
    std::vector<const char*> files; // below $T/old
    const char* writeProtected; // a file below $T/old left without write permission, or nullptr
    const char* readOnly; // a folder below $T/old mounted read-only, or nullptr
    std::vector<std::string> events; // with "$T" for the fixture's folder
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PartTreeCase. Without it a failing case would be printed as raw bytes, pointers included.
void PrintTo(const PartTreeCase& c, std::ostream* os)
{
    *os << c.name;
}

class PartTreeDeletion : public testing::TestWithParam<PartTreeCase>
{
};

// A tree that only partly goes is told as what went, counted by the deletion itself; a deletion that takes
// no more than half of the files is no mass deletion.
TEST_P(PartTreeDeletion, IsToldAsWhatWent)
{
    const PartTreeCase& c = GetParam();
    TempDir dir;
    ScriptFixture fixture;
    for (const char* file : c.files)
        fixture.Make(std::string("old/") + file, file);
    if (c.writeProtected) {
        // On Linux a file's own mode does not prevent its removal from a writable folder. The case
        // therefore relies on the deletion itself sparing a file without write permission and
        // giving "Permission denied" as the reason.
        ASSERT_EQ(::chmod(fixture.Path(std::string("old/") + c.writeProtected).c_str(), 0444), 0);
    }
    const std::string outcome = RunInChild([&] {
        // Private mounts are entered only for the cases that need them, so the write-protected
        // case still runs where mounting is not allowed.
        if (c.readOnly) {
            const std::string locked = fixture.Path(std::string("old/") + c.readOnly);
            // An empty string means success; anything else is the reason, passed on as the
            // outcome.
            const std::string entered = EnterPrivateMounts();
            if (!entered.empty())
                return entered;
            if (!BindMount(locked, locked)
                || ::mount(nullptr, locked.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                return std::string("skip: no read-only mount: ") + std::strerror(errno);
        }
        // The events leave the callback through this database, which lies in a separate folder so
        // that deleting the tree cannot touch it. The returned string only tells whether the setup
        // worked.
        HistoryStore store(dir / "history.sqlite3");
        if (!store.OpenForWriting("2026-12-15 14:00:00"))
            return std::string("no history store");
        RunRecorder recorder(&store, "hourly", "2026-12-15 14:00:00");
        fixture.engine.SetObserver(&recorder);
        fixture.Run("@DIRDELETE($T/old);");
        fixture.engine.SetObserver(nullptr);
        recorder.Finish("2026-12-15 14:00:05");
        return std::string();
    });
    if (IsSkip(outcome))
        GTEST_SKIP() << outcome;
    // Text that is no reason to skip, such as "no history store", fails the test here before the
    // missing data can confuse the checks below.
    ASSERT_EQ(outcome, "");
    HistoryStore reader(dir / "history.sqlite3");
    ASSERT_TRUE(reader.OpenForReading());
    const std::vector<RunRecord> runs = reader.ListRuns({});
    ASSERT_EQ(runs.size(), 1u);
    std::vector<std::string> expected;
    for (const std::string& line : c.events)
        expected.push_back(fixture.Expand(line));
    // Comparing the whole list also proves the absence of a mass deletion line where the case has
    // none.
    EXPECT_EQ(Lines(reader.ReadEvents(runs[0].id)), expected);
}

// The bound is more than half of the files: 3 of 4 deleted gives a mass deletion line, 1 of 3 does
// not. Where both lines appear, what went stands before the reason why the rest stayed. The
// refusal is a command failure in each case.
INSTANTIATE_TEST_SUITE_P(Trees, PartTreeDeletion,
                         testing::Values(PartTreeCase {"write_protected_file",
                                                       {"a.txt", "b.txt", "deep/c.txt", "deep/kept.txt"},
                                                       "deep/kept.txt",
                                                       nullptr,
                                                       {"mass deletion: DIRDELETE deleted 3 of the 4 files in $T/old/",
                                                        "command failed: DIRDELETE $T/old/: Permission denied"}},
                                         PartTreeCase {"read_only_folder",
                                                       {"a.txt", "b.txt", "c.txt", "locked/x.txt"},
                                                       nullptr,
                                                       "locked",
                                                       {"mass deletion: DIRDELETE deleted 3 of the 4 files in $T/old/",
                                                        "command failed: DIRDELETE $T/old/: Read-only file system"}},
                                         PartTreeCase {"most_files_stay",
                                                       {"a.txt", "locked/x.txt", "locked/y.txt"},
                                                       nullptr,
                                                       "locked",
                                                       {"command failed: DIRDELETE $T/old/: Read-only file system"}}),
                         [](const testing::TestParamInfo<PartTreeCase>& param) {
                             return std::string(param.param.name);
                         });

// A script that fails in a loop fills no disk: the problems past the bound are counted, not kept.
TEST(RunRecorder, KeepsABoundedNumberOfEvents)
{
    ScriptFixture fixture;
    RunRecorder recorder(nullptr, "script", "2026-12-15 14:00:00");
    fixture.engine.SetObserver(&recorder);
    std::string script;
    // Each round adds exactly one problem, the unknown variable. DELETE on the fixture's folder
    // adds none, as the count below shows.
    for (size_t i = 0; i < RunRecorder::kEventsKept + 5; ++i)
        script += "@DELETE($T);@VAR(x, y);";
    fixture.Run(script);
    fixture.engine.SetObserver(nullptr);
    recorder.Finish("2026-12-15 14:00:01");
    // The count goes on past the bound while the list stops at it: five problems more are counted
    // than are kept as lines.
    EXPECT_EQ(recorder.Problems(), static_cast<int>(RunRecorder::kEventsKept + 5));
    EXPECT_EQ(recorder.ProblemLines().size(), RunRecorder::kEventsKept);
    // The first line comes from VAR although DELETE ran before it, so the DELETE left no line.
    EXPECT_EQ(recorder.ProblemLines().front(), "Unknown Var - x");
}

} // namespace
