// The Run History window of the main window on a real X server (Xvfb): opened from the tray menu's item
// below "Command Editor", it lists the runs of the fake clock newest first, filters them to the runs
// with problems and shows the selected run's details, which copy as text.
#include "FakePlatform.h"
#include "TestSupport.h"

#include "app/core/AppCore.h"
#include "app/tray/TrayMenu.h"
#include "app/tray/uMain.h"
#include "base/TextFiles.h"
#include "ui/RunHistoryWindow.h"
#include "ui/UserDialogs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace belfrey;
using namespace belfrey::test;

namespace {

LocalTime At(int hour, int minute, int second)
{
    LocalTime time;
    time.year = 2026;
    time.month = 12;
    time.day = 15;
    time.hour = hour;
    time.minute = minute;
    time.second = second;
    return time;
}

std::string Cell(QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text().toStdString() : std::string("(none)");
}

TEST(RunHistoryWindow, ListsTheFailedHourlyRunFiltersAndShowsDetails)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "runs on a real X server";
    TempDir dir;
    FakePlatform platform;
    platform.folders["AppData"] = dir / "config";
    platform.folders["State"] = dir / "state";
    // the start-up run copies into a folder that is there; by the hour the folder is gone and the copy fails
    RunCommand("mkdir -p '" + dir / "config/Varno" + "' '" + dir / "missing" + "'");
    WriteFile(dir / "source.txt", "content");
    SaveLines({"@COPY(" + dir / "source.txt" + ", " + dir / "missing/copy.txt" + ");"},
              dir / "config/Varno/belfrey.cmdLst");
    platform.clock.Set(At(10, 59, 58));
    QtUserDialogs dialogs;
    TfrmMain main(platform, dialogs, RunMode::Tray, {});
    main.FormCreate();
    main.Session().Start();
    RunCommand("rm -r '" + dir / "missing" + "'");
    while (platform.clock.Time().minute != 0 || platform.clock.Time().second < 1) {
        platform.clock.Advance(1000);
        if (main.Core().Scheduler().Enabled())
            main.Core().Scheduler().tmrGoTimer();
    }

    // the item sits below "Command Editor", and the hint tells the last run
    const QList<QAction*> items = main.Tray().popMain->actions();
    const int editor = items.indexOf(main.Tray().actApplicationCommandEditor);
    ASSERT_GE(editor, 0);
    ASSERT_LT(editor + 1, items.size());
    EXPECT_EQ(items[editor + 1], main.Tray().actApplicationRunHistory);
    EXPECT_EQ(items[editor + 1]->text(), QStringLiteral("Run History"));
    EXPECT_TRUE(main.Tray().sysTray->toolTip().endsWith(QStringLiteral("\nLast run 11:00 \u2014 1 problem")))
        << main.Tray().sysTray->toolTip().toStdString();

    main.Tray().actApplicationRunHistory->trigger();
    RunHistoryWindow* window = main.HistoryWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    QTableWidget* table = window->table();
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(Cell(table, 0, 0), "2026-12-15 11:00:00");
    EXPECT_EQ(Cell(table, 0, 1), "Hourly run");
    EXPECT_EQ(Cell(table, 0, 2), "1");
    EXPECT_EQ(Cell(table, 0, 3), "1 problem");
    EXPECT_EQ(Cell(table, 1, 0), "2026-12-15 10:59:58");
    EXPECT_EQ(Cell(table, 1, 1), "Start-up run");
    EXPECT_EQ(Cell(table, 1, 3), "OK");

    const std::string failure = "    command failed: COPY " + dir / "source.txt" + " \u2192 " + dir / "missing/copy.txt"
        + ": No such file or directory\n";
    // the newest run is selected and its details are below
    EXPECT_NE(window->details()->toPlainText().toStdString().find(failure), std::string::npos)
        << window->details()->toPlainText().toStdString();

    table->selectRow(1);
    EXPECT_EQ(window->details()->toPlainText().toStdString().find("command failed"), std::string::npos);

    window->failedOnly()->setChecked(true);
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(Cell(table, 0, 1), "Hourly run");
    const std::string details = window->details()->toPlainText().toStdString();
    EXPECT_EQ(details.rfind("2026-12-15 11:00:00  hourly", 0), 0u) << details;
    EXPECT_NE(details.find(failure), std::string::npos) << details;

    window->copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), details);

    window->failedOnly()->setChecked(false);
    EXPECT_EQ(table->rowCount(), 2);
    main.close();
}

} // namespace
