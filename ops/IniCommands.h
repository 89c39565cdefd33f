// INIREAD and INIWRITE: one value read from or written to an INI file through TBigIniFile.
#pragma once

#include "script/Commands.h"

namespace belfrey {

// INIREAD(variable, file, section, key): the value (empty when missing) stored in the variable.
Flow CmdIniRead(CommandContext& c);
// INIWRITE(value, file, section, key): the value comes first, like INIREAD's variable. An empty key
// removes the whole section.
Flow CmdIniWrite(CommandContext& c);

} // namespace belfrey
