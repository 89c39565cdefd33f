#include "ops/Lists.h"

#include "base/Errors.h"

#include <algorithm>
#include <unordered_map>

namespace belfrey {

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

} // namespace belfrey
