// Every text the windows show stays readable on its background, in a light and in a dark palette, and
// the tool bars' pictures stand out from the bar: measured on pictures of the windows as drawn.
#include "FakePlatform.h"
#include "UiTestSupport.h"
#include "ui/ScriptCodeEditor.h"
#include "ui/uAbout.h"
#include "ui/uAsk.h"
#include "ui/uDLGSettings.h"
#include "ui/uEDTCommandEditor.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include <cmath>
#include <map>
#include <memory>
#include <ostream>

namespace belfrey {
namespace {

// The area's background is its commonest colour; its text the colour that stands out most from it.
double TextContrast(const QImage& image, const QRect& area)
{
    // The alpha byte is forced to 0xff, so pixels that differ in transparency alone count as one
    // colour: 0x00ffffff and 0xffffffff both land under 0xffffffff.
    std::map<QRgb, int> counts;
    // QRect's bottom() and right() are the last row and column inside the area, not one past them,
    // hence <= in both loops.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb background = 0;
    // On equal counts the first colour in map order wins, which is the lower QRgb value, so the
    // result does not depend on where the pixels lie.
    int most = 0;
    for (const auto& [colour, count] : counts) {
        if (count > most) {
            most = count;
            background = colour;
        }
    }
    // Text that was not drawn leaves one colour in the area, which has nothing to stand out from,
    // so a blank widget falls short of the limits. Taking the highest contrast keeps the paler,
    // smoothed edges of letters from lowering the result.
    double best = 1.0;
    for (const auto& [colour, count] : counts)
        best = std::max(best, test::Contrast(QColor(background), QColor(colour)));
    return best;
}

// The area a widget covers in its window's picture, inside its frame.
QRect AreaOf(const QWidget& widget, const QWidget& window, int inset = 3)
{
    // The widget must be a descendant of window for mapTo to work. A widget of 100x30 at (10, 20)
    // gives, with the default inset of 3, an area of 94x24 at (13, 23). Window coordinates serve
    // as picture pixels, which needs a device pixel ratio of 1.
    return QRect(widget.mapTo(&window, QPoint(0, 0)), widget.size()).adjusted(inset, inset, -inset, -inset);
}

QPalette DarkPalette()
{
    QPalette dark;
    const QColor window(0x35, 0x35, 0x35);
    const QColor base(0x2a, 0x2a, 0x2a);
    const QColor text(0xee, 0xee, 0xee);
    // The Disabled group is not set here and keeps what the default-constructed palette holds.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        dark.setColor(group, QPalette::Window, window);
        dark.setColor(group, QPalette::WindowText, text);
        dark.setColor(group, QPalette::Base, base);
        dark.setColor(group, QPalette::AlternateBase, window);
        dark.setColor(group, QPalette::Text, text);
        dark.setColor(group, QPalette::Button, window);
        dark.setColor(group, QPalette::ButtonText, text);
        dark.setColor(group, QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
        dark.setColor(group, QPalette::HighlightedText, Qt::black);
        dark.setColor(group, QPalette::Light, QColor(0x50, 0x50, 0x50));
        dark.setColor(group, QPalette::Midlight, QColor(0x45, 0x45, 0x45));
        dark.setColor(group, QPalette::Mid, QColor(0x30, 0x30, 0x30));
        dark.setColor(group, QPalette::Dark, QColor(0x20, 0x20, 0x20));
        dark.setColor(group, QPalette::Shadow, Qt::black);
    }
    return dark;
}

// The application's palette for one test, the one before it afterwards.
class PaletteGuard
{
public:
    // The current palette is copied in the initialiser list, so it is saved before the body
    // replaces it.
    explicit PaletteGuard(const QPalette& palette)
        : m_saved(QApplication::palette())
    {
        QApplication::setPalette(palette);
    }
    ~PaletteGuard() { QApplication::setPalette(m_saved); }

private:
    QPalette m_saved;
};

// The name becomes the last part of the test's name, so it has to be unique and made of letters,
// digits or underscores, as GoogleTest demands.
struct PaletteCase
{
    const char* name;
    bool dark;
};

void PrintTo(const PaletteCase& c, std::ostream* os)
{
    *os << c.name;
}

// GoogleTest builds a new fixture for each test, so the palette is set in SetUp before the body
// creates a window, and is put back when the fixture is destroyed, after the body's windows are
// gone.
class ContrastTest : public testing::TestWithParam<PaletteCase>
{
protected:
    void SetUp() override
    {
        test::EnsureApplication();
        // The style is made just to ask for its palette and is deleted at the end of SetUp; the
        // palette is a value and outlives it.
        std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        m_palette = std::make_unique<PaletteGuard>(GetParam().dark ? DarkPalette() : fusion->standardPalette());
    }

    static QImage Picture(QWidget& window)
    {
        // The window is shown and its pending events are handled before the grab, so that its
        // layout has given the widgets the places AreaOf asks for afterwards.
        window.show();
        QApplication::processEvents();
        return window.grab().toImage();
    }

