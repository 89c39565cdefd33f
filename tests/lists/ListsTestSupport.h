// Helpers of the list and INI tests: a script run on the built-in commands, folder listings, and a child
// process with a small file-size limit for writes that fail midway.
#pragma once

#include "ScriptFixture.h"
#include "TestSupport.h"

#include "base/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace belfrey::test {

// The command tests' script run as a test fixture, its parts under the names the tests use.
class ScriptTest : public testing::Test
{
protected:
    // Runs the script; returns the text of a failure that escaped the run, or "" when none did.
    std::string Run(const std::string& script) { return m_fixture.Run(script); }

    ScriptFixture m_fixture;
    RecordingHost& host = m_fixture.host;
    FakePlatform& platform = m_fixture.platform;
    Engine& engine = m_fixture.engine;
    TempDir& dir = m_fixture.dir;
};

} // namespace belfrey::test
