// The script check's marks in the script editor: a mistake typed gets its marker, squiggle and tooltip once
// typing pauses, goes when it is put right, and "Check Script" lists what the check found.
#include "ui/ScriptCheckMarks.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "ui/ScriptCodeEditor.h"
#include "ui/uEDTCommandEditor.h"

#include <QAction>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

namespace belfrey {
namespace {

using test::AnsweringDialogs;

// Each test gets its own editor window with scripted dialogs. The helpers ask the Scintilla widget
// itself for marks, so a finding that is listed but not drawn fails the test.
class ScriptCheckMarksTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { test::EnsureApplication(); }

    ScriptCheckMarks* Marks() { return editor.findChild<ScriptCheckMarks*>(); }
    // markersAtLine gives a bit mask with one bit per marker number, so other markers on the same
    // line do not disturb the answer.
    bool Marked(int line) { return (editor.memEditor->markersAtLine(line) & (1 << ScriptCheckMarks::kMarker)) != 0; }
    // Looks at column 0 alone: a squiggle that starts further into the line does not count. The
    // indicator's value is 0 where it is not set.
    bool Squiggled(int line)
    {
        const long position = editor.memEditor->positionFromLineIndex(line, 0);
        return editor.memEditor->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, ScriptCheckMarks::kIndicator,
                                               position)
            != 0;
    }
    // Waits for the check that follows typing.
    void Typed(const QString& text)
    {
        // The wait runs the event loop in which the delayed check can fire; 5000 ms is a limit,
        // not a fixed pause. A failed ASSERT leaves just this helper, and the test carries on.
        QSignalSpy checked(Marks(), &ScriptCheckMarks::Checked);
        QTest::keyClicks(editor.memEditor, text);
        ASSERT_TRUE(checked.wait(5000));
    }

    // Must stay above editor, whose constructor takes it: members are built in this order and
    // destroyed in reverse.
    AnsweringDialogs dialogs;
    TfrmEDTCommand editor {dialogs};
};

TEST_F(ScriptCheckMarksTest, TypedMistakeIsMarkedAndPutRightIsNot)
{
    ASSERT_NE(Marks(), nullptr);
    editor.SetLines({"@MSG(a);", "", "@MSG(c);"});
    Marks()->Refresh();
    EXPECT_TRUE(Marks()->Findings().empty());

    // Lines count from 0, so this is the empty line between two good commands. One mistake there
    // shows its effect on the line before, the line itself and the line after.
    editor.memEditor->setCursorPosition(1, 0);
    Typed(QStringLiteral("@COYP(a, b);"));
    ASSERT_EQ(Marks()->Findings().size(), 2u);
    EXPECT_TRUE(Marked(1));
    EXPECT_TRUE(Squiggled(1));
    EXPECT_EQ(Marks()->MessagesAt(1), QStringLiteral("Unknown Command (COYP): the run ends here"));
    EXPECT_TRUE(Marked(2)); // never runs
    EXPECT_FALSE(Marked(0));
    EXPECT_FALSE(Squiggled(0));

    // the tooltip over the marked line, in the gutter, is its message
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    QWidget* viewport = editor.memEditor->viewport();
    const int y = editor.memEditor->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0,
                                                  editor.memEditor->positionFromLineIndex(1, 0))
        + 2;
    // Sent straight to the viewport, the event needs no mouse and no hover delay. sendEvent
    // returns after it is handled, so the tooltip can be read at once.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, y), viewport->mapToGlobal(QPoint(2, y)));
    QApplication::sendEvent(viewport, &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Unknown Command (COYP): the run ends here"));
    QToolTip::hideText();

    // put right: "@COYP" becomes "@COPY"
    editor.memEditor->setSelection(1, 3, 1, 5);
    // The typed letters replace the selected columns 3 and 4, the "YP" of "@COYP".
    Typed(QStringLiteral("PY"));
    EXPECT_EQ(editor.memEditor->text(1), QStringLiteral("@COPY(a, b);\n"));
    EXPECT_TRUE(Marks()->Findings().empty());
    EXPECT_FALSE(Marked(1));
    EXPECT_FALSE(Squiggled(1));
    EXPECT_FALSE(Marked(2));
}

TEST_F(ScriptCheckMarksTest, CheckScriptListsTheFindings)
{
    editor.SetLines({"// a note", "@VAR(1, x);", "@MSG({dat});"});
    QAction* check = editor.findChild<QAction*>(QStringLiteral("actCheckScript"));
    ASSERT_NE(check, nullptr);
    check->trigger();
    ASSERT_EQ(dialogs.informations.size(), 1u);
    EXPECT_EQ(dialogs.informations[0],
              QStringLiteral("Line 2: this command is part of the // comment on line 1, which only a \";\" ends: it "
                             "never runs\nLine 3: {dat} is no macro: it stays in the text as written"));
    editor.SetLines({"@MSG(a);"});
    check->trigger();
    // The dialogs keep earlier messages, so the second check's answer is at index 1.
    ASSERT_EQ(dialogs.informations.size(), 2u);
    EXPECT_EQ(dialogs.informations[1], QStringLiteral("The script check found nothing."));
}

} // namespace
} // namespace belfrey
