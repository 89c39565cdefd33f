#include "ops/ZipCompressor.h"

#include "ops/DeflateProbe.h"
#include "ops/Deflater.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <libdeflate.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace belfrey {

namespace {

constexpr size_t kChunk = 256 * 1024;
// Each finished entry keeps at most this much in memory: the deflated bytes, or the file's own when it is
// stored; more goes to an unnamed temporary file.
constexpr size_t kMemoryLimit = 1024 * 1024;
// Workers run ahead of the writer (a large entry takes one worker a while, and the others go on with
// the entries after it - thousands of small ones in the time of one large file) while the finished
// entries hold less than this in memory, at most kMaxAhead of them, at most kMaxSpillsAhead with an
// open temporary file, and less than kSpilledBytesLimit in those files.
constexpr size_t kHeldBytesLimit = 32 * 1024 * 1024;
constexpr size_t kMaxAhead = 8192;
constexpr size_t kMaxSpillsAhead = 64;
constexpr uint64_t kSpilledBytesLimit = 256 * 1024 * 1024;
// A file up to this size is read whole and deflated in one call by libdeflate, which is faster than zlib
// at the same level and gives smaller output; each worker keeps two buffers of this size.
constexpr size_t kWholeFileLimit = 4 * 1024 * 1024;
// A larger file up to this size is read whole too, into buffers lent for that entry from a budget the
// workers share, so that at most kLargeBudget bytes are lent at any time; larger files stream through zlib
// so that memory stays bounded whatever the file sizes.
constexpr size_t kLargeWholeLimit = 32 * 1024 * 1024;
constexpr size_t kLargeBudget = 2 * kLargeWholeLimit + 1;
constexpr int kLevel = 6;

class WholeDeflater
{
public:
    WholeDeflater()
        : m_compressor(libdeflate_alloc_compressor(kLevel))
    {
        if (!m_compressor)
            throw std::bad_alloc();
    }
    ~WholeDeflater() { libdeflate_free_compressor(m_compressor); }
    WholeDeflater(const WholeDeflater&) = delete;
    WholeDeflater& operator=(const WholeDeflater&) = delete;

    // The raw deflate stream of input in out, or 0 when it would not fit in `capacity` bytes.
    size_t Compress(const unsigned char* input, size_t size, unsigned char* out, size_t capacity)
    {
        return libdeflate_deflate_compress(m_compressor, input, size, out, capacity);
    }

private:
    libdeflate_compressor* m_compressor;
};

uint32_t Crc32(uint32_t crc, const unsigned char* data, size_t size)
{
    return libdeflate_crc32(crc, data, size);
}

// A failure to read the source: its entry is left out and the archive goes on with the others. Every other
// failure (no memory, no room to set deflated bytes aside) is one of making the archive, never passed off
// as an unreadable source.
class SourceError : public std::system_error
{
public:
    using std::system_error::system_error;
};

// The source file being read, whose failures are SourceErrors.
struct SourceFile
{
    int fd;
    const std::string& path;

    size_t Read(unsigned char* data, size_t size) const
    {
        try {
            return ReadSome(fd, data, size);
        } catch (const std::system_error& error) {
            throw SourceError(error.code(), path);
        }
    }
};

// Where the bytes an entry holds go (deflated, or the file's own when it is stored): memory first, then an
// unnamed temporary file.
class HeldSink
{
public:
    HeldSink(CompressedEntry& entry, const std::string& tempFolder)
        : m_entry(entry)
        , m_tempFolder(tempFolder)
    {
    }

    void Append(const unsigned char* bytes, size_t count)
    {
        m_entry.heldSize += count;
        if (!m_entry.spill.IsOpen() && m_entry.data.size() + count <= kMemoryLimit) {
            m_entry.data.insert(m_entry.data.end(), bytes, bytes + count);
            return;
        }
        if (!m_entry.spill.IsOpen()) {
            // what fits in memory goes there, so that memory is used before the disk
            const size_t room = kMemoryLimit - std::min(kMemoryLimit, m_entry.data.size());
            const size_t first = std::min(room, count);
            m_entry.data.insert(m_entry.data.end(), bytes, bytes + first);
            bytes += first;
            count -= first;
            if (count == 0)
                return;
            m_entry.spill = OpenUnnamedTempFile(m_tempFolder);
        }
        WriteAllOrThrow(m_entry.spill.Get(), bytes, count);
    }

