/*
 * Builds the tray icon with its menu and keeps the two in step with the picture shown. The
 * constructor loads the images first, then makes the actions from them, and last fills the menu
 * and hands it to the tray icon. Afterwards ShowPicture is the way to change the state: it swaps
 * the tray icon and, for on and off, the toggle's check mark and image.
 */
#include "app/TrayMenu.h"

#include "app/Artwork.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

namespace belfrey {

TrayMenu::TrayMenu(QObject* parent)
    : QObject(parent)
    , sysTray(new QSystemTrayIcon(this))
    , popMain(std::make_unique<QMenu>())
{
    // Must come before the first MakeAction, which looks its icon up in this list by index.
    for (int i = 0; i < kMenuImageCount; ++i)
        ilMain_22px.push_back(MenuImage(i));
    imgOn = ArtworkIcon(QStringLiteral("tray-on"));
    imgOff = ArtworkIcon(QStringLiteral("tray-off"));
    imgPlay = ArtworkIcon(QStringLiteral("tray-play"));

    actApplicationToggle = MakeAction("Toggle Timer", "Application", 3, {}, true);
    actApplicationToggle->setChecked(true);
    actApplicationExecuteNow = MakeAction("E&xecute Now", "Application", 5, QKeySequence(Qt::Key_F9), false);
    actApplicationEditCommandFile
        = MakeAction("Edit Command File", "Application", 9, QKeySequence(Qt::CTRL | Qt::Key_F11), false);
    actApplicationCommandEditor = MakeAction("Command Editor", "Application", 10, {}, false);
    actSettingsPlayChime = MakeAction("Play Chime Sound", "Settings", 7, {}, true);
    actSettingsShowNotifiers = MakeAction("Show Notifiers", "Settings", 8, {}, true);
    actSettingsStartUp = MakeAction("&Execute at Start Up", "Settings", 12, {}, true);
    actSettingsSelectChime = MakeAction("Select Chime Sound", "Settings", 6, {}, false);
    actApplicationAbout = MakeAction("&About", "Application", 2, QKeySequence(Qt::CTRL | Qt::Key_F1), false);
    actApplicationExit = MakeAction("&Exit", "Application", 0, QKeySequence(Qt::ALT | Qt::Key_F4), false);

    popMain->addAction(actApplicationToggle);
    popMain->addSeparator();
    popMain->addAction(actApplicationExecuteNow);
    popMain->addSeparator();
    popMain->addAction(actApplicationEditCommandFile);
    popMain->addAction(actApplicationCommandEditor);
    popMain->addSeparator();
    // Unlike value(), operator[] needs the index to exist, so the list must hold at least two
    // images.
    mnuOptions = popMain->addMenu(ilMain_22px[1], QStringLiteral("Options"));
    mnuOptions->addAction(actSettingsPlayChime);
    mnuOptions->addAction(actSettingsShowNotifiers);
    mnuOptions->addAction(actSettingsStartUp);
    mnuOptions->addSeparator();
    mnuOptions->addAction(actSettingsSelectChime);
    popMain->addSeparator();
    popMain->addAction(actApplicationAbout);
    popMain->addSeparator();
    popMain->addAction(actApplicationExit);

    // The tray icon does not take ownership of the menu; popMain keeps it alive.
    sysTray->setContextMenu(popMain.get());
    sysTray->setIcon(imgOn);
    sysTray->setToolTip(QStringLiteral("belfrey"));
}

// Defined here, where QMenu is a complete type: the header only declares it, and unique_ptr needs
// the full type to delete it.
TrayMenu::~TrayMenu() = default;

QAction* TrayMenu::MakeAction(const char* caption, const char* category, int image, const QKeySequence& shortcut,
                              bool checkable)
{
    // The action belongs to this object, not to the menu that shows it. An index outside the list
    // gives an empty icon. An "&" in the caption marks the access key, so "E&xecute Now" answers
    // to x.
    auto* action = new QAction(ilMain_22px.value(image), QString::fromUtf8(caption), this);
    action->setProperty("category", QString::fromUtf8(category));
    // An icon cannot be asked for its index, so the number is kept beside it; SetToggleImage must
    // update both.
    action->setProperty("imageIndex", image);
    action->setShortcut(shortcut);
    action->setCheckable(checkable);
    // Set on each action, so the icon shows even where the application's default is to hide icons
    // in menus.
    action->setIconVisibleInMenu(true);
    return action;
}

void TrayMenu::SetToggleImage(int index)
{
    m_toggleImage = index;
    actApplicationToggle->setIcon(ilMain_22px.value(index));
    actApplicationToggle->setProperty("imageIndex", index);
}

void TrayMenu::ShowPicture(TrayPicture picture)
{
    m_picture = picture;
    switch (picture) {
    case TrayPicture::On:
        sysTray->setIcon(imgOn);
        // setChecked emits toggled when the state changes, but never triggered, so a handler
        // connected to triggered does not run from here.
        actApplicationToggle->setChecked(true);
        SetToggleImage(4);
        break;
    case TrayPicture::Off:
        sysTray->setIcon(imgOff);
        actApplicationToggle->setChecked(false);
        SetToggleImage(3);
        break;
    // The toggle keeps its check mark and image while this picture shows: after Off it stays
    // unchecked with image 3, although Picture() now returns Play.
    case TrayPicture::Play:
        sysTray->setIcon(imgPlay);
        break;
    }
}

} // namespace belfrey
