#pragma once
// The service module base class, in the manner of the class library's
// TService: a name, a display name and published events the framework calls.
// A program's module derives from it and binds its handlers in its
// constructor, e.g. OnStart = [this](TService* s, bool& ok) { ServiceStart(s, ok); }.
//
// Threads: the module is constructed and destroyed on the main thread;
// OnStart, OnStop, OnPause, OnContinue and OnShutdown run on the framework's
// service thread; BeforeUninstall and OnDestroy on the main thread.
// The boolean out-parameters arrive set to true; a handler that sets false
// refuses the change and the service stays in its previous state.

#include <atomic>
#include <functional>
#include <string>

#include "ServiceTypes.h"

class TService {
public:
    TService() = default;
    virtual ~TService() = default;
    TService(const TService&) = delete;
    TService& operator=(const TService&) = delete;

    std::string Name;  // the name the manager knows the service by
    std::string DisplayName;
    bool Interactive = false;      // registered with the interactive type bit
    std::string ServiceStartName;  // account; empty means root

    std::function<void(TService* sender, bool& started)> OnStart;
    std::function<void(TService* sender, bool& stopped)> OnStop;
    std::function<void(TService* sender, bool& paused)> OnPause;
    std::function<void(TService* sender, bool& continued)> OnContinue;
    std::function<void(TService* sender)> OnShutdown;
    std::function<void(TService* sender)> BeforeUninstall;
    std::function<void(TService* sender)> OnDestroy;

    // The state the framework reports to the manager.
    ServiceState Status() const { return status_.load(); }
    void SetStatus(ServiceState state) { status_.store(state); }

    // Runs OnDestroy once; the framework calls it before deleting the module.
    void DoDestroy();

private:
    std::atomic<ServiceState> status_{ServiceState::Stopped};
    bool destroyed_ = false;
};
