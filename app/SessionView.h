// What the scheduler and the runner show the user besides the script's own messages: the tray
// window implements it with a tray icon and message boxes, the console scheduler with lines on the
// terminal, tests with a record.
#pragma once

#include <string>

namespace belfrey {

enum class TrayPicture { On, Off, Play };

class SessionView
{
public:
    virtual ~SessionView() = default;
    // The main window's balloon titled "belfrey"; the caller has already looked at the setting.
    virtual void ShowBalloon(const std::string& text) = 0;
    // A failure that escaped work the user started, in the toolkit's standard error message.
    virtual void ShowFailure(const std::string& text) = 0;
    // On and Off also stand for the toggle's state: its check mark and menu image follow them.
    virtual void ShowTrayPicture(TrayPicture picture) = 0;
};

} // namespace belfrey
