// The boxes, pickers and balloons the main window shows, behind one seam so that tests answer them
// without racing a modal loop.
#pragma once

#include <QString>
#include <QSystemTrayIcon>

class QFileDialog;
class QWidget;

namespace belfrey {

class UserDialogs;

class WindowDialogs
{
public:
    virtual ~WindowDialogs() = default;

    // The toolkit's standard error message, titled with the program's name.
    virtual void ShowError(QWidget* parent, const QString& text);
    // The engine's modal message: one OK button, no icon.
    virtual void ShowMessage(QWidget* parent, const QString& text);
    // A note for the user with an information icon.
    virtual void ShowInformation(QWidget* parent, const QString& text);
    // dlgSelectSound; the chosen file's full path, or "" when the user cancelled.
    virtual QString SelectChimeSound(QWidget* parent);
    // A balloon at the tray icon; a hidden icon shows none, so then the desktop's notification service
    // gets it directly.
    // The questions, pickers and boxes of the editors the main window opens.
    virtual UserDialogs& EditorDialogs();
    virtual void ShowBalloon(QSystemTrayIcon& tray, const QString& title, const QString& text,
                             QSystemTrayIcon::MessageIcon icon);
};

// Title "Select Chime Sound", filter "Microsoft Wave Files (*.wav)", an existing file only, resizable,
// detail view.
void SetUpSelectSoundDialog(QFileDialog& dlgSelectSound);

} // namespace belfrey
