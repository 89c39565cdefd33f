/*
 * Colours bfScript text in a QScintilla editor and frames its comments, strings and variables.
 * styleText does the work: it fetches the text from the start of a line, has ScanScriptText cut
 * it, then gives each token the style from StyleOf and, where FrameOf names one, an indicator. The
 * lexer itself does not remember open comments; the style bytes in the editor carry that from line
 * to line. setEditor gives the indicators their look, and StyleFont derives the font of each style
 * from m_font.
 */
#include "ui/SynBelfreyScript.h"

#include "ui/Catalogue.h"
#include "ui/ScriptTokens.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QPalette>

#include <string_view>
#include <vector>

namespace belfrey {

namespace {

// Relies on Other being the highest style number; a style numbered above it would be left out by
// SetBaseFont.
const int kStyleCount = BelfreyScriptLexer::Other + 1;

int StyleOf(TokenKind kind)
{
    switch (kind) {
    case TokenKind::Space:
        return BelfreyScriptLexer::Default;
    case TokenKind::Word:
        return BelfreyScriptLexer::Word;
    case TokenKind::Keyword:
        return BelfreyScriptLexer::Keyword;
    case TokenKind::Constant:
        return BelfreyScriptLexer::Constant;
    case TokenKind::Comment:
        return BelfreyScriptLexer::Comment;
    case TokenKind::String:
        return BelfreyScriptLexer::String;
    case TokenKind::Number:
        return BelfreyScriptLexer::Number;
    case TokenKind::Symbol:
        return BelfreyScriptLexer::Symbol;
    case TokenKind::Variable:
        return BelfreyScriptLexer::Variable;
    // Leaves the switch for the return below, which also serves a value outside the enum.
    case TokenKind::Other:
        break;
    }
    return BelfreyScriptLexer::Other;
}

// Gives the indicator to fill for a token, or -1 for a kind without a frame; styleText tests for
// that with frame >= 0.
int FrameOf(TokenKind kind)
{
    switch (kind) {
    case TokenKind::Comment:
        return BelfreyScriptLexer::CommentFrame;
    case TokenKind::String:
        return BelfreyScriptLexer::StringFrame;
    case TokenKind::Variable:
        return BelfreyScriptLexer::VariableFrame;
    default:
        return -1;
    }
}

} // namespace

BelfreyScriptLexer::BelfreyScriptLexer(QObject* parent)
    : QsciLexerCustom(parent)
    , m_font(QStringLiteral("Monospace"))
{
}

void BelfreyScriptLexer::SetBaseFont(const QFont& font)
{
    // Must be stored before the loop, since StyleFont starts from m_font.
    m_font = font;
    for (int style = 0; style < kStyleCount; ++style)
        setFont(StyleFont(style), style);
}

const char* BelfreyScriptLexer::language() const
{
    return "bfScript";
}

QString BelfreyScriptLexer::description(int style) const
{
    switch (style) {
    case Default:
        return QStringLiteral("Space");
    case Word:
        return QStringLiteral("Identifier");
    case Keyword:
        return QStringLiteral("Keyword");
    case Constant:
        return QStringLiteral("Constant");
    case Comment:
        return QStringLiteral("Comment");
    case String:
        return QStringLiteral("String");
    case Number:
        return QStringLiteral("Number");
    case Symbol:
        return QStringLiteral("Symbol");
    case Variable:
        return QStringLiteral("Variable");
    case Other:
        return QStringLiteral("Text");
    default:
        // An empty description tells QScintilla that the style number is not in use, so every real
        // style needs a text above.
        return QString();
    }
}

QColor BelfreyScriptLexer::defaultColor(int style) const
{
    switch (style) {
    case Keyword:
        return QColor(0x00, 0x00, 0x80); // navy
    case Constant:
        return QColor(0x80, 0x00, 0x00); // maroon
    case Comment:
        return QColor(0x00, 0x00, 0xff);
    case String:
        return QColor(0x00, 0x80, 0x00);
    case Number:
        // red, deep enough to be read on silver (pure red on silver is 2.2 : 1)
        return QColor(0x90, 0x00, 0x00);
    case Symbol:
        return QColor(64, 0, 128);
    default:
        return QColor(Qt::black);
    }
}

QColor BelfreyScriptLexer::defaultPaper(int style) const
{
    switch (style) {
    case String:
        // the light button face green was chosen for: the editor's paper stays white in any palette, and
        // green on a dark button face could not be read
        return QColor(0xf0, 0xf0, 0xf0);
    case Number:
        return QColor(0xc0, 0xc0, 0xc0); // silver
    default:
        return QColor(Qt::white);
    }
}

QFont BelfreyScriptLexer::defaultFont(int style) const
{
    // The same rule as in SetBaseFont, so the defaults and the fonts set there agree.
    return StyleFont(style);
}

QFont BelfreyScriptLexer::StyleFont(int style) const
{
    QFont font = m_font;
    // Bold and italic are set either way, not just switched on, so a bold or italic base font does
    // not spread to the other styles.
    font.setBold(style == Keyword);
    font.setItalic(style == Comment || style == String);
    return font;
}

const char* BelfreyScriptLexer::wordCharacters() const
{
    // The scanner tests words against the same characters, so the editor and the highlighter agree
    // on where a word ends.
    return kIdentifierCharacters;
}

void BelfreyScriptLexer::setEditor(QsciScintilla* editor)
{
    QsciLexerCustom::setEditor(editor);
    // The editor is null when the lexer is detached; there are no indicators to set up then.
    if (!editor)
        return;
    struct FrameLook
    {
        int indicator;
        int style;
        QColor colour;
    };
    // Scintilla has no dashed box: the variable's frame is dotted, as the string's is, but black.
    const FrameLook frames[] = {
        {CommentFrame, QsciScintillaBase::INDIC_BOX, QColor(0x00, 0x00, 0x80)},
        {StringFrame, QsciScintillaBase::INDIC_DOTBOX, QApplication::palette().color(QPalette::Mid)},
        {VariableFrame, QsciScintillaBase::INDIC_DOTBOX, QColor(Qt::black)},
    };
    // These settings belong to the editor, not to the lexer, so they are sent again for each
    // editor that is attached.
    for (const FrameLook& frame : frames) {
        editor->SendScintilla(QsciScintillaBase::SCI_INDICSETSTYLE, frame.indicator, frame.style);
        editor->SendScintilla(QsciScintillaBase::SCI_INDICSETFORE, frame.indicator, frame.colour);
        editor->SendScintilla(QsciScintillaBase::SCI_INDICSETALPHA, frame.indicator, 255);
        editor->SendScintilla(QsciScintillaBase::SCI_INDICSETOUTLINEALPHA, frame.indicator, 255);
        // False draws the frame over the text instead of beneath it.
        editor->SendScintilla(QsciScintillaBase::SCI_INDICSETUNDER, frame.indicator, false);
    }
}

void BelfreyScriptLexer::styleText(int start, int end)
{
    QsciScintilla* scintilla = editor();
    if (!scintilla || end <= start)
        return;
    // Restyle whole lines: a "(*" comment may be open where the line begins, and only the style of the
    // line end before it tells.
    const long line = scintilla->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, start);
    // Positions are bytes in the document. If the request starts at 57 in a line that begins at
    // 50, start becomes 50; end stays as asked.
    start = static_cast<int>(scintilla->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line));
    // The byte before start is the last one of the previous line end. The scanner gives a line end
    // the kind Comment only inside an open comment, and Space otherwise, so its style answers the
    // question. At position 0 there is no byte before, and no comment is open.
    const bool inComment
        = start > 0 && scintilla->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, start - 1) == Comment;

    // The extra byte is for the null that SCI_GETTEXTRANGE writes after the text. For 50 to 80 the
    // buffer has 31 bytes, and the scanner is given the first 30.
    std::vector<char> bytes(static_cast<size_t>(end - start) + 1);
    scintilla->SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, start, end, bytes.data());
    const ScannedText scanned = ScanScriptText(std::string_view(bytes.data(), bytes.size() - 1), inComment);

    // Indicators are stored apart from styles, so restyling alone would leave old frames behind,
    // such as the box of a comment whose "(*" was deleted. All three are cleared before any is
    // filled.
    for (int frame : {CommentFrame, StringFrame, VariableFrame}) {
        scintilla->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, frame);
        scintilla->SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, start, end - start);
    }
    // Sets where styling begins; each setStyling then continues where the last one stopped. The
    // tokens must therefore come in order and without gaps, or every later style would be shifted.
    startStyling(start);
    for (const ScriptToken& token : scanned.tokens) {
        setStyling(static_cast<int>(token.length), StyleOf(token.kind));
        const int frame = FrameOf(token.kind);
        if (frame >= 0) {
            // SCI_INDICATORFILLRANGE fills whichever indicator is current, so it is chosen anew
            // for each framed token. token.start counts from the fetched text, and adding start
            // turns it into a document position: 4 becomes 54 when start is 50.
            scintilla->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, frame);
            scintilla->SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE, start + token.start, token.length);
        }
    }
}

} // namespace belfrey
