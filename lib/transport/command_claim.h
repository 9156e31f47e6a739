// The check where commands leave for a drive: a command goes out only under the drive's claim. The
// outermost check of a command on a thread decides for all its phases: the claim this process holds (a
// run's, a tool's, a window's) is held once more for the command; a free drive's claim is taken for the
// command and let go after it; a drive another program holds, or whose claim cannot be taken, is refused
// and the command is not sent, with a trace line naming the path. Checks nested inside it for the same
// path (a vendor command's tunnelled phases, each command block) take its verdict. The port's guard
// (port_guard.h) checks for the port's path; the carrier checks each command block by its path.
#pragma once

#include <string>

#include "transport/drive_claims.h"

namespace transport {

class CommandClaim {
  public:
    // `path` null or empty names nothing to claim: allowed (such a command reaches no drive).
    explicit CommandClaim(const char* path);
    ~CommandClaim();
    CommandClaim(const CommandClaim&) = delete;
    CommandClaim& operator=(const CommandClaim&) = delete;
    bool Allowed() const { return allowed_; }

  private:
    std::string path_;
    bool allowed_ = true;
    ClaimHold hold_;
    CommandClaim* outer_;
};

}  // namespace transport
