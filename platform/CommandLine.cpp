/*
 * Cuts the text in one pass with a single index: the outer loop skips separators and starts an
 * argument, the inner one collects characters up to a separator outside quotes. A quote that is
 * never closed runs to the end of the text, and blank input gives an empty list.
 */
#include "platform/CommandLine.h"

namespace belfrey {

namespace {

bool IsSeparator(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

std::vector<std::string> SplitCommandLine(const std::string& commandLine)
{
    std::vector<std::string> arguments;
    const size_t length = commandLine.size();
    size_t i = 0;
    while (true) {
        while (i < length && IsSeparator(commandLine[i]))
            ++i;
        if (i >= length)
            break;

        // A piece that starts here is an argument even when it comes out empty (a lone "").
        std::string argument;
        bool quoted = false;
        while (i < length) {
            const char c = commandLine[i];
            if (c == '\\') {
                size_t backslashes = 0;
                while (i < length && commandLine[i] == '\\') {
                    ++backslashes;
                    ++i;
                }
                if (i < length && commandLine[i] == '"') {
                    // Three backslashes and a quote give one backslash and a literal quote; two
                    // give one backslash, and the quote then opens or closes a group.
                    argument.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1) {
                        argument += '"';
                        ++i;
                    }
                    // with an even count the quote is left for the next turn: it groups
                } else {
                    argument.append(backslashes, '\\');
                }
            } else if (c == '"') {
                // Inside quotes the pair is one character and the group stays open, so "a""b"
                // gives a"b.
                if (quoted && i + 1 < length && commandLine[i + 1] == '"') {
                    argument += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else if (IsSeparator(c) && !quoted) {
                break;
            } else {
                argument += c;
                ++i;
            }
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

} // namespace belfrey
