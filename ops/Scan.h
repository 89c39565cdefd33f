// Directory scans: whole trees for the tree commands, masked file lists for the list and archive commands.
// Hidden entries (names starting with ".") are invisible to the scans, and no scan follows a symbolic link
// to a directory.
#pragma once

#include "base/Text.h"
#include "ops/FileFacts.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace belfrey {

class Ticker;

// Appends every visible file and subdirectory below root, at all depths, each directory ("root/sub/")
// immediately before its content. A symbolic link is listed as a file, never descended into.
// When an error escapes while scanning, at whatever depth, the scan stops there and returns false with
// the whole list emptied. A folder that cannot be listed (one the user may not read, or one whose path is
// longer than the system takes) adds nothing and is no error. ticker, when given, is ticked as the
// entries come. A folder below the root that is one of leaveOut, by whatever path it is met, is left out
// with everything below it, its own entry too.
bool ScanTree(const std::string& root, StringList& list, Ticker* ticker = nullptr,
              const FolderIdentities* leaveOut = nullptr);

// ScanTree that hands each entry to visit as the walk meets it, in ScanTree's order, instead of listing
// them: work on the first entries starts while the rest of the tree is still to be read. False when the
// walk could not go on (the entries visited until then stay visited); an exception thrown by visit ends the
// walk and comes out of here.
bool ScanTreeEach(const std::string& root, const std::function<void(const std::string& entry)>& visit,
                  Ticker* ticker = nullptr, const FolderIdentities* leaveOut = nullptr);

// ScanTree that also gives what ProbeFile would say of each entry, looked up in the folder the listing
// has open: facts[i] belongs to list[i], and a folder's entry is no file. Fails as ScanTree does, with
// both lists emptied. folders, when given, receives the identity of each listed folder in the order of
// their entries (all zero for one that could not be looked at).
bool ScanTreeWithFacts(const std::string& root, StringList& list, std::vector<FileFacts>& facts,
                       Ticker* ticker = nullptr, const FolderIdentities* leaveOut = nullptr,
                       FolderIdentities* folders = nullptr);

// Appends the visible files of root that pass the extension mask, and with recurse those of every
// subdirectory; no directory entries. An empty root lists the current directory and appends bare names.
// Fails as ScanTree does: false with the whole list emptied.
bool ScanFiles(const std::string& root, StringList& list, std::string_view mask, bool recurse);

// "*.*" lets every file pass; any other mask is a list of extensions (".txt .log") matched by substring,
// without regard to ASCII letter case. A file without extension never passes a list mask.
bool ExtensionMatches(std::string_view fileName, std::string_view mask);

} // namespace belfrey
