// Deflating the entries of one ZIP archive on several threads while the writer takes them in list order.
#pragma once

#include "ops/ArchiveFiles.h"
#include "ops/Ticker.h"
#include "ops/Workers.h"
#include "ops/ZipWriter.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace belfrey {

struct CompressedEntry
{
    enum class Kind {
        Skipped, // the source is the archive itself
        Deflated, // data (then spill) holds the deflated bytes
        Stored, // data (then spill) holds the file's bytes
        StoredFromDeflate, // not shrunk by deflate: data (then spill) holds the deflated bytes, which the
                           // writer inflates into the stored entry, so that the file is read only once
        Unreadable, // the source could not be read whole: the entry is left out; error says why
        Failed // the entry could not be made for want of memory or temporary room, so the archive cannot be
               // written; error says why
    };
    Kind kind = Kind::Failed;
    uint32_t crc = 0;
    uint64_t size = 0; // bytes of the file, as read
    uint64_t compressedSize = 0; // bytes of the entry data in the archive
    uint64_t heldSize = 0; // bytes held in data and spill
    std::vector<unsigned char> data;
    FileHandle spill; // held bytes past those in data, from offset 0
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

struct WorkerState; // what one thread reuses from one entry to the next

// Compresses entries ahead of the writer on `workers` threads. Each finished entry holds at most a bounded
// amount of memory (the rest goes to an unnamed temporary file), and the finished entries waiting for the
// writer are limited in number and in total memory, so memory does not grow with the file sizes. Every file
// is read once: what the entry holds is what was read. When a thread cannot be started (too many
// processes, no memory for its stack) the threads that did start do the work; with none, each entry is
// compressed on the caller's thread as it is taken. Once stop, when given, is requested, every entry not yet
// finished, the one in the middle of a large file included, ends as Failed with WorkStopped as its error.
class ParallelCompressor
{
public:
    ParallelCompressor(const std::vector<ZipSource>& sources, unsigned workers, const std::string& tempFolder,
                       FileIdentity archive, const StopRequest* stop = nullptr);
    ~ParallelCompressor();
    ParallelCompressor(const ParallelCompressor&) = delete;
    ParallelCompressor& operator=(const ParallelCompressor&) = delete;

    // Waits for entry `index` and hands it over; call with 0, 1, 2, ... in turn. ticker, when given, is
    // ticked while waiting, and while an entry is compressed on the caller's thread; its stop request ends the
    // wait with WorkStopped.
    CompressedEntry Take(size_t index, Ticker* ticker = nullptr);

    // The worker threads that started; 0 when the entries are compressed on the caller's thread.
    size_t WorkerCount() const { return m_workers ? m_workers->Count() : 0; }

private:
    void Work();

    const std::vector<ZipSource>& m_sources;
    std::string m_tempFolder;
    FileIdentity m_archive;
    const StopRequest* m_stop;
    ByteBudget m_largeBuffers; // for files read whole past each worker's own buffers

    std::mutex m_mutex;
    std::condition_variable m_ready; // an entry finished, or a worker gave up
    std::condition_variable m_advance; // the writer took an entry, or work stops
    size_t m_nextToClaim = 0;
    size_t m_taken = 0;
    size_t m_heldBytes = 0; // memory of the finished entries the writer has not taken
    size_t m_heldSpills = 0; // of those, the ones holding an open temporary file
    uint64_t m_spilledBytes = 0; // and the bytes in those files
    size_t m_liveWorkers = 0; // workers that will still claim entries
    bool m_stopping = false;
    std::vector<std::unique_ptr<CompressedEntry>> m_done;
    std::unique_ptr<WorkerState> m_callerState; // made when the caller compresses entries itself
    std::unique_ptr<Workers> m_workers; // last: the threads end before what they use goes
};

// Writes the stored bytes of an entry held as a deflate stream (StoredFromDeflate) through write(bytes,
// count), checking that they are the entry's size and CRC-32. Throws on a mismatch or a read failure.
void InflateHeldEntry(const CompressedEntry& entry,
                      const std::function<void(const unsigned char* bytes, size_t count)>& write);

} // namespace belfrey
