#include "base/FileReplace.h"
#include "ops/ArchiveFiles.h"
#include "ops/Compress.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <libdeflate.h>
#include <stdexcept>
#include <sys/stat.h>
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

class GzipDeflater
{
public:
    GzipDeflater()
    {
        if (deflateInit2(&m_stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_FILTERED) != Z_OK)
            throw std::runtime_error("deflateInit2 failed");
    }
    ~GzipDeflater() { deflateEnd(&m_stream); }
    GzipDeflater(const GzipDeflater&) = delete;
    GzipDeflater& operator=(const GzipDeflater&) = delete;

    void Reset() { deflateReset(&m_stream); }

    void SetDictionary(const unsigned char* dictionary, size_t size)
    {
        if (deflateSetDictionary(&m_stream, dictionary, static_cast<uInt>(size)) != Z_OK)
            throw std::runtime_error("deflateSetDictionary failed");
    }

    // Deflates the input and writes whatever comes out to fd.
    void Run(const unsigned char* input, size_t size, int flush, std::vector<unsigned char>& out, int fd)
    {
        Run(input, size, flush, out,
            [fd](const unsigned char* bytes, size_t count) { WriteAllOrThrow(fd, bytes, count); });
    }

    // Deflates the input and hands whatever comes out to sink(bytes, count).
    template <typename Sink>
    void Run(const unsigned char* input, size_t size, int flush, std::vector<unsigned char>& out, Sink&& sink)
    {
        m_stream.next_in = const_cast<unsigned char*>(input);
        m_stream.avail_in = static_cast<uInt>(size);
        for (;;) {
            m_stream.next_out = out.data();
            m_stream.avail_out = static_cast<uInt>(out.size());
            int rc = deflate(&m_stream, flush);
            if (rc == Z_STREAM_ERROR)
                throw std::runtime_error("deflate failed");
            sink(out.data(), out.size() - m_stream.avail_out);
            if (flush == Z_FINISH ? rc == Z_STREAM_END : (m_stream.avail_in == 0 && m_stream.avail_out != 0))
                return;
        }
    }

private:
    z_stream m_stream {};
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
void DeflateSingle(int in, int out, uint32_t& crc, uint64_t& length)
{
    GzipDeflater deflater;
    std::vector<unsigned char> input(kGzipBuffer);
    std::vector<unsigned char> output(kGzipBuffer);
    for (;;) {
        size_t n = ReadSome(in, input.data(), input.size());
        if (n == 0)
            break;
        crc = libdeflate_crc32(crc, input.data(), n);
        length += n;
        deflater.Run(input.data(), n, Z_NO_FLUSH, output, out);
    }
    deflater.Run(nullptr, 0, Z_FINISH, output, out);
}

// One deflate stream made of chunks deflated side by side, as pigz makes it. Every chunk but the last ends
// with a full flush, which closes its blocks on a byte boundary with no final-block mark, so the chunks
// joined in order are one valid stream; their CRC-32s combine into the whole file's.
void DeflateParallel(int in, int out, unsigned threads, uint32_t& crc, uint64_t& length)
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
        std::vector<std::exception_ptr> failures(threads);
        const auto work = [&](unsigned t) {
            try {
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
            } catch (...) {
                failures[t] = std::current_exception();
            }
        };
        std::vector<std::thread> helpers;
        helpers.reserve(threads - 1);
        try {
            for (unsigned t = 1; t < threads; ++t)
                helpers.emplace_back(work, t);
        } catch (const std::exception&) {
            // A helper that cannot start (too many processes, no memory for its stack) leaves its chunks to
            // those that did and to this thread, which takes chunks as they do.
        }
        work(0);
        for (std::thread& helper : helpers)
            helper.join();
        for (const std::exception_ptr& failure : failures)
            if (failure)
                std::rethrow_exception(failure);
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

void WriteGzip(int in, int out, unsigned threads)
{
    static const unsigned char header[10] = {0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0};
    WriteAllOrThrow(out, header, sizeof header);
    uint32_t crc = 0;
    uint64_t length = 0;
    if (threads > 1)
        DeflateParallel(in, out, threads, crc, length);
    else
        DeflateSingle(in, out, crc, length);
    unsigned char trailer[8];
    PutLittle32(trailer, crc);
    PutLittle32(trailer + 4, static_cast<uint32_t>(length & 0xFFFFFFFFu));
    WriteAllOrThrow(out, trailer, sizeof trailer);
}

bool GzipFile(const std::string& source, const std::string& target)
{
    FileHandle in;
    if (OpenForReading(source, in) != 0)
        return false;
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
        WriteGzip(in.Get(), out, threads);
        return 0;
    };
    try {
        return ReplaceFile(target, policy, compress);
    } catch (const std::exception&) {
        return false; // the compressor failed: quiet, as every other failure of this command
    }
}

} // namespace belfrey
