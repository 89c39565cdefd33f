/*
 * Edits a list whose entries are file paths, script files or inline scripts, and loads, merges,
 * saves and runs such lists. The list widget is the working copy: each item carries the bytes of
 * its entry, and Entries() reads them back for saving, comparing and sorting. m_saved is the state
 * that HasUnsavedChanges compares with, and m_listFileName is the file whose writing renews it.
 * Inline scripts go through SplitInlineEntry into the command editor and come back through
 * JoinEditorLines. The button handlers change the widget, and files are written just by the save
 * buttons and by the editor's OK step.
 */
#include "ui/uDLGSettings.h"

#include "base/Errors.h"
#include "base/TextFiles.h"
#include "ops/CommandListEntry.h"
#include "ops/FileSystem.h"
#include "ui/ActionIcons.h"
#include "ui/Fonts.h"
#include "ui/OkCancelPanel.h"
#include "ui/uEDTCommandEditor.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace belfrey {

namespace {

const FileFilter kCommandListFilter {QStringLiteral("belfrey Command List"), QStringLiteral("*.cmdLst")};
const std::vector<FileFilter> kAddFilters {
    {QStringLiteral("Common Executable Files"), QStringLiteral("*.exe *.cmd *.com *.bat *.sh *.bfScript")},
    // "*.*" would hide every program without an extension, which on Linux is most of them
    {QStringLiteral("Any File"), QStringLiteral("*")},
};

// Drops spaces, tabs and other control characters at the end and keeps leading ones. The cast
// matters where char is signed: bytes of 128 and up, as in UTF-8 text, would be negative there and
// be cut off as blanks.
std::string TrimTrailingBlanks(const std::string& line)
{
    size_t end = line.size();
    while (end > 0 && static_cast<unsigned char>(line[end - 1]) <= 32)
        --end;
    return line.substr(0, end);
}

// Where the entry's bytes live in its item; the item's text is only what the user sees.
const int kEntryRole = Qt::UserRole;

} // namespace

// Makes one entry out of the editor's lines, ending each with a semicolon unless the text already
// ends in one. The lines "a  ", "b;" and "" give "a;", then "a;b;", and the blank line adds
// nothing. Blank lines alone give an empty string, which the callers report as a blank script.
std::string JoinEditorLines(const StringList& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += TrimTrailingBlanks(line);
        if (!text.empty() && text.back() != ';')
            text += ';';
        // An entry is saved as one line of the list, so a line break left inside would split it on
        // the next load.
        text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }), text.end());
    }
    return text;
}

// The way back from JoinEditorLines: the semicolons are taken as line ends here, and joining puts
// them back.
StringList SplitInlineEntry(const std::string& entry)
{
    StringList lines;
    SplitText(lines, Trim(entry), ';');
    return lines;
}

