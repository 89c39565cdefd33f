// The headless run with a display: the engine's messages are real modal message boxes.
#include "Scoped.h"
#include "TestSupport.h"

#include "app/tray/WindowedScriptRun.h"
#include "platform/linux/LinuxPlatform.h"
#include "ui/UserDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace belfrey;
using namespace belfrey::test;

namespace {

// Answers every modal message box that opens, recording its title and text as shown (the engine's LF CR
// line break shown as one); a box that never
// opens fails the test through the deadline instead of hanging it.
class MessageBoxAnswerer
{
public:
    MessageBoxAnswerer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen.push_back(box->windowTitle().toStdString() + "|" + box->text().toStdString() + "|"
                           + std::to_string(box->icon() == QMessageBox::NoIcon));
            box->button(QMessageBox::Ok)->click();
        });
        m_timer.start(20);
    }

    std::vector<std::string> seen;

private:
    QTimer m_timer;
};

TEST(WindowedRun, MessagesAreModalBoxesWithoutIcon)
{
    TempDir dir;
    ScopedEnvironment environment;
    environment.Set("XDG_CONFIG_HOME", dir / "config");
    environment.Set("XDG_STATE_HOME", dir / "state");
    WriteFile(dir / "job.bfScript",
              "@MSG(first);\r\n@NOTIFY(quiet);\r\n@MSG({scriptfile});\r\n@NOPE(x);\r\n@MSG(never);\r\n");
    int argc = 1;
    char name[] = "belfrey";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QApplication::setApplicationName("belfrey");
    MessageBoxAnswerer answerer;
    LinuxPlatform platform;
    QtUserDialogs dialogs;
    // the unknown command ran to the script's end, reported: status 3
    EXPECT_EQ(RunWindowedScript(platform, dialogs, dir / "job.bfScript"), 3);
    // the engine knows the script's name
    EXPECT_EQ(answerer.seen,
              (std::vector<std::string> {"belfrey|first|1", "belfrey|" + dir / "job.bfScript" + "|1",
                                         "belfrey|Unknown Command (NOPE)\nAt - Line (3)|1"}));
    // no window of its own shows
    for (const QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(widget->isVisible()) << widget->metaObject()->className();
    EXPECT_EQ(ReadFile(dir / "config/Varno/belfrey.cmdLst"), "");
}

// The program uses the windowed module beside it only when it comes from the same build: one of another
// build is refused with a message that names it, and nothing in it is run.
TEST(WindowedModule, OfAnotherBuildIsRefused)
{
    TempDir dir;
    RunCommand(std::string("cp '") + BELFREY_EXECUTABLE + "' '" + dir / "belfrey" + "' && cp '"
               + BELFREY_OTHER_BUILD_MODULE + "' '" + dir / "belfrey-gui.so" + "'");
    int status = -1;
    RunCommand("cd '" + dir.Path() + "' && DISPLAY=:99 HOME='" + dir.Path() + "' XDG_CONFIG_HOME='" + dir.Path()
                   + "/config' ./belfrey 2>stderr.txt",
               &status);
    const std::string err = ReadFile(dir / "stderr.txt");
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("error: " + dir / "belfrey-gui.so"
                       + " belongs to another build of belfrey (belfrey 0.0.1 "
                         "interface 1 build 0000000000000000), not to this program (belfrey "),
              std::string::npos)
        << err;
    EXPECT_FALSE(Exists(dir / "module-was-run"));
}

} // namespace
