#pragma once
// Wakes the window's event loop from a worker thread: the worker calls
// Wake(), and `onWake` runs on the window's thread, once for any number of
// wakes since the last. An eventfd read by a socket notifier, so a worker
// never touches a Qt object. The owner joins its worker before the waker
// goes.

#include <QObject>
#include <QSocketNotifier>

#include <functional>

class WindowWaker {
public:
    // `what` names the eventfd in the error thrown when none can be made.
    WindowWaker(const char* what, QObject* parent, std::function<void()> onWake);
    ~WindowWaker();
    WindowWaker(const WindowWaker&) = delete;
    WindowWaker& operator=(const WindowWaker&) = delete;

    // Any thread.
    void Wake();

private:
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};
