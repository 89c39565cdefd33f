// The main window with its tray icon, menu and dialogs, on the fake platform; every box and picker is
// answered through the dialogs seam.
#include "FakePlatform.h"
#include "SessionRecorder.h"
#include "TestSupport.h"
#include "ui/UiTestSupport.h"

#include "app/Artwork.h"
#include "app/TrayMenu.h"
#include "app/UserSettings.h"
#include "app/uMain.h"
#include "base/Text.h"
#include "base/TextFiles.h"
#include "ui/UserDialogs.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QFileDialog>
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
    void ShowError(QWidget*, const QString& text) override { events.push_back("error: " + text.toStdString()); }
    void ShowMessage(QWidget*, const QString& text) override
    {
        events.push_back("message: " + text.toStdString());
        if (onMessage)
            onMessage();
    }
    void ShowInformation(QWidget*, const QString& text) override
    {
        events.push_back("information: " + text.toStdString());
    }
    std::optional<QString> PickChimeSound(QWidget*) override
    {
        events.push_back("select chime");
        return chimeAnswer;
    }
    void ShowBalloon(QSystemTrayIcon&, const QString& title, const QString& text,
                     QSystemTrayIcon::MessageIcon icon) override
    {
        events.push_back("balloon: " + title.toStdString() + "|" + text.toStdString() + "|"
                         + std::to_string(static_cast<int>(icon)));
    }

    std::vector<std::string> events;
    std::optional<QString> chimeAnswer;
    std::function<void()> onMessage;
};

class Window
{
public:
    Window() { platform.folders["AppData"] = dir / "config"; }

    std::string Folder() const { return dir / "config/Varno"; }
    void WriteConfig(const std::string& text)
    {
        RunCommand("mkdir -p '" + Folder() + "'");
        WriteFile(Folder() + "/Varno.config", text);
    }
    void WriteList(const StringList& entries)
    {
        RunCommand("mkdir -p '" + Folder() + "'");
        SaveLines(entries, Folder() + "/belfrey.cmdLst");
    }
    TfrmMain& Create(std::vector<std::string> arguments = {}, RunMode mode = RunMode::Tray)
    {
        platform.clock.Set(At(10, 20, 0));
        main = std::make_unique<TfrmMain>(platform, dialogs, mode, std::move(arguments));
        main->FormCreate();
        return *main;
    }

    TempDir dir;
    FakePlatform platform;
    RecordingDialogs dialogs;
    std::unique_ptr<TfrmMain> main;
};

