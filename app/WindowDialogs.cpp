/*
 * Shows the main window's messages, its sound picker and its balloons with Qt widgets. Errors and
 * plain messages pass through the object EditorDialogs returns, so they look like those of the
 * editors. A balloon goes to the tray icon while that is visible, and otherwise over the session
 * bus to the desktop's notification service.
 */
#include "app/WindowDialogs.h"

#include "ui/UserDialogs.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileDialog>
#include <QMessageBox>

namespace belfrey {

namespace {

const int kBalloonMilliseconds = 1500;

} // namespace

void SetUpSelectSoundDialog(QFileDialog& dlgSelectSound)
{
    dlgSelectSound.setWindowTitle(QStringLiteral("Select Chime Sound"));
    dlgSelectSound.setNameFilter(QStringLiteral("Microsoft Wave Files (*.wav)"));
    // Limits the choice to one file, which is why SelectChimeSound takes only the first selected
    // entry.
    dlgSelectSound.setFileMode(QFileDialog::ExistingFile);
    dlgSelectSound.setAcceptMode(QFileDialog::AcceptOpen);
    dlgSelectSound.setViewMode(QFileDialog::Detail);
    dlgSelectSound.setSizeGripEnabled(true);
}

// the editors' message boxes: one way to show a message and its line breaks
void WindowDialogs::ShowError(QWidget* parent, const QString& text)
{
    // EditorDialogs is virtual, so a subclass that overrides it also receives the texts of
    // ShowError and ShowMessage.
    EditorDialogs().ShowError(parent, text);
}

void WindowDialogs::ShowMessage(QWidget* parent, const QString& text)
{
    EditorDialogs().ShowMessage(parent, text);
}

void WindowDialogs::ShowInformation(QWidget* parent, const QString& text)
{
    QMessageBox::information(parent, QApplication::applicationName(), text);
}

QString WindowDialogs::SelectChimeSound(QWidget* parent)
{
    QFileDialog dlgSelectSound(parent);
    SetUpSelectSoundDialog(dlgSelectSound);
    // An accepted dialog with no selection counts as cancelled; front() below needs a non-empty
    // list.
    if (dlgSelectSound.exec() != QDialog::Accepted || dlgSelectSound.selectedFiles().isEmpty())
        return {};
    return QFileInfo(dlgSelectSound.selectedFiles().front()).absoluteFilePath();
}

UserDialogs& WindowDialogs::EditorDialogs()
{
    // Created at the first call and shared by all WindowDialogs objects, so the returned reference
    // stays valid after any one of them is gone.
    static QtUserDialogs dialogs;
    return dialogs;
}

void WindowDialogs::ShowBalloon(QSystemTrayIcon& tray, const QString& title, const QString& text,
                                QSystemTrayIcon::MessageIcon icon)
{
    if (tray.isVisible()) {
        tray.showMessage(title, text, icon, kBalloonMilliseconds);
        return;
    }
    const QString iconName = icon == QSystemTrayIcon::Information ? QStringLiteral("dialog-information") : QString();
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // sent without waiting for an answer: a desktop without the service simply shows nothing
    // the hint lets the notification service show it under our launcher's name and icon
    const QVariantMap hints {{QStringLiteral("desktop-entry"), QGuiApplication::desktopFileName()}};
    // Notify takes its arguments by position and type: 0u must stay unsigned and means that no
    // earlier notification is replaced, the empty list offers no action buttons, and the timeout
    // comes last as a signed int.
    notify << QApplication::applicationName() << 0u << iconName << title << text << QStringList() << hints
           << kBalloonMilliseconds;
    QDBusConnection::sessionBus().send(notify);
}

} // namespace belfrey
