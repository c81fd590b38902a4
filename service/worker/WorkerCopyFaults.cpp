/*
 * Holds the process-wide fault hook under a mutex; InjectedCopyFault copies it out before calling,
 * so a hook may run while another thread replaces it.
 */
#include "WorkerCopyFaults.h"

#include <mutex>

namespace workerfiles {

namespace {

std::mutex gHookMutex;
CopyFaultHook gCopyFaultHook;

}  // namespace

void SetCopyFaultHook(CopyFaultHook hook) {
    std::lock_guard<std::mutex> lock(gHookMutex);
    gCopyFaultHook = std::move(hook);
}

bool InjectedCopyFault(CopyStep step) {
    CopyFaultHook hook;
    {
        std::lock_guard<std::mutex> lock(gHookMutex);
        hook = gCopyFaultHook;
    }
    return hook && hook(step);
}

}  // namespace workerfiles
