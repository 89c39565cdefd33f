// RUN's command line: what BuildRunCommandLine makes of a program and its parameter lines, SplitCommandLine
// cuts back into the same arguments wherever the quoting it promises can carry them (no double quote, no
// backslash, no tab, no empty piece); and any argument vector quoted by the Windows rules splits back to
// itself.
#include "FuzzSupport.h"
#include "commands/CommandSet.h"
#include "platform/CommandLine.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The quoting CommandLineToArgvW undoes: backslashes double only before a quote or the closing quote.
std::string QuoteArgument(const std::string& argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos)
        return argument;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

std::string Describe(const std::vector<std::string>& arguments)
{
    std::string text;
    for (const std::string& argument : arguments)
        text += "[" + belfrey::fuzz::Printable(argument) + "]";
    return text;
}

bool Carried(const std::string& piece)
{
    return !piece.empty() && piece.find_first_of("\"\\\t\r\n") == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    std::vector<std::string> arguments;
    while (input.remaining_bytes() > 0 && arguments.size() < 16)
        arguments.push_back(input.ConsumeRandomLengthString(32));

    std::string line;
    for (const std::string& argument : arguments)
        line += (line.empty() ? "" : " ") + QuoteArgument(argument);
    const std::vector<std::string> split = belfrey::SplitCommandLine(line);
    BELFREY_CHECK(split == arguments, belfrey::fuzz::Printable(line) + " gave " + Describe(split));

    if (arguments.empty() || !Carried(arguments[0]))
        return 0;
    std::string parameters;
    std::vector<std::string> expected {arguments[0]};
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (!Carried(arguments[i]))
            return 0;
        parameters += arguments[i] + (i % 2 ? "\r\n" : "\n");
        expected.push_back(arguments[i]);
    }
    const std::string built = belfrey::BuildRunCommandLine(arguments[0], parameters);
    const std::vector<std::string> back = belfrey::SplitCommandLine(built);
    BELFREY_CHECK(back == expected, belfrey::fuzz::Printable(built) + " gave " + Describe(back));
    return 0;
}
