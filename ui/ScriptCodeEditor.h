// The code editor of the script editor (memEditor): QScintilla with the bfScript highlighter, a gutter of
// bookmarks, line numbers, a change bar, a separator and fold boxes, and the editing keys of the
// program. Its text is lines of bytes, kept exactly: what LoadLines read is what SaveLines writes.
#pragma once

#include "base/Text.h"
#include "base/TextFiles.h"

#include <Qsci/qsciscintilla.h>

namespace belfrey {

class BelfreyScriptLexer;

class ScriptCodeEditor : public QsciScintilla
{
    Q_OBJECT

public:
    explicit ScriptCodeEditor(QWidget* parent = nullptr);

    // The lines of the text, without line ends; an empty text has none.
    StringList Lines() const;
    // Replaces the whole text; unmodified and nothing to undo afterwards, no line marked in the change bar.
    void SetLines(const StringList& lines);
    // Replaces the text by lines of the same count in one edit, one step of undo, from the first line that
    // differs to the last; the caret, the selection and the view keep their place.
    void ReplaceChangedLines(const StringList& lines);
    // Replaces the selection with text, or inserts it at the caret when nothing is selected.
    void ReplaceSelection(const std::string& text);

    int CaretLine() const;
    // Moves the caret to line, keeping its column where the line is long enough.
    void SetCaretLine(int line);

    // After a save: the modified flag goes, and the change bar shows every changed line as saved.
    void MarkSaved();

    // The ten bookmarks: setting one on the line that holds it removes it.
    void ToggleBookmark(int number);
    void GoToBookmark(int number);
    int BookmarkLine(int number) const; // -1 when not set

    enum LineMark { NoChange, ChangedUnsaved, ChangedSaved };
    LineMark ChangeMark(int line) const;

    BelfreyScriptLexer* synBelfreyScript;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ConfigureGutter();
    void ConfigureLook();
    void ConfigureKeys();
    void NoteModification(int position, int modificationType, int linesAdded);
    void FollowCaretLine();
    void FitLineNumbers();
};

} // namespace belfrey
