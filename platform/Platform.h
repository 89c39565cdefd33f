// The operating-system services the program's logic calls, one interface per concern: what the desktop
// does, the folders and environment, the clock, the locale. Platform gathers them for the parts that use
// several; a part that needs one is handed that one. Standard C++ only, so that another system's layer
// can replace the Linux one. No service raises an error to its caller: each failure gives the empty text
// or the result stated.
#pragma once

#include "platform/Clock.h"
#include "platform/DesktopServices.h"
#include "platform/Locale.h"
#include "platform/SystemEnvironment.h"

namespace belfrey {

class Platform : public DesktopServices, public SystemEnvironment, public Clock, public Locale
{
};

} // namespace belfrey
