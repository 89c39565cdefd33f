// Deflating the entries of one ZIP archive on several threads while the writer takes them in list order.
#pragma once

#include "ops/ArchiveFiles.h"
#include "ops/Ticker.h"
#include "ops/ZipWriter.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace belfrey {

struct CompressedEntry
{
    enum class Kind {
        Skipped, // the source is the archive itself
        Deflated, // data (then spill) holds the deflated bytes
        Stored, // data holds the file's bytes
        StoredFromSource, // not shrunk by deflate and too large to keep: the writer copies the file
        Failed, // the source could not be read; error says why
        SpillFailed // the deflated bytes could not be set aside: the archive cannot be written; error says why
    };
    Kind kind = Kind::Failed;
    uint32_t crc = 0;
    uint64_t size = 0; // bytes of the file
    uint64_t compressedSize = 0; // bytes of the entry data
    std::vector<unsigned char> data;
    FileHandle spill; // deflated bytes past what is held in memory, from offset 0
    std::exception_ptr error;
};

// Identifies the archive being written, so that it is never packed into itself.
struct FileIdentity
{
    uint64_t device = 0;
    uint64_t inode = 0;
};

// Bytes that threads take from and give back to a common store; a taker waits until enough is free.
class ByteBudget
{
public:
    explicit ByteBudget(size_t total)
        : m_free(total)
    {
    }
    // bytes must not exceed the total, or the wait never ends
    void Acquire(size_t bytes);
    void Release(size_t bytes);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_free;
};

// Compresses entries ahead of the writer on `workers` threads. Each finished entry holds at most a bounded
// amount of memory (the rest goes to an unnamed temporary file), and the finished entries waiting for the
// writer are limited in number and in total memory, so memory does not grow with the file sizes.
class ParallelCompressor
{
public:
    ParallelCompressor(const std::vector<ZipSource>& sources, unsigned workers, const std::string& tempFolder,
                       FileIdentity archive);
    ~ParallelCompressor();
    ParallelCompressor(const ParallelCompressor&) = delete;
    ParallelCompressor& operator=(const ParallelCompressor&) = delete;

    // Waits for entry `index` and hands it over; call with 0, 1, 2, ... in turn. ticker, when given, is
    // ticked while waiting.
    CompressedEntry Take(size_t index, Ticker* ticker = nullptr);

private:
    void Work();

    const std::vector<ZipSource>& m_sources;
    std::string m_tempFolder;
    FileIdentity m_archive;
    ByteBudget m_largeBuffers; // for files read whole past each worker's own buffers

    std::mutex m_mutex;
    std::condition_variable m_ready; // an entry finished
    std::condition_variable m_advance; // the writer took an entry, or work stops
    size_t m_nextToClaim = 0;
    size_t m_taken = 0;
    size_t m_heldBytes = 0; // memory of the finished entries the writer has not taken
    size_t m_heldSpills = 0; // of those, the ones holding an open temporary file
    bool m_stopping = false;
    std::vector<std::unique_ptr<CompressedEntry>> m_done;
    std::vector<std::thread> m_threads;
};

// Copies a file's first `size` bytes to fd, checking the CRC-32 on the way; false when the file is now
// shorter. Used for entries stored from their source.
bool CopySourceData(const std::string& path, int fd, uint64_t size, uint32_t& crc);

} // namespace belfrey
