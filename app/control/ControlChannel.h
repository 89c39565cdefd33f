// The running scheduler's control channel: a Unix socket in the user's runtime folder through which
// "belfrey --status", "--run-now", "--timer on|off" and "--exit" reach it. Only our own user may use it:
// the folder is 0700, the socket 0600, and each caller's user id is checked on the connection itself
// (SO_PEERCRED), so that another user, root included, is refused. QtCore and POSIX only, so that the
// console scheduler and the tray share it.
#pragma once

#include <QObject>

#include <functional>
#include <string>

class QSocketNotifier;

namespace belfrey {

class ControlChannel : public QObject
{
    Q_OBJECT

public:
    struct Answer
    {
        std::string text; // sent back, one line or more, each ending in "\n"
        std::function<void()> then; // done once the answer is sent and the connection closed
    };
    // Answers one request line (without its "\n"); runs on the event loop.
    using Handler = std::function<Answer(const std::string& request)>;

    ControlChannel(std::string socketName, Handler handler, QObject* parent = nullptr);
    // The socket is closed and its name removed.
    ~ControlChannel() override;

    // Makes the folder and listens; false, with Problem() saying why, when it cannot. Call only while the
    // instance lock is ours: a socket left by an instance that ended is replaced.
    [[nodiscard]] bool Listen();
    const std::string& Problem() const { return m_problem; }
    // No more callers: the socket is closed and its name removed (callers already taken are answered).
    void Shut();
    const std::string& SocketName() const { return m_socketName; }

    // Requests take a line each; a longer one is refused.
    static constexpr size_t kMaxRequest = 256;

private:
    void Accept();

    std::string m_socketName;
    Handler m_handler;
    std::string m_problem;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace belfrey
