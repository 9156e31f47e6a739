// A drive's claim key: what names an emulated drive on this machine, so that programs loading their
// own copies of one bay folder, however they reach it, claim its drives under one name, and bays of
// their own never share one.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "emu/bay.h"
#include "emu/bay_config.h"
#include "platform/backend.h"
#include "support/mount_namespace.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kBay = "[RootHub1]\nBus=1\nPorts=4\n[Drive1]\nId=1-1\n[Drive2]\nId=1-2\n";

std::shared_ptr<emu::Bay> Load(const fs::path& folder) {
    std::string error;
    auto bay = emu::Bay::Load(folder, &error);
    EXPECT_NE(bay, nullptr) << folder << ": " << error;
    return bay;
}

std::shared_ptr<emu::Bay> InMemory() {
    std::string error;
    auto config = emu::ParseBayConfig(kBay, &error);
    EXPECT_TRUE(config.has_value()) << error;
    return emu::Bay::Create(std::move(*config));
}

TEST(BayClaimKey, OneBayFolderOneKeyPerDriveOtherBaysOthers) {
    const test_support::ScratchFolder scratch("qv_claim_key");
    scratch.Write("one/bay.ini", kBay);
    scratch.Write("two/bay.ini", kBay);
    fs::create_directory_symlink(scratch / "one", scratch / "link");
    const auto one = Load(scratch / "one"), again = Load(scratch / "one"), viaLink = Load(scratch / "link"),
               viaDots = Load(scratch / "two" / ".." / "one"), two = Load(scratch / "two");
    ASSERT_TRUE(one && again && viaLink && viaDots && two);
    const auto memory = InMemory(), otherMemory = InMemory();

    // Two loads of one folder, however it is written, and the drive by path or section: one key.
    const std::string key = one->ClaimKey("emu:drive1");
    for (const auto& [bay, name] :
         {std::pair{again.get(), "emu:drive1"}, std::pair{viaLink.get(), "emu:drive1"},
          std::pair{viaDots.get(), "emu:drive1"}, std::pair{one.get(), "Drive1"}, std::pair{one.get(), "DRIVE1"}}) {
        EXPECT_EQ(bay->ClaimKey(name), key) << bay->Folder() << " " << name;
    }

    // Another drive, another bay folder, bays without a folder: keys of their own.
    const std::set<std::string> keys{key,
                                     one->ClaimKey("emu:drive2"),
                                     two->ClaimKey("emu:drive1"),
                                     memory->ClaimKey("emu:drive1"),
                                     otherMemory->ClaimKey("emu:drive1"),
                                     memory->ClaimKey("emu:drive2")};
    EXPECT_EQ(keys.size(), 6u);

    // Through the registry: the bay installed for "emu:" tells its keys; a device path its own,
    // its links resolved.
    platform::ScopedBackends keep;
    platform::InstallBackend("emu:", one, true);
    EXPECT_EQ(platform::DeviceClaimKey("emu:drive1"), key);
    fs::create_symlink("/dev/null", scratch / "disk");
    EXPECT_EQ(platform::DeviceClaimKey((scratch / "disk").string()), "/dev/null");
    EXPECT_EQ(platform::DeviceClaimKey("/dev/../dev/null"), "/dev/null");
}

// The folder reached through a bind mount (another canonical path): the same drives, the same keys.
TEST(BayClaimKey, ABayFolderThroughABindMountKeepsItsKeys) {
    const test_support::ScratchFolder scratch("qv_claim_key_bind");
    scratch.Write("one/bay.ini", kBay);
    const auto one = Load(scratch / "one");
    ASSERT_TRUE(one);
    const std::string key = one->ClaimKey("emu:drive1");
    fs::create_directory(scratch / "mounted");
    const int code = test_support::InOwnMountNamespace([&] {
        if (::mount((scratch / "one").c_str(), (scratch / "mounted").c_str(), nullptr, MS_BIND, nullptr) != 0)
            return int{test_support::kNoMountNamespace};
        std::string error;
        const auto mounted = emu::Bay::Load(scratch / "mounted", &error);
        if (mounted == nullptr) return 3;
        return mounted->ClaimKey("emu:drive1") == key && mounted->ClaimKey("emu:drive2") == one->ClaimKey("Drive2") ? 0
                                                                                                                    : 1;
    });
    if (code == test_support::kNoMountNamespace)
        GTEST_SKIP() << "cannot bind-mount a folder here (needs a mount namespace and the right to mount)";
    EXPECT_EQ(code, 0) << "1: the bind mount's drives have keys of their own; 3: it did not load";
}

}  // namespace