TfrmDLGSettings::TfrmDLGSettings(CommandListOwner& owner, UserDialogs& dialogs, QWidget* parent)
    // A window of its own, so that it has a task-bar entry.
    : EditorDialog(dialogs, parent,
                   Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , tbChime(new QToolBar(this))
    , lbFiles(new QListWidget(this))
    , Panel1(new QFrame(this))
    , BitBtn1(new QPushButton(Panel1))
    , BitBtn2(new QPushButton(Panel1))
    , m_owner(owner)
{
    setObjectName(QStringLiteral("frmDLGSettings"));
    setWindowTitle(QStringLiteral("belfrey - Command File Editor"));

    tbChime->setObjectName(QStringLiteral("tbChime"));
    tbChime->setIconSize(QSize(ScaledPixels(22, this), ScaledPixels(22, this)));
    tbChime->setToolButtonStyle(Qt::ToolButtonIconOnly);
    btnAdd = AddButton("btnAdd", ActionIcon(QStringLiteral("actInsertFilename")), &TfrmDLGSettings::btnAddClick);
    btnAddCommand
        = AddButton("btnAddCommand", ActionIcon(QStringLiteral("actFileNew")), &TfrmDLGSettings::btnAddCommandClick);
    tbChime->addSeparator();
    btnEdit = AddButton("btnEdit", ActionIcon(QStringLiteral("actEditTerminateLines")), &TfrmDLGSettings::btnEditClick);
    tbChime->addSeparator();
    btnDelete = AddButton("btnDelete", ActionIcon(QStringLiteral("btnDelete")), &TfrmDLGSettings::btnDeleteClick);
    tbChime->addSeparator();
    ToolButton8
        = AddButton("ToolButton8", ActionIcon(QStringLiteral("actFileOpen")), &TfrmDLGSettings::ToolButton8Click);
    btnMergeInCommandFile = AddButton("btnMergeInCommandFile", ActionIcon(QStringLiteral("btnMergeInCommandFile")),
                                      &TfrmDLGSettings::btnMergeInCommandFileClick);
    tbChime->addSeparator();
    btnSave = AddButton("btnSave", ActionIcon(QStringLiteral("actFileSave")), &TfrmDLGSettings::btnSaveClick);
    ToolButton10
        = AddButton("ToolButton10", ActionIcon(QStringLiteral("actFileSaveAs")), &TfrmDLGSettings::ToolButton10Click);
    // Despite its name, this button reverts the list to the command list file, as its picture and
    // tool tip say.
    btnAbout = AddButton("btnAbout", ActionIcon(QStringLiteral("actEditUndo")), &TfrmDLGSettings::btnAboutClick);
    tbChime->addSeparator();
    btnRefresh = AddButton("btnRefresh", ActionIcon(QStringLiteral("btnRefresh")), &TfrmDLGSettings::btnRefreshClick);
    tbChime->addSeparator();
    btnMoveUp = AddButton("btnMoveUp", ActionIcon(QStringLiteral("btnMoveUp")), &TfrmDLGSettings::btnMoveUpClick);
    btnMoveDown
        = AddButton("btnMoveDown", ActionIcon(QStringLiteral("btnMoveDown")), &TfrmDLGSettings::btnMoveDownClick);
    tbChime->addSeparator();
    btnSort = AddButton("btnSort", ActionIcon(QStringLiteral("btnSort")), &TfrmDLGSettings::btnSortClick);
    tbChime->addSeparator();
    btnPlaySelected = AddButton("btnPlaySelected", ActionIcon(QStringLiteral("btnPlaySelected")),
                                &TfrmDLGSettings::btnPlaySelectedClick);
    tbChime->addSeparator();
    btnCheckFiles
        = AddButton("btnCheckFiles", ActionIcon(QStringLiteral("btnCheckFiles")), &TfrmDLGSettings::btnCheckFilesClick);
    // The table copies the button pointers, so it has to come after all the buttons have been
    // made.
    const std::pair<QToolButton*, const char*> roles[] = {
        {btnAdd, "Add files"},
        {btnAddCommand, "Add command"},
        {btnEdit, "Edit the current entry"},
        {btnDelete, "Delete the selected entries"},
        {ToolButton8, "Open a command list in place of this one"},
        {btnMergeInCommandFile, "Merge in a command list"},
        {btnSave, "Save as your command list"},
        {ToolButton10, "Save to another command list file"},
        {btnAbout, "Revert to your command list"},
        {btnRefresh, "Clear the list"},
        {btnMoveUp, "Move up"},
        {btnMoveDown, "Move down"},
        {btnSort, "Sort the list"},
        {btnPlaySelected, "Run the selected entries now"},
        {btnCheckFiles, "Remove entries whose file is missing"},
    };
    // The pictures alone say little to a newcomer; a tool tip and an accessible name say what each does.
    for (const auto& [button, role] : roles) {
        button->setToolTip(QString::fromLatin1(role));
        button->setAccessibleName(QString::fromLatin1(role));
    }

    lbFiles->setObjectName(QStringLiteral("lbFiles"));
    // Several rows can be selected while one is current. Delete and run work on the selected rows;
    // edit and the two moves work on the current one.
    lbFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lbFiles->setCursor(Qt::PointingHandCursor);
    lbFiles->setFrameShape(QFrame::NoFrame);
    connect(lbFiles, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // btnEditClick takes the current item, so the clicked one is made current first.
        lbFiles->setCurrentItem(item);
        btnEditClick();
    });

    Panel1->setObjectName(QStringLiteral("Panel1"));
    SetUpOkCancelPanel(*this, *Panel1, *BitBtn1, *BitBtn2);
    BitBtn1->setDefault(true);
    BitBtn2->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tbChime);
    layout->addWidget(lbFiles, 1);
    layout->addWidget(Panel1);
    SetDesignedSize(*this, 782, 710);
}

