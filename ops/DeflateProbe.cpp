#include "ops/DeflateProbe.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace belfrey {

namespace {

constexpr size_t kStretch = 64 * 1024;
constexpr size_t kWindow = 32 * 1024; // how far back deflate looks for a match
constexpr unsigned kHashBits = 16;
// Bits per byte below which Huffman codes could gain more than a quarter of a percent; bytes drawn at
// random come to about 7.997 over 64 KiB.
constexpr double kEvenEntropy = 7.98;
// At most one position in this many may start a repeat of four bytes; bytes drawn at random have about
// one in 130 000 within the window.
constexpr size_t kRepeatRarity = 512;

uint32_t Load32(const unsigned char* bytes)
{
    uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

uint32_t Hash(uint32_t fourBytes)
{
    return (fourBytes * 2654435761u) >> (32 - kHashBits);
}

double EntropyBitsPerByte(const uint32_t (&counts)[256], size_t total)
{
    double sum = 0;
    for (const uint32_t count : counts) {
        if (count != 0)
            sum += count * std::log2(static_cast<double>(count));
    }
    return std::log2(static_cast<double>(total)) - sum / static_cast<double>(total);
}

} // namespace

bool DeflateCannotShrink(const unsigned char* bytes, size_t size)
{
    // positions are kept as 32-bit numbers
    if (size < kStretch || size > UINT32_MAX - 1)
        return false;
    // where each hashed run of four bytes was seen last; position 0 until one was
    std::vector<uint32_t> lastSeen(size_t(1) << kHashBits, 0);
    const size_t lastRun = size - 4; // the last position a run of four bytes starts at
    size_t start = 0;
    while (start < size) {
        // a short last stretch joins the one before it, so that each holds enough bytes to judge by
        size_t end = start + kStretch;
        if (size - end < kStretch)
            end = size;
        uint32_t counts[256] = {};
        for (size_t i = start; i < end; ++i)
            ++counts[bytes[i]];
        // Every position is remembered and every other one looked up, which finds any repeat of five bytes
        // or more. Without branches, since on bytes that look random whether a candidate lies in the window
        // is a coin toss that the processor cannot guess.
        size_t repeats = 0;
        for (size_t i = start; i < end; i += 2) {
            const size_t at = std::min(i, lastRun);
            const uint32_t value = Load32(bytes + at);
            uint32_t& slot = lastSeen[Hash(value)];
            const size_t seen = slot;
            slot = static_cast<uint32_t>(at);
            repeats += static_cast<size_t>((Load32(bytes + seen) == value) & (at - seen - 1 < kWindow));
            const size_t next = std::min(i + 1, lastRun);
            lastSeen[Hash(Load32(bytes + next))] = static_cast<uint32_t>(next);
        }
        const size_t length = end - start;
        if (repeats * 2 * kRepeatRarity > length || EntropyBitsPerByte(counts, length) < kEvenEntropy)
            return false;
        start = end;
    }
    return true;
}

} // namespace belfrey
