// A host and view for the application core that record what the user would see, with the fake clock's
// time where it matters, and let a test act while a script shows a message.
#pragma once

#include "FakePlatform.h"

#include "app/core/AppCore.h"
#include "app/core/SessionView.h"
#include "script/Host.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace belfrey::test {

inline std::string ClockText(const LocalTime& t)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return text;
}

inline LocalTime At(int hour, int minute, int second, int day = 15)
{
    LocalTime time;
    time.year = 2026;
    time.month = 12;
    time.day = day;
    time.hour = hour;
    time.minute = minute;
    time.second = second;
    return time;
}

class SessionRecorder : public ScriptHost, public SessionView
{
public:
    explicit SessionRecorder(FakePlatform& platform)
        : m_platform(platform)
    {
    }

    void ShowMessage(const std::string& text) override
    {
        if (inMessage > 0)
            events.push_back("NESTED RUN");
        events.push_back("message: " + text);
        ++inMessage;
        if (onMessage)
            onMessage(text);
        --inMessage;
    }
    void ShowScriptNotice(const std::string& text) override { events.push_back("notice: " + text); }
    void ProcessPendingMessages() override { ++pendingCalls; }

    void ShowBalloon(const std::string& text) override
    {
        events.push_back("balloon: " + text);
        if (text == "Running Tasks!")
            hourlyRuns.push_back(ClockText(m_platform.clock.Time()));
        if (text == "Catching Up Missed Run")
            catchUpRuns.push_back(ClockText(m_platform.clock.Time()));
    }
    void ShowFailure(const std::string& text) override { events.push_back("failure: " + text); }

    // Records the tray pictures the core emits, among the other events.
    void WatchPictures(AppCore& core)
    {
        QObject::connect(&core, &AppCore::PictureChanged, &core, [this](TrayPicture picture) {
            static const char* const names[] = {"on", "off", "play"};
            events.push_back(std::string("picture: ") + names[static_cast<int>(picture)]);
        });
    }

    std::vector<std::string> events;
    std::vector<std::string> hourlyRuns; // clock times of the "Running Tasks!" balloons
    std::vector<std::string> catchUpRuns; // clock times of the "Catching Up Missed Run" balloons
    std::function<void(const std::string&)> onMessage;
    int pendingCalls = 0;
    int inMessage = 0;

private:
    FakePlatform& m_platform;
};

} // namespace belfrey::test
