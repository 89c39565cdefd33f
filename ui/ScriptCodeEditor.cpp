/*
 * Turns a QScintilla widget into the script editor, with text going in and out as a list of lines.
 * The constructor sets up lexer and fonts, then gutter, look and keys, and last connects the
 * signals that keep the markers current. Insertions and deletions reach NoteModification, which
 * marks lines as changed; SetLines clears these marks, MarkSaved turns them into saved ones, and
 * ReplaceChangedLines restores them on lines that stay the same. This state lives in Scintilla's
 * markers, which move with their lines.
 */
#include "ui/ScriptCodeEditor.h"

#include "ui/Fonts.h"
#include "ui/SynBelfreyScript.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>

#include <algorithm>
#include <utility>
#include <vector>

namespace belfrey {

namespace {

// Markers: the ten bookmarks first, then the change bar, then the current line's background.
const int kBookmarkCount = 10;
// Numbers 0 to 9 belong to the bookmarks, where the marker number is the bookmark's own number, so
// other markers must start at 10.
const int kChangedMarker = 10;
const int kSavedMarker = 11;
const int kCaretLineMarker = 12;
// Bit n stands for marker n: (1 << 10) - 1 = 1023 sets bits 0 to 9, and the change mask sets bits
// 10 and 11.
const int kBookmarkMask = (1 << kBookmarkCount) - 1;
const int kChangeMask = (1 << kChangedMarker) | (1 << kSavedMarker);

// Margins, left to right.
const int kMarksMargin = 0;
const int kNumbersMargin = 1;
const int kChangeMargin = 2;
const int kSeparatorLightMargin = 3;
const int kSeparatorDarkMargin = 4;
const int kFoldMargin = 5;

const int kRightMarginColumn = 120;

} // namespace

ScriptCodeEditor::ScriptCodeEditor(QWidget* parent)
    : QsciScintilla(parent)
    , synBelfreyScript(new BelfreyScriptLexer(this))
{
    setObjectName(QStringLiteral("memEditor"));
    setUtf8(true);
    setEolMode(EolUnix);
    QFont font = InstalledFontOr(QStringLiteral("Courier New"), FontKind::FixedPitch, 13, this);
    font.setStyleStrategy(QFont::NoAntialias);
    // The font comes before the Configure calls: FitLineNumbers measures digits in the margin
    // font, and ConfigureLook takes the bracket font from the lexer.
    synBelfreyScript->SetBaseFont(font);
    setLexer(synBelfreyScript);
    setFont(font);
    setMarginsFont(font);

    ConfigureGutter();
    ConfigureLook();
    ConfigureKeys();

    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char*, int, int linesAdded, int, int, int, int, int) {
                NoteModification(position, type, linesAdded);
            });
    connect(this, &QsciScintilla::cursorPositionChanged, this, [this] { FollowCaretLine(); });
    connect(this, &QsciScintilla::linesChanged, this, [this] { FitLineNumbers(); });
    // Marks the first line now, as no cursor signal has come yet.
    FollowCaretLine();
}

