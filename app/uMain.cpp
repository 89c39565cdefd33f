#include "app/uMain.h"

#include "base/Errors.h"
#include "commands/Commands.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace belfrey {

namespace {

const int kNoticeMilliseconds = 1500;

} // namespace

TfrmMain::TfrmMain(QWidget* parent)
    : QMainWindow(parent)
    , m_engine(*this, m_platform, BuiltinCommands())
    , sysTray(new QSystemTrayIcon(this))
    , tmrGo(new QTimer(this))
{
    tmrGo->setInterval(1000);
    FormCreate();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::FormCreate()
{
    tmrGo->stop();
    m_paths = MakeDataPaths(m_platform);
    const std::string problem = PrepareDataFolder(m_paths);
    if (!problem.empty())
        QMessageBox::critical(nullptr, QApplication::applicationName(), QString::fromStdString(problem));
    sysTray->hide();
}

int TfrmMain::RunHeadless(const std::string& fileName)
{
    tmrGo->stop();
    int status = 0;
    const std::string failure = RunCatchingFailures([&] { RunScriptFile(m_engine, fileName); });
    if (!failure.empty()) {
        std::fprintf(stderr, "error: %s\n", failure.c_str());
        QMessageBox::critical(nullptr, QApplication::applicationName(), QString::fromStdString(failure));
        status = 1;
    }
    QThread::msleep(500);
    ProcessPendingMessages();
    return status;
}

void TfrmMain::ShowMessage(const std::string& text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), QString::fromStdString(text),
                    QMessageBox::Ok);
    box.exec();
}

void TfrmMain::ShowScriptNotice(const std::string& text)
{
    const QString title = QStringLiteral("belfrey Script");
    if (sysTray->isVisible()) {
        sysTray->showMessage(title, QString::fromStdString(text), QSystemTrayIcon::NoIcon, kNoticeMilliseconds);
        return;
    }
    // A hidden tray icon shows no balloon (a headless run never shows it): hand the notice to the
    // desktop's notification service directly, without waiting for its answer.
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    notify << QApplication::applicationName() << 0u << QString() << title << QString::fromStdString(text)
           << QStringList() << QVariantMap() << kNoticeMilliseconds;
    QDBusConnection::sessionBus().send(notify);
}

void TfrmMain::ProcessPendingMessages()
{
    QCoreApplication::processEvents();
}

} // namespace belfrey
