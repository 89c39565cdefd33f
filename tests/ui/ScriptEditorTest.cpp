// The script editor window on the offscreen platform: its actions, pickers and file flows, with the
// questions and pickers answered through the dialogs seam and real files in temporary folders.
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "base/TextFiles.h"
#include "ui/EditorOpeners.h"
#include "ui/ScriptCodeEditor.h"
#include "ui/uEDTCommandEditor.h"

#include <QAction>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <Qsci/qscilexer.h>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>
#include <vector>

namespace belfrey {
namespace {

using test::AnsweringDialogs;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Gives each test an editor with no file, dialogs that answer from queues filled beforehand, and a
// temporary folder. Tests derived from it with parameters run the same setup once per row.
class ScriptEditorTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { test::EnsureApplication(); }

    // Types text at the end of the first line, as a user's edit that sets the modified flag.
    void Edit(const QString& text = QStringLiteral(" "))
    {
        editor.memEditor->setCursorPosition(0, editor.memEditor->text(0).size());
        editor.memEditor->insert(text);
        // Without the flag the flows under test would ask no question, so a failed edit has to
        // show up here. The default blank is trimmed again when lines are terminated, which keeps
        // the expected file contents simple.
        ASSERT_TRUE(editor.Modified());
    }

    // Declared before editor, which is constructed with it, and so destroyed after it.
    AnsweringDialogs dialogs;
    TfrmEDTCommand editor {dialogs};
    TempDir dir;
};

TEST_F(ScriptEditorTest, TerminateLinesKeepsTheCaretOnItsLine)
{
    // Each line is a case of its own. Outer blanks and tabs go; a line already ending in ";" keeps
    // the blank before it; a comment and an empty line get no ";"; "x@y" gets one although its "@"
    // is not at the start.
    const StringList lines = {"  @MSG(a)  ", "@MSG(b);", "@MSG(c) ;", "   // note  ", "", "x@y", "\t@MSG(d)"};
    const StringList expected = {"@MSG(a);", "@MSG(b);", "@MSG(c) ;", "// note", "", "x@y;", "@MSG(d);"};
    // The caret is tried on every line, since rewriting the text could move it, and lines that
    // shrink or stay empty are the likely places for that.
    for (int caretLine = 0; caretLine < static_cast<int>(lines.size()); ++caretLine) {
        editor.SetLines(lines);
        editor.memEditor->setCursorPosition(caretLine, 0);
        editor.actEditTerminateLines->trigger();
        // The line number is printed on failure, because the same comparison runs once for each
        // caret position.
        EXPECT_EQ(editor.Lines(), expected) << caretLine;
        EXPECT_EQ(editor.memEditor->CaretLine(), caretLine);
        // One step of undo brings every line back.
        editor.actEditUndo->trigger();
        EXPECT_EQ(editor.Lines(), lines) << caretLine;
    }
}

TEST_F(ScriptEditorTest, TerminateLinesOnTerminatedTextChangesNothing)
{
    editor.SetLines({"@MSG(a);", "// note"});
    editor.actEditTerminateLines->trigger();
    // Text that needs no change must not be marked as edited, or New and Open would ask to save a
    // script nobody touched.
    EXPECT_FALSE(editor.Modified());
}

// None means that no picker may appear, so no answer is queued for it. Cancelled queues an empty
// optional, which the dialogs hand back as a picker closed without a choice.
enum class Pick { None, Chosen, Cancelled };

// One row of the New and Open table: the state before the action, the answers the user gives, and
// what must be left in the editor and on disk.
struct FlowCase
{
    const char* name;
    bool open; // Open Script, else New
    bool modified;
    // Decides where a save goes: with a file it is current.bfScript and no picker is needed,
    // without one it is the path chosen in the save picker.
    bool hasFile;
    // An empty value also says that the question must not be asked, which the test checks by
    // counting questions.
    std::optional<AskResult> answer; // the answer to "File has changed, save first?", when asked
    Pick savePick;
    Pick openPick;
    bool expectSaved; // the terminated text was written to its file
    const char* textAfter; // "empty", "opened" or "kept"
};

// A case reads as its name in the test output.
void PrintTo(const FlowCase& c, std::ostream* os)
{
    *os << c.name;
}

class FileFlowTest : public ScriptEditorTest, public testing::WithParamInterface<FlowCase>
{
};

// Sets up the state from the row, queues the answers, triggers New or Open, then checks three
// things in turn: which dialogs were shown, what is on disk, and what the editor holds.
TEST_P(FileFlowTest, AsksSavesAndGoesAhead)
{
    const FlowCase& c = GetParam();
    const std::string current = dir / "current.bfScript";
    const std::string picked = dir / "picked.bfScript";
    const std::string other = dir / "other.bfScript";
    // The content differs from the editor's text on purpose, so that "old" still being there
    // proves that nothing was saved.
    WriteFile(current, "old\r\n");
    WriteFile(other, "@MSG(other);\r\n");
    if (c.hasFile)
        editor.LoadScript(current);
    // Replaces the loaded text but leaves EditorFileName alone, so the row's file and the text to
    // save differ. The flag is then cleared, leaving the row's modified value as the one thing
    // that sets it.
    editor.SetLines({"  @MSG(x)  ", "plain"});
    editor.memEditor->setModified(false);
    if (c.modified)
        Edit();
    // Answers are queued before the action is triggered, because the dialogs ask for them while
    // the action is still running.
    if (c.answer)
        dialogs.answers.push_back(*c.answer);
    if (c.savePick != Pick::None)
        dialogs.savePicks.push_back(c.savePick == Pick::Chosen ? std::optional(QString::fromStdString(picked))
                                                               : std::nullopt);
    if (c.openPick != Pick::None)
        dialogs.openPicks.push_back(c.openPick == Pick::Chosen ? std::optional(QString::fromStdString(other))
                                                               : std::nullopt);
    // Taken after Edit, so the "kept" rows compare against the text with the typed blank in it.
    const StringList before = editor.Lines();
    const std::string nameBefore = editor.EditorFileName;

    (c.open ? editor.actFileOpen : editor.actFileNew)->trigger();

    EXPECT_EQ(dialogs.questions.size(), c.answer ? 1u : 0u);
    if (!dialogs.questions.empty()) {
        EXPECT_EQ(dialogs.questions[0], QStringLiteral("File has changed, save first?"));
    }
    // An answer left in a queue means that a dialog the row expects never came up, for example a
    // save that skipped its picker.
    EXPECT_TRUE(dialogs.answers.empty() && dialogs.savePicks.empty() && dialogs.openPicks.empty());
    EXPECT_TRUE(dialogs.errors.empty());
    // Meaningful for rows that expect a save; the other rows check both places instead.
    const std::string savedTo = c.hasFile ? current : picked;
    if (c.expectSaved) {
        // "  @MSG(x)  " is trimmed and gets its ";", while "plain" has no "@" and stays as it is.
        // Each line ends in CR LF, the last one too.
        EXPECT_EQ(ReadFile(savedTo), "@MSG(x);\r\nplain\r\n");
    } else {
        // current.bfScript exists in every row, also where the editor never loaded it, so this
        // check holds for rows without a file as well.
        EXPECT_EQ(ReadFile(current), "old\r\n");
        EXPECT_FALSE(test::Exists(picked));
    }

    // A std::string makes the comparisons below compare characters; two const char pointers would
    // compare addresses.
    const std::string textAfter = c.textAfter;
    if (textAfter == "empty") {
        EXPECT_EQ(editor.Lines(), StringList());
        EXPECT_EQ(editor.EditorFileName, "");
        EXPECT_FALSE(editor.Modified());
    } else if (textAfter == "opened") {
        EXPECT_EQ(editor.Lines(), StringList({"@MSG(other);"}));
        EXPECT_EQ(editor.EditorFileName, other);
        EXPECT_FALSE(editor.Modified());
    } else {
        // The lines in before still have their outer blanks, so a cancelled save picker must leave
        // the text unterminated. A write that fails is different: there the lines have already
        // been terminated.
        EXPECT_EQ(editor.Lines(), before);
        EXPECT_EQ(editor.EditorFileName, nameBefore);
        EXPECT_EQ(editor.Modified(), c.modified);
    }
}

// Yes saves first (through the save picker when there is no file), No does not; the action then goes
// ahead, except when the user cancelled the save picker after asking for the save. A question closed by
// its close box does nothing at all.
INSTANTIATE_TEST_SUITE_P(
    NewAndOpen, FileFlowTest,
    testing::Values(
        FlowCase {"NewUnchanged", false, false, true, std::nullopt, Pick::None, Pick::None, false, "empty"},
        FlowCase {"NewYes", false, true, true, AskResult::Yes, Pick::None, Pick::None, true, "empty"},
        FlowCase {"NewYesWithoutFile", false, true, false, AskResult::Yes, Pick::Chosen, Pick::None, true, "empty"},
        FlowCase {"NewYesSavePickerCancelled", false, true, false, AskResult::Yes, Pick::Cancelled, Pick::None, false,
                  "kept"},
        FlowCase {"NewNo", false, true, true, AskResult::No, Pick::None, Pick::None, false, "empty"},
        FlowCase {"NewCloseBox", false, true, true, AskResult::Cancel, Pick::None, Pick::None, false, "kept"},
        FlowCase {"OpenUnchanged", true, false, true, std::nullopt, Pick::None, Pick::Chosen, false, "opened"},
        FlowCase {"OpenYes", true, true, true, AskResult::Yes, Pick::None, Pick::Chosen, true, "opened"},
        FlowCase {"OpenYesWithoutFile", true, true, false, AskResult::Yes, Pick::Chosen, Pick::Chosen, true, "opened"},
        FlowCase {"OpenYesSavePickerCancelled", true, true, false, AskResult::Yes, Pick::Cancelled, Pick::None, false,
                  "kept"},
        FlowCase {"OpenNo", true, true, true, AskResult::No, Pick::None, Pick::Chosen, false, "opened"},
        FlowCase {"OpenCloseBox", true, true, true, AskResult::Cancel, Pick::None, Pick::None, false, "kept"},
        FlowCase {"OpenPickerCancelled", true, true, true, AskResult::No, Pick::None, Pick::Cancelled, false, "kept"},
        FlowCase {"OpenPickerCancelledUnchanged", true, false, false, std::nullopt, Pick::None, Pick::Cancelled, false,
                  "kept"}),
    [](const testing::TestParamInfo<FlowCase>& row) { return std::string(row.param.name); });

// With no file name Save turns into a question for one. Cancelling it has to leave the name empty
// and the flag set, so that the next Save asks again.
TEST_F(ScriptEditorTest, SaveWithoutAFileAsksForOneAndACancelSavesNothing)
{
    editor.SetLines({"@MSG(a)"});
    Edit();
    dialogs.savePicks.push_back(std::nullopt);
    editor.actFileSave->trigger();
    ASSERT_EQ(dialogs.saveRequests.size(), 1u);
    // The request is recorded as one string, its parts separated by "|": the title, the filter's
    // description, its pattern and the extension.
    EXPECT_EQ(dialogs.saveRequests[0], QStringLiteral("Save to file...|belfrey Script|*.bfScript|bfScript"));
    EXPECT_TRUE(editor.Modified());
    EXPECT_EQ(editor.EditorFileName, "");
    // Looks at the whole folder rather than one path, so a file created under an unexpected name
    // would be noticed too.
    EXPECT_TRUE(test::FolderEntries(dir.Path()).empty());
}

TEST_F(ScriptEditorTest, SaveWritesTheTerminatedTextTheEditorShows)
{
    const std::string file = dir / "job.bfScript";
    // One pick is queued for two saves. The second save has to find its path in EditorFileName, as
    // no further answer is waiting.
    dialogs.savePicks.push_back(QString::fromStdString(file));
    editor.SetLines({" @COPY(a, b) ", "(* note *)", "", "@SLEEP(5)"});
    Edit();
    editor.actFileSaveAs->trigger();
    EXPECT_EQ(editor.EditorFileName, file);
    EXPECT_FALSE(editor.Modified());
    const std::string written = ReadFile(file);
    // The commands gain their ";", the (* *) comment does not, and the empty line survives as a
    // bare CR LF.
    EXPECT_EQ(written, "@COPY(a, b);\r\n(* note *)\r\n\r\n@SLEEP(5);\r\n");
    // Saving also puts the terminated lines into the editor, so the window and the file do not
    // drift apart.
    EXPECT_EQ(JoinLines(editor.Lines()), written);

    // Saving again goes to the same file without a picker; the change bar shows saved lines.
    editor.memEditor->setCursorPosition(1, 0);
    editor.memEditor->insert(QStringLiteral("x"));
    EXPECT_EQ(editor.memEditor->ChangeMark(1), ScriptCodeEditor::ChangedUnsaved);
    EXPECT_EQ(editor.memEditor->ChangeMark(2), ScriptCodeEditor::NoChange);
    QTest::keyClick(editor.memEditor, Qt::Key_S, Qt::ControlModifier);
    editor.actFileSave->trigger();
    // Compared to the last byte, this also shows that Ctrl+S put no character of its own into the
    // text.
    EXPECT_EQ(ReadFile(file), "@COPY(a, b);\r\nx(* note *)\r\n\r\n@SLEEP(5);\r\n");
    // A save changes the mark from unsaved to saved instead of removing it, so the lines edited in
    // this session remain visible.
    EXPECT_EQ(editor.memEditor->ChangeMark(1), ScriptCodeEditor::ChangedSaved);
    EXPECT_FALSE(editor.Modified());
}

TEST_F(ScriptEditorTest, AFileThatCannotBeWrittenIsReportedAndTheTextStaysUnsaved)
{
    // The name is set by hand and its folder does not exist, so Save goes straight to writing,
    // without a picker, and cannot create the file.
    editor.EditorFileName = dir / "missing-folder/job.bfScript";
    editor.SetLines({"@MSG(a);"});
    Edit();
    editor.actFileSave->trigger();
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(dialogs.errors[0].startsWith(QStringLiteral("Unable to create file \"")))
        << dialogs.errors[0].toStdString();
    // The flag has to survive the failure, or closing or replacing the text later would lose it
    // without a question.
    EXPECT_TRUE(editor.Modified());

    // New after a failed save keeps the text, terminated by the attempt: the save the user asked for did
    // not happen.
    dialogs.answers.push_back(AskResult::Yes);
    editor.actFileNew->trigger();
    // The count includes the error of the first attempt: answering Yes tried the save again and
    // failed again, and that stopped New from emptying the editor.
    EXPECT_EQ(dialogs.errors.size(), 2u);
    EXPECT_EQ(editor.Lines(), StringList({"@MSG(a);"}));
    EXPECT_TRUE(editor.Modified());
}

TEST_F(ScriptEditorTest, AFileThatCannotBeReadLeavesTheTextAndItsName)
{
    const std::string current = dir / "current.bfScript";
    WriteFile(current, "@MSG(mine);\r\n");
    editor.LoadScript(current);
    // Two ways to fail: a path that does not exist, and a folder, which exists but cannot be read
    // as a script.
    for (const std::string& unreadable : {dir / "missing.bfScript", dir.Path()}) {
        dialogs.openPicks.push_back(QString::fromStdString(unreadable));
        editor.actFileOpen->trigger();
        ASSERT_FALSE(dialogs.errors.empty()) << unreadable;
        EXPECT_TRUE(dialogs.errors.back().startsWith(QStringLiteral("Unable to open file \""))) << unreadable;
        // The old name has to stay with the old text. If the failed path were taken over, the next
        // Save would write this text to the wrong place.
        EXPECT_EQ(editor.EditorFileName, current);
        EXPECT_EQ(editor.Lines(), StringList({"@MSG(mine);"}));
    }
}

// One form a script file can have on disk, with the lines the editor must show for it and the
// bytes a save must then write.
struct FileCase
{
    const char* name;
    // A std::string rather than a C string, since the UTF-16 and NUL rows hold zero bytes; those
    // rows pass the length explicitly.
    std::string bytes;
    StringList lines;
    std::string saved; // UTF-8, every line ending in CR LF, no mark
};

// A case reads as its name in the test output.
void PrintTo(const FileCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScriptFileTest : public ScriptEditorTest, public testing::WithParamInterface<FileCase>
{
};

// Opening accepts CR LF, LF and CR line ends, a missing last one, UTF-8 and UTF-16 marks, and
// bytes that are not valid UTF-8. Saving writes one form for all of them. For example "a\rb\r\rc"
// becomes the lines a, b, an empty one and c, and is saved as "a\r\nb\r\n\r\nc\r\n". No row
// contains an "@", so terminating the lines on save adds no ";" here.
TEST_P(ScriptFileTest, OpensEveryFormAndSavesItsOwnWithoutLosingALine)
{
    const std::string file = dir / "script.bfScript";
    WriteFile(file, GetParam().bytes);
    dialogs.openPicks.push_back(QString::fromStdString(file));
    editor.actFileOpen->trigger();
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_EQ(editor.Lines(), GetParam().lines);
    // Converting line ends or encoding while loading does not count as an edit by the user.
    EXPECT_FALSE(editor.Modified());
    // Save writes even though the text is unmodified; otherwise rows such as LfOnly would keep
    // their old bytes.
    editor.actFileSave->trigger();
    EXPECT_EQ(ReadFile(file), GetParam().saved);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ScriptFileTest,
    testing::Values(FileCase {"CrLf", "a\r\nb\r\n", {"a", "b"}, "a\r\nb\r\n"},
                    FileCase {"NoLastLineEnd", "a\r\nb", {"a", "b"}, "a\r\nb\r\n"},
                    FileCase {"LfOnly", "a\nb\n\nc\n", {"a", "b", "", "c"}, "a\r\nb\r\n\r\nc\r\n"},
                    FileCase {"CrOnly", "a\rb\r\rc", {"a", "b", "", "c"}, "a\r\nb\r\n\r\nc\r\n"},
                    FileCase {"Utf8Mark",
                              "\xEF\xBB\xBF"
                              "gr\xC3\xBC\xC3\x9F"
                              "e\r\nx\r\n",
                              {"gr\xC3\xBC\xC3\x9F"
                               "e",
                               "x"},
                              "gr\xC3\xBC\xC3\x9F"
                              "e\r\nx\r\n"},
                    FileCase {"Utf16LittleEndian",
                              std::string("\xFF\xFE"
                                          "a\0\xFC\0\r\0\n\0b\0",
                                          12),
                              {"a\xC3\xBC", "b"},
                              "a\xC3\xBC\r\nb\r\n"},
                    FileCase {"Utf16BigEndian", std::string("\xFE\xFF\0a\0\r\0\n\0b", 10), {"a", "b"}, "a\r\nb\r\n"},
                    FileCase {"NulByte",
                              std::string("a\0b\r\nc\r\n", 8),
                              {std::string("a\0b", 3), "c"},
                              std::string("a\0b\r\nc\r\n", 8)},
                    FileCase {"InvalidUtf8", "a\xC3(\xFF\r\n", {"a\xC3(\xFF"}, "a\xC3(\xFF\r\n"},
                    FileCase {"Empty", "", {}, ""}, FileCase {"BlankLines", "\r\n\r\n", {"", ""}, "\r\n\r\n"}),
    [](const testing::TestParamInfo<FileCase>& row) { return std::string(row.param.name); });

TEST_F(ScriptEditorTest, PickersInsertTheirEntryOverTheSelection)
{
    editor.SetLines({"a REPLACE b"});
    // Columns 2 up to 9, the end not included, cover the seven letters of "REPLACE" and leave the
    // blanks on both sides.
    editor.memEditor->setSelection(0, 2, 0, 9);
    const int sleep = editor.cboCommands->findText(QStringLiteral("@SLEEP(<Milliseconds>);"));
    ASSERT_GE(sleep, 0);
    editor.cboCommands->setCurrentIndex(sleep);
    // Qt emits activated for a choice made by the user, not for setCurrentIndex, so the test has
    // to emit it.
    emit editor.cboCommands->activated(sleep);
    EXPECT_EQ(editor.Lines(), StringList({"a @SLEEP(<Milliseconds>); b"}));
    EXPECT_EQ(editor.cboCommands->currentText(), QStringLiteral("@SLEEP(<Milliseconds>);"));

    // At the caret, with nothing selected; the same entry chosen again inserts again.
    const int date = editor.cboMacros->findText(QStringLiteral("{DATE}"));
    editor.memEditor->setCursorPosition(0, 0);
    editor.cboMacros->setCurrentIndex(date);
    emit editor.cboMacros->activated(date);
    // The index does not change this time. A handler that listened for index changes would miss a
    // second choice of the same entry.
    emit editor.cboMacros->activated(date);
    EXPECT_EQ(editor.Lines(), StringList({"{DATE}{DATE}a @SLEEP(<Milliseconds>); b"}));
    EXPECT_TRUE(editor.Modified());
}

TEST_F(ScriptEditorTest, PickersHoldTheCatalogueAndInsertNothingWithoutAChoice)
{
    // The counts are fixed numbers, so adding or removing a catalogue entry means changing them
    // here as well.
    EXPECT_EQ(editor.cboCommands->count(), 40);
    EXPECT_EQ(editor.cboMacros->count(), 37);
    EXPECT_FALSE(editor.cboCommands->isEditable());
    EXPECT_EQ(editor.cboCommands->currentIndex(), -1);
    editor.SetLines({"x"});
    // The handlers are called directly while the index is -1. They must notice that nothing is
    // chosen and leave the text alone.
    editor.cboCommandsClick();
    editor.cboMacrosChange();
    EXPECT_EQ(editor.Lines(), StringList({"x"}));
    EXPECT_EQ(editor.StaticText2->text(), QStringLiteral("Commands : "));
    EXPECT_EQ(editor.StaticText3->text(), QStringLiteral("Macro's / Variables : "));
}

TEST_F(ScriptEditorTest, InsertDirectoryAddsTheTrailingSeparator)
{
    // The separator is added when it is missing and not doubled when it is there: "/data" becomes
    // "/data/", while "/" and "/data/" stay as they are.
    const std::vector<std::pair<QString, std::string>> cases
        = {{QStringLiteral("/data"), "/data/"}, {QStringLiteral("/"), "/"}, {QStringLiteral("/data/"), "/data/"}};
    for (const auto& [picked, inserted] : cases) {
        editor.SetLines({"@SETDIR(X);"});
        // Selects the "X", column 8, so the picked folder takes its place between the brackets.
        editor.memEditor->setSelection(0, 8, 0, 9);
        dialogs.directoryPicks.push_back(picked);
        editor.actInsertDirectory->trigger();
        EXPECT_EQ(editor.Lines(), StringList({"@SETDIR(" + inserted + ");"})) << picked.toStdString();
    }
    // A cancelled picker: the text is still that of the loop's last round.
    dialogs.directoryPicks.push_back(std::nullopt);
    editor.actInsertDirectory->trigger();
    EXPECT_EQ(editor.Lines(), StringList({"@SETDIR(/data/);"}));
}

TEST_F(ScriptEditorTest, InsertFilenameInsertsThePathAtTheCaret)
{
    editor.SetLines({"@OPEN();"});
    // Column 6 lies between the two brackets of "@OPEN();". Nothing is selected, so the path is
    // inserted and replaces nothing.
    editor.memEditor->setCursorPosition(0, 6);
    dialogs.openPicks.push_back(QStringLiteral("/home/me/report 1.txt"));
    editor.actInsertFilename->trigger();
    // The blank in the file name goes in as it is, with no quotes added.
    EXPECT_EQ(editor.Lines(), StringList({"@OPEN(/home/me/report 1.txt);"}));
    // Checked before the second pick is made, while the list still holds a single filter.
    EXPECT_EQ(dialogs.openFilters, std::vector<QString> {QStringLiteral("Any File|*.*")});
    dialogs.openPicks.push_back(std::nullopt);
    editor.actInsertFilename->trigger();
    EXPECT_EQ(editor.Lines(), StringList({"@OPEN(/home/me/report 1.txt);"}));
}

TEST_F(ScriptEditorTest, ScriptNotesWordForWord)
{
    editor.actHelpAboutBFScript->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // The notes end their lines in LF CR, in that order, apart from one CR LF before "Tips". The
    // comparison is exact, so the expected text has to keep both.
    const std::string lf = "\n\r";
    const std::string expected = "belfrey Script Notes" + lf + "======================" + lf + lf
        + "Commands are simple instructions that are executed on the timer, Each Command MUST start with @." + lf
        + "You can have multiple lines in the editor, ending with a semi-colon \";\" which is converted to a single "
          "line on \"OK\" if not already saved to a script file."
        + lf + "Parameters are seperated with a comma \",\"." + lf
        + "White space is allowed and ignored by the execution." + lf + lf
        + "You can access environment variables with i.e. \"%path%\" will return the system path." + "\r\n" + lf
        + "Tips" + lf + "====" + lf
        + "You can use the drop down lists to quick access the commands and their syntax, or the macro's." + lf
        + "<MASK> can either be *.*, or a space seperated list of extensions i.e. \" .txt .dat .log \" list so." + lf
        + "Make sure you space them out at start and end, and between the extensions properly, as above.";
    EXPECT_EQ(dialogs.messages[0].toStdString(), expected);
}

TEST_F(ScriptEditorTest, ActionsCarryTheirCaptionsCategoriesAndShortcuts)
{
    // A table of plain strings, so that a wrong caption, category or shortcut is reported against
    // its own action. An empty shortcut means the action must have none.
    struct Row
    {
        QAction* action;
        const char* category;
        const char* caption;
        const char* shortcut;
    };
    const Row rows[] = {
        {editor.actFileNew, "File", "&New", "Ctrl+N"},
        {editor.actFileOpen, "File", "&Open Script", "Ctrl+O"},
        {editor.actFileSave, "File", "Save to File", "Ctrl+S"},
        {editor.actFileSaveAs, "File", "Save Script As...", "F12"},
        {editor.actEditCut, "Edit", "Cu&t", "Ctrl+X"},
        {editor.actEditCopy, "Edit", "&Copy", "Ctrl+C"},
        {editor.actEditPaste, "Edit", "&Paste", "Ctrl+V"},
        {editor.actEditUndo, "Edit", "&Undo", "Ctrl+Z"},
        {editor.actEditRedo, "Edit", "Redo", "Ctrl+Shift+Z"},
        {editor.actEditTerminateLines, "Edit", "Terminate Lines", ""},
        {editor.actInsertDirectory, "Insert", "&Directory", "Alt+D"},
        {editor.actInsertFilename, "Insert", "Insert Filename", "Alt+F"},
        {editor.actHelpAboutBFScript, "Help", "About bfScript", "Ctrl+F1"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.action->text(), QString::fromUtf8(row.caption));
        // QAction has no category of its own, so it is kept as a dynamic property and read back by
        // name.
        EXPECT_EQ(row.action->property("category").toString(), QString::fromUtf8(row.category)) << row.caption;
        // PortableText spells the keys the same on every platform and in every language, which
        // native text would not.
        EXPECT_EQ(row.action->shortcut().toString(QKeySequence::PortableText), QString::fromUtf8(row.shortcut))
            << row.caption;
        // The tool bar shows icons without text, so an action without an icon would be an
        // unlabelled button there.
        EXPECT_FALSE(row.action->icon().isNull()) << row.caption;
    }
    // Qt shows "[*]" as a mark while the text has unsaved changes, and as nothing otherwise.
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("belfrey - Script Editor[*]"));
    EXPECT_FALSE(editor.isWindowModified());
    editor.memEditor->insert(QStringLiteral("x"));
    EXPECT_TRUE(editor.isWindowModified());
}

// The captions of a list of actions, "-" for a separator and "|" for a space between tool buttons.
QStringList Captions(const QList<QAction*>& actions)
{
    QStringList captions;
    for (QAction* action : actions) {
        // Separators are tested first: their text is empty too, and they would otherwise be listed
        // as spaces.
        if (action->isSeparator())
            captions << QStringLiteral("-");
        else if (action->text().isEmpty())
            captions << QStringLiteral("|");
        else
            captions << action->text();
    }
    return captions;
}

TEST_F(ScriptEditorTest, MenusAndToolBarInTheirOrders)
{
    QStringList menus;
    // Each action of the menu bar stands for a whole menu, which becomes one string: its caption,
    // a colon, then its entries joined with commas. A single comparison thus covers entries, order
    // and separators.
    for (QAction* menu : editor.mnuEditor->actions())
        menus << menu->text() + QLatin1Char(':') + Captions(menu->menu()->actions()).join(QLatin1Char(','));
    EXPECT_EQ(menus,
              QStringList({
                  QStringLiteral("&File:&New,-,&Open Script,-,Save to File,Save Script As..."),
                  QStringLiteral("&Edit:Cu&t,&Copy,&Paste,-,Terminate Lines,-,&Undo,Redo,-,Check Script"),
                  QStringLiteral("&Insert:&Directory,Insert Filename"),
                  QStringLiteral("&Help:About bfScript"),
              }));
    EXPECT_EQ(Captions(editor.popEditor->actions()).join(QLatin1Char(',')),
              QStringLiteral("&New,&Open Script,-,Save to File,Save Script As...,-,Cu&t,&Copy,&Paste,-,&Undo,Redo,-,"
                             "Terminate Lines,-,&Directory,Insert Filename"));
    EXPECT_EQ(Captions(editor.tbEditor->actions()).join(QLatin1Char(',')),
              QStringLiteral("&New,&Open Script,-,Save to File,Save Script As...,|,Cu&t,&Copy,&Paste,-,&Undo,Redo,|,"
                             "&Directory,Insert Filename,-,Terminate Lines,|,About bfScript"));
    EXPECT_EQ(editor.tbEditor->toolButtonStyle(), Qt::ToolButtonIconOnly);
    // In a Qt dialog a default or auto-default button can be pressed by the Enter key, which a
    // text editor needs for new lines.
    EXPECT_FALSE(editor.BitBtn1->isDefault());
    EXPECT_FALSE(editor.BitBtn1->autoDefault());
}

// The pickers' captions show whole and line up, and the buttons their captions, also with the larger
// font a desktop may have.
TEST(ScriptEditorLayout, CaptionsFitTheirText)
{
    // This test has no fixture, so nothing else has created the application before fonts and
    // windows are used.
    test::EnsureApplication();
    // The font belongs to the whole application. It is put back at the end, or later tests in the
    // same process would run with 16 points.
    const QFont saved = QApplication::font();
    for (const double points : {saved.pointSizeF(), 16.0}) {
        QFont font = saved;
        font.setPointSizeF(points);
        // Set before the window is built, so its layout is worked out with this font from the
        // start.
        QApplication::setFont(font);
        test::AnsweringDialogs dialogs;
        TfrmEDTCommand editor(dialogs);
        editor.show();
        QApplication::processEvents();
        // contentsRect leaves out the label's frame and margins, so this compares the room the
        // text really has with the width it needs.
        for (QLabel* label : {editor.StaticText2, editor.StaticText3})
            EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()))
                << label->text().toStdString() << " at " << points;
        // Equal label widths are what make the two pickers start at the same column, although
        // their captions differ in length.
        EXPECT_EQ(editor.StaticText2->width(), editor.StaticText3->width());
        for (QPushButton* button : {editor.BitBtn1, editor.BitBtn2})
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString() << " at " << points;
    }
    QApplication::setFont(saved);
}