// The button belongs to the tool bar, which destroys it. The lambda keeps the member pointer by
// value and calls it on this window, so handlers need neither arguments nor a slot declaration.
QToolButton* TfrmDLGSettings::AddButton(const char* name, const QIcon& icon, void (TfrmDLGSettings::*handler)())
{
    auto* button = new QToolButton(tbChime);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(icon);
    button->setAutoRaise(true);
    connect(button, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
    tbChime->addWidget(button);
    return button;
}

// Reads the stored bytes and not the shown text, because decoding a name that is not valid UTF-8
// would alter it. row must be an existing row: item() gives null for any other and is not checked
// here.
std::string TfrmDLGSettings::EntryAt(int row) const
{
    return lbFiles->item(row)->data(kEntryRole).toByteArray().toStdString();
}

StringList TfrmDLGSettings::Entries() const
{
    StringList entries;
    entries.reserve(static_cast<size_t>(lbFiles->count()));
    for (int i = 0; i < lbFiles->count(); ++i)
        entries.push_back(EntryAt(i));
    return entries;
}

// Sets bytes, text, icon, colour and tool tip together, so every change of an entry should come
// through here to keep them in step. Whether the file exists is looked up at this moment; a file
// that appears or vanishes later changes the row's look when the entry is set again.
void TfrmDLGSettings::SetEntry(QListWidgetItem* item, const std::string& entry)
{
    item->setData(kEntryRole, QByteArray::fromStdString(entry));
    item->setText(QString::fromUtf8(entry.data(), static_cast<qsizetype>(entry.size())));
    const EntryKind kind = KindOfEntry(entry);
    // An inline script has no file behind it, so it cannot be missing.
    const bool missing = kind != EntryKind::InlineScript && !FileExistsAt(entry);
    QIcon icon;
    if (kind == EntryKind::InlineScript)
        icon = ActionIcon(QStringLiteral("actEditTerminateLines"));
    else if (kind == EntryKind::ScriptFile)
        icon = ActionIcon(QStringLiteral("actFileOpen"));
    else
        icon = style()->standardIcon(QStyle::SP_FileIcon);
    item->setIcon(icon);
    // The empty brush and the empty tool tip clear what an earlier call left, as when a missing
    // file is replaced by one that exists.
    item->setForeground(missing ? palette().brush(QPalette::Disabled, QPalette::Text) : QBrush());
    item->setToolTip(missing ? QStringLiteral("There is no such file: this entry will be skipped.") : QString());
}

void TfrmDLGSettings::FillList(const StringList& entries)
{
    lbFiles->clear();
    for (const std::string& entry : entries)
        Append(entry);
}

// Takes entries as the saved state without a file: the file name and the encoding stay as they
// were.
void TfrmDLGSettings::SetEntries(const StringList& entries)
{
    FillList(entries);
    m_saved = entries;
}

void TfrmDLGSettings::ReadIntoList(const std::string& fileName)
{
    // Reading comes before any change, so if it throws, the old list and encoding remain. m_saved
    // is left alone, which lets a list opened from elsewhere count as unsaved changes.
    TextLines list = LoadLines(fileName);
    FillList(list.lines);
    // Kept so that WriteList saves with the encoding of the list last read.
    m_encoding = list.encoding;
}

// Ties the window to fileName: from here on, writing that file renews m_saved. Errors are not
// caught here and reach the caller.
void TfrmDLGSettings::LoadEntries(const std::string& fileName)
{
    ReadIntoList(fileName);
    m_listFileName = fileName;
    m_saved = Entries();
}

void TfrmDLGSettings::WriteList(const std::string& fileName)
{
    // If this throws, Written is not reached and the changes still count as unsaved.
    SaveLines(Entries(), fileName, m_encoding);
    Written(fileName);
}

// A copy saved under another name does not settle the changes to the window's own list. The names
// are compared as plain text, so the same file spelled differently counts as another.
void TfrmDLGSettings::Written(const std::string& fileName)
{
    if (fileName == m_listFileName)
        m_saved = Entries();
}

// Compares bytes and order, so moving a row counts as a change, and moving it back removes that
// change again.
bool TfrmDLGSettings::HasUnsavedChanges() const
{
    return Entries() != m_saved;
}

bool TfrmDLGSettings::Confirmed(const char* question)
{
    // No and Cancel both count as a refusal.
    return m_dialogs.Ask(QString::fromLatin1(question)) == AskResult::Yes;
}

void TfrmDLGSettings::keyPressEvent(QKeyEvent* event)
{
    // Delete is taken just while the list has the focus and no modifier is held; other keys go on
    // to the base class.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier && lbFiles->hasFocus()) {
        btnDeleteClick();
        return;
    }
    EditorDialog::keyPressEvent(event);
}

