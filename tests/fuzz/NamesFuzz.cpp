// Entry names and extension masks. RelativeEntryName: walking the name from the base (".." a folder up)
// arrives at the file, a file below its base is named without "..", and a name left as the path shares no
// first folder with the base. ExtensionMatches: "*.*" takes every name, a name without extension no list,
// letter case never matters, and a mask that grows keeps what it matched.
#include "FuzzSupport.h"
#include "base/Text.h"
#include "ops/Archives.h"
#include "ops/Scan.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Pieces = std::vector<std::string>;

// A folder or file name: printable ASCII without "/", never "." or ".."; few letters, so that folders of
// the file and of the base often meet, in either letter case.
std::string Piece(FuzzedDataProvider& input)
{
    static const char* const common[] = {"a", "A", "b", "Docs", "docs", "x y", "v1.2"};
    if (input.ConsumeBool())
        return common[input.ConsumeIntegralInRange<size_t>(0, 6)];
    std::string piece;
    for (char c : input.ConsumeRandomLengthString(8))
        if (c > ' ' && c < 0x7f && c != '/')
            piece += c;
    return piece.empty() || piece == "." || piece == ".." ? "f" : piece;
}

std::string Join(const Pieces& pieces)
{
    std::string path;
    for (const std::string& piece : pieces)
        path += "/" + piece;
    return path;
}

bool SameFolder(const std::string& a, const std::string& b)
{
    return belfrey::LowerAscii(a) == belfrey::LowerAscii(b);
}

void CheckRelativeName(FuzzedDataProvider& input)
{
    Pieces baseFolders(input.ConsumeIntegralInRange(0, 4));
    for (std::string& piece : baseFolders)
        piece = Piece(input);
    Pieces fileParts;
    // often below the base, so that the common case is tried with every shape of the rest
    if (input.ConsumeBool())
        fileParts.assign(baseFolders.begin(),
                         baseFolders.begin() + input.ConsumeIntegralInRange<size_t>(0, baseFolders.size()));
    for (int i = input.ConsumeIntegralInRange(1, 4); i > 0; --i)
        fileParts.push_back(Piece(input));
    const std::string file = Join(fileParts);
    const std::string base = Join(baseFolders) + (input.ConsumeBool() ? "/" : "");
    const std::string name = belfrey::RelativeEntryName(file, base.empty() ? "/" : base);
    const std::string context = file + " from " + base + " gave " + name;

    if (name == file) {
        BELFREY_CHECK(!baseFolders.empty() && (fileParts.size() < 2 || !SameFolder(baseFolders[0], fileParts[0])),
                      context);
        return;
    }
    BELFREY_CHECK(!name.empty() && name[0] != '/', context);
    Pieces walked = baseFolders;
    Pieces steps;
    belfrey::SplitText(steps, name, '/');
    bool up = false;
    for (const std::string& step : steps) {
        if (step == "..") {
            BELFREY_CHECK(!walked.empty(), context);
            walked.pop_back();
            up = true;
        } else {
            walked.push_back(step);
        }
    }
    BELFREY_CHECK(walked.size() == fileParts.size(), context);
    for (size_t i = 0; i < walked.size(); ++i)
        BELFREY_CHECK(i + 1 < walked.size() ? SameFolder(walked[i], fileParts[i]) : walked[i] == fileParts[i], context);
    bool below = fileParts.size() > baseFolders.size();
    for (size_t i = 0; below && i < baseFolders.size(); ++i)
        below = SameFolder(baseFolders[i], fileParts[i]);
    BELFREY_CHECK(!below || !up, context);
}

void CheckExtensionMatches(FuzzedDataProvider& input)
{
    const std::string fileName = input.ConsumeRandomLengthString(40);
    const std::string mask = input.ConsumeRandomLengthString(40);
    const std::string more = input.ConsumeRandomLengthString(12);
    const bool matches = belfrey::ExtensionMatches(fileName, mask);
    const std::string context = belfrey::fuzz::Printable(fileName) + " with " + belfrey::fuzz::Printable(mask);
    BELFREY_CHECK(belfrey::ExtensionMatches(fileName, "*.*"), context);
    const std::string lastName
        = fileName.substr(fileName.rfind('/') == std::string::npos ? 0 : fileName.rfind('/') + 1);
    if (lastName.find('.') == std::string::npos || lastName.rfind('.') == 0)
        BELFREY_CHECK(mask == "*.*" || !matches, context);
    if (mask != "*.*") {
        BELFREY_CHECK(belfrey::ExtensionMatches(belfrey::LowerAscii(fileName), belfrey::UpperAscii(mask)) == matches,
                      context);
        BELFREY_CHECK(belfrey::ExtensionMatches(belfrey::UpperAscii(fileName), belfrey::LowerAscii(mask)) == matches,
                      context);
        if (matches && mask + more != "*.*")
            BELFREY_CHECK(belfrey::ExtensionMatches(fileName, more + mask)
                              && belfrey::ExtensionMatches(fileName, mask + more),
                          context);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    if (input.ConsumeBool())
        CheckRelativeName(input);
    else
        CheckExtensionMatches(input);
    return 0;
}
