// The highlighter on a real QScintilla editor: the style and frame each piece of text is drawn with.
#include "UiTestSupport.h"
#include "ui/ScriptCodeEditor.h"
#include "ui/SynBelfreyScript.h"

#include <gtest/gtest.h>

#include <string>

namespace belfrey {
namespace {

using Style = BelfreyScriptLexer::Style;

// The text is looked up by its first occurrence in the line, so a piece that occurred twice would
// be checked at the wrong place.
struct Piece
{
    const char* text; // occurs once in the line
    Style style;
};

struct HighlightCase
{
    const char* name;
    const char* line;
    std::vector<Piece> pieces;
};

// A case reads as its name in the test output.
void PrintTo(const HighlightCase& c, std::ostream* os)
{
    *os << c.name;
}

// Widgets need the application object, so it is made before the first test of the suite. The
// TEST_F tests below share this fixture and must not call GetParam(), which has a value in TEST_P
// tests only.
class HighlighterTest : public testing::TestWithParam<HighlightCase>
{
protected:
    static void SetUpTestSuite() { test::EnsureApplication(); }
};

// The style of every byte of text within the editor's text, or -1 when the bytes differ in style.
int StyleOf(ScriptCodeEditor& editor, const std::string& all, const std::string& piece)
{
    const size_t at = all.find(piece);
    EXPECT_NE(at, std::string::npos) << piece;
    // Both offsets count bytes, so a letter such as ü, two bytes in UTF-8, passes only if both
    // bytes have the same style. Scintilla's style numbers are not negative, so -1 cannot be
    // mistaken for one.
    const long first = editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, at);
    for (size_t i = 1; i < piece.size(); ++i) {
        if (editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, at + i) != first)
            return -1;
    }
    return static_cast<int>(first);
}

// The frames are Scintilla indicators, a layer apart from the styles. The value at a position is 0
// where the indicator is not set.
bool Framed(ScriptCodeEditor& editor, int frame, size_t position)
{
    return editor.SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, frame, position) != 0;
}

TEST_P(HighlighterTest, DrawsEachPieceInItsStyle)
{
    ScriptCodeEditor editor;
    const std::string line = GetParam().line;
    editor.SetLines({line});
    // Scintilla styles text when it needs to draw it, and this editor is never shown. The call
    // styles everything at once, from 0 to the end, which -1 stands for.
    editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, -1);
    for (const Piece& piece : GetParam().pieces)
        EXPECT_EQ(StyleOf(editor, line, piece.text), piece.style) << GetParam().name << ": " << piece.text;
}

// Some rows show which rule wins. In StringUpToTheNextQuote the opening (* lies within quotes, so
// it starts no comment, and the c after the closing quote is a plain word again. In
// WordsWithDigits the digits belong to the word and make no number. RefusedWordsArePlain keeps
// words that merely contain or resemble a keyword from being drawn as one.
INSTANTIATE_TEST_SUITE_P(
    Examples, HighlighterTest,
    testing::Values(
        HighlightCase {"LzmaIsAKeyword", "@LZMA(a, b);", {{"@", Style::Symbol}, {"LZMA", Style::Keyword}}},
        HighlightCase {"KeywordsIgnoreCase", "@msg(x);", {{"msg", Style::Keyword}, {"x", Style::Word}}},
        HighlightCase {"EveryEngineWordIsAKeyword",
                       "@FILEADDDIR(a); @DIRDELETE(b);",
                       {{"FILEADDDIR", Style::Keyword}, {"DIRDELETE", Style::Keyword}}},
        HighlightCase {"RefusedWordsArePlain",
                       "@LZMAFILE(a, b); @FILELISTADDDIR(c);",
                       {{"LZMAFILE", Style::Word}, {"FILELISTADDDIR", Style::Word}}},
        HighlightCase {
            "PascalComment", "(* note *) @MSG(a);", {{"(* note *)", Style::Comment}, {"MSG", Style::Keyword}}},
        HighlightCase {"SlashCommentsArePlain", "// note", {{"//", Style::Symbol}, {"note", Style::Word}}},
        HighlightCase {"BlockCommentsArePlain", "/* note */", {{"/*", Style::Symbol}, {"note", Style::Word}}},
        HighlightCase {"Variable", "@VAR(1, $1);", {{"$1", Style::Variable}, {"VAR", Style::Keyword}}},
        HighlightCase {
            "MacroIsSymbolWordSymbol", "{DATE}", {{"{", Style::Symbol}, {"DATE", Style::Word}, {"}", Style::Symbol}}},
        HighlightCase {"StringUpToTheNextQuote",
                       "@MSG(\"a (* b\" c \"d\");",
                       {{"\"a (* b\"", Style::String}, {"c", Style::Word}, {"\"d\"", Style::String}}},
        HighlightCase {"UnclosedStringEndsWithItsLine", "@MSG(\"open", {{"\"open", Style::String}}},
        HighlightCase {"Numbers", "@SLEEP(500);", {{"500", Style::Number}, {"SLEEP", Style::Keyword}}},
        HighlightCase {"LoneDollarIsASymbol", "$ x", {{"$", Style::Symbol}}},
        HighlightCase {"WordsWithDigits", "abc123", {{"abc123", Style::Word}}},
        HighlightCase {"NonAsciiIsText", "Grüße", {{"ü", Style::Other}, {"Gr", Style::Word}}}),
    [](const testing::TestParamInfo<HighlightCase>& row) { return std::string(row.param.name); });

