// ZIP archives of one file, a folder or a list: the two packing operations the ZIP commands share.
#pragma once

#include "base/Text.h"

#include <optional>
#include <string>

namespace belfrey {

class Ticker;

// Creates the folder an archive goes into; its failures, the empty path's error included, are of no
// concern (the archive's own write then fails quietly).
void TryCreateFolder(const std::string& folder);

// The entry name of file relative to base. Folder names compare without regard to letter case; a path
// holding a ".." folder is never made relative. Below the base: the rest of the path. Sharing at least
// its first folder with the base: one "../" per base folder below the deepest shared one, then the rest.
// Otherwise the file path unchanged. When exactly one of the two paths is relative, it is taken
// relative to currentFolder.
std::string RelativeEntryName(const std::string& file, const std::string& base,
                              const std::string& currentFolder = std::string());

// Changes to base (never changed back) and packs every item, named by its text exactly as given, into a
// new archive. An item that is not an existing file ends the list there; an item that is the file at the
// archive's name is packed too, so packing a file onto its own name keeps its bytes inside the archive.
// No error stops the run: the failure, if any, is returned as the system's reason (an errno value, 0 when
// none is known), empty when the archive was written whole. ticker, when given, is ticked while the
// packing waits for its compressors; its stop request gives the packing up as a failure that leaves the
// archive as it was.
std::optional<int> ZipListAsGiven(const std::string& archive, const std::string& base, const StringList& list,
                                  Ticker* ticker = nullptr);

// Changes to base (never changed back) and packs every item that exists and is neither locked nor
// write-protected into a new archive, named relative to base; with no such item the archive is an empty
// file. An archive found at the archive's name (an earlier run's) is left out and replaced; any other file
// there is packed like the rest. Failures and ticker as for ZipListAsGiven.
std::optional<int> ZipListRelative(const std::string& archive, const std::string& base, const StringList& list,
                                   Ticker* ticker = nullptr);
// How many files ZipListRelative would pack now, with the same looks (and the same change to base), nothing
// written.
size_t CountZipListRelative(const std::string& archive, const std::string& base, const StringList& list);

} // namespace belfrey
