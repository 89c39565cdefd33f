// The pictures of the script editor's actions, drawn by the program itself.
#pragma once

#include <QIcon>
#include <QString>

namespace belfrey {

// The picture of the action with this object name ("actFileNew", ...); a null icon for an unknown one.
QIcon ActionIcon(const QString& actionName);

} // namespace belfrey
