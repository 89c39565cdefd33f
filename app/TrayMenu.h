// The tray icon, its menu and the actions the menu shows: captions, images, shortcuts and check
// marks. The main window connects the actions to their handlers.
#pragma once

#include "app/SessionView.h"

#include <QIcon>
#include <QObject>
#include <QVector>

#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace belfrey {

class TrayMenu : public QObject
{
    Q_OBJECT

public:
    explicit TrayMenu(QObject* parent);
    ~TrayMenu() override;

    // The tray picture; On and Off also set the toggle's check mark and menu image (4 on, 3 off).
    void ShowPicture(TrayPicture picture);
    TrayPicture Picture() const { return m_picture; }
    // Index into ilMain_22px of the toggle's menu image.
    int ToggleImageIndex() const { return m_toggleImage; }
    void SetToggleImage(int index);

    QSystemTrayIcon* sysTray;
    std::unique_ptr<QMenu> popMain; // a menu has no QObject parent to own it
    QMenu* mnuOptions;

    QAction* actApplicationToggle;
    QAction* actApplicationExecuteNow;
    QAction* actApplicationEditCommandFile;
    QAction* actApplicationCommandEditor;
    QAction* actSettingsPlayChime;
    QAction* actSettingsShowNotifiers;
    QAction* actSettingsStartUp;
    QAction* actSettingsSelectChime;
    QAction* actApplicationAbout;
    QAction* actApplicationExit;

    QVector<QIcon> ilMain_22px;
    QIcon imgOn;
    QIcon imgOff;
    QIcon imgPlay;

private:
    QAction* MakeAction(const char* caption, const char* category, int image, const QKeySequence& shortcut,
                        bool checkable);

    TrayPicture m_picture = TrayPicture::On;
    int m_toggleImage = 3;
};

} // namespace belfrey
