#include "base/FileReplace.h"
#include "ops/ArchiveFiles.h"
#include "ops/Compress.h"
#include "ops/Deflater.h"
#include "ops/Workers.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <libdeflate.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace belfrey {

namespace {

constexpr size_t kGzipBuffer = 256 * 1024;
// A larger file is cut into chunks deflated on all cores, each primed with the 32 KiB before it (all that
// deflate can refer back to), so the chunks cost little compression against one stream.
constexpr size_t kChunkSize = 256 * 1024;
constexpr size_t kDictionarySize = 32 * 1024;
// below this the threads would hardly have a chunk each
constexpr uint64_t kParallelMinimum = 4 * kChunkSize;
// chunks read, deflated and written per round, per thread: memory stays bounded for any file size
constexpr size_t kChunksPerThread = 4;

// gzip's own best: level 9, with the strategy for data such as logs
class GzipDeflater : public Deflater
{
public:
    GzipDeflater()
        : Deflater(9, Z_FILTERED)
    {
    }
};

void PutLittle32(unsigned char* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

struct Chunk
{
    std::vector<unsigned char> input = std::vector<unsigned char>(kChunkSize);
    size_t size = 0;
    std::vector<unsigned char> output;
    uint32_t crc = 0;
};

// One stream on one thread: the data's CRC-32 and length come back through crc and length.
void DeflateSingle(int in, int out, uint32_t& crc, uint64_t& length, Ticker* ticker)
{
    GzipDeflater deflater;
    std::vector<unsigned char> input(kGzipBuffer);
    std::vector<unsigned char> output(kGzipBuffer);
    const auto write = [out](const unsigned char* bytes, size_t count) { WriteAllOrThrow(out, bytes, count); };
    for (;;) {
        if (ticker)
            ticker->Tick();
        size_t n = ReadSome(in, input.data(), input.size());
        if (n == 0)
            break;
        crc = libdeflate_crc32(crc, input.data(), n);
        length += n;
        deflater.Run(input.data(), n, Z_NO_FLUSH, output, write);
    }
    deflater.Run(nullptr, 0, Z_FINISH, output, write);
}

// One deflate stream made of chunks deflated side by side, as pigz makes it. Every chunk but the last ends
// with a full flush, which closes its blocks on a byte boundary with no final-block mark, so the chunks
// joined in order are one valid stream; their CRC-32s combine into the whole file's.
void DeflateParallel(int in, int out, unsigned threads, uint32_t& crc, uint64_t& length, Ticker* ticker)
{
    std::vector<Chunk> chunks(static_cast<size_t>(threads) * kChunksPerThread);
    std::vector<GzipDeflater> deflaters(threads);
    std::vector<std::vector<unsigned char>> buffers(threads, std::vector<unsigned char>(kGzipBuffer));
    // the last 32 KiB of the round before, the dictionary of this round's first chunk
    std::vector<unsigned char> previous;
    // one chunk read ahead, so that the last chunk is known as such when it is deflated
    Chunk ahead;
    ahead.size = ReadSome(in, ahead.input.data(), kChunkSize);
    bool started = false;
    while (ahead.size > 0 || !started) {
        started = true;
        size_t count = 0;
        bool end = false;
        while (count < chunks.size() && !end) {
            std::swap(chunks[count], ahead);
            Chunk& chunk = chunks[count++];
            // a short read is not the end of a file: only a read of nothing is
            while (chunk.size < kChunkSize) {
                size_t n = ReadSome(in, chunk.input.data() + chunk.size, kChunkSize - chunk.size);
                if (n == 0)
                    break;
                chunk.size += n;
            }
            ahead.size = chunk.size == kChunkSize ? ReadSome(in, ahead.input.data(), kChunkSize) : 0;
            end = ahead.size == 0;
        }
        std::atomic<size_t> next {0};
        const auto work = [&](unsigned t) {
            for (size_t i = next++; i < count; i = next++) {
                Chunk& chunk = chunks[i];
                GzipDeflater& deflater = deflaters[t];
                deflater.Reset();
                if (i > 0)
                    deflater.SetDictionary(chunks[i - 1].input.data() + chunks[i - 1].size - kDictionarySize,
                                           kDictionarySize);
                else if (!previous.empty())
                    deflater.SetDictionary(previous.data(), previous.size());
                chunk.crc = libdeflate_crc32(0, chunk.input.data(), chunk.size);
                chunk.output.clear();
                deflater.Run(chunk.input.data(), chunk.size, end && i + 1 == count ? Z_FINISH : Z_FULL_FLUSH,
                             buffers[t], [&](const unsigned char* bytes, size_t n) {
                                 chunk.output.insert(chunk.output.end(), bytes, bytes + n);
                             });
            }
        };
        // Threads that cannot start leave their chunks to those that did, or all of them to this thread.
        RunOnWorkers(threads, work, ticker);
        for (size_t i = 0; i < count; ++i) {
            WriteAllOrThrow(out, chunks[i].output.data(), chunks[i].output.size());
            crc = static_cast<uint32_t>(crc32_combine(crc, chunks[i].crc, static_cast<z_off_t>(chunks[i].size)));
            length += chunks[i].size;
        }
        // every chunk before the last is full, so the last full one holds the whole dictionary
        const Chunk& last = chunks[count - 1];
        if (last.size >= kDictionarySize)
            previous.assign(last.input.begin() + last.size - kDictionarySize, last.input.begin() + last.size);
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
        DeflateParallel(in, out, threads, crc, length, ticker);
    else
        DeflateSingle(in, out, crc, length, ticker);
    unsigned char trailer[8];
    PutLittle32(trailer, crc);
    PutLittle32(trailer + 4, static_cast<uint32_t>(length & 0xFFFFFFFFu));
    WriteAllOrThrow(out, trailer, sizeof trailer);
}

bool GzipFile(const std::string& source, const std::string& target, Ticker* ticker)
{
    FileHandle in;
    if (const int error = OpenForReading(source, in)) {
        errno = error;
        return false;
    }
    // The compressed file is renamed to its destination afterwards, so a device or a pipe standing in its
    // place is refused rather than written into.
    ReplacePolicy policy;
    policy.specialFiles = ReplacePolicy::SpecialFiles::Refuse;
    policy.failure = ReplacePolicy::Failure::ReturnFalse;
    policy.inPlaceFallback = true;
    const auto compress = [&](int out) {
        ::posix_fadvise(in.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        struct stat info
        {
        };
        unsigned threads = std::max(1u, std::thread::hardware_concurrency());
        if (::fstat(in.Get(), &info) != 0 || static_cast<uint64_t>(info.st_size) < kParallelMinimum)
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
