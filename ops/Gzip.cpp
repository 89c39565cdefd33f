#include "base/FileReplace.h"
#include "ops/ArchiveFiles.h"
#include "ops/Compress.h"
#include "ops/DeflateProbe.h"
#include "ops/Workers.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <iterator>
#include <libdeflate.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace belfrey {

namespace {

// The file is cut into chunks that libdeflate compresses independently, side by side on all cores, and the
// chunks are joined into the one deflate stream of a single gzip member. Level 7 on 1 MiB chunks makes a
// service's log about 5 % smaller than gzip -9 in well under half its processor time (only text that is
// mostly random digits comes out up to 2 % larger); the levels above cost twice the time or more for a few
// percent, and smaller chunks lose more at each cut than they gain in balance between the threads.
constexpr int kLevel = 7;
constexpr size_t kChunkSize = 1024 * 1024;
// a smaller file is one chunk, on the calling thread
constexpr uint64_t kParallelMinimum = 2 * kChunkSize;
// the reader may run this many chunks ahead of the writer, per thread: memory stays bounded for any size
constexpr size_t kChunksAheadPerThread = 2;
// the walk over a finished stream reads whole words: its buffer has this many zero bytes past the end
constexpr size_t kReadPadding = 8;

void PutLittle32(unsigned char* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Where a complete deflate stream's last block starts and where the stream ends, in bits from its start.
struct StreamEnd
{
    uint64_t finalBlock = 0;
    uint64_t end = 0;
};

// Walks the blocks of a complete deflate stream (as libdeflate writes it) without expanding it: libdeflate
// tells only the byte length of what it wrote, and joining streams needs the bit where each one ends.
// The buffer must hold kReadPadding zero bytes past size. Throws on a stream that is not well formed.
class BlockWalker
{
public:
    StreamEnd Walk(const unsigned char* data, size_t size)
    {
        m_data = data;
        m_bits = static_cast<uint64_t>(size) * 8;
        m_at = 0;
        for (;;) {
            const uint64_t header = m_at;
            const unsigned final = Take(1);
            const unsigned type = Take(2);
            if (type == 0)
                SkipStored();
            else if (type == 1)
                SkipCodes(FixedTables());
            else if (type == 2)
                SkipCodes(ReadDynamicTables());
            else
                Fail();
            if (m_at > m_bits)
                Fail();
            if (final)
                return {header, m_at};
        }
    }

private:
    static constexpr unsigned kMaxCodeLength = 15;
    // codes up to this long are found with one look-up in a table small enough to stay in the cache;
    // the longer ones, rare, bit by bit
    static constexpr unsigned kFastBits = 10;
    struct Table
    {
        // one entry per possible next kFastBits bits: the symbol << 4 | its code's length (0: a longer code)
        uint16_t fast[1u << kFastBits] = {};
        // the canonical code: how many codes of each length, and the symbols in code order
        uint16_t perLength[kMaxCodeLength + 1] = {};
        uint16_t symbols[288] = {};
    };
    struct Tables
    {
        Table literals;
        Table distances;
    };

    [[noreturn]] static void Fail() { throw std::runtime_error("deflate stream is not well formed"); }

    uint64_t Peek() const
    {
        if (m_at > m_bits)
            Fail();
        uint64_t word;
        std::memcpy(&word, m_data + m_at / 8, sizeof word); // little-endian, as deflate's bit order
        return word >> (m_at % 8);
    }
    unsigned Take(unsigned count)
    {
        const auto value = static_cast<unsigned>(Peek() & ((uint64_t(1) << count) - 1));
        m_at += count;
        return value;
    }
    unsigned Decode(const Table& table)
    {
        const uint64_t bits = Peek();
        const uint16_t entry = table.fast[bits & ((1u << kFastBits) - 1)];
        if (entry != 0) {
            m_at += entry & 15;
            return entry >> 4;
        }
        // a longer code, read one bit at a time (codes are sent from their first bit)
        unsigned code = 0;
        unsigned first = 0;
        unsigned index = 0;
        for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
            code |= static_cast<unsigned>(bits >> (length - 1)) & 1u;
            const unsigned count = table.perLength[length];
            if (code - first < count) {
                m_at += length;
                return table.symbols[index + code - first];
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        Fail(); // no code of any length
    }

    // The canonical code of these lengths; the fast entries with their bits reversed, as deflate sends them.
    static void Build(const uint8_t* lengths, unsigned count, Table& table)
    {
        std::fill(std::begin(table.fast), std::end(table.fast), 0);
        std::fill(std::begin(table.perLength), std::end(table.perLength), 0);
        for (unsigned i = 0; i < count; ++i)
            ++table.perLength[lengths[i]];
        table.perLength[0] = 0;
        unsigned offset[kMaxCodeLength + 2] = {};
        unsigned next[kMaxCodeLength + 1] = {};
        unsigned code = 0;
        for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
            offset[length + 1] = offset[length] + table.perLength[length];
            code = (code + table.perLength[length - 1]) << 1;
            next[length] = code;
        }
        for (unsigned symbol = 0; symbol < count; ++symbol) {
            const unsigned length = lengths[symbol];
            if (length == 0)
                continue;
            table.symbols[offset[length]++] = static_cast<uint16_t>(symbol);
            const unsigned value = next[length]++;
            if (value >= (1u << length))
                Fail(); // more codes than the lengths allow
            if (length > kFastBits)
                continue;
            unsigned reversed = 0;
            for (unsigned b = 0; b < length; ++b)
                reversed |= ((value >> b) & 1u) << (length - 1 - b);
            const auto entry = static_cast<uint16_t>(symbol << 4 | length);
            for (unsigned at = reversed; at < (1u << kFastBits); at += 1u << length)
                table.fast[at] = entry;
        }
    }

    const Tables& FixedTables()
    {
        if (!m_fixed) {
            m_fixed = std::make_unique<Tables>();
            uint8_t lengths[288];
            std::fill(lengths, lengths + 144, 8);
            std::fill(lengths + 144, lengths + 256, 9);
            std::fill(lengths + 256, lengths + 280, 7);
            std::fill(lengths + 280, lengths + 288, 8);
            Build(lengths, 288, m_fixed->literals);
            uint8_t distances[30];
            std::fill(distances, distances + 30, 5);
            Build(distances, 30, m_fixed->distances);
        }
        return *m_fixed;
    }

    const Tables& ReadDynamicTables()
    {
        static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        const unsigned literalCount = Take(5) + 257;
        const unsigned distanceCount = Take(5) + 1;
        const unsigned lengthCodeCount = Take(4) + 4;
        if (literalCount > 286 || distanceCount > 30)
            Fail();
        uint8_t lengthCodeLengths[19] = {};
        for (unsigned i = 0; i < lengthCodeCount; ++i)
            lengthCodeLengths[order[i]] = static_cast<uint8_t>(Take(3));
        Build(lengthCodeLengths, 19, m_dynamic.literals);
        uint8_t lengths[286 + 30] = {};
        const unsigned total = literalCount + distanceCount;
        for (unsigned i = 0; i < total;) {
            const unsigned symbol = Decode(m_dynamic.literals);
            if (symbol < 16) {
                lengths[i++] = static_cast<uint8_t>(symbol);
                continue;
            }
            unsigned repeat = 0;
            uint8_t value = 0;
            if (symbol == 16) {
                if (i == 0)
                    Fail();
                value = lengths[i - 1];
                repeat = 3 + Take(2);
            } else if (symbol == 17) {
                repeat = 3 + Take(3);
            } else {
                repeat = 11 + Take(7);
            }
            if (i + repeat > total)
                Fail();
            std::fill(lengths + i, lengths + i + repeat, value);
            i += repeat;
        }
        if (lengths[256] == 0)
            Fail(); // no end of block
        Build(lengths, literalCount, m_dynamic.literals);
        Build(lengths + literalCount, distanceCount, m_dynamic.distances);
        return m_dynamic;
    }

    void SkipStored()
    {
        m_at = (m_at + 7) / 8 * 8;
        const unsigned length = Take(16);
        if (Take(16) != (~length & 0xFFFFu))
            Fail();
        m_at += uint64_t(length) * 8;
    }

    void SkipCodes(const Tables& tables)
    {
        static const uint8_t lengthExtra[29]
            = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static const uint8_t distanceExtra[30]
            = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        for (;;) {
            const unsigned symbol = Decode(tables.literals);
            if (symbol < 256)
                continue;
            if (symbol == 256)
                return;
            if (symbol - 257 >= 29)
                Fail();
            m_at += lengthExtra[symbol - 257];
            const unsigned distance = Decode(tables.distances);
            if (distance >= 30)
                Fail();
            m_at += distanceExtra[distance];
        }
    }

    const unsigned char* m_data = nullptr;
    uint64_t m_bits = 0;
    uint64_t m_at = 0;
    Tables m_dynamic;
    std::unique_ptr<Tables> m_fixed;
};

struct CompressorDeleter
{
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// What one thread needs to compress chunks: its own compressor and walker.
class ChunkCompressor
{
public:
    ChunkCompressor()
        : m_compressor(libdeflate_alloc_compressor(kLevel))
        , m_storer(libdeflate_alloc_compressor(0))
    {
        if (!m_compressor || !m_storer)
            throw std::bad_alloc();
    }

    struct Chunk
    {
        std::vector<unsigned char> input;
        size_t size = 0;
        std::vector<unsigned char> output;
        size_t outputSize = 0;
        StreamEnd end;
        uint32_t crc = 0;
    };

    void Compress(Chunk& chunk)
    {
        chunk.crc = libdeflate_crc32(0, chunk.input.data(), chunk.size);
        // bytes that deflate cannot shrink go into stored blocks at once: deflate would take as long as on
        // text to end with the same blocks
        libdeflate_compressor* compressor
            = DeflateCannotShrink(chunk.input.data(), chunk.size) ? m_storer.get() : m_compressor.get();
        const size_t bound = libdeflate_deflate_compress_bound(compressor, chunk.size);
        chunk.output.resize(bound + kReadPadding);
        chunk.outputSize
            = libdeflate_deflate_compress(compressor, chunk.input.data(), chunk.size, chunk.output.data(), bound);
        if (chunk.outputSize == 0)
            throw std::runtime_error("libdeflate could not compress a chunk");
        std::fill_n(chunk.output.begin() + static_cast<ptrdiff_t>(chunk.outputSize), kReadPadding, 0);
        chunk.end = m_walker.Walk(chunk.output.data(), chunk.outputSize);
        if ((chunk.end.end + 7) / 8 != chunk.outputSize)
            throw std::runtime_error("deflate stream does not end where it was written");
    }

private:
    std::unique_ptr<libdeflate_compressor, CompressorDeleter> m_compressor;
    std::unique_ptr<libdeflate_compressor, CompressorDeleter> m_storer; // stored blocks only
    BlockWalker m_walker;
};

using Chunk = ChunkCompressor::Chunk;

// Writes one chunk's stream. A chunk with more after it loses its final-block mark and ends with an empty
// stored block, which brings the next chunk's stream to a byte boundary, as a sync flush does.
void WriteChunk(int out, Chunk& chunk, bool last, uint32_t& crc, uint64_t& length)
{
    if (!last) {
        chunk.output[chunk.end.finalBlock / 8] &= static_cast<unsigned char>(~(1u << (chunk.end.finalBlock % 8)));
        // the zero bits after the stream's end make the empty block's 3-bit header when three are left
        const unsigned left = static_cast<unsigned>((8 - chunk.end.end % 8) % 8);
        static const unsigned char emptyStored[5] = {0, 0, 0, 0xFF, 0xFF};
        const size_t extra = left >= 3 ? 4 : 5;
        std::memcpy(chunk.output.data() + chunk.outputSize, emptyStored + 5 - extra, extra);
        chunk.outputSize += extra;
    }
    WriteAllOrThrow(out, chunk.output.data(), chunk.outputSize);
    crc = static_cast<uint32_t>(crc32_combine(crc, chunk.crc, static_cast<z_off_t>(chunk.size)));
    length += chunk.size;
}

// Fills the chunk from in; a short read is not the end of a file, only a read of nothing is.
void ReadChunk(int in, Chunk& chunk)
{
    chunk.input.resize(kChunkSize);
    chunk.size = 0;
    while (chunk.size < kChunkSize) {
        const size_t n = ReadSome(in, chunk.input.data() + chunk.size, kChunkSize - chunk.size);
        if (n == 0)
            break;
        chunk.size += n;
    }
}

// One thread: chunk after chunk, the interface's turn between them.
void CompressOnThisThread(int in, int out, uint32_t& crc, uint64_t& length, Ticker* ticker)
{
    ChunkCompressor compressor;
    Chunk current;
    Chunk next;
    ReadChunk(in, current);
    for (;;) {
        if (ticker) {
            ticker->Tick();
            ticker->ThrowIfStopRequested();
        }
        compressor.Compress(current);
        next.size = 0;
        if (current.size == kChunkSize)
            ReadChunk(in, next);
        const bool last = next.size == 0;
        WriteChunk(out, current, last, crc, length);
        if (last)
            return;
        std::swap(current, next);
    }
}

// The calling thread reads the chunks in order and writes them out in order while the workers compress
// whichever is next; the interface has its turn while it waits, and a stop request ends the wait, after
// which the workers end with the chunk in their hands.
void CompressOnWorkers(int in, int out, unsigned threads, uint32_t& crc, uint64_t& length, Ticker* ticker)
{
    struct Slot
    {
        Chunk chunk;
        bool compressed = false;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::unique_ptr<Slot>> window; // in file order: the oldest is written first
    std::vector<std::unique_ptr<Slot>> spare;
    size_t handedOut = 0; // window[handedOut..] wait for a worker
    bool finished = false;
    const size_t limit = static_cast<size_t>(threads) * kChunksAheadPerThread + 1;

    Workers workers(threads, [&](unsigned) {
        ChunkCompressor compressor;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return finished || handedOut < window.size(); });
            if (finished || handedOut == window.size())
                return;
            Slot& slot = *window[handedOut++];
            lock.unlock();
            try {
                compressor.Compress(slot.chunk);
            } catch (...) {
                lock.lock();
                finished = true;
                changed.notify_all();
                throw;
            }
            lock.lock();
            slot.compressed = true;
            changed.notify_all();
        }
    });
    if (workers.Count() == 0) {
        CompressOnThisThread(in, out, crc, length, ticker);
        return;
    }
    // the workers are told to end however this ends, so that their wait returns
    struct Finish
    {
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& finished;
        ~Finish()
        {
            std::lock_guard<std::mutex> lock(mutex);
            finished = true;
            changed.notify_all();
        }
    } finish {mutex, changed, finished};

    bool atEnd = false;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        // read ahead while there is room; the chunk after the oldest tells whether the oldest is the last
        while (!atEnd && window.size() < limit) {
            std::unique_ptr<Slot> slot;
            if (spare.empty()) {
                slot = std::make_unique<Slot>();
            } else {
                slot = std::move(spare.back());
                spare.pop_back();
            }
            lock.unlock();
            ReadChunk(in, slot->chunk);
            slot->compressed = false;
            lock.lock();
            // an empty file is one empty chunk; otherwise a read of nothing is only the end
            if (slot->chunk.size == 0 && !window.empty()) {
                atEnd = true;
                spare.push_back(std::move(slot));
                break;
            }
            atEnd = slot->chunk.size < kChunkSize;
            window.push_back(std::move(slot));
            changed.notify_all();
        }
        workers.WaitUntil(
            lock, changed, [&] { return window.front()->compressed; }, ticker);
        std::unique_ptr<Slot> oldest = std::move(window.front());
        window.pop_front();
        --handedOut;
        lock.unlock();
        const bool last = atEnd && window.empty();
        WriteChunk(out, oldest->chunk, last, crc, length);
        lock.lock();
        if (last)
            return;
        spare.push_back(std::move(oldest));
    }
}

} // namespace

