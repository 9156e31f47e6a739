// One lock per port, so that the phases of one command to a drive are never interleaved with
// another command to the same drive from another thread: a tunnelled command holds it across its
// entry and data phases, a vendor command across its packet and data phases (the lock is
// recursive, so the vendor command's own tunnelled commands take it again). Different ports
// never wait for each other.
// The guard also checks the drive's claim for the whole command (command_claim.h): a command whose
// drive another program holds is refused there, and each of its command blocks fails unsent.
#pragma once

#include <mutex>

#include "transport/command_claim.h"

namespace transport {

class PortLock {
  public:
    // `port` must be 0 to 127 (kPortCount - 1).
    explicit PortLock(int port);
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;
    // Whether the command may reach the port's drive (its claim is held for it).
    bool Allowed() const { return claim_.Allowed(); }

  private:
    std::unique_lock<std::recursive_mutex> lock_;
    CommandClaim claim_;  // let go before the port's lock
};

// `port` must be 0 to 127 (kPortCount - 1).
inline PortLock LockPort(int port) {
    return PortLock(port);
}

}  // namespace transport
