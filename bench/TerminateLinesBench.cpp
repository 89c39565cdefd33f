// Terminate Lines in the script editor on long scripts: a script of 20 000 lines and one of 22 MB, every
// line of which it changes, set in the real editor window on the offscreen platform.
#include "ui/ScriptCodeEditor.h"
#include "ui/UserDialogs.h"
#include "ui/uEDTCommandEditor.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <optional>

namespace {

using namespace belfrey;

// The editor asks nothing while Terminate Lines runs.
class NoDialogs : public UserDialogs
{
public:
    AskResult Ask(const QString&) override { return AskResult::Cancel; }
    std::optional<QString> PickOpenFile(QWidget*, const FileFilter&) override { return std::nullopt; }
    QStringList PickOpenFiles(QWidget*, const std::vector<FileFilter>&) override { return {}; }
    std::optional<QString> PickSaveFile(QWidget*, const QString&, const FileFilter&, const QString&) override
    {
        return std::nullopt;
    }
    std::optional<QString> PickDirectory(QWidget*) override { return std::nullopt; }
    void ShowMessage(QWidget*, const QString&) override { }
    void ShowError(QWidget*, const QString&) override { }
    void ShowInformation(QWidget*, const QString&) override { }
    std::optional<QString> PickChimeSound(QWidget*, const QString&, const std::function<void(const QString&)>&) override
    {
        return std::nullopt;
    }
    bool ShowBalloon(QSystemTrayIcon&, const QString&, const QString&, QSystemTrayIcon::MessageIcon) override
    {
        return false;
    }
};

// Lines that each need trimming and a semicolon, about 22 bytes apiece.
StringList ScriptOf(size_t lines)
{
    StringList script;
    script.reserve(lines);
    for (size_t i = 0; i < lines; ++i)
        script.push_back("  @MSG(line " + std::to_string(i) + ")  ");
    return script;
}

void BM_TerminateLines(benchmark::State& state)
{
    NoDialogs dialogs;
    TfrmEDTCommand editor(dialogs);
    editor.show();
    const StringList script = ScriptOf(static_cast<size_t>(state.range(0)));
    size_t bytes = 0;
    for (const std::string& line : script)
        bytes += line.size() + 1;
    for (auto _ : state) {
        state.PauseTiming();
        editor.SetLines(script);
        editor.memEditor->setCursorPosition(static_cast<int>(script.size() / 2), 4);
        state.ResumeTiming();
        editor.TerminateLines();
        QCoreApplication::processEvents(); // the repaint the user waits for
    }
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
// 20 000 lines, and about 22 MB (a million lines of 22 bytes)
BENCHMARK(BM_TerminateLines)->Arg(20000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
