// One script run for the command tests: the built-in commands on a recording host and the fake platform,
// in a temporary folder of its own for which "$T" stands in a script. SETDIR moves the process for real,
// and the current folder comes back afterwards, since SETDIR and the ZIP commands change it on purpose.
#pragma once

#include "FakePlatform.h"
#include "TestSupport.h"

#include "commands/CommandSet.h"
#include "script/Engine.h"

#include <string>

namespace belfrey::test {

class ScriptFixture
{
public:
    ScriptFixture();
    ~ScriptFixture();
    ScriptFixture(const ScriptFixture&) = delete;
    ScriptFixture& operator=(const ScriptFixture&) = delete;

    // Runs the script with "$T" replaced; returns the text of a failure that escaped the run, or "".
    std::string Run(const std::string& script);
    std::string Expand(const std::string& text) const;
    std::string Path(const std::string& name) const { return dir / name; }
    // Writes a file, creating its folders.
    void Make(const std::string& name, const std::string& content);

    TempDir dir;
    RecordingHost host;
    FakePlatform platform;
    Engine engine {host, platform, BuiltinCommands()};

private:
    std::string m_savedFolder;
};

} // namespace belfrey::test
