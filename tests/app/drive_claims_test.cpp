// The claims of a run on its drives: a drive a run holds is refused to every other taker until the run
// lets it go, and nothing is left in the lock folder then.
#include "app/drive_claims.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "emu/bay.h"
#include "emu/bay_config.h"
#include "platform/backend.h"
#include "platform/named_lock.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(RunClaims, ADriveHeldByARunIsRefusedUntilTheRunLetsItGo) {
    const test_support::ScratchFolder scratch("qv_run_claims");
    fs::create_directories(scratch / "locks");
    platform::SetLockFolder(scratch / "locks");
    std::string error;
    auto config = emu::ParseBayConfig("[RootHub1]\nBus=1\nPorts=4\n[Drive1]\nId=1-1\n[Drive2]\nId=1-2\n", &error);
    ASSERT_TRUE(config) << error;
    platform::ScopedBackends keep;
    platform::InstallBackend("emu:", emu::Bay::Create(std::move(*config)), true);

    const auto otherRunTakes = [](const char* path) {
        bool taken = false;
        std::thread other([&] {
            app::RunClaims claims;
            taken = claims.Take(path);
        });
        other.join();
        return taken;
    };
    {
        app::RunClaims run;
        ASSERT_TRUE(run.Take("emu:drive1"));
        EXPECT_TRUE(run.Take(""));  // nothing to claim
        EXPECT_TRUE(fs::exists(platform::LockFilePath(app::DriveClaimName("emu:drive1"))));
        EXPECT_FALSE(otherRunTakes("emu:drive1"));
        EXPECT_TRUE(otherRunTakes("emu:drive2"));
    }
    EXPECT_TRUE(otherRunTakes("emu:drive1"));
    EXPECT_TRUE(fs::is_empty(scratch / "locks")) << "no claim's file is left";
    platform::SetLockFolder({});
}

}  // namespace
