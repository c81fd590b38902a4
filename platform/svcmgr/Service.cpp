/*
 * Runs OnDestroy at most once; the flag is set before the call, so a re-entrant call or a throw
 * cannot run it twice.
 */
#include "Service.h"

void TService::DoDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    if (OnDestroy) OnDestroy(this);
}
