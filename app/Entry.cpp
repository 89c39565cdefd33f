// The program's entry: options, then the run-mode table.
#include "app/Entry.h"

#include "app/Options.h"
#include "app/console/ConsoleScheduler.h"
#include "app/console/ConsoleScriptRun.h"
#include "app/console/HistoryReport.h"
#include "app/console/ScriptPreview.h"
#include "app/control/Autostart.h"
#include "app/control/InstanceControl.h"
#include "app/control/InstanceLock.h"
#include "app/core/DataPaths.h"
#include "app/core/ExitStatus.h"
#include "app/core/RunMode.h"
#include "app/core/ShippedFiles.h"
#include "app/tray/WindowedModes.h"
#include "ops/FileSystem.h"
#include "platform/linux/LinuxPlatform.h"

#include <QCoreApplication>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace belfrey {

namespace {

// A bare file name: ShippedFileCandidates turns it into the paths to try. The module is loaded at
// run time and only by RunWindowed, so console runs and the short actions work without it.
const char kWindowedModule[] = "belfrey-gui.so";

// Printed as it stands with fputs, so a percent sign needs no doubling. The raw string is closed
// and reopened around BELFREY_APP_ID, which therefore has to be a string literal. The options here
// are typed by hand: a change to kOptions or ActionRules in Options.cpp needs one here too.
const char kUsage[] = R"(Usage: belfrey [--console] [FILE [ARGUMENT...]]
       belfrey --check|--dry-run SCRIPT.bfScript
       belfrey --autostart on|off
       belfrey --status | --run-now | --timer on|off | --exit
       belfrey --history [--failed] [--since YYYY-MM-DD] [--json]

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
  --check SCRIPT
               read the script without running it and print, one a line with
               its line number, what the engine would reject or what is
               surely a mistake; exit status 0 when clean, 3 when something
               was found
  --dry-run SCRIPT
               run the script with every change to files, every program,
               document and sound replaced by a line saying what it would do
               ("would copy A -> B"); messages print as with --console; it
               stops where the real run would fail ("would fail: ...") and
               exits with the status the real run would have
  --exit       end the running belfrey the way its "Exit" menu item does
  --status     show whether belfrey runs, its process id, whether the hourly
               runs are on, and its last and next run (exit status 0 when it
               runs, 1 when not)
  --run-now    make the running belfrey run the command list now, as its
               "Execute Now" does
  --timer on|off
               switch the running belfrey's hourly runs on or off, as its
               "Toggle Timer" does
  --history    print the run history, newest first: what each run ran, its
               messages and its problems; --failed keeps the runs that are
               not OK (problems, a failure, stopped, or never ended),
               --since YYYY-MM-DD those started on or after that day,
               --json prints it as JSON
  --help       show this text and exit
  --version    show the version and exit

User data lives in $XDG_CONFIG_HOME/Varno/ (by default ~/.config/Varno/): the
command list belfrey.cmdLst and the settings Varno.config; the run history in
$XDG_STATE_HOME/belfrey/history.sqlite3 (by default ~/.local/state/belfrey/).
One scheduler runs per user; end it from its menu, with "belfrey --exit", or
with SIGTERM. The requests to a running belfrey go through a socket in
$XDG_RUNTIME_DIR/belfrey/ that only the same user may use.

A script run exits with 0 when it ran cleanly, 3 when it ran to its end but
the engine reported an error or a command failed silently, 1 when a failure
ended it, 2 for a wrong command line.
)";

// Looks at the variables only and tries no connection, so a DISPLAY naming a server that is gone
// still counts as a display.
bool HasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable set to nothing counts as unset: with DISPLAY="" and no WAYLAND_DISPLAY the result
    // is false and the run goes to the console.
    return (x11 && *x11) || (wayland && *wayland);
}

// The windowed modes' module: beside the program first (the build tree), then where it is installed. The
// first one found is used, and refused when it comes from another build.
const WindowedModes* LoadWindowedModes()
{
    // Overwritten by each candidate that fails, so the message at the end tells the last one's
    // problem.
    std::string problem;
    for (const std::string& path :
         ShippedFileCandidates(kWindowedModule, BELFREY_MODULE_DIR_FROM_PROGRAM, BELFREY_MODULE_DIR)) {
        // never unloaded: Qt's objects outlive any point where that would be safe
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        // A missing file and one that cannot be linked are both passed over. RTLD_NOW resolves the
        // module's functions while loading, so an undefined one fails here and not in the middle
        // of a windowed run.
        if (!module) {
            problem = ::dlerror();
            continue;
        }
        using StampFunction = const char* (*)();
        // The stamp is compared before anything else in the module is called, because program and
        // module share C++ types such as WindowedModes and std::vector, whose layout both must
        // agree on. A module without the symbol gets "no stamp", which gives the message below
        // something to show.
        const auto stampOf = reinterpret_cast<StampFunction>(::dlsym(module, BELFREY_WINDOWED_STAMP_SYMBOL));
        const std::string stamp = stampOf ? stampOf() : "no stamp";
        if (stamp != BELFREY_WINDOWED_STAMP) {
            std::fprintf(stderr,
                         "error: %s belongs to another build of belfrey (%s), not to this program (%s); "
                         "install belfrey again\n",
                         path.c_str(), stamp.c_str(), BELFREY_WINDOWED_STAMP);
            return nullptr;
        }
        using Entry = const WindowedModes* (*)();
        // With the right stamp but no entry symbol the search goes on to the next candidate.
        if (auto entry = reinterpret_cast<Entry>(::dlsym(module, BELFREY_WINDOWED_MODES_SYMBOL)))
            return entry();
        // dlerror hands out the latest failure once and then forgets it, so the text is copied
        // straight after the dlsym that failed.
        problem = ::dlerror();
    }
    std::fprintf(stderr, "error: cannot load the windowed part of belfrey: %s\n", problem.c_str());
    return nullptr;
}

