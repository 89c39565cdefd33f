// A quick look at bytes before deflating them: compressed pictures, sound and archives cannot be shrunk,
// and deflate spends as long failing on them as it spends shrinking text.
#pragma once

#include <cstddef>

namespace belfrey {

// True when deflate could shrink bytes by a fraction of a percent at most, so that storing them loses
// next to nothing: every stretch of 64 KiB has its byte values spread almost evenly (Huffman codes gain
// nothing) and almost no run of four bytes that appeared in the 32 KiB before it (matches gain nothing).
// False for anything shorter than 64 KiB, where deflating costs little, and whenever in doubt. About ten
// times faster than deflating; it stops at the first stretch that deflate could shrink.
bool DeflateCannotShrink(const unsigned char* bytes, size_t size);

} // namespace belfrey