    // Drops what is held, to hold something else instead.
    void Clear()
    {
        m_entry.spill.Reset();
        std::vector<unsigned char>().swap(m_entry.data);
        m_entry.heldSize = 0;
    }

private:
    CompressedEntry& m_entry;
    const std::string& m_tempFolder;
};

} // namespace

struct WorkerState
{
    Deflater deflater {kLevel, Z_DEFAULT_STRATEGY};
    WholeDeflater wholeDeflater;
    std::vector<unsigned char> in = std::vector<unsigned char>(kChunk);
    std::vector<unsigned char> out = std::vector<unsigned char>(kChunk);
    // a whole file and its deflated bytes; left uninitialised, since most files use only their first bytes
    std::unique_ptr<unsigned char[]> whole {new unsigned char[kWholeFileLimit + 1]};
    std::unique_ptr<unsigned char[]> wholeOut {new unsigned char[kWholeFileLimit]};
    // given its turn while a long file streams through, when the entries are compressed on the caller's thread
    Ticker* ticker = nullptr;
    // looked at between the reads of a file, on every thread
    const StopRequest* stop = nullptr;
};

namespace {

// Where one entry's file is read whole: `limit` bytes of room and the room for its deflated bytes.
struct WholeBuffers
{
    unsigned char* in; // limit + 1 bytes, to see a file that grew past the limit
    unsigned char* out; // limit bytes
    size_t limit;
    size_t have = 0; // the bytes read into `in`
};

// Buffers for a file larger than the worker's own, lent from the shared budget for one entry: the worker
// waits for its share, so that lent buffers never add up to more than the budget.
class LentBuffers
{
public:
    LentBuffers(ByteBudget& budget, size_t limit)
        : m_budget(budget)
        , m_bytes(2 * limit + 1)
    {
        m_budget.Acquire(m_bytes);
        try {
            m_in.reset(new unsigned char[limit + 1]);
            m_out.reset(new unsigned char[limit]);
        } catch (...) {
            m_budget.Release(m_bytes);
            throw;
        }
        buffers = {m_in.get(), m_out.get(), limit};
    }
    ~LentBuffers()
    {
        m_in.reset();
        m_out.reset();
        m_budget.Release(m_bytes);
    }
    LentBuffers(const LentBuffers&) = delete;
    LentBuffers& operator=(const LentBuffers&) = delete;