void WriteGzip(int in, int out, unsigned threads, Ticker* ticker)
{
    static const unsigned char header[10] = {0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0};
    WriteAllOrThrow(out, header, sizeof header);
    uint32_t crc = 0;
    uint64_t length = 0;
    if (threads > 1)
        CompressOnWorkers(in, out, threads, crc, length, ticker);
    else
        CompressOnThisThread(in, out, crc, length, ticker);
    unsigned char trailer[8];
    PutLittle32(trailer, crc);
    PutLittle32(trailer + 4, static_cast<uint32_t>(length & 0xFFFFFFFFu));
    WriteAllOrThrow(out, trailer, sizeof trailer);
}

bool GzipFile(const std::string& source, const std::string& target, Ticker* ticker)
{
    FileHandle in;
    struct stat info;
    if (const int error = OpenForReading(source, in, &info)) {
        errno = error;
        return false;
    }
    // The compressed file is renamed to its destination afterwards, so a device or a pipe standing in its
    // place is refused rather than written into. A new archive is as private as its source, as gzip makes
    // it; write protection is left out, so that the next run can replace it.
    ReplacePolicy policy;
    policy.specialFiles = ReplacePolicy::SpecialFiles::Refuse;
    policy.failure = ReplacePolicy::Failure::ReturnFalse;
    policy.inPlaceFallback = true;
    policy.durable = true;
    policy.newFileMode = (info.st_mode & 0777) | S_IWUSR;
    const auto compress = [&](int out) {
        ::posix_fadvise(in.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        unsigned threads = std::max(1u, std::thread::hardware_concurrency());
        if (static_cast<uint64_t>(info.st_size) < kParallelMinimum)
            threads = 1;
        WriteGzip(in.Get(), out, threads, ticker);
        return 0;
    };
    try {
        return ReplaceFile(target, policy, compress);
    } catch (const std::system_error& failure) {
        errno = failure.code().value(); // the reason, for whoever keeps a record of the failure
        return false;
    } catch (const std::exception&) {
        errno = 0;
        return false; // the compressor failed: quiet, as every other failure of this command
    }
}

} // namespace belfrey
