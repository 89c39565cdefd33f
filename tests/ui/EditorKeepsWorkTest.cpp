// The editors never lose or change what the user typed or kept: entries' bytes, Terminate Lines as one
// step that keeps the caret, Enter on the focused button, and the in-place save on a full disk.
#include "SystemFixtures.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "base/Errors.h"
#include "ui/ScriptCodeEditor.h"
#include "ui/uAsk.h"
#include "ui/uDLGSettings.h"
#include "ui/uEDTCommandEditor.h"

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace belfrey {
namespace {

using test::AnsweringDialogs;
using test::ReadFile;
using test::RecordingOwner;
using test::TempDir;
using test::WriteFile;

class EditorKeepsWorkTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { test::EnsureApplication(); }
    TempDir dir;
    AnsweringDialogs dialogs;
};

// The byte 0xe9 on its own is not valid UTF-8, so it cannot be got back from the text the list
// displays. The test follows it through loading, playing, checking and writing, each of which must
// use the stored bytes and not the displayed text.
TEST_F(EditorKeepsWorkTest, ListEntriesKeepTheirBytesThroughWritePlayAndCheckFiles)
{
    const std::string script = dir / "caf\xe9 job.bfScript";
    WriteFile(script, "@MSG(x);\r\n");
    const std::string list = dir / "list.cmdLst";
    // Each line, the last one too, ends in CR LF, and the copy written at the end must match this
    // to the byte. In the literals a hex escape ends at the first character that is not a hex
    // digit, here a space or a j.
    const std::string bytes = script + "\r\n@MSG(d\xe9j\xe0 vu)\r\n";
    WriteFile(list, bytes);
    RecordingOwner owner;
    owner.fileName = dir / "belfrey.cmdLst";
    TfrmDLGSettings dialog(owner, dialogs);
    dialog.LoadEntries(list);
    EXPECT_EQ(dialog.lbFiles->item(0)->text().count(QChar(0xFFFD)), 1); // shown decoded
    EXPECT_FALSE(dialog.HasUnsavedChanges());

    dialog.lbFiles->item(0)->setSelected(true);
    // The answers are put in place before the clicks, because click() runs the button's handler,
    // with the questions it asks, before it returns.
    dialogs.answers = {AskResult::Yes, AskResult::Yes};
    dialog.btnPlaySelected->click();
    ASSERT_EQ(owner.played.size(), 1u);
    EXPECT_EQ(owner.played[0], StringList {script});
    dialog.btnCheckFiles->click();
    // The script exists under its name in raw bytes, so checking the files must find it and leave
    // both entries in the list.
    EXPECT_EQ(dialog.Entries(), (StringList {script, "@MSG(d\xe9j\xe0 vu)"}));
    EXPECT_TRUE(dialogs.messages == std::vector<QString> {QStringLiteral("1 items executed.")});

    dialog.WriteList(dir / "copy.cmdLst");
    EXPECT_EQ(ReadFile(dir / "copy.cmdLst"), bytes);
}

TEST_F(EditorKeepsWorkTest, ListShowsEachKindAndGreysMissingFilesAndDeletesByKey)
{
    const std::string present = dir / "job.bfScript";
    WriteFile(present, "");
    RecordingOwner owner;
    TfrmDLGSettings dialog(owner, dialogs);
    // The rows are an inline script, a file that exists, one that does not, and a folder. The
    // folder is expected to look like the missing file: greyed and with a tool tip.
    dialog.SetEntries({"@MSG(a);", present, dir / "missing.exe", dir.Path()});
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::Window)); // a window of its own, with a task-bar entry
    // An icon's cache key identifies its contents, so differing keys show that two kinds of entry
    // have different pictures without comparing pixels.
    const auto icon = [&](int row) { return dialog.lbFiles->item(row)->icon().cacheKey(); };
    EXPECT_NE(icon(0), icon(1));
    EXPECT_NE(icon(1), icon(2));
    for (int row : {0, 1})
        EXPECT_TRUE(dialog.lbFiles->item(row)->toolTip().isEmpty()) << row;
    for (int row : {2, 3}) {
        EXPECT_FALSE(dialog.lbFiles->item(row)->toolTip().isEmpty()) << row;
        EXPECT_EQ(dialog.lbFiles->item(row)->foreground().color(),
                  dialog.palette().color(QPalette::Disabled, QPalette::Text));
    }
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    dialog.lbFiles->setFocus();
    dialog.lbFiles->item(2)->setSelected(true);
    dialog.lbFiles->item(3)->setSelected(true);
    // Two rows are selected but one answer is supplied, as deleting them is to ask a single
    // question.
    dialogs.answers = {AskResult::Yes};
    QTest::keyClick(dialog.lbFiles, Qt::Key_Delete);
    EXPECT_EQ(dialogs.questions, std::vector<QString> {QStringLiteral("Are you sure?")});
    EXPECT_EQ(dialog.Entries(), (StringList {"@MSG(a);", present}));
}