    WholeBuffers buffers {};

private:
    ByteBudget& m_budget;
    size_t m_bytes;
    std::unique_ptr<unsigned char[]> m_in;
    std::unique_ptr<unsigned char[]> m_out;
};

// Reads the whole file into whole.in; false when it holds more than whole.limit bytes (then whole.in
// holds the first bytes read, and the rest is still to read).
bool ReadWhole(const SourceFile& file, WholeBuffers& whole, const StopRequest* stop)
{
    for (;;) {
        ThrowIfStopRequested(stop);
        size_t n = file.Read(whole.in + whole.have, whole.limit + 1 - whole.have);
        if (n == 0)
            return true;
        whole.have += n;
        if (whole.have > whole.limit)
            return false;
    }
}

void CompressWhole(CompressedEntry& entry, WholeDeflater& deflater, const WholeBuffers& whole, HeldSink& sink)
{
    const unsigned char* bytes = whole.in;
    const size_t size = whole.have;
    entry.size = size;
    entry.crc = Crc32(0, bytes, size);
    // The deflated data must be smaller than the file to be used at all, so room for one byte less will do.
    // Bytes that deflate cannot shrink are stored without trying: it would take as long as on text.
    const size_t deflated
        = size == 0 || DeflateCannotShrink(bytes, size) ? 0 : deflater.Compress(bytes, size, whole.out, size - 1);
    if (deflated == 0) {
        // stored from the bytes read, never from a second read of a file that may have changed since
        sink.Append(bytes, size);
        entry.kind = CompressedEntry::Kind::Stored;
        entry.compressedSize = size;
        return;
    }
    sink.Append(whole.out, deflated);
    entry.kind = CompressedEntry::Kind::Deflated;
    entry.compressedSize = deflated;
}

// Streams the file through zlib, starting with the bytes already read into whole.in.
void CompressStreaming(CompressedEntry& entry, const SourceFile& file, WorkerState& state, const WholeBuffers& whole,
                       HeldSink& sink)
{
    state.deflater.Reset();
    // the file's own bytes, kept while small, in case deflate does not shrink them
    std::vector<unsigned char> raw;
    bool keepRaw = true;
    uint32_t crc = 0;
    uint64_t size = 0;
    const auto append = [&sink](const unsigned char* bytes, size_t n) { sink.Append(bytes, n); };
    const auto take = [&](const unsigned char* bytes, size_t n) {
        crc = Crc32(crc, bytes, n);
        size += n;
        if (keepRaw) {
            if (raw.size() + n <= kMemoryLimit) {
                raw.insert(raw.end(), bytes, bytes + n);
            } else {
                keepRaw = false;
                std::vector<unsigned char>().swap(raw);
            }
        }
        state.deflater.Run(bytes, n, Z_NO_FLUSH, state.out, append);
    };
    for (size_t done = 0; done < whole.have; done += kChunk)
        take(whole.in + done, std::min(kChunk, whole.have - done));
    for (;;) {
        if (state.ticker)
            state.ticker->Tick();
        ThrowIfStopRequested(state.stop);
        size_t n = file.Read(state.in.data(), state.in.size());
        if (n == 0)
            break;
        take(state.in.data(), n);
    }
    state.deflater.Run(nullptr, 0, Z_FINISH, state.out, append);

    entry.crc = crc;
    entry.size = size;
    if (entry.heldSize < size) {
        entry.kind = CompressedEntry::Kind::Deflated;
        entry.compressedSize = entry.heldSize;
    } else if (keepRaw) {
        sink.Clear();
        sink.Append(raw.data(), raw.size());
        entry.kind = CompressedEntry::Kind::Stored;
        entry.compressedSize = size;
    } else {
        // The file's bytes are too many to keep beside the deflated ones, and reading the file again could
        // find other bytes: the deflated ones give back exactly what was read.
        entry.kind = CompressedEntry::Kind::StoredFromDeflate;
        entry.compressedSize = size;
    }
}

// Reads the file whole into `whole` and deflates it in one call, or, when it grew past the buffers while
// it was read, streams it on from the bytes read.
void CompressFrom(CompressedEntry& entry, const SourceFile& file, WorkerState& state, WholeBuffers whole,
                  HeldSink& sink)
{
    if (ReadWhole(file, whole, state.stop))
        CompressWhole(entry, state.wholeDeflater, whole, sink);
    else
        CompressStreaming(entry, file, state, whole, sink);
}

void CompressEntry(CompressedEntry& entry, const ZipSource& source, FileIdentity archive, WorkerState& state,
                   ByteBudget& budget, const std::string& tempFolder)
{
    ThrowIfStopRequested(state.stop);
    FileHandle fd(::open(source.path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.IsOpen())
        throw SourceError(errno, std::generic_category(), source.path);
    struct stat st
    {
    };
    if (::fstat(fd.Get(), &st) != 0)
        throw SourceError(errno, std::generic_category(), source.path);
    if (static_cast<uint64_t>(st.st_dev) == archive.device && static_cast<uint64_t>(st.st_ino) == archive.inode) {
        entry.kind = CompressedEntry::Kind::Skipped;
        return;
    }
    ::posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    const SourceFile file {fd.Get(), source.path};
    HeldSink sink(entry, tempFolder);
    // the size is only a hint: a file that grows while it is read moves on to the streaming path
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size <= kWholeFileLimit) {
        CompressFrom(entry, file, state, {state.whole.get(), state.wholeOut.get(), kWholeFileLimit}, sink);
    } else if (size <= kLargeWholeLimit) {
        LentBuffers lent(budget, static_cast<size_t>(size));
        CompressFrom(entry, file, state, lent.buffers, sink);
    } else {
        CompressStreaming(entry, file, state, {state.whole.get(), state.wholeOut.get(), kWholeFileLimit}, sink);
    }
}

uint64_t SpilledBytes(const CompressedEntry& entry)
{
    return entry.spill.IsOpen() ? entry.heldSize - entry.data.size() : 0;
}

// The finished entry for source: compressed, left out as unreadable, or failed for want of memory or room.
std::unique_ptr<CompressedEntry> MakeEntry(const ZipSource& source, FileIdentity archive, WorkerState& state,
                                           ByteBudget& budget, const std::string& tempFolder)
{
    auto entry = std::make_unique<CompressedEntry>();
    try {
        CompressEntry(*entry, source, archive, state, budget, tempFolder);
        return entry;
    } catch (const SourceError&) {
        entry = std::make_unique<CompressedEntry>();
        entry->kind = CompressedEntry::Kind::Unreadable;
        entry->error = std::current_exception();
    } catch (...) {
        entry = std::make_unique<CompressedEntry>();
        entry->kind = CompressedEntry::Kind::Failed;
        entry->error = std::current_exception();
    }
    return entry;
}

} // namespace

