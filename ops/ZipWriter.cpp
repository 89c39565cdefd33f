/*
 * Builds a ZIP archive in one forward pass over its sources. ReplaceFile supplies the descriptor,
 * WriteEntries takes finished entries from a ParallelCompressor in list order, and WriteEntry puts
 * out a local header and then the data. The central directory grows in a string meanwhile and
 * follows the last entry, then the end records. ArchiveOutput's running offset supplies the
 * positions recorded there, so bytes that bypass its buffer have to be flushed for beforehand and
 * counted afterwards. Values too big for the classic fields are replaced by all-ones markers and
 * repeated in ZIP64 structures.
 */
#include "ops/ZipWriter.h"

#include "base/FileHandle.h"
#include "base/FileReplace.h"
#include "base/Text.h"
#include "ops/ArchiveFiles.h"
#include "ops/Ticker.h"
#include "ops/ZipCompressor.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace belfrey {

namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kZip64EndSignature = 0x06064B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr uint16_t kVersionNeeded = 20;
constexpr uint16_t kVersionNeededZip64 = 45;
constexpr uint16_t kVersionMadeBy = 3 * 256 + 20; // Unix host, so that the mode bits are honoured
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
constexpr uint32_t kDosReadOnly = 0x01;
constexpr uint32_t kDosArchive = 0x20;
constexpr uint64_t kMax32 = 0xFFFFFFFF;
constexpr uint64_t kMax16 = 0xFFFF;
constexpr size_t kOutputBuffer = 1024 * 1024;

// Little-endian, low byte first: 0x0102 gives 02 01. Higher bits are dropped, so a caller that
// needs a ZIP64 marker must choose it before calling.
void Put16(std::string& out, uint64_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string& out, uint64_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, (value >> 16) & 0xFFFF);
}

void Put64(std::string& out, uint64_t value)
{
    Put32(out, value & kMax32);
    Put32(out, value >> 32);
}

// The archive file with a write buffer; knows the offset of the next byte.
class ArchiveOutput
{
public:
    explicit ArchiveOutput(int fd)
        : m_fd(fd)
        , m_writer(fd, kOutputBuffer)
    {
    }

    // Counts bytes accepted, including those still in the buffer, so it may run ahead of what the
    // descriptor has received.
    uint64_t Offset() const { return m_offset; }

    void Write(const void* data, size_t size)
    {
        m_writer.Put(data, size);
        if (const int error = m_writer.Error())
            throw std::system_error(error, std::generic_category(), "write");
        // Reached only once the error check has passed, so a failed write does not move the
        // offset.
        m_offset += size;
    }
    void Write(const std::string& bytes) { Write(bytes.data(), bytes.size()); }

    // Direct writes to the descriptor after this must add their size with Advance.
    void Flush()
    {
        if (const int error = m_writer.Flush())
            throw std::system_error(error, std::generic_category(), "write");
    }
    void Advance(uint64_t size) { m_offset += size; }
    int Descriptor() const { return m_fd; }

private:
    int m_fd;
    BufferedWriter m_writer;
    uint64_t m_offset = 0;
};

struct EntryRecord
{
    uint16_t method = kStored;
    uint32_t crc = 0;
    uint64_t size = 0;
    uint64_t compressedSize = 0;
    uint64_t localOffset = 0;
};

// Uses >= because 0xFFFFFFFF itself is the marker for "see the ZIP64 field"; a file of exactly
// that size could not be told from the marker. One large size moves both: 5 GiB deflated to 1 GiB
// puts both in the extra field.
bool SizesNeedZip64(const EntryRecord& r)
{
    return r.size >= kMax32 || r.compressedSize >= kMax32;
}

std::string LocalHeader(const ZipSource& source, const EntryRecord& r, uint32_t dosDateTime)
{
    bool zip64Sizes = SizesNeedZip64(r);
    // A distant offset raises only the version here; the offset itself is stored in the central
    // record alone.
    bool zip64 = zip64Sizes || r.localOffset >= kMax32;
    std::string h;
    Put32(h, kLocalHeaderSignature);
    Put16(h, zip64 ? kVersionNeededZip64 : kVersionNeeded);
    Put16(h, 0); // flags: sizes are known before the header is written, so no data descriptor
    Put16(h, r.method);
    Put32(h, dosDateTime);
    Put32(h, r.crc);
    Put32(h, zip64Sizes ? kMax32 : r.compressedSize);
    Put32(h, zip64Sizes ? kMax32 : r.size);
    Put16(h, source.name.size());
    // 20 is the 4-byte extra header (id and length) plus two 8-byte sizes, matching what is
    // appended after the name.
    Put16(h, zip64Sizes ? 20 : 0);
    h += source.name;
    if (zip64Sizes) {
        Put16(h, 0x0001);
        Put16(h, 16);
        // ZIP64 order is size, then compressed size, the reverse of the 32-bit fields above.
        Put64(h, r.size);
        Put64(h, r.compressedSize);
    }
    return h;
}

