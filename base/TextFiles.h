// Text files of lines: reading with byte-order-mark detection and every line-end form, writing with CR LF.
#pragma once

#include "base/Text.h"

#include <string>

namespace belfrey {

enum class TextEncoding { Utf8, Utf8Bom, Utf16LE, Utf16BE };

struct TextLines
{
    StringList lines;
    TextEncoding encoding = TextEncoding::Utf8;
};

// Reads a file of lines (byte-order mark selects the encoding; CR LF, LF or CR end a line).
// UTF-8 is kept byte for byte; in UTF-16 an unpaired surrogate or an odd last byte reads as U+FFFD.
// Throws FileError "Unable to open file ..." when the file cannot be read; a named pipe is refused so,
// never waited on.
TextLines LoadLines(const std::string& fileName);
// Writes every line followed by CR LF in the given encoding (with its mark, except plain UTF-8),
// replacing an existing file atomically. Throws FileError "Unable to create file ..." on failure.
// An empty list makes a file of zero bytes. Bytes that are not UTF-8 are written to UTF-16 as U+FFFD.
// A symbolic link's target is rewritten; the old file's permissions are kept; a write-protected file
// (no write bit for anyone, or not writable by the user) is refused with "Permission denied". A device or
// a named pipe with a reader is written into; where no temporary file can be made beside a writable file,
// the file is rewritten in place.
void SaveLines(const StringList& lines, const std::string& fileName, TextEncoding encoding = TextEncoding::Utf8);

// All lines joined, each followed by CR LF.
std::string JoinLines(const StringList& lines);

} // namespace belfrey
