/*
 * Guards both ways of closing an editor: accept runs the opener's step and reject asks about
 * unsaved changes, and QDialog closes the window only if they agree.
 */
#include "ui/EditorDialog.h"

#include "base/Errors.h"

namespace belfrey {

const char* const kDiscardChangesQuestion = "Discard your changes?";

EditorDialog::EditorDialog(UserDialogs& dialogs, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , m_dialogs(dialogs)
{
}

void EditorDialog::accept()
{
    // With no step set, OK closes at once.
    if (m_okStep && !m_okStep())
        return;
    QDialog::accept();
}

void EditorDialog::reject()
{
    // A closed question, like No, goes back to the editor.
    if (HasUnsavedChanges() && m_dialogs.Ask(QString::fromUtf8(kDiscardChangesQuestion)) != AskResult::Yes)
        return;
    QDialog::reject();
}

bool EditorDialog::RunFileWork(const std::function<void()>& work)
{
    // An empty text means that the work succeeded.
    const std::string failure = RunCatchingFailures(work);
    if (failure.empty())
        return true;
    m_dialogs.ShowError(this, QString::fromStdString(failure));
    return false;
}

} // namespace belfrey
