// What the scheduler and the runner tell the user besides the script's own messages: the tray window
// shows it in balloons and message boxes, the console scheduler in lines on the terminal, tests record it.
// The tray picture, the toggle and the settings are not told: views bind to what the core emits.
#pragma once

#include <string>

namespace belfrey {

class SessionView
{
public:
    virtual ~SessionView() = default;
    // The main window's balloon titled "belfrey"; the caller has already looked at the setting.
    virtual void ShowBalloon(const std::string& text) = 0;
    // A failure that escaped work the user started, in the toolkit's standard error message.
    virtual void ShowFailure(const std::string& text) = 0;
};

} // namespace belfrey
