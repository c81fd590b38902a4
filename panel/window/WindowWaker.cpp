/*
 * Wakes the window's thread from another thread: Wake adds 1 to a nonblocking eventfd, and the
 * notifier's handler drains it and calls onWake once, however many Wakes came first.
 */
#include "window/WindowWaker.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>

WindowWaker::WindowWaker(const char* what, QObject* parent, std::function<void()> onWake)
    : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), std::string("eventfd for ") + what);
    notifier_ = new QSocketNotifier(static_cast<qintptr>(fd_), QSocketNotifier::Read, parent);
    QObject::connect(notifier_, &QSocketNotifier::activated, parent, [this, onWake = std::move(onWake)] {
        uint64_t wakes = 0;
        // Reads until the nonblocking descriptor has nothing left.
        while (read(fd_, &wakes, sizeof wakes) == static_cast<ssize_t>(sizeof wakes)) {
        }
        onWake();
    });
}

WindowWaker::~WindowWaker() {
    delete notifier_;
    close(fd_);
}

void WindowWaker::Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(fd_, &one, sizeof one);
}
