// The program's own pictures, drawn as SVG and rendered at the sizes panels and menus ask for.
#pragma once

#include <QIcon>
#include <QString>

namespace belfrey {

// name is a file of the artwork resource without ".svg": "tray-on", "menu-05-execute-now", "belfrey".
QIcon ArtworkIcon(const QString& name);

// The 22-pixel images of ilMain_22px, indexed as the actions use them (0 "&Exit" to 12 "&Execute at
// Start Up").
QIcon MenuImage(int index);
constexpr int kMenuImageCount = 13;

} // namespace belfrey
