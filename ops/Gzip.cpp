#include "ops/ArchiveFiles.h"
#include "ops/Compress.h"
#include "ops/FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace belfrey {

namespace {

constexpr size_t kGzipBuffer = 256 * 1024;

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

    // Deflates the input and writes whatever comes out to fd.
    void Run(const unsigned char* input, size_t size, int flush, std::vector<unsigned char>& out, int fd)
    {
        m_stream.next_in = const_cast<unsigned char*>(input);
        m_stream.avail_in = static_cast<uInt>(size);
        for (;;) {
            m_stream.next_out = out.data();
            m_stream.avail_out = static_cast<uInt>(out.size());
            int rc = deflate(&m_stream, flush);
            if (rc == Z_STREAM_ERROR)
                throw std::runtime_error("deflate failed");
            WriteAllOrThrow(fd, out.data(), out.size() - m_stream.avail_out);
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

} // namespace

bool GzipFile(const std::string& source, const std::string& target)
{
    FileHandle in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.IsOpen())
        return false;
    // a write-protected file cannot be replaced, also not by root
    if (FileExistsAt(target) && IsReadOnlyFile(target))
        return false;
    FileHandle out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!out.IsOpen())
        return false;
    try {
        ::posix_fadvise(in.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        static const unsigned char header[10] = {0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0};
        WriteAllOrThrow(out.Get(), header, sizeof header);
        GzipDeflater deflater;
        std::vector<unsigned char> input(kGzipBuffer);
        std::vector<unsigned char> output(kGzipBuffer);
        uLong crc = crc32(0L, Z_NULL, 0);
        uint64_t length = 0;
        for (;;) {
            size_t n = ReadSome(in.Get(), input.data(), input.size());
            if (n == 0)
                break;
            crc = crc32(crc, input.data(), static_cast<uInt>(n));
            length += n;
            deflater.Run(input.data(), n, Z_NO_FLUSH, output, out.Get());
        }
        deflater.Run(nullptr, 0, Z_FINISH, output, out.Get());
        unsigned char trailer[8];
        PutLittle32(trailer, static_cast<uint32_t>(crc));
        PutLittle32(trailer + 4, static_cast<uint32_t>(length & 0xFFFFFFFFu));
        WriteAllOrThrow(out.Get(), trailer, sizeof trailer);
        if (::close(out.Release()) != 0)
            throw std::runtime_error("close failed");
        return true;
    } catch (...) {
        // a half-written gzip file would look like a result: leave none
        out.Reset();
        ::unlink(target.c_str());
        return false;
    }
}

} // namespace belfrey
