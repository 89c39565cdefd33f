#include "platform/CommandLine.h"

#include <gtest/gtest.h>

namespace belfrey {
namespace {

struct SplitCase
{
    const char* commandLine;
    std::vector<std::string> arguments;
};

// A readable test name: letters and digits as they are, Q for a quote, B for a backslash, _ for a space.
void PrintTo(const SplitCase& c, std::ostream* out)
{
    std::string name;
    for (const char* p = c.commandLine; *p; ++p) {
        const char ch = *p;
        if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))
            name += ch;
        else if (ch == '"')
            name += 'Q';
        else if (ch == '\\')
            name += 'B';
        else if (ch == ' ')
            name += '_';
        else if (ch == '\t')
            name += 'T';
        else
            name += 'x';
    }
    *out << (name.empty() ? "empty" : name);
}

class SplitCommandLineTest : public testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitCommandLineTest, CutsByWindowsRules)
{
    EXPECT_EQ(SplitCommandLine(GetParam().commandLine), GetParam().arguments) << GetParam().commandLine;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCommandLineTest,
    testing::Values(
        SplitCase {"", {}}, SplitCase {" \t  ", {}}, SplitCase {"prog", {"prog"}},
        SplitCase {"  a b   c  ", {"a", "b", "c"}}, SplitCase {"a\tb \t c", {"a", "b", "c"}},
        // a line feed is an ordinary character, as on Windows
        SplitCase {"a\nb", {"a\nb"}},
        // quotes group and may start or end inside a piece
        SplitCase {R"("a b" c)", {"a b", "c"}}, SplitCase {R"(a"b c"d e)", {"ab cd", "e"}},
        SplitCase {R"("a b)", {"a b"}}, SplitCase {R"("a	b")", {"a\tb"}},
        // empty pieces
        SplitCase {R"("")", {""}}, SplitCase {R"(a "" b)", {"a", "", "b"}}, SplitCase {R"(a "")", {"a", ""}},
        // "" inside a quoted run is a literal quote and the run goes on
        SplitCase {R"("a""b")", {"a\"b"}}, SplitCase {R"("a""b c" d)", {"a\"b c", "d"}}, SplitCase {R"(""")", {"\""}},
        // backslashes are literal unless a quote follows them
        SplitCase {R"(C:\Tools\app.exe x\y)", {R"(C:\Tools\app.exe)", R"(x\y)"}}, SplitCase {R"(a\\b)", {R"(a\\b)"}},
        SplitCase {R"(a\)", {R"(a\)"}},
        // 2n+1 backslashes and a quote: n backslashes and a literal quote
        SplitCase {R"(a\"b)", {"a\"b"}}, SplitCase {R"(a\\\"b)", {R"(a\"b)"}}, SplitCase {R"("a \" b")", {"a \" b"}},
        // 2n backslashes and a quote: n backslashes, and the quote groups
        SplitCase {R"(a\\"b c")", {R"(a\b c)"}}, SplitCase {R"("a b\\")", {R"(a b\)"}},
        SplitCase {R"("C:\Tools\" x)", {R"(C:\Tools" x)"}},
        // nothing here is a shell
        SplitCase {R"(prog "x; rm -rf ~" $(touch z) 'a b' `id` *)",
                   {"prog", "x; rm -rf ~", "$(touch", "z)", "'a", "b'", "`id`", "*"}}));

} // namespace
} // namespace belfrey