struct CreateCase
{
    const char* name;
    const char* config; // nullptr: no settings file
    UserSettings expected; // ChimeSound "" stands for the default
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

TEST_P(FormCreateTest, ReadsTheSettingsAndSetsTheCheckMarks)
{
    const CreateCase& c = GetParam();
    Window w;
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
    EXPECT_TRUE(main.Tray().actApplicationToggle->isChecked());
    EXPECT_EQ(main.Tray().ToggleImage(), MenuImage::TimerOn);
    EXPECT_FALSE(main.Tray().sysTray->isVisible());
    EXPECT_FALSE(main.Core().Scheduler().Enabled());
    EXPECT_EQ(main.Core().Scheduler().LastRunHour, 10);
    EXPECT_EQ(w.dialogs.events, c.events);
    // creation writes no settings
    EXPECT_EQ(Exists(w.Folder() + "/Varno.config"), c.config != nullptr);
}

UserSettings Expect(bool play, bool notify, bool start, std::string chime = "")
{
    UserSettings s;
    s.ChimeSound = std::move(chime);
    s.PlayChime = play;
    s.ShowNotifications = notify;
    s.ExecuteAtStart = start;
    return s;
}

const std::vector<std::string> kStartUpRun
    = {"balloon: belfrey|Executing at Start Up|1", "balloon: belfrey|Executing Inline Script|1", "message: listed"};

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

TEST(FormCreate, FirstStartMakesTheDataFolderAndAnEmptyList)
{
    Window w;
    w.Create();
    EXPECT_EQ(ReadFile(w.Folder() + "/belfrey.cmdLst"), "");
    EXPECT_FALSE(Exists(w.Folder() + "/Varno.config"));
    // the empty list ran: only the start-up balloon
    EXPECT_EQ(w.dialogs.events, (std::vector<std::string> {"balloon: belfrey|Executing at Start Up|1"}));
    EXPECT_EQ(DefaultChimeSound(), std::string(BELFREY_BINARY_DIR) + "/belfrey.wav");
}

TEST(FormCreate, AnyArgumentMeansNoStartUpRun)
{
    Window w;
    w.WriteList({"@MSG(listed);"});
    w.Create({"readme.txt"});
    EXPECT_EQ(w.dialogs.events, std::vector<std::string> {});
}

TEST(FormCreate, DataFolderThatCannotBeMadeIsToldAndTheDefaultsApply)
{
    Window w;
    WriteFile(w.dir / "config", "a file where the folder belongs");
    TfrmMain& main = w.Create();
    ASSERT_FALSE(w.dialogs.events.empty());
    EXPECT_EQ(w.dialogs.events[0].rfind("error: Unable to create folder \"" + w.Folder() + "/\"", 0), 0u)
        << w.dialogs.events[0];
    EXPECT_TRUE(main.Core().Settings().PlayChime);
    // the engine's state exists: a run of selected entries works
    w.dialogs.events.clear();
    main.Core().RunSelectedEntries({"@VAR(2, ok);@MSG($2);"});
    EXPECT_EQ(w.dialogs.events,
              (std::vector<std::string> {"balloon: belfrey|Executing Inline Script|1", "message: ok"}));
}

TEST(FormClose, WritesTheKeysInOrderAndKeepsTheRest)
{
    Window w;
    w.WriteConfig("[other]\r\nkey=value\r\n[belfrey]\r\nExecuteAtStart=0\r\nExtra=kept\r\n");
    TfrmMain& main = w.Create();
    main.Tray().actSettingsShowNotifiers->trigger();
    main.Tray().actSettingsPlayChime->trigger();
    main.Tray().actSettingsPlayChime->trigger();
    EXPECT_EQ(ReadFile(w.Folder() + "/Varno.config"),
              "[other]\r\nkey=value\r\n[belfrey]\r\nExecuteAtStart=0\r\nExtra=kept\r\n");
    main.Tray().actApplicationExit->trigger();
    EXPECT_TRUE(main.Closed());
    EXPECT_EQ(main.ExitStatus(), 0);
    EXPECT_EQ(ReadFile(w.Folder() + "/Varno.config"),
              "[other]\r\nkey=value\r\n\r\n[belfrey]\r\nExecuteAtStart=0\r\nExtra=kept\r\nChimeSound="
                  + DefaultChimeSound() + "\r\nPlayChime=1\r\nShowNotifications=0\r\n\r\n");
}

// "&Exit" chosen while an hourly run lets the messages through: the run ends at its next statement, no
// later entry starts, the settings are written and the program ends with status 0.
TEST(FormClose, ExitDuringAnHourlyRunEndsTheRunAndWritesTheSettings)
{
    Window w;
    w.WriteConfig("[belfrey]\r\nExecuteAtStart=0\r\nShowNotifications=0\r\n");
    w.WriteList({"@MSG(one);@MSG(two);", "@MSG(three);"});
    TfrmMain& main = w.Create();
    main.FormShow();
    // the menu's click arrives as the run next lets the messages through
    w.dialogs.onMessage
        = [&] { QMetaObject::invokeMethod(main.Tray().actApplicationExit, &QAction::trigger, Qt::QueuedConnection); };
    w.dialogs.events.clear();
    w.platform.clock.Set(At(11, 0, 0));
    main.Core().Scheduler().tmrGoTimer();
    EXPECT_EQ(w.dialogs.events, (std::vector<std::string> {"message: one"}));
    EXPECT_TRUE(main.Closed());
    EXPECT_EQ(main.ExitStatus(), 0);
    EXPECT_FALSE(main.Core().Scheduler().Enabled());
    EXPECT_NE(ReadFile(w.Folder() + "/Varno.config").find("\r\nChimeSound="), std::string::npos);
}

TEST(FormClose, EndingWithoutExitLeavesTheFileAsItWas)
{
    Window w;
    w.WriteConfig("[belfrey]\r\nShowNotifications=1\r\n");
    w.Create().Tray().actSettingsShowNotifiers->trigger();
    w.main.reset();
    EXPECT_EQ(ReadFile(w.Folder() + "/Varno.config"), "[belfrey]\r\nShowNotifications=1\r\n");
}

TEST(FormClose, SettingsThatCannotBeWrittenAreToldAndExitStillEnds)
{
    Window w;
    RunCommand("mkdir -p '" + w.Folder() + "/Varno.config'");
    TfrmMain& main = w.Create();
    EXPECT_TRUE(main.Core().Settings().ExecuteAtStart);
    w.dialogs.events.clear();
    main.Tray().actApplicationExit->trigger();
    EXPECT_TRUE(main.Closed());
    EXPECT_EQ(main.ExitStatus(), 1);
    ASSERT_EQ(w.dialogs.events.size(), 1u);
    EXPECT_EQ(w.dialogs.events[0].rfind("error: ", 0), 0u);
}

TEST(FormShow, ShowsTheTrayPictureStartsTheTimerAndTellsOnceWhenThereIsNoTray)
{
    Window w;
    TfrmMain& main = w.Create({});
    w.dialogs.events.clear();
    main.FormShow();
    main.FormShow();
    EXPECT_FALSE(main.isVisible());
    EXPECT_TRUE(main.Core().Scheduler().Enabled());
    EXPECT_EQ(main.Tray().Picture(), TrayPicture::On);
    // the start-up run has been, and the hint ends with how it went
    EXPECT_EQ(main.Core().LastRunHint().rfind("Last run ", 0), 0u);
    EXPECT_EQ(main.Tray().sysTray->toolTip().toStdString(),
              "Left Click to Toggle\nRight Click for Menu\nMiddle Click To Execute Now!\n" + main.Core().LastRunHint());
    // offscreen has no notification area
    EXPECT_EQ(
        w.dialogs.events,
        (std::vector<std::string> {"information: " + NoTrayNotice(w.Folder() + "/belfrey.cmdLst").toStdString()}));
}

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
    EXPECT_TRUE(Exists(w.Folder() + "/Varno.config"));
    EXPECT_FALSE(main.Tray().sysTray->isVisible());
    EXPECT_FALSE(main.Core().Scheduler().Enabled());
    // no start-up run with an argument, and no tray notice
    EXPECT_EQ(w.dialogs.events, std::vector<std::string> {});
}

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
    main.Core().SetPlayChime(false);
    main.Core().SetShowNotifications(false);
    EXPECT_FALSE(tray.actSettingsPlayChime->isChecked());
    EXPECT_FALSE(tray.actSettingsShowNotifiers->isChecked());
    EXPECT_FALSE(tray.actSettingsStartUp->isChecked());
    main.Core().ToggleTimer();
    EXPECT_FALSE(tray.actApplicationToggle->isChecked());
    EXPECT_EQ(tray.ToggleImage(), MenuImage::TimerOff);
    EXPECT_EQ(tray.Picture(), TrayPicture::Off);
    // and the menu changes the core
    tray.actSettingsStartUp->trigger();
    EXPECT_TRUE(main.Core().Settings().ExecuteAtStart);
    tray.actApplicationToggle->trigger();
    EXPECT_TRUE(main.Core().ToggleOn());
    EXPECT_EQ(tray.Picture(), TrayPicture::On);
    EXPECT_EQ(tray.ToggleImage(), MenuImage::TimerOn);
}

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

    TrayPicture duringRun = TrayPicture::On;
    w.dialogs.onMessage = [&] { duringRun = tray.Picture(); };
    main.sysTrayMouseDown(Qt::MiddleButton);
    EXPECT_EQ(w.dialogs.events, std::vector<std::string> {"message: now"});
    EXPECT_EQ(duringRun, TrayPicture::Play);
    EXPECT_EQ(tray.Picture(), TrayPicture::Off);

    main.sysTrayMouseDown(Qt::RightButton);
    main.sysTrayActivated(QSystemTrayIcon::Context);
    EXPECT_EQ(tray.Picture(), TrayPicture::Off);
    EXPECT_EQ(w.dialogs.events.size(), 1u);

    main.sysTrayActivated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(tray.Picture(), TrayPicture::On);
    EXPECT_TRUE(tray.actApplicationToggle->isChecked());
    EXPECT_EQ(tray.ToggleImage(), MenuImage::TimerOn);
    // the toggles and the run leave the settings file as it was: it is written when the program ends
    EXPECT_EQ(ReadFile(w.Folder() + "/Varno.config"), "[belfrey]\r\nExecuteAtStart=0\r\nShowNotifications=0\r\n");
    EXPECT_TRUE(main.Core().Scheduler().Enabled());
}

