/*
 * Formats and parses the one-line replies of the control protocol, and does the deadline-bounded
 * line read and full write that both ends use. Every wait goes through poll with the time left
 * until a steady-clock deadline, and send and recv run nonblocking. As a result, a peer that stops
 * talking cannot hold a caller past the deadline.
 */
#include "ControlProtocol.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <vector>

namespace {

int MillisecondsLeft(ControlDeadline deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    // Capped at 60 s to fit poll's int argument; once the deadline has passed, 0 makes poll check
    // once without waiting.
    return static_cast<int>(std::min<long long>(left.count(), 60'000));
}

bool WaitFor(int fd, short events, ControlDeadline deadline) {
    for (;;) {
        pollfd pfd{fd, events, 0};
        int rc = poll(&pfd, 1, MillisecondsLeft(deadline));
        // Any event counts, including POLLHUP or POLLERR; the following send or recv then reports
        // it.
        if (rc > 0) return true;
        if (rc == 0) return false;
        if (errno != EINTR) return false;
    }
}

// Splits on spaces only; runs of spaces give no empty words, so "OK  4 12" yields three words, and
// a tab stays inside a word.
std::vector<std::string> SplitBlanks(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        if (c == ' ') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

template <typename T>
std::optional<T> ParseNumber(const std::string& text) {
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Rejects leading blanks, signs from_chars will not take and any trailing text: "12x" and "
    // 12" fail, and "-1" fails for uint32_t.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::string FormatControlReply(const ControlReply& reply) {
    std::string state = std::to_string(static_cast<uint32_t>(reply.state));
    std::string pid = std::to_string(reply.pid);
    // For state 4 and pid 321 this gives "OK 4 321\n"; with error 5 it gives "ERR 5 4 321\n".
    if (reply.error == 0) return "OK " + state + " " + pid + "\n";
    return "ERR " + std::to_string(reply.error) + " " + state + " " + pid + "\n";
}

std::optional<ControlReply> ParseControlReply(const std::string& line) {
    auto words = SplitBlanks(line);
    ControlReply reply;
    size_t at = 0;
    if (words.size() == 3 && words[0] == "OK") {
        at = 1;
    } else if (words.size() == 4 && words[0] == "ERR") {
        auto code = ParseNumber<uint32_t>(words[1]);
        // A zero code is refused so an ERR line never reads as success.
        if (!code || *code == 0) return std::nullopt;
        reply.error = *code;
        at = 2;
    } else {
        return std::nullopt;
    }
    auto stateNumber = ParseNumber<uint32_t>(words[at]);
    // pid_t is signed, so "-7" parses here and is rejected just below.
    auto pid = ParseNumber<pid_t>(words[at + 1]);
    if (!stateNumber || !pid || *pid < 0) return std::nullopt;
    // A number that names no ServiceState fails the whole reply.
    auto state = ServiceStateFromNumber(*stateNumber);
    if (!state) return std::nullopt;
    reply.state = *state;
    reply.pid = *pid;
    return reply;
}

bool WriteAllBefore(int fd, const std::string& text, ControlDeadline deadline) {
    size_t done = 0;
    while (done < text.size()) {
        if (!WaitFor(fd, POLLOUT, deadline)) return false;
        // MSG_NOSIGNAL turns a closed peer into EPIPE instead of SIGPIPE; MSG_DONTWAIT keeps a
        // blocking descriptor from waiting past the deadline.
        ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::optional<std::string> ReadLineBefore(int fd, size_t maxLength, ControlDeadline deadline) {
    std::string line;
    for (;;) {
        if (!WaitFor(fd, POLLIN, deadline)) return std::nullopt;
        char buffer[64];
        // Reads in 64-byte pieces; bytes after the first '\n' in a piece are dropped, which the
        // one-line-per-connection protocol allows.
        ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return std::nullopt;
        }
        if (n == 0) return std::nullopt;
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == '\n') return line;
            line += buffer[i];
            // With maxLength 128, a line of 128 characters is accepted, and a 129th character
            // fails it even before any newline.
            if (line.size() > maxLength) return std::nullopt;
        }
    }
}
