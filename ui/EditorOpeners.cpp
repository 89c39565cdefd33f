/*
 * Opens the editors as modal windows and decides what OK does in each. A window that starts from a
 * file loads it first, so a failed load is reported over the owner and the editor never appears.
 * Then the OK step is set and exec runs. The steps hold references to local variables, which is
 * sound because exec returns only after the window has closed.
 */
#include "ui/EditorOpeners.h"

#include "base/Errors.h"
#include "base/Text.h"
#include "base/TextFiles.h"
#include "ops/FileSystem.h"
#include "ui/uDLGSettings.h"
#include "ui/uEDTCommandEditor.h"

#include <QFileInfo>

#include <algorithm>
#include <sys/stat.h>

namespace belfrey {

namespace {

// A list without lines counts as blank too.
bool IsBlank(const StringList& lines)
{
    return std::all_of(lines.begin(), lines.end(), [](const std::string& line) { return Trim(line).empty(); });
}

} // namespace

// False means either a failed load or a cancelled editor; unreadable, which may be null, tells the
// two apart and is set before the window opens.
bool OpenScriptEditorOnFile(QWidget* owner, UserDialogs& dialogs, const std::string& fileName, bool* unreadable)
{
    TfrmEDTCommand editor(dialogs, owner);
    const std::string failure = RunCatchingFailures([&] { editor.LoadScript(fileName); });
    if (unreadable)
        *unreadable = !failure.empty();
    if (!failure.empty()) {
        dialogs.ShowError(owner, QString::fromStdString(failure));
        return false;
    }
    editor.SetOkStep([&editor] { return editor.SaveOrSayWhy(); });
    return editor.exec() == QDialog::Accepted;
}

bool OpenCommandEditor(QWidget* owner, UserDialogs& dialogs)
{
    TfrmEDTCommand editor(dialogs, owner);
    editor.SetOkStep([&editor, &dialogs] {
        if (editor.EditorFileName.empty()) {
            // Blank text is dropped only while there is no file name; a named script that was
            // emptied is still saved.
            if (IsBlank(editor.Lines()))
                return true;
            if (!editor.PickFileName()) {
                dialogs.ShowMessage(&editor, QStringLiteral("No file was chosen, so the script was not saved."));
                return false;
            }
        }
        return editor.RunFileWork([&editor] { SaveLines(editor.Lines(), editor.EditorFileName); });
    });
    return editor.exec() == QDialog::Accepted;
}

// True means that the editor was shown, even if the user cancelled it.
bool EditCommandListFile(QWidget* owner, CommandListOwner& list, UserDialogs& dialogs)
{
    TfrmDLGSettings dialog(list, dialogs, owner);
    const std::string fileName = list.CommandListFileName();
    // A list that exists but cannot be read is not opened: OK would replace it with an empty one.
    if (PathExistsAt(fileName)) {
        const std::string failure = RunCatchingFailures([&] { dialog.LoadEntries(fileName); });
        if (!failure.empty()) {
            dialogs.ShowError(owner, QString::fromStdString(failure));
            return false;
        }
    } else {
        dialog.SetListFileName(fileName);
    }
    // The name was asked for once, above, so OK writes to the same file that was loaded.
    dialog.SetOkStep([&dialog, &fileName] { return dialog.RunFileWork([&] { dialog.WriteList(fileName); }); });
    dialog.exec();
    return true;
}

bool OpenListEditorOnFile(QWidget* owner, CommandListOwner& list, UserDialogs& dialogs, const std::string& fileName)
{
    TfrmDLGSettings dialog(list, dialogs, owner);
    const std::string failure = RunCatchingFailures([&] { dialog.LoadEntries(fileName); });
    if (!failure.empty()) {
        dialogs.ShowError(owner, QString::fromStdString(failure));
        return false;
    }
    // OK writes nothing there by itself: the user is asked, so that changes are neither lost nor written
    // behind the user's back.
    dialog.SetOkStep([&dialog, &dialogs, &fileName] {
        if (!dialog.HasUnsavedChanges())
            return true;
        const QString name = QFileInfo(PathToQt(fileName)).fileName();
        // Yes closes if the write succeeds, No closes without writing, and Cancel goes back to the
        // editor.
        switch (dialogs.Ask(QStringLiteral("Save your changes to %1?").arg(name))) {
        case AskResult::Yes:
            return dialog.RunFileWork([&] { dialog.WriteList(fileName); });
        case AskResult::No:
            return true;
        case AskResult::Cancel:
            break;
        }
        return false;
    });
    dialog.exec();
    return true;
}

} // namespace belfrey