void ScriptCodeEditor::ConfigureGutter()
{
    // Margins 0 to 5 have to exist before they are set up below.
    setMargins(kFoldMargin + 1);

    setMarginType(kMarksMargin, SymbolMargin);
    setMarginWidth(kMarksMargin, ScaledPixels(24, this));
    // The masks decide where a marker shows. One that is in no margin's mask is painted as the
    // background of its line, so the change markers must stay in the mask of the change margin.
    setMarginMarkerMask(kMarksMargin, kBookmarkMask);
    setMarginSensitivity(kMarksMargin, false);
    for (int number = 0; number < kBookmarkCount; ++number) {
        // A bookmark is drawn as its own digit: marker 3 shows "3".
        markerDefine(static_cast<char>('0' + number), number);
        setMarkerForegroundColor(QColor(Qt::white), number);
        setMarkerBackgroundColor(QColor(0x00, 0x00, 0x80), number);
    }

    setMarginType(kNumbersMargin, NumberMargin);
    setMarginMarkerMask(kNumbersMargin, 0);
    setMarginsBackgroundColor(QApplication::palette().color(QPalette::Button));
    setMarginsForegroundColor(QApplication::palette().color(QPalette::ButtonText));
    FitLineNumbers();

    setMarginType(kChangeMargin, SymbolMargin);
    setMarginWidth(kChangeMargin, ScaledPixels(4, this));
    setMarginMarkerMask(kChangeMargin, kChangeMask);
    markerDefine(FullRectangle, kChangedMarker);
    setMarkerBackgroundColor(QColor(252, 233, 0), kChangedMarker);
    markerDefine(FullRectangle, kSavedMarker);
    setMarkerBackgroundColor(QColor(0x00, 0x80, 0x00), kSavedMarker);

    // On a screen below 48 dpi one designed pixel would round to 0 and the line would vanish.
    const int separatorWidth = std::max(1, ScaledPixels(1, this));
    setMarginType(kSeparatorLightMargin, SymbolMarginColor);
    setMarginBackgroundColor(kSeparatorLightMargin, QColor(Qt::white));
    setMarginWidth(kSeparatorLightMargin, separatorWidth);
    setMarginMarkerMask(kSeparatorLightMargin, 0);
    setMarginType(kSeparatorDarkMargin, SymbolMarginColor);
    setMarginBackgroundColor(kSeparatorDarkMargin, QColor(Qt::gray));
    setMarginWidth(kSeparatorDarkMargin, separatorWidth);
    setMarginMarkerMask(kSeparatorDarkMargin, 0);

    setFolding(BoxedTreeFoldStyle, kFoldMargin);

    // Not shown in any margin, so Scintilla paints it behind the text of its line.
    markerDefine(Background, kCaretLineMarker);
    setMarkerBackgroundColor(QColor(230, 230, 230), kCaretLineMarker);
}

void ScriptCodeEditor::ConfigureLook()
{
    setPaper(QColor(Qt::white));
    setColor(QColor(Qt::black));
    setEdgeMode(EdgeLine);
    setEdgeColumn(kRightMarginColumn);
    setEdgeColor(QColor(0x00, 0x00, 0x80));
    setWhitespaceVisibility(WsVisible);
    setIndentationsUseTabs(false);
    setIndentationWidth(2);
    setTabWidth(8);
    setBraceMatching(SloppyBraceMatch);
    // Both brackets of a pair in bold; the colours stay those of the text around them.
    for (int style : {STYLE_BRACELIGHT, STYLE_BRACEBAD}) {
        QFont bold = synBelfreyScript->font(BelfreyScriptLexer::Symbol);
        bold.setBold(true);
        SendScintilla(SCI_STYLESETFONT, style, bold.family().toUtf8().constData());
        SendScintilla(SCI_STYLESETBOLD, style, true);
    }
    setMatchedBraceForegroundColor(QColor(64, 0, 128));
    setMatchedBraceBackgroundColor(QColor(Qt::white));
    // The current line: a light grey background (a marker) inside a frame in the menu-highlight colour.
    setCaretLineVisible(true);
    // With a frame width set, Scintilla draws the caret line's colour as a frame instead of
    // filling the line, which leaves the fill to the marker.
    setCaretLineFrameWidth(std::max(1, ScaledPixels(1, this)));
    setCaretLineBackgroundColor(QApplication::palette().color(QPalette::Highlight));
}