// What the reader sees of the editor: a guide line where a line runs past column 120, spaces shown as
// marks, line numbers that fit the last line's number, every character as wide as any other.
TEST_F(ScriptEditorTest, EditorSettings)
{
    ScriptCodeEditor& mem = *editor.memEditor;
    const int guideColumn = 120;
    // Each line serves one check: 130 characters to scroll along, four spaces to show as marks, an
    // empty line on which the guide can be seen alone, and a last line to park the caret on.
    editor.SetLines({std::string(guideColumn + 10, 'x'), "a    b", "", "@MSG(a);"});
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    mem.setCursorPosition(3, 0); // the current line's background away from the lines looked at
    // Gives the pixel column of a character as it is drawn now. The result follows the horizontal
    // scroll, so it has to be asked again after each change of offset.
    const auto x = [&](int line, int column) {
        return static_cast<int>(mem.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL,
                                                  static_cast<long>(mem.positionFromLineIndex(line, column))));
    };
    const auto middleOf = [&](int line) {
        return static_cast<int>(mem.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL,
                                                  static_cast<long>(mem.positionFromLineIndex(line, 0))))
            + mem.textHeight(line) / 2;
    };

    // scrolled to the end of the long line: on the empty line the one mark is the guide, drawn between
    // columns 119 and 121
    mem.SendScintilla(QsciScintillaBase::SCI_SETXOFFSET, static_cast<unsigned long>(x(0, guideColumn - 20) - x(0, 0)));
    QImage shot = mem.viewport()->grab().toImage();
    // The scan below reaches column 125. Pixels outside the picture cannot be read, so a window
    // that is too narrow stops the test here with its reason.
    ASSERT_LT(x(0, guideColumn + 5), shot.width()) << "the window shows too few columns";
    // Taken at column 110 of the empty line, well left of the guide, as the background to compare
    // with.
    const QColor paper = shot.pixelColor(x(0, guideColumn - 10), middleOf(2));
    std::vector<int> marked;
    // Scans one row of pixels through the empty line, from column 110 up to 125. No text is drawn
    // there, so any other colour comes from the guide.
    for (int px = x(0, guideColumn - 10); px < x(0, guideColumn + 5); ++px) {
        if (shot.pixelColor(px, middleOf(2)) != paper)
            marked.push_back(px);
    }
    ASSERT_FALSE(marked.empty()) << "no guide line is drawn";
    // First and last differing pixel must both lie within one column of column 120, which also
    // rules out a second mark elsewhere in the scanned stretch.
    EXPECT_GE(marked.front(), x(0, guideColumn - 1));
    EXPECT_LT(marked.back(), x(0, guideColumn + 1));
    EXPECT_GE(test::Contrast(shot.pixelColor(marked.front(), middleOf(2)), paper), 3.0)
        << "the guide line is hard to see";

    // Scrolls back, since the spaces to look at are near the left edge.
    mem.SendScintilla(QsciScintillaBase::SCI_SETXOFFSET, 0UL);
    shot = mem.viewport()->grab().toImage();
    // the four spaces of "a    b" show as marks
    int spaceMarks = 0;
    // In "a    b" the spaces are columns 1 to 4, so the scan ends where the "b" of column 5
    // begins. Each pixel unlike the background adds one.
    for (int px = x(1, 1); px < x(1, 5); ++px) {
        for (int py = middleOf(1) - mem.textHeight(1) / 2; py < middleOf(1) + mem.textHeight(1) / 2; ++py)
            spaceMarks += shot.pixelColor(px, py) != paper;
    }
    EXPECT_GT(spaceMarks, 0) << "spaces are not shown";

    // a margin shows the line numbers, wide enough for the last one
    int numbers = -1;
    // Finds the margin by its type and by having a width, so the test does not depend on which
    // margin number the editor uses.
    for (int margin = 0; margin < mem.margins(); ++margin) {
        if (mem.marginType(margin) == QsciScintilla::NumberMargin && mem.marginWidth(margin) > 0)
            numbers = margin;
    }
    ASSERT_GE(numbers, 0) << "no line numbers are shown";
    // Numbers of one, two and four digits: the margin has to be fitted again whenever the text is
    // replaced.
    for (int count : {9, 99, 1234}) {
        editor.SetLines(StringList(static_cast<size_t>(count), "@MSG(a);"));
        const QByteArray last = QByteArray::number(count);
        // Measured in the line number style, whose font need not be that of the text.
        const long lastWidth = mem.SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, QsciScintillaBase::STYLE_LINENUMBER,
                                                 last.constData());
        EXPECT_GT(mem.marginWidth(numbers), lastWidth) << count << " lines";
    }

    EXPECT_EQ(mem.SendScintilla(QsciScintillaBase::SCI_STYLEGETBOLD, QsciScintillaBase::STYLE_BRACELIGHT), 1);
    EXPECT_TRUE(mem.lexer() != nullptr);
    // every character takes the same width, as the reader sees it; the font's fixed-pitch flag is not
    // asked, for it says no for some monospaced fonts (Noto Sans Mono)
    const auto sameAdvances = [](const QFont& font) {
        // In a proportional font "i" is much narrower than "W"; equal advances are taken as the
        // sign of a monospaced one.
        const QFontMetrics metrics(font);
        return metrics.horizontalAdvance(QLatin1Char('i')) == metrics.horizontalAdvance(QLatin1Char('W'));
    };
    const QStringList families = QFontDatabase::families();
    // Skipping ends the test, so this stands after all checks that do not depend on the installed
    // fonts.
    if (std::none_of(families.begin(), families.end(), [&](const QString& f) { return sameAdvances(QFont(f)); }))
        GTEST_SKIP() << "no monospaced font is installed";
    EXPECT_TRUE(sameAdvances(mem.lexer()->font(0))) << mem.lexer()->font(0).family().toStdString();
    // The style strategy is a set of flags, so the one of interest is masked out before it is
    // compared.
    EXPECT_EQ(mem.lexer()->font(0).styleStrategy() & QFont::NoAntialias, QFont::NoAntialias);
}

