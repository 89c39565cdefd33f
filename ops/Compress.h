// GZIP and LZMA: one file compressed into a gzip file, or packed into the LZMA container.
#pragma once

#include <cstdint>
#include <string>

namespace belfrey {

// Compresses source into target (created or replaced) as a gzip file: fixed 10-byte header, raw deflate
// at level 9 with Z_FILTERED, CRC-32 and length trailer. False on any failure, with no target left.
bool GzipFile(const std::string& source, const std::string& target);

// Writes the LZMA container for source at destination (replaced): the header with the entry table's
// size and MD5, the table as one LZMA stream, then the file's data as one LZMA stream. A missing source
// gives the one table record with size 0 and the MD5 of empty content, and no data stream.
// Throws FileError when the destination cannot be replaced or created, or the source cannot be opened.
void WriteLzmaContainer(const std::string& source, const std::string& destination);

// The entry table record's name field: the name cut to 255 bytes (on a character boundary), then only
// as many leading bytes as the name has without surrounding blanks and control characters.
std::string LzmaTableName(const std::string& path);

} // namespace belfrey
