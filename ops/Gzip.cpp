#include "base/FileReplace.h"
#include "ops/ArchiveFiles.h"
#include "ops/Compress.h"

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
    FileHandle in;
    if (OpenForReading(source, in) != 0)
        return false;
    // The compressed file is renamed to its destination afterwards, so a device or a pipe standing in its
    // place is refused rather than written into.
    ReplacePolicy policy;
    policy.specialFiles = ReplacePolicy::SpecialFiles::Refuse;
    policy.failure = ReplacePolicy::Failure::ReturnFalse;
    const auto compress = [&](int out) {
        ::posix_fadvise(in.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        static const unsigned char header[10] = {0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0};
        WriteAllOrThrow(out, header, sizeof header);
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
            deflater.Run(input.data(), n, Z_NO_FLUSH, output, out);
        }
        deflater.Run(nullptr, 0, Z_FINISH, output, out);
        unsigned char trailer[8];
        PutLittle32(trailer, static_cast<uint32_t>(crc));
        PutLittle32(trailer + 4, static_cast<uint32_t>(length & 0xFFFFFFFFu));
        WriteAllOrThrow(out, trailer, sizeof trailer);
        return 0;
    };
    try {
        return ReplaceFile(target, policy, compress);
    } catch (const std::exception&) {
        return false; // the compressor failed: quiet, as every other failure of this command
    }
}

} // namespace belfrey
