/*
 * Carries the panel's service requests to the service manager through CService, with a new wrapper
 * for each call. State queries return the wrapper's answer directly. Every request goes through
 * Ask, which records the refusal text under a mutex so that LastError can read it from another
 * thread.
 */
#include "ports/ServiceManagerPort.h"

#include "ports/CService.h"

namespace {

// Runs one request on a fresh wrapper and keeps its refusal's text.
template <typename Request>
bool Ask(std::mutex& mutex, std::string& lastError, Request request) {
    // A fresh wrapper per request, so FLastError holds only this request's refusal.
    CService service;
    const bool done = request(service);
    // The request runs unlocked and only the shared text is guarded, so a slow request does not
    // block LastError.
    const std::lock_guard<std::mutex> lock(mutex);
    // A success clears the text, so LastError reports only the latest request's refusal.
    lastError = done ? std::string() : service.FLastError;
    return done;
}

}  // namespace

// Hands out a copy made under the lock, since requests on other threads may overwrite the text.
std::string ServiceManagerPort::LastError() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return lastError_;
}

int ServiceManagerPort::QueryState(const std::string& serviceName) { return CService().GetState(serviceName); }

bool ServiceManagerPort::IsInstalled(const std::string& serviceName) {
    // Any code from kStopped through kPaused counts as installed.
    return svcstate::IsState(QueryState(serviceName));
}

bool ServiceManagerPort::Exists(const std::string& serviceName) { return CService().ServiceExists(serviceName); }

bool ServiceManagerPort::Start(const std::string& serviceName) {
    return Ask(mutex_, lastError_, [&](CService& service) { return service.Start(serviceName); });
}

bool ServiceManagerPort::Stop(const std::string& serviceName) {
    return Ask(mutex_, lastError_, [&](CService& service) { return service.Stop(serviceName); });
}

bool ServiceManagerPort::Pause(const std::string& serviceName) {
    return Ask(mutex_, lastError_, [&](CService& service) { return service.Pause(serviceName); });
}

bool ServiceManagerPort::Continue(const std::string& serviceName) {
    // The wrapper's start continues a paused service.
    return Ask(mutex_, lastError_, [&](CService& service) { return service.Start(serviceName); });
}

bool ServiceManagerPort::Install(const std::string& displayName, const std::string& serviceName,
                                 const std::string& programPath, const std::string& account,
                                 const std::string& password) {
    return Ask(mutex_, lastError_, [&](CService& service) {
        // An empty account installs without one; otherwise the account and password go to
        // InstallWithAccount.
        return account.empty() ? service.Install(displayName, serviceName, programPath)
                               : service.InstallWithAccount(displayName, serviceName, programPath, account, password);
    });
}

bool ServiceManagerPort::Remove(const std::string& serviceName) {
    return Ask(mutex_, lastError_, [&](CService& service) { return service.RemoveService(serviceName); });
}