void AppendCentralRecord(std::string& central, const ZipSource& source, const EntryRecord& r, uint32_t dosDateTime)
{
    bool zip64Sizes = SizesNeedZip64(r);
    bool zip64Offset = r.localOffset >= kMax32;
    std::string extra;
    // Unlike the local header, the extra field here holds just the values whose 32-bit field
    // carries a marker. A small entry at offset 5,000,000,000 gets an 8-byte payload with the
    // offset alone; with large sizes too it is 24 bytes, sizes first.
    if (zip64Sizes || zip64Offset) {
        Put16(extra, 0x0001);
        Put16(extra, (zip64Sizes ? 16 : 0) + (zip64Offset ? 8 : 0));
        if (zip64Sizes) {
            Put64(extra, r.size);
            Put64(extra, r.compressedSize);
        }
        if (zip64Offset)
            Put64(extra, r.localOffset);
    }
    // A regular file with mode 0644 has st_mode 0x81A4, which gives 0x81A40020, or 0x81A40021 when
    // read-only.
    uint32_t attributes = (source.mode & 0xFFFF) << 16 | kDosArchive | (source.readOnly ? kDosReadOnly : 0);
    Put32(central, kCentralHeaderSignature);
    Put16(central, kVersionMadeBy);
    Put16(central, extra.empty() ? kVersionNeeded : kVersionNeededZip64);
    Put16(central, 0);
    Put16(central, r.method);
    Put32(central, dosDateTime);
    Put32(central, r.crc);
    Put32(central, zip64Sizes ? kMax32 : r.compressedSize);
    Put32(central, zip64Sizes ? kMax32 : r.size);
    Put16(central, source.name.size());
    Put16(central, extra.size());
    Put16(central, 0); // comment
    Put16(central, 0); // disk
    Put16(central, 0); // internal attributes
    Put32(central, attributes);
    Put32(central, zip64Offset ? kMax32 : r.localOffset);
    central += source.name;
    central += extra;
}

std::string EndRecords(uint64_t entries, uint64_t centralOffset, uint64_t centralSize)
{
    std::string end;
    if (entries >= kMax16 || centralOffset >= kMax32 || centralSize >= kMax32) {
        // The ZIP64 end record directly follows the central directory; the locator needs this
        // position to point back to it.
        uint64_t zip64EndOffset = centralOffset + centralSize;
        Put32(end, kZip64EndSignature);
        // Length of the record after this field: 2 + 2 + 4 + 4 + 4 * 8 = 44. It has to change if
        // fields are added.
        Put64(end, 44);
        Put16(end, kVersionMadeBy);
        Put16(end, kVersionNeededZip64);
        Put32(end, 0);
        Put32(end, 0);
        Put64(end, entries);
        Put64(end, entries);
        Put64(end, centralSize);
        Put64(end, centralOffset);
        Put32(end, kZip64LocatorSignature);
        Put32(end, 0);
        Put64(end, zip64EndOffset);
        Put32(end, 1);
    }
    Put32(end, kEndSignature);
    Put16(end, 0);
    Put16(end, 0);
    // Each field is capped separately: with 70,000 entries in a small archive the count reads
    // 65535, while size and offset keep their true values.
    Put16(end, std::min(entries, kMax16));
    Put16(end, std::min(entries, kMax16));
    Put32(end, std::min(centralSize, kMax32));
    Put32(end, std::min(centralOffset, kMax32));
    Put16(end, 0);
    return end;
}

// Writes one entry and adds its central directory record. A stop request ends the long inflating of an
// entry held deflated.
void WriteEntry(ArchiveOutput& out, const ZipSource& source, CompressedEntry& entry, std::string& central,
                const StopRequest* stop)
{
    EntryRecord r;
    // StoredFromDeflate counts as stored, since its bytes are inflated before they reach the
    // archive.
    r.method = entry.kind == CompressedEntry::Kind::Deflated ? kDeflated : kStored;
    r.crc = entry.crc;
    r.size = entry.size;
    r.compressedSize = entry.compressedSize;
    // Must be read before the header is written: the central record points to the header's first
    // byte.
    r.localOffset = out.Offset();
    uint32_t dosDateTime = DosDateTime(source.modified);
    std::string header = LocalHeader(source, r, dosDateTime);
    out.Write(header);
    switch (entry.kind) {
    case CompressedEntry::Kind::Deflated:
    case CompressedEntry::Kind::Stored:
        out.Write(entry.data.data(), entry.data.size());
        if (entry.spill.IsOpen()) {
            // The spill continues where data stops: 10 MB held with 4 MB in data leaves 6 MB to
            // copy.
            uint64_t rest = entry.heldSize - entry.data.size();
            // The copy goes straight to the descriptor, so the buffered header and data must get
            // there first or they would land behind the spilled bytes. Without the Advance, every
            // later offset would be too small.
            out.Flush();
            CopyFromStart(entry.spill.Get(), out.Descriptor(), rest);
            out.Advance(rest);
        }
        break;
    case CompressedEntry::Kind::StoredFromDeflate:
        // The inflated pieces go through the buffer, which keeps the offset right without Flush or
        // Advance. A size or CRC mismatch throws out of here and abandons the archive, as the
        // header has already been written.
        InflateHeldEntry(entry, [&out, stop](const unsigned char* bytes, size_t count) {
            ThrowIfStopRequested(stop);
            out.Write(bytes, count);
        });
        break;
    default:
        // WriteEntries filters out the other kinds before calling.
        throw std::logic_error("entry without data");
    }
    AppendCentralRecord(central, source, r, dosDateTime);
}

