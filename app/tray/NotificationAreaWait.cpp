#include "app/tray/NotificationAreaWait.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QTimer>

#include <xcb/xcb.h>

#include <QStringList>
#include <cstdlib>
#include <memory>
#include <string>

namespace belfrey {

namespace {

const char kWatcherService[] = "org.kde.StatusNotifierWatcher";
// how often the wait looks again: an XEmbed tray gives no signal we could wait for
const int kLookAgainMs = 200;

bool StatusNotifierHostPresent()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(QString::fromLatin1(kWatcherService)))
        return false;
    // the watcher alone shows nothing: Qt takes it as a notification area only once a host drawing the items
    // has registered with it
    QDBusMessage get
        = QDBusMessage::createMethodCall(QString::fromLatin1(kWatcherService), QStringLiteral("/StatusNotifierWatcher"),
                                         QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus.call(get, QDBus::Block, 1000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().front().value<QDBusVariant>().variant().toBool();
}

bool XEmbedTrayPresent()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return false;
    xcb_connection_t* connection = x11->connection();
    const char* display = std::getenv("DISPLAY");
    // the tray of the screen the display names: _NET_SYSTEM_TRAY_S<screen>
    int screen = 0;
    if (display) {
        const std::string name = display;
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot > name.rfind(':'))
            screen = std::atoi(name.c_str() + dot + 1);
    }
    const std::string atomName = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection,
                              xcb_intern_atom(connection, 1, static_cast<uint16_t>(atomName.size()), atomName.c_str()),
                              nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr),
        &std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace

bool NotificationAreaPresent()
{
    return StatusNotifierHostPresent() || XEmbedTrayPresent();
}

bool WaitForNotificationArea(std::chrono::milliseconds limit)
{
    if (NotificationAreaPresent())
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QEventLoop loop;
    const auto lookAgain = [&] {
        if (NotificationAreaPresent())
            loop.quit();
    };
    QDBusServiceWatcher watcher(QString::fromLatin1(kWatcherService), bus, QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, lookAgain);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, lookAgain);
    poll.start(kLookAgainMs);
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
    return NotificationAreaPresent();
}

namespace {

// Whether the watcher lists an item of this process (each item is named by its connection, or by a
// service name its connection owns).
bool TrayIconRegistered()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage get
        = QDBusMessage::createMethodCall(QString::fromLatin1(kWatcherService), QStringLiteral("/StatusNotifierWatcher"),
                                         QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("RegisteredStatusNotifierItems");
    const QDBusMessage reply = bus.call(get, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QStringList items = reply.arguments().front().value<QDBusVariant>().variant().toStringList();
    for (const QString& item : items) {
        const QString service = item.section(QLatin1Char('/'), 0, 0);
        if (!service.isEmpty() && bus.interface()->servicePid(service).value() == QCoreApplication::applicationPid())
            return true;
    }
    return false;
}

} // namespace

void KeepTrayIconAcrossPanelRestarts(QSystemTrayIcon& icon)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    auto* watcher = new QDBusServiceWatcher(QString::fromLatin1(kWatcherService), bus,
                                            QDBusServiceWatcher::WatchForRegistration, &icon);
    // Once the new watcher has its host, an icon it does not list is shown again, which registers it. Qt
    // registers it by itself at times, so only a missing one is shown again, and looked for a while: the
    // host comes after the watcher.
    auto* look = new QTimer(&icon);
    look->setInterval(kLookAgainMs);
    auto looks = std::make_shared<int>(0);
    QObject::connect(watcher, &QDBusServiceWatcher::serviceRegistered, look, [look, looks] {
        *looks = 0;
        look->start();
    });
    QObject::connect(look, &QTimer::timeout, &icon, [&icon, look, looks] {
        if (++*looks * kLookAgainMs > kNotificationAreaWait.count() || !icon.isVisible()) {
            look->stop();
            return;
        }
        if (!StatusNotifierHostPresent())
            return;
        look->stop();
        if (!TrayIconRegistered()) {
            icon.hide();
            icon.show();
        }
    });
}

} // namespace belfrey
