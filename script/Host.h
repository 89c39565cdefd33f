// What the user sees of a run: the main window implements this in tray and GUI modes, the console
// host for --console runs, and tests use recording fakes.
#pragma once

#include <string>

namespace belfrey {

class ScriptHost
{
public:
    virtual ~ScriptHost() = default;
    // Modal message with a single OK button; returns when the user has closed it.
    virtual void ShowMessage(const std::string& text) = 0;
    // Balloon titled "belfrey Script", shown whatever the notification setting says; does not wait.
    virtual void ShowScriptNotice(const std::string& text) = 0;
    // Lets the toolkit handle pending window messages once.
    virtual void ProcessPendingMessages() = 0;
};

} // namespace belfrey
