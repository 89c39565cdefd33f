/*
 * Parses in one pass: sign, then prefix, then digits gathered in an unsigned 64-bit magnitude that
 * is negated and cut to 32 bits at the end; value is written only on success.
 */
#include "base/Numbers.h"

namespace belfrey {

namespace {

int DigitValue(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    // Above every base, so the caller's single digit >= base test also refuses non-digits.
    return 99;
}

} // namespace

bool StrToInt32(std::string_view text, int32_t& value)
{
    if (text.empty() || text.size() > 255)
        return false;
    size_t pos = 0;
    bool negative = false;
    if (text[pos] == '+' || text[pos] == '-') {
        negative = text[pos] == '-';
        ++pos;
    }
    unsigned base = 10;
    std::string_view rest = text.substr(pos);
    // Only lower-case "0x" counts: "0X1F" stays decimal and fails at the "X".
    if (rest.substr(0, 2) == "0x") {
        base = 16;
        pos += 2;
    } else if (!rest.empty()) {
        switch (rest[0]) {
        case '$':
        case 'x':
        case 'X':
            base = 16;
            ++pos;
            break;
        case '&':
            base = 8;
            ++pos;
            break;
        case '%':
            base = 2;
            ++pos;
            break;
        default:
            break;
        }
    }
    // A sign or prefix with no digits after it, such as "-" or "$", is refused.
    if (pos == text.size())
        return false;

    // Decimal values must fit a signed 64-bit number; prefixed ones any 64-bit pattern.
    const uint64_t limit = base == 10 ? (negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1) : UINT64_MAX;
    uint64_t magnitude = 0;
    for (; pos < text.size(); ++pos) {
        const unsigned digit = static_cast<unsigned>(DigitValue(text[pos]));
        if (digit >= base)
            return false;
        // Tested by division before multiplying, which could wrap: at decimal limit
        // 9223372036854775807, magnitude 922337203685477580 takes a 7 but not an 8.
        if (magnitude > (limit - digit) / base)
            return false;
        magnitude = magnitude * base + digit;
    }
    // Two's complement negation in unsigned arithmetic, so "-1" and "4294967295" both give -1.
    if (negative)
        magnitude = ~magnitude + 1;
    value = static_cast<int32_t>(static_cast<uint32_t>(magnitude & 0xFFFFFFFFu));
    return true;
}

} // namespace belfrey
