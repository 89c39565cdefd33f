// The script editor window: bfScript text in a highlighting code editor, with pickers of command
// templates and macros, file commands, Terminate Lines and the Script Notes. Always shown modally; the
// opener reads the result, the lines and EditorFileName, and decides what is written.
#pragma once

#include "base/Text.h"
#include "ui/EditorDialog.h"
#include "ui/UserDialogs.h"

#include <functional>
#include <string>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QToolBar;

namespace belfrey {

class ScriptCheckMarks;
class ScriptCodeEditor;

class TfrmEDTCommand : public EditorDialog
{
    Q_OBJECT

public:
    explicit TfrmEDTCommand(UserDialogs& dialogs, QWidget* parent = nullptr);
    ~TfrmEDTCommand() override;

    // The script file being edited; empty for a new or an inline script.
    std::string EditorFileName;

    // Reads fileName into the editor and makes it EditorFileName; throws FileError when it cannot be
    // read, leaving the text and the file name as they were.
    void LoadScript(const std::string& fileName);
    StringList Lines() const;
    void SetLines(const StringList& lines);
    bool Modified() const;
    bool HasUnsavedChanges() const override { return Modified(); }

    // Terminate Lines, then write the lines to EditorFileName (Save As when there is none) and clear the
    // modified flag. False when the user cancelled the save picker; throws FileError when the file cannot
    // be written.
    bool Save();
    // Save as OK does it: false, with the reason shown, when nothing was written (the picker was cancelled,
    // the write failed), so that the window stays open with its text.
    bool SaveOrSayWhy();
    // Save Script As's picker alone: false when cancelled.
    bool PickFileName();
    void TerminateLines();

    // The handlers of the actions and pickers. A failure stops the action and is shown in the error box.
    void actFileNewExecute();
    void actFileOpenExecute();
    void actFileSaveExecute();
    void actFileSaveAsExecute();
    void actEditCutExecute();
    void actEditCopyExecute();
    void actEditPasteExecute();
    void actEditUndoExecute();
    void actEditRedoExecute();
    void actEditTerminateLinesExecute();
    void actInsertDirectoryExecute();
    void actInsertFilenameExecute();
    void actHelpAboutBFScriptExecute();
    void cboCommandsClick();
    void cboMacrosChange();

    QMenuBar* mnuEditor;
    QToolBar* tbEditor;
    QFrame* Panel3;
    QLabel* StaticText2;
    QComboBox* cboCommands;
    QFrame* Panel4;
    QLabel* StaticText3;
    QComboBox* cboMacros;
    ScriptCodeEditor* memEditor;
    QFrame* Panel1;
    QPushButton* BitBtn1; // OK
    QPushButton* BitBtn2; // Cancel
    QMenu* popEditor;

    // Find and Replace: Ctrl+F, F3 and Ctrl+H open or use the bar under the text; Escape closes it.
    QFrame* FindBar;
    QLineEdit* edFind;
    QLineEdit* edReplace;
    bool FindNext();
    void ReplaceOne();
    int ReplaceAll();

    QAction* actFileNew;
    QAction* actFileOpen;
    QAction* actFileSave;
    QAction* actFileSaveAs;
    QAction* actEditCut;
    QAction* actEditCopy;
    QAction* actEditPaste;
    QAction* actEditUndo;
    QAction* actEditRedo;
    QAction* actEditTerminateLines;
    QAction* actInsertDirectory;
    QAction* actInsertFilename;
    QAction* actHelpAboutBFScript;
    // the script check's marks as the script is typed, and "Check Script" listing them
    ScriptCheckMarks* m_checkMarks;
    QAction* actCheckScript;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateFindBar();
    void ShowFindBar(bool replace);
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    QFrame* PickerRow(QLabel*& label, QComboBox*& picker, const QString& caption);
    void RunAction(const std::function<void()>& work);
    bool SaveAs();
    // Asks "File has changed, save first?" when the text is modified. False when the question was closed
    // or a save the user asked for did not happen: then nothing goes ahead and the text is kept.
    bool SaveFirstWhenWanted();
    // The caption, the file's name and a mark while there are unsaved changes.
    void ShowTitle();
};

} // namespace belfrey
