// The command list editor on the offscreen platform: every tool-bar action on real list and script files
// in temporary folders, the questions and pickers answered through the dialogs seam, and the script
// editor answered from inside its own modal loop.
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "ui/uDLGSettings.h"
#include "ui/uEDTCommandEditor.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <vector>

namespace belfrey {
namespace {

using test::AnsweringDialogs;
using test::ModalAnswerer;
using test::ReadFile;
using test::RecordingOwner;
using test::TempDir;
using test::WriteFile;

// Members are built in the order they are declared and destroyed in reverse. The dialog is handed
// owner and dialogs, so it must stay below them, and the folder comes first because file names are
// made from it.
class CommandListEditorTest : public testing::Test
{
protected:
    // The fixture holds a widget as a member, and Qt needs its application object before any
    // widget is built. This hook runs before the first fixture is constructed; SetUp would be too
    // late.
    static void SetUpTestSuite() { test::EnsureApplication(); }

    // Only the name is set here. The file does not exist until a test writes it or saves the list.
    void SetUp() override { owner.fileName = dir / "belfrey.cmdLst"; }

    // Makes the given rows the whole selection by clearing the old one first. The current row is
    // left alone; use SetCurrent for that. The rows must exist, since item returns null for a row
    // outside the list.
    void Select(std::initializer_list<int> rows)
    {
        dialog.lbFiles->clearSelection();
        for (int row : rows)
            dialog.lbFiles->item(row)->setSelected(true);
    }

    // NoUpdate moves the current row without touching the selection, so a test can make the two
    // differ and show which one an action goes by.
    void SetCurrent(int row) { dialog.lbFiles->setCurrentRow(row, QItemSelectionModel::NoUpdate); }

    TempDir dir;
    RecordingOwner owner;
    AnsweringDialogs dialogs;
    TfrmDLGSettings dialog {owner, dialogs};
};

// What the user does in the script editor before closing it.
struct EditorSession
{
    // Replaces whatever lines the editor showed, even when the session then cancels.
    StringList lines;
    std::string saveAs; // becomes the editor's file, as Save Script As does
    // False closes the editor by reject, after the lines and the file name have been changed, so a
    // test can see that those changes are dropped.
    bool ok = true;
};

// Answers the script editor when it appears; seen tells what it showed.
class EditorAnswerer
{
public:
    // The session is copied into the callback, so a temporary may be passed. The folder is held by
    // reference and must outlive this object, and the callback writes through this, so the object
    // must stay where it was built.
    EditorAnswerer(const EditorSession& session, const TempDir& dir)
        : m_modal([this, session, &dir](QWidget* window) {
            auto* editor = qobject_cast<TfrmEDTCommand*>(window);
            if (!editor) {
                // The wrong window is closed as well as reported, because its modal loop would
                // otherwise keep the test waiting.
                ADD_FAILURE() << "the modal window is not the script editor";
                window->close();
                return;
            }
            // What the editor showed has to be read before SetLines and the new file name
            // overwrite it.
            seenLines = editor->Lines();
            seenFile = editor->EditorFileName;
            editor->SetLines(session.lines);
            // The name must be in place before accept, which ends the modal loop and lets the
            // calling dialog go on to look at the result.
            if (!session.saveAs.empty())
                editor->EditorFileName = dir / session.saveAs;
            if (session.ok)
                editor->accept();
            else
                editor->reject();
        })
    {
    }

    // Stays false when the clicked button opened no modal window, which the missing script file
    // case relies on.
    bool Shown() const { return m_modal.answered; }