void ScriptCodeEditor::ConfigureKeys()
{
    QsciCommandSet* commands = standardCommands();
    // Ctrl+Y deletes the line here, and Ctrl+Shift+U indents back: take both keys from their old commands.
    // QScintilla keeps its keys as the int of Qt 5's key codes.
    const auto combined = [](QKeyCombination combination) { return combination.toCombined(); };
    // Redo gets its new key before Ctrl+Y is given to line deletion further down. A key of 0
    // leaves a command without one.
    commands->find(QsciCommand::Redo)->setKey(combined(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    commands->find(QsciCommand::Redo)->setAlternateKey(combined(Qt::ALT | Qt::SHIFT | Qt::Key_Backspace));
    commands->find(QsciCommand::Undo)->setKey(combined(Qt::CTRL | Qt::Key_Z));
    commands->find(QsciCommand::Undo)->setAlternateKey(combined(Qt::ALT | Qt::Key_Backspace));
    commands->find(QsciCommand::SelectionUpperCase)->setKey(0);
    commands->find(QsciCommand::LineDelete)->setKey(combined(Qt::CTRL | Qt::Key_Y));

    auto addKey = [this](const QKeySequence& key, auto handler) {
        auto* action = new QAction(this);
        action->setShortcut(key);
        // The shortcut works only while the editor itself has the focus, so the same keys stay
        // free in the window's other controls.
        action->setShortcutContext(Qt::WidgetShortcut);
        connect(action, &QAction::triggered, this, handler);
        addAction(action);
    };
    auto indentSelection = [this](bool in) {
        int lineFrom = 0, indexFrom = 0, lineTo = 0, indexTo = 0;
        getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
        if (lineFrom < 0)
            lineFrom = lineTo = CaretLine();
        else if (indexTo == 0 && lineTo > lineFrom)
            --lineTo;
        // However many lines move, one Undo takes it back.
        beginUndoAction();
        for (int line = lineFrom; line <= lineTo; ++line) {
            if (in)
                indent(line);
            else
                unindent(line);
        }
        endUndoAction();
    };
    addKey(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I), [indentSelection] { indentSelection(true); });
    addKey(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U), [indentSelection] { indentSelection(false); });
    for (int number = 0; number < kBookmarkCount; ++number) {
        const auto digit = static_cast<Qt::Key>(Qt::Key_0 + number);
        addKey(QKeySequence(Qt::CTRL | digit), [this, number] { GoToBookmark(number); });
        addKey(QKeySequence(Qt::CTRL | Qt::SHIFT | digit), [this, number] { ToggleBookmark(number); });
        // Fold level n closes every fold from that depth on; level 0 opens them all.
        addKey(QKeySequence(Qt::ALT | Qt::SHIFT | digit), [this, number] {
            const int lines = this->lines();
            for (int line = 0; line < lines; ++line) {
                const long level = SendScintilla(SCI_GETFOLDLEVEL, line);
                // Only a fold's header line can be opened or closed.
                if (!(level & SC_FOLDLEVELHEADERFLAG))
                    continue;
                // An outermost header has depth 1. For level 2, depth 1 is less than 2 and opens,
                // while depths 2 and more close; level 1 closes every fold.
                const long depth = (level & SC_FOLDLEVELNUMBERMASK) - SC_FOLDLEVELBASE + 1;
                const bool expand = number == 0 || depth < number;
                SendScintilla(SCI_FOLDLINE, line, expand ? SC_FOLDACTION_EXPAND : SC_FOLDACTION_CONTRACT);
            }
        });
    }
}

StringList ScriptCodeEditor::Lines() const
{
    StringList lines;
    const long length = SendScintilla(SCI_GETLENGTH);
    // Scintilla counts one line even in an empty text, but an empty text is returned here as no
    // lines at all.
    if (length == 0)
        return lines;
    // The pointer holds only until the text changes, so each line is copied out at once.
    const auto* text = reinterpret_cast<const char*>(SendScintilla(SCI_GETCHARACTERPOINTER));
    const long count = SendScintilla(SCI_GETLINECOUNT);
    lines.reserve(static_cast<size_t>(count));
    for (long line = 0; line < count; ++line) {
        const long start = SendScintilla(SCI_POSITIONFROMLINE, line);
        // The end position lies before the line break, so no break gets into the list. A text
        // "a\n" gives two lines, "a" and "".
        const long end = SendScintilla(SCI_GETLINEENDPOSITION, line);
        lines.emplace_back(text + start, static_cast<size_t>(end - start));
    }
    return lines;
}

