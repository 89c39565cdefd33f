// The ten lists and the file list.
#include "base/TextFiles.h"
#include "commands/CommandSet.h"
#include "commands/Handlers.h"

#include "ops/FileSystem.h"
#include "ops/Lists.h"
#include "ops/Scan.h"
#include "script/Engine.h"

namespace belfrey {

namespace {

// The list named by exactly one of "0" to "9"; anything else ("10", "01", "") names none.
TextLines* SelectList(Engine& engine, const std::string& number)
{
    if (number.size() != 1 || number[0] < '0' || number[0] > '9')
        return nullptr;
    return &engine.ScriptLists[static_cast<size_t>(number[0] - '0')];
}

} // namespace

Flow CmdListClear(CommandContext& c)
{
    if (TextLines* list = SelectList(c.engine, c.args[0]))
        list->lines.clear();
    return Flow::Continue;
}

// The list takes the file's items and remembers its encoding and byte-order mark for LISTSAVE.
Flow CmdListLoad(CommandContext& c)
{
    TextLines* list = SelectList(c.engine, c.args[0]);
    if (!list || !FileExistsAt(c.args[1]))
        return Flow::Continue;
    *list = LoadLines(c.args[1]);
    return Flow::Continue;
}

Flow CmdListSave(CommandContext& c)
{
    if (const TextLines* list = SelectList(c.engine, c.args[0]))
        SaveLines(list->lines, c.args[1], list->encoding);
    return Flow::Continue;
}

Flow PreviewListSave(CommandContext& c)
{
    const std::string& number = c.args[0];
    if (number.size() == 1 && number[0] >= '0' && number[0] <= '9')
        Would(c, "would save list " + number + " to " + c.args[1]);
    return Flow::Continue;
}

Flow CmdListAdd(CommandContext& c)
{
    if (TextLines* list = SelectList(c.engine, c.args[0]))
        list->lines.push_back(c.args[1]);
    return Flow::Continue;
}

// The position is converted before the list number is looked at, so a bad position ends the run even
// when the list number names no list.
Flow CmdListDelete(CommandContext& c)
{
    int32_t position;
    if (!c.ConvertNumber(c.args[1], position))
        return Flow::EndRun;
    if (TextLines* list = SelectList(c.engine, c.args[0]))
        DeleteAt(list->lines, position);
    return Flow::Continue;
}

Flow CmdListRead(CommandContext& c)
{
    int32_t position;
    if (!c.ConvertNumber(c.args[2], position))
        return Flow::EndRun;
    const TextLines* list = SelectList(c.engine, c.args[1]);
    if (!list)
        return Flow::Continue;
    const std::string value = ItemAt(list->lines, position);
    c.engine.SetScriptVariable(c.args[0], value);
    return Flow::Continue;
}

Flow CmdListIndex(CommandContext& c)
{
    const TextLines* list = SelectList(c.engine, c.args[1]);
    if (!list)
        return Flow::Continue;
    c.engine.SetScriptVariable(c.args[0], std::to_string(IndexOfText(list->lines, c.args[2])));
    return Flow::Continue;
}

// A third argument, whatever its text, makes the scan recursive. A failing scan empties the file list.
Flow CmdFileListScan(CommandContext& c)
{
    ScanFiles(IncludeTrailingSeparator(c.args[0]), c.engine.FileList, c.args[1], c.args.size() > 2);
    return Flow::Continue;
}

// The scan goes to a list of its own first, so that a failing scan loses only what it found.
Flow CmdFileAddDir(CommandContext& c)
{
    StringList found;
    ScanFiles(IncludeTrailingSeparator(c.args[0]), found, c.args[1], c.args.size() > 2);
    AddMissingItems(c.engine.FileList, found);
    return Flow::Continue;
}

Flow CmdFileListAdd(CommandContext& c)
{
    c.engine.FileList.push_back(c.args[0]);
    return Flow::Continue;
}

Flow CmdFileListRemove(CommandContext& c)
{
    const int position = IndexOfText(c.engine.FileList, c.args[0]);
    if (position >= 0)
        c.engine.FileList.erase(c.engine.FileList.begin() + position);
    return Flow::Continue;
}

// A position at or beyond the end is ignored; a negative one raises the list error.
Flow CmdFileListDelete(CommandContext& c)
{
    int32_t position;
    if (!c.ConvertNumber(c.args[0], position))
        return Flow::EndRun;
    StringList& list = c.engine.FileList;
    if (static_cast<int64_t>(position) <= static_cast<int64_t>(list.size()) - 1)
        DeleteAt(list, position);
    return Flow::Continue;
}

} // namespace belfrey