    StringList seenLines;
    std::string seenFile;

private:
    // Declared after the seen members so that they exist before the callback can be installed and
    // outlive it.
    ModalAnswerer m_modal;
};

// The editor's lines and the one-line entry they are expected to become.
struct JoinCase
{
    StringList lines;
    std::string joined;
};

TEST(JoinEditorLinesTest, JoinsStatementsWithOneSemicolonEach)
{
    // Blank lines vanish, and trailing blanks go while leading ones stay: "@MSG(a)", "" and "
    // @MSG(b)  " give "@MSG(a);  @MSG(b);". A line already ending in a semicolon gets no second
    // one, a comment line gets one like the rest, and a line break inside a line is dropped, so a
    // CR LF between a and b leaves "ab". No lines, or only blank ones, give an empty string.
    const JoinCase cases[] = {
        {{"@MSG(a)", "", "  @MSG(b)  "}, "@MSG(a);  @MSG(b);"},
        {{"", "", "@MSG(a)"}, "@MSG(a);"},
        {{"", " \t", ""}, ""},
        {{}, ""},
        {{"@MSG(a);  ", "// note"}, "@MSG(a);// note;"},
        {{"\t@SLEEP(5)\t"}, "\t@SLEEP(5);"},
        {{"@MSG(a\r\nb)"}, "@MSG(ab);"},
    };
    for (const JoinCase& c : cases)
        EXPECT_EQ(JoinEditorLines(c.lines), c.joined) << testing::PrintToString(c.lines);
}

// joinedAgain is kept apart from entry because splitting and joining does not always give the same
// text back.
struct SplitCase
{
    std::string entry;
    StringList lines;
    std::string joinedAgain;
};

TEST(SplitInlineEntryTest, CutsAtSemicolonsAndJoinsBack)
{
    // The entry is trimmed at its outer ends only, so the blank after the first semicolon stays in
    // " @MSG(b)". A closing semicolon makes no extra line, but a doubled one leaves an empty line
    // between its neighbours. Joining drops that line again, so ";;" comes back as a single
    // semicolon.
    const SplitCase cases[] = {
        {"@MSG(a); @MSG(b);", {"@MSG(a)", " @MSG(b)"}, "@MSG(a); @MSG(b);"},
        {"  @MSG(a);;@MSG(b)  ", {"@MSG(a)", "", "@MSG(b)"}, "@MSG(a);@MSG(b);"},
        {"@MSG(a)", {"@MSG(a)"}, "@MSG(a);"},
        {"\t@MSG(a);\r\n", {"@MSG(a)"}, "@MSG(a);"},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(SplitInlineEntry(c.entry), c.lines) << c.entry;
        // This is the path an inline entry takes through the script editor: split to be shown,
        // joined when accepted.
        EXPECT_EQ(JoinEditorLines(SplitInlineEntry(c.entry)), c.joinedAgain) << c.entry;
    }
}

TEST_F(CommandListEditorTest, WindowAndToolBar)
{
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("belfrey - Command File Editor"));
    // Order and separators both count here. The object names do not tell what the buttons do: in
    // the tests below ToolButton8 opens a list, ToolButton10 saves it under another name, btnAbout
    // reverts it and btnRefresh clears it.
    const QStringList expected = {"btnAdd",
                                  "btnAddCommand",
                                  "|",
                                  "btnEdit",
                                  "|",
                                  "btnDelete",
                                  "|",
                                  "ToolButton8",
                                  "btnMergeInCommandFile",
                                  "|",
                                  "btnSave",
                                  "ToolButton10",
                                  "btnAbout",
                                  "|",
                                  "btnRefresh",
                                  "|",
                                  "btnMoveUp",
                                  "btnMoveDown",
                                  "|",
                                  "btnSort",
                                  "|",
                                  "btnPlaySelected",
                                  "|",
                                  "btnCheckFiles"};
    QStringList order;
    for (QAction* action : dialog.tbChime->actions()) {
        // Separators are tested first and written as a bar, so that a moved or missing one shows
        // up in the comparison.
        if (action->isSeparator())
            order.push_back(QStringLiteral("|"));
        else if (QWidget* widget = dialog.tbChime->widgetForAction(action))
            order.push_back(widget->objectName());
    }
    EXPECT_EQ(order, expected);
}

// A click picks one entry, Ctrl+click adds another, Shift+click takes the run between; Return in the list
// is OK's, which closes the window keeping the list.
TEST_F(CommandListEditorTest, ClicksSelectSeveralEntriesAndReturnIsOk)
{
    dialog.SetEntries({"a", "b", "c", "d", "e"});
    dialog.show();
    // The clicks below are aimed at item rectangles, so the window has to be on screen and laid
    // out first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QListWidget& list = *dialog.lbFiles;
    // visualItemRect is in viewport coordinates, which is why the click goes to the viewport and
    // not to the list widget itself.
    const auto click = [&](int row, Qt::KeyboardModifiers keys) {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, keys, list.visualItemRect(list.item(row)).center());
    };
    // Walks the rows from the top, so the result is in ascending order whatever the order of the
    // clicks.
    const auto selected = [&] {
        std::vector<int> rows;
        for (int row = 0; row < list.count(); ++row) {
            if (list.item(row)->isSelected())
                rows.push_back(row);
        }
        return rows;
    };
    click(1, Qt::NoModifier);
    EXPECT_EQ(selected(), std::vector<int>({1}));
    click(3, Qt::ControlModifier);
    EXPECT_EQ(selected(), std::vector<int>({1, 3}));
    // The run starts at row 3, the last one clicked, and ends at row 4; row 1 stays selected from
    // before.
    click(4, Qt::ShiftModifier);
    EXPECT_EQ(selected(), std::vector<int>({1, 3, 4}));

