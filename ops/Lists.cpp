#include "ops/Lists.h"

#include "ops/FileSystem.h"
#include "script/Engine.h"
#include "script/Errors.h"

#include <algorithm>
#include <unordered_map>

namespace belfrey {

namespace {

// The list named by exactly one of "0" to "9"; anything else ("10", "01", "") names none.
TextLines* SelectList(Engine& engine, const std::string& number)
{
    if (number.size() != 1 || number[0] < '0' || number[0] > '9')
        return nullptr;
    return &engine.ScriptLists[static_cast<size_t>(number[0] - '0')];
}

void DeleteAt(StringList& list, int32_t position)
{
    if (position < 0 || static_cast<size_t>(position) >= list.size())
        ThrowListIndexError(position);
    list.erase(list.begin() + position);
}

const std::string& ItemAt(const StringList& list, int32_t position)
{
    if (position < 0 || static_cast<size_t>(position) >= list.size())
        ThrowListIndexError(position);
    return list[static_cast<size_t>(position)];
}

} // namespace

void ThrowListIndexError(int32_t position)
{
    throw ScriptError("List index (" + std::to_string(position) + ") out of bounds");
}

// FNV-1a over the bytes of UpperText(text), without building that text when it is plain ASCII (where
// upper-casing is the ASCII mapping).
size_t FoldedHash(std::string_view text)
{
    uint64_t hash = 14695981039346656037ULL;
    const auto add = [&hash](std::string_view bytes, bool asciiUpper) {
        for (const char ch : bytes) {
            unsigned char c = static_cast<unsigned char>(ch);
            if (asciiUpper && c >= 'a' && c <= 'z')
                c = static_cast<unsigned char>(c - 'a' + 'A');
            hash = (hash ^ c) * 1099511628211ULL;
        }
    };
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
    if (ascii)
        add(text, true);
    else
        add(UpperText(text), false);
    return static_cast<size_t>(hash);
}

int IndexOfText(const StringList& list, std::string_view text)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (SameText(list[i], text))
            return static_cast<int>(i);
    }
    return -1;
}

// Texts equal without regard to case have the same upper-case form, so a hash of that form leads to the
// candidates without comparing each new item with every item already in the list.
void AddMissingItems(StringList& list, const StringList& items)
{
    if (items.empty())
        return;
    std::unordered_multimap<size_t, size_t> present; // folded hash -> position in list
    present.reserve(list.size() + items.size());
    for (size_t i = 0; i < list.size(); ++i)
        present.emplace(FoldedHash(list[i]), i);
    for (const std::string& item : items) {
        const size_t hash = FoldedHash(item);
        bool found = false;
        const auto range = present.equal_range(hash);
        for (auto it = range.first; it != range.second && !found; ++it)
            found = SameText(list[it->second], item);
        if (found)
            continue;
        list.push_back(item);
        present.emplace(hash, list.size() - 1);
    }
}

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
