// The paths of the tree walks: a scan entry starts with its root, and a folder's entry ends with "/".
#pragma once

#include "base/Text.h"

#include <string>
#include <string_view>

namespace belfrey {

inline bool IsDirectoryEntry(std::string_view entry)
{
    return !entry.empty() && entry.back() == '/';
}

inline bool StartsWith(std::string_view text, std::string_view start)
{
    return text.compare(0, start.size(), start) == 0;
}

// Every scan entry starts with its root, so a path moves to the other tree by exchanging that leading
// root. Only the leading root is exchanged: a folder deeper in the tree that happens to carry the root's
// text (a relative "src/" holding another "src/") keeps its name, so no file is mapped onto a stranger.
inline std::string MapPath(const std::string& path, const std::string& from, const std::string& to)
{
    if (StartsWith(path, from)) {
        std::string mapped;
        mapped.reserve(to.size() + path.size() - from.size());
        mapped.append(to).append(path, from.size(), std::string::npos);
        return mapped;
    }
    return ReplaceText(path, from, to);
}

inline std::string_view RelativePart(const std::string& entry, const std::string& root)
{
    if (!StartsWith(entry, root))
        return {};
    return std::string_view(entry).substr(root.size());
}

} // namespace belfrey
