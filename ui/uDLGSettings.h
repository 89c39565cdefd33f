// The command list editor: a copy of a command list in a list box, with the tool bar that adds files
// and scripts, edits, reorders, prunes, loads, merges, saves and plays entries. Shown modally; the
// opener fills lbFiles before and decides afterwards what is written.
#pragma once

#include "base/Text.h"
#include "base/TextFiles.h"
#include "ui/EditorDialog.h"
#include "ui/UserDialogs.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QFrame;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolBar;
class QToolButton;

namespace belfrey {

// What the editor needs from the program that opens it.
class CommandListOwner
{
public:
    virtual ~CommandListOwner() = default;
    // The user's own command list file, which Save writes and Revert reads.
    virtual std::string CommandListFileName() const = 0;
    // Runs the entries now, as the hourly run would; the owner reports a failure itself.
    virtual void PlayEntries(const StringList& entries) = 0;
    // What the entries would do, run as a dry run: one line a message, notice or effect ("would copy A → B").
    virtual std::string PreviewEntries(const StringList& entries) = 0;
};

// Editor lines joined into one inline entry: trailing blanks cut, ";" after each statement, no line breaks.
std::string JoinEditorLines(const StringList& lines);
// An inline entry cut back into editor lines at its semicolons.
StringList SplitInlineEntry(const std::string& entry);

// Each entry is kept as the bytes it was loaded with, whatever their encoding: the list box shows them
// decoded (a byte that is not UTF-8 as a replacement character), and every action uses the bytes.
class TfrmDLGSettings : public EditorDialog
{
    Q_OBJECT

public:
    TfrmDLGSettings(CommandListOwner& owner, UserDialogs& dialogs, QWidget* parent = nullptr);

    StringList Entries() const;
    // Fills the list as the opener loaded it: these entries count as saved.
    void SetEntries(const StringList& entries);
    // Fills the list from a list file, which becomes the list's own file; throws FileError when it cannot be
    // read, leaving the list as it was.
    void LoadEntries(const std::string& fileName);
    // The file the list is written back to, when it did not exist to be loaded.
    void SetListFileName(const std::string& fileName) { m_listFileName = fileName; }
    // Writes the list to fileName in the encoding it was loaded with; throws FileError when it cannot.
    void WriteList(const std::string& fileName);
    bool HasUnsavedChanges() const override;
    // The bytes of the entry in row.
    std::string EntryAt(int row) const;
    // The encoding of the list file last loaded, which its writers keep.
    TextEncoding Encoding() const { return m_encoding; }

    void tbChimeClick();
    void btnAddClick();
    void btnAddCommandClick();
    void btnEditClick();
    void btnDeleteClick();
    void ToolButton8Click();
    void btnMergeInCommandFileClick();
    void btnSaveClick();
    void ToolButton10Click();
    void btnAboutClick();
    void btnRefreshClick();
    void btnMoveUpClick();
    void btnMoveDownClick();
    void btnSortClick();
    void btnPlaySelectedClick();
    void btnCheckFilesClick();

    QToolBar* tbChime;
    QListWidget* lbFiles;
    QFrame* Panel1;
    QPushButton* BitBtn1; // OK
    QPushButton* BitBtn2; // Cancel

    QToolButton* btnAdd;
    QToolButton* btnAddCommand;
    QToolButton* btnEdit;
    QToolButton* btnDelete;
    QToolButton* ToolButton8;
    QToolButton* btnMergeInCommandFile;
    QToolButton* btnSave;
    QToolButton* ToolButton10;
    QToolButton* btnAbout;
    QToolButton* btnRefresh;
    QToolButton* btnMoveUp;
    QToolButton* btnMoveDown;
    QToolButton* btnSort;
    QToolButton* btnPlaySelected;
    QToolButton* btnCheckFiles;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QToolButton* AddButton(const char* name, const QIcon& icon, void (TfrmDLGSettings::*handler)());
    // A confirmation goes ahead only on Yes: a question closed by its close box performs nothing.
    bool Confirmed(const char* question);
    std::optional<QStringList> PickFilesToAdd();
    bool Contains(const std::string& text) const;
    void Append(const std::string& entry);
    void FillList(const StringList& entries);
    // Reads a list file into the list, as Open and Revert do; throws FileError.
    void ReadIntoList(const std::string& fileName);
    // Gives item the entry's bytes, its text, and the picture and look of its kind.
    void SetEntry(QListWidgetItem* item, const std::string& entry);
    void Written(const std::string& fileName);

    CommandListOwner& m_owner;
    TextEncoding m_encoding = TextEncoding::Utf8;
    std::string m_listFileName;
    StringList m_saved; // the list as loaded or last written to its own file
};

} // namespace belfrey
