// What a line of the command list is, told from its text alone, and the file names the program knows by
// their extension. Whether the file an entry names is there is the caller's question (FileExistsAt).
#pragma once

#include <string_view>

namespace belfrey {

enum class EntryKind {
    InlineScript, // holds "@" anywhere
    ScriptFile, // no "@", and a ".bfScript" extension
    FileEntry, // anything else: a program or a document to open
};

EntryKind KindOfEntry(std::string_view entry);

// ".bfscript" / ".cmdlst" after folding ASCII letters; a name whose only dot leads has no extension.
bool IsScriptFileName(std::string_view name);
bool IsCommandListFileName(std::string_view name);

} // namespace belfrey
