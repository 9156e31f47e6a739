// Another station's claims on drives, as a test meets them: the other station is another thread
// holding the claims (a named lock excludes the threads of one program as it excludes other programs).
#pragma once

#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/drive_claims.h"

namespace test_support {

// What another station gets when it asks for the claim on `path` now.
inline platform::LockTaking AnotherStationTakes(const std::string& path) {
    platform::LockTaking taking = platform::LockTaking::Failed;
    std::thread other([&] {
        app::RunClaims claims;
        taking = claims.Take(path);
    });
    other.join();
    return taking;
}

// Another station's run holding the claims on `paths` for the object's life.
class HeldByAnotherStation {
  public:
    explicit HeldByAnotherStation(std::vector<std::string> paths)
        : thread_([this, paths = std::move(paths)] {
              app::RunClaims claims;
              bool all = true;
              for (const std::string& path : paths) all = claims.Take(path) == platform::LockTaking::Taken && all;
              taken_.set_value(all ? platform::LockTaking::Taken : platform::LockTaking::HeldElsewhere);
              end_.get_future().wait();
          }) {
        taking_ = taken_.get_future().get();
    }
    explicit HeldByAnotherStation(std::string path) : HeldByAnotherStation(std::vector<std::string>{std::move(path)}) {}
    ~HeldByAnotherStation() {
        end_.set_value();
        thread_.join();
    }
    HeldByAnotherStation(const HeldByAnotherStation&) = delete;
    HeldByAnotherStation& operator=(const HeldByAnotherStation&) = delete;
    // Taken when every claim was taken.
    platform::LockTaking Taking() const { return taking_; }

  private:
    std::promise<platform::LockTaking> taken_;
    std::promise<void> end_;
    platform::LockTaking taking_ = platform::LockTaking::Failed;
    std::thread thread_;
};

}  // namespace test_support