// Replaces the whole text as a fresh start: nothing to undo, not modified, caret at the top.
// Breaks stand only between lines, so Lines gives the list back, except that a single empty line
// comes back as an empty list.
void ScriptCodeEditor::SetLines(const StringList& lines)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += lines[i];
    }
    SendScintilla(SCI_CLEARALL);
    // With its length, so that a NUL byte in a line is text like any other.
    SendScintilla(SCI_APPENDTEXT, text.size(), text.data());
    // Without this, Undo could bring back the previous text.
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETSAVEPOINT);
    SendScintilla(SCI_GOTOPOS, 0);
    // Has to follow the append, during which NoteModification marks every inserted line as
    // changed.
    SendScintilla(SCI_MARKERDELETEALL, kChangedMarker);
    SendScintilla(SCI_MARKERDELETEALL, kSavedMarker);
    FollowCaretLine();
}

namespace {

// Counts bytes of code 32 and below, the whole line if it is blank. Without the cast, the bytes of
// a non-ASCII UTF-8 character could be negative and count as blanks.
size_t LeadingBlanks(const std::string& line)
{
    size_t count = 0;
    while (count < line.size() && static_cast<unsigned char>(line[count]) <= 32)
        ++count;
    return count;
}

} // namespace

// Puts in new versions of the same lines as one undo step, keeping caret, selection, scroll
// position and the change marks of unchanged lines. It edits only from the first to the last line
// that differs, and does nothing when the number of lines is not the same.
void ScriptCodeEditor::ReplaceChangedLines(const StringList& lines)
{
    const StringList current = Lines();
    if (current.size() != lines.size())
        return;
    size_t first = 0;
    while (first < lines.size() && current[first] == lines[first])
        ++first;
    // Equal texts end here, so neither the undo history nor the modified flag is touched. An empty
    // list ends here too, before size() - 1 could wrap around.
    if (first == lines.size())
        return;
    size_t last = lines.size() - 1;
    // Stops at the line "first" at the latest, as that one is known to differ.
    while (current[last] == lines[last])
        --last;

    // A place in the text as a line and a byte in it, moved by what its line lost at the front and clamped
    // to the line's new end.
    struct Place
    {
        long line;
        long index;
    };
    const auto placeOf = [this](long position) {
        const long line = SendScintilla(SCI_LINEFROMPOSITION, position);
        return Place {line, position - SendScintilla(SCI_POSITIONFROMLINE, line)};
    };
    // Reads line starts from the editor, so it must run after the replacement, with places taken
    // before it. From "    @a" to "@a;", four blanks are lost: index 5 becomes 1, and index 2
    // becomes -2, clamped to 0. A line that gained blanks keeps its index.
    const auto moved = [&](Place place) {
        const std::string& before = current[static_cast<size_t>(place.line)];
        const std::string& after = lines[static_cast<size_t>(place.line)];
        if (before != after) {
            const long lost = static_cast<long>(LeadingBlanks(before)) - static_cast<long>(LeadingBlanks(after));
            place.index = std::clamp(place.index - std::max(lost, 0L), 0L, static_cast<long>(after.size()));
        }
        return SendScintilla(SCI_POSITIONFROMLINE, place.line) + place.index;
    };
    const Place caret = placeOf(SendScintilla(SCI_GETCURRENTPOS));
    const Place anchor = placeOf(SendScintilla(SCI_GETANCHOR));
    // Noted because setting the selection later may scroll the view.
    const long firstVisible = SendScintilla(SCI_GETFIRSTVISIBLELINE);
    const long xOffset = SendScintilla(SCI_GETXOFFSET);

    std::string text;
    size_t size = 0;
    for (size_t line = first; line <= last; ++line)
        size += lines[line].size() + 1;
    text.reserve(size);
    for (size_t line = first; line <= last; ++line) {
        if (line > first)
            text += '\n';
        text += lines[line];
    }
    // The change bar marks only the lines that change, though the edit spans those between.
    std::vector<std::pair<long, long>> keptMarks;
    // The first and last lines do differ, so only those between can have marks to keep.
    for (size_t line = first + 1; line < last; ++line) {
        if (current[line] == lines[line])
            keptMarks.emplace_back(static_cast<long>(line), SendScintilla(SCI_MARKERGET, static_cast<long>(line)));
    }
    beginUndoAction();
    // The target ends before the last line's break, and the new text has none at its end, so the
    // lines after it stay as they are.
    SendScintilla(SCI_SETTARGETRANGE, SendScintilla(SCI_POSITIONFROMLINE, static_cast<long>(first)),
                  SendScintilla(SCI_GETLINEENDPOSITION, static_cast<long>(last)));
    SendScintilla(SCI_REPLACETARGET, text.size(), text.data());
    endUndoAction();
    // The replacement marked every line it inserted as changed. Here both change markers are taken
    // off each kept line and only those it had before are put back, so a line marked as saved is
    // so again.
    for (const auto& [line, marks] : keptMarks) {
        for (int marker : {kChangedMarker, kSavedMarker}) {
            SendScintilla(SCI_MARKERDELETE, line, marker);
            if (marks & (1 << marker))
                SendScintilla(SCI_MARKERADD, line, marker);
        }
    }

    // Anchor first, then caret, so a selection made backwards stays backwards. The scroll position
    // is restored after this, as SCI_SETSEL scrolls the caret into view.
    SendScintilla(SCI_SETSEL, moved(anchor), moved(caret));
    SendScintilla(SCI_SETFIRSTVISIBLELINE, firstVisible);
    SendScintilla(SCI_SETXOFFSET, xOffset);
}

