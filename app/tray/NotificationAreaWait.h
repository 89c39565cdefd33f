// At login the program may start before the desktop's panel: Qt chooses between the StatusNotifierItem
// host on the session bus and the older XEmbed tray once, when the first tray icon is made, and an icon
// made too early never shows in a panel that speaks only the first. So the tray icon is made once a
// notification area is there, or once the wait has given up on it.
#pragma once

#include <chrono>

class QSystemTrayIcon;

namespace belfrey {

// How long a start waits for a notification area before deciding that the desktop has none.
constexpr std::chrono::milliseconds kNotificationAreaWait {30000};

// Whether a notification area is there now: a StatusNotifierWatcher with a host on the session bus, or an
// XEmbed tray on the X11 screen.
bool NotificationAreaPresent();

// Returns at once when there is a notification area or no session bus (nothing would come to wait for);
// otherwise lets the event loop run until one appears or limit passes. True when there is one.
bool WaitForNotificationArea(std::chrono::milliseconds limit = kNotificationAreaWait);

// A panel that restarts brings a new StatusNotifierWatcher, which knows nothing of the icons shown before:
// from now on the icon, while shown, is shown again each time a watcher appears on the session bus.
void KeepTrayIconAcrossPanelRestarts(QSystemTrayIcon& icon);

} // namespace belfrey
