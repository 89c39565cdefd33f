// What the two editors share about closing: OK closes only once the opener's step has kept the user's
// work (written a file, or found nothing to write), and Cancel, Escape and the close box ask before
// throwing away changes that were never saved.
#pragma once

#include "ui/UserDialogs.h"

#include <QDialog>

#include <functional>

namespace belfrey {

extern const char* const kDiscardChangesQuestion; // "Discard your changes?"

class EditorDialog : public QDialog
{
    Q_OBJECT

public:
    // Runs when the user presses OK. False keeps the window open with its text; the step has told the user
    // why (a failed write, a cancelled picker).
    using OkStep = std::function<bool()>;
    void SetOkStep(OkStep step) { m_okStep = std::move(step); }

    // True while the text or list differs from what was loaded or last saved.
    virtual bool HasUnsavedChanges() const = 0;

    void accept() override;
    void reject() override;

    // Runs work that may fail with a file error; the failure is shown over this window and false returned.
    bool RunFileWork(const std::function<void()>& work);

protected:
    EditorDialog(UserDialogs& dialogs, QWidget* parent, Qt::WindowFlags flags);

    UserDialogs& m_dialogs;

private:
    OkStep m_okStep;
};

} // namespace belfrey
