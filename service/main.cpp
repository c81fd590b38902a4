// The print service program: the service module under the service framework.

#include <sys/stat.h>

#include <clocale>
#include <memory>

#include "CQORPrinterService.h"
#include "EventLoop.h"
#include "PageBufferReuse.h"
#include "ProgramIdentity.h"
#include "ServiceApplication.h"
#include "TThread.h"
#include "Timer.h"
#include "Tregistrydatas2.h"

namespace {

// The scheduler's timer on the framework's main-thread timer.
class MainLoopTimer : public SchedulerTimer {
public:
    explicit MainLoopTimer(std::function<void()> onTick) {
        timer_.SetOnTimer([onTick = std::move(onTick)](TTimer*) { onTick(); });
    }
    void SetInterval(int milliseconds) override { timer_.SetInterval(milliseconds); }
    void SetEnabled(bool enabled) override { timer_.SetEnabled(enabled); }
    bool Enabled() const override { return timer_.Enabled(); }

private:
    TTimer timer_;
};

class PrintService : public TService {
public:
    PrintService() {
        Name = identity::kServiceName;
        DisplayName = identity::kServiceDisplayName;
        Interactive = true;
        auto timer = std::make_unique<MainLoopTimer>([this] {
            if (module_) module_->TimerLauf2Timer();
        });
        module_ = std::make_unique<TQORTPrnSrv>(std::move(timer));
        // Nobody answers a message box of a service: registry failures go to
        // the master error log, without waiting for anyone.
        TRegistryDatas2::SetErrorReporter([report = module_->MasterErrorLogReporter()](const std::string& text) {
            report("ERROR, Registry: " + text);
        });
        OnStart = [this](TService*, bool& started) { module_->ServiceStart(started); };
        OnStop = [this](TService*, bool& stopped) { module_->ServiceStop(stopped); };
        OnPause = [this](TService*, bool& paused) { module_->ServicePause(paused); };
        OnContinue = [this](TService*, bool& continued) { module_->ServiceContinue(continued); };
        // The runs end after their file in hand; their termination handlers
        // need the main loop, which ends once the shutdown has returned.
        OnShutdown = [this](TService*) {
            module_->ServiceShutdown();
            module_->WaitForWorkers();
        };
        BeforeUninstall = [this](TService*) { module_->ServiceBeforeUninstall(); };
        OnDestroy = [this](TService*) { module_->ServiceDestroy(); };
    }
    ~PrintService() override {
        TRegistryDatas2::SetErrorReporter(nullptr);
        module_.reset();
    }

private:
    std::unique_ptr<TQORTPrnSrv> module_;
};

}  // namespace

int main(int argc, char** argv) {
    // The modes of what the service makes (logs 0640, copies, folders) must
    // not depend on who started it: no write for the group, nothing for others.
    ::umask(027);
    imaging::KeepPageBuffersBetweenPages();
    std::setlocale(LC_ALL, "");
    // Workers end on their own threads; their termination handlers run here.
    SetMainThreadDispatcher([](std::function<void()> task) { TEventLoop::Main().Post(std::move(task)); });
    TServiceApplication application;
    application.CreateService([] { return std::make_unique<PrintService>(); });
    return application.Run(argc, argv);
}
