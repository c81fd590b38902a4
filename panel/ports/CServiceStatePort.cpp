#include "ports/CServiceStatePort.h"

#include "ports/CService.h"
#include "window/ServicePanel.h"

int CServiceStatePort::QueryState(const std::string& serviceName) {
    return ServiceStateCode(CService().GetStateText(serviceName));
}

bool CServiceStatePort::IsInstalled(const std::string& serviceName) {
    const int code = QueryState(serviceName);
    return code >= svcstate::kStopped && code <= svcstate::kContinuePending;
}
