// The ZIP writer fed fuzzed entry names, contents, sizes and times, on one to three compressing threads;
// a small reader here walks the central directory and every local header, inflates each entry and
// compares name, time, CRC and bytes with what was packed.
#include "FuzzSupport.h"
#include "ops/ZipWriter.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads two bytes as a little-endian number. The casts to unsigned char matter where char is
// signed: a byte of 0xff would otherwise widen to -1 and set all the high bits. The shift binds
// tighter than the or, so the bytes 0x50 0x4b give 0x4b50.
uint32_t Get16(const std::string& b, size_t at)
{
    BELFREY_CHECK(at + 2 <= b.size(), "read past the end at " + std::to_string(at));
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

uint32_t Get32(const std::string& b, size_t at)
{
    // Get16 returns an unsigned 32-bit value, so shifting the high half by 16 cannot overflow a
    // signed int.
    return Get16(b, at) | Get16(b, at + 2) << 16;
}

std::string Inflate(const std::string& packed, size_t size)
{
    std::string out(size, '\0');
    z_stream zs {};
    // Negative window bits select raw deflate data without a zlib header or checksum, which is how
    // a ZIP entry holds it.
    BELFREY_CHECK(inflateInit2(&zs, -MAX_WBITS) == Z_OK, "inflateInit2");
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    zs.avail_in = static_cast<uInt>(packed.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    // The output has its full size from the start, so one call with Z_FINISH must reach the end of
    // the stream.
    const int rc = inflate(&zs, Z_FINISH);
    // All three must hold: the stream ended, it filled size exactly, and no packed byte was left
    // over. The result is kept in a variable so that inflateEnd runs before the check.
    const bool whole = rc == Z_STREAM_END && zs.avail_out == 0 && zs.avail_in == 0;
    inflateEnd(&zs);
    BELFREY_CHECK(whole, "entry data does not inflate to its size");
    return out;
}

std::string ReadAll(const std::string& path)
{
    // A file that cannot be opened yields an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Packed
{
    // Holds the entry's name and time as handed to the writer; content stays here to be compared
    // after the archive is read back.
    belfrey::ZipSource source;
    std::string content;
};

// A content that deflate sometimes shrinks and sometimes does not.
std::string Content(FuzzedDataProvider& input)
{
    // mostly small, so that many archives are tried; now and then past the compressor's read chunk
    const size_t size = input.ConsumeIntegralInRange<size_t>(0, input.ConsumeBool() ? 300000 : 2048);
    const std::string seed = input.ConsumeRandomLengthString(64);
    std::string content;
    content.reserve(size);
    // The noise depends only on the size and the seed's length, so the same fuzz input rebuilds
    // the same bytes.
    uint32_t state = static_cast<uint32_t>(size) * 2654435761u + static_cast<uint32_t>(seed.size());
    const bool noisy = input.ConsumeBool();
    while (content.size() < size) {
        state = state * 1664525u + 1013904223u;
        // Noise takes the top byte, as the low bits of such a generator repeat quickly. Otherwise
        // the seed repeats: "abc" at size 7 gives "abcabca". Testing for an empty seed first also
        // avoids a modulo by zero.
        content += noisy || seed.empty() ? static_cast<char>(state >> 24) : seed[content.size() % seed.size()];
    }
    return content;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string folder = belfrey::fuzz::ScratchFolder();
    const std::string archive = folder + "/out.zip";
    std::vector<Packed> packed(input.ConsumeIntegralInRange(0, 8));
    std::vector<belfrey::ZipSource> sources;
    for (size_t i = 0; i < packed.size(); ++i) {
        Packed& entry = packed[i];
        entry.content = Content(input);
        const std::string path = folder + "/source" + std::to_string(i);
        {
            // The inner block closes the stream, so the content is flushed to disk before the path
            // is described.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << entry.content;
        }
        // Names may repeat between entries. That does no harm, since the check below goes by
        // position and not by name.
        std::string name = input.ConsumeRandomLengthString(300);
        if (name.empty())
            name = "n";
        BELFREY_CHECK(belfrey::DescribeZipSource(path, name, entry.source), path);
        // Set after DescribeZipSource, replacing whatever time it stored, and before the copy into
        // sources, so both copies agree.
        entry.source.modified = input.ConsumeIntegralInRange<int64_t>(-(int64_t(1) << 40), int64_t(1) << 40);
        sources.push_back(entry.source);
    }
    const unsigned workers = input.ConsumeIntegralInRange(1u, 3u);
    belfrey::WriteZipArchive(archive, sources, workers);

    const std::string zip = ReadAll(archive);
    if (sources.empty()) {
        // With no entries an absent or zero-length file is expected, not a lone end record.
        BELFREY_CHECK(zip.empty(), "an archive without entries is not empty");
        return 0;
    }
    // 22 bytes is an end record without a comment; the check also keeps the subtraction below from
    // wrapping.
    BELFREY_CHECK(zip.size() >= 22, "no end record");
    const size_t end = zip.size() - 22;
    BELFREY_CHECK(Get32(zip, end) == 0x06054b50, "no end record at the end");
    BELFREY_CHECK(Get16(zip, end + 8) == sources.size() && Get16(zip, end + 10) == sources.size(), "entry count");
    size_t central = Get32(zip, end + 16);
    // Offset plus size must land exactly on the end record, so nothing may lie between the two.
    BELFREY_CHECK(central + Get32(zip, end + 12) == end, "central directory does not end at the end record");
    for (const Packed& entry : packed) {
        const std::string& name = entry.source.name;
        const std::string context = belfrey::fuzz::Printable(name);
        BELFREY_CHECK(Get32(zip, central) == 0x02014b50, "central header " + context);
        const uint32_t method = Get16(zip, central + 10);
        const uint32_t dosTime = Get32(zip, central + 12);
        const uint32_t crc = Get32(zip, central + 16);
        const uint32_t compressed = Get32(zip, central + 20);
        const uint32_t original = Get32(zip, central + 24);
        const size_t nameLength = Get16(zip, central + 28);
        const size_t extraLength = Get16(zip, central + 30);
        const size_t commentLength = Get16(zip, central + 32);
        const size_t local = Get32(zip, central + 42);
        // Reading the field at 42 already proved that 46 bytes are there, so compare starts within
        // the string.
        BELFREY_CHECK(zip.compare(central + 46, nameLength, name) == 0 && nameLength == name.size(), context);
        BELFREY_CHECK(dosTime == belfrey::DosDateTime(entry.source.modified), context);
        BELFREY_CHECK(original == entry.content.size(), context);
        BELFREY_CHECK(crc
                          == crc32(0, reinterpret_cast<const Bytef*>(entry.content.data()),
                                   static_cast<uInt>(entry.content.size())),
                      context);
        // Sizes and CRC must already stand in the local header, so an entry that left them to a
        // trailing descriptor would fail here.
        BELFREY_CHECK(Get32(zip, local) == 0x04034b50 && Get16(zip, local + 8) == method
                          && Get32(zip, local + 14) == crc && Get32(zip, local + 18) == compressed
                          && Get32(zip, local + 22) == original && Get16(zip, local + 26) == name.size()
                          && zip.compare(local + 30, name.size(), name) == 0,
                      "local header " + context);
        // The local header has its own extra field length, which need not equal the central one.
        const size_t at = local + 30 + name.size() + Get16(zip, local + 28);
        BELFREY_CHECK(at + compressed <= central, "entry data runs into the central directory " + context);
        const std::string bytes = zip.substr(at, compressed);
        BELFREY_CHECK(method == 0 || method == 8, context);
        BELFREY_CHECK((method == 0 ? bytes : Inflate(bytes, original)) == entry.content, "content " + context);
        // 46 fixed bytes plus the three variable parts: a 5-byte name with no extra field or
        // comment advances by 51.
        central += 46 + nameLength + extraLength + commentLength;
    }
    BELFREY_CHECK(central == end, "central directory holds more than the entries");
    return 0;
}
