// Two trees side by side, "Src" and "Dst" under one temporary folder, and the tree commands run on them
// through a real engine.
#pragma once

#include "FilesTestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace belfrey::test {

using Entries = std::vector<std::string>;

class TreesTest : public ::testing::Test
{
protected:
    std::string Src(const std::string& relative = "") const { return m_dir / ("Src/" + relative); }
    std::string Dst(const std::string& relative = "") const { return m_dir / ("Dst/" + relative); }
    void Put(const std::string& path, const std::string& content, time_t modified)
    {
        MakeFolders(DirectoryPart(path));
        WriteFile(path, content);
        SetModified(path, modified);
    }
    // Runs the command as a statement and makes sure the run went on quietly to the next one.
    void Run(const std::string& command, const std::string& from, const std::string& to)
    {
        EXPECT_EQ(m_run.Run("@" + command + "(" + from + ", " + to + ");@VAR(1, next);"), "");
        EXPECT_TRUE(m_run.host.events.empty());
        EXPECT_EQ(m_run.engine.ScriptVariables[1], "next");
        m_run.engine.ScriptVariables[1].clear();
    }
    void Run(const std::string& command) { Run(command, m_dir / "Src", m_dir / "Dst"); }

    TempDir m_dir;
    ScriptFixture m_run;
};

} // namespace belfrey::test
