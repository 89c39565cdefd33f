// A raw deflate stream (no zlib or gzip wrapper) through zlib: the ZIP entries too large to be compressed
// whole stream through it.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <vector>
#include <zlib.h>

namespace belfrey {

class Deflater
{
public:
    // level 0 to 9; strategy Z_DEFAULT_STRATEGY, Z_FILTERED, ...
    Deflater(int level, int strategy)
    {
        if (deflateInit2(&m_stream, level, Z_DEFLATED, -MAX_WBITS, 8, strategy) != Z_OK)
            throw std::runtime_error("deflateInit2 failed");
    }
    ~Deflater() { deflateEnd(&m_stream); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Starts a new stream with the same settings.
    void Reset() { deflateReset(&m_stream); }

    // Primes the stream with bytes that come before its input (at most the last 32 KiB are used).
    void SetDictionary(const unsigned char* dictionary, size_t size)
    {
        if (deflateSetDictionary(&m_stream, dictionary, static_cast<uInt>(size)) != Z_OK)
            throw std::runtime_error("deflateSetDictionary failed");
    }

    // Deflates size bytes of input with flush (Z_NO_FLUSH, Z_FULL_FLUSH, Z_FINISH) through the buffer out,
    // handing whatever comes out to sink(bytes, count). size must fit in a zlib count (uInt).
    template <typename Sink>
    void Run(const unsigned char* input, size_t size, int flush, std::vector<unsigned char>& out, Sink&& sink)
    {
        m_stream.next_in = const_cast<unsigned char*>(input);
        m_stream.avail_in = static_cast<uInt>(size);
        for (;;) {
            m_stream.next_out = out.data();
            m_stream.avail_out = static_cast<uInt>(out.size());
            const int rc = deflate(&m_stream, flush);
            if (rc == Z_STREAM_ERROR)
                throw std::runtime_error("deflate failed");
            const size_t produced = out.size() - m_stream.avail_out;
            if (produced > 0)
                sink(out.data(), produced);
            if (flush == Z_FINISH ? rc == Z_STREAM_END : (m_stream.avail_in == 0 && m_stream.avail_out != 0))
                return;
        }
    }

private:
    z_stream m_stream {};
};

} // namespace belfrey