void ScriptCodeEditor::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Escape closes an open completion list or call tip; otherwise it belongs to the window, which
    // closes as Cancel.
    if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier && !isListActive() && !isCallTipActive()) {
        // An ignored key event goes on to the parent widget.
        event->ignore();
        return;
    }
    // Tab indents here, so Ctrl+Tab and Ctrl+Shift+Tab move the focus on to the window's other controls
    // (through QWidget's own step: QScintilla's refuses to let the focus go).
    if (event->key() == Qt::Key_Tab && modifiers == Qt::ControlModifier) {
        QWidget::focusNextPrevChild(true);
        return;
    }
    // Tab with Shift may arrive as either key code.
    if ((event->key() == Qt::Key_Backtab || event->key() == Qt::Key_Tab)
        && modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
        QWidget::focusNextPrevChild(false);
        return;
    }
    QsciScintilla::keyPressEvent(event);
}

// Deletes the selection, then inserts the text at the caret, which ends up behind it; one Undo
// reverts both. SCI_REPLACESEL stops at a NUL byte, while SCI_ADDTEXT takes a length, so the text
// goes in through the latter.
void ScriptCodeEditor::ReplaceSelection(const std::string& text)
{
    beginUndoAction();
    SendScintilla(SCI_REPLACESEL, static_cast<unsigned long>(0), "");
    SendScintilla(SCI_ADDTEXT, text.size(), text.data());
    endUndoAction();
}

int ScriptCodeEditor::CaretLine() const
{
    int line = 0, index = 0;
    getCursorPosition(&line, &index);
    return line;
}

