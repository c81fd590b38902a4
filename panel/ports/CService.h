#pragma once
// CService: the control panel's wrapper over the service manager
// (platform/svcmgr). It registers and deletes the service program's
// registration, tells whether it exists, reads its state as a text, and
// starts, continues, stops and pauses it. The rest of the panel reaches it
// only through ServiceManagerPort.
//
// One object per event handler: created, used for one or two operations,
// deleted. A failure leaves its text in FLastError, which keeps the previous
// text when the manager's error number has none. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

class TServiceManager;

class CService {
public:
    CService() = default;
    ~CService() = default;
    CService(const CService&) = delete;
    CService& operator=(const CService&) = delete;

    // The manager this wrapper needs exists on every platform it runs on.
    static bool IsWindowsNT();

    // Registers the program under root (the system account). The service
    // runs on demand; the interactive flag is recorded and means nothing here.
    bool Install(const std::string& displayName, const std::string& serviceName, const std::string& programPath);
    // Registers the program under a user account: a user name, or ".\name"
    // for the same user. The password is handed to the manager, which needs
    // none and keeps none, and is stored nowhere.
    bool InstallWithAccount(const std::string& displayName, const std::string& serviceName,
                            const std::string& programPath, const std::string& account, const std::string& password);
    bool ServiceExists(const std::string& serviceName);
    bool RemoveService(const std::string& serviceName);

    // "stopped", "running", ... ; "" when the service is not registered;
    // "cant open service manager" when the manager cannot be used;
    // "undefined" when the state cannot be read.
    std::string GetStateText(const std::string& serviceName);
    static std::string StateText(uint32_t state);
    // The same reading as a svcstate code (the manager's state number):
    // kUnknown for a service that is not registered or whose state cannot be
    // read, kManagerUnavailable for a manager that cannot be used.
    int GetState(const std::string& serviceName);

    // Start starts a stopped service and continues a paused one; Stop stops a
    // running or paused one; Pause pauses a running one. None waits for the
    // new state.
    bool Start(const std::string& serviceName);
    bool Stop(const std::string& serviceName);
    bool Pause(const std::string& serviceName);

    // FLastError := the text of the calling thread's last manager error, when
    // there is one for it.
    void SetErrorFromSystem();
    // The text of a manager error number, or nothing.
    static const char* ErrorTextOf(uint32_t error);

    std::string FLastError;

private:
    // What the manager said of a service's state.
    struct StateReading {
        enum class Kind { State, NotRegistered, ManagerUnavailable, Unreadable } kind;
        uint32_t state = 0;  // the manager's state number, with Kind::State
    };
    static StateReading ReadState(const std::string& serviceName);
    enum class Action { Start, Stop, Pause };
    bool Control(const std::string& serviceName, Action action);
    bool Register(const std::string& displayName, const std::string& serviceName, const std::string& programPath,
                  const std::string& account, uint32_t serviceType, const std::string& password);
    // The manager, or null when it cannot be used (its run folder or its
    // registration store); the caller then leaves FLastError alone.
    static std::unique_ptr<TServiceManager> OpenManager();
};
