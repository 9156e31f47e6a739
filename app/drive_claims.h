// The claims of one run on its drives: while a run holds a drive's claim, no other program's run takes
// the drive, started from any folder. The claims are this process's (transport/drive_claims.h: a lock
// file named after what names the drive on this machine, removed when free); a run keeps holds on them.
// A process that ends in any way, a kill included, lets its claims go.
// A drive whose claim another program holds is left out of a START, of "Scan Device" and of the tools
// that send commands to drives: its record's status becomes kPortInAnotherRun, its panel and its
// MP log row say kInAnotherRunText, and no serial number is used for it. A claim that could not be
// taken at all (its lock file could not be opened or locked) leaves the drive out the same way, with
// kPortClaimNotTaken and kClaimNotTakenText (the panel's and the row's short text), the lock's error
// (the lock file, so the lock folder, and the system's reason) in a trace, on standard error and in
// a box (ClaimNotTakenBoxText) the first time that reason comes: a drive is only ever worked under a
// claim the kernel granted. Whatever a path forgets, a command to a drive is checked where it leaves
// (transport/command_claim.h).
// Threads: any thread may take and let go a run's claims; one RunClaims object is used by one thread
// at a time. A claim this process already holds is taken again at once. One RunClaims holds one
// claim per drive: taking a drive it holds, or being handed one, changes nothing, so one Release lets
// its drive go (the drive stays claimed while another holder of this program keeps it).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/named_lock.h"
#include "transport/drive_claims.h"

namespace app {

// What the panel and the MP log row of a drive left out with kPortInAnotherRun say.
inline constexpr const char* kInAnotherRunText = "In another Kestrane's run";
// What the panel and the MP log row of a drive left out with kPortClaimNotTaken say.
inline constexpr const char* kClaimNotTakenText = "Drive claim could not be taken";

// The name of the named lock that is the claim on the drive reached by `path`.
std::string DriveClaimName(std::string_view path);

// What the operator is told when a drive's claim could not be taken, for the lock's `error`.
std::string ClaimNotTakenBoxText(const std::string& error);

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
    // (another program holds it, also after a wait of kBriefHoldMs for a brief hold, such as another
    // program's census probing the drive, to end; drives refused one after another share one wait) or Failed (it could
    // not be taken at all; traced with the lock's error). A path that is empty names nothing to claim, and one this
    // object holds is held: Taken. `error`, when given, gets the lock's error of a Failed taking (also written to
    // standard error).
    platform::LockTaking Take(std::string_view path, std::string* error = nullptr);
    // Whether this object holds the claim on `path`.
    bool Holds(std::string_view path) const;
    // Lets go of this object's claim on `path` (none held: nothing).
    void Release(std::string_view path);
    // Moves this object's claim on `path` into `to` (none held: nothing; `to` holding it already: this
    // object's is let go).
    void HandTo(RunClaims& to, std::string_view path);
    // The paths of the claims held.
    std::vector<std::string> Paths() const;

    // How long a claim another program holds is waited for, and the steps of the wait (on the platform
    // clock; the GUI thread serves events meanwhile, and a termination signal ends the wait).
    static constexpr unsigned kBriefHoldMs = 1500;
    static constexpr unsigned kBriefHoldStepMs = 100;

  private:
    transport::ClaimHold WaitOutABriefHold(std::string_view path, platform::LockAttempt* attempt);

    struct Claim {
        std::string path;
        transport::ClaimHold hold;
    };
    std::vector<Claim> held_;
    std::uint64_t gaveUp_ = 0;  // when the last wait ended refused (platform clock)
};

// For tests: a claim's taking refused as if its lock file said so (transport/drive_claims.h).
using transport::ScopedClaimRefusal;

}  // namespace app