TEST_F(EditorKeepsWorkTest, TerminateLinesIsOneStepAndKeepsTheCaretSelectionAndView)
{
    TfrmEDTCommand editor(dialogs);
    StringList lines;
    for (int i = 0; i < 400; ++i)
        lines.push_back(i == 300 ? "    @MSG(here)  " : "@MSG(" + std::to_string(i) + ")");
    editor.SetLines(lines);
    ScriptCodeEditor& mem = *editor.memEditor;
    mem.resize(600, 300);
    // In the indented line the four spaces and the @ take columns 0 to 4, so MSG runs from 5 up to
    // 8.
    mem.setSelection(300, 5, 300, 8); // "MSG" of the indented line, the caret at its end
    // The view is set after the selection, since selecting can itself scroll the text to bring the
    // caret into sight.
    mem.SendScintilla(QsciScintilla::SCI_SETFIRSTVISIBLELINE, 290);
    editor.TerminateLines();
    EXPECT_EQ(editor.Lines()[300], "@MSG(here);");
    EXPECT_EQ(editor.Lines()[0], "@MSG(0);");
    EXPECT_EQ(mem.selectedText(), QStringLiteral("MSG"));
    int line = 0, index = 0;
    mem.getCursorPosition(&line, &index);
    EXPECT_EQ(line, 300);
    // Terminate Lines drops the four leading spaces, so the caret must move from column 8 to
    // column 4 to stay behind the same letter.
    EXPECT_EQ(index, 4);
    EXPECT_EQ(mem.SendScintilla(QsciScintilla::SCI_GETFIRSTVISIBLELINE), 290);
    // One undo has to bring back all 400 lines, with the indent and the trailing spaces. That
    // nothing is left to undo afterwards also shows that SetLines leaves no step of its own.
    mem.undo();
    EXPECT_EQ(editor.Lines(), lines);
    EXPECT_FALSE(mem.isUndoAvailable());
}

TEST_F(EditorKeepsWorkTest, EnterPressesTheFocusedButtonOfTheQuestion)
{
    for (const bool toNo : {false, true}) {
        TfrmAsk form;
        form.SetQuestion(QStringLiteral("Are you sure?"));
        test::ModalAnswerer answerer([&](QWidget*) {
            // In the second pass the focus is moved to No, so Enter has to follow the focus and
            // not simply answer Yes.
            if (toNo)
                form.BitBtn2->setFocus();
            QTest::keyClick(toNo ? form.BitBtn2 : form.BitBtn1, Qt::Key_Return);
        });
        EXPECT_EQ(form.exec(), static_cast<int>(toNo ? AskResult::No : AskResult::Yes));
    }
}