TEST_F(ScriptEditorTest, KeysOfTheEditor)
{
    editor.SetLines({"one", "two", "three"});
    editor.showNormal();
    editor.activateWindow();
    // Key events and shortcuts depend on the active window and the focus, so both are settled
    // before the first key is sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    ScriptCodeEditor& mem = *editor.memEditor;
    mem.setFocus();

    mem.setCursorPosition(2, 0);
    // Ctrl+Shift and a digit sets that bookmark on the caret's line; Ctrl and the digit jumps to
    // it.
    QTest::keyClick(&mem, Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(mem.BookmarkLine(3), 2);
    mem.setCursorPosition(0, 0);
    QTest::keyClick(&mem, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(mem.CaretLine(), 2);
    // The jump left the caret on the bookmarked line, and setting the bookmark there a second time
    // removes it. BookmarkLine then gives -1.
    QTest::keyClick(&mem, Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(mem.BookmarkLine(3), -1);

    mem.setCursorPosition(1, 0);
    // Ctrl+Y deletes the caret's line here; redo is on Ctrl+Shift+Z. The keys that follow undo,
    // redo and undo this one deletion.
    QTest::keyClick(&mem, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(editor.Lines(), StringList({"one", "three"}));
    QTest::keyClick(&mem, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor.Lines(), StringList({"one", "two", "three"}));
    QTest::keyClick(&mem, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(editor.Lines(), StringList({"one", "three"}));
    // A second key for undo, tried after the redo so that there is a step to take back.
    QTest::keyClick(&mem, Qt::Key_Backspace, Qt::AltModifier);
    EXPECT_EQ(editor.Lines(), StringList({"one", "two", "three"}));
    // The caret stands inside the word, yet the indent has to go in at the start of the line:
    // "two" becomes "  two", not "t  wo".
    mem.setCursorPosition(1, 1);
    QTest::keyClick(&mem, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(editor.Lines()[1], "  two");
    QTest::keyClick(&mem, Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(editor.Lines()[1], "two");
}

// Opens the editor on a file and closes it with either button. OK writes the terminated text even
// though nothing was typed; Cancel leaves every byte, including the outer blanks.
TEST_F(ScriptEditorTest, CommandLineFileIsSavedOnOkAndLeftOnCancel)
{
    const std::string file = dir / "job.bfScript";
    for (const bool ok : {false, true}) {
        WriteFile(file, "  @MSG(a)  \r\n");
        // Has to exist before the editor is opened, because that call returns once the window is
        // closed; the click that closes it comes from this callback.
        test::ModalAnswerer answerer([&](QWidget* modal) {
            auto* form = qobject_cast<TfrmEDTCommand*>(modal);
            // The cast gives null for any other modal window, such as a message box, and the test
            // then fails instead of clicking on the wrong thing.
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->EditorFileName, file);
            (ok ? form->BitBtn1 : form->BitBtn2)->click();
        });
        EXPECT_EQ(OpenScriptEditorOnFile(nullptr, dialogs, file), ok);
        EXPECT_EQ(ReadFile(file), ok ? "@MSG(a);\r\n" : "  @MSG(a)  \r\n");
    }
    EXPECT_TRUE(dialogs.errors.empty());
}

// Starts with no file, so the one opened inside the window becomes the target. Unlike the editor
// opened on a file, this one writes the lines on OK without trimming or terminating them.
TEST_F(ScriptEditorTest, CommandEditorWritesOnlyOnOkAndOnlyToAChosenFile)
{
    const std::string file = dir / "chosen.bfScript";
    // Written once, before the loop: the Cancel round runs first and must leave the file as the OK
    // round needs it.
    WriteFile(file, "@MSG(old);\r\n");
    for (const bool ok : {false, true}) {
        dialogs.openPicks.push_back(QString::fromStdString(file));
        // Cancelling with typed text raises a question, so that round alone needs an answer in the
        // queue.
        if (!ok)
            dialogs.answers.push_back(AskResult::Yes); // discard the typed text
        test::ModalAnswerer answerer([&](QWidget* modal) {
            auto* form = qobject_cast<TfrmEDTCommand*>(modal);
            ASSERT_NE(form, nullptr);
            form->actFileOpen->trigger();
            form->memEditor->setCursorPosition(0, 0);
            // Inserted without a line end, so it joins the first line, giving "
            // @MSG(new)@MSG(old);" with its leading blanks.
            form->memEditor->insert(QStringLiteral("  @MSG(new)"));
            (ok ? form->BitBtn1 : form->BitBtn2)->click();
        });
        EXPECT_EQ(OpenCommandEditor(nullptr, dialogs), ok);
        // As the lines are, without Terminate Lines.
        EXPECT_EQ(ReadFile(file), ok ? "  @MSG(new)@MSG(old);\r\n" : "@MSG(old);\r\n");
    }
}

} // namespace
} // namespace belfrey