TEST(Menu, ItemsInOrderWithImagesShortcutsAndCheckMarks)
{
    Window w;
    TfrmMain& main = w.Create();
    TrayMenu& tray = main.Tray();
    EXPECT_EQ(tray.sysTray->contextMenu(), tray.popMain.get());
    std::vector<std::string> items;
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
              (std::vector<std::string> {"Play Chime Sound", "Show Notifiers", "&Execute at Start Up", "-",
                                         "Select Chime Sound"}));

    struct Row
    {
        QAction* action;
        const char* category;
        int image;
        const char* shortcut;
        bool checkable;
    };
    const Row rows[] = {
        {tray.actApplicationToggle, "Application", 4, "", true},
        {tray.actApplicationExecuteNow, "Application", 5, "F9", false},
        {tray.actApplicationEditCommandFile, "Application", 9, "Ctrl+F11", false},
        {tray.actApplicationCommandEditor, "Application", 10, "", false},
        {tray.actSettingsPlayChime, "Settings", 7, "", true},
        {tray.actSettingsShowNotifiers, "Settings", 8, "", true},
        {tray.actSettingsStartUp, "Settings", 12, "", true},
        {tray.actSettingsSelectChime, "Settings", 6, "", false},
        {tray.actApplicationAbout, "Application", 2, "Ctrl+F1", false},
        {tray.actApplicationExit, "Application", 0, "Alt+F4", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.action->text().toStdString());
        EXPECT_EQ(row.action->property("category").toString().toStdString(), row.category);
        EXPECT_EQ(row.action->property("imageIndex").toInt(), row.image);
        EXPECT_FALSE(row.action->icon().isNull());
        EXPECT_EQ(row.action->shortcut().toString().toStdString(), row.shortcut);
        EXPECT_EQ(row.action->isCheckable(), row.checkable);
    }
    EXPECT_EQ(tray.mnuOptions->menuAction()->icon().cacheKey(), tray.ilMain_22px[1].cacheKey());
}

