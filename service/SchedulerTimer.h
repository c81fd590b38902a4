#pragma once
// The scheduler's timer as the service module sees it. The program binds it
// to the framework's main-thread timer; tests use a timer they tick by hand.

class SchedulerTimer {
public:
    virtual ~SchedulerTimer() = default;
    virtual void SetInterval(int milliseconds) = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool Enabled() const = 0;
};
