// libFuzzer target for the code that reads outside text: expansion, ReplaceText, the command-line
// cutter, number conversion and the line-file reader. Build with -DBELFREY_FUZZ=ON and clang.
// (The whole engine is left out on purpose: a fuzzed script would run real file commands.)
#include "base/Errors.h"
#include "base/Numbers.h"
#include "base/Text.h"
#include "base/TextFiles.h"
#include "commands/CommandSet.h"
#include "platform/CommandLine.h"
#include "platform/linux/LinuxPlatform.h"
#include "script/Engine.h"
#include "script/Host.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The first byte of an input picks one of five readers and the remaining bytes become the text it
// gets. Results are thrown away, so an input fails only by a crash, a sanitizer report or an
// exception that gets out. Host, platform and engine are built once and serve every later input in
// the process.
class QuietHost : public belfrey::ScriptHost
{
public:
    void ShowMessage(const std::string&) override { }
    void ShowScriptNotice(const std::string&) override { }
    void ProcessPendingMessages() override { }
};

// LoadLines takes a path, so the bytes go into a memory file that is opened again through
// /proc/self/fd. That open starts at offset 0, so no rewind is needed after the write.
void LoadFromMemory(const std::string& bytes)
{
    const int fd = memfd_create("belfrey-fuzz", 0);
    if (fd < 0)
        return;
    if (write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())) {
        try {
            const belfrey::TextLines lines = belfrey::LoadLines("/proc/self/fd/" + std::to_string(fd));
            (void)belfrey::JoinLines(lines.lines);
        } catch (const belfrey::FileError&) {
        }
    }
    // Reached after a FileError too; a descriptor left open per input would soon use up the
    // process's limit.
    close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // data[0] needs a byte, and size - 1 would wrap around at 0.
    if (size == 0)
        return 0;
    static QuietHost host;
    static belfrey::LinuxPlatform platform;
    static belfrey::Engine engine(host, platform, belfrey::BuiltinCommands());
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // A first byte of 7 gives 7 % 5 = 2, the command-line cutter.
    switch (data[0] % 5) {
    case 0: {
        // Several values look like macros themselves, so expansion meets them inside inserted
        // text.
        engine.ScriptVariables = {"$1", "x$2", "{date}", "%PATH%", "{perc}", "", "a,b", "$9", "é", "%"};
        engine.ScriptFileName = "/jobs/{time}.bfScript";
        (void)engine.ExpandMacros(text);
        break;
    }
    case 1: {
        const size_t a = text.find('\x01');
        // With no first separator b is npos as well, since npos + 1 would wrap to 0.
        // "ab\x01b\x01c" gives a = 2 and b = 4, hence "ab", "b" and "c".
        const size_t b = a == std::string::npos ? a : text.find('\x01', a + 1);
        if (b != std::string::npos)
            (void)belfrey::ReplaceText(text.substr(0, a), text.substr(a + 1, b - a - 1), text.substr(b + 1));
        belfrey::StringList pieces;
        belfrey::SplitText(pieces, text, ';');
        (void)belfrey::CopyRange(text, 1, static_cast<int32_t>(text.size() / 2));
        (void)belfrey::SameText(text, belfrey::UpperText(text));
        break;
    }
    case 2:
        (void)belfrey::SplitCommandLine(text);
        break;
    case 3: {
        int32_t value = 0;
        (void)belfrey::StrToInt32(text, value);
        break;
    }
    case 4:
        LoadFromMemory(text);
        break;
    }
    return 0;
}
