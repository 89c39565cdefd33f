// Macro and variable expansion: a fixed sequence of case-insensitive search-and-replace passes, then
// the bounded loop over environment references. A value is computed only when its macro occurs in
// the text, so a plain statement reads neither the clock nor the environment.
#include "script/Expansion.h"

#include "base/Errors.h"
#include "platform/Platform.h"
#include "script/Engine.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace belfrey {

namespace {

const int kEnvironmentIterationLimit = 200;
// Far beyond any real statement (50 MB ones must expand), yet a value that refers to itself twice, or
// variables that hold each other many times, double the text on every pass: they end the run here
// instead of exhausting memory.
const size_t kExpansionLimit = size_t(256) << 20;

// Replaces every occurrence of token, refusing a result past the bound. A statement that arrived
// larger than the bound may still keep its size or shrink.
void ReplaceWithinLimit(std::string& text, std::string_view token, std::string_view value)
{
    std::string result;
    if (!ReplaceTextWithin(text, token, value, std::max(kExpansionLimit, text.size()), result)) {
        const size_t shown = 64;
        const std::string name
            = token.size() > shown ? std::string(token.substr(0, shown)) + "..." : std::string(token);
        throw ScriptError("Expansion too large: replacing " + name + " would make the statement longer than "
                          + std::to_string(kExpansionLimit >> 20) + " MiB");
    }
    text = std::move(result);
}

std::string TwoDigits(int value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

std::string ReplaceChars(std::string text, const char* from, char to)
{
    for (char& ch : text) {
        for (const char* f = from; *f; ++f) {
            if (ch == *f)
                ch = to;
        }
    }
    return text;
}

// Replaces every occurrence of macro in text with the value, computing the value only on a match.
template <typename ValueFn> void ReplaceMacro(std::string& text, std::string_view macro, ValueFn value)
{
    if (FindText(text, macro) == std::string::npos)
        return;
    ReplaceWithinLimit(text, macro, value());
}

std::string ScriptTempName(const std::string& scriptFile)
{
    const std::string extension = ExtensionPart(scriptFile);
    return scriptFile.substr(0, scriptFile.size() - extension.size()) + ".tmp";
}

} // namespace

std::string GetShellFolder(Platform& platform, const std::string& folderName)
{
    return platform.ShellFolder(folderName) + "/";
}

std::string GetUserNameString(Platform& platform)
{
    return platform.UserName();
}

std::string GetComputerNameString(Platform& platform)
{
    return platform.ComputerName();
}

std::string GetSystemDirectoryString(Platform& platform)
{
    return platform.SystemDirectory();
}

std::string GetWindowsDirectoryString(Platform& platform)
{
    return platform.WindowsDirectory();
}

const std::vector<std::string>& ExpandedMacroNames()
{
    // the macros ExpandMacros replaces below, in its order; a test keeps the two in step
    static const std::vector<std::string> names {
        "{stamp}",     "{date}",     "{scriptfile}", "{scripttemp}", "{scriptname}",   "{scriptpath}",
        "{scriptext}", "{windir}",   "{winsys}",     "{time}",       "{hour}",         "{minute}",
        "{second}",    "{day}",      "{month}",      "{weekday}",    "{shortweekday}", "{year}",
        "{computer}",  "{user}",     "{tempdir}",    "{tempfile}",   "{appdata}",      "{desktop}",
        "{documents}", "{pictures}", "{GUID}",       "{QUOTE}",      "{SINGLEQUOTE}",  "{perc}",
    };
    return names;
}

bool ExpansionMayChange(const std::string& text)
{
    for (size_t i = text.find('$'); i != std::string::npos && i + 1 < text.size(); i = text.find('$', i + 1)) {
        if (text[i + 1] >= '0' && text[i + 1] <= '9')
            return true;
    }
    if (std::count(text.begin(), text.end(), '%') >= 2)
        return true;
    if (text.find('{') == std::string::npos)
        return false;
    return std::any_of(ExpandedMacroNames().begin(), ExpandedMacroNames().end(),
                       [&text](const std::string& name) { return FindText(text, name) != std::string::npos; });
}

std::string Engine::ExpandMacros(const std::string& input)
{
    std::string text = input;
    Platform& sys = m_platform;
    const bool hasBrace = text.find('{') != std::string::npos;

    // One reading of the clock serves the whole statement, so that "{hour}:{minute}" never mixes two
    // moments; it is taken only when a time macro occurs.
    std::optional<LocalTime> moment;
    const auto clock = [&]() -> const LocalTime& {
        if (!moment)
            moment = sys.Now();
        return *moment;
    };

    if (hasBrace) {
        ReplaceMacro(text, "{stamp}", [&] {
            const LocalTime now = clock();
            std::string stamp = sys.FormatShortDate(now);
            if (now.hour != 0 || now.minute != 0 || now.second != 0)
                stamp += " " + sys.FormatLongTime(now);
            return ReplaceChars(stamp, "/:", '-');
        });
        ReplaceMacro(text, "{date}", [&] { return ReplaceChars(sys.FormatShortDate(clock()), "/", '-'); });
        if (!ScriptFileName.empty()) {
            ReplaceMacro(text, "{scriptfile}", [&] { return ScriptFileName; });
            ReplaceMacro(text, "{scripttemp}", [&] { return ScriptTempName(ScriptFileName); });
            ReplaceMacro(text, "{scriptname}", [&] { return NamePart(ScriptFileName); });
            ReplaceMacro(text, "{scriptpath}", [&] { return DirectoryPart(ScriptFileName); });
            ReplaceMacro(text, "{scriptext}", [&] { return ExtensionPart(ScriptFileName); });
        }
        ReplaceMacro(text, "{windir}", [&] { return IncludeTrailingSeparator(GetWindowsDirectoryString(sys)); });
        ReplaceMacro(text, "{winsys}", [&] { return IncludeTrailingSeparator(GetSystemDirectoryString(sys)); });
        ReplaceMacro(text, "{time}", [&] { return ReplaceChars(sys.FormatLongTime(clock()), ":", '-'); });
        ReplaceMacro(text, "{hour}", [&] { return TwoDigits(clock().hour); });
        ReplaceMacro(text, "{minute}", [&] { return TwoDigits(clock().minute); });
        ReplaceMacro(text, "{second}", [&] { return TwoDigits(clock().second); });
        ReplaceMacro(text, "{day}", [&] { return std::to_string(clock().day); });
        ReplaceMacro(text, "{month}", [&] { return std::to_string(clock().month); });
        ReplaceMacro(text, "{weekday}", [&] { return sys.DayName(clock().weekday, false); });
        ReplaceMacro(text, "{shortweekday}", [&] { return sys.DayName(clock().weekday, true); });
        ReplaceMacro(text, "{year}", [&] { return std::to_string(clock().year); });
        ReplaceMacro(text, "{computer}", [&] { return GetComputerNameString(sys); });
        ReplaceMacro(text, "{user}", [&] { return GetUserNameString(sys); });
        ReplaceMacro(text, "{tempdir}", [&] { return IncludeTrailingSeparator(sys.TempFolder()); });
        ReplaceMacro(text, "{tempfile}", [&] {
            return IncludeTrailingSeparator(sys.TempFolder()) + std::to_string(sys.TickCount()) + ".tmp";
        });
        ReplaceMacro(text, "{appdata}", [&] { return IncludeTrailingSeparator(GetShellFolder(sys, "AppData")); });
        ReplaceMacro(text, "{desktop}", [&] { return IncludeTrailingSeparator(GetShellFolder(sys, "Desktop")); });
        ReplaceMacro(text, "{documents}", [&] { return IncludeTrailingSeparator(GetShellFolder(sys, "Personal")); });
        ReplaceMacro(text, "{pictures}", [&] { return IncludeTrailingSeparator(GetShellFolder(sys, "My Pictures")); });
        ReplaceMacro(text, "{GUID}", [&] { return sys.NewGuid(); });
    }

    // Values inserted above may bring "$" along, so look again rather than trusting the first look.
    if (text.find('$') != std::string::npos) {
        char name[3] = {'$', '0', '\0'};
        for (int digit = 0; digit < 10; ++digit) {
            name[1] = static_cast<char>('0' + digit);
            ReplaceMacro(text, name, [&] { return ScriptVariables[static_cast<size_t>(digit)]; });
        }
    }

    if (text.find('{') != std::string::npos) {
        ReplaceMacro(text, "{QUOTE}", [] { return std::string("\""); });
        ReplaceMacro(text, "{SINGLEQUOTE}", [] { return std::string("'"); });
    }

    if (text.find('%') == std::string::npos) {
        ProcessPendingMessages();
    } else {
        for (int iteration = 0;;) {
            const size_t first = text.find('%');
            if (first == std::string::npos)
                break;
            const size_t second = text.find('%', first + 1);
            if (second == std::string::npos)
                break;
            const std::string token = text.substr(first, second - first + 1);
            const std::string value = sys.EnvironmentValue(Trim(token.substr(1, token.size() - 2)));
            ReplaceWithinLimit(text, token, value);
            if (++iteration >= kEnvironmentIterationLimit)
                break;
            ProcessPendingMessages();
        }
    }

    if (text.find('{') != std::string::npos)
        ReplaceMacro(text, "{perc}", [] { return std::string("%"); });
    return text;
}

} // namespace belfrey
