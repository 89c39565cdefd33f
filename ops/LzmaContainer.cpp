#include "base/Errors.h"
#include "base/FileReplace.h"
#include "base/Symbols.h"
#include "base/Text.h"
#include "ops/ArchiveFiles.h"
#include "ops/Compress.h"
#include "ops/FileSystem.h"
#include "ops/Ticker.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <lzma.h>
#include <memory>
#include <openssl/evp.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace belfrey {

namespace {

constexpr size_t kReadChunk = 64 * 1024;
// The encoder takes its input in blocks of this size, and the interface has its turn between them: at
// under a megabyte a second, one block is a few hundredths of a second's work.
constexpr size_t kEncodeBlock = 16 * 1024;
// The compressed data waits in memory up to this size, then in an unnamed temporary file.
constexpr uint64_t kSpoolMemoryLimit = 256ull * 1024 * 1024;
constexpr uint32_t kDictionarySize = 8u * 1024 * 1024;
constexpr unsigned char kProperties = (2 * 5 + 0) * 9 + 3; // pb = 2, lp = 0, lc = 3: 0x5D
constexpr size_t kStreamHeaderSize = 13;
constexpr size_t kMaxNameBytes = 255;

using Digest = std::array<unsigned char, 16>;

void PutLittle(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// libcrypto is loaded on the first MD5, not at start: it is large, and only this command uses it, so a
// run without LZMA does not pay for mapping and relocating it.
struct Crypto
{
    decltype(&EVP_MD_CTX_new) CtxNew = nullptr;
    decltype(&EVP_MD_CTX_free) CtxFree = nullptr;
    decltype(&EVP_md5) Md5 = nullptr;
    decltype(&EVP_DigestInit_ex) Init = nullptr;
    decltype(&EVP_DigestUpdate) Update = nullptr;
    decltype(&EVP_DigestFinal_ex) Final = nullptr;
};

const Crypto& LoadCrypto()
{
    static const Crypto* const loaded = []() -> const Crypto* {
        void* library = ::dlopen(BELFREY_LIBCRYPTO, RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        static Crypto api;
        if (!BindSymbol(library, "EVP_MD_CTX_new", api.CtxNew) || !BindSymbol(library, "EVP_MD_CTX_free", api.CtxFree)
            || !BindSymbol(library, "EVP_md5", api.Md5) || !BindSymbol(library, "EVP_DigestInit_ex", api.Init)
            || !BindSymbol(library, "EVP_DigestUpdate", api.Update)
            || !BindSymbol(library, "EVP_DigestFinal_ex", api.Final))
            return nullptr;
        return &api;
    }();
    if (!loaded)
        throw std::runtime_error("MD5 unavailable: cannot load " BELFREY_LIBCRYPTO);
    return *loaded;
}

class Md5
{
public:
    Md5()
        : m_crypto(LoadCrypto())
        , m_context(m_crypto.CtxNew(), m_crypto.CtxFree)
    {
        if (!m_context || m_crypto.Init(m_context.get(), m_crypto.Md5(), nullptr) != 1)
            throw std::runtime_error("MD5 unavailable");
    }
    void Update(const void* data, size_t size)
    {
        if (m_crypto.Update(m_context.get(), data, size) != 1)
            throw std::runtime_error("MD5 failed");
    }
    Digest Final()
    {
        Digest digest {};
        unsigned int length = 0;
        if (m_crypto.Final(m_context.get(), digest.data(), &length) != 1 || length != digest.size())
            throw std::runtime_error("MD5 failed");
        return digest;
    }

private:
    const Crypto& m_crypto;
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> m_context;
};

// Compressed bytes: memory first, the rest in an unnamed temporary file.
class Spool
{
public:
    explicit Spool(std::string tempFolder)
        : m_tempFolder(std::move(tempFolder))
    {
    }

    void Append(const unsigned char* bytes, size_t count)
    {
        m_size += count;
        if (!m_file.IsOpen() && m_memory.size() + count <= kSpoolMemoryLimit) {
            m_memory.append(reinterpret_cast<const char*>(bytes), count);
            return;
        }
        if (!m_file.IsOpen())
            m_file = OpenUnnamedTempFile(m_tempFolder);
        WriteAllOrThrow(m_file.Get(), bytes, count);
    }
    uint64_t Size() const { return m_size; }
    void WriteTo(int fd) const
    {
        WriteAllOrThrow(fd, m_memory.data(), m_memory.size());
        if (m_file.IsOpen())
            CopyFromStart(m_file.Get(), fd, m_size - m_memory.size());
    }

private:
    std::string m_tempFolder;
    std::string m_memory;
    FileHandle m_file;
    uint64_t m_size = 0;
};

// A raw LZMA1 encoder with the container's settings and no end marker: the size lives in the header.
class LzmaEncoder
{
public:
    LzmaEncoder()
    {
        lzma_options_lzma options {};
        if (lzma_lzma_preset(&options, 6))
            throw std::runtime_error("LZMA preset unavailable");
        options.dict_size = kDictionarySize;
        options.lc = 3;
        options.lp = 0;
        options.pb = 2;
        options.mode = LZMA_MODE_NORMAL;
        options.nice_len = 128;
        options.mf = LZMA_MF_BT4;
        options.depth = 0;
        options.ext_flags = 0;
        lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        if (lzma_raw_encoder(&m_stream, filters) != LZMA_OK)
            throw std::runtime_error("LZMA encoder unavailable");
    }
    ~LzmaEncoder() { lzma_end(&m_stream); }
    LzmaEncoder(const LzmaEncoder&) = delete;
    LzmaEncoder& operator=(const LzmaEncoder&) = delete;

    template <typename Sink> void Run(const unsigned char* input, size_t size, lzma_action action, Sink&& sink)
    {
        unsigned char out[64 * 1024];
        m_stream.next_in = input;
        m_stream.avail_in = size;
        for (;;) {
            m_stream.next_out = out;
            m_stream.avail_out = sizeof out;
            lzma_ret rc = lzma_code(&m_stream, action);
            if (rc != LZMA_OK && rc != LZMA_STREAM_END)
                throw std::runtime_error("LZMA encoding failed");
            sink(out, sizeof out - m_stream.avail_out);
            if (action == LZMA_FINISH ? rc == LZMA_STREAM_END : (m_stream.avail_in == 0 && m_stream.avail_out != 0))
                return;
        }
    }

private:
    lzma_stream m_stream = LZMA_STREAM_INIT;
};

std::string StreamHeader(uint64_t uncompressedSize)
{
    std::string header;
    header.push_back(static_cast<char>(kProperties));
    PutLittle(header, kDictionarySize, 4);
    PutLittle(header, uncompressedSize, 8);
    return header;
}

struct PackedData
{
    uint64_t size = 0;
    Digest digest {};
    std::unique_ptr<Spool> stream; // the LZMA data after its header
    mode_t mode = 0666; // the source's permission bits
};

PackedData PackSource(const std::string& source, const std::string& tempFolder, Ticker* ticker)
{
    FileHandle in;
    struct stat info;
    if (const int error = OpenForReading(source, in, &info))
        throw FileError::Open(source, error);
    ::posix_fadvise(in.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    PackedData packed;
    packed.mode = info.st_mode & 0777;
    packed.stream = std::make_unique<Spool>(tempFolder);
    Spool& spool = *packed.stream;
    auto sink = [&spool](const unsigned char* bytes, size_t count) { spool.Append(bytes, count); };
    Md5 md5;
    LzmaEncoder encoder;
    std::vector<unsigned char> buffer(kReadChunk);
    for (;;) {
        size_t n;
        try {
            n = ReadSome(in.Get(), buffer.data(), buffer.size());
        } catch (const std::system_error& e) {
            throw FileError::Open(source, e.code().value());
        }
        if (n == 0)
            break;
        md5.Update(buffer.data(), n);
        packed.size += n;
        for (size_t done = 0; done < n; done += kEncodeBlock) {
            if (ticker) {
                ticker->Tick();
                ticker->ThrowIfStopRequested();
            }
            encoder.Run(buffer.data() + done, std::min(kEncodeBlock, n - done), LZMA_RUN, sink);
        }
    }
    encoder.Run(nullptr, 0, LZMA_FINISH, sink);
    packed.digest = md5.Final();
    return packed;
}

std::string EntryTable(const std::string& source, uint64_t dataStreamSize, const Digest& digest)
{
    std::string table = LzmaTableName(source);
    table.push_back('\0');
    table += "/";
    table.push_back('\0');
    PutLittle(table, 0, 8); // the one entry's data starts the data area
    PutLittle(table, dataStreamSize, 8);
    table.append(reinterpret_cast<const char*>(digest.data()), digest.size());
    return table;
}

} // namespace

std::string LzmaTableName(const std::string& path)
{
    std::string name = NamePart(path);
    if (name.size() > kMaxNameBytes) {
        size_t cut = kMaxNameBytes;
        // never end inside a UTF-8 sequence
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return name.substr(0, Trim(name).size());
}

bool WriteLzmaContainer(const std::string& source, const std::string& destination, Ticker* ticker)
{
    // The source is packed before the destination is replaced, so packing a file onto its own name
    // loses nothing, and packing that gives up has not touched the destination yet.
    PackedData packed;
    bool hasSource = FileExistsAt(source);
    if (hasSource) {
        try {
            packed = PackSource(source, DirectoryPart(destination), ticker);
        } catch (const WorkStopped&) {
            return false;
        }
    } else {
        packed.digest = Md5().Final();
    }
    uint64_t dataStreamSize = hasSource ? kStreamHeaderSize + packed.stream->Size() : 0;

    std::string table = EntryTable(source, dataStreamSize, packed.digest);
    Md5 tableMd5;
    tableMd5.Update(table.data(), table.size());
    Digest tableDigest = tableMd5.Final();
    std::string tableStream = StreamHeader(table.size());
    {
        LzmaEncoder encoder;
        auto sink = [&tableStream](const unsigned char* bytes, size_t count) {
            tableStream.append(reinterpret_cast<const char*>(bytes), count);
        };
        encoder.Run(reinterpret_cast<const unsigned char*>(table.data()), table.size(), LZMA_RUN, sink);
        encoder.Run(nullptr, 0, LZMA_FINISH, sink);
    }

    std::string header("ZMA", 3);
    header.push_back('\0');
    PutLittle(header, 1, 4);
    PutLittle(header, 0, 8);
    PutLittle(header, tableStream.size(), 8);
    header.append(reinterpret_cast<const char*>(tableDigest.data()), tableDigest.size());

    // The container goes beside the destination and replaces it only when complete: packing a file onto
    // its own name never leaves a cut-off container where the file was. What stands at the destination is
    // deleted and a new file made: a link there is replaced, and the file it names is left alone. The new
    // container is as private as its source, without write protection, so that the next run can replace it.
    ReplacePolicy policy;
    policy.durable = true;
    policy.newFileMode = packed.mode | S_IWUSR;
    ReplaceFile(destination, policy, [&](int out) {
        WriteAllOrThrow(out, header.data(), header.size());
        WriteAllOrThrow(out, tableStream.data(), tableStream.size());
        if (hasSource) {
            std::string dataHeader = StreamHeader(packed.size);
            WriteAllOrThrow(out, dataHeader.data(), dataHeader.size());
            packed.stream->WriteTo(out);
        }
        return 0;
    });
    return true;
}

} // namespace belfrey
