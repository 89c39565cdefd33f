// The tray stays usable while GZIP or LZMA works on a large file: a run's host lets Qt handle its
// events when the command gives it its turn, as the main window's does, and a menu opened and clicked
// from the event loop during the command opens and takes the click before the command ends.
#include "ArchiveTestUtil.h"
#include "FakePlatform.h"

#include "base/Errors.h"
#include "commands/CommandSet.h"
#include "script/Engine.h"
#include "script/Host.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

namespace belfrey::test {
namespace {

// The host of a windowed run: its turn is one pass of Qt's event loop.
class EventLoopHost : public ScriptHost
{
public:
    void ShowMessage(const std::string& text) override { events.push_back("message: " + text); }
    void ShowScriptNotice(const std::string& text) override { events.push_back("notice: " + text); }
    void ProcessPendingMessages() override { QCoreApplication::processEvents(); }

    std::vector<std::string> events;
};

struct LongCommand
{
    const char* name;
    const char* script; // "$S" the source, "$T" the target
    size_t size; // of the generated log: large enough that the command lasts for many turns
    bool lzma; // the target is an LZMA container, else a gzip file
};

void PrintTo(const LongCommand& c, std::ostream* os)
{
    *os << c.name;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class ResponsiveDuringCompression : public ::testing::TestWithParam<LongCommand>
{
};

TEST_P(ResponsiveDuringCompression, TheMenuOpensAndTakesAClickWhileTheCommandRuns)
{
    const LongCommand& c = GetParam();
    TempDir dir;
    const std::string source = dir / "app.log";
    const std::string target = dir / "packed";
    WriteFile(source, LogText(c.size));

    // The command is under way from the run's first turn, which it gives before the statement, until the
    // target appears, which it makes last.
    const auto running = [&] { return !Exists(target); };
    QMenu menu;
    QAction* action = menu.addAction(QStringLiteral("Execute Now"));
    bool openedWhileRunning = false;
    bool clickedWhileRunning = false;
    QObject::connect(action, &QAction::triggered, [&] { clickedWhileRunning = running(); });
    // Each step runs on a later turn of the event loop than the one before: the first on the run's turn
    // before the statement, then opening the menu, then clicking its entry once it is seen open.
    QTimer::singleShot(0, &menu, [&] {
        QTimer::singleShot(0, &menu, [&] {
            menu.popup(QPoint(10, 10));
            QTimer::singleShot(0, &menu, [&] {
                openedWhileRunning = menu.isVisible() && running();
                if (menu.isVisible())
                    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(action).center());
            });
        });
    });

    EventLoopHost host;
    FakePlatform platform;
    Engine engine(host, platform, BuiltinCommands());
    const std::string failure
        = RunCatchingFailures([&] { engine.ExecuteScript(Replaced(Replaced(c.script, "$S", source), "$T", target)); });
    ASSERT_TRUE(Exists(target)) << "the command made no target";
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(host.events.empty());
    EXPECT_TRUE(openedWhileRunning) << "the menu did not open before the command ended";
    EXPECT_TRUE(clickedWhileRunning) << "the menu's entry took no click before the command ended";
    EXPECT_FALSE(menu.isVisible()) << "the click did not close the menu";

    // what was packed while the interface had its turns is the whole file
    if (c.lzma) {
        ReadLzmaContainer(target, dir / "unpacked");
    } else {
        int status = -1;
        const std::string said
            = RunCommand("gzip -dc " + Quote(target) + " > " + Quote(dir / "unpacked") + " 2>&1", &status);
        ASSERT_EQ(status, 0) << said;
    }
    EXPECT_TRUE(ReadFile(dir / "unpacked") == ReadFile(source)) << "the unpacked file differs from the source";
}

INSTANTIATE_TEST_SUITE_P(Commands, ResponsiveDuringCompression,
                         ::testing::Values(
                             // LZMA packs about a megabyte a second on one core
                             LongCommand {"Lzma", "@LZMA($S, $T);", 1024 * 1024, true},
                             // GZIP deflates on every core, several times faster
                             LongCommand {"Gzip", "@GZIP($S, $T);", 12 * 1024 * 1024, false}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace belfrey::test

int main(int argc, char** argv)
{
    // listing the tests at build time happens without CTest's environment and without a display
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
