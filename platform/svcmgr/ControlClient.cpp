/*
 * Connects to a service's control socket, sends one request word and reads one parsed reply, all
 * within one deadline. It retries the connect while the listener's backlog is full, and reports
 * Refused, NoAnswer or Answered in the returned exchange.
 */
#include "ControlClient.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

ControlExchange SendControlRequest(const std::string& socketPath, const std::string& word,
                                   std::chrono::milliseconds timeout) {
    ControlExchange exchange;
    sockaddr_un address{};
    // A path that cannot fit with its terminating NUL leaves the default outcome, Refused.
    if (socketPath.size() >= sizeof address.sun_path) return exchange;
    address.sun_family = AF_UNIX;
    // Copies size + 1 bytes so the NUL ends up in sun_path.
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int fd = -1;
    for (;;) {
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            exchange.outcome = ControlOutcome::NoAnswer;
            return exchange;
        }
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
        // errno is saved before close can change it.
        const int error = errno;
        close(fd);
        fd = -1;
        if (error != EAGAIN && error != EINTR) return exchange;  // refused, missing, not a socket
        // A full backlog: the service is alive but busy.
        if (std::chrono::steady_clock::now() >= deadline) {
            exchange.outcome = ControlOutcome::NoAnswer;
            return exchange;
        }
        // Waits 20 ms between tries, so a 1000 ms timeout allows about 50 connects.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // From here any failure to write, read or parse leaves NoAnswer: the service was reached but
    // gave no usable reply.
    exchange.outcome = ControlOutcome::NoAnswer;
    if (WriteAllBefore(fd, word + "\n", deadline)) {
        if (auto line = ReadLineBefore(fd, kMaxControlLine, deadline)) {
            if (auto reply = ParseControlReply(*line)) {
                exchange.outcome = ControlOutcome::Answered;
                exchange.reply = *reply;
            }
        }
    }
    close(fd);
    return exchange;
}
