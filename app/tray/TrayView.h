// What a windowed run shows of the engine and the core: messages and failures in message boxes, the
// notices and notifications in balloons at the tray icon, all through the injected dialogs.
#pragma once

#include "app/core/SessionView.h"
#include "script/Host.h"

namespace belfrey {

class TrayMenu;
class UserDialogs;

class TrayView : public ScriptHost, public SessionView
{
public:
    TrayView(TrayMenu& tray, UserDialogs& dialogs);

    // ScriptHost
    void ShowMessage(const std::string& text) override;
    void ShowScriptNotice(const std::string& text) override;
    void ProcessPendingMessages() override;
    // SessionView
    void ShowBalloon(const std::string& text) override;
    void ShowFailure(const std::string& text) override;
    void ShowProblemsNotice(const std::string& text) override;

    // True once, when the last balloon shown was the notification of a run with problems: its click
    // opens the run history.
    bool TakeProblemsNoticeClick();

private:
    TrayMenu& m_tray;
    UserDialogs& m_dialogs;
    bool m_problemsNoticeLast = false;
};

} // namespace belfrey