    std::unique_ptr<PaletteGuard> m_palette;
};

const double kText = 4.5;
// pictures of actions, as any part of a user interface that must be seen (the text rule is for text)
const double kGraphic = 3.0;

TEST_P(ContrastTest, AboutWindow)
{
    test::FakePlatform platform;
    TfrmAbout about(platform, nullptr, "https://example.org/belfrey/");
    const QImage picture = Picture(about);
    EXPECT_GE(TextContrast(picture, AreaOf(*about.StaticText1, about)), kText) << "heading";
    // With an inset of 0 these labels are measured up to their edges, so no strip of their text is
    // cut off.
    EXPECT_GE(TextContrast(picture, AreaOf(*about.Label1, about, 0)), kText) << "copyright";
    EXPECT_GE(TextContrast(picture, AreaOf(*about.Label2, about, 0)), kText) << "link";
    // A scrolling text paints on its viewport, so that is the widget measured, not the frame with
    // its scroll bars.
    EXPECT_GE(TextContrast(picture, AreaOf(*about.Memo1->viewport(), about)), kText) << "description";
}

TEST_P(ContrastTest, QuestionDialog)
{
    TfrmAsk form;
    form.SetQuestion(QStringLiteral("Are you sure?"));
    const QImage picture = Picture(form);
    EXPECT_GE(TextContrast(picture, AreaOf(*form.Memo1->viewport(), form)), kText);
}

TEST_P(ContrastTest, CommandListEditor)
{
    test::RecordingOwner owner;
    test::AnsweringDialogs dialogs;
    TfrmDLGSettings dialog(owner, dialogs);
    dialog.SetEntries({"@MSG(an inline script)"});
    const QImage picture = Picture(dialog);
    EXPECT_GE(TextContrast(picture, AreaOf(*dialog.lbFiles->viewport(), dialog)), kText);
}

TEST_P(ContrastTest, ScriptEditor)
{
    test::AnsweringDialogs dialogs;
    TfrmEDTCommand editor(dialogs);
    // The window state is cleared first, so that the size given next applies whatever state the
    // editor was built with.
    editor.setWindowState(Qt::WindowNoState);
    editor.resize(900, 600);
    const std::string line = "@MSG(\"quoted text\", 12345); (* note *)";
    editor.SetLines({"", line});
    // the caret's line has a background of its own: the text measured is on the line after it
    editor.memEditor->setCursorPosition(0, 0);
    const QImage picture = Picture(editor);
    EXPECT_GE(TextContrast(picture, AreaOf(*editor.StaticText2, editor)), kText) << "commands label";
    EXPECT_GE(TextContrast(picture, AreaOf(*editor.StaticText3, editor)), kText) << "macros label";

    ScriptCodeEditor& mem = *editor.memEditor;
    const int lineStart = static_cast<int>(mem.positionFromLineIndex(1, 0));
    const auto at = [&](const char* token) { return lineStart + static_cast<int>(line.find(token)); };
    struct Token
    {
        const char* name;
        int from;
        int to;
    };
    // Each range runs from its first byte up to, but not including, its last. For the line above,
    // the keyword is 1 to 4, the string 6 to 12 (the word quoted without its quote), the number 20
    // to 25 and the comment 31 to 35.
    const Token tokens[] = {
        {"keyword", at("MSG"), at("(")},
        {"string", at("\"quoted") + 1, at(" text\"")},
        {"number", at("12345"), at("12345") + 5},
        {"comment", at("note"), at("note") + 4},
    };
    for (const Token& token : tokens) {
        // Scintilla answers in viewport coordinates. The x of the byte after the token is its
        // right edge, so x2 - x1 is the drawn width.
        const int y = static_cast<int>(mem.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, token.from));
        const int x1 = static_cast<int>(mem.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, token.from));
        const int x2 = static_cast<int>(mem.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, token.to));
        const int height = static_cast<int>(mem.SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 1));
        const QRect area(mem.viewport()->mapTo(&editor, QPoint(x1, y)), QSize(x2 - x1, height));
        // A token without width would give no pixels to measure, so the test stops here instead of
        // judging an empty picture.
        ASSERT_FALSE(area.isEmpty()) << token.name;
        EXPECT_GE(TextContrast(picture, area), kText) << token.name;
    }
}

// Each picture of a tool bar has enough strokes that stand out from the bar itself.
void ExpectVisibleTools(QToolBar& bar)
{
    const QColor face = bar.palette().color(QPalette::Window);
    int tools = 0;
    for (QToolButton* button : bar.findChildren<QToolButton*>()) {
        // the tool bar's own button for what does not fit is the style's
        if (button->icon().isNull() || button->objectName() == QStringLiteral("qt_toolbar_ext_button"))
            continue;
        ++tools;
        // The icon is painted over the bar's own colour, so its transparent parts equal the face
        // and do not count as strokes.
        QImage picture(22, 22, QImage::Format_ARGB32);
        picture.fill(face);
        QPainter painter(&picture);
        button->icon().paint(&painter, picture.rect());
        painter.end();
        int strokes = 0;
        for (int y = 0; y < 22; ++y)
            for (int x = 0; x < 22; ++x)
                strokes += test::Contrast(face, QColor(picture.pixel(x, y))) >= kGraphic;
        // Of the 484 pixels, 20 must reach the limit; a line one pixel wide and 20 long is just
        // enough.
        EXPECT_GE(strokes, 20)
            << (button->defaultAction() ? button->defaultAction()->objectName() : button->objectName()).toStdString();
    }
    // This keeps the check from passing on a bar where the loop found few buttons or none.
    EXPECT_GT(tools, 10);
}

// Neither window is shown, since the icons are painted straight into pictures of their own.
TEST_P(ContrastTest, ToolBarPictures)
{
    test::AnsweringDialogs dialogs;
    TfrmEDTCommand editor(dialogs);
    ExpectVisibleTools(*editor.tbEditor);
    test::RecordingOwner owner;
    TfrmDLGSettings dialog(owner, dialogs);
    ExpectVisibleTools(*dialog.tbChime);
}

INSTANTIATE_TEST_SUITE_P(Palettes, ContrastTest,
                         testing::Values(PaletteCase {"light", false}, PaletteCase {"dark", true}),
                         [](const testing::TestParamInfo<PaletteCase>& palette) { return palette.param.name; });

} // namespace
} // namespace belfrey
