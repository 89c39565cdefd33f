/*
 * Dresses and wires the two buttons at a dialog's foot, and makes Enter press whichever button has
 * the focus. The key handling is an event filter put on each button, so it sees a key press before
 * the button does.
 */
#include "ui/OkCancelPanel.h"

#include "ui/Fonts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>

namespace belfrey {

namespace {

// Without it, a focused button that is not the default passes Enter on to the dialog, which presses the
// default button instead: Yes for a focused No, OK for a focused Cancel.
class EnterPresses : public QObject
{
public:
    // The button owns its filter, so nobody else has to delete it.
    explicit EnterPresses(QPushButton& button)
        : QObject(&button)
        , m_button(button)
    {
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // The keypad's Enter carries KeypadModifier, so that one is masked out; Enter with Ctrl,
        // Shift or Alt is passed on.
        if (!enter || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        if (m_button.isEnabled())
            m_button.click();
        // Consumed even when the button is disabled, or the key would travel on to the dialog.
        return true;
    }

private:
    QPushButton& m_button;
};

} // namespace

void EnterPressesFocusedButton(QPushButton& button)
{
    button.installEventFilter(new EnterPresses(button));
}

void SetUpOkCancelPanel(QDialog& dialog, QFrame& panel, QPushButton& ok, QPushButton& cancel)
{
    panel.setFrameShape(QFrame::Box);
    ok.setObjectName(QStringLiteral("BitBtn1"));
    ok.setText(QDialogButtonBox::tr("OK"));
    ok.setIcon(dialog.style()->standardIcon(QStyle::SP_DialogOkButton));
    cancel.setObjectName(QStringLiteral("BitBtn2"));
    cancel.setText(QDialogButtonBox::tr("Cancel"));
    cancel.setIcon(dialog.style()->standardIcon(QStyle::SP_DialogCancelButton));
    // Sized after texts and icons are set, because SetButtonSize widens a button to its size hint.
    for (QPushButton* button : {&ok, &cancel})
        SetButtonSize(*button, 75, 26);
    for (QPushButton* button : {&ok, &cancel})
        EnterPressesFocusedButton(*button);
    QObject::connect(&ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(&cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    auto* buttons = new QHBoxLayout(&panel);
    buttons->setContentsMargins(2, 2, 2, 2);
    buttons->addWidget(&ok);
    buttons->addStretch();
    buttons->addWidget(&cancel);
}

} // namespace belfrey
