// The claims on drives, held by this process: a drive hears from one program at a time. A drive's claim
// is a lock file (platform::ProcessFileLock, removed when free) named after what names the drive on this
// machine (platform::DeviceClaimKey: a real drive's device path, an emulated drive's bay folder and
// section), so two programs that reach one drive by their own paths agree on it. The process keeps one
// table of the claims it holds, each with a count of its holds: the first hold takes the lock file, the
// last one let go removes it. Holds are taken and let go on any thread (the GUI thread's run, a worker's
// command), and the threads of this process share a claim the process holds. The device's backend hears
// of each claim's beginning, before any hold uses the drive, and of its end, before the lock file is let
// go (platform::DeviceBackend::ClaimBegins, ClaimEnds): an emulated drive is then read again where another
// program left it, and left where the next one finds it.
// Every command to a drive goes out under its claim (command_claim.h checks it where commands leave).
#pragma once

#include <string>
#include <string_view>

#include "platform/named_lock.h"

namespace transport {

// The name of the lock that is the claim on the drive reached by `path`.
std::string DriveClaimName(std::string_view path);

// One hold on a drive's claim; the claim stays this process's while any hold on it lives.
class ClaimHold {
  public:
    ClaimHold() = default;
    ~ClaimHold();
    ClaimHold(ClaimHold&& other) noexcept;
    ClaimHold& operator=(ClaimHold&& other) noexcept;
    ClaimHold(const ClaimHold&) = delete;
    ClaimHold& operator=(const ClaimHold&) = delete;

    // A hold on the claim of the drive reached by `path` (not empty): Taken when this process held the
    // claim already or took it now; HeldElsewhere (another program holds it) or Failed (its lock file
    // could not be used; `attempt->error` says why) give an empty hold. Nothing is traced here.
    static ClaimHold Take(std::string_view path, platform::LockAttempt* attempt);
    bool Held() const { return claim_ != nullptr; }
    // Lets this hold go (the claim's last: the lock file is let go and removed).
    void Release();

    struct Claim;

  private:
    Claim* claim_ = nullptr;
};

// Whether this process holds the claim of the drive reached by `path` now. No lock file is touched when
// `path` is a spelling a hold was taken with.
bool ProcessHoldsClaim(std::string_view path);

// For tests: while the object lives, a hold on `path` (on every path when empty) that would ask the lock
// file is refused with `refusal` (HeldElsewhere or Failed) instead (a lock folder that refuses files).
class ScopedClaimRefusal {
  public:
    ScopedClaimRefusal(std::string path, platform::LockAttempt refusal);
    ~ScopedClaimRefusal();
    ScopedClaimRefusal(const ScopedClaimRefusal&) = delete;
    ScopedClaimRefusal& operator=(const ScopedClaimRefusal&) = delete;
};

}  // namespace transport
