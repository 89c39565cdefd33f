// The main window with its tray icon, menu and dialogs, on the fake platform; every box and picker is
// answered through the dialogs seam.
#include "FakePlatform.h"
#include "SessionRecorder.h"
#include "TestSupport.h"
#include "ui/UiTestSupport.h"

#include "app/core/UserSettings.h"
#include "app/tray/Artwork.h"
#include "app/tray/TrayMenu.h"
#include "app/tray/uMain.h"
#include "base/Text.h"
#include "base/TextFiles.h"
#include "ui/UserDialogs.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

using namespace belfrey;
using namespace belfrey::test;

namespace {

// Records every box, picker and balloon; a question or picker of the editors fails the test.
class RecordingDialogs : public UserDialogs
{
public:
    // ADD_FAILURE marks the test as failed but lets it run on, so each of these overrides must
    // still answer. Cancel, nullopt and an empty list are the answers of a user who chose nothing,
    // so the calling code goes no further on an invented file.
    AskResult Ask(const QString& text) override
    {
        ADD_FAILURE() << "unexpected question: " << text.toStdString();
        return AskResult::Cancel;
    }
    std::optional<QString> PickOpenFile(QWidget*, const FileFilter&) override
    {
        ADD_FAILURE() << "unexpected open picker";
        return std::nullopt;
    }
    QStringList PickOpenFiles(QWidget*, const std::vector<FileFilter>&) override
    {
        ADD_FAILURE() << "unexpected multiple-file picker";
        return {};
    }
    std::optional<QString> PickSaveFile(QWidget*, const QString&, const FileFilter&, const QString&) override
    {
        ADD_FAILURE() << "unexpected save picker";
        return std::nullopt;
    }
    std::optional<QString> PickDirectory(QWidget*) override
    {
        ADD_FAILURE() << "unexpected directory picker";
        return std::nullopt;
    }
    // Every kind of output goes into the same list under its own prefix, so a test can check the
    // order between a balloon, a message and an error as well as their texts.
    void ShowError(QWidget*, const QString& text) override { events.push_back("error: " + text.toStdString()); }
    void ShowMessage(QWidget*, const QString& text) override
    {
        // The text is recorded before the hook runs, so whatever the hook sets off stands later in
        // the list. During a run the @MSG statement has not returned yet at this point, which lets
        // a test look at the program, or act on it, in the middle of a run.
        events.push_back("message: " + text.toStdString());
        if (onMessage)
            onMessage();
    }
    void ShowInformation(QWidget*, const QString& text) override
    {
        events.push_back("information: " + text.toStdString());
    }
    // Plays one fixed path on each call, whatever the current chime is, so a test can tell that
    // the callback reaches the platform's player. The answer is chimeAnswer, and while that is
    // unset the picker counts as cancelled.
    std::optional<QString> PickChimeSound(QWidget*, const QString& current,
                                          const std::function<void(const QString&)>& play) override
    {
        events.push_back("select chime");
        chimeShown = current;
        if (play)
            play(QStringLiteral("/sounds/tried.wav"));
        return chimeAnswer;
    }
    // The icon is recorded as its number, and QSystemTrayIcon::Information is 1. The title
    // "belfrey" with the text "Executing at Start Up" thus gives "balloon: belfrey|Executing at
    // Start Up|1". The result tells the caller whether the notice reached the user, and false
    // makes it look for another way.
    bool ShowBalloon(QSystemTrayIcon&, const QString& title, const QString& text,
                     QSystemTrayIcon::MessageIcon icon) override
    {
        events.push_back("balloon: " + title.toStdString() + "|" + text.toStdString() + "|"
                         + std::to_string(static_cast<int>(icon)));
        return noticesReach;
    }

    // Creating the window can already add events through the start-up run, so tests that look at a
    // later step clear the list first.
    std::vector<std::string> events;
    bool noticesReach = true; // whether a notice finds a notification service or a tray icon
    // Unset means that the user cancels the chime picker.
    std::optional<QString> chimeAnswer;
    QString chimeShown;
    // Called after each recorded message, if set. The tests' hooks capture locals by reference, so
    // no message may be shown once those locals are gone.
    std::function<void()> onMessage;
};

// A main window with its own temporary folder, fake platform and recorded dialogs. The settings
// and list files have to be written before Create, because the window reads them while it is being
// created; the tests then act through the returned window and look at the files and events.
class Window
{
public:
    // Only names the folder and does not make it. This lets a test see the program make its data
    // folder, or put a plain file in the way.
    Window() { platform.folders["AppData"] = dir / "config"; }

    std::string Folder() const { return dir / "config/Varno"; }
    // With -p, mkdir makes missing parents and accepts a folder that is there already, so
    // WriteConfig and WriteList can be called in either order or alone. The text is written as
    // given, so it carries its own "\r\n" line ends.
    void WriteConfig(const std::string& text)
    {
        RunCommand("mkdir -p '" + Folder() + "'");
        WriteFile(Folder() + "/Varno.config", text);
    }
    // Each element is one entry of the list, and an entry may hold several statements, such as
    // "@MSG(one);@MSG(two);".
    void WriteList(const StringList& entries)
    {
        RunCommand("mkdir -p '" + Folder() + "'");
        SaveLines(entries, Folder() + "/belfrey.cmdLst");
    }
    // The clock is set before the window exists, so the start-up run and the first value of
    // LastRunHour see 10:20:00. FormShow is left to the tests: until it is called the timer is
    // off, and an import or a script editor has not done its work.
    TfrmMain& Create(std::vector<std::string> arguments = {}, RunMode mode = RunMode::Tray)
    {
        platform.clock.Set(At(10, 20, 0));
        main = std::make_unique<TfrmMain>(platform, dialogs, mode, std::move(arguments));
        main->FormCreate();
        return *main;
    }