TEST_F(EditorKeepsWorkTest, FindAndReplaceFromTheKeys)
{
    TfrmEDTCommand editor(dialogs);
    editor.SetLines({"@MSG(a);", "@msg(b);", "@SLEEP(1);"});
    editor.show();
    // Ctrl+F and F3 are sent to the window, not to a field, and Qt's window shortcuts work in the
    // active window.
    QApplication::setActiveWindow(&editor);
    QTest::keyClick(&editor, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(editor.FindBar->isVisible());
    QTest::keyClicks(editor.edFind, QStringLiteral("msg"));
    QTest::keyClick(editor.edFind, Qt::Key_Return);
    int line = -1, index = -1;
    editor.memEditor->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 0);
    QTest::keyClick(&editor, Qt::Key_F3);
    editor.memEditor->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 1);
    editor.edReplace->setText(QStringLiteral("NOTIFY"));
    EXPECT_EQ(editor.ReplaceAll(), 2);
    EXPECT_EQ(editor.Lines(), (StringList {"@NOTIFY(a);", "@NOTIFY(b);", "@SLEEP(1);"}));
    // Both replacements are undone by one step, each with the case it had before.
    editor.memEditor->undo();
    EXPECT_EQ(editor.Lines(), (StringList {"@MSG(a);", "@msg(b);", "@SLEEP(1);"}));
    // Escape in the bar closes the bar, and the window stays.
    editor.edFind->setFocus();
    QTest::keyClick(editor.edFind, Qt::Key_Escape);
    EXPECT_FALSE(editor.FindBar->isVisible());
    EXPECT_TRUE(editor.isVisible());
}

// A script in a folder the user may not write is saved in place; on a full disk the save fails with the
// system's reason and every old byte stays.
TEST_F(EditorKeepsWorkTest, InPlaceSaveOnAFullDiskKeepsTheOldScript)
{
    TfrmEDTCommand editor(dialogs);
    std::string old;
    // The script is 20000 lines of 4 bytes, 80000 in all. A semicolon on each line makes it
    // 100000, which takes 25 blocks of 4096 bytes where 20 were enough, so the save cannot fit
    // into the space the file already holds.
    for (int i = 0; i < 20000; ++i)
        old += "@M\r\n"; // Terminate Lines makes the script a quarter longer
    const std::string outcome = test::RunWithPrivateMounts([&]() -> std::string {
        const std::string disk = dir / "disk";
        ::chmod(dir.Path().c_str(), 0755);
        ::mkdir(disk.c_str(), 0755);
        if (!test::MountTmpfs(disk, "size=256k"))
            return std::string("skip: cannot mount a tmpfs: ") + std::strerror(errno);
        const std::string job = disk + "/job.bfScript";
        WriteFile(job, old);
        ::chmod(job.c_str(), 0666);
        ::chmod(disk.c_str(), 0755); // root's folder: the user may write the file, not beside it
        // The script is written before the filler, so it has its blocks when the rest of the disk
        // is used up. The loop writes until the system refuses, and the filler stays on the disk
        // to keep it full.
        const int filler = ::open((disk + "/.filler").c_str(), O_WRONLY | O_CREAT, 0600);
        const std::string block(4096, 'x');
        while (::write(filler, block.data(), block.size()) > 0) { }
        ::close(filler);
        // Root is not bound by the folder's permissions, so the save has to run as an ordinary
        // user for the folder to refuse new files.
        return test::RunUnprivileged([&]() -> std::string {
            editor.LoadScript(job);
            const std::string failure = RunCatchingFailures([&] { editor.Save(); });
            if (failure.find("No space left on device") == std::string::npos)
                return "the save did not fail with the disk's reason: " + failure + " (now "
                    + std::to_string(ReadFile(job).size()) + " bytes)";
            if (ReadFile(job) != old)
                return "the old script was cut to " + std::to_string(ReadFile(job).size()) + " bytes";
            return "kept";
        });
    });
    // A system that does not allow the mount skips the test; another outcome than kept is a
    // failure and carries its own explanation.
    if (test::IsSkip(outcome))
        GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, "kept");
}

} // namespace
} // namespace belfrey
