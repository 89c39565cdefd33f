// The look that stores incompressible files without deflating them: it must never store what deflate
// could shrink by more than a fraction of a percent. zlib at its best level is the judge.
#include "ops/DeflateProbe.h"
#include "ArchiveTestUtil.h"

#include <gtest/gtest.h>
#include <random>
#include <zlib.h>

namespace belfrey::test {
namespace {

// How much smaller zlib's best raw deflate stream is than the bytes, as a share of them.
double DeflateGain(const std::string& bytes)
{
    z_stream stream {};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    const double gain = 1.0 - static_cast<double>(stream.total_out) / static_cast<double>(bytes.size());
    deflateEnd(&stream);
    return gain;
}

bool Probe(const std::string& bytes)
{
    return DeflateCannotShrink(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Bytes drawn from the first `values` byte values only.
std::string NarrowBytes(size_t size, unsigned values, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& ch : bytes)
        ch = static_cast<char>(random() % values);
    return bytes;
}

// A random block of `period` bytes over and over.
std::string Repeated(size_t size, size_t period, unsigned seed)
{
    const std::string block = RandomBytes(period, seed);
    std::string bytes;
    while (bytes.size() < size)
        bytes += block;
    bytes.resize(size);
    return bytes;
}

TEST(DeflateProbe, StoresWhatLooksRandomAndNothingDeflateCanShrink)
{
    const size_t kSize = 1 << 20;
    std::string randomThenZeros = RandomBytes(kSize, 3);
    std::fill(randomThenZeros.end() - 64 * 1024, randomThenZeros.end(), '\0');
    std::string zerosThenRandom = RandomBytes(kSize, 4);
    std::fill(zerosThenRandom.begin(), zerosThenRandom.begin() + 4096, '\0');
    std::string randomWithACopy = RandomBytes(kSize, 5);
    randomWithACopy.replace(700 * 1024 + 1, 2000, randomWithACopy, 690 * 1024, 2000); // odd distance
    const struct
    {
        const char* what;
        std::string bytes;
        bool stored;
    } cases[] = {
        {"random bytes", RandomBytes(kSize, 1), true},
        {"random bytes with a short last stretch", RandomBytes(kSize + 100, 2), true},
        {"random bytes just long enough", RandomBytes(64 * 1024, 6), true},
        {"random bytes too short to judge", RandomBytes(64 * 1024 - 1, 7), false},
        {"a random tail of zeros", randomThenZeros, false},
        {"a head of zeros", zerosThenRandom, false},
        {"one copy of 2000 bytes at an odd distance", randomWithACopy, false},
        {"a block of 4093 random bytes over and over", Repeated(kSize, 4093, 8), false},
        {"a block of 30 000 random bytes over and over", Repeated(kSize, 30000, 9), false},
        {"bytes of 192 values", NarrowBytes(kSize, 192, 10), false},
        {"bytes of 250 values", NarrowBytes(kSize, 250, 11), false},
        {"text", LogText(kSize), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const double gain = DeflateGain(c.bytes);
        EXPECT_EQ(Probe(c.bytes), c.stored) << "deflate gains " << gain * 100 << " %";
        // what is stored loses next to nothing; what deflate shrinks by a percent is never stored
        if (c.stored) {
            EXPECT_LT(gain, 0.005);
        } else if (c.bytes.size() >= 64 * 1024) {
            EXPECT_GT(gain, 0.001);
        }
    }
}

// Files of random stretches, zeros, text and copies in random order and lengths: whenever the look says
// store, deflate could not have shrunk the file by half a percent.
TEST(DeflateProbe, NeverStoresAMixtureDeflateCouldShrink)
{
    std::mt19937 random(42);
    int stored = 0;
    for (int round = 0; round < 60; ++round) {
        std::string bytes;
        const size_t size = 64 * 1024 + random() % (1 << 20);
        while (bytes.size() < size) {
            const size_t length = 1 + random() % (random() % 4 == 0 ? 64 : 64 * 1024);
            switch (random() % 8) {
            case 0:
                bytes.append(length, '\0');
                break;
            case 1:
                bytes += LogText(length);
                break;
            case 2:
                if (bytes.size() > length) {
                    const size_t back = 1 + random() % std::min<size_t>(bytes.size() - length, 32 * 1024);
                    bytes += bytes.substr(bytes.size() - back - length + 1, length);
                }
                break;
            default:
                bytes += RandomBytes(length, random());
            }
        }
        SCOPED_TRACE("round " + std::to_string(round));
        if (Probe(bytes)) {
            ++stored;
            EXPECT_LT(DeflateGain(bytes), 0.005);
        }
    }
    // the mixtures are mostly random, so some of them must have been judged incompressible
    EXPECT_GT(stored, 0);
}

} // namespace
} // namespace belfrey::test
