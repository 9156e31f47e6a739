// The claims of one run on its drives: while a run holds a drive's claim, no other run takes the
// drive, whether it is this program's or another program's on this machine, started from any
// folder. A claim is a named lock (platform::NamedLock, taken with try_take, its file removed when
// free) named after what names the drive on this machine (platform::DeviceClaimKey: a real drive's
// device path, an emulated drive's bay folder and section). A process that ends in any way, a kill
// included, lets its claims go.
// A drive whose claim another run holds is left out of a START, of "Scan Device" and of the tools
// that send commands to drives: its record's status becomes kPortInAnotherRun, its panel and its
// MP log row say kInAnotherRunText, and no serial number is used for it. A claim that could not be
// taken at all (its lock file could not be opened or locked) leaves the drive out the same way, with
// kPortClaimNotTaken and kClaimNotTakenText, the lock's error in a trace: a drive is only ever
// worked under a claim the kernel granted.
// Threads: the GUI thread takes and releases the claims (a named lock's in-process mutex belongs to
// the thread that took it); a claim this thread already holds is taken again at once. One RunClaims
// holds one claim per drive: taking a drive it holds, or being handed one, changes nothing, so one
// Release lets its drive go (the drive stays claimed while another holder of this program keeps it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/named_lock.h"

namespace app {

// What the panel and the MP log row of a drive left out with kPortInAnotherRun say.
inline constexpr const char* kInAnotherRunText = "In another Kestrane's run";
// What the panel and the MP log row of a drive left out with kPortClaimNotTaken say.
inline constexpr const char* kClaimNotTakenText = "Drive claim could not be taken";

// The name of the named lock that is the claim on the drive reached by `path`.
std::string DriveClaimName(std::string_view path);

// The status a drive left out gets for a claim's refusal (HeldElsewhere or Failed), and its text.
std::int32_t LeftOutStatus(platform::LockTaking refusal);
// The text of a left-out status (kPortInAnotherRun, kPortClaimNotTaken); nothing for any other.
const char* LeftOutText(std::int32_t status);

class RunClaims {
  public:
    RunClaims() = default;
    // Lets every claim held go.
    ~RunClaims();
    RunClaims(const RunClaims&) = delete;
    RunClaims& operator=(const RunClaims&) = delete;

    // Takes the claim on the drive reached by `path` (a pass-through path): Taken, HeldElsewhere
    // (another run holds it) or Failed (it could not be taken at all; traced with the lock's error).
    // A path that is empty names nothing to claim, and one this object holds is held: Taken.
    platform::LockTaking Take(std::string_view path);
    // Whether this object holds the claim on `path`.
    bool Holds(std::string_view path) const;
    // Lets go of this object's claim on `path` (none held: nothing).
    void Release(std::string_view path);
    // Moves this object's claim on `path` into `to` (none held: nothing; `to` holding it already: this
    // object's is let go).
    void HandTo(RunClaims& to, std::string_view path);
    // The paths of the claims held.
    std::vector<std::string> Paths() const;

  private:
    struct Claim {
        std::string path;
        std::unique_ptr<platform::NamedLock> lock;
    };
    std::vector<Claim> held_;
};

// For tests: while the object lives, the taking of the claim on `path` (every claim when empty) is
// refused with `refusal` (HeldElsewhere or Failed) instead of asking the named lock (a lock folder
// that refuses files, with a named lock that cannot say so itself).
class ScopedClaimRefusal {
  public:
    ScopedClaimRefusal(std::string path, platform::LockAttempt refusal);
    ~ScopedClaimRefusal();
    ScopedClaimRefusal(const ScopedClaimRefusal&) = delete;
    ScopedClaimRefusal& operator=(const ScopedClaimRefusal&) = delete;
};

}  // namespace app
