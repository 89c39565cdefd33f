// Every question, picker, message box and balloon the program shows, behind one interface handed to
// whatever shows them (the main window, the editors): the program uses the Qt dialogs, tests hand in
// answers of their own instead of racing a modal loop.
#pragma once

#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QFileDialog;
class QWidget;

namespace belfrey {

// The three results of the question dialog.
enum class AskResult { Yes = 1, No = 2, Cancel = 3 };

struct FileFilter
{
    QString name; // "belfrey Script"
    QString pattern; // "*.bfScript"
};

class UserDialogs
{
public:
    virtual ~UserDialogs() = default;

    // The yes/no question of the program (AskQuestion).
    virtual AskResult Ask(const QString& text) = 0;
    // The full path of an existing file the user picked, or nothing when the picker was cancelled.
    virtual std::optional<QString> PickOpenFile(QWidget* parent, const FileFilter& filter) = 0;
    // The full paths of the existing files the user picked, in the picker's order; none when cancelled.
    virtual QStringList PickOpenFiles(QWidget* parent, const std::vector<FileFilter>& filters) = 0;
    // The full path of the file to write; defaultSuffix (without the dot) is added when the user typed
    // no extension. Nothing when cancelled.
    virtual std::optional<QString> PickSaveFile(QWidget* parent, const QString& title, const FileFilter& filter,
                                                const QString& defaultSuffix)
        = 0;
    virtual std::optional<QString> PickDirectory(QWidget* parent) = 0;
    // A plain message box with an OK button, titled with the application's name.
    virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
    // The standard error message box for a failure that stopped an action.
    virtual void ShowError(QWidget* parent, const QString& text) = 0;
    // A note for the user with an information icon, titled with the application's name.
    virtual void ShowInformation(QWidget* parent, const QString& text) = 0;
    // dlgSelectSound, opened on the current chime's folder: the full path of the WAV file the user picked,
    // or nothing when cancelled. play sounds the selected file while the user chooses.
    virtual std::optional<QString> PickChimeSound(QWidget* parent, const QString& current,
                                                  const std::function<void(const QString&)>& play)
        = 0;
    // A notice for the user: sent to the desktop's notification service whenever one runs on the session
    // bus, else shown as a balloon at the tray icon (none while the icon is hidden). False when it reached
    // nobody: no service and no icon to show it at.
    virtual bool ShowBalloon(QSystemTrayIcon& tray, const QString& title, const QString& text,
                             QSystemTrayIcon::MessageIcon icon)
        = 0;
};

// The Qt dialogs.
class QtUserDialogs : public UserDialogs
{
public:
    AskResult Ask(const QString& text) override;
    std::optional<QString> PickOpenFile(QWidget* parent, const FileFilter& filter) override;
    QStringList PickOpenFiles(QWidget* parent, const std::vector<FileFilter>& filters) override;
    std::optional<QString> PickSaveFile(QWidget* parent, const QString& title, const FileFilter& filter,
                                        const QString& defaultSuffix) override;
    std::optional<QString> PickDirectory(QWidget* parent) override;
    void ShowMessage(QWidget* parent, const QString& text) override;
    void ShowError(QWidget* parent, const QString& text) override;
    void ShowInformation(QWidget* parent, const QString& text) override;
    std::optional<QString> PickChimeSound(QWidget* parent, const QString& current,
                                          const std::function<void(const QString&)>& play) override;
    bool ShowBalloon(QSystemTrayIcon& tray, const QString& title, const QString& text,
                     QSystemTrayIcon::MessageIcon icon) override;
};

// Whether org.freedesktop.Notifications is on the session bus.
bool NotificationServiceRunning();

// Title "Select Chime Sound", filter "Microsoft Wave Files (*.wav)", an existing file only, resizable,
// detail view with its columns whole; open in current's folder with current selected, and a Play button
// that hands the selected file to play.
void SetUpSelectSoundDialog(QFileDialog& dlgSelectSound, const QString& current = QString(),
                            const std::function<void(const QString&)>& play = {});

// Paths between Qt and the rest of the program, which keeps them as the bytes of the file system.
std::string PathFromQt(const QString& path);
QString PathToQt(const std::string& path);

} // namespace belfrey
