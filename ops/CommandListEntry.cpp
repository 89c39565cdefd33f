/*
 * Tells entries and file names apart by text alone, with the "@" test ahead of the extension test.
 */
#include "ops/CommandListEntry.h"

#include "base/Text.h"

namespace belfrey {

EntryKind KindOfEntry(std::string_view entry)
{
    if (entry.find('@') != std::string_view::npos)
        return EntryKind::InlineScript;
    return IsScriptFileName(entry) ? EntryKind::ScriptFile : EntryKind::FileEntry;
}

bool IsScriptFileName(std::string_view name)
{
    // The literal must stay lower case, as the extension is folded before comparing.
    return LowerAscii(ExtensionPart(name)) == ".bfscript";
}

bool IsCommandListFileName(std::string_view name)
{
    return LowerAscii(ExtensionPart(name)) == ".cmdlst";
}

} // namespace belfrey