TEST(Menu, SelectChimeSoundTakesThePickedFileOnly)
{
    Window w;
    w.WriteConfig("[belfrey]\r\nPlayChime=0\r\nExecuteAtStart=0\r\n");
    TfrmMain& main = w.Create();
    const std::string before = main.Core().Settings().ChimeSound;
    main.Tray().actSettingsSelectChime->trigger();
    EXPECT_EQ(main.Core().Settings().ChimeSound, before);
    w.dialogs.chimeAnswer = "/sounds/new bell.wav";
    main.Tray().actSettingsSelectChime->trigger();
    EXPECT_EQ(main.Core().Settings().ChimeSound, "/sounds/new bell.wav");
    EXPECT_FALSE(main.Core().Settings().PlayChime);
    EXPECT_EQ(w.dialogs.events, (std::vector<std::string> {"select chime", "select chime"}));
}

// The file names the picker lists in the folder it shows, once it has read that folder.
QStringList ListedFiles(QFileDialog& picker)
{
    auto* view = picker.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view)
        return {QStringLiteral("no detail view")};
    QDeadlineTimer deadline(10000);
    while (view->model()->rowCount(view->rootIndex()) == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QStringList names;
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
        names << view->model()->index(row, 0, view->rootIndex()).data().toString();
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
    WriteFile(dir / "bell.wav", "RIFF");
    WriteFile(dir / "Gong.WAV", "RIFF");
    WriteFile(dir / "notes.txt", "not a sound");
    QtUserDialogs dialogs;
    QStringList listed;
    QString title;
    ModalAnswerer pick([&](QWidget* modal) {
        auto* picker = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(picker, nullptr);
        title = picker->windowTitle();
        picker->setDirectory(QString::fromStdString(dir.Path()));
        listed = ListedFiles(*picker);
        // typed into the name field and opened, as the user does
        auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* buttons = picker->findChild<QDialogButtonBox*>();
        ASSERT_TRUE(name && buttons);
        name->setText(QStringLiteral("bell.wav"));
        buttons->button(QDialogButtonBox::Open)->click();
        if (picker->isVisible()) {
            ADD_FAILURE() << "the picker stayed open";
            picker->reject();
        }
    });
    EXPECT_EQ(dialogs.PickChimeSound(nullptr).value_or(QString()).toStdString(), dir / "bell.wav");
    EXPECT_TRUE(pick.answered);
    EXPECT_EQ(title, QStringLiteral("Select Chime Sound"));
    EXPECT_EQ(listed.join(QLatin1Char('|')).toStdString(), "Gong.WAV|bell.wav");

    ModalAnswerer cancel([](QWidget* modal) {
        auto* picker = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(picker, nullptr);
        picker->reject();
    });
    EXPECT_EQ(dialogs.PickChimeSound(nullptr), std::nullopt);
    EXPECT_TRUE(cancel.answered);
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
        const QImage image = icon.pixmap(size, size).toImage();
        EXPECT_EQ(image.width(), size);
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) > 128;
        EXPECT_GT(opaque, size * size / 10) << size;
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, ArtworkTest,
                         testing::Values("belfrey", "tray-on", "tray-off", "tray-play", "menu-00-exit",
                                         "menu-01-options", "menu-02-about", "menu-03-timer-off", "menu-04-timer-on",
                                         "menu-05-execute-now", "menu-06-select-chime", "menu-07-play-chime",
                                         "menu-08-notifiers", "menu-09-edit-command-file", "menu-10-command-editor",
                                         "menu-11-bell", "menu-12-start-up"));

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
