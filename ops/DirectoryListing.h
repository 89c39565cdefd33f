// What the scans and the tree deletion share: an owned directory listing, and the names of subfolders kept
// while a listing is open so that they are visited after it is closed.
#pragma once

#include <dirent.h>
#include <string>
#include <string_view>

namespace belfrey {

// Owns one open directory listing.
class DirectoryListing
{
public:
    explicit DirectoryListing(DIR* dir)
        : m_dir(dir)
    {
    }
    ~DirectoryListing() { Close(); }
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;

    DIR* Get() const { return m_dir; }
    void Close()
    {
        if (m_dir)
            ::closedir(m_dir);
        m_dir = nullptr;
    }

private:
    DIR* m_dir;
};

// Subdirectory names collected while a directory is listed, each ended by a zero byte, visited after the
// listing is closed so that only one directory is open at any time, however deep the tree.
inline void AppendName(std::string& names, const char* name)
{
    names.append(name);
    names.push_back('\0');
}

template <typename Visit> void ForEachName(const std::string& names, Visit visit)
{
    for (size_t at = 0; at < names.size();) {
        const size_t end = names.find('\0', at);
        visit(std::string_view(names).substr(at, end - at));
        at = end + 1;
    }
}

} // namespace belfrey
