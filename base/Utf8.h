// Decoding and encoding of single UTF-8 characters, shared by the text functions and the text files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace belfrey::utf8 {

// A byte that does not start a valid, shortest-form sequence decodes to kRawByte + its value: above every
// code point, so it never equals a character, and encoded back as the byte it was.
constexpr uint32_t kRawByte = 0x110000;
constexpr uint32_t kReplacement = 0xFFFD;

// Decodes the character at pos (pos < text.size()); length receives the number of bytes it takes.
inline uint32_t Decode(std::string_view text, size_t pos, size_t& length)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char b0 = s[pos];
    length = 1;
    if (b0 < 0x80)
        return b0;
    size_t need;
    uint32_t cp;
    uint32_t minimum;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
        minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        minimum = 0x10000;
    } else {
        return kRawByte + b0;
    }
    if (text.size() - pos <= need)
        return kRawByte + b0;
    for (size_t i = 1; i <= need; ++i) {
        const unsigned char b = s[pos + i];
        if ((b & 0xC0) != 0x80)
            return kRawByte + b0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return kRawByte + b0;
    length = need + 1;
    return cp;
}

// Appends a code point as UTF-8 (a raw byte as itself); returns the number of bytes written to out.
inline size_t Encode(uint32_t cp, char* out)
{
    if (cp >= kRawByte) {
        out[0] = static_cast<char>(cp - kRawByte);
        return 1;
    }
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

inline void Append(std::string& out, uint32_t cp)
{
    char buffer[4];
    out.append(buffer, Encode(cp, buffer));
}

} // namespace belfrey::utf8
