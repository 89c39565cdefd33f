// The tray icon, its menu and the actions the menu shows: captions, images, shortcuts and check
// marks. Bound once to the core, the tray shows its picture, the toggle and the settings as the core
// emits them; the main window connects the actions to their handlers.
#pragma once

#include "app/core/TrayPicture.h"
#include "app/tray/Artwork.h"

#include <QIcon>
#include <QObject>
#include <QVector>

#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace belfrey {

class AppCore;
struct UserSettings;

class TrayMenu : public QObject
{
    Q_OBJECT

public:
    explicit TrayMenu(QObject* parent);
    ~TrayMenu() override;

    // From now on the picture, the toggle's check mark and menu image, and the settings' check marks
    // follow the core; they are set from it at once.
    void Bind(AppCore& core);

    TrayPicture Picture() const { return m_picture; }
    // The toggle's menu image in ilMain_22px: TimerOn while the toggle is on, TimerOff while it is off.
    MenuImage ToggleImage() const { return m_toggleImage; }

    QSystemTrayIcon* sysTray;
    std::unique_ptr<QMenu> popMain; // a menu has no QObject parent to own it
    QMenu* mnuOptions;

    QAction* actApplicationToggle;
    QAction* actApplicationExecuteNow;
    QAction* actApplicationEditCommandFile;
    QAction* actApplicationCommandEditor;
    QAction* actApplicationRunHistory;
    QAction* actSettingsPlayChime;
    QAction* actSettingsShowNotifiers;
    QAction* actSettingsStartUp;
    QAction* actSettingsCatchUp;
    QAction* actSettingsSelectChime;
    QAction* actApplicationAbout;
    QAction* actApplicationExit;

    QVector<QIcon> ilMain_22px;
    QIcon imgOn;
    QIcon imgOff;
    QIcon imgPlay;

private:
    QAction* MakeAction(const char* caption, const char* category, MenuImage image, const QKeySequence& shortcut,
                        bool checkable);
    void ShowPicture(TrayPicture picture);
    void ShowToggle(bool on);
    void SetToggleImage(MenuImage image);
    void ShowSettings(const UserSettings& settings);

    TrayPicture m_picture = TrayPicture::On;
    MenuImage m_toggleImage = MenuImage::TimerOff;
};

} // namespace belfrey
