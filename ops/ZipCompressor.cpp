#include "ops/ZipCompressor.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <libdeflate.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <zlib.h>

namespace belfrey {

namespace {

constexpr size_t kChunk = 256 * 1024;
// Each finished entry keeps at most this much in memory: the file's bytes (for storing it without a
// second read) and the deflated bytes; more deflated data goes to an unnamed temporary file.
constexpr size_t kMemoryLimit = 1024 * 1024;
// Workers run ahead of the writer (a large entry takes one worker a while, and the others go on with
// the entries after it - thousands of small ones in the time of one large file) while the finished
// entries hold less than this in memory, at most kMaxAhead of them, and at most kMaxSpillsAhead with an
// open temporary file.
constexpr size_t kHeldBytesLimit = 32 * 1024 * 1024;
constexpr size_t kMaxAhead = 8192;
constexpr size_t kMaxSpillsAhead = 64;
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

// A failure to set deflated bytes aside is a failure of the disk the archive is written to, never one of
// the source being read, so it must not pass for an unreadable source.
struct SpillFailure
{
    std::exception_ptr error;
};

class Deflater
{
public:
    Deflater()
    {
        m_stream.zalloc = Z_NULL;
        m_stream.zfree = Z_NULL;
        m_stream.opaque = Z_NULL;
        if (deflateInit2(&m_stream, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflateInit2 failed");
    }
    ~Deflater() { deflateEnd(&m_stream); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    z_stream& Stream() { return m_stream; }
    void Reset() { deflateReset(&m_stream); }

private:
    z_stream m_stream {};
};

// Where the deflated bytes of one entry go: memory first, then an unnamed temporary file.
class DeflatedSink
{
public:
    DeflatedSink(CompressedEntry& entry, const std::string& tempFolder)
        : m_entry(entry)
        , m_tempFolder(tempFolder)
    {
    }

    void Append(const unsigned char* bytes, size_t count)
    {
        m_entry.compressedSize += count;
        if (!m_entry.spill.IsOpen() && m_entry.data.size() + count <= kMemoryLimit) {
            m_entry.data.insert(m_entry.data.end(), bytes, bytes + count);
            return;
        }
        try {
            if (!m_entry.spill.IsOpen())
                m_entry.spill = OpenUnnamedTempFile(m_tempFolder);
            WriteAllOrThrow(m_entry.spill.Get(), bytes, count);
        } catch (...) {
            throw SpillFailure {std::current_exception()};
        }
    }

private:
    CompressedEntry& m_entry;
    const std::string& m_tempFolder;
};

void Deflate(Deflater& deflater, const unsigned char* input, size_t size, int flush, std::vector<unsigned char>& out,
             DeflatedSink& sink)
{
    z_stream& zs = deflater.Stream();
    zs.next_in = const_cast<unsigned char*>(input);
    zs.avail_in = static_cast<uInt>(size);
    for (;;) {
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        int rc = deflate(&zs, flush);
        if (rc == Z_STREAM_ERROR)
            throw std::runtime_error("deflate failed");
        size_t produced = out.size() - zs.avail_out;
        if (produced > 0)
            sink.Append(out.data(), produced);
        if (flush == Z_FINISH ? rc == Z_STREAM_END : (zs.avail_in == 0 && zs.avail_out != 0))
            return;
    }
}

// What each worker reuses from one entry to the next.
struct WorkerState
{
    Deflater deflater;
    WholeDeflater wholeDeflater;
    std::vector<unsigned char> in = std::vector<unsigned char>(kChunk);
    std::vector<unsigned char> out = std::vector<unsigned char>(kChunk);
    // a whole file and its deflated bytes; left uninitialised, since most files use only their first bytes
    std::unique_ptr<unsigned char[]> whole {new unsigned char[kWholeFileLimit + 1]};
    std::unique_ptr<unsigned char[]> wholeOut {new unsigned char[kWholeFileLimit]};
};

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

// Finishes an entry whose deflated data turned out not smaller than the file: it is stored, from the bytes
// at hand when they are few enough to keep, else copied from the file by the writer.
void StoreInstead(CompressedEntry& entry, const unsigned char* bytes, size_t count, bool haveBytes)
{
    entry.spill.Reset();
    std::vector<unsigned char>().swap(entry.data);
    if (haveBytes && count <= kMemoryLimit) {
        entry.kind = CompressedEntry::Kind::Stored;
        entry.data.assign(bytes, bytes + count);
    } else {
        entry.kind = CompressedEntry::Kind::StoredFromSource;
    }
    entry.compressedSize = entry.size;
}

// Reads the whole file into whole.in; false when it holds more than whole.limit bytes (then whole.in
// holds the first bytes read, and the rest is still to read).
bool ReadWhole(int fd, WholeBuffers& whole)
{
    for (;;) {
        size_t n = ReadSome(fd, whole.in + whole.have, whole.limit + 1 - whole.have);
        if (n == 0)
            return true;
        whole.have += n;
        if (whole.have > whole.limit)
            return false;
    }
}

void CompressWhole(CompressedEntry& entry, WholeDeflater& deflater, const WholeBuffers& whole, DeflatedSink& sink)
{
    const unsigned char* bytes = whole.in;
    const size_t size = whole.have;
    entry.size = size;
    entry.crc = Crc32(0, bytes, size);
    // the deflated data must be smaller than the file to be used at all, so room for one byte less will do
    const size_t deflated = size == 0 ? 0 : deflater.Compress(bytes, size, whole.out, size - 1);
    if (deflated == 0) {
        StoreInstead(entry, bytes, size, true);
        return;
    }
    sink.Append(whole.out, deflated);
    entry.kind = CompressedEntry::Kind::Deflated;
}

// Streams the file through zlib, starting with the bytes already read into whole.in.
void CompressStreaming(CompressedEntry& entry, int fd, WorkerState& state, const WholeBuffers& whole,
                       DeflatedSink& sink)
{
    state.deflater.Reset();
    // the file's own bytes, kept while small, in case deflate does not shrink them
    std::vector<unsigned char> raw;
    bool keepRaw = true;
    uint32_t crc = 0;
    uint64_t size = 0;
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
        Deflate(state.deflater, bytes, n, Z_NO_FLUSH, state.out, sink);
    };
    for (size_t done = 0; done < whole.have; done += kChunk)
        take(whole.in + done, std::min(kChunk, whole.have - done));
    for (;;) {
        size_t n = ReadSome(fd, state.in.data(), state.in.size());
        if (n == 0)
            break;
        take(state.in.data(), n);
    }
    Deflate(state.deflater, nullptr, 0, Z_FINISH, state.out, sink);

    entry.crc = crc;
    entry.size = size;
    if (entry.compressedSize < size) {
        entry.kind = CompressedEntry::Kind::Deflated;
        return;
    }
    StoreInstead(entry, raw.data(), raw.size(), keepRaw);
}

// Reads the file whole into `whole` and deflates it in one call, or, when it grew past the buffers while
// it was read, streams it on from the bytes read.
void CompressFrom(CompressedEntry& entry, int fd, WorkerState& state, WholeBuffers whole, DeflatedSink& sink)
{
    if (ReadWhole(fd, whole))
        CompressWhole(entry, state.wholeDeflater, whole, sink);
    else
        CompressStreaming(entry, fd, state, whole, sink);
}

CompressedEntry CompressEntry(const ZipSource& source, FileIdentity archive, WorkerState& state, ByteBudget& budget,
                              const std::string& tempFolder)
{
    CompressedEntry entry;
    FileHandle fd(::open(source.path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.IsOpen())
        throw std::system_error(errno, std::generic_category(), source.path);
    struct stat st
    {
    };
    if (::fstat(fd.Get(), &st) != 0)
        throw std::system_error(errno, std::generic_category(), source.path);
    if (static_cast<uint64_t>(st.st_dev) == archive.device && static_cast<uint64_t>(st.st_ino) == archive.inode) {
        entry.kind = CompressedEntry::Kind::Skipped;
        return entry;
    }
    ::posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    DeflatedSink sink(entry, tempFolder);
    // the size is only a hint: a file that grows while it is read moves on to the streaming path
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size <= kWholeFileLimit) {
        CompressFrom(entry, fd.Get(), state, {state.whole.get(), state.wholeOut.get(), kWholeFileLimit}, sink);
    } else if (size <= kLargeWholeLimit) {
        LentBuffers lent(budget, static_cast<size_t>(size));
        CompressFrom(entry, fd.Get(), state, lent.buffers, sink);
    } else {
        CompressStreaming(entry, fd.Get(), state, {state.whole.get(), state.wholeOut.get(), kWholeFileLimit}, sink);
    }
    return entry;
}

} // namespace

ParallelCompressor::ParallelCompressor(const std::vector<ZipSource>& sources, unsigned workers,
                                       const std::string& tempFolder, FileIdentity archive)
    : m_sources(sources)
    , m_tempFolder(tempFolder)
    , m_archive(archive)
    , m_largeBuffers(kLargeBudget)
    , m_done(sources.size())
{
    if (workers == 0)
        workers = std::max(1u, std::thread::hardware_concurrency());
    workers = static_cast<unsigned>(std::min<size_t>(workers, std::max<size_t>(1, sources.size())));
    m_threads.reserve(workers);
    try {
        for (unsigned i = 0; i < workers; ++i)
            m_threads.emplace_back([this] { Work(); });
    } catch (...) {
        if (m_threads.empty())
            throw;
    }
}

ParallelCompressor::~ParallelCompressor()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_advance.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

void ParallelCompressor::Work()
{
    std::unique_ptr<WorkerState> state;
    // a worker that cannot start still answers for the entries it takes, so the writer never waits forever
    std::exception_ptr startFailure;
    try {
        state = std::make_unique<WorkerState>();
    } catch (...) {
        startFailure = std::current_exception();
    }
    for (;;) {
        size_t index;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_advance.wait(lock, [this] {
                return m_stopping || m_nextToClaim >= m_sources.size() || m_nextToClaim == m_taken
                    || (m_nextToClaim < m_taken + kMaxAhead && m_heldBytes < kHeldBytesLimit
                        && m_heldSpills < kMaxSpillsAhead);
            });
            if (m_stopping || m_nextToClaim >= m_sources.size())
                return;
            index = m_nextToClaim++;
        }
        auto entry = std::make_unique<CompressedEntry>();
        try {
            if (startFailure)
                std::rethrow_exception(startFailure);
            *entry = CompressEntry(m_sources[index], m_archive, *state, m_largeBuffers, m_tempFolder);
        } catch (const SpillFailure& failure) {
            entry = std::make_unique<CompressedEntry>();
            entry->kind = CompressedEntry::Kind::SpillFailed;
            entry->error = failure.error;
        } catch (...) {
            entry = std::make_unique<CompressedEntry>();
            entry->kind = CompressedEntry::Kind::Failed;
            entry->error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_heldBytes += entry->data.size();
            m_heldSpills += entry->spill.IsOpen() ? 1 : 0;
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
        const auto finished = [&] { return m_done[index] != nullptr; };
        while (!m_ready.wait_for(lock, Ticker::kInterval, finished)) {
            if (ticker) {
                lock.unlock();
                ticker->Tick();
                lock.lock();
            }
        }
        entry = std::move(m_done[index]);
        m_heldBytes -= entry->data.size();
        m_heldSpills -= entry->spill.IsOpen() ? 1 : 0;
        m_taken = index + 1;
    }
    m_advance.notify_all();
    return std::move(*entry);
}

bool CopySourceData(const std::string& path, int fd, uint64_t size, uint32_t& crc)
{
    FileHandle source(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source.IsOpen())
        throw std::system_error(errno, std::generic_category(), path);
    ::posix_fadvise(source.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    std::vector<unsigned char> buffer(kChunk);
    uint32_t sum = 0;
    while (size > 0) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(size, buffer.size()));
        size_t n = ReadSome(source.Get(), buffer.data(), want);
        if (n == 0)
            return false;
        sum = Crc32(sum, buffer.data(), n);
        WriteAllOrThrow(fd, buffer.data(), n);
        size -= n;
    }
    crc = sum;
    return true;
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
