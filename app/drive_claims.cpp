#include "app/drive_claims.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "platform/backend.h"
#include "transport/port_dev_info.h"
#include "transport/trace.h"

namespace app {

namespace {

struct Refusal {
    std::string path;  // empty: every path
    platform::LockAttempt attempt;
};
std::optional<Refusal> g_refusal;  // GUI thread, as the claims

}  // namespace

std::string DriveClaimName(std::string_view path) {
    return platform::LockNameFor("drive", platform::DeviceClaimKey(path));
}

std::int32_t LeftOutStatus(platform::LockTaking refusal) {
    return refusal == platform::LockTaking::Failed ? kPortClaimNotTaken : kPortInAnotherRun;
}

const char* LeftOutText(std::int32_t status) {
    if (status == kPortInAnotherRun) return kInAnotherRunText;
    if (status == kPortClaimNotTaken) return kClaimNotTakenText;
    return nullptr;
}

RunClaims::~RunClaims() {
    for (auto it = held_.rbegin(); it != held_.rend(); ++it) it->lock->unlock();
}

platform::LockTaking RunClaims::Take(std::string_view path) {
    // A drive this object holds already stays one claim, let go by one Release.
    if (path.empty() || Holds(path)) return platform::LockTaking::Taken;
    auto lock = std::make_unique<platform::NamedLock>(DriveClaimName(path), platform::LockFile::RemovedWhenFree);
    const bool refused = g_refusal && (g_refusal->path.empty() || g_refusal->path == path);
    const platform::LockAttempt attempt = refused ? g_refusal->attempt : lock->try_take();
    const int length = static_cast<int>(path.size());
    switch (attempt.result) {
        case platform::LockTaking::Taken:
            held_.push_back({std::string(path), std::move(lock)});
            break;
        case platform::LockTaking::HeldElsewhere:
            TraceOut("######### - %.*s: another run holds the drive (%s)\n", length, path.data(),
                     platform::DeviceClaimKey(path).c_str());
            break;
        case platform::LockTaking::Failed:
            TraceOut("######### - %.*s: the drive's claim could not be taken (%s): %s\n", length, path.data(),
                     platform::DeviceClaimKey(path).c_str(), attempt.error.c_str());
            break;
    }
    return attempt.result;
}

bool RunClaims::Holds(std::string_view path) const {
    return std::any_of(held_.begin(), held_.end(), [path](const Claim& c) { return c.path == path; });
}

void RunClaims::Release(std::string_view path) {
    const auto it = std::find_if(held_.rbegin(), held_.rend(), [path](const Claim& c) { return c.path == path; });
    if (it == held_.rend()) return;
    it->lock->unlock();
    held_.erase(std::next(it).base());
}

void RunClaims::HandTo(RunClaims& to, std::string_view path) {
    if (&to == this) return;
    const auto it = std::find_if(held_.rbegin(), held_.rend(), [path](const Claim& c) { return c.path == path; });
    if (it == held_.rend()) return;
    // A holder that has the drive already keeps its one claim (the same thread took the drive twice:
    // a START again while the sorting-status poll follows the drive); this one is let go.
    if (to.Holds(path)) {
        it->lock->unlock();
    } else {
        to.held_.push_back(std::move(*it));
    }
    held_.erase(std::next(it).base());
}

std::vector<std::string> RunClaims::Paths() const {
    std::vector<std::string> paths;
    for (const Claim& claim : held_) paths.push_back(claim.path);
    return paths;
}

ScopedClaimRefusal::ScopedClaimRefusal(std::string path, platform::LockAttempt refusal) {
    g_refusal = Refusal{std::move(path), std::move(refusal)};
}

ScopedClaimRefusal::~ScopedClaimRefusal() {
    g_refusal.reset();
}

}  // namespace app
