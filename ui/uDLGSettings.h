// The command list editor: a copy of a command list in a list box, with the tool bar that adds files
// and scripts, edits, reorders, prunes, loads, merges, saves and plays entries. Shown modally; the
// opener fills lbFiles before and decides afterwards what is written.
#pragma once

#include "base/Text.h"
#include "base/TextFiles.h"
#include "ui/UserDialogs.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QFrame;
class QListWidget;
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
};

// Editor lines joined into one inline entry: trailing blanks cut, ";" after each statement, no line breaks.
std::string JoinEditorLines(const StringList& lines);
// An inline entry cut back into editor lines at its semicolons.
StringList SplitInlineEntry(const std::string& entry);

class TfrmDLGSettings : public QDialog
{
    Q_OBJECT

public:
    TfrmDLGSettings(CommandListOwner& owner, UserDialogs& dialogs, QWidget* parent = nullptr);

    StringList Entries() const;
    void SetEntries(const StringList& entries);
    // Fills the list from a list file; throws FileError when it cannot be read, leaving the list as it was.
    void LoadEntries(const std::string& fileName);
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

private:
    QToolButton* AddButton(const char* name, const QIcon& icon, void (TfrmDLGSettings::*handler)());
    // Every confirmation goes ahead unless the answer is No.
    bool Confirmed(const char* question);
    // Runs file work; a failure is shown in the error box and false returned.
    bool RunFileWork(const std::function<void()>& work);
    std::optional<QStringList> PickFilesToAdd();
    bool Contains(const std::string& text) const;
    void Append(const std::string& entry);

    CommandListOwner& m_owner;
    UserDialogs& m_dialogs;
    TextEncoding m_encoding = TextEncoding::Utf8;
};

} // namespace belfrey
