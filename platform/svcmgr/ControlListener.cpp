/*
 * Runs a listener thread that waits on an eventfd, a signalfd and the control socket. It turns
 * SIGTERM and SIGINT into controller calls and serves one control request per accepted connection.
 * Start makes the descriptors and the thread; Stop wakes the thread through the eventfd, joins it
 * and closes all three descriptors. Connections are served one at a time on that thread, each
 * bounded by a two-second deadline.
 */
#include "ControlListener.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

#include "ControlProtocol.h"
#include "ServiceErrors.h"

namespace {

// Both the signal mask and the signalfd use this set; signalfd only reports signals that are
// blocked, so BlockServiceSignals must run first.
sigset_t ServiceSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

constexpr auto kRequestTimeout = std::chrono::seconds(2);

}  // namespace

void BlockServiceSignals() {
    sigset_t set = ServiceSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void UnblockServiceSignals() {
    sigset_t set = ServiceSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

TControlListener::TControlListener(int listenFd, TServiceController& controller)
    : listenFd_(listenFd), controller_(controller) {}

TControlListener::~TControlListener() { Stop(); }

bool TControlListener::Start() {
    sigset_t set = ServiceSignals();
    signalFd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // On failure, whichever descriptor was made stays in its field until Stop closes it.
    if (signalFd_ < 0 || wakeFd_ < 0) return false;
    thread_ = std::thread([this] { Loop(); });
    return true;
}

void TControlListener::Stop() {
    // Set before the wake so the loop sees it on waking; the one-second poll timeout also rechecks
    // it.
    stopping_.store(true);
    if (wakeFd_ >= 0) {
        uint64_t one = 1;
        ssize_t ignored = write(wakeFd_, &one, sizeof one);
        (void)ignored;
    }
    if (thread_.joinable()) thread_.join();
    // Runs after the join so the loop never polls a closed descriptor; the fields become -1, so a
    // second Stop does nothing more.
    for (int* fd : {&listenFd_, &signalFd_, &wakeFd_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

void TControlListener::Loop() {
    while (!stopping_.load()) {
        pollfd fds[3] = {{wakeFd_, POLLIN, 0}, {signalFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
        // Without a control socket (-1) only the wake and signal descriptors are polled.
        const nfds_t count = listenFd_ >= 0 ? 3 : 2;
        int rc = poll(fds, count, 1000);
        if (rc < 0 && errno != EINTR) break;
        // Timeouts and interrupted polls just recheck stopping_.
        if (rc <= 0) continue;
        // Any event on the wake descriptor ends the loop before a pending signal or connection is
        // handled.
        if (fds[0].revents) break;
        if (fds[1].revents & POLLIN) HandleSignal();
        if (count == 3 && (fds[2].revents & POLLIN)) {
            int connection = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (connection >= 0) {
                Serve(connection);
                close(connection);
            }
        }
    }
}

void TControlListener::HandleSignal() {
    signalfd_siginfo info{};
    // Drains every queued signal; the descriptor is nonblocking, so the loop ends when read fails
    // on an empty queue.
    while (read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        ServiceState ignored;
        if (info.ssi_signo == SIGTERM) controller_.Control(ServiceControl::Shutdown, ignored);
        else if (info.ssi_signo == SIGINT) controller_.Control(ServiceControl::Stop, ignored);
        // SIGHUP: a daemon has no terminal to lose.
    }
}

void TControlListener::Serve(int connection) {
    const auto deadline = std::chrono::steady_clock::now() + kRequestTimeout;
    ControlReply reply;
    reply.pid = getpid();

    ucred peer{};
    socklen_t length = sizeof peer;
    // Peer credentials come from the kernel; only root or the service's own effective user may
    // control it. Others, and callers whose credentials cannot be read, get AccessDenied with the
    // current state.
    const bool trusted = getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
                         (peer.uid == 0 || peer.uid == geteuid());
    // The request is read before the caller is checked, so a refused caller still gets a reply
    // line; a caller who sends nothing by the deadline gets none.
    auto request = ReadLineBefore(connection, kMaxControlLine, deadline);
    if (!request) return;
    if (!trusted) {
        reply.error = ScmError::AccessDenied;
        reply.state = controller_.State();
    } else if (*request == kQueryWord) {
        reply.state = controller_.State();
    } else if (auto control = ServiceControlFromWord(*request); control && *control != ServiceControl::Shutdown) {
        reply.error = controller_.Control(*control, reply.state);
    } else {
        reply.error = ScmError::InvalidServiceControl;
        reply.state = controller_.State();
    }
    // A failed send of the reply is ignored; the caller closes the connection either way.
    WriteAllBefore(connection, FormatControlReply(reply), deadline);
}
