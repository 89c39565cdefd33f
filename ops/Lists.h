// The ten numbered string lists and the file list: the LIST and FILELIST commands and FILEADDDIR.
#pragma once

#include "script/Commands.h"

#include <string>

namespace belfrey {

// LISTCLEAR(n), LISTLOAD(n, file), LISTSAVE(n, file), LISTADD(n, text), LISTDELETE(n, position),
// LISTREAD(variable, n, position), LISTINDEX(variable, n, text). A list number other than "0" to "9"
// selects no list and the command does nothing.
Flow CmdListClear(CommandContext& c);
Flow CmdListLoad(CommandContext& c);
Flow CmdListSave(CommandContext& c);
Flow CmdListAdd(CommandContext& c);
Flow CmdListDelete(CommandContext& c);
Flow CmdListRead(CommandContext& c);
Flow CmdListIndex(CommandContext& c);

// FILELISTSCAN(directory, mask [, recurse]), FILEADDDIR(directory, mask [, recurse]), FILELISTADD(file),
// FILELISTREMOVE(file), FILELISTDELETE(position).
Flow CmdFileListScan(CommandContext& c);
Flow CmdFileAddDir(CommandContext& c);
Flow CmdFileListAdd(CommandContext& c);
Flow CmdFileListRemove(CommandContext& c);
Flow CmdFileListDelete(CommandContext& c);

// A hash that is equal for texts that SameText finds equal (a hash of the upper-case form).
size_t FoldedHash(std::string_view text);
// The position of the first item equal to text without regard to letter case (the user's locale), or -1.
int IndexOfText(const StringList& list, std::string_view text);
// Appends each item of items that has no equal (letter case ignored) in list or earlier in items.
void AddMissingItems(StringList& list, const StringList& items);
// The error raised for a position outside a list: "List index (%d) out of bounds".
[[noreturn]] void ThrowListIndexError(int32_t position);

} // namespace belfrey
