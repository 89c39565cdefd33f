// Operations on string lists shared by the list commands, the file list and the INI store.
#pragma once

#include "base/Text.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace belfrey {

// Removes the item at position; a position outside the list raises the list error.
void DeleteAt(StringList& list, int32_t position);
// The item at position; a position outside the list raises the list error.
const std::string& ItemAt(const StringList& list, int32_t position);

// A hash that is equal for texts that SameText finds equal (a hash of the upper-case form).
size_t FoldedHash(std::string_view text);
// The position of the first item equal to text without regard to letter case (the user's locale), or -1.
int IndexOfText(const StringList& list, std::string_view text);
// Appends each item of items that has no equal (letter case ignored) in list or earlier in items.
void AddMissingItems(StringList& list, const StringList& items);
// The error raised for a position outside a list: "List index (%d) out of bounds".
[[noreturn]] void ThrowListIndexError(int32_t position);

} // namespace belfrey
