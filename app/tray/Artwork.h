// The program's own pictures, drawn as SVG and rendered at the sizes panels and menus ask for.
#pragma once

#include <QIcon>
#include <QString>

namespace belfrey {

// name is a file of the artwork resource without ".svg": "tray-on", "menu-05-execute-now", "belfrey".
QIcon ArtworkIcon(const QString& name);

// The 22-pixel images of ilMain_22px, by their index in it.
enum class MenuImage {
    Exit = 0,
    Options = 1,
    About = 2,
    TimerOff = 3,
    TimerOn = 4,
    ExecuteNow = 5,
    SelectChime = 6,
    PlayChime = 7,
    Notifiers = 8,
    EditCommandFile = 9,
    CommandEditor = 10,
    Bell = 11,
    StartUp = 12,
};
constexpr int kMenuImageCount = 13;

QIcon MenuIcon(MenuImage image);

} // namespace belfrey
