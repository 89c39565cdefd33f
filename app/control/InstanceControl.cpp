/*
 * Carries one request line to the scheduler that holds the instance lock and brings its answer
 * back to the command line. ControlRunningInstance reads the lock file first, so that a scheduler
 * that is not running is told apart from one that does not answer, then passes the request to
 * AskRunningInstance. That makes a fresh connection for each request, checks who listens before
 * sending, and reads until the other end closes. One deadline covers the waits for connecting and
 * reading, and failures come back as text in the reply rather than as exceptions.
 */
#include "app/control/InstanceControl.h"

#include "app/control/InstanceLock.h"
#include "app/core/DataPaths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace belfrey {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Waits until fd is ready for events or the deadline passes; false (errno set) when it did not become so.
bool WaitFor(int fd, short events, SteadyClock::time_point deadline)
{
    for (;;) {
        // Worked out anew on each pass, so that a signal interrupting poll does not lengthen the
        // wait. The cast rounds down: with 0.6 ms left the count is 0 and the wait ends as timed
        // out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0) {
            errno = ETIMEDOUT;
            return false;
        }
        pollfd entry {fd, events, 0};
        const int ready = poll(&entry, 1, static_cast<int>(left.count()));
        // A hang-up or error on the socket also counts as ready; the caller's next recv tells
        // which it was.
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

class Socket
{
public:
    // Non-blocking, so that recv returns at once and the waiting is left to WaitFor, which knows
    // the deadline.
    Socket()
        : fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0))
    {
    }
    ~Socket()
    {
        if (fd >= 0)
            close(fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    const int fd;
};

ControlReply Failed(const std::string& problem)
{
    ControlReply reply;
    reply.problem = problem;
    return reply;
}

} // namespace

ControlReply AskRunningInstance(const std::string& socketName, const std::string& request,
                                std::chrono::milliseconds timeout)
{
    const auto deadline = SteadyClock::now() + timeout;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The terminating null must fit too, hence >=: with the 108 bytes Linux gives sun_path, the
    // longest name is 107 characters.
    if (socketName.size() >= sizeof address.sun_path)
        return Failed("the socket name \"" + socketName + "\" is too long");
    std::memcpy(address.sun_path, socketName.c_str(), socketName.size() + 1);
    Socket socket;
    if (socket.fd < 0)
        return Failed(std::string("cannot make a socket: ") + std::strerror(errno));
    if (connect(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EAGAIN && errno != EINPROGRESS)
            return Failed(socketName + ": " + std::strerror(errno));
        if (!WaitFor(socket.fd, POLLOUT, deadline))
            return Failed("no answer within " + std::to_string(timeout.count() / 1000) + " seconds");
    }
    // An instance of another user in our place would not be ours to command, nor its answer ours to trust.
    ucred peer {};
    socklen_t size = sizeof peer;
    if (getsockopt(socket.fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return Failed(std::string("cannot tell who listens on the socket: ") + std::strerror(errno));
    // Checked before anything is sent, so a listener of another user, root included, never sees
    // the request.
    if (peer.uid != geteuid())
        return Failed("the socket \"" + socketName + "\" belongs to user " + std::to_string(peer.uid));
    const std::string line = request + "\n";
    if (send(socket.fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
        return Failed(std::string("cannot send the request: ") + std::strerror(errno));
    ControlReply reply;
    for (;;) {
        if (!WaitFor(socket.fd, POLLIN, deadline)) {
            if (errno == ETIMEDOUT)
                return Failed("no answer within " + std::to_string(timeout.count() / 1000) + " seconds");
            return Failed(std::string("cannot read the answer: ") + std::strerror(errno));
        }
        char buffer[4096];
        const ssize_t got = recv(socket.fd, buffer, sizeof buffer, 0);
        if (got > 0) {
            // An answer may come in pieces; only the close marks its end, so reading goes on after
            // a full line.
            reply.text.append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || (errno == ECONNRESET && !reply.text.empty())) {
            // an instance that closes with part of our request unread resets the connection after its answer
            break;
        } else if (errno != EAGAIN && errno != EINTR) {
            return Failed(std::string("cannot read the answer: ") + std::strerror(errno));
        }
    }
    // an instance that closes without a word did not take the request (it was ending)
    if (reply.text.empty())
        return Failed("the connection was closed without an answer");
    // An answer starting with "error: " counts as answered too; callers look for that prefix
    // themselves.
    reply.answered = true;
    return reply;
}

int ControlRunningInstance(const DataPaths& paths, const std::string& request)
{
    const pid_t holder = InstanceLock::Holder(paths.LockFileName);
    if (holder == 0) {
        if (request == "status")
            std::fputs("running: no\n", stdout);
        else
            std::fputs("belfrey is not running\n", stderr);
        return 1;
    }
    // A holder of kHolderUnknown (-1) is still asked, since the socket needs no process id; only
    // the message goes without it.
    const std::string who = holder > 0 ? "the running belfrey (process " + std::to_string(holder) + ")"
                                       : std::string("the running belfrey");
    if (paths.ControlSocketName.empty()) {
        std::fprintf(stderr, "belfrey: cannot reach %s: XDG_RUNTIME_DIR is not set\n", who.c_str());
        return 1;
    }
    const ControlReply reply = AskRunningInstance(paths.ControlSocketName, request);
    if (!reply.answered) {
        std::fprintf(stderr, "belfrey: no answer from %s: %s\n", who.c_str(), reply.problem.c_str());
        return 1;
    }
    if (reply.text.rfind("error: ", 0) == 0) {
        // Skips the 7 characters of "error: ". The answer brings its own line end, so "error:
        // request too long\n" prints as "belfrey: request too long" on one line.
        std::fprintf(stderr, "belfrey: %s", reply.text.c_str() + 7);
        return 1;
    }
    std::fputs(reply.text.c_str(), stdout);
    return 0;
}

} // namespace belfrey