// Cancelling gives no value instead of an empty list, so a caller holding a value may use its
// first file unchecked.
std::optional<QStringList> TfrmDLGSettings::PickFilesToAdd()
{
    const QStringList files = m_dialogs.PickOpenFiles(this, kAddFilters);
    if (files.isEmpty())
        return std::nullopt;
    return files;
}

bool TfrmDLGSettings::Contains(const std::string& text) const
{
    for (int i = 0; i < lbFiles->count(); ++i) {
        if (SameText(EntryAt(i), text))
            return true;
    }
    return false;
}

// Adds without looking for duplicates; callers that want none ask Contains first. The list takes
// ownership of the item.
void TfrmDLGSettings::Append(const std::string& entry)
{
    auto* item = new QListWidgetItem;
    SetEntry(item, entry);
    lbFiles->addItem(item);
}

void TfrmDLGSettings::tbChimeClick() { }

void TfrmDLGSettings::btnAddClick()
{
    const std::optional<QStringList> files = PickFilesToAdd();
    if (!files)
        return;
    for (const QString& file : *files) {
        const std::string path = PathFromQt(file);
        // Looks at rows added earlier in this loop too, so a file picked twice goes in once.
        if (!Contains(path))
            Append(path);
    }
}

void TfrmDLGSettings::btnAddCommandClick()
{
    TfrmEDTCommand editor(m_dialogs, this);
    // The script file is written while the editor is still open, so that a failure leaves the text there.
    editor.SetOkStep([&editor] {
        return editor.EditorFileName.empty()
            || editor.RunFileWork([&editor] { SaveLines(editor.Lines(), editor.EditorFileName); });
    });
    if (editor.exec() != QDialog::Accepted)
        return;
    // With a file name, the entry is just the path and the text lives in that file; without one,
    // the script itself becomes the entry.
    if (!editor.EditorFileName.empty()) {
        Append(editor.EditorFileName);
        return;
    }
    const std::string joined = JoinEditorLines(editor.Lines());
    QCoreApplication::processEvents();
    if (joined.empty()) {
        m_dialogs.ShowMessage(this, QStringLiteral("That returned a blank script!"));
        return;
    }
    Append(joined);
}

