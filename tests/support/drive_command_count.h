// Counts the command blocks that reach given drives: a backend put in front of the one that serves them
// (installed for each drive's path, the longest prefix), passing every call on and counting the
// pass-throughs to exactly those paths. It ends with the test's ScopedBackends.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"

namespace test_support {

class DriveCommandCount : public platform::DeviceBackend {
  public:
    // Counts the commands to `paths`, served by `drives`; installs itself for each path.
    static std::shared_ptr<DriveCommandCount> Install(std::shared_ptr<platform::DeviceBackend> drives,
                                                      const std::vector<std::string>& paths) {
        auto count = std::shared_ptr<DriveCommandCount>(new DriveCommandCount(std::move(drives), paths));
        for (const std::string& path : paths) platform::InstallBackend(path, count, false);
        return count;
    }

    platform::PassThroughResult PassThrough(std::string_view path, std::span<const std::uint8_t> cdb,
                                            platform::DataDirection direction, std::span<std::uint8_t> data,
                                            unsigned timeoutSeconds) override {
        if (const auto it = counts_.find(std::string(path)); it != counts_.end()) ++*it->second;
        return drives_->PassThrough(path, cdb, direction, data, timeoutSeconds);
    }
    platform::DiskNumberResult DiskNumber(std::string_view path) override { return drives_->DiskNumber(path); }
    std::string ClaimKey(std::string_view path) override { return drives_->ClaimKey(path); }

    int To(const std::string& path) const {
        const auto it = counts_.find(path);
        return it != counts_.end() ? it->second->load() : 0;
    }
    int Total() const {
        int total = 0;
        for (const auto& [path, n] : counts_) total += n->load();
        return total;
    }

  private:
    DriveCommandCount(std::shared_ptr<platform::DeviceBackend> drives, const std::vector<std::string>& paths)
        : drives_(std::move(drives)) {
        for (const std::string& path : paths) counts_.emplace(path, std::make_unique<std::atomic<int>>(0));
    }
    std::shared_ptr<platform::DeviceBackend> drives_;
    std::map<std::string, std::unique_ptr<std::atomic<int>>> counts_;  // fixed after construction
};

}  // namespace test_support
