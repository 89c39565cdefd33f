#include "app/SignalWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace belfrey {

namespace {

// The handler may only do what is safe in a signal handler: ask the run in progress to stop (one store
// to a lock-free flag), note the signal, and write its number to a pipe that the event loop reads once
// the run has given it back its turn.
int g_pipe[2] = {-1, -1};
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
    if (g_pipe[1] >= 0) {
        const unsigned char byte = static_cast<unsigned char>(number);
        [[maybe_unused]] const ssize_t written = write(g_pipe[1], &byte, 1);
    }
    errno = saved;
}

} // namespace

SignalWatcher::SignalWatcher(StopRequest& stop, std::function<void(int)> onSignal, KeepIgnored keep, QObject* parent)
    : QObject(parent)
    , m_onSignal(std::move(onSignal))
{
    g_received = 0;
    g_stop = &stop;
    if (m_onSignal) {
        if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
            m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
            connect(m_notifier, &QSocketNotifier::activated, this, &SignalWatcher::ReadSignals);
        } else {
            // the run in progress still stops; the program no longer closes by itself
            m_problem = std::string("Unable to watch for closing signals: ") + std::strerror(errno);
            g_pipe[0] = g_pipe[1] = -1;
        }
    }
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

SignalWatcher::~SignalWatcher()
{
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        if (g_installed[i])
            sigaction(kSignals[i], &g_previous[i], nullptr);
        g_installed[i] = false;
    }
    if (g_pipe[0] >= 0) {
        close(g_pipe[0]);
        close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
    }
    g_stop = nullptr;
}

int SignalWatcher::Received()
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

void SignalWatcher::ReadSignals()
{
    unsigned char byte = 0;
    while (read(g_pipe[0], &byte, 1) == 1)
        m_onSignal(byte);
}

} // namespace belfrey