    // The order of these members matters. They are destroyed from last to first, so the window
    // goes while the dialogs, the platform and the folder it works with still exist.
    TempDir dir;
    FakePlatform platform;
    RecordingDialogs dialogs;
    std::unique_ptr<TfrmMain> main;
};

// One start of the program: the settings file it finds, the settings it should then hold, and
// everything it should show while being created.
struct CreateCase
{
    // Becomes the last part of the test's name, so it must be unique among the cases and may hold
    // no spaces or hyphens.
    const char* name;
    const char* config; // nullptr: no settings file
    UserSettings expected; // ChimeSound "" stands for the default
    // The complete list in order; an empty one means that creation shows nothing.
    std::vector<std::string> events;
};

// what a test's listing shows of the case
void PrintTo(const CreateCase& c, std::ostream* os)
{
    *os << c.name;
}

class FormCreateTest : public testing::TestWithParam<CreateCase>
{
};

// Runs once for each CreateCase. The list is the same each time, so differences in the events come
// from the settings alone.
TEST_P(FormCreateTest, ReadsTheSettingsAndSetsTheCheckMarks)
{
    const CreateCase& c = GetParam();
    Window w;
    // Without a settings file the data folder still comes into being, because WriteList makes it.
    if (c.config)
        w.WriteConfig(c.config);
    w.WriteList({"@MSG(listed);"});
    TfrmMain& main = w.Create();

    const UserSettings& s = main.Core().Settings();
    EXPECT_EQ(s.ChimeSound, c.expected.ChimeSound.empty() ? DefaultChimeSound() : c.expected.ChimeSound);
    EXPECT_EQ(s.PlayChime, c.expected.PlayChime);
    EXPECT_EQ(s.ShowNotifications, c.expected.ShowNotifications);
    EXPECT_EQ(s.ExecuteAtStart, c.expected.ExecuteAtStart);
    EXPECT_EQ(main.Tray().actSettingsPlayChime->isChecked(), c.expected.PlayChime);
    EXPECT_EQ(main.Tray().actSettingsShowNotifiers->isChecked(), c.expected.ShowNotifications);
    EXPECT_EQ(main.Tray().actSettingsStartUp->isChecked(), c.expected.ExecuteAtStart);
    // These hold in every case, whatever the settings say: the toggle is on from the start, but
    // the tray icon and the timer wait for FormShow.
    EXPECT_TRUE(main.Tray().actApplicationToggle->isChecked());
    EXPECT_EQ(main.Tray().ToggleImage(), MenuImage::TimerOn);
    EXPECT_FALSE(main.Tray().sysTray->isVisible());
    EXPECT_FALSE(main.Core().Scheduler().Enabled());
    // The hour of creation is taken over even when there is no start-up run, as in the
    // AllOffAndAChime case. The next hourly run is therefore the one at 11:00.
    EXPECT_EQ(main.Core().Scheduler().LastRunHour, 10);
    EXPECT_EQ(w.dialogs.events, c.events);
    // creation writes no settings; a start-up run writes its time as it ends
    const std::string written = Exists(w.Folder() + "/Varno.config") ? ReadFile(w.Folder() + "/Varno.config") : "";
    // A key must be in the file afterwards exactly when it was there before. PlayChimeZero starts
    // with "PlayChime=" alone, so "ChimeSound=" appearing would mean that creation saved the
    // settings. The test for a null config comes first because a std::string cannot be made from a
    // null pointer.
    for (const char* key : {"ChimeSound=", "PlayChime=", "ShowNotifications=", "ExecuteAtStart=", "CatchUpMissedRuns="})
        EXPECT_EQ(written.find(key) != std::string::npos,
                  c.config && std::string(c.config).find(key) != std::string::npos)
            << key << " in " << written;
    // LastRun is the one key that creation may add, and only through a start-up run.
    EXPECT_EQ(written.find("LastRun=") != std::string::npos, c.expected.ExecuteAtStart) << written;
}

// Settings that are not among the arguments keep the defaults of UserSettings.
UserSettings Expect(bool play, bool notify, bool start, std::string chime = "")
{
    UserSettings s;
    s.ChimeSound = std::move(chime);
    s.PlayChime = play;
    s.ShowNotifications = notify;
    s.ExecuteAtStart = start;
    return s;
}

// What a start-up run of the list "@MSG(listed);" shows while notifications are on: a balloon for
// the start, one for the script, then the script's own message. With ShowNotifications=0 only the
// message is left.
const std::vector<std::string> kStartUpRun
    = {"balloon: belfrey|Executing at Start Up|1", "balloon: belfrey|Executing Inline Script|1", "message: listed"};

// The values are read as numbers: 0x1 is on and 0x0 is off, while "yes" is no number and gives the
// default, which is on for both keys that have it here. The last case has a chime path with a
// space, which must be read whole, and a PlayChime key in another section. The lambda names the
// tests after their cases.
INSTANTIATE_TEST_SUITE_P(
    Settings, FormCreateTest,
    testing::Values(
        CreateCase {"NoSettingsFile", nullptr, Expect(true, true, true), kStartUpRun},
        CreateCase {"PlayChimeZero", "[belfrey]\r\nPlayChime=0\r\n", Expect(false, true, true), kStartUpRun},
        CreateCase {"HexOneReadsAsOn",
                    "[belfrey]\r\nPlayChime=0x1\r\nShowNotifications=0x0\r\n",
                    Expect(true, false, true),
                    {"message: listed"}},
        CreateCase {"YesReadsAsTheDefault", "[belfrey]\r\nPlayChime=yes\r\nExecuteAtStart=yes\r\n",
                    Expect(true, true, true), kStartUpRun},
        CreateCase {"AllOffAndAChime",
                    "[other]\r\nPlayChime=0\r\n[belfrey]\r\nChimeSound=/sounds/my bell.wav\r\nPlayChime=0\r\n"
                    "ShowNotifications=0\r\nExecuteAtStart=0\r\n",
                    Expect(false, false, false, "/sounds/my bell.wav"),
                    {}}),
    [](const testing::TestParamInfo<CreateCase>& p) { return std::string(p.param.name); });

// Nothing is written before Create, so even the data folder is missing when the window starts.
TEST(FormCreate, FirstStartMakesTheDataFolderAndAnEmptyList)
{
    Window w;
    w.Create();
    EXPECT_EQ(ReadFile(w.Folder() + "/belfrey.cmdLst"), "");
    // the start-up run's time alone: the settings are written when the program ends
    EXPECT_EQ(ReadFile(w.Folder() + "/Varno.config"), "[belfrey]\r\nLastRun=2026-12-15 10:20:00\r\n\r\n");
    // the empty list ran: only the start-up balloon
    EXPECT_EQ(w.dialogs.events, (std::vector<std::string> {"balloon: belfrey|Executing at Start Up|1"}));
    // The default chime is the wave file in the build folder, whose path is compiled into the
    // test.
    EXPECT_EQ(DefaultChimeSound(), std::string(BELFREY_BINARY_DIR) + "/belfrey.wav");
}

// ExecuteAtStart is on by default, so it is the argument that holds the run back. The name
// "readme.txt" is neither a command list nor a script, which shows that the kind of argument does
// not matter.
TEST(FormCreate, AnyArgumentMeansNoStartUpRun)
{
    Window w;
    w.WriteList({"@MSG(listed);"});
    w.Create({"readme.txt"});
    EXPECT_EQ(w.dialogs.events, std::vector<std::string> {});
}

// A plain file stands where the parent folder belongs. Making a folder below it fails for every
// user, even for root, which missing permissions would not ensure.
TEST(FormCreate, DataFolderThatCannotBeMadeIsToldAndTheDefaultsApply)
{
    Window w;
    WriteFile(w.dir / "config", "a file where the folder belongs");
    TfrmMain& main = w.Create();
    // Has to stop the test here, because the next check reads the first element.
    ASSERT_FALSE(w.dialogs.events.empty());
    // A search backwards from position 0 can only match at 0, so this asks whether the text starts
    // that way. The reason that follows the path is left open.
    EXPECT_EQ(w.dialogs.events[0].rfind("error: Unable to create folder \"" + w.Folder() + "/\"", 0), 0u)
        << w.dialogs.events[0];
    EXPECT_TRUE(main.Core().Settings().PlayChime);
    // the engine's state exists: a run of selected entries works
    w.dialogs.events.clear();
    // The first statement stores "ok" as variable 2 and the second puts it in place of $2. The
    // message "ok" therefore shows that variables work although no data folder could be made.
    main.Core().RunSelectedEntries({"@VAR(2, ok);@MSG($2);"});
    EXPECT_EQ(w.dialogs.events,
              (std::vector<std::string> {"balloon: belfrey|Executing Inline Script|1", "message: ok"}));
}

// Keys that are in the file keep their places, here ExecuteAtStart, and the missing ones follow at
// the end of the section in a fixed order. The unknown key Extra and the section [other] survive.
TEST(FormClose, WritesTheKeysInOrderAndKeepsTheRest)
{
    Window w;
    w.WriteConfig("[other]\r\nkey=value\r\n[belfrey]\r\nExecuteAtStart=0\r\nExtra=kept\r\n");
    TfrmMain& main = w.Create();
    // Notifications are switched once and end at 0. The chime is switched twice, from 1 to 0 and
    // back, and ends at 1.
    main.Tray().actSettingsShowNotifiers->trigger();
    main.Tray().actSettingsPlayChime->trigger();
    main.Tray().actSettingsPlayChime->trigger();
    // The menu has changed the settings in memory only; the file changes with Exit.
    EXPECT_EQ(ReadFile(w.Folder() + "/Varno.config"),
              "[other]\r\nkey=value\r\n[belfrey]\r\nExecuteAtStart=0\r\nExtra=kept\r\n");
    main.Tray().actApplicationExit->trigger();
    EXPECT_TRUE(main.Closed());
    EXPECT_EQ(main.ExitStatus(), 0);
    EXPECT_EQ(ReadFile(w.Folder() + "/Varno.config"),
              "[other]\r\nkey=value\r\n\r\n[belfrey]\r\nExecuteAtStart=0\r\nExtra=kept\r\nChimeSound="
                  + DefaultChimeSound() + "\r\nPlayChime=1\r\nShowNotifications=0\r\nCatchUpMissedRuns=0\r\n\r\n");
}

// The catch-up setting is off until chosen from the menu, follows its check mark, and is written at the
// end with the time of the last run of the list.
TEST(FormClose, CatchUpSettingFromTheMenuIsWrittenWithTheLastRun)
{
    Window w;
    w.WriteConfig("[belfrey]\r\nShowNotifications=0\r\n");
    TfrmMain& main = w.Create();
    // The settings file has no such key, so this is the default.
    EXPECT_FALSE(main.Core().Settings().CatchUpMissedRuns);
    EXPECT_FALSE(main.Tray().actSettingsCatchUp->isChecked());
    main.Tray().actSettingsCatchUp->trigger();
    EXPECT_TRUE(main.Core().Settings().CatchUpMissedRuns);
    // The scheduler has to get the new value at once, since it is the one that acts on it, and not
    // only at the next start.
    EXPECT_TRUE(main.Core().Scheduler().CatchUp());
    EXPECT_TRUE(main.Tray().actSettingsCatchUp->isChecked());
    main.Tray().actApplicationExit->trigger();
    // the start-up run was the last run, at the fake clock's time, written as that run ended
    EXPECT_EQ(ReadFile(w.Folder() + "/Varno.config"),
              "[belfrey]\r\nShowNotifications=0\r\nLastRun=" + FormatRunTime(w.platform.clock.Time())
                  + "\r\nChimeSound=" + DefaultChimeSound()
                  + "\r\nPlayChime=1\r\nExecuteAtStart=1\r\nCatchUpMissedRuns=1\r\n\r\n");
}

// "&Exit" chosen while an hourly run lets the messages through: the run ends at its next statement, no
// later entry starts, the settings are written and the program ends with status 0.
TEST(FormClose, ExitDuringAnHourlyRunEndsTheRunAndWritesTheSettings)
{
    Window w;
    w.WriteConfig("[belfrey]\r\nExecuteAtStart=0\r\nShowNotifications=0\r\n");
    w.WriteList({"@MSG(one);@MSG(two);", "@MSG(three);"});
    TfrmMain& main = w.Create();
    // Starts the timer, so that the check at the end can tell that Exit stopped it.
    main.FormShow();
    // the menu's click arrives as the run next lets the messages through
    w.dialogs.onMessage
        = [&] { QMetaObject::invokeMethod(main.Tray().actApplicationExit, &QAction::trigger, Qt::QueuedConnection); };
    w.dialogs.events.clear();
    // LastRunHour is 10 after creation, so the hour 11 makes the next tick start an hourly run.
    // The tick is called directly and nothing waits for real time.
    w.platform.clock.Set(At(11, 0, 0));
    main.Core().Scheduler().tmrGoTimer();
    // The first message queues the Exit, which is handled before the next statement. So neither
    // "two" of the same entry nor "three" of the next one is shown.
    EXPECT_EQ(w.dialogs.events, (std::vector<std::string> {"message: one"}));
    EXPECT_TRUE(main.Closed());
    EXPECT_EQ(main.ExitStatus(), 0);
    EXPECT_FALSE(main.Core().Scheduler().Enabled());
    // The file written by the test had no ChimeSound, so finding the key shows that the settings
    // were saved although the program ended from within a run.
    EXPECT_NE(ReadFile(w.Folder() + "/Varno.config").find("\r\nChimeSound="), std::string::npos);
}

// Only Exit saves the settings; destroying the window does not.
TEST(FormClose, EndingWithoutExitLeavesTheFileAsItWas)
{
    Window w;
    // no start-up run, which would write its time
    w.WriteConfig("[belfrey]\r\nShowNotifications=1\r\nExecuteAtStart=0\r\n");
    // Turns notifications off in memory. A save at destruction would show as ShowNotifications=0
    // in the file.
    w.Create().Tray().actSettingsShowNotifiers->trigger();
    w.main.reset();
    EXPECT_EQ(ReadFile(w.Folder() + "/Varno.config"), "[belfrey]\r\nShowNotifications=1\r\nExecuteAtStart=0\r\n");
}

// A folder with the name of the settings file can be neither read nor written as a file, whatever
// the user's rights. Reading it gives the defaults, and writing it fails at Exit.
TEST(FormClose, SettingsThatCannotBeWrittenAreToldAndExitStillEnds)
{
    Window w;
    RunCommand("mkdir -p '" + w.Folder() + "/Varno.config'");
    TfrmMain& main = w.Create();
    EXPECT_TRUE(main.Core().Settings().ExecuteAtStart);
    // Drops what creation recorded, so that the single event counted below is the one from Exit.
    w.dialogs.events.clear();
    main.Tray().actApplicationExit->trigger();
    EXPECT_TRUE(main.Closed());
    // The program still ends, but the status tells the caller that the settings were lost; a
    // normal Exit gives 0.
    EXPECT_EQ(main.ExitStatus(), 1);
    ASSERT_EQ(w.dialogs.events.size(), 1u);
    EXPECT_EQ(w.dialogs.events[0].rfind("error: ", 0), 0u);
}

// offscreen has no notification area: the user is told once, by a notification where the desktop has a
// notification service, else in a box
TEST(FormShow, ShowsTheTrayPictureStartsTheTimerAndTellsOnceWhenThereIsNoTray)
{
    // Each round takes a fresh window, because a window tells of the missing tray only once.
    for (const bool noticesReach : {true, false}) {
        Window w;
        w.dialogs.noticesReach = noticesReach;
        TfrmMain& main = w.Create({});
        w.dialogs.events.clear();
        // Called twice on purpose: the second call must not tell the user again.
        main.FormShow();
        main.FormShow();
        EXPECT_FALSE(main.isVisible());
        EXPECT_TRUE(main.Core().Scheduler().Enabled());
        EXPECT_EQ(main.Tray().Picture(), TrayPicture::On);
        // the start-up run has been, and the hint ends with how it went
        EXPECT_EQ(main.Core().LastRunHint().rfind("Last run ", 0), 0u);
        EXPECT_EQ(main.Tray().sysTray->toolTip().toStdString(),
                  "Left Click to Toggle\nRight Click for Menu\nMiddle Click To Execute Now!\n"
                      + main.Core().LastRunHint());
        const std::string notice = NoTrayNotice(w.Folder() + "/belfrey.cmdLst").toStdString();
        // The notice is tried first in both rounds, so its balloon is always recorded. Only when
        // ShowBalloon returns false does the box with the same text follow.
        std::vector<std::string> told {"balloon: belfrey|" + notice + "|1"};
        if (!noticesReach)
            told.push_back("information: " + notice);
        EXPECT_EQ(w.dialogs.events, told) << "notices reach: " << noticesReach;
    }
}

// The old entry is gone afterwards, so the import replaces the list and does not add to it. The
// extension is in capitals to show that its case does not matter.
TEST(FormShow, ImportReplacesTheUsersListAndEnds)
{
    Window w;
    w.WriteList({"@MSG(old);"});
    WriteFile(w.dir / "New.CMDLST", "first entry\r\n@MSG(second);\r\n");
    TfrmMain& main = w.Create({w.dir / "New.CMDLST"}, RunMode::Import);
    main.FormShow();
    EXPECT_TRUE(main.Closed());
    EXPECT_EQ(main.ExitStatus(), 0);
    EXPECT_EQ(ReadFile(w.Folder() + "/belfrey.cmdLst"), "first entry\r\n@MSG(second);\r\n");
    // No settings file was there before, so the import ended by the way that saves the settings.
    EXPECT_TRUE(Exists(w.Folder() + "/Varno.config"));
    EXPECT_FALSE(main.Tray().sysTray->isVisible());
    EXPECT_FALSE(main.Core().Scheduler().Enabled());
    // no start-up run with an argument, and no tray notice
    EXPECT_EQ(w.dialogs.events, std::vector<std::string> {});
}

// The exact text matters: it names the file and ends with the system's reason. Through the
// recorded dialogs the error comes back at once, where a real box would wait for a click.
TEST(FormShow, ScriptEditorOnAnUnreadableFileTellsThroughTheInjectedDialogs)
{
    Window w;
    const std::string missing = w.dir / "missing.bfScript";
    TfrmMain& main = w.Create({missing, "edit"}, RunMode::ScriptEditor);
    main.FormShow();
    EXPECT_TRUE(main.Closed());
    EXPECT_EQ(main.ExitStatus(), 1);
    EXPECT_EQ(w.dialogs.events,
              (std::vector<std::string> {"error: Unable to open file \"" + missing + "\": No such file or directory"}));
}

// The tray shows what the core holds, whoever changed it: the menu, a click, or the core itself.
TEST(TrayBinding, FollowsTheCoresToggleAndSettings)
{
    Window w;
    w.WriteConfig("[belfrey]\r\nExecuteAtStart=0\r\n");
    TfrmMain& main = w.Create();
    TrayMenu& tray = main.Tray();
    // Changes the core directly, without the menu, so the check marks can only follow if the core
    // tells the tray.
    main.Core().SetPlayChime(false);
    main.Core().SetShowNotifications(false);
    EXPECT_FALSE(tray.actSettingsPlayChime->isChecked());
    EXPECT_FALSE(tray.actSettingsShowNotifiers->isChecked());
    EXPECT_FALSE(tray.actSettingsStartUp->isChecked());
    // The toggle is on after creation, so one call turns it off. The check mark, the menu picture
    // and the tray picture must all change with it.
    main.Core().ToggleTimer();
    EXPECT_FALSE(tray.actApplicationToggle->isChecked());
    EXPECT_EQ(tray.ToggleImage(), MenuImage::TimerOff);
    EXPECT_EQ(tray.Picture(), TrayPicture::Off);
    // and the menu changes the core
    tray.actSettingsStartUp->trigger();
    EXPECT_TRUE(main.Core().Settings().ExecuteAtStart);
    // The second toggle, this time from the menu, brings everything back to on.
    tray.actApplicationToggle->trigger();
    EXPECT_TRUE(main.Core().ToggleOn());
    EXPECT_EQ(tray.Picture(), TrayPicture::On);
    EXPECT_EQ(tray.ToggleImage(), MenuImage::TimerOn);
}

// The timer is switched off before the middle click. This shows that a run on demand does not need
// the timer, and that the picture goes back to what it was before the run and not simply to On.
TEST(MouseButtons, LeftTogglesMiddleRunsRightLeavesItToTheMenu)
{
    Window w;
    w.WriteConfig("[belfrey]\r\nExecuteAtStart=0\r\nShowNotifications=0\r\n");
    w.WriteList({"@MSG(now);"});
    TfrmMain& main = w.Create();
    main.FormShow();
    w.dialogs.events.clear();
    TrayMenu& tray = main.Tray();

    main.sysTrayMouseDown(Qt::LeftButton);
    EXPECT_EQ(tray.Picture(), TrayPicture::Off);
    EXPECT_FALSE(tray.actApplicationToggle->isChecked());
    EXPECT_EQ(tray.ToggleImage(), MenuImage::TimerOff);

    // Starts with a value other than Play, so the check below fails if the hook never ran.
    TrayPicture duringRun = TrayPicture::On;
    w.dialogs.onMessage = [&] { duringRun = tray.Picture(); };
    main.sysTrayMouseDown(Qt::MiddleButton);
    EXPECT_EQ(w.dialogs.events, std::vector<std::string> {"message: now"});
    EXPECT_EQ(duringRun, TrayPicture::Play);
    EXPECT_EQ(tray.Picture(), TrayPicture::Off);

    // A right click arrives both as a pressed button and as the Context activation. Neither may
    // toggle or run anything, as the menu opens by itself.
    main.sysTrayMouseDown(Qt::RightButton);
    main.sysTrayActivated(QSystemTrayIcon::Context);
    EXPECT_EQ(tray.Picture(), TrayPicture::Off);
    EXPECT_EQ(w.dialogs.events.size(), 1u);

    // Trigger is Qt's plain click on the icon. It acts like the left button and turns the timer on
    // again.
    main.sysTrayActivated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(tray.Picture(), TrayPicture::On);
    EXPECT_TRUE(tray.actApplicationToggle->isChecked());
    EXPECT_EQ(tray.ToggleImage(), MenuImage::TimerOn);
    // the toggles leave the settings as they were (they are written when the program ends); the run adds
    // its time
    EXPECT_EQ(ReadFile(w.Folder() + "/Varno.config"),
              "[belfrey]\r\nExecuteAtStart=0\r\nShowNotifications=0\r\nLastRun=2026-12-15 10:20:00\r\n\r\n");
    EXPECT_TRUE(main.Core().Scheduler().Enabled());
}

TEST(Menu, ItemsInOrderWithImagesShortcutsAndCheckMarks)
{
    Window w;
    TfrmMain& main = w.Create();
    TrayMenu& tray = main.Tray();
    // The very same menu object, so what is checked below is what a right click opens.
    EXPECT_EQ(tray.sysTray->contextMenu(), tray.popMain.get());
    std::vector<std::string> items;
    // Separators have no text and are written as "-", which lets one comparison cover order, texts
    // and grouping. The "&" marks the letter that chooses an item by key.
    for (QAction* action : tray.popMain->actions())
        items.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    EXPECT_EQ(
        items,
        (std::vector<std::string> {"Toggle Timer", "-", "E&xecute Now", "-", "Edit Command File", "Command Editor",
                                   "Run History", "-", "Options", "-", "&About", "-", "&Exit"}));
    std::vector<std::string> options;
    for (QAction* action : tray.mnuOptions->actions())
        options.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    EXPECT_EQ(options,
              (std::vector<std::string> {"Play Chime Sound", "Show Notifiers", "&Execute at Start Up",
                                         "Catch Up After Sleep", "-", "Select Chime Sound"}));

    // What one action should carry. The image is an index into the menu pictures and the shortcut
    // is the key's text, empty for none.
    struct Row
    {
        QAction* action;
        const char* category;
        int image;
        const char* shortcut;
        bool checkable;
    };
    // The image numbers agree with those in the names of the pictures: 4 is "menu-04-timer-on", 5
    // is "menu-05-execute-now" and 0 is "menu-00-exit". The toggle has 4 because the timer is on
    // after creation.
    const Row rows[] = {
        {tray.actApplicationToggle, "Application", 4, "", true},
        {tray.actApplicationExecuteNow, "Application", 5, "F9", false},
        {tray.actApplicationEditCommandFile, "Application", 9, "Ctrl+F11", false},
        {tray.actApplicationCommandEditor, "Application", 10, "", false},
        {tray.actSettingsPlayChime, "Settings", 7, "", true},
        {tray.actSettingsShowNotifiers, "Settings", 8, "", true},
        {tray.actSettingsStartUp, "Settings", 12, "", true},
        {tray.actSettingsCatchUp, "Settings", 11, "", true},
        {tray.actSettingsSelectChime, "Settings", 6, "", false},
        {tray.actApplicationAbout, "Application", 2, "Ctrl+F1", false},
        {tray.actApplicationExit, "Application", 0, "Alt+F4", false},
    };
    for (const Row& row : rows) {
        // Names the item in each failure below, which would otherwise show only the values.
        SCOPED_TRACE(row.action->text().toStdString());
        EXPECT_EQ(row.action->property("category").toString().toStdString(), row.category);
        EXPECT_EQ(row.action->property("imageIndex").toInt(), row.image);
        EXPECT_FALSE(row.action->icon().isNull());
        // By default toString gives the portable form, so "Ctrl+F11" does not depend on the
        // language of the desktop.
        EXPECT_EQ(row.action->shortcut().toString().toStdString(), row.shortcut);
        EXPECT_EQ(row.action->isCheckable(), row.checkable);
    }
    // Copies of an icon share their cache key, so equal keys mean that the item has this very
    // picture of the list and not just one that looks like it.
    EXPECT_EQ(tray.mnuOptions->menuAction()->icon().cacheKey(), tray.ilMain_22px[1].cacheKey());
}

// The keys belong to the actions, but the tray's menu shows none of them: no key press reaches it. The
// menu looks the same with and without the keys.
TEST(Menu, ShowsNoShortcutText)
{
    Window w;
    TfrmMain& main = w.Create();
    TrayMenu& tray = main.Tray();
    QMenu& menu = *tray.popMain;
    // The style is applied before the first measurement, so that the two pictures differ by
    // nothing but the keys.
    menu.ensurePolished();
    menu.adjustSize();
    const QImage withKeys = menu.grab().toImage();
    ASSERT_FALSE(withKeys.isNull());
    std::vector<QAction*> keyed;
    for (QAction* action : menu.actions()) {
        if (!action->shortcut().isEmpty())
            keyed.push_back(action);
    }
    // The four are F9, Ctrl+F11, Ctrl+F1 and Alt+F4. Without this check the comparison would also
    // pass if there were no keys to take away.
    EXPECT_EQ(keyed.size(), 4u);
    for (QAction* action : keyed)
        action->setShortcut(QKeySequence());
    // The menu is measured anew, since room kept for key texts would show as a difference in width
    // even where no text is drawn.
    menu.adjustSize();
    const QImage withoutKeys = menu.grab().toImage();
    EXPECT_EQ(withKeys.size(), withoutKeys.size());
    EXPECT_TRUE(withKeys == withoutKeys) << "the menu shows shortcut text";
}

// The first choice is cancelled, because chimeAnswer is still unset, and must leave the chime as
// it was. The second returns a path and must store it.
TEST(Menu, SelectChimeSoundTakesThePickedFileOnly)
{
    Window w;
    w.WriteConfig("[belfrey]\r\nPlayChime=0\r\nExecuteAtStart=0\r\n");
    TfrmMain& main = w.Create();
    const std::string before = main.Core().Settings().ChimeSound;
    w.platform.played.clear();
    main.Tray().actSettingsSelectChime->trigger();
    EXPECT_EQ(main.Core().Settings().ChimeSound, before);
    // the picker is shown the current chime, and sounds through the platform what the user tries
    EXPECT_EQ(w.dialogs.chimeShown.toStdString(), before);
    EXPECT_EQ(w.platform.played, (std::vector<std::string> {"/sounds/tried.wav"}));
    w.dialogs.chimeAnswer = "/sounds/new bell.wav";
    main.Tray().actSettingsSelectChime->trigger();
    EXPECT_EQ(main.Core().Settings().ChimeSound, "/sounds/new bell.wav");
    // Picking a sound does not turn the chime on.
    EXPECT_FALSE(main.Core().Settings().PlayChime);
    EXPECT_EQ(w.dialogs.events, (std::vector<std::string> {"select chime", "select chime"}));
}

// The file names the picker lists in the folder it shows, once it has read that folder.
QStringList ListedFiles(QFileDialog& picker)
{
    // The view is found by the object name it has inside Qt's own file dialog. If it is missing,
    // the marker text comes back as the list, so the test fails with a readable reason and not
    // with a crash.
    auto* view = picker.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view)
        return {QStringLiteral("no detail view")};
    // Qt reads the folder in another thread and hands over the names through events, so events
    // must be processed while waiting. The wait ends with the first row; a folder with nothing to
    // list takes the full ten seconds.
    QDeadlineTimer deadline(10000);
    while (view->model()->rowCount(view->rootIndex()) == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QStringList names;
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
        names << view->model()->index(row, 0, view->rootIndex()).data().toString();
    // Makes the result independent of the order in the view. The sort heeds case and puts capitals
    // first, so "Gong.WAV" comes before "bell.wav".
    names.sort();
    return names;
}

// The chime picker as the user meets it: it offers the wave files of a folder, and the file chosen
// comes back with its full path; a cancelled picker changes nothing.
TEST(Menu, SelectChimeSoundOffersWaveFilesAndGivesThePickedPath)
{
    // A window of an earlier test that ended the program (Exit) ended the application's loop too, and
    // then no modal loop runs: start and end the application once, as the program starting anew would.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();

    TempDir dir;
    // The picker chooses by name, so the contents need not be real sounds. One extension is in
    // capitals to show that the filter ignores case, and the text file must not be listed.
    WriteFile(dir / "bell.wav", "RIFF");
    WriteFile(dir / "Gong.WAV", "RIFF");
    WriteFile(dir / "notes.txt", "not a sound");
    QtUserDialogs dialogs;
    QStringList listed;
    QString title;
    QString shownFolder;
    QStringList played;
    bool columnsWhole = false;
    // Set up before the picker opens, because PickChimeSound returns only when the picker has
    // closed. What the lambda sees is kept in the variables above for the checks afterwards. A
    // failed ASSERT inside leaves only the lambda and not the test.
    ModalAnswerer pick([&](QWidget* modal) {
        auto* picker = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(picker, nullptr);
        title = picker->windowTitle();
        // it opens on the current chime's folder, the chime selected, and plays the selection on request
        shownFolder = picker->directory().absolutePath();
        listed = ListedFiles(*picker);
        auto* play = picker->findChild<QPushButton*>(QStringLiteral("btnPlay"));
        ASSERT_NE(play, nullptr);
        EXPECT_TRUE(play->isEnabled());
        play->click();
        // size, type and date show whole
        auto* view = picker->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        columnsWhole = true;
        // Column 0 holds the names and is left out; the others must have room for both their
        // widest entry and their heading.
        for (int column = 1; column < view->header()->count(); ++column) {
            // QTreeView makes sizeHintForColumn protected while its base class has it public, so
            // the call goes through the base. It is virtual, so the tree's own calculation still
            // runs.
            const int needed = std::max(static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column),
                                        view->header()->sectionSizeHint(column));
            if (view->header()->sectionSize(column) < needed) {
                ADD_FAILURE() << "column " << column << " is " << view->header()->sectionSize(column)
                              << " pixels wide, its text needs " << needed;
                columnsWhole = false;
            }
        }
        auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* buttons = picker->findChild<QDialogButtonBox*>();
        ASSERT_TRUE(name && buttons);
        // another file than the current chime, chosen in the list
        picker->selectFile(QStringLiteral("bell.wav"));
        // The field shows the bare name, while the picker's result below must be the full path.
        EXPECT_EQ(name->text(), QStringLiteral("bell.wav"));
        buttons->button(QDialogButtonBox::Open)->click();
        // Open may refuse to close the picker, and then PickChimeSound would never return.
        // Rejecting it turns a hanging test into a failed one.
        if (picker->isVisible()) {
            ADD_FAILURE() << "the picker stayed open";
            picker->reject();
        }
    });
    // a desktop with a larger font than the picker's default size was made for
    const QFont savedFont = QApplication::font();
    QFont large = savedFont;
    large.setPointSizeF(16);
    QApplication::setFont(large);
    const QString current = QString::fromStdString(dir / "Gong.WAV");
    const auto record = [&](const QString& sound) { played << sound; };
    // A cancelled picker would become an empty string here, which differs from the path and fails
    // the check without reading an empty optional.
    EXPECT_EQ(dialogs.PickChimeSound(nullptr, current, record).value_or(QString()).toStdString(), dir / "bell.wav");
    EXPECT_TRUE(pick.answered);
    EXPECT_EQ(title, QStringLiteral("Select Chime Sound"));
    EXPECT_EQ(shownFolder.toStdString(), dir.Path());
    // Exactly one sound, played by the one click on the play button. Choosing another file and
    // opening it plays nothing.
    EXPECT_EQ(played, QStringList {current});
    EXPECT_TRUE(columnsWhole);
    EXPECT_EQ(listed.join(QLatin1Char('|')).toStdString(), "Gong.WAV|bell.wav");

