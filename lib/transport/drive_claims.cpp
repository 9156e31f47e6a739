#include "transport/drive_claims.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/backend.h"

namespace transport {

struct ClaimHold::Claim {
    Claim(const std::string& name, std::string_view taken, std::weak_ptr<platform::DeviceBackend> of)
        : lock(name), path(taken), backend(std::move(of)) {}
    platform::ProcessFileLock lock;
    const std::string path;                               // the spelling the claim was first taken with
    const std::weak_ptr<platform::DeviceBackend> backend;  // the device's backend then, told of the end
    int holds = 0;
    std::uint64_t takes = 0;  // holds ever taken, so a release sees one that came and went meanwhile
    bool begun = false;       // the backend was told of the beginning: the hold may use the device
};

namespace {

struct Refusal {
    std::string path;  // empty: every path
    platform::LockAttempt attempt;
};

// The claims this process holds, by claim name, and the spellings of the paths their holds were taken
// with. A claim no hold keeps is gone from both (a path may name another drive later).
struct Table {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<ClaimHold::Claim>, std::less<>> byName;
    std::map<std::string, ClaimHold::Claim*, std::less<>> byPath;
    std::optional<Refusal> refusal;
    std::condition_variable begun;  // a claim's backend was told of its beginning
};

Table& TheTable() {
    static Table* table = new Table;  // lives for the process: holds may end in static destructors
    return *table;
}

// One more hold on `claim`, once the backend was told of the claim's beginning.
void JoinLocked(Table& t, std::unique_lock<std::mutex>& lock, ClaimHold::Claim* claim) {
    ++claim->holds;
    ++claim->takes;
    t.begun.wait(lock, [claim] { return claim->begun; });
}

void ForgetLocked(Table& t, ClaimHold::Claim* claim) {
    for (auto it = t.byPath.begin(); it != t.byPath.end();) {
        it = it->second == claim ? t.byPath.erase(it) : std::next(it);
    }
    for (auto it = t.byName.begin(); it != t.byName.end(); ++it) {
        if (it->second.get() == claim) {
            t.byName.erase(it);
            return;
        }
    }
}

}  // namespace

std::string DriveClaimName(std::string_view path) {
    return platform::LockNameFor("drive", platform::DeviceClaimKey(path));
}

ClaimHold::~ClaimHold() {
    Release();
}

ClaimHold::ClaimHold(ClaimHold&& other) noexcept : claim_(std::exchange(other.claim_, nullptr)) {}

ClaimHold& ClaimHold::operator=(ClaimHold&& other) noexcept {
    if (this != &other) {
        Release();
        claim_ = std::exchange(other.claim_, nullptr);
    }
    return *this;
}

ClaimHold ClaimHold::Take(std::string_view path, platform::LockAttempt* attempt) {
    Table& t = TheTable();
    ClaimHold hold;
    {
        std::unique_lock lock(t.mutex);
        if (const auto it = t.byPath.find(path); it != t.byPath.end()) {
            JoinLocked(t, lock, it->second);
            hold.claim_ = it->second;
            *attempt = {platform::LockTaking::Taken, {}};
            return hold;
        }
    }
    // The key may ask the backend (a file's canonical path): outside the table's lock.
    const std::string name = DriveClaimName(path);
    std::unique_lock lock(t.mutex);
    if (const auto it = t.byName.find(name); it != t.byName.end()) {
        Claim* claim = it->second.get();
        t.byPath.emplace(std::string(path), claim);
        JoinLocked(t, lock, claim);
        hold.claim_ = claim;
        *attempt = {platform::LockTaking::Taken, {}};
        return hold;
    }
    if (t.refusal && (t.refusal->path.empty() || t.refusal->path == path)) {
        *attempt = t.refusal->attempt;
        return hold;
    }
    const std::shared_ptr<platform::DeviceBackend> backend = platform::BackendFor(path);
    auto claim = std::make_unique<Claim>(name, path, backend);
    *attempt = claim->lock.try_take();
    if (attempt->result != platform::LockTaking::Taken) return hold;
    hold.claim_ = claim.get();
    hold.claim_->holds = 1;
    hold.claim_->takes = 1;
    t.byPath.emplace(std::string(path), hold.claim_);
    t.byName.emplace(name, std::move(claim));
    // The claim is this process's: the device is read again where another process left it, before any
    // hold uses it (the holds taken meanwhile wait).
    lock.unlock();
    backend->ClaimBegins(path);
    lock.lock();
    hold.claim_->begun = true;
    t.begun.notify_all();
    return hold;
}

void ClaimHold::Release() {
    if (claim_ == nullptr) return;
    Table& t = TheTable();
    std::unique_lock lock(t.mutex);
    // The last hold: the device is left as this process leaves it while the claim is still its own, and
    // left again when another hold came and went meanwhile.
    for (std::uint64_t ended = 0; claim_->holds == 1 && claim_->takes != ended;) {
        ended = claim_->takes;
        lock.unlock();
        if (const auto backend = claim_->backend.lock()) backend->ClaimEnds(claim_->path);
        lock.lock();
    }
    if (--claim_->holds == 0) {
        claim_->lock.unlock();
        ForgetLocked(t, claim_);
    }
    claim_ = nullptr;
}

bool ProcessHoldsClaim(std::string_view path) {
    Table& t = TheTable();
    {
        std::lock_guard lock(t.mutex);
        if (t.byPath.contains(path)) return true;
        if (t.byName.empty()) return false;
    }
    const std::string name = DriveClaimName(path);
    std::lock_guard lock(t.mutex);
    const auto it = t.byName.find(name);
    if (it == t.byName.end()) return false;
    t.byPath.emplace(std::string(path), it->second.get());  // the next question asks no backend
    return true;
}

ScopedClaimRefusal::ScopedClaimRefusal(std::string path, platform::LockAttempt refusal) {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    t.refusal = Refusal{std::move(path), std::move(refusal)};
}

ScopedClaimRefusal::~ScopedClaimRefusal() {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    t.refusal.reset();
}

}  // namespace transport
