// Reports a run through the terminal: one line per event on standard output.
#pragma once

#include "base/Text.h"
#include "ops/Ticker.h"
#include "script/Host.h"

#include <cstdio>
#include <string>
#include <vector>

namespace belfrey {

// What went wrong in a run, one "problem: COPY /a → /b: Permission denied" line each, escaped as every
// record is: the console scheduler after each run and the console run of a script tell it alike.
void PrintRunProblems(const std::vector<std::string>& lines, FILE* err = stderr);

class ConsoleHost : public ScriptHost
{
public:
    explicit ConsoleHost(FILE* out = stdout)
        : m_out(out)
    {
    }

    void ShowMessage(const std::string& text) override { WriteLine("message: ", text); }
    void ShowScriptNotice(const std::string& text) override { WriteLine("notice: ", text); }
    void ShowNotification(const std::string& text) { WriteLine("notification: ", text); }
    // a dry run's line ("would copy A → B"), as it stands
    void ShowPreviewLine(const std::string& text) { WriteLine("", text); }
    // A one-script run has nothing waiting. The console scheduler serves its event loop during runs as the
    // tray does (its control channel, signals, the hourly tick), every 50 ms at most.
    void ProcessPendingMessages() override { m_events.Tick(); }
    void ServeEvents();

    // "" while every record was written, else why the first one that could not be was lost ("Unable to
    // write standard output: No space left on device"). A reader that went away is no failure: the run
    // goes on and its records go nowhere.
    const std::string& WriteProblem() const { return m_writeProblem; }

private:
    void WriteLine(const char* prefix, const std::string& text);

    FILE* m_out;
    // set once the reader has gone or the output failed: the run goes on, its records go nowhere
    bool m_outGone = false;
    std::string m_writeProblem;
    Ticker m_events;
};

} // namespace belfrey
