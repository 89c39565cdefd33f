// GZIP and LZMA: one file compressed into a gzip file, or packed into the LZMA container.
#pragma once

#include <cstdint>
#include <string>

namespace belfrey {

class Ticker;

// Compresses source into target (created or replaced) as a gzip file: fixed 10-byte header, one raw deflate
// stream, CRC-32 and length trailer. False on any failure, with the target as it was and errno saying why
// (0 when no system call failed).
// A named pipe as the source is refused, never waited on. ticker, when given, has its turn all along, and
// its stop request ends the work within a chunk or two as a failure, with the target as it was.
bool GzipFile(const std::string& source, const std::string& target, Ticker* ticker = nullptr);

// Writes the gzip file for what is read from `in` to `out`: one member whose deflate stream is made of 1 MiB
// chunks compressed independently (libdeflate, level 7), side by side on `threads` threads, and joined in
// order. Threads that cannot be started leave their chunks to the others, or, with none, to the calling
// thread. ticker, when given, has its turn all along (between chunks on one thread; while the calling
// thread waits for the others). Throws on a read or write failure, and WorkStopped once the ticker's stop
// request comes.
void WriteGzip(int in, int out, unsigned threads, Ticker* ticker = nullptr);

// Writes the LZMA container for source at destination: the header with the entry table's size and MD5,
// the table as one LZMA stream, then the file's data as one LZMA stream. A missing source gives the one
// table record with size 0 and the MD5 of empty content, and no data stream. The container replaces the
// destination only once it is complete, so a failed write leaves the destination (which may be the source
// itself) as it was; a device or a named pipe with a reader is written into, never replaced.
// Throws FileError when the destination cannot be replaced or created, or the source cannot be opened (a
// named pipe as the source is refused so, never waited on). ticker, when given, has its turn between the
// blocks the encoder takes; its stop request gives the packing up there, and then this returns false with
// the destination as it was. True once the container is written.
[[nodiscard]] bool WriteLzmaContainer(const std::string& source, const std::string& destination,
                                      Ticker* ticker = nullptr);

// The entry table record's name field: the name cut to 255 bytes (on a character boundary), then only
// as many leading bytes as the name has without surrounding blanks and control characters.
std::string LzmaTableName(const std::string& path);

} // namespace belfrey