    list.setFocus();
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(CommandListEditorTest, AddSkipsPathsAlreadyPresentInAnyCase)
{
    dialog.SetEntries({"/tools/A.EXE", "@MSG(x);"});
    // "/tools/a.exe" matches an entry in the list, and "/tools/B.SH" matches "/tools/b.sh" from
    // the same pick, so two of the four are added. The empty second pick stands for a cancelled
    // picker.
    dialogs.multiPicks = {{"/tools/a.exe", "/tools/b.sh", "/tools/B.SH", "/tools/c"}, {}};
    dialog.btnAdd->click();
    EXPECT_EQ(dialog.Entries(), (StringList {"/tools/A.EXE", "@MSG(x);", "/tools/b.sh", "/tools/c"}));
    EXPECT_TRUE(dialogs.openFilters.front().startsWith(QStringLiteral("Common Executable Files|")));
    EXPECT_TRUE(dialogs.openFilters.front().endsWith(QStringLiteral("Any File|*|")));
    dialog.btnAdd->click(); // a cancelled picker
    EXPECT_EQ(dialog.Entries().size(), 4u);
}

struct AddCommandCase
{
    const char* name;
    EditorSession session;
    // The word FILE stands for the path of the saved script, because the temporary folder does not
    // exist yet when the cases are built.
    StringList added;
    std::vector<QString> messages;
    std::string fileContent; // of the saved-as file, when there is one
};

void PrintTo(const AddCommandCase& c, std::ostream* os)
{
    *os << c.name;
}

// The base fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class AddCommandTest : public CommandListEditorTest, public testing::WithParamInterface<AddCommandCase>
{
};

TEST_P(AddCommandTest, AppendsTheJoinedScriptOrItsFile)
{
    const AddCommandCase& c = GetParam();
    dialog.SetEntries({"first"});
    // The answerer must exist before the click, which does not return until the modal editor has
    // been closed.
    EditorAnswerer editor(c.session, dir);
    dialog.btnAddCommand->click();
    ASSERT_TRUE(editor.Shown());
    // An empty editor may report either no lines or a single empty one; both count as blank.
    EXPECT_TRUE(editor.seenLines == StringList {} || editor.seenLines == StringList {""});
    EXPECT_EQ(editor.seenFile, "");
    StringList expected = {"first"};
    for (const std::string& entry : c.added)
        expected.push_back(entry == "FILE" ? dir / c.session.saveAs : entry);
    EXPECT_EQ(dialog.Entries(), expected);
    EXPECT_EQ(dialogs.messages, c.messages);
    // A cancelled session leaves no file to compare, even if it named one.
    if (!c.session.saveAs.empty() && c.session.ok) {
        EXPECT_EQ(ReadFile(dir / c.session.saveAs), c.fileContent);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddCommandTest,
    testing::Values(
        AddCommandCase {"Joined", {{"@MSG(a)", "", "  @MSG(b)  "}, ""}, {"@MSG(a);  @MSG(b);"}, {}, ""},
        AddCommandCase {"LeadingBlanks", {{"", "", "@MSG(a)"}, ""}, {"@MSG(a);"}, {}, ""},
        AddCommandCase {"OnlyBlanks", {{"", "  "}, ""}, {}, {QStringLiteral("That returned a blank script!")}, ""},
        // the editor's own file is written as the lines stand, without Terminate Lines
        AddCommandCase {
            "SavedAsFile", {{"@MSG(a)", "  @MSG(b)"}, "job.bfScript"}, {"FILE"}, {}, "@MSG(a)\r\n  @MSG(b)\r\n"},
        AddCommandCase {"Cancelled", {{"@MSG(a)"}, "", false}, {}, {}, ""}),
    [](const auto& p) { return std::string(p.param.name); });

// One edit of the current entry: what is there before, what the user does in the editor, and what
// the list, the file and the messages hold afterwards.
struct EditCase
{
    const char* name;
    std::string entry; // "DIR/" is replaced by the temporary folder
    std::string fileBefore; // written to the entry's file when not empty
    // When false, seenLines and session are not used, because no editor comes up to show or change
    // anything.
    bool editorShown;
    StringList seenLines;
    EditorSession session;
    std::string entryAfter;
    // Takes the same "DIR/" prefix as entry; empty means there is no file to compare.
    std::string fileAfterName; // the file that holds fileAfter
    std::string fileAfter;
    std::vector<QString> messages;
    size_t errors;
};

void PrintTo(const EditCase& c, std::ostream* os)
{
    *os << c.name;
}

class EditTest : public CommandListEditorTest, public testing::WithParamInterface<EditCase>
{
protected:
    // Maps "DIR/gone.bfScript" to that name in the temporary folder and returns other text
    // unchanged. Searching backwards from position 0 can match at the start only, so a later
    // "DIR/" is left alone.
    std::string InDir(const std::string& text) const
    {
        return text.rfind("DIR/", 0) == 0 ? dir / text.substr(4) : text;
    }
};

TEST_P(EditTest, EditsTheCurrentEntry)
{
    const EditCase& c = GetParam();
    const std::string entry = InDir(c.entry);
    // MissingScriptFile relies on the file not being made when there is no content for it.
    if (!c.fileBefore.empty())
        WriteFile(entry, c.fileBefore);
    dialog.SetEntries({"other", entry});
    SetCurrent(1);
    Select({0}); // the current entry need not be selected
    EditorAnswerer editor(c.session, dir);
    dialog.btnEdit->click();
    EXPECT_EQ(editor.Shown(), c.editorShown);
    if (c.editorShown) {
        EXPECT_EQ(editor.seenLines, c.seenLines);
        // An inline entry opens with no file name, so the editor's file is expected only where the
        // case wrote one.
        EXPECT_EQ(editor.seenFile, c.fileBefore.empty() ? "" : entry);
    }
    // The untouched first entry shows that the edit went to the current row and not to the
    // selected one.
    EXPECT_EQ(dialog.Entries(), (StringList {"other", InDir(c.entryAfter)}));
    if (!c.fileAfterName.empty()) {
        EXPECT_EQ(ReadFile(InDir(c.fileAfterName)), c.fileAfter);
    }
    EXPECT_EQ(dialogs.messages, c.messages);
    EXPECT_EQ(dialogs.errors.size(), c.errors);
    if (!c.editorShown) {
        // the answerer would otherwise answer a later window
        QApplication::processEvents();
    }
}

// ScriptFile also shows that the extension matches in any case, and that an edited script is
// trimmed and terminated on saving: "  @MSG(b)  " becomes "@MSG(b);" while "// note" gains no
// semicolon. InlineChanged drops the blank line and joins the rest to "@MSG(a);@MSG(c);".
// InlineSavedAsFile replaces the entry by the path of the new file. A blanked or cancelled edit
// keeps the old entry, and only the blanked one gives a message.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditTest,
    testing::Values(
        EditCase {"ScriptFile",
                  "DIR/Job.BFSCRIPT",
                  "@MSG(a)\r\n",
                  true,
                  {"@MSG(a)"},
                  {{"  @MSG(b)  ", "// note"}, ""},
                  "DIR/Job.BFSCRIPT",
                  "DIR/Job.BFSCRIPT",
                  "@MSG(b);\r\n// note\r\n",
                  {},
                  0},
        EditCase {"InlineUnchanged",
                  "@MSG(a); @MSG(b);",
                  "",
                  true,
                  {"@MSG(a)", " @MSG(b)"},
                  {{"@MSG(a)", " @MSG(b)"}, ""},
                  "@MSG(a); @MSG(b);",
                  "",
                  "",
                  {},
                  0},
        EditCase {"InlineChanged",
                  "@MSG(a)",
                  "",
                  true,
                  {"@MSG(a)"},
                  {{"@MSG(a)", "", "@MSG(c)  "}, ""},
                  "@MSG(a);@MSG(c);",
                  "",
                  "",
                  {},
                  0},
        EditCase {"InlineSavedAsFile",
                  "@MSG(a); @MSG(b)",
                  "",
                  true,
                  {"@MSG(a)", " @MSG(b)"},
                  {{"@MSG(a)", " @MSG(b)"}, "saved.bfScript"},
                  "DIR/saved.bfScript",
                  "DIR/saved.bfScript",
                  "@MSG(a);\r\n@MSG(b);\r\n",
                  {},
                  0},
        EditCase {"InlineBlanked",
                  "@MSG(a)",
                  "",
                  true,
                  {"@MSG(a)"},
                  {{"", " "}, ""},
                  "@MSG(a)",
                  "",
                  "",
                  {QStringLiteral("That returned a blank file!")},
                  0},
        EditCase {
            "InlineCancelled", "@MSG(a)", "", true, {"@MSG(a)"}, {{"@MSG(z)"}, "", false}, "@MSG(a)", "", "", {}, 0},
        EditCase {"MissingScriptFile", "DIR/gone.bfScript", "", false, {}, {}, "DIR/gone.bfScript", "", "", {}, 1}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(CommandListEditorTest, EditOfAFileEntryPicksAnotherFile)
{
    dialog.SetEntries({"/usr/bin/true", "/opt/job.exe"});
    SetCurrent(1);
    // The picker may return several files, but an edit replaces a single entry, so the first one
    // is taken and "/usr/bin/env" is not used.
    dialogs.multiPicks = {{"/usr/bin/false", "/usr/bin/env"}, {}};
    dialog.btnEdit->click();
    EXPECT_EQ(dialog.Entries(), (StringList {"/usr/bin/true", "/usr/bin/false"}));
    dialog.btnEdit->click(); // cancelled
    EXPECT_EQ(dialog.Entries(), (StringList {"/usr/bin/true", "/usr/bin/false"}));
    dialog.SetEntries({});
    dialog.btnEdit->click(); // no current entry: no picker, nothing
    EXPECT_TRUE(dialogs.multiPicks.empty());
}

// Shift held on the play button: the selection is previewed, nothing runs and nothing is asked.
TEST_F(CommandListEditorTest, PlayWithShiftPreviewsTheSelection)
{
    dialog.SetEntries({"a", "@DELETE(b);", "c"});
    Select({1, 2});
    owner.preview = "would delete b\nwould open c\n";
    // QTest::mouseClick is used because click() has no way to pass a held key.
    QTest::mouseClick(dialog.btnPlaySelected, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_TRUE(owner.played.empty());
    ASSERT_EQ(owner.previewed.size(), 1u);
    EXPECT_EQ(owner.previewed[0], (StringList {"@DELETE(b);", "c"}));
    EXPECT_EQ(dialogs.informations, std::vector<QString> {"Preview Selected:\nwould delete b\nwould open c\n"});
    // without Shift it is the real play again, after its question
    dialogs.answers = {AskResult::Yes};
    QTest::mouseClick(dialog.btnPlaySelected, Qt::LeftButton);
    EXPECT_EQ(owner.played.size(), 1u);
    EXPECT_EQ(owner.previewed.size(), 1u);
}

TEST_F(CommandListEditorTest, DeleteAndPlaySelectedActOnEverySelectedEntry)
{
    dialog.SetEntries({"a", "@MSG(b);", "c", "@MSG(d);", "e"});
    // The rows are given out of order on purpose: the entries are played in list order, 1, 3, 4.
    Select({3, 1, 4});
    // Three answers go to play and one to delete. Play asks before it looks at the selection, so
    // the click with nothing selected uses up an answer too.
    dialogs.answers = {AskResult::Yes, AskResult::Yes, AskResult::Yes, AskResult::Yes};
    dialog.btnPlaySelected->click();
    ASSERT_EQ(owner.played.size(), 1u);
    EXPECT_EQ(owner.played[0], (StringList {"@MSG(b);", "@MSG(d);", "e"}));
    Select({0});
    dialog.btnPlaySelected->click();
    EXPECT_EQ(owner.played.back(), StringList {"a"});
    EXPECT_EQ(dialogs.messages, (std::vector<QString> {"3 items executed.", "1 items executed."}));
    dialog.lbFiles->clearSelection();
    dialog.btnPlaySelected->click(); // nothing selected: nothing runs, nothing is said
    EXPECT_EQ(owner.played.size(), 2u);
    EXPECT_EQ(dialogs.messages.size(), 2u);

    // Rows 0, 2 and 4 lie apart, so a removal that let the remaining row numbers shift would
    // delete the wrong entries.
    Select({0, 2, 4});
    dialog.btnDelete->click();
    EXPECT_EQ(dialog.Entries(), (StringList {"@MSG(b);", "@MSG(d);"}));
    EXPECT_EQ(dialogs.questions,
              (std::vector<QString> {"This will execute all selected, are you sure?",
                                     "This will execute all selected, are you sure?",
                                     "This will execute all selected, are you sure?", "Are you sure?"}));
}

TEST_F(CommandListEditorTest, MergeSkipsDuplicatesAndAddsOneBlank)
{
    dialog.SetEntries({"/bin/A", "@MSG(x);"});
    // Against the list as it grows, "/bin/a" matches "/bin/A", the first blank line is new, the
    // second is a duplicate, and "/bin/B" matches the "/bin/b" just added. That leaves the blank,
    // "/bin/b" and "@MSG(y);" to append.
    WriteFile(dir / "more.cmdLst", "/bin/a\r\n\r\n/bin/b\r\n@MSG(x);\r\n/bin/B\r\n\r\n@MSG(y);\r\n");
    dialogs.openPicks = {QString::fromStdString(dir / "more.cmdLst")};
    dialog.btnMergeInCommandFile->click();
    EXPECT_EQ(dialog.Entries(), (StringList {"/bin/A", "@MSG(x);", "", "/bin/b", "@MSG(y);"}));
    EXPECT_EQ(dialogs.openFilters, std::vector<QString> {"belfrey Command List|*.cmdLst"});
    // Merging only adds entries, so it goes ahead without a question, unlike opening a list.
    EXPECT_TRUE(dialogs.questions.empty());
}

TEST_F(CommandListEditorTest, CheckFilesRemovesMissingFilesBlanksAndFolders)
{
    // Both files are empty, which shows that existing is enough and the content does not matter.
    WriteFile(dir / "there.sh", "");
    WriteFile(dir / "job.bfScript", "");
    // The missing file, the blank and the folder make up the three deletions. "x@y" names no file
    // either but stays, so an entry with an @ inside it is not checked as a path.
    dialog.SetEntries({"@MSG(x);", dir / "missing.exe", "", dir / "there.sh", dir.Path(), "x@y", dir / "job.bfScript"});
    // The second click asks again although there is nothing left to remove, so it needs an answer
    // of its own.
    dialogs.answers = {AskResult::Yes, AskResult::Yes};
    dialog.btnCheckFiles->click();
    EXPECT_EQ(dialog.Entries(), (StringList {"@MSG(x);", dir / "there.sh", "x@y", dir / "job.bfScript"}));
    EXPECT_EQ(dialogs.messages, std::vector<QString> {"3 items deleted!"});
    dialog.btnCheckFiles->click(); // nothing to remove: nothing said
    EXPECT_EQ(dialogs.messages.size(), 1u);
}

TEST_F(CommandListEditorTest, RevertReadsTheUsersListAndKeepsTheListWhenItIsGone)
{
    WriteFile(owner.fileName, "one\r\n\r\ntwo\r\n");
    dialog.SetEntries({"edited"});
    dialogs.answers = {AskResult::Yes, AskResult::Yes};
    dialog.btnAbout->click();
    EXPECT_EQ(dialog.Entries(), (StringList {"one", "", "two"}));
    // With the file gone a confirmed revert leaves the edited list as it is, and without an error
    // message.
    std::remove(owner.fileName.c_str());
    dialog.SetEntries({"edited"});
    dialog.btnAbout->click();
    EXPECT_EQ(dialog.Entries(), StringList {"edited"});
    EXPECT_TRUE(dialogs.errors.empty());
}

struct ConfirmCase
{
    const char* name;
    // The cases are built before any dialog exists, so they name the button by a pointer to
    // member, which the test applies to its own dialog.
    QToolButton* TfrmDLGSettings::*button;
    const char* question;
    StringList after; // from {"b", "A", "c"} with rows 0 and 2 selected and row 2 current
    // Set for Open, whose file picker comes before the question and needs an answer first.
    bool picksAFile;
};

void PrintTo(const ConfirmCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConfirmTest : public CommandListEditorTest, public testing::WithParamInterface<ConfirmCase>
{
};

// The close box answers Cancel, and only Yes lets an action go ahead.
TEST_P(ConfirmTest, GoesAheadOnlyOnYes)
{
    const ConfirmCase& c = GetParam();
    WriteFile(owner.fileName, "reverted\r\n");
    WriteFile(dir / "other.cmdLst", "opened\r\n");
    for (AskResult answer : {AskResult::No, AskResult::Cancel, AskResult::Yes}) {
        // List, current row and selection are set afresh for each answer, so no round depends on
        // what the one before it left.
        dialog.SetEntries({"b", "A", "c"});
        SetCurrent(2);
        Select({0, 2});
        dialogs.answers = {answer};
        if (c.picksAFile)
            dialogs.openPicks = {QString::fromStdString(dir / "other.cmdLst")};
        (dialog.*c.button)->click();
        EXPECT_EQ(dialogs.questions.back(), QString::fromLatin1(c.question));
        EXPECT_EQ(dialog.Entries(), (answer == AskResult::Yes ? c.after : StringList {"b", "A", "c"}))
            << static_cast<int>(answer);
    }
}

// Deleting rows 0 and 2 leaves "A". Open and Revert end with the single line of the file the test
// wrote for them. CheckFiles ends empty because "b", "A" and "c" are plain names with no such
// files in the working folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfirmTest,
    testing::Values(
        ConfirmCase {"Delete", &TfrmDLGSettings::btnDelete, "Are you sure?", {"A"}, false},
        ConfirmCase {"Open",
                     &TfrmDLGSettings::ToolButton8,
                     "Are you sure, this will replace the current commands?",
                     {"opened"},
                     true},
        ConfirmCase {
            "Revert", &TfrmDLGSettings::btnAbout, "Are you sure, this will revert the list?", {"reverted"}, false},
        ConfirmCase {"Clear", &TfrmDLGSettings::btnRefresh, "Are you sure?", {}, false},
        ConfirmCase {"Sort", &TfrmDLGSettings::btnSort, "Are you sure?", {"A", "b", "c"}, false},
        ConfirmCase {"CheckFiles",
                     &TfrmDLGSettings::btnCheckFiles,
                     "This will delete any missing files, are you sure?",
                     {},
                     false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(CommandListEditorTest, PlaySelectedGoesAheadOnYesOnly)
{
    dialog.SetEntries({"@MSG(a);"});
    Select({0});
    // Two refusals come before the Yes, so the single run counted at the end can only belong to
    // the third click.
    dialogs.answers = {AskResult::No, AskResult::Cancel, AskResult::Yes};
    dialog.btnPlaySelected->click();
    dialog.btnPlaySelected->click();
    EXPECT_TRUE(owner.played.empty());
    EXPECT_TRUE(dialogs.messages.empty());
    dialog.btnPlaySelected->click();
    EXPECT_EQ(owner.played.size(), 1u);
}

TEST_F(CommandListEditorTest, OpenAskedOnlyAfterAFileIsPicked)
{
    dialog.SetEntries({"kept"});
    // nullopt stands for a cancelled picker. No answer is queued, since the question must not come
    // up.
    dialogs.openPicks = {std::nullopt};
    dialog.ToolButton8->click();
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_EQ(dialog.Entries(), StringList {"kept"});
}

TEST_F(CommandListEditorTest, FilesThatCannotBeReadOrWrittenAreReportedAndTheListStays)
{
    dialog.SetEntries({"kept"});
    const QString folder = QString::fromStdString(dir.Path());
    // A folder exists but cannot be read as a list, which makes both Open and Merge fail. One
    // answer is enough because only Open asks.
    dialogs.openPicks = {folder, folder};
    dialogs.answers = {AskResult::Yes};
    dialog.ToolButton8->click();
    dialog.btnMergeInCommandFile->click();
    dialogs.savePicks = {QString::fromStdString(dir / "no/such/folder/x.cmdLst")};
    dialog.ToolButton10->click();
    owner.fileName = dir / "no/such/folder/belfrey.cmdLst";
    dialog.btnSave->click();
    EXPECT_EQ(dialog.Entries(), StringList {"kept"});
    // The errors come in click order: open, merge, save as, save. Index 0 is therefore a failed
    // read and index 2 the first failed write.
    ASSERT_EQ(dialogs.errors.size(), 4u);
    EXPECT_TRUE(dialogs.errors[0].startsWith(QStringLiteral("Unable to open file \"")));
    EXPECT_TRUE(dialogs.errors[2].startsWith(QStringLiteral("Unable to create file \"")));
}

TEST_F(CommandListEditorTest, SaveAndSaveAsWriteTheListAndKeepItsByteOrderMark)
{
    dialog.btnSave->click(); // a list of no entries is a zero-byte file
    EXPECT_EQ(ReadFile(owner.fileName), "");
    // The file has bare line feeds and a byte order mark. Saving writes CR LF but keeps the mark,
    // which the dialog has to remember from loading because Entries does not show it.
    WriteFile(dir / "bom.cmdLst", "\xEF\xBB\xBFone\n\ntwo\n");
    dialog.LoadEntries(dir / "bom.cmdLst");
    EXPECT_EQ(dialog.Entries(), (StringList {"one", "", "two"}));
    dialog.btnSave->click();
    EXPECT_EQ(ReadFile(owner.fileName), "\xEF\xBB\xBFone\r\n\r\ntwo\r\n");
    // Save As writes the same bytes as Save, so the mark is kept under the new name as well.
    dialogs.savePicks = {QString::fromStdString(dir / "copy.cmdLst")};
    dialog.ToolButton10->click();
    EXPECT_EQ(ReadFile(dir / "copy.cmdLst"), "\xEF\xBB\xBFone\r\n\r\ntwo\r\n");
    EXPECT_EQ(dialogs.saveRequests, std::vector<QString> {"Save Command List As|belfrey Command List|*.cmdLst|cmdLst"});
}

TEST_F(CommandListEditorTest, MovesStopAtTheEnds)
{
    dialog.SetEntries({"a", "b", "c"});
    SetCurrent(0);
    dialog.btnMoveUp->click();
    EXPECT_EQ(dialog.Entries(), (StringList {"a", "b", "c"}));
    // The current row follows the moved entry: "a" goes down twice although SetCurrent was called
    // once.
    dialog.btnMoveDown->click();
    dialog.btnMoveDown->click();
    EXPECT_EQ(dialog.Entries(), (StringList {"b", "c", "a"}));
    dialog.btnMoveDown->click();
    EXPECT_EQ(dialog.Entries(), (StringList {"b", "c", "a"}));
    // The refused move at the end left "a" current, so moving up takes it from row 2 back to row
    // 1.
    dialog.btnMoveUp->click();
    EXPECT_EQ(dialog.Entries(), (StringList {"b", "a", "c"}));
}

} // namespace
} // namespace belfrey
