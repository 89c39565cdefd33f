// The program's entry: options, then the run-mode table.
#include "app/Entry.h"

#include "app/Autostart.h"
#include "app/ConsoleHost.h"
#include "app/ConsoleScheduler.h"
#include "app/HeadlessRun.h"
#include "app/InstanceLock.h"
#include "app/RunMode.h"
#include "app/ShippedFiles.h"
#include "app/WindowedModes.h"
#include "base/Errors.h"
#include "commands/Commands.h"
#include "ops/FileSystem.h"
#include "platform/linux/LinuxPlatform.h"
#include "script/Engine.h"

#include <QCoreApplication>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace belfrey {

namespace {

const char kWindowedModule[] = "belfrey-gui.so";

const char kUsage[] = R"(Usage: belfrey [--console] [FILE [ARGUMENT...]]
       belfrey --autostart on|off

Runs the command list every hour on the hour from the notification area.

  belfrey                      tray mode: the hourly scheduler with its tray icon
  belfrey SCRIPT.bfScript      runs one script with no window, then exits
  belfrey LIST.cmdLst          imports a command list as the user's list
  belfrey FILE edit            opens FILE in the script or command list editor
                               (any further argument after FILE does)

Options:
  --console    report through the terminal instead of windows (also used when
               there is no display); with no file, run the scheduler in the
               foreground without a tray icon
  --autostart on|off
               start belfrey in tray mode at every login, or no longer: writes
               or removes the autostart entry
               $XDG_CONFIG_HOME/autostart/)" BELFREY_APP_ID R"(.desktop
  --exit       end the running belfrey the way its "Exit" menu item does
  --help       show this text and exit
  --version    show the version and exit

User data lives in $XDG_CONFIG_HOME/Varno/ (by default ~/.config/Varno/): the
command list belfrey.cmdLst and the settings Varno.config. One scheduler runs
per user; end it from its menu, with "belfrey --exit", or with SIGTERM.
)";

bool HasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

int RunConsoleScript(int argc, char** argv, const std::string& fileName)
{
    QCoreApplication app(argc, argv);
    ConsoleHost host;
    LinuxPlatform platform;
    Engine engine(host, platform, BuiltinCommands());
    const std::string problem = PrepareDataFolder(MakeDataPaths(platform));
    if (!problem.empty())
        std::fprintf(stderr, "warning: %s\n", problem.c_str());
    const std::string failure = RunCatchingFailures([&] { RunScriptFile(engine, fileName); });
    if (!failure.empty()) {
        std::fprintf(stderr, "error: %s\n", failure.c_str());
        return 1;
    }
    return 0;
}

std::string LockFileName(Platform& platform)
{
    return MakeDataPaths(platform).DataFolder + "belfrey.lock";
}

// The windowed modes' module: beside the program first (the build tree), then where it is installed.
const WindowedModes* LoadWindowedModes()
{
    std::string problem;
    for (const std::string& path :
         ShippedFileCandidates(kWindowedModule, BELFREY_MODULE_DIR_FROM_PROGRAM, BELFREY_MODULE_DIR)) {
        // never unloaded: Qt's objects outlive any point where that would be safe
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            problem = ::dlerror();
            continue;
        }
        using Entry = const WindowedModes* (*)();
        if (auto entry = reinterpret_cast<Entry>(::dlsym(module, BELFREY_WINDOWED_MODES_SYMBOL)))
            return entry();
        problem = ::dlerror();
    }
    std::fprintf(stderr, "error: cannot load the windowed part of belfrey: %s\n", problem.c_str());
    return nullptr;
}

int RunWindowedScript(int argc, char** argv, const std::vector<std::string>& args)
{
    const WindowedModes* modes = LoadWindowedModes();
    return modes ? modes->RunScript(argc, argv, args) : 1;
}

// Tray mode, and the import of a list or an editor opened on a file, with a display. A one-shot run
// does not take the scheduler's place: it may run beside the user's tray.
int RunTray(int argc, char** argv, const std::vector<std::string>& args, bool oneShot)
{
    const WindowedModes* modes = LoadWindowedModes();
    return modes ? modes->RunTray(argc, argv, args, oneShot) : 1;
}

} // namespace

int RunBelfrey(int argc, char** argv)
{
    // A reader that goes away (`belfrey --console job.bfScript | head -1`) must not end the run midway:
    // writes then fail with EPIPE and the console host stops writing. Started programs get the default
    // action back.
    std::signal(SIGPIPE, SIG_IGN);
    std::setlocale(LC_ALL, "");
    QCoreApplication::setApplicationName(QStringLiteral("belfrey"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BELFREY_VERSION));

    const CommandLine commandLine = ParseCommandLine(argc, argv);
    if (commandLine.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (commandLine.version) {
        std::printf("belfrey %s\n", BELFREY_VERSION);
        return 0;
    }
    if (!commandLine.unknownOption.empty()) {
        std::fprintf(stderr, "belfrey: unknown option %s\nTry 'belfrey --help'.\n", commandLine.unknownOption.c_str());
        return 2;
    }

    if (commandLine.autostartGiven) {
        if (commandLine.autostart != "on" && commandLine.autostart != "off") {
            std::fprintf(stderr, "belfrey: --autostart takes on or off\nTry 'belfrey --help'.\n");
            return 2;
        }
        if (!commandLine.args.empty()) {
            std::fprintf(stderr, "belfrey: --autostart takes no file\nTry 'belfrey --help'.\n");
            return 2;
        }
        // the entry is a file in the user's folders: no display or window is needed
        return SetAutostart(commandLine.autostart == "on");
    }

    if (commandLine.exitInstance) {
        LinuxPlatform platform;
        return ExitRunningInstance(LockFileName(platform));
    }

    const std::vector<std::string>& args = commandLine.args;
    const bool console = commandLine.console || !HasDisplay();
    const RunMode mode = ChooseRunMode(args, !args.empty() && PathExistsAt(args.front()));
    switch (mode) {
    case RunMode::Headless:
        return console ? RunConsoleScript(argc, argv, args.front()) : RunWindowedScript(argc, argv, args);
    case RunMode::Import:
    case RunMode::Tray:
        if (console) {
            LinuxPlatform platform;
            return RunConsoleScheduler(argc, argv, args, platform);
        }
        return RunTray(argc, argv, args, mode == RunMode::Import);
    case RunMode::ScriptEditor:
    case RunMode::ListEditor:
        if (console) {
            std::fprintf(stderr, "belfrey: the editors need a display\n");
            return 1;
        }
        return RunTray(argc, argv, args, true);
    }
    return 0;
}

} // namespace belfrey