// Tray mode, a script run with its messages in message boxes, the import of a list and the editors, with
// a display.
int RunWindowed(int argc, char** argv, RunMode mode, const std::vector<std::string>& args)
{
    const WindowedModes* modes = LoadWindowedModes();
    // LoadWindowedModes has already printed the reason, so only the status is left to return.
    return modes ? modes->Run(argc, argv, mode, args) : StatusCode(ExitStatus::Failed);
}

} // namespace

// Sets up what holds for the whole process, then decides in two stages. ChooseAction settles what
// the options ask for, and those actions return from the first switch; only Action::Run goes on to
// ChooseRunMode, which looks at the file arguments. The result is the process's exit status.
int RunBelfrey(int argc, char** argv)
{
    // A reader that goes away (`belfrey --console job.bfScript | head -1`) must not end the run midway:
    // writes then fail with EPIPE and the console host stops writing. Started programs get the default
    // action back.
    std::signal(SIGPIPE, SIG_IGN);
    // A file-size limit (ulimit -f) makes a write that passes it fail with "File too large", which the
    // command reports, rather than end the process midway. Started programs get the default action back.
    std::signal(SIGXFSZ, SIG_IGN);
    // A C++ program starts in the "C" locale; this takes the user's from the environment. LC_ALL
    // includes the number format, so C functions that print or read fractions may use a decimal
    // comma from here on.
    std::setlocale(LC_ALL, "");
    // These are static setters and work before an application object exists; the modes below build
    // their own from argc and argv.
    QCoreApplication::setApplicationName(QStringLiteral("belfrey"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BELFREY_VERSION));

    const CommandLine commandLine = ParseCommandLine(argc, argv);
    const ChosenAction chosen = ChooseAction(commandLine);
    // Has to come before the switch, because a refused choice still carries an action:
    // "--autostart maybe" gives Action::Autostart together with a refusal, and the switch would
    // take any word but "on" as "off".
    if (!chosen.refusal.empty())
        return RefuseCommandLine(chosen.refusal);
    switch (chosen.action) {
    case Action::Help:
        std::fputs(kUsage, stdout);
        return StatusCode(ExitStatus::Clean);
    case Action::Version:
        std::printf("belfrey %s\n", BELFREY_VERSION);
        return StatusCode(ExitStatus::Clean);
    // The braces give the case its own scope; without them the later labels would jump over the
    // initialisation of these locals, which does not compile.
    case Action::History: {
        LinuxPlatform platform;
        HistoryQuery query;
        query.failedOnly = commandLine.historyFailed;
        // Already checked by ChooseAction with IsHistoryDay when --since was given.
        query.since = commandLine.historySince;
        return PrintHistory(MakeDataPaths(platform).HistoryFileName, query, commandLine.historyJson, stdout);
    }
    // Only "on" and "off" get past ChooseAction, so false here means "off".
    case Action::Autostart:
        // the entry is a file in the user's folders: no display or window is needed
        return SetAutostart(commandLine.autostart == "on");
    // front() is valid for both script actions: their rule takes exactly one argument, with a
    // script's file name.
    case Action::Check:
        return RunScriptCheck(commandLine.args.front());
    case Action::DryRun:
        return RunScriptDryRun(argc, argv, commandLine.args.front());
    // The rule for --exit accepts arguments, and they are ignored here.
    case Action::ExitInstance: {
        LinuxPlatform platform;
        const DataPaths paths = MakeDataPaths(platform);
        return ExitRunningInstance(paths.LockFileName, paths.ControlSocketName);
    }
    case Action::Status:
    case Action::RunNow:
    // The three differ only in the request text; "--timer off" becomes "timer off".
    case Action::Timer: {
        LinuxPlatform platform;
        const std::string request = chosen.action == Action::Status ? "status"
            : chosen.action == Action::RunNow                       ? "run-now"
                                                                    : "timer " + commandLine.timer;
        return ControlRunningInstance(MakeDataPaths(platform), request);
    }
    // The one action that leaves the switch; the others have returned.
    case Action::Run:
        break;
    }

    const std::vector<std::string>& args = commandLine.args;
    // Without a display the console is used even when --console was not given.
    const bool console = commandLine.console || !HasDisplay();
    // args.empty() is tested first, since front() on an empty vector is undefined. ChooseRunMode
    // is told whether the file exists, so the disk is looked at here.
    const RunMode mode = ChooseRunMode(args, !args.empty() && PathExistsAt(args.front()));
    if (!console)
        return RunWindowed(argc, argv, mode, args);
    switch (mode) {
    case RunMode::Headless:
        return RunConsoleScript(argc, argv, args.front());
    case RunMode::Import:
    // The scheduler serves both modes and gets mode to tell them apart.
    case RunMode::Tray: {
        LinuxPlatform platform;
        return RunConsoleScheduler(argc, argv, mode, args, platform);
    }
    // Also reached with --console while a display is there, because the editors exist only as
    // windows.
    case RunMode::ScriptEditor:
    case RunMode::ListEditor:
        std::fprintf(stderr, "belfrey: the editors need a display\n");
        return StatusCode(ExitStatus::Failed);
    }
    // Each case above returns, so only a mode the switch does not name gets here.
    return StatusCode(ExitStatus::Clean);
}

} // namespace belfrey
