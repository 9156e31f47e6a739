// The claims of the drives a benchmark commands, held for as long as it commands them, as a run holds
// its drives' claims: each command then passes the check where commands leave without a lock-file
// operation, so the figures are what a run pays. A claim that cannot be taken ends the program: there
// would be nothing comparable to measure.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "transport/drive_claims.h"
#include "transport/port_instance.h"

namespace bench {

class HeldClaims {
  public:
    HeldClaims() = default;
    // The drives of ports 0 to `ports` - 1, by the paths the ports were given.
    explicit HeldClaims(int ports) {
        for (int p = 0; p < ports; ++p) Take(AP_Instance[p].pDevicePath != nullptr ? AP_Instance[p].pDevicePath : "");
    }

    void Take(std::string_view path) {
        if (path.empty()) {
            std::fprintf(stderr, "a port without a drive has no claim to hold\n");
            std::abort();
        }
        platform::LockAttempt attempt;
        holds_.push_back(transport::ClaimHold::Take(path, &attempt));
        if (!holds_.back().Held()) {
            std::fprintf(stderr, "the claim of %.*s is not taken: %s\n", static_cast<int>(path.size()), path.data(),
                         attempt.error.empty() ? "another program holds it" : attempt.error.c_str());
            std::abort();
        }
    }

  private:
    std::vector<transport::ClaimHold> holds_;
};

}  // namespace bench