TEST_F(HighlighterTest, CommentsRunOverLinesAndEndAtTheirClose)
{
    ScriptCodeEditor editor;
    editor.SetLines({"@MSG(a); (* first", "still comment", "end *) @MSG(b);"});
    editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, -1);
    // The lines joined by single line feeds stand for the editor's text, so that an offset found
    // here is also a position there.
    const std::string all = "@MSG(a); (* first\nstill comment\nend *) @MSG(b);";
    EXPECT_EQ(StyleOf(editor, all, "(* first\nstill comment\nend *)"), Style::Comment);
    // This piece covers a keyword, a symbol and a word, so it must give -1.
    EXPECT_EQ(StyleOf(editor, all, "MSG(b"), -1);
    // rfind picks the MSG after the comment's close; find would stop at the one before the comment
    // and prove nothing about where it ends.
    EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, all.rfind("MSG")), Style::Keyword);

    // Closing the comment on its first line restyles the lines after it.
    editor.insertAt(QStringLiteral(" *)"), 0, 17);
    // Column 17 is the end of the first line: 8 characters of command, a space and 8 of comment.
    // The insertion therefore closes the comment there, and the text is styled again before it is
    // read.
    editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, -1);
    const std::string changed = "@MSG(a); (* first *)\nstill comment\nend *) @MSG(b);";
    // The second line held comment text before and is ordinary words now, so the lexer must not
    // keep the state it had stored for that line.
    EXPECT_EQ(StyleOf(editor, changed, "still"), Style::Word);
}

TEST_F(HighlighterTest, FramesCommentsStringsAndVariables)
{
    ScriptCodeEditor editor;
    // The c is at 3, the s at 9, the 1 at 13 and the x at 15. The x follows the variable after one
    // space, outside all three constructs, so a frame that ran on too far would reach it.
    const std::string line = "(* c *) \"s\" $1 x";
    editor.SetLines({line});
    editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, -1);
    EXPECT_TRUE(Framed(editor, BelfreyScriptLexer::CommentFrame, line.find("c ")));
    EXPECT_TRUE(Framed(editor, BelfreyScriptLexer::StringFrame, line.find('s')));
    EXPECT_TRUE(Framed(editor, BelfreyScriptLexer::VariableFrame, line.find('1')));
    for (int frame :
         {BelfreyScriptLexer::CommentFrame, BelfreyScriptLexer::StringFrame, BelfreyScriptLexer::VariableFrame})
        EXPECT_FALSE(Framed(editor, frame, line.find('x'))) << frame;
}

TEST_F(HighlighterTest, ColoursAreThoseOfTheVocabulary)
{
    // The lexer is asked directly, without an editor, so these are its built-in values and not
    // what a window has made of them.
    BelfreyScriptLexer lexer;
    EXPECT_EQ(lexer.defaultColor(Style::Keyword), QColor(0, 0, 128));
    EXPECT_EQ(lexer.defaultColor(Style::Constant), QColor(128, 0, 0));
    EXPECT_EQ(lexer.defaultColor(Style::Comment), QColor(0, 0, 255));
    EXPECT_EQ(lexer.defaultColor(Style::String), QColor(0, 128, 0));
    EXPECT_TRUE(lexer.defaultFont(Style::String).italic());
    // on the light button face, not the desktop's: green stays readable in a dark palette
    EXPECT_EQ(lexer.defaultPaper(Style::String), QColor(240, 240, 240));
    // a red deep enough to read on silver
    EXPECT_EQ(lexer.defaultColor(Style::Number), QColor(144, 0, 0));
    // Number and String have papers of their own, so their text colours are chosen against these
    // and not against the editor's background; changing one of a pair means measuring its contrast
    // again.
    EXPECT_EQ(lexer.defaultPaper(Style::Number), QColor(192, 192, 192));
    EXPECT_EQ(lexer.defaultColor(Style::Symbol), QColor(64, 0, 128));
}

} // namespace
} // namespace belfrey