// Writes one entry per source into the archive file fd, in order, and completes the archive; with no
// entries it stays empty. A source that cannot be read whole is left out and the others go on; the first
// such failure is returned once the archive is complete. Failures to make or write the archive throw, and
// so does WorkStopped once the ticker's stop request comes.
std::exception_ptr WriteEntries(int fd, const std::string& tempFolder, const std::vector<ZipSource>& sources,
                                unsigned workers, Ticker* ticker)
{
    if (sources.empty())
        return nullptr;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        throw std::system_error(errno, std::generic_category(), "archive");
    // Identifies the file behind fd, not the one at the archive's name; the two differ while a
    // temporary file is being written.
    FileIdentity self {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    ArchiveOutput out(fd);
    std::string central;
    uint64_t entries = 0;
    std::exception_ptr unreadable;
    const StopRequest* stop = ticker ? ticker->Stop() : nullptr;
    {
        ParallelCompressor compressor(sources, workers, tempFolder, self, stop);
        for (size_t i = 0; i < sources.size(); ++i) {
            CompressedEntry entry = compressor.Take(i, ticker);
            // Skipped and unreadable entries leave no bytes, central record or count behind, yet
            // the index still advances, as Take requires.
            if (entry.kind == CompressedEntry::Kind::Skipped)
                continue;
            if (entry.kind == CompressedEntry::Kind::Failed)
                std::rethrow_exception(entry.error);
            if (entry.kind == CompressedEntry::Kind::Unreadable) {
                if (!unreadable)
                    unreadable = entry.error;
                continue;
            }
            WriteEntry(out, sources[i], entry, central, stop);
            ++entries;
        }
    }
    if (entries > 0) {
        // Taken before the central directory is written, since this is where it starts.
        uint64_t centralOffset = out.Offset();
        out.Write(central);
        out.Write(EndRecords(entries, centralOffset, central.size()));
        out.Flush();
    }
    return unreadable;
}

} // namespace

bool DescribeZipSource(const std::string& path, const std::string& name, ZipSource& source)
{
    struct stat st
    {
    };
    // The checks come before the first assignment, so source is unchanged when this returns false.
    // Directories, devices and pipes are refused.
    if (path.empty() || path.back() == '/' || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    source.path = path;
    source.name = name;
    source.modified = static_cast<int64_t>(st.st_mtime);
    source.mode = static_cast<uint32_t>(st.st_mode);
    source.readOnly = IsWriteProtected(st, path);
    source.device = static_cast<uint64_t>(st.st_dev);
    source.inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

// Date bits are year - 1980 from bit 9, month from bit 5, then day; time bits are hour from 11,
// minute from 5, then seconds halved. 2024-03-15 10:30:45 gives 0x586F53D6, which reads back as
// 10:30:44.
uint32_t DosDateTime(int64_t modified)
{
    time_t t = static_cast<time_t>(modified);
    struct tm local
    {
    };
    // A time that localtime_r cannot convert gets the 1980 date as well.
    if (!localtime_r(&t, &local) || local.tm_year < 80)
        return (0u << 25 | 1u << 21 | 1u << 16);
    // The year has 7 bits, so 1980 + 127 = 2107 is the last; later times become 2107-12-31
    // 23:59:58.
    if (local.tm_year > 207)
        return (127u << 25 | 12u << 21 | 31u << 16 | 23u << 11 | 59u << 5 | 29u);
    uint32_t date = static_cast<uint32_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    uint32_t time = static_cast<uint32_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    return date << 16 | time;
}

void WriteZipArchive(const std::string& archivePath, const std::vector<ZipSource>& sources, unsigned workers,
                     Ticker* ticker)
{
    ReplacePolicy policy;
    policy.failure = ReplacePolicy::Failure::ReturnFalse;
    // Even written in place, an archive that is one of its own sources is read whole first: the new
    // content is complete before the old is touched.
    policy.inPlaceFallback = true;
    // the archive that replaces the last one is on the disk before the last one is gone
    policy.durable = true;
    // Carries an unreadable source's error past ReplaceFile: the callback still returns normally,
    // so the finished archive takes its place before the error is thrown below. Errors that spoil
    // the archive leave the callback as exceptions instead.
    std::exception_ptr failure;
    const bool written = ReplaceFile(archivePath, policy, [&](int fd) {
        failure = WriteEntries(fd, DirectoryPart(archivePath), sources, workers, ticker);
        return 0;
    });
    if (!written)
        throw std::system_error(errno, std::generic_category(), archivePath);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace belfrey
