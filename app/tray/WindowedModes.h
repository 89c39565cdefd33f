// The run modes that use a display. They live in a module of their own (belfrey-gui.so), loaded only when
// a display is used, so that a console run never maps Widgets, Gui or D-Bus. The module is built with the
// program and works only with the program of its own build: it carries that build's stamp, which the
// program compares with its own before it calls anything else in it.
#pragma once

#include "app/core/RunMode.h"

#include <string>
#include <vector>

namespace belfrey {

struct WindowedModes
{
    // The run mode the program chose, on the arguments it was chosen from.
    int (*Run)(int argc, char** argv, RunMode mode, const std::vector<std::string>& args);
};

} // namespace belfrey

// The stamp of a build: its version, the number of the table above (raised whenever it or what its
// functions are handed changes) and the build's own id. The program and the module each compile it in.
#define BELFREY_WINDOWED_INTERFACE "2"
#define BELFREY_WINDOWED_STAMP                                                                                         \
    "belfrey " BELFREY_VERSION " interface " BELFREY_WINDOWED_INTERFACE " build " BELFREY_BUILD_ID

// The module's exported symbols: the stamp first, as a plain C string whatever the build.
#define BELFREY_WINDOWED_STAMP_SYMBOL "BelfreyWindowedModesStamp"
#define BELFREY_WINDOWED_MODES_SYMBOL "BelfreyWindowedModes"
extern "C" const char* BelfreyWindowedModesStamp();
extern "C" const belfrey::WindowedModes* BelfreyWindowedModes();
