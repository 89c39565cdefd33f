// The question dialog answered through its real modal loop, and the About window.
#include "FakePlatform.h"
#include "UiTestSupport.h"
#include "ui/uAbout.h"
#include "ui/uAsk.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

namespace belfrey {
namespace {

// The answer runs while the question's modal loop is waiting, and has to end that loop by a key, a
// click or a close.
struct AskCase
{
    const char* name;
    std::function<void(TfrmAsk&)> answer;
    AskResult expected;
};

// A case reads as its name in the test output.
void PrintTo(const AskCase& c, std::ostream* os)
{
    *os << c.name;
}

class AskQuestionTest : public testing::TestWithParam<AskCase>
{
protected:
    static void SetUpTestSuite() { test::EnsureApplication(); }
};

// AskQuestion blocks until the window is answered, so the answerer is set up before the call and
// does its work from inside the modal loop. What the window showed is copied into locals there,
// because the form cannot be relied on once the call returns.
TEST_P(AskQuestionTest, AnswersByKeyButtonAndCloseBox)
{
    QString shown;
    bool ownedByTheApplication = false;
    test::ModalAnswerer answerer([&](QWidget* modal) {
        auto* form = qobject_cast<TfrmAsk*>(modal);
        // A failing ASSERT_NE returns from this lambda alone, not from the test; it keeps the
        // lines below from using a null form.
        ASSERT_NE(form, nullptr);
        shown = form->Memo1->toPlainText();
        ownedByTheApplication = form->parent() == nullptr;
        GetParam().answer(*form);
    });
    const AskResult result = AskQuestion(QStringLiteral("Are you sure?\nSecond line"));
    // Without this check, a result that came back with no window ever shown could pass for the
    // expected answer.
    EXPECT_TRUE(answerer.answered);
    EXPECT_EQ(result, GetParam().expected);
    EXPECT_EQ(shown, QStringLiteral("Are you sure?\nSecond line"));
    EXPECT_TRUE(ownedByTheApplication);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Qt has separate codes for the main Enter key (Key_Return) and the one on the keypad (Key_Enter),
// so each has its row. QDialog by itself treats Escape and closing alike, as a rejection; here
// Escape must give No and the close box Cancel, so the two rows hold the form to telling them
// apart.
INSTANTIATE_TEST_SUITE_P(
    Answers, AskQuestionTest,
    testing::Values(
        AskCase {"Enter", [](TfrmAsk& f) { QTest::keyClick(&f, Qt::Key_Return); }, AskResult::Yes},
        AskCase {"KeypadEnter", [](TfrmAsk& f) { QTest::keyClick(&f, Qt::Key_Enter); }, AskResult::Yes},
        AskCase {"Escape", [](TfrmAsk& f) { QTest::keyClick(&f, Qt::Key_Escape); }, AskResult::No},
        AskCase {"YesButton", [](TfrmAsk& f) { QTest::mouseClick(f.BitBtn1, Qt::LeftButton); }, AskResult::Yes},
        AskCase {"NoButton", [](TfrmAsk& f) { QTest::mouseClick(f.BitBtn2, Qt::LeftButton); }, AskResult::No},
        AskCase {"CloseBox", [](TfrmAsk& f) { f.close(); }, AskResult::Cancel}),
    [](const testing::TestParamInfo<AskCase>& row) { return std::string(row.param.name); });

// Each question opens a window of its own that is gone once the answer is back, so nothing of one
// question (its text, its answer) carries over to the next.
TEST(AskQuestion, EachQuestionHasAFreshWindow)
{
    test::EnsureApplication();
    // The two questions differ in text, in answer and in result, so that anything left over from
    // the first would show in the second.
    const struct
    {
        QString question;
        std::function<void(TfrmAsk&)> answer;
        AskResult expected;
    } questions[] = {
        {QStringLiteral("First question, a long one"), [](TfrmAsk& f) { f.BitBtn1->click(); }, AskResult::Yes},
        {QStringLiteral("Second"), [](TfrmAsk& f) { f.close(); }, AskResult::Cancel},
    };
    for (const auto& q : questions) {
        // A QPointer turns null when its object is destroyed, so the window's end can be checked
        // after the call without touching a deleted form.
        QPointer<TfrmAsk> window;
        QString shown;
        test::ModalAnswerer answerer([&](QWidget* modal) {
            window = qobject_cast<TfrmAsk*>(modal);
            ASSERT_FALSE(window.isNull());
            EXPECT_EQ(window->windowTitle(), QStringLiteral("Question"));
            shown = window->Memo1->toPlainText();
            q.answer(*window);
        });
        // The modal loop runs inside this expression, so the answerer above must already exist
        // when it is evaluated.
        EXPECT_EQ(AskQuestion(q.question), q.expected) << q.question.toStdString();
        EXPECT_TRUE(answerer.answered);
        EXPECT_EQ(shown, q.question);
        EXPECT_TRUE(window.isNull()) << "the window of \"" << q.question.toStdString() << "\" outlives its answer";
    }
}

TEST(AskQuestion, ScrollBarOnlyForTallQuestions)
{
    test::EnsureApplication();
    // The short question is one line and the tall one has 31, the first line and 30 added to it,
    // so one pass expects the vertical bar hidden and the other expects it shown.
    for (const bool tall : {false, true}) {
        TfrmAsk form;
        QString text = QStringLiteral("Short?");
        if (tall) {
            for (int i = 0; i < 30; ++i)
                text += QStringLiteral("\nline %1 of a question that wraps inside the memo of the window").arg(i);
        }
        form.SetQuestion(text);
        form.show();
        // Handling the pending events lets the layout settle, and with it which scroll bars are
        // needed. The form has to be shown as well, since a child of a hidden window never counts
        // as visible.
        QApplication::processEvents();
        EXPECT_EQ(form.Memo1->verticalScrollBar()->isVisible(), tall) << tall;
        EXPECT_FALSE(form.Memo1->horizontalScrollBar()->isVisible());
    }
}

TEST(About, ShowsItsTextsWordForWord)
{
    test::EnsureApplication();
    test::FakePlatform platform;
    TfrmAbout about(platform, nullptr, "https://example.org/belfrey/");
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About belfrey"));
    EXPECT_EQ(about.StaticText1->text(), QStringLiteral("About belfrey"));
    EXPECT_EQ(about.Label2->text().toStdString(), "https://example.org/belfrey/");
    EXPECT_EQ(about.Label1->text().toStdString(), CopyrightLine());
    // The comparison above would also hold for two empty strings, so the line is checked to have
    // text.
    EXPECT_FALSE(CopyrightLine().empty());
    // The compiler joins neighbouring literals, so the places where they are split do not matter.
    // The text is compared byte for byte, spelling and double spaces included: a change to the
    // window's wording needs the same change here.
    const std::string expected
        = "belfrey is a super simple utility.\n"
          "\n"
          "It simply runs a list of files, and commands on the hour, every hour.  There's no fluff involved with this "
          "application at ALL!\n"
          "\n"
          "Use the settings dialog to build your file list which are shell opened at the hourly chime.\n"
          "\n"
          "List is saved on \"OK\", and you can revert your chages if you wish.  It's possible to disable the "
          "execution, "
          "or even run it on demand.\n"
          "\n"
          "You can keep copies of lists as sets for specific occasions and you can also use a SUPER simple script "
          "language either embedded into the command list, or via a seperate script.  There's an editor with "
          "highlighting and a command and macro list on drop downs for easily looking things up.\n"
          "\n"
          "If you have any comments, thoughts, bug reports or feature requests you can contact us at the above link.";
    EXPECT_EQ(about.Memo1->toPlainText().toStdString(), expected);
    EXPECT_TRUE(about.Memo1->isReadOnly());
    // Being the default button is what lets Enter close the window, which the modal test below
    // relies on.
    EXPECT_TRUE(about.BitBtn1->isDefault());
}

TEST(About, TheLinkOpensTheAddressEachClickAndTheWindowStays)
{
    test::EnsureApplication();
    test::FakePlatform platform;
    const std::string address = "https://example.org/belfrey/";
    TfrmAbout about(platform, nullptr, address);
    about.show();
    EXPECT_TRUE(about.Label2->isVisible());
    QTest::mouseClick(about.Label2, Qt::LeftButton);
    QTest::mouseClick(about.Label2, Qt::LeftButton);
    QTest::mouseClick(about.Label1, Qt::LeftButton);
    EXPECT_EQ(platform.opened, (std::vector<std::string> {address, address}));
    EXPECT_TRUE(about.isVisible());
    EXPECT_EQ(about.Label2->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(about.Label2->font().underline());
}

// A build given no address shows no link at all, rather than a placeholder.
TEST(About, NoAddressNoLink)
{
    test::EnsureApplication();
    test::FakePlatform platform;
    TfrmAbout about(platform, nullptr, "");
    // The window must be shown first. Before that, both labels would report themselves invisible,
    // and the check on the link would prove nothing.
    about.show();
    EXPECT_FALSE(about.Label2->isVisible());
    EXPECT_TRUE(about.Label1->isVisible());
}

// The description opens whole: no scroll bar in the window's first size.
TEST(About, TheDescriptionNeedsNoScrolling)
{
    test::EnsureApplication();
    test::FakePlatform platform;
    TfrmAbout about(platform);
    about.show();
    // The scroll bars are settled by the layout that follows show(), so the pending events are
    // handled before they are looked at.
    QApplication::processEvents();
    EXPECT_FALSE(about.Memo1->verticalScrollBar()->isVisible());
    EXPECT_FALSE(about.Memo1->horizontalScrollBar()->isVisible());
}

TEST(About, ShowAboutIsModalAndClosesWithOk)
{
    test::EnsureApplication();
    test::FakePlatform platform;
    QWidget owner;
    test::ModalAnswerer answerer([&](QWidget* modal) {
        auto* about = qobject_cast<TfrmAbout*>(modal);
        ASSERT_NE(about, nullptr);
        // The parent is compared here, inside the loop, while the window still exists.
        EXPECT_EQ(about->parent(), &owner);
        QTest::keyClick(about, Qt::Key_Return);
    });
    // This call returns when the Enter sent by the answerer has closed the window.
    ShowAbout(platform, &owner);
    EXPECT_TRUE(answerer.answered);
    // A window that was closed but not deleted would remain a child of owner and be found here.
    EXPECT_EQ(owner.findChildren<TfrmAbout*>().size(), 0);
}

} // namespace
} // namespace belfrey
