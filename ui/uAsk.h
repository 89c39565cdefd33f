// The question dialog: one yes/no question, answered Yes (button, or Enter unless No has the focus), No
// (button, Escape, or Enter on the focused No) or
// Cancel (the close box).
#pragma once

#include "ui/UserDialogs.h"

#include <QDialog>

class QFrame;
class QPushButton;
class QTextEdit;

namespace belfrey {

class TfrmAsk : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmAsk(QWidget* parent = nullptr);

    void SetQuestion(const QString& text);

    QFrame* Panel2;
    QTextEdit* Memo1;
    QFrame* Panel1;
    QPushButton* BitBtn1; // Yes
    QPushButton* BitBtn2; // No

    // The close box and the system menu's Close answer Cancel.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Shows text in a fresh question window owned by the application and returns the answer.
AskResult AskQuestion(const QString& text);

} // namespace belfrey
