#include "transport/drive_claims.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/backend.h"

namespace transport {

struct ClaimHold::Claim {
    explicit Claim(const std::string& name) : lock(name) {}
    platform::ProcessFileLock lock;
    int holds = 0;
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
};

Table& TheTable() {
    static Table* table = new Table;  // lives for the process: holds may end in static destructors
    return *table;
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
        std::lock_guard lock(t.mutex);
        if (const auto it = t.byPath.find(path); it != t.byPath.end()) {
            ++it->second->holds;
            hold.claim_ = it->second;
            *attempt = {platform::LockTaking::Taken, {}};
            return hold;
        }
    }
    // The key may ask the backend (a file's canonical path): outside the table's lock.
    const std::string name = DriveClaimName(path);
    std::lock_guard lock(t.mutex);
    auto it = t.byName.find(name);
    if (it == t.byName.end()) {
        if (t.refusal && (t.refusal->path.empty() || t.refusal->path == path)) {
            *attempt = t.refusal->attempt;
            return hold;
        }
        auto claim = std::make_unique<Claim>(name);
        *attempt = claim->lock.try_take();
        if (attempt->result != platform::LockTaking::Taken) return hold;
        it = t.byName.emplace(name, std::move(claim)).first;
    } else {
        *attempt = {platform::LockTaking::Taken, {}};
    }
    hold.claim_ = it->second.get();
    ++hold.claim_->holds;
    t.byPath.emplace(std::string(path), hold.claim_);
    return hold;
}

void ClaimHold::Release() {
    if (claim_ == nullptr) return;
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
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
