#include "app/control/ControlChannel.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace belfrey {

namespace {

// A caller that connects and says nothing is dropped after this long.
const int kRequestWaitMs = 5000;

std::string Why(const std::string& what, const std::string& name)
{
    return "Unable to " + what + " \"" + name + "\": " + std::strerror(errno);
}

// One caller: reads its line as it comes, answers and closes. Deletes itself.
class ControlConnection : public QObject
{
public:
    ControlConnection(int fd, const ControlChannel::Handler& handler, QObject* parent)
        : QObject(parent)
        , m_fd(fd)
        , m_handler(handler)
        , m_notifier(new QSocketNotifier(fd, QSocketNotifier::Read, this))
    {
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { Read(); });
        QTimer::singleShot(kRequestWaitMs, this, [this] { Finish({}); });
    }
    ~ControlConnection() override
    {
        if (m_fd >= 0)
            close(m_fd);
    }

    // A caller of another user is told so and let go.
    void Refuse(const std::string& text) { Finish({text, nullptr}); }

private:
    void Read()
    {
        char buffer[ControlChannel::kMaxRequest + 1];
        const ssize_t got = recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (got > 0)
            m_request.append(buffer, static_cast<size_t>(got));
        const size_t end = m_request.find('\n');
        if (end != std::string::npos) {
            Finish(m_handler(m_request.substr(0, end)));
        } else if (m_request.size() > ControlChannel::kMaxRequest) {
            Finish({"error: request too long\n", nullptr});
        } else if (got <= 0) {
            // the caller closed without ending its line: what came is the request
            Finish(m_request.empty() ? ControlChannel::Answer {} : m_handler(m_request));
        }
    }

    void Finish(const ControlChannel::Answer& answer)
    {
        if (m_fd < 0)
            return;
        m_notifier->setEnabled(false);
        // small answers fit the socket's buffer; a caller that stopped reading loses the rest
        size_t sent = 0;
        while (sent < answer.text.size()) {
            const ssize_t n
                = send(m_fd, answer.text.data() + sent, answer.text.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        close(m_fd);
        m_fd = -1;
        // after the answer, from the event loop itself: a run started here may last long, and closing the
        // session ends the event loop
        if (answer.then)
            QTimer::singleShot(0, parent(), answer.then);
        deleteLater();
    }

    int m_fd;
    const ControlChannel::Handler& m_handler;
    QSocketNotifier* m_notifier;
    std::string m_request;
};

} // namespace

ControlChannel::ControlChannel(std::string socketName, Handler handler, QObject* parent)
    : QObject(parent)
    , m_socketName(std::move(socketName))
    , m_handler(std::move(handler))
{
}

ControlChannel::~ControlChannel()
{
    Shut();
}

void ControlChannel::Shut()
{
    if (m_fd < 0)
        return;
    delete m_notifier;
    m_notifier = nullptr;
    close(m_fd);
    m_fd = -1;
    unlink(m_socketName.c_str());
}

bool ControlChannel::Listen()
{
    const std::string folder = m_socketName.substr(0, m_socketName.rfind('/'));
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        m_problem = Why("create folder", folder);
        return false;
    }
    // The folder must be ours and closed to everyone else, whoever made it.
    struct stat info
    {
    };
    if (lstat(folder.c_str(), &info) != 0) {
        m_problem = Why("read folder", folder);
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        m_problem = "The folder \"" + folder + "\" does not belong to this user";
        return false;
    }
    if ((info.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) {
        m_problem = Why("protect folder", folder);
        return false;
    }
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (m_socketName.size() >= sizeof address.sun_path) {
        m_problem = "The socket name \"" + m_socketName + "\" is too long";
        return false;
    }
    std::memcpy(address.sun_path, m_socketName.c_str(), m_socketName.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_problem = Why("make socket", m_socketName);
        return false;
    }
    // we hold the instance lock: a socket of that name was left by an instance that has ended
    unlink(m_socketName.c_str());
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || chmod(m_socketName.c_str(), 0600) != 0 || listen(fd, 8) != 0) {
        m_problem = Why("listen on socket", m_socketName);
        close(fd);
        unlink(m_socketName.c_str());
        return false;
    }
    m_fd = fd;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ControlChannel::Accept);
    return true;
}

void ControlChannel::Accept()
{
    for (;;) {
        const int fd = accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        ucred peer {};
        socklen_t size = sizeof peer;
        auto* connection = new ControlConnection(fd, m_handler, this);
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid())
            connection->Refuse("error: refused: belfrey takes requests from its own user only\n");
    }
}

} // namespace belfrey