// What editing means depends on the entry: a plain file is swapped for another through the picker,
// a script file is loaded into the editor, and an inline script is split into lines for it. The
// item is changed after OK, so cancelling leaves it as it was.
void TfrmDLGSettings::btnEditClick()
{
    QListWidgetItem* current = lbFiles->currentItem();
    if (!current)
        return;
    const std::string entry = current->data(kEntryRole).toByteArray().toStdString();
    const bool scriptFile = IsScriptFileName(entry);
    if (KindOfEntry(entry) == EntryKind::FileEntry) {
        const std::optional<QStringList> files = PickFilesToAdd();
        if (files)
            SetEntry(current, PathFromQt(files->constFirst()));
        return;
    }
    TfrmEDTCommand editor(m_dialogs, this);
    if (scriptFile) {
        // If the script cannot be read the editor does not open, since saving from it could
        // overwrite the file with text that was never loaded.
        if (!RunFileWork([&] { editor.LoadScript(entry); }))
            return;
    } else {
        editor.SetLines(SplitInlineEntry(entry));
    }
    editor.SetOkStep([&editor] {
        if (editor.EditorFileName.empty())
            return true;
        editor.TerminateLines();
        return editor.RunFileWork([&editor] { SaveLines(editor.Lines(), editor.EditorFileName); });
    });
    if (editor.exec() != QDialog::Accepted)
        return;
    QCoreApplication::processEvents();
    // An inline script whose editor ends up with a file name turns into an entry for that file.
    if (!editor.EditorFileName.empty()) {
        SetEntry(current, editor.EditorFileName);
        return;
    }
    const std::string joined = JoinEditorLines(editor.Lines());
    // A blank result leaves the old entry in place.
    if (joined.empty()) {
        m_dialogs.ShowMessage(this, QStringLiteral("That returned a blank file!"));
        return;
    }
    SetEntry(current, joined);
}

void TfrmDLGSettings::btnDeleteClick()
{
    if (!Confirmed("Are you sure?"))
        return;
    // Goes from the bottom up because taking a row shifts those below it: with row 2 gone, row 3
    // becomes row 2, and a loop going up would skip it. takeItem hands over ownership, hence the
    // delete.
    for (int i = lbFiles->count() - 1; i >= 0; --i) {
        if (lbFiles->item(i)->isSelected())
            delete lbFiles->takeItem(i);
    }
}

void TfrmDLGSettings::ToolButton8Click()
{
    const std::optional<QString> file = m_dialogs.PickOpenFile(this, kCommandListFilter);
    if (!file || !Confirmed("Are you sure, this will replace the current commands?"))
        return;
    // Fills the list but leaves m_listFileName alone, so btnSave still writes to the owner's
    // command list and not to the file opened here.
    RunFileWork([&] { ReadIntoList(PathFromQt(*file)); });
}

void TfrmDLGSettings::btnMergeInCommandFileClick()
{
    const std::optional<QString> file = m_dialogs.PickOpenFile(this, kCommandListFilter);
    if (!file)
        return;
    TextLines merged;
    // Reads into a separate variable, so a failed read adds nothing. The encoding of the merged
    // file is not taken over.
    if (!RunFileWork([&] { merged = LoadLines(PathFromQt(*file)); }))
        return;
    for (const std::string& line : merged.lines) {
        if (!Contains(line))
            Append(line);
    }
}

void TfrmDLGSettings::btnSaveClick()
{
    RunFileWork([&] { WriteList(m_owner.CommandListFileName()); });
}

// Writes a copy: the window stays tied to its own list, and later saves with btnSave do not go to
// the file chosen here.
void TfrmDLGSettings::ToolButton10Click()
{
    const std::optional<QString> file = m_dialogs.PickSaveFile(this, QStringLiteral("Save Command List As"),
                                                               kCommandListFilter, QStringLiteral("cmdLst"));
    if (!file)
        return;
    RunFileWork([&] { WriteList(PathFromQt(*file)); });
}

