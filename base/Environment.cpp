/*
 * Looks variables up in the process's own environment block at each call, and finds the temporary
 * folder through that lookup.
 */
#include "base/Environment.h"

#include "base/Text.h"

#include <cstring>
#include <unistd.h>

extern char** environ;

namespace belfrey {

std::string EnvironmentValue(std::string_view name)
{
    for (char** entry = environ; entry && *entry; ++entry) {
        const char* text = *entry;
        const char* equals = std::strchr(text, '=');
        // The first '=' ends the name: "Tmp=/x=y" is compared as "Tmp" and yields "/x=y". An entry
        // without '=' is passed over.
        if (equals && SameAsciiText(std::string_view(text, static_cast<size_t>(equals - text)), name))
            return equals + 1;
    }
    return {};
}

std::string TemporaryFolder()
{
    for (const char* name : {"TEMP", "TMP", "TMPDIR"}) {
        const std::string value = EnvironmentValue(name);
        if (!value.empty())
            return ExcludeTrailingSeparators(value);
    }
    return "/tmp";
}

bool SetCurrentDirectoryTo(const std::string& path)
{
    return !path.empty() && ::chdir(path.c_str()) == 0;
}

} // namespace belfrey
