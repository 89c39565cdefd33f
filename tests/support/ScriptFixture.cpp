/*
 * Feeds scripts to the engine after replacing the folder marker, and returns the process to the
 * folder it was in when the fixture was built.
 */
#include "ScriptFixture.h"

#include "base/Errors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace belfrey::test {

ScriptFixture::ScriptFixture()
{
    platform.changeFolders = true;
    char* current = getcwd(nullptr, 0);
    m_savedFolder = current ? current : "/";
    std::free(current);
}

ScriptFixture::~ScriptFixture()
{
    // The body runs before the member dir is destroyed, so the process leaves the temporary folder
    // first.
    if (chdir(m_savedFolder.c_str()) != 0)
        ADD_FAILURE() << "cannot return to " << m_savedFolder;
}

std::string ScriptFixture::Expand(const std::string& text) const
{
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        // Matches inside longer words too: "$TX" becomes the folder followed by X. A lone "$" at
        // the end is copied.
        if (text.compare(i, 2, "$T") == 0) {
            result += dir.Path();
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

std::string ScriptFixture::Run(const std::string& script)
{
    return RunCatchingFailures([&] { engine.ExecuteScript(Expand(script)); });
}

void ScriptFixture::Make(const std::string& name, const std::string& content)
{
    const std::string path = Path(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFile(path, content);
}

} // namespace belfrey::test
