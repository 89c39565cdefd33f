#include "app/tray/ListPreview.h"

#include "app/core/CommandListRunner.h"
#include "base/Errors.h"
#include "base/Text.h"
#include "commands/CommandSet.h"
#include "script/Engine.h"
#include "script/Host.h"
#include "script/PreviewSink.h"

#include <vector>

namespace belfrey {

namespace {

// Collects what a console run would print, and the dry run's lines among them in their order.
class CollectingHost : public ScriptHost, public PreviewSink
{
public:
    void ShowMessage(const std::string& text) override { Add("message: " + EscapeConsoleText(text)); }
    void ShowScriptNotice(const std::string& text) override { Add("notice: " + EscapeConsoleText(text)); }
    void ProcessPendingMessages() override { }
    void Would(const std::string& line) override { Add(EscapeConsoleText(line)); }
    void MassDeletion(const std::string& line) override
    {
        m_massDeletions.push_back("mass deletion: " + EscapeConsoleText(line));
    }

    std::string Text() const
    {
        std::string text = m_text;
        for (const std::string& line : m_massDeletions)
            text += line + "\n";
        return text;
    }

    void Add(const std::string& line) { m_text += line + "\n"; }

private:
    std::string m_text;
    std::vector<std::string> m_massDeletions;
};

} // namespace

std::string PreviewCommandList(Platform& platform, const StringList& entries)
{
    CollectingHost host;
    Engine engine(host, platform, PreviewCommands());
    engine.SetPreviewSink(&host);
    // the balloon that announces an inline script is no effect on the world worth a line
    CommandListRunner runner(engine, [](const std::string&) {});
    const std::string failure = RunCatchingFailures([&] {
        try {
            runner.RunCommandList(entries);
        } catch (const FailureForecast& forecast) {
            host.Add("would fail: " + EscapeConsoleText(forecast.what()));
        }
    });
    if (!failure.empty())
        host.Add("error: " + EscapeConsoleText(failure));
    return host.Text();
}

} // namespace belfrey
