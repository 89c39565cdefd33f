// The pictures of the editors' actions and buttons, drawn by the program itself, with strokes light on a
// dark palette and dark on a light one.
#pragma once

#include <QIcon>
#include <QString>

namespace belfrey {

// The picture of the action or button with this object name ("actFileNew", "btnSort", ...), for the
// application's palette at the time of the call; a null icon for an unknown one.
QIcon ActionIcon(const QString& actionName);

} // namespace belfrey
