/*
 * Reads a service's state code through a fresh CService wrapper.
 */
#include "ports/CServiceStatePort.h"

#include "ports/CService.h"

int CServiceStatePort::QueryState(const std::string& serviceName) {
    return CService().GetState(serviceName);
}

bool CServiceStatePort::IsInstalled(const std::string& serviceName) {
    const int code = QueryState(serviceName);
    // Only codes from kStopped through kContinuePending count as installed.
    return code >= svcstate::kStopped && code <= svcstate::kContinuePending;
}
