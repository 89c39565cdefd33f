#include "ui/EditorOpeners.h"

#include "base/Errors.h"
#include "base/Text.h"
#include "base/TextFiles.h"
#include "ui/uEDTCommandEditor.h"

#include <functional>

namespace belfrey {

namespace {

// Shows the editor until the user cancels, or confirms and write succeeds: a file that cannot be
// written leaves the editor open with the text, so that nothing typed is lost.
bool ExecUntilWritten(TfrmEDTCommand& editor, UserDialogs& dialogs, const std::function<void()>& write)
{
    while (editor.exec() == QDialog::Accepted) {
        const std::string failure = RunCatchingFailures(write);
        if (failure.empty())
            return true;
        dialogs.ShowError(&editor, QString::fromStdString(failure));
    }
    return false;
}

} // namespace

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
    return ExecUntilWritten(editor, dialogs, [&] { editor.Save(); });
}

bool OpenCommandEditor(QWidget* owner, UserDialogs& dialogs)
{
    TfrmEDTCommand editor(dialogs, owner);
    return ExecUntilWritten(editor, dialogs, [&] {
        if (!editor.EditorFileName.empty())
            SaveLines(editor.Lines(), editor.EditorFileName);
    });
}

} // namespace belfrey