void ScriptCodeEditor::SetCaretLine(int line)
{
    // Read before the caret moves, to keep its column on the new line. Columns count a tab at its
    // displayed width, unlike byte positions. The line is clamped: in a text of ten lines, 25
    // becomes 9 and -1 becomes 0.
    const long column = SendScintilla(SCI_GETCOLUMN, SendScintilla(SCI_GETCURRENTPOS));
    line = std::max(0, std::min(line, lines() - 1));
    // SCI_FINDCOLUMN stops at the line's end when the line is shorter.
    SendScintilla(SCI_GOTOPOS, SendScintilla(SCI_FINDCOLUMN, line, column));
}

// Clears the modified flag and turns each unsaved mark into a saved one, hopping from one marked
// line to the next until SCI_MARKERNEXT returns -1. Lines without a mark stay without one.
void ScriptCodeEditor::MarkSaved()
{
    setModified(false);
    for (int line = SendScintilla(SCI_MARKERNEXT, 0, 1 << kChangedMarker); line >= 0;
         line = SendScintilla(SCI_MARKERNEXT, line + 1, 1 << kChangedMarker)) {
        SendScintilla(SCI_MARKERDELETE, line, kChangedMarker);
        SendScintilla(SCI_MARKERADD, line, kSavedMarker);
    }
}

void ScriptCodeEditor::ToggleBookmark(int number)
{
    const int line = CaretLine();
    const int old = BookmarkLine(number);
    SendScintilla(SCI_MARKERDELETEALL, number);
    if (old != line)
        SendScintilla(SCI_MARKERADD, line, number);
}

void ScriptCodeEditor::GoToBookmark(int number)
{
    const int line = BookmarkLine(number);
    // A bookmark that is not set leaves the caret where it is.
    if (line < 0)
        return;
    SendScintilla(SCI_GOTOLINE, line);
}

// The marked line, counted from 0, or -1 when the number is not in use.
int ScriptCodeEditor::BookmarkLine(int number) const
{
    return static_cast<int>(SendScintilla(SCI_MARKERNEXT, 0, 1 << number));
}

ScriptCodeEditor::LineMark ScriptCodeEditor::ChangeMark(int line) const
{
    const long marks = SendScintilla(SCI_MARKERGET, line);
    if (marks & (1 << kChangedMarker))
        return ChangedUnsaved;
    if (marks & (1 << kSavedMarker))
        return ChangedSaved;
    return NoChange;
}

void ScriptCodeEditor::NoteModification(int position, int modificationType, int linesAdded)
{
    // The signal also reports other changes, among them markers being set; without this test, the
    // marker calls below would lead straight back here.
    if (!(modificationType & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)))
        return;
    const long first = SendScintilla(SCI_LINEFROMPOSITION, position);
    const long last = first + std::max(linesAdded, 0);
    for (long line = first; line <= last; ++line) {
        const long marks = SendScintilla(SCI_MARKERGET, line);
        if (marks & (1 << kSavedMarker))
            SendScintilla(SCI_MARKERDELETE, line, kSavedMarker);
        // Scintilla keeps repeated copies of a marker on a line and deletes one at a time. A
        // second copy would outlast MarkSaved and leave the line shown as unsaved.
        if (!(marks & (1 << kChangedMarker)))
            SendScintilla(SCI_MARKERADD, line, kChangedMarker);
    }
}

void ScriptCodeEditor::FollowCaretLine()
{
    // Removed everywhere first, so that exactly one line carries the background.
    SendScintilla(SCI_MARKERDELETEALL, kCaretLineMarker);
    SendScintilla(SCI_MARKERADD, CaretLine(), kCaretLineMarker);
}

void ScriptCodeEditor::FitLineNumbers()
{
    // At least two digits, one more as a margin of space.
    const int digits = std::max(2, static_cast<int>(QString::number(lines()).size()));
    // The width is measured on a row of nines: 5 lines give "999", 150 lines give "9999".
    setMarginWidth(kNumbersMargin, QString(digits + 1, QLatin1Char('9')));
}

} // namespace belfrey
