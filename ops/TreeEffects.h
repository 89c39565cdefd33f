// What a tree command does to the disk, apart from looking at it: a real run makes the folders, copies and
// deletes (DiskEffects), a forecast says what it would do (ForecastEffects). The walks (TreeWalk.h,
// DeleteTree.h) decide which of these to ask for, so that a forecast and a real run take one set of
// decisions. Every file a command writes over and every entry it deletes passes through here with its path,
// so an effect that has to see them (keeping the old file first) wraps another one.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct stat;

namespace belfrey {

// Which copies a command makes: DIRCOPY copies every file whatever its age, DIRSYNC and DIRMASTER keep the
// newer file of each pair.
enum class CopyRule { EveryFile, NewerOver };

// One copy a walk asks for. from and to must live until FinishCopies (a real run copies on worker threads).
struct CopyRequest
{
    const std::string& from;
    const std::string& to;
    CopyRule rule = CopyRule::EveryFile;
    // to lies in a folder this run has just made, where nothing else stands
    bool intoNewFolder = false;
    // when given, becomes 1 once both sides end up with the same file, else 0 (set by FinishCopies at the latest)
    unsigned char* done = nullptr;
};

// An entry to delete, named by the folder that holds it (a descriptor open on it, or AT_FDCWD with a path as
// the name) and, for whoever reads what was done, by its whole path.
struct EntryToDelete
{
    int folder;
    const std::string& name;
    const std::string& path;
};

// A file a run did not copy or delete, or a folder it could not make or delete (to, with the folder it stands
// for as from), with the system's reason (an errno value); from is empty for a deletion.
struct TreeFailure
{
    std::string from;
    std::string to;
    int error = 0;
};

// A run keeps the first kTreeFailureLimit failures, in no set order.
constexpr size_t kTreeFailureLimit = 100;

class TreeEffects
{
public:
    virtual ~TreeEffects() = default;
    // CreateDirectoryPath of a root; true when it is a folder afterwards, else false with errno saying why.
    virtual bool MakeRoot(const std::string& root) = 0;
    // A folder below a root that is missing, its parent being a folder of the tree; true when made, else
    // false with errno saying why.
    virtual bool MakeFolder(const std::string& folder) = 0;
    // What the run could not do: a copy or deletion refused, a folder that could not be made (to, for the
    // folder from).
    virtual void Fail(const std::string& from, const std::string& to, int error) = 0;
    // The copy by the request's rule: every file, or only over an older one (a newer one there goes back).
    // A copy that is refused is a failure of its own.
    virtual void Copy(const CopyRequest& copy) = 0;
    // Waits for the copies; a copy's exception is thrown here.
    virtual void FinishCopies() = 0;
    // The same copy, at once.
    virtual void CopyNow(const std::string& from, const std::string& to, CopyRule rule) = 0;
    // Unlinks a file or link; the looks the walk takes first (write protection) are done. False with errno
    // saying why it stays.
    virtual bool DeleteFile(const EntryToDelete& entry) = 0;
    // Removes a folder, which goes only when it is empty; false with errno saying why it stays.
    virtual bool RemoveFolder(const EntryToDelete& entry) = 0;
    // FileExistsAt, after the effects so far.
    virtual bool FileExists(const std::string& path) = 0;
    // SourceLacks, after the effects so far.
    virtual bool Lacks(const std::string& path, bool folder) = 0;
};

// Whether the source surely has no folder (or, with folder false, no file) at path. A look that fails for
// another reason than a missing name - a path longer than the system takes, a folder that may not be
// searched - tells nothing, and the mirror deletes nothing on nothing: the source's walk could not see
// there either, so the destination's copy may be the only one the command knows of.
bool SourceLacks(const std::string& path, bool folder);

} // namespace belfrey
