#pragma once

#include <cstdint>
#include <string_view>

namespace belfrey {

// Optional sign, then digits, base 10 unless prefixed by "$", "x", "X", "0x" (16), "&" (8) or
// "%" (2). Values up to 64 bits are accepted and their low 32 bits passed on as a signed number.
bool StrToInt32(std::string_view text, int32_t& value);

} // namespace belfrey
