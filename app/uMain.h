// The main window object: it holds the engine and is the engine's host in windowed runs. It is
// never shown in a headless run.
#pragma once

#include "app/HeadlessRun.h"
#include "platform/linux/LinuxPlatform.h"
#include "script/Engine.h"
#include "script/Host.h"

#include <QMainWindow>

class QSystemTrayIcon;
class QTimer;

namespace belfrey {

class TfrmMain : public QMainWindow, public ScriptHost
{
    Q_OBJECT

public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Runs one script file with no window; returns the process exit status.
    int RunHeadless(const std::string& fileName);

    void ShowMessage(const std::string& text) override;
    void ShowScriptNotice(const std::string& text) override;
    void ProcessPendingMessages() override;

    Engine& ScriptEngine() { return m_engine; }

private:
    void FormCreate();

    LinuxPlatform m_platform;
    Engine m_engine;
    DataPaths m_paths;
    QSystemTrayIcon* sysTray;
    QTimer* tmrGo;
};

} // namespace belfrey
