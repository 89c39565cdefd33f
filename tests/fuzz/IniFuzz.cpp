// The INI store's round trip: a fuzzed file is loaded, changed and written; what was written, loaded
// again, reads the same for every section and key the first store knew or was given.
#include "FuzzSupport.h"
#include "base/Errors.h"
#include "ops/uBigIni.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Probe = std::pair<std::string, std::string>;

// A name the file format can carry: no line end, no "=" in a key, no "]" in a section, no code 26.
std::string Name(FuzzedDataProvider& input, bool section)
{
    std::string name = input.ConsumeRandomLengthString(12);
    std::string kept;
    for (char c : name)
        if (c != '\r' && c != '\n' && c != '\x1a' && c != '=' && !(section && (c == ']' || c == '[')))
            kept += c;
    return kept.empty() ? "k" : kept;
}

std::string Value(FuzzedDataProvider& input)
{
    std::string value = input.ConsumeRandomLengthString(24);
    std::string kept;
    for (char c : value)
        if (c != '\r' && c != '\n' && c != '\x1a')
            kept += c;
    return kept;
}

// The section and key names of the file as a reader would guess them; the stores decide what they mean.
std::vector<Probe> ProbesOf(const std::string& text)
{
    std::vector<Probe> probes;
    std::string section;
    size_t at = 0;
    while (at < text.size() && probes.size() < 32) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
            section = line.substr(1, line.size() - 2);
        else if (line.find('=') != std::string::npos)
            probes.emplace_back(section, line.substr(0, line.find('=')));
        at = end + 1;
    }
    return probes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using belfrey::TBigIniFile;
    FuzzedDataProvider input(data, size);
    const std::string file = belfrey::fuzz::ScratchFolder() + "/store.ini";
    const std::string text = input.ConsumeRandomLengthString(4096);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::vector<Probe> probes = ProbesOf(text);
    try {
        TBigIniFile store(file);
        const int changes = input.ConsumeIntegralInRange(0, 8);
        for (int i = 0; i < changes; ++i) {
            Probe probe {Name(input, true), Name(input, false)};
            const std::string value = Value(input);
            // "[key=value]" reads back as a section: a line the format cannot carry as a key
            if (probe.second.front() == '[' && !value.empty() && value.back() == ']')
                continue;
            store.WriteString(probe.first, probe.second, value);
            BELFREY_CHECK(store.ReadString(probe.first, probe.second, "\x01") == value,
                          belfrey::fuzz::Printable(probe.first + "/" + probe.second + "=" + value));
            probes.push_back(probe);
        }
        store.UpdateFile();
        BELFREY_CHECK(!store.Modified(), "still modified after a write");
        TBigIniFile reread(file);
        for (const Probe& probe : probes) {
            const std::string before = store.ReadString(probe.first, probe.second, "\x01missing");
            const std::string after = reread.ReadString(probe.first, probe.second, "\x01missing");
            BELFREY_CHECK(before == after,
                          belfrey::fuzz::Printable(text) + "\n[" + belfrey::fuzz::Printable(probe.first) + "] "
                              + belfrey::fuzz::Printable(probe.second) + ": " + belfrey::fuzz::Printable(before)
                              + " became " + belfrey::fuzz::Printable(after));
        }
    } catch (const belfrey::FileError&) {
    }
    return 0;
}
