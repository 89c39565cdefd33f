// What the scheduler and the runner tell the user besides the script's own messages: the tray window
// shows it in balloons and message boxes, the console scheduler in lines on the terminal, tests record it.
// The tray picture, the toggle and the settings are not told: views bind to what the core emits.
#pragma once

#include <string>
#include <vector>

namespace belfrey {

class SessionView
{
public:
    virtual ~SessionView() = default;
    // The main window's balloon titled "belfrey"; the caller has already looked at the setting.
    virtual void ShowBalloon(const std::string& text) = 0;
    // A failure that escaped work the user started, in the toolkit's standard error message.
    virtual void ShowFailure(const std::string& text) = 0;
    // A run ended with problems, one line each ("COPY /a → /b: Permission denied"): the console prints
    // them; a window has the run history for them.
    virtual void ShowRunProblems(const std::vector<std::string>& lines) { }
    // The one notification of a run with problems ("Hourly run: 2 problems — open Run History"); the
    // caller has already looked at the setting. Where the desktop lets it, a click opens the run history.
    virtual void ShowProblemsNotice(const std::string& text) { ShowBalloon(text); }
    // Where the notice sends the user for the run's record: the window's menu item, or the command line.
    virtual std::string RunHistoryHint() const { return "open Run History"; }
};

} // namespace belfrey
