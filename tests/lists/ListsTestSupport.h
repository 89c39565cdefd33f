// Helpers of the list and INI tests: a script run on a real engine, folder listings, and a child
// process with a small file-size limit for writes that fail midway.
#pragma once

#include "commands/Commands.h"
#include "platform/linux/LinuxPlatform.h"
#include "script/Engine.h"
#include "base/Errors.h"
#include "support/TestSupport.h"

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

// A real engine on the Linux platform with a recording host, and a temporary folder.
class ScriptTest : public testing::Test
{
protected:
    // Runs the script; returns the text of an error that escaped the run, or "" when none did.
    std::string Run(const std::string& script)
    {
        try {
            engine.ExecuteScript(script);
        } catch (const ScriptError& e) {
            return e.what();
        }
        return "";
    }

    RecordingHost host;
    LinuxPlatform platform;
    Engine engine {host, platform, BuiltinCommands()};
    TempDir dir;
};

} // namespace belfrey::test
