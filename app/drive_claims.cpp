/*
 * RunClaims keeps one record of path and hold for each drive it has claimed, and a claim is
 * released when its record leaves the vector. Take returns Taken at once for an empty path or one
 * already held. Otherwise it tries the claim. When another run holds it, Take waits out a brief
 * hold before it stores, traces or reports the outcome. Release and HandTo search from the newest
 * record. HandTo moves a claim into another object unless that object already holds the drive. The
 * free functions turn a refusal into a left-out status and its text.
 */
#include "app/drive_claims.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "forms/message_pump.h"
#include "forms/window_close.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "transport/port_dev_info.h"
#include "transport/trace.h"

namespace app {

std::string DriveClaimName(std::string_view path) {
    return transport::DriveClaimName(path);
}

std::int32_t LeftOutStatus(platform::LockTaking refusal) {
    // Any value but Failed, Taken included, maps to kPortInAnotherRun, so callers pass only a
    // refusal.
    return refusal == platform::LockTaking::Failed ? kPortClaimNotTaken : kPortInAnotherRun;
}

const char* LeftOutText(std::int32_t status) {
    if (status == kPortInAnotherRun) return kInAnotherRunText;
    if (status == kPortClaimNotTaken) return kClaimNotTakenText;
    return nullptr;
}

RunClaims::~RunClaims() {
    while (!held_.empty()) held_.pop_back();  // the last taken let go first
}

std::string ClaimNotTakenBoxText(const std::string& error) {
    return std::string(kClaimNotTakenText) + ":\n" + error +
           "\n\nA drive is only worked under its claim, so the drives whose claim cannot be taken are left out. "
           "Make the lock folder " +
           platform::LockFolder().string() + " usable by every user of this PC.";
}

platform::LockTaking RunClaims::Take(std::string_view path, std::string* error) {
    // A drive this object holds already stays one claim, let go by one Release.
    if (path.empty() || Holds(path)) return platform::LockTaking::Taken;
    platform::LockAttempt attempt;
    transport::ClaimHold hold = transport::ClaimHold::Take(path, &attempt);
    // Only a refusal by another holder is retried. The wait replaces the empty hold and rewrites
    // attempt with its last try, so the switch below sees the final outcome.
    if (attempt.result == platform::LockTaking::HeldElsewhere) hold = WaitOutABriefHold(path, &attempt);
    // The view need not end in a NUL, so every print below passes this length with %.*s.
    const int length = static_cast<int>(path.size());
    switch (attempt.result) {
        case platform::LockTaking::Taken:
            // Only a granted hold is kept. A refused hold ends when this function returns.
            held_.push_back({std::string(path), std::move(hold)});
            break;
        case platform::LockTaking::HeldElsewhere:
            TraceOut("######### - %.*s: another run holds the drive (%s)\n", length, path.data(),
                     platform::DeviceClaimKey(path).c_str());
            break;
        case platform::LockTaking::Failed:
            TraceOut("######### - %.*s: the drive's claim could not be taken (%s): %s\n", length, path.data(),
                     platform::DeviceClaimKey(path).c_str(), attempt.error.c_str());
            std::fprintf(stderr, "%.*s: %s: %s\n", length, path.data(), kClaimNotTakenText, attempt.error.c_str());
            if (error != nullptr) *error = attempt.error;
            break;
    }
    return attempt.result;
}

transport::ClaimHold RunClaims::WaitOutABriefHold(std::string_view path, platform::LockAttempt* attempt) {
    platform::Clock& clock = platform::CurrentClock();
    const std::uint64_t start = clock.NowMs();
    // Drives refused one after another (a START over drives another run holds) share one wait.
    if (gaveUp_ != 0 && start - gaveUp_ < kBriefHoldMs) return {};
    // The claim is retried every kBriefHoldStepMs until the window passes or termination is
    // signalled. A Taken or Failed result ends the wait early with that try's hold.
    while (clock.NowMs() - start < kBriefHoldMs && !forms::TerminationSignalled()) {
        forms::DelayWithMessages(kBriefHoldStepMs);
        transport::ClaimHold hold = transport::ClaimHold::Take(path, attempt);
        if (attempt->result != platform::LockTaking::HeldElsewhere) return hold;
    }
    // This is also stamped when a termination signal ended the wait, so the next refused drive
    // skips its wait as well.
    gaveUp_ = clock.NowMs();
    return {};
}

bool RunClaims::Holds(std::string_view path) const {
    return std::any_of(held_.begin(), held_.end(), [path](const Claim& c) { return c.path == path; });
}

void RunClaims::Release(std::string_view path) {
    const auto it = std::find_if(held_.rbegin(), held_.rend(), [path](const Claim& c) { return c.path == path; });
    if (it == held_.rend()) return;
    // std::next(it).base() turns the reverse iterator into a forward one on the same element,
    // which erase needs.
    held_.erase(std::next(it).base());
}

void RunClaims::HandTo(RunClaims& to, std::string_view path) {
    if (&to == this) return;
    const auto it = std::find_if(held_.rbegin(), held_.rend(), [path](const Claim& c) { return c.path == path; });
    if (it == held_.rend()) return;
    // A holder that has the drive already keeps its one claim (the same thread took the drive twice:
    // a START again while the sorting-status poll follows the drive); this one is let go.
    if (!to.Holds(path)) to.held_.push_back(std::move(*it));
    held_.erase(std::next(it).base());
}

std::vector<std::string> RunClaims::Paths() const {
    std::vector<std::string> paths;
    for (const Claim& claim : held_) paths.push_back(claim.path);
    return paths;
}

}  // namespace app
