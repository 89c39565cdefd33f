// What the archive tests share: an engine on the real platform, the archive readers, lock holders.
#pragma once

#include "ScriptFixture.h"
#include "TestSupport.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace belfrey::test {

struct ZipEntryInfo
{
    std::string name;
    int method = -1;
    std::string crc;
    uint64_t size = 0;
    uint64_t compressedSize = 0;
    std::string dateTime; // "YYYY-MM-DD hh:mm:ss"
    uint32_t externalAttributes = 0;
    int hostSystem = -1;
    int versionMadeBy = -1;
    int versionNeeded = -1;
    std::string md5;
};

// The entries as Python's zipfile reads them (every entry read in full, so CRCs are checked). A failure
// of the reader is a test failure.
std::vector<ZipEntryInfo> ReadZip(const std::string& archive);
std::vector<std::string> ZipNames(const std::string& archive);
// True when `unzip -t` finds no error.
bool UnzipTestPasses(const std::string& archive, std::string* output = nullptr);

// The key=value lines that the Python reader prints for an LZMA container; the unpacked data goes to out.
std::vector<std::pair<std::string, std::string>> ReadLzmaContainer(const std::string& container,
                                                                   const std::string& out);
std::string Value(const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& key);

std::string Md5Sum(const std::string& path);
std::string Quote(const std::string& text);
void SetModificationTime(const std::string& path, time_t seconds);

// Another process holding a POSIX record lock on the whole file until destroyed.
class ChildLock
{
public:
    explicit ChildLock(const std::string& path);
    ~ChildLock();
    ChildLock(const ChildLock&) = delete;
    ChildLock& operator=(const ChildLock&) = delete;

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
};

// An open-file-description lock held by this process through its own descriptor until destroyed.
class OwnLock
{
public:
    explicit OwnLock(const std::string& path);
    ~OwnLock();
    OwnLock(const OwnLock&) = delete;
    OwnLock& operator=(const OwnLock&) = delete;

private:
    int m_fd = -1;
};

std::string RandomBytes(size_t size, unsigned seed);
std::string LogText(size_t size);

} // namespace belfrey::test
