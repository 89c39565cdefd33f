#include "app/control/ClosingSignals.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace belfrey {

namespace {

// The handler may only do what is safe in a signal handler: ask the run in progress to stop (one store
// to a lock-free flag), note the signal, and write its number to whoever waits for it.
int g_wakeFd = -1;
StopRequest* g_stop = nullptr;
volatile sig_atomic_t g_received = 0;
const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];
bool g_installed[sizeof kSignals / sizeof kSignals[0]] = {};

extern "C" void OnSignal(int number)
{
    const int saved = errno;
    g_stop->Request();
    g_received = number;
    if (g_wakeFd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(number);
        [[maybe_unused]] const ssize_t written = write(g_wakeFd, &byte, 1);
    }
    errno = saved;
}

} // namespace

ClosingSignals::ClosingSignals(StopRequest& stop, KeepIgnored keep, int wakeFd)
{
    g_received = 0;
    g_stop = &stop;
    g_wakeFd = wakeFd;
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        // Started with the hang-up ignored (nohup), the program outlives the terminal it was started from,
        // as the user asked.
        const bool keepIgnored = keep == KeepIgnored::All || kSignals[i] == SIGHUP;
        if (keepIgnored && sigaction(kSignals[i], nullptr, &g_previous[i]) == 0 && g_previous[i].sa_handler == SIG_IGN)
            continue;
        g_installed[i] = sigaction(kSignals[i], &action, &g_previous[i]) == 0;
    }
}

ClosingSignals::~ClosingSignals()
{
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        if (g_installed[i])
            sigaction(kSignals[i], &g_previous[i], nullptr);
        g_installed[i] = false;
    }
    g_wakeFd = -1;
    g_stop = nullptr;
}

int ClosingSignals::Received()
{
    return g_received;
}

void EndBySignal(int signal)
{
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    // a signal whose default is not to end the process
    _exit(128 + signal);
}

} // namespace belfrey
