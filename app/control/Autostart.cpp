/*
 * Turns starting at login on or off by writing or removing a desktop entry in the user's autostart
 * folder. Switching on finds the running program's path, checks that it can be written as desktop
 * entry text, creates the folder and replaces the file. AutostartEntry builds the content, with
 * separate escaping for plain values and for the command line.
 */
#include "app/control/Autostart.h"

#include "app/core/ShippedFiles.h"
#include "base/FileHandle.h"
#include "base/FileReplace.h"
#include "base/Utf8.h"
#include "platform/linux/UserFolders.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace belfrey {

namespace {

const char kApplicationId[] = BELFREY_APP_ID;

// the characters an unquoted Exec argument may not hold
const char kReservedInExec[] = " \t\n\"'\\><~|&;$*?#()`";

// A desktop entry is UTF-8 text of one line per key: a path with control characters or invalid UTF-8
// cannot be written into one faithfully.
bool FitsDesktopEntry(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        size_t length = 0;
        const uint32_t c = utf8::Decode(text, i, length);
        if (c >= utf8::kRawByte || c < 0x20 || c == 0x7F)
            return false;
        i += length;
    }
    return true;
}

} // namespace

// Doubles each backslash, because a reader of the entry takes a single one as the start of an
// escape.
std::string DesktopStringValue(const std::string& text)
{
    std::string value;
    for (const char c : text) {
        if (c == '\\')
            value += '\\';
        value += c;
    }
    return value;
}

// Escapes in two layers, and the order matters because a reader undoes them in reverse: first the
// rules for command arguments, then those for string values. For the path /opt/my $app, quoting
// gives "/opt/my \$app" and the last step gives "/opt/my \\$app".
std::string DesktopExecArgument(const std::string& argument)
{
    std::string exec;
    for (const char c : argument) {
        exec += c;
        // A single percent sign would start a field code, so 100% is written as 100%%.
        if (c == '%')
            exec += '%';
    }
    if (exec.find_first_of(kReservedInExec) != std::string::npos) {
        std::string quoted = "\"";
        for (const char c : exec) {
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        exec = quoted + "\"";
    }
    return DesktopStringValue(exec);
}

std::string AutostartEntry(const std::string& programPath)
{
    std::string entry = "[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=belfrey\n"
                        "Comment=Runs your command list every hour on the hour\n";
    entry += "Icon=" + std::string(kApplicationId) + "\n";
    // a program that is gone is not started: the entry stays until --autostart off
    entry += "TryExec=" + DesktopStringValue(programPath) + "\n";
    // TryExec above holds a bare path and takes string escaping only; Exec is a command line, so
    // its argument needs quoting too.
    entry += "Exec=" + DesktopExecArgument(programPath) + "\n";
    entry += "Terminal=false\n"
             "X-GNOME-Autostart-enabled=true\n";
    return entry;
}

std::string AutostartFileName()
{
    return XdgBaseFolder("XDG_CONFIG_HOME", ".config") + "/autostart/" + kApplicationId + ".desktop";
}

int SetAutostart(bool on)
{
    const std::string fileName = AutostartFileName();
    if (!on) {
        if (::unlink(fileName.c_str()) == 0) {
            std::printf("belfrey will not start at login: removed %s\n", fileName.c_str());
            return 0;
        }
        // An entry that is already absent is the state asked for, so this counts as success.
        if (errno == ENOENT) {
            std::printf("belfrey was not set to start at login: there is no %s\n", fileName.c_str());
            return 0;
        }
        std::fprintf(stderr, "error: cannot remove %s: %s\n", fileName.c_str(), std::strerror(errno));
        return 1;
    }

    const std::string program = ProgramPath();
    if (program.empty()) {
        std::fprintf(stderr, "error: cannot tell where the running program is\n");
        return 1;
    }
    // Checked before the folder is created, so a path that does not fit leaves the disk untouched.
    if (!FitsDesktopEntry(program)) {
        std::fprintf(stderr, "error: the program's path cannot be written into an autostart entry: %s\n",
                     program.c_str());
        return 1;
    }
    const std::string folder = std::filesystem::path(fileName).parent_path().string();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "error: cannot create the folder %s: %s\n", folder.c_str(), ec.message().c_str());
        return 1;
    }
    const std::string entry = AutostartEntry(program);
    ReplacePolicy policy;
    // Failure has to come back as false, not as an exception, for the message below to be printed.
    policy.failure = ReplacePolicy::Failure::ReturnFalse;
    policy.specialFiles = ReplacePolicy::SpecialFiles::Refuse;
    policy.durable = true;
    policy.newFileMode = 0644;
    // The callback reports 0 for success or the errno of the failed write.
    const bool written
        = ReplaceFile(fileName, policy, [&](int fd) { return WriteAll(fd, entry.data(), entry.size()) ? 0 : errno; });
    if (!written) {
        std::fprintf(stderr, "error: cannot write %s: %s\n", fileName.c_str(), std::strerror(errno));
        return 1;
    }
    std::printf("belfrey will start at login: wrote %s\n", fileName.c_str());
    return 0;
}

} // namespace belfrey
