/*
 * Keeps a per-thread chain of live claims, innermost first, so a nested claim for the same path
 * copies the outer verdict instead of taking the drive again. Only the first claim for a path
 * takes the hold, kept for that claim's lifetime; claims must be destroyed in reverse order of
 * construction.
 */
#include "transport/command_claim.h"

#include <cstring>

#include "transport/trace.h"

namespace transport {

namespace {

thread_local CommandClaim* t_innermost = nullptr;

}  // namespace

CommandClaim::CommandClaim(const char* path) : outer_(t_innermost) {
    t_innermost = this;
    if (path == nullptr || path[0] == '\0') return;
    path_ = path;
    for (const CommandClaim* c = outer_; c != nullptr; c = c->outer_) {
        if (c->path_ == path_) {
            allowed_ = c->allowed_;
            return;
        }
    }
    platform::LockAttempt attempt;
    hold_ = ClaimHold::Take(path_, &attempt);
    allowed_ = hold_.Held();
    if (attempt.result == platform::LockTaking::HeldElsewhere) {
        TraceOut("######### - %s: another program holds the drive; command not sent\n", path);
    } else if (!allowed_) {
        TraceOut("######### - %s: the drive's claim could not be taken (%s); command not sent\n", path,
                 attempt.error.c_str());
    }
}

CommandClaim::~CommandClaim() {
    t_innermost = outer_;
}

}  // namespace transport