ParallelCompressor::ParallelCompressor(const std::vector<ZipSource>& sources, unsigned workers,
                                       const std::string& tempFolder, FileIdentity archive, const StopRequest* stop)
    : m_sources(sources)
    , m_tempFolder(tempFolder)
    , m_archive(archive)
    , m_stop(stop)
    , m_largeBuffers(kLargeBudget)
    , m_done(sources.size())
{
    if (workers == 0)
        workers = std::max(1u, std::thread::hardware_concurrency());
    workers = static_cast<unsigned>(std::min<size_t>(workers, sources.size()));
    if (workers == 0)
        return;
    // the workers count themselves out under the lock only once their number is final
    std::lock_guard<std::mutex> lock(m_mutex);
    m_workers = std::make_unique<Workers>(workers, [this](unsigned) { Work(); });
    // with none, Take compresses each entry on the caller's thread
    m_liveWorkers = m_workers->Count();
}

ParallelCompressor::~ParallelCompressor()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_advance.notify_all();
    m_workers.reset();
}

void ParallelCompressor::Work()
{
    std::unique_ptr<WorkerState> state;
    try {
        state = std::make_unique<WorkerState>();
        state->stop = m_stop;
    } catch (...) {
        // A worker without its buffers leaves the entries to the others, or to the caller when it was the last.
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_liveWorkers;
        }
        m_ready.notify_all();
        return;
    }
    for (;;) {
        size_t index;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_advance.wait(lock, [this] {
                return m_stopping || m_nextToClaim >= m_sources.size() || m_nextToClaim == m_taken
                    || (m_nextToClaim < m_taken + kMaxAhead && m_heldBytes < kHeldBytesLimit
                        && m_heldSpills < kMaxSpillsAhead && m_spilledBytes < kSpilledBytesLimit);
            });
            if (m_stopping || m_nextToClaim >= m_sources.size())
                return;
            index = m_nextToClaim++;
        }
        std::unique_ptr<CompressedEntry> entry
            = MakeEntry(m_sources[index], m_archive, *state, m_largeBuffers, m_tempFolder);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_heldBytes += entry->data.size();
            m_heldSpills += entry->spill.IsOpen() ? 1 : 0;
            m_spilledBytes += SpilledBytes(*entry);
            m_done[index] = std::move(entry);
        }
        m_ready.notify_all();
    }
}

