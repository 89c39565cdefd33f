#include "app/control/SignalWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace belfrey {

// The signal's number reaches the event loop through a pipe, once the run has given it back its turn.
SignalWatcher::SignalWatcher(StopRequest& stop, std::function<void(int)> onSignal, KeepIgnored keep, QObject* parent)
    : QObject(parent)
    , m_onSignal(std::move(onSignal))
{
    if (m_onSignal) {
        if (pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
            m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
            connect(m_notifier, &QSocketNotifier::activated, this, &SignalWatcher::ReadSignals);
        } else {
            // the run in progress still stops; the program no longer closes by itself
            m_problem = std::string("Unable to watch for closing signals: ") + std::strerror(errno);
            m_pipe[0] = m_pipe[1] = -1;
        }
    }
    m_signals.emplace(stop, keep, m_pipe[1]);
}

SignalWatcher::~SignalWatcher()
{
    m_signals.reset();
    if (m_pipe[0] >= 0) {
        close(m_pipe[0]);
        close(m_pipe[1]);
    }
}

void SignalWatcher::ReadSignals()
{
    unsigned char byte = 0;
    while (read(m_pipe[0], &byte, 1) == 1)
        m_onSignal(byte);
}

} // namespace belfrey
