// A service program for the tests: every handler prints one line
// "EVENT <handler> <main|other> uid=<euid>" to standard output, which the
// manager sends to the service's log in the run folder. A timer on the main
// thread ticks every 50 ms while the service runs.
//
// Environment: ECHO_SERVICE_NAME (default "EchoSvc"), ECHO_REFUSE (a handler
// name that sets its result false: OnStart, OnStop, OnPause, OnContinue).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ServiceApplication.h"
#include "Timer.h"

namespace {

std::string EnvOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

class TEchoService : public TService {
public:
    TEchoService() : mainThread_(std::this_thread::get_id()), refuse_(EnvOr("ECHO_REFUSE", "")) {
        Name = EnvOr("ECHO_SERVICE_NAME", "EchoSvc");
        DisplayName = "Echo Test Service " + Name;
        timer_ = std::make_unique<TTimer>();
        timer_->SetInterval(50);
        timer_->SetOnTimer([this](TTimer*) { Record("OnTimer"); });
        OnStart = [this](TService*, bool& ok) { Handle("OnStart", ok, true); };
        OnStop = [this](TService*, bool& ok) { Handle("OnStop", ok, false); };
        OnPause = [this](TService*, bool& ok) { Handle("OnPause", ok, false); };
        OnContinue = [this](TService*, bool& ok) { Handle("OnContinue", ok, true); };
        OnShutdown = [this](TService*) { Record("OnShutdown"); };
        BeforeUninstall = [this](TService*) { Record("BeforeUninstall"); };
        OnDestroy = [this](TService*) { Record("OnDestroy"); };
    }

private:
    void Handle(const char* handler, bool& ok, bool timerOnSuccess) {
        Record(handler);
        if (refuse_ == handler) {
            ok = false;
            return;
        }
        // Enabled and disabled from the service thread, ticking on the main thread.
        timer_->SetEnabled(timerOnSuccess);
    }

    void Record(const std::string& handler) {
        std::lock_guard<std::mutex> lock(mutex_);
        const bool onMain = std::this_thread::get_id() == mainThread_;
        std::printf("EVENT %s %s uid=%u\n", handler.c_str(), onMain ? "main" : "other", geteuid());
        std::fflush(stdout);
    }

    std::thread::id mainThread_;
    std::string refuse_;
    std::mutex mutex_;
    std::unique_ptr<TTimer> timer_;
};

}  // namespace

int main(int argc, char** argv) {
    TServiceApplication application;
    application.CreateService([] { return std::make_unique<TEchoService>(); });
    return application.Run(argc, argv);
}
