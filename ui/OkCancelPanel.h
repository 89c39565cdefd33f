// The OK and Cancel buttons at the foot of a dialog.
#pragma once

class QDialog;
class QFrame;
class QPushButton;

namespace belfrey {

// Gives ok and cancel their standard texts and icons and one size, lays them out at the two ends of the
// framed panel, and lets them accept and reject the dialog. Which button is the default stays the
// caller's choice.
void SetUpOkCancelPanel(QDialog& dialog, QFrame& panel, QPushButton& ok, QPushButton& cancel);

// Enter (and the keypad's Enter) presses the button while it has the focus, as Space does; the dialog's
// default button takes Enter only when no button has the focus.
void EnterPressesFocusedButton(QPushButton& button);

} // namespace belfrey
