// Line files in every encoding LoadLines reads: fuzzed bytes loaded, saved in the encoding they were read
// in and loaded again give the same lines and encoding; fuzzed lines saved in each encoding come back the
// same wherever the encoding can carry them (every line without CR or LF; UTF-16 needs valid UTF-8).
#include "FuzzSupport.h"
#include "base/Errors.h"
#include "base/Text.h"
#include "base/TextFiles.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

using belfrey::StringList;
using belfrey::TextEncoding;

bool IsValidUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        uint32_t code = length == 1 ? c : c & (0x7f >> length);
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3f);
        }
        static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += length;
    }
    return true;
}

std::string Describe(const StringList& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "[" + belfrey::fuzz::Printable(line) + "]";
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string file = belfrey::fuzz::ScratchFolder() + "/list.txt";
    FuzzedDataProvider input(data, size);
    const TextEncoding chosen = static_cast<TextEncoding>(input.ConsumeIntegralInRange(0, 3));
    const std::string bytes = input.ConsumeRemainingBytesAsString();

    // whatever is on the disk, read, written back in its own encoding and read again, stays the same
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    const belfrey::TextLines loaded = belfrey::LoadLines(file);
    for (const std::string& line : loaded.lines)
        BELFREY_CHECK(line.find_first_of("\r\n") == std::string::npos, Describe(loaded.lines));
    belfrey::SaveLines(loaded.lines, file, loaded.encoding);
    const belfrey::TextLines again = belfrey::LoadLines(file);
    BELFREY_CHECK(again.lines == loaded.lines, Describe(loaded.lines) + " became " + Describe(again.lines));
    BELFREY_CHECK(again.encoding == loaded.encoding || loaded.lines.empty(), belfrey::fuzz::Printable(bytes));

    // lines of our own, in the encoding the input chose
    StringList lines;
    belfrey::SplitText(lines, bytes, '\n');
    bool carried = true;
    for (std::string& line : lines) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        carried = carried && line.find_first_of("\r\n") == std::string::npos;
        if (chosen == TextEncoding::Utf16LE || chosen == TextEncoding::Utf16BE)
            carried = carried && IsValidUtf8(line);
    }
    // plain UTF-8 cannot carry a first line that starts like a byte-order mark
    if (chosen == TextEncoding::Utf8 && !lines.empty()
        && (lines[0].rfind("\xEF\xBB\xBF", 0) == 0 || lines[0].rfind("\xFF\xFE", 0) == 0
            || lines[0].rfind("\xFE\xFF", 0) == 0))
        carried = false;
    belfrey::SaveLines(lines, file, chosen);
    const belfrey::TextLines back = belfrey::LoadLines(file);
    if (carried) {
        BELFREY_CHECK(back.lines == lines, Describe(lines) + " became " + Describe(back.lines));
        BELFREY_CHECK(back.encoding == chosen || lines.empty(), Describe(lines));
    }
    return 0;
}
