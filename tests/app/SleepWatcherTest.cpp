// logind's PrepareForSleep on a system-style bus of our own (a dbus-daemon with its own configuration):
// a wake after an hour boundary asks the scheduler for its catch-up run; the same signal from a connection
// that is not logind is not heard.
#include "FakePlatform.h"
#include "SessionRecorder.h"
#include "TestSupport.h"

#include "app/core/HourlyScheduler.h"
#include "app/tray/SleepWatcher.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>

using namespace belfrey;
using namespace belfrey::test;

namespace {

// A private bus of the system bus's type, closed with the test.
class SystemStyleBus
{
public:
    // When the daemon cannot start, or prints nothing for ten seconds, address stays empty; a test
    // asserts on that before it connects.
    SystemStyleBus()
    {
        WriteFile(m_dir / "system.conf",
                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig><type>system</type><listen>unix:path="
                      + (m_dir / "bus")
                      + "</listen><auth>EXTERNAL</auth>"
                        "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
                        "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                        "</policy></busconfig>\n");
        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        // --nofork keeps the daemon as the child that QProcess started, so kill() reaches it;
        // --print-address writes the address to the output read below.
        m_daemon.setArguments({QStringLiteral("--config-file=") + QString::fromStdString(m_dir / "system.conf"),
                               QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        m_daemon.start();
        if (!m_daemon.waitForStarted(10000))
            return;
        QElapsedTimer clock;
        clock.start();
        while (!m_daemon.canReadLine() && clock.elapsed() < 10000)
            m_daemon.waitForReadyRead(100);
        address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~SystemStyleBus()
    {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }

    // connectToBus hands back the existing connection when the name is in use, so the name is
    // dropped first. Otherwise the second loop pass would get the old "belfrey", and the next test
    // a "logind" on a bus that is gone.
    QDBusConnection Connect(const QString& name)
    {
        QDBusConnection::disconnectFromBus(name);
        return QDBusConnection::connectToBus(address, name);
    }

    QString address;

private:
    // Declared before m_daemon and so destroyed after it: the folder with the socket stays until
    // the daemon has been stopped.
    TempDir m_dir;
    QProcess m_daemon;
};

// Lets the event loop run until done() holds, 10 s at most.
bool WaitUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

// sleeping is true before the sleep and false after the wake. The bus stamps the sender, so the
// same message is logind's from the connection that owns the name and a forgery from another.
void SendPrepareForSleep(QDBusConnection& from, bool sleeping)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
    signal << sleeping;
    // send() only queues the message; a test that needs it handled waits on Received().
    ASSERT_TRUE(from.send(signal));
}

struct Fixture
{
    Fixture()
        : scheduler(
            platform, [this] { ++hourlyRuns; }, [this] { ++catchUpRuns; })
    {
        platform.clock.Set(At(10, 30, 0));
    }
    FakePlatform platform;
    HourlyScheduler scheduler;
    int hourlyRuns = 0;
    int catchUpRuns = 0;
};

} // namespace

// The sleep lasts from 10:30 to 12:30, past 11:00 and 12:00; the two missed hours give one
// catch-up run, or none with the setting off.
TEST(SleepWatcher, WakeAfterAnHourBoundaryAsksForTheCatchUpRun)
{
    SystemStyleBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start: run scripts/install-deps test";
    QDBusConnection logind = bus.Connect(QStringLiteral("logind"));
    ASSERT_TRUE(logind.isConnected());
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));

    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "setting on" : "setting off");
        Fixture f;
        f.scheduler.SetCatchUp(on);
        SleepWatcher watcher(f.scheduler, bus.Connect(QStringLiteral("belfrey")));
        ASSERT_TRUE(watcher.Watching());
        SendPrepareForSleep(logind, true);
        ASSERT_TRUE(WaitUntil([&] { return watcher.Received() == 1; }));
        // The clock moves only after the sleep signal was handled; otherwise the watcher could
        // meet that signal at 12:30, with no boundary between sleep and wake.
        f.platform.clock.Set(At(12, 30, 0));
        SendPrepareForSleep(logind, false);
        ASSERT_TRUE(WaitUntil([&] { return watcher.Received() == 2; }));
        EXPECT_EQ(f.scheduler.CatchUpWaiting(), on);
        // one run after the settle delay
        for (int tick = 0; tick < 2 * HourlyScheduler::kSettleTicks; ++tick) {
            // The loop lasts twice the settle delay, so a second catch-up run would be counted
            // too.
            f.platform.clock.Advance(1000);
            f.scheduler.tmrGoTimer();
        }
        EXPECT_EQ(f.catchUpRuns, on ? 1 : 0);
        EXPECT_EQ(f.hourlyRuns, 0);
    }
}

TEST(SleepWatcher, TheSignalFromAnotherConnectionIsNotHeard)
{
    SystemStyleBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start: run scripts/install-deps test";
    QDBusConnection logind = bus.Connect(QStringLiteral("logind"));
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));
    QDBusConnection forger = bus.Connect(QStringLiteral("forger"));
    Fixture f;
    f.scheduler.SetCatchUp(true);
    SleepWatcher watcher(f.scheduler, bus.Connect(QStringLiteral("belfrey")));
    SendPrepareForSleep(logind, true);
    ASSERT_TRUE(WaitUntil([&] { return watcher.Received() == 1; }));
    f.platform.clock.Set(At(12, 30, 0));
    SendPrepareForSleep(forger, false);
    // logind's next signal comes after the forged one on the bus
    forger.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                               QStringLiteral("/org/freedesktop/DBus"),
                                               QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    // The blocking GetId call returns after the daemon has gone through what forger sent before
    // it, so this signal queues behind the forged one. It announces a sleep, so it cannot ask for
    // a catch-up itself.
    SendPrepareForSleep(logind, true);
    ASSERT_TRUE(WaitUntil([&] { return watcher.Received() >= 2; }));
    QCoreApplication::processEvents();
    // Both are logind's own. A forged wake that was heard would make three, and at 12:30 it would
    // leave a catch-up waiting.
    EXPECT_EQ(watcher.Received(), 2);
    EXPECT_FALSE(f.scheduler.CatchUpWaiting());
}

TEST(SleepWatcher, NoBusWatchesNothing)
{
    Fixture f;
    // Nothing listens at this path, so the watcher gets a connection that never opened and has to
    // report it.
    SleepWatcher watcher(
        f.scheduler,
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nowhere")));
    EXPECT_FALSE(watcher.Watching());
}
