/*
 * Builds the tray icon and its menu once, then only mirrors the core in them. The constructor
 * loads the images first, makes the actions from them and lists those in the menu. Bind then
 * connects the core's signals to the Show methods, which set pictures and check marks and change
 * nothing in the core. So state flows one way here, from the core to the display, while clicks are
 * handled by whoever connects the actions.
 */
#include "app/tray/TrayMenu.h"

#include "app/core/AppCore.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

namespace belfrey {

TrayMenu::TrayMenu(QObject* parent)
    : QObject(parent)
    , sysTray(new QSystemTrayIcon(this))
    , popMain(std::make_unique<QMenu>())
{
    // Position in the list must equal the value of the MenuImage, since images are looked up by
    // that number: 13 turns append indexes 0 to 12, so ExecuteNow finds its picture at 5.
    for (int i = 0; i < kMenuImageCount; ++i)
        ilMain_22px.push_back(MenuIcon(static_cast<MenuImage>(i)));
    imgOn = ArtworkIcon(QStringLiteral("tray-on"));
    imgOff = ArtworkIcon(QStringLiteral("tray-off"));
    imgPlay = ArtworkIcon(QStringLiteral("tray-play"));

    // Check mark and image are provisional here; Bind calls ShowToggle, which sets the two
    // together from the core.
    actApplicationToggle = MakeAction("Toggle Timer", "Application", MenuImage::TimerOff, {}, true);
    actApplicationToggle->setChecked(true);
    actApplicationExecuteNow
        = MakeAction("E&xecute Now", "Application", MenuImage::ExecuteNow, QKeySequence(Qt::Key_F9), false);
    actApplicationEditCommandFile = MakeAction("Edit Command File", "Application", MenuImage::EditCommandFile,
                                               QKeySequence(Qt::CTRL | Qt::Key_F11), false);
    actApplicationCommandEditor = MakeAction("Command Editor", "Application", MenuImage::CommandEditor, {}, false);
    // the list of what each run did; no image of its own, the editors' picture would mislead
    actApplicationRunHistory = new QAction(QStringLiteral("Run History"), this);
    // Made without MakeAction, so the category is set by hand and there is no imageIndex property
    // on this action.
    actApplicationRunHistory->setProperty("category", QStringLiteral("Application"));
    actSettingsPlayChime = MakeAction("Play Chime Sound", "Settings", MenuImage::PlayChime, {}, true);
    actSettingsShowNotifiers = MakeAction("Show Notifiers", "Settings", MenuImage::Notifiers, {}, true);
    actSettingsStartUp = MakeAction("&Execute at Start Up", "Settings", MenuImage::StartUp, {}, true);
    actSettingsCatchUp = MakeAction("Catch Up After Sleep", "Settings", MenuImage::Bell, {}, true);
    actSettingsSelectChime = MakeAction("Select Chime Sound", "Settings", MenuImage::SelectChime, {}, false);
    actApplicationAbout
        = MakeAction("&About", "Application", MenuImage::About, QKeySequence(Qt::CTRL | Qt::Key_F1), false);
    actApplicationExit = MakeAction("&Exit", "Application", MenuImage::Exit, QKeySequence(Qt::ALT | Qt::Key_F4), false);

    popMain->addAction(actApplicationToggle);
    popMain->addSeparator();
    popMain->addAction(actApplicationExecuteNow);
    popMain->addSeparator();
    popMain->addAction(actApplicationEditCommandFile);
    popMain->addAction(actApplicationCommandEditor);
    popMain->addAction(actApplicationRunHistory);
    popMain->addSeparator();
    // The submenu belongs to popMain, which deletes it; mnuOptions is a plain pointer to it.
    mnuOptions = popMain->addMenu(ilMain_22px[static_cast<int>(MenuImage::Options)], QStringLiteral("Options"));
    mnuOptions->addAction(actSettingsPlayChime);
    mnuOptions->addAction(actSettingsShowNotifiers);
    mnuOptions->addAction(actSettingsStartUp);
    mnuOptions->addAction(actSettingsCatchUp);
    mnuOptions->addSeparator();
    mnuOptions->addAction(actSettingsSelectChime);
    popMain->addSeparator();
    popMain->addAction(actApplicationAbout);
    popMain->addSeparator();
    popMain->addAction(actApplicationExit);

    // The icon does not take ownership of the menu, so popMain has to hold it for as long as the
    // icon is in use.
    sysTray->setContextMenu(popMain.get());
    sysTray->setIcon(imgOn);
    sysTray->setToolTip(QStringLiteral("belfrey"));
}

// Defined here because the unique_ptr needs the complete QMenu to delete it, and the header only
// declares that class.
TrayMenu::~TrayMenu() = default;

// The three direct calls copy the core's present state, so the tray is right before the first
// signal arrives. A second call would connect each signal twice.
void TrayMenu::Bind(AppCore& core)
{
    connect(&core, &AppCore::PictureChanged, this, &TrayMenu::ShowPicture);
    connect(&core, &AppCore::ToggleChanged, this, &TrayMenu::ShowToggle);
    connect(&core, &AppCore::SettingsChanged, this, &TrayMenu::ShowSettings);
    ShowPicture(core.Picture());
    ShowToggle(core.ToggleOn());
    ShowSettings(core.Settings());
}

QAction* TrayMenu::MakeAction(const char* caption, const char* category, MenuImage image, const QKeySequence& shortcut,
                              bool checkable)
{
    const int index = static_cast<int>(image);
    // value() gives an empty icon for an index outside the list, where operator[] would be out of
    // bounds.
    auto* action = new QAction(ilMain_22px.value(index), QString::fromUtf8(caption), this);
    action->setProperty("category", QString::fromUtf8(category));
    action->setProperty("imageIndex", index);
    action->setShortcut(shortcut);
    // The keys work only where a window of ours has the focus, never in the tray's menu: shown there, they
    // would promise what no key press does.
    action->setShortcutVisibleInContextMenu(false);
    // An action ignores setChecked while it is not checkable, so this must come before a caller
    // sets a check mark.
    action->setCheckable(checkable);
    action->setIconVisibleInMenu(true);
    return action;
}

void TrayMenu::SetToggleImage(MenuImage image)
{
    m_toggleImage = image;
    const int index = static_cast<int>(image);
    actApplicationToggle->setIcon(ilMain_22px.value(index));
    actApplicationToggle->setProperty("imageIndex", index);
}

void TrayMenu::ShowPicture(TrayPicture picture)
{
    m_picture = picture;
    // A picture without a case would leave the former icon in place while Picture() already
    // reports the new one, so a new TrayPicture needs its case here.
    switch (picture) {
    case TrayPicture::On:
        sysTray->setIcon(imgOn);
        break;
    case TrayPicture::Off:
        sysTray->setIcon(imgOff);
        break;
    case TrayPicture::Play:
        sysTray->setIcon(imgPlay);
        break;
    }
}

void TrayMenu::ShowToggle(bool on)
{
    actApplicationToggle->setChecked(on);
    SetToggleImage(on ? MenuImage::TimerOn : MenuImage::TimerOff);
}

// Sets all four marks whichever setting changed. A new checkable setting needs its line here, or
// its mark would show the last click and not the stored value.
void TrayMenu::ShowSettings(const UserSettings& settings)
{
    actSettingsStartUp->setChecked(settings.ExecuteAtStart);
    actSettingsPlayChime->setChecked(settings.PlayChime);
    actSettingsShowNotifiers->setChecked(settings.ShowNotifications);
    actSettingsCatchUp->setChecked(settings.CatchUpMissedRuns);
}

} // namespace belfrey