CompressedEntry ParallelCompressor::Take(size_t index, Ticker* ticker)
{
    if (ticker)
        ticker->Tick();
    std::unique_ptr<CompressedEntry> entry;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // no worker is left to claim an entry nobody claimed: the caller compresses it itself
        const auto finished
            = [&] { return m_done[index] != nullptr || (m_liveWorkers == 0 && m_nextToClaim <= index); };
        if (m_workers)
            m_workers->WaitUntil(lock, m_ready, finished, ticker);
        if (m_done[index]) {
            entry = std::move(m_done[index]);
            m_heldBytes -= entry->data.size();
            m_heldSpills -= entry->spill.IsOpen() ? 1 : 0;
            m_spilledBytes -= SpilledBytes(*entry);
        } else {
            m_nextToClaim = index + 1;
        }
        m_taken = index + 1;
    }
    m_advance.notify_all();
    if (!entry) {
        try {
            if (!m_callerState)
                m_callerState = std::make_unique<WorkerState>();
        } catch (...) {
            entry = std::make_unique<CompressedEntry>();
            entry->kind = CompressedEntry::Kind::Failed;
            entry->error = std::current_exception();
            return std::move(*entry);
        }
        m_callerState->ticker = ticker;
        m_callerState->stop = m_stop;
        entry = MakeEntry(m_sources[index], m_archive, *m_callerState, m_largeBuffers, m_tempFolder);
    }
    return std::move(*entry);
}

namespace {

// Ends the inflate stream when it goes.
class Inflater
{
public:
    Inflater()
    {
        if (inflateInit2(&m_stream, -MAX_WBITS) != Z_OK)
            throw std::runtime_error("inflateInit2 failed");
    }
    ~Inflater() { inflateEnd(&m_stream); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    z_stream& Stream() { return m_stream; }

private:
    z_stream m_stream {};
};

} // namespace

void InflateHeldEntry(const CompressedEntry& entry,
                      const std::function<void(const unsigned char* bytes, size_t count)>& write)
{
    Inflater inflater;
    z_stream& zs = inflater.Stream();
    std::vector<unsigned char> in(kChunk);
    std::vector<unsigned char> out(kChunk);
    uint32_t crc = 0;
    uint64_t size = 0;
    bool ended = false;
    const auto feed = [&](const unsigned char* bytes, size_t count) {
        zs.next_in = const_cast<unsigned char*>(bytes);
        zs.avail_in = static_cast<uInt>(count);
        while (zs.avail_in > 0 && !ended) {
            zs.next_out = out.data();
            zs.avail_out = static_cast<uInt>(out.size());
            const int rc = inflate(&zs, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END)
                throw std::runtime_error("the deflated bytes set aside do not inflate");
            const size_t produced = out.size() - zs.avail_out;
            crc = Crc32(crc, out.data(), produced);
            size += produced;
            write(out.data(), produced);
            ended = rc == Z_STREAM_END;
        }
    };
    feed(entry.data.data(), entry.data.size());
    uint64_t offset = 0;
    const uint64_t spilled = entry.heldSize - entry.data.size();
    while (offset < spilled && !ended) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(spilled - offset, in.size()));
        const ssize_t n = ::pread(entry.spill.Get(), in.data(), want, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::system_error(errno, std::generic_category(), "temporary file");
        if (n == 0)
            throw std::system_error(EIO, std::generic_category(), "temporary file shorter than expected");
        offset += static_cast<uint64_t>(n);
        feed(in.data(), static_cast<size_t>(n));
    }
    // the last output may wait for room in the window
    while (!ended) {
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        const int rc = inflate(&zs, Z_FINISH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            throw std::runtime_error("the deflated bytes set aside do not inflate");
        const size_t produced = out.size() - zs.avail_out;
        if (produced == 0 && rc != Z_STREAM_END)
            throw std::runtime_error("the deflated bytes set aside end early");
        crc = Crc32(crc, out.data(), produced);
        size += produced;
        write(out.data(), produced);
        ended = rc == Z_STREAM_END;
    }
    if (size != entry.size || crc != entry.crc)
        throw std::runtime_error("the deflated bytes set aside do not give back the file read");
}

void ByteBudget::Acquire(size_t bytes)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_free >= bytes; });
    m_free -= bytes;
}

void ByteBudget::Release(size_t bytes)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_free += bytes;
    }
    m_changed.notify_all();
}

} // namespace belfrey
