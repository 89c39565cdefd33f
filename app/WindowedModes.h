// The run modes that use a display. They live in a module of their own (belfrey-gui.so), loaded only when
// a display is used, so that a console run never maps Widgets, Gui or D-Bus.
#pragma once

#include <string>
#include <vector>

namespace belfrey {

struct WindowedModes
{
    // A script run with its messages in message boxes.
    int (*RunScript)(int argc, char** argv, const std::vector<std::string>& args);
    // Tray mode, and the import of a list (import is true) with a display.
    int (*RunTray)(int argc, char** argv, const std::vector<std::string>& args, bool import);
};

} // namespace belfrey

// The module's one exported symbol.
#define BELFREY_WINDOWED_MODES_SYMBOL "BelfreyWindowedModes"
extern "C" const belfrey::WindowedModes* BelfreyWindowedModes();