void TfrmDLGSettings::btnAboutClick()
{
    if (!Confirmed("Are you sure, this will revert the list?"))
        return;
    const std::string fileName = m_owner.CommandListFileName();
    // Without a file on disk there is nothing to revert to, and the list stays as it is.
    if (FileExistsAt(fileName))
        RunFileWork([&] { ReadIntoList(fileName); });
}

// Empties the window's list but no file; m_saved keeps its entries, so the cleared list shows as
// an unsaved change.
void TfrmDLGSettings::btnRefreshClick()
{
    if (Confirmed("Are you sure?"))
        lbFiles->clear();
}

void TfrmDLGSettings::btnMoveUpClick()
{
    // Without a current row this is -1, so the check below covers both that and the top row.
    const int row = lbFiles->currentRow();
    if (row <= 0)
        return;
    QListWidgetItem* item = lbFiles->takeItem(row);
    lbFiles->insertItem(row - 1, item);
    // Keeps the moved entry current, so that pressing again moves it further, without changing
    // which rows are selected.
    lbFiles->setCurrentItem(item, QItemSelectionModel::NoUpdate);
}

void TfrmDLGSettings::btnMoveDownClick()
{
    const int row = lbFiles->currentRow();
    if (row < 0 || row >= lbFiles->count() - 1)
        return;
    QListWidgetItem* item = lbFiles->takeItem(row);
    // Taking the item has already moved the next one up: with row 2 taken, old row 3 is at 2, and
    // inserting at 3 puts the entry just after it.
    lbFiles->insertItem(row + 1, item);
    lbFiles->setCurrentItem(item, QItemSelectionModel::NoUpdate);
}

void TfrmDLGSettings::btnSortClick()
{
    if (!Confirmed("Are you sure?"))
        return;
    StringList entries = Entries();
    // Entries that compare as equal keep their order. The sort works on a copy, and FillList then
    // makes new items, so the selection is lost.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
    FillList(entries);
}

void TfrmDLGSettings::btnPlaySelectedClick()
{
    // with Shift held: "Preview Selected", a dry run that changes nothing and so needs no question
    if (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) {
        StringList selected;
        for (int i = 0; i < lbFiles->count(); ++i) {
            if (lbFiles->item(i)->isSelected())
                selected.push_back(EntryAt(i));
        }
        if (selected.empty())
            return;
        // An empty string means the entries would do nothing, and gets a message of its own.
        const std::string preview = m_owner.PreviewEntries(selected);
        m_dialogs.ShowInformation(this,
                                  preview.empty() ? QStringLiteral("The selected entries would do nothing.")
                                                  : QString::fromStdString("Preview Selected:\n" + preview));
        return;
    }
    if (!Confirmed("This will execute all selected, are you sure?"))
        return;
    StringList selected;
    for (int i = 0; i < lbFiles->count(); ++i) {
        if (lbFiles->item(i)->isSelected())
            selected.push_back(EntryAt(i));
    }
    if (selected.empty())
        return;
    // The entries go over in list order, whatever order they were selected in. The number shown
    // afterwards counts the entries handed over, not those that succeeded.
    m_owner.PlayEntries(selected);
    m_dialogs.ShowMessage(this, QString::number(selected.size()) + QStringLiteral(" items executed."));
}

void TfrmDLGSettings::btnCheckFilesClick()
{
    if (!Confirmed("This will delete any missing files, are you sure?"))
        return;
    int removed = 0;
    for (int i = lbFiles->count() - 1; i >= 0; --i) {
        const std::string entry = EntryAt(i);
        // Tests the disk again instead of relying on the greyed look, which may be out of date.
        // Inline scripts are kept because they have no file to miss.
        if (KindOfEntry(entry) != EntryKind::InlineScript && !FileExistsAt(entry)) {
            delete lbFiles->takeItem(i);
            ++removed;
        }
    }
    // The number is shown just when something went; the command list file is unchanged until the
    // list is saved.
    if (removed > 0)
        m_dialogs.ShowMessage(this, QString::number(removed) + QStringLiteral(" items deleted!"));
}

} // namespace belfrey
