// The file and directory commands: COPY, MOVE, DELETE, RENAME, RECYCLE, DIRCREATE, DIRDELETE.
// They are quiet: every refusal of the file system is absorbed and the next statement runs.
#pragma once

#include "script/Commands.h"

namespace belfrey {

Flow CmdCopy(CommandContext& c);
Flow CmdMove(CommandContext& c);
Flow CmdDelete(CommandContext& c);
Flow CmdRename(CommandContext& c);
Flow CmdRecycle(CommandContext& c);
Flow CmdDirCreate(CommandContext& c);
Flow CmdDirDelete(CommandContext& c);

} // namespace belfrey
