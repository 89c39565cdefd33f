// INIREAD and INIWRITE: one value read from or written to an INI file.
#include "commands/CommandSet.h"
#include "commands/Handlers.h"

#include "ops/uBigIni.h"
#include "script/Engine.h"

namespace belfrey {

// A file that exists but cannot be read, or cannot be written back, raises a FileError that these
// commands leave to the caller of the run.

Flow CmdIniRead(CommandContext& c)
{
    std::string value;
    {
        TBigIniFile ini(c.args[1]);
        value = ini.ReadString(c.args[2], c.args[3], "");
    }
    c.engine.SetScriptVariable(c.args[0], value);
    return Flow::Continue;
}

Flow CmdIniWrite(CommandContext& c)
{
    TBigIniFile ini(c.args[1]);
    ini.WriteString(c.args[2], c.args[3], c.args[0]);
    ini.UpdateFile();
    return Flow::Continue;
}

Flow PreviewIniWrite(CommandContext& c)
{
    if (c.args[3].empty())
        Would(c, "would remove section [" + c.args[2] + "] from " + c.args[1]);
    else
        Would(c,
              "would write key " + c.args[3] + " in " + c.args[1] + " ([" + c.args[2] + "] " + c.args[3] + "="
                  + c.args[0] + ")");
    return Flow::Continue;
}

} // namespace belfrey
