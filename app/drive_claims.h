// The claims of one run on its drives: while a run holds a drive's claim, no other run takes the
// drive, whether it is this program's or another program's on this machine, started from any
// folder. A claim is a named lock (platform::NamedLock, taken with try_lock, its file removed when
// free) named after what names the drive on this machine (platform::DeviceClaimKey: a real drive's
// device path, an emulated drive's bay folder and section). A process that ends in any way, a kill
// included, lets its claims go.
// A drive whose claim another run holds is left out of a START: its record's status becomes
// kStatusInAnotherRun, its panel and its MP log row say kInAnotherRunText, and no serial number is
// used for it.
// Threads: the GUI thread takes and releases the claims of a run (a named lock's in-process mutex
// belongs to the thread that took it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/named_lock.h"

namespace app {

// A port record's status (PortDevInfo::iStatus) for a drive left out of a run since another run holds it.
inline constexpr std::int32_t kStatusInAnotherRun = 5;
// What its panel and its MP log row say.
inline constexpr const char* kInAnotherRunText = "In another Kestrane's run";

// The name of the named lock that is the claim on the drive reached by `path`.
std::string DriveClaimName(std::string_view path);

class RunClaims {
  public:
    RunClaims() = default;
    // Lets every claim taken go.
    ~RunClaims();
    RunClaims(const RunClaims&) = delete;
    RunClaims& operator=(const RunClaims&) = delete;

    // Takes the claim on the drive reached by `path` (a pass-through path); false when another run
    // holds it. A path that is empty names nothing to claim: true.
    bool Take(std::string_view path);

  private:
    std::vector<std::unique_ptr<platform::NamedLock>> held_;
};

}  // namespace app