    // The first answerer has done its work, so the second picker needs its own. Rejecting must
    // give nullopt and not the current chime, so that the caller can tell a cancel from a choice.
    ModalAnswerer cancel([](QWidget* modal) {
        auto* picker = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(picker, nullptr);
        picker->reject();
    });
    EXPECT_EQ(dialogs.PickChimeSound(nullptr, current, record), std::nullopt);
    EXPECT_TRUE(cancel.answered);
    QApplication::setFont(savedFont);
}

// Every picture is drawn at the panel sizes, and shows something there.
class ArtworkTest : public testing::TestWithParam<const char*>
{
};

TEST_P(ArtworkTest, DrawsAtEveryPanelSize)
{
    const QIcon icon = ArtworkIcon(GetParam());
    ASSERT_FALSE(icon.isNull());
    for (const int size : {16, 22, 24, 32}) {
        // An icon may give a smaller picture than asked for, but not a larger one, so the width
        // check finds a size that cannot be drawn in full.
        const QImage image = icon.pixmap(size, size).toImage();
        EXPECT_EQ(image.width(), size);
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) > 128;
        // Counts the pixels that are more than half opaque and wants over a tenth of the area. At
        // size 16 that is 256 / 10 = 25, so at least 26 pixels; at size 32 it is at least 103. An
        // empty or nearly invisible picture fails.
        EXPECT_GT(opaque, size * size / 10) << size;
    }
}

// No name function is given, so the tests are numbered by position; the hyphens in these names are
// not allowed in a test's name.
INSTANTIATE_TEST_SUITE_P(Pictures, ArtworkTest,
                         testing::Values("belfrey", "tray-on", "tray-off", "tray-play", "menu-00-exit",
                                         "menu-01-options", "menu-02-about", "menu-03-timer-off", "menu-04-timer-on",
                                         "menu-05-execute-now", "menu-06-select-chime", "menu-07-play-chime",
                                         "menu-08-notifiers", "menu-09-edit-command-file", "menu-10-command-editor",
                                         "menu-11-bell", "menu-12-start-up"));

// The picture is how the tray shows on, off and running, so no two may look alike. The images are
// compared pixel by pixel at one panel size.
TEST(Artwork, TrayPicturesDifferFromEachOther)
{
    const QImage on = ArtworkIcon("tray-on").pixmap(22, 22).toImage();
    const QImage off = ArtworkIcon("tray-off").pixmap(22, 22).toImage();
    const QImage play = ArtworkIcon("tray-play").pixmap(22, 22).toImage();
    EXPECT_NE(on, off);
    EXPECT_NE(on, play);
    EXPECT_NE(off, play);
}

} // namespace
