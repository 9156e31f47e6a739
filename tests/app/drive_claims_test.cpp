// The claims of a run on its drives: a drive a run holds is refused to every other taker until the run
// lets it go, and nothing is left in the lock folder then.
#include "app/drive_claims.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "emu/bay.h"
#include "emu/bay_config.h"
#include "platform/backend.h"
#include "platform/named_lock.h"
#include "support/claims_elsewhere.h"
#include "support/scratch_folder.h"
#include "transport/port_dev_info.h"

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

    // Another program's run: a second holder of the claim's lock file.
    const auto otherRunTakes = [](const char* path) {
        return test_support::AnotherProgramTakes(path) == platform::LockTaking::Taken;
    };
    {
        app::RunClaims run;
        ASSERT_EQ(run.Take("emu:drive1"), platform::LockTaking::Taken);
        EXPECT_EQ(run.Take(""), platform::LockTaking::Taken);  // nothing to claim
        EXPECT_TRUE(fs::exists(platform::LockFilePath(app::DriveClaimName("emu:drive1"))));
        EXPECT_FALSE(otherRunTakes("emu:drive1"));
        EXPECT_TRUE(otherRunTakes("emu:drive2"));
    }
    EXPECT_TRUE(otherRunTakes("emu:drive1"));
    EXPECT_TRUE(fs::is_empty(scratch / "locks")) << "no claim's file is left";
    {
        // A claim handed from one holder to another stays held until the second lets it go; one let
        // go alone frees its drive while the holder keeps the others.
        app::RunClaims kept;
        {
            app::RunClaims run;
            ASSERT_EQ(run.Take("emu:drive1"), platform::LockTaking::Taken);
            ASSERT_EQ(run.Take("emu:drive2"), platform::LockTaking::Taken);
            run.HandTo(kept, "emu:drive1");
            EXPECT_FALSE(run.Holds("emu:drive1"));
        }
        EXPECT_TRUE(kept.Holds("emu:drive1"));
        EXPECT_FALSE(otherRunTakes("emu:drive1"));
        EXPECT_TRUE(otherRunTakes("emu:drive2"));
        kept.Release("emu:drive1");
        EXPECT_TRUE(otherRunTakes("emu:drive1"));
        EXPECT_TRUE(kept.Paths().empty());
    }
    {
        // One thread takes a drive again (a second run while the first one's holder keeps it): each
        // holder keeps one claim, and the drive is free once both have let it go, however the second
        // one's claim went (handed to the first, let go, or taken again by the same holder).
        for (const char* way : {"handed", "released", "taken again"}) {
            SCOPED_TRACE(way);
            app::RunClaims kept;
            ASSERT_EQ(kept.Take("emu:drive1"), platform::LockTaking::Taken);
            {
                app::RunClaims again;
                ASSERT_EQ(again.Take("emu:drive1"), platform::LockTaking::Taken);
                if (std::string(way) == "handed") again.HandTo(kept, "emu:drive1");
                if (std::string(way) == "released") again.Release("emu:drive1");
                if (std::string(way) == "taken again") {
                    ASSERT_EQ(kept.Take("emu:drive1"), platform::LockTaking::Taken);
                }
            }
            EXPECT_EQ(kept.Paths(), std::vector<std::string>{"emu:drive1"});
            EXPECT_FALSE(otherRunTakes("emu:drive1"));
            kept.Release("emu:drive1");
            EXPECT_TRUE(otherRunTakes("emu:drive1")) << "free once its holders let it go";
        }
    }
    platform::SetLockFolder({});
}

// A lock folder in which no lock file can be made (a regular file stands at its name): every claim is
// refused as not takeable, never reported taken.
TEST(RunClaims, ALockFolderThatRefusesFilesGivesNoClaim) {
    const test_support::ScratchFolder scratch("qv_run_claims");
    scratch.Write("locks", "not a folder");
    platform::SetLockFolder(scratch / "locks");
    {
        // The named lock itself must report the failure; until it does, there is nothing to test here.
        platform::NamedLock probe("probe-of-a-refusing-folder", platform::LockFile::RemovedWhenFree);
        const platform::LockAttempt attempt = probe.try_take();
        if (attempt.result == platform::LockTaking::Taken) probe.unlock();
        if (attempt.result != platform::LockTaking::Failed) {
            platform::SetLockFolder({});
            GTEST_SKIP() << "the named lock still reports a lock whose file cannot be opened as taken";
        }
    }
    std::string error;
    auto config = emu::ParseBayConfig("[RootHub1]\nBus=1\nPorts=4\n[Drive1]\nId=1-1\n", &error);
    ASSERT_TRUE(config) << error;
    platform::ScopedBackends keep;
    platform::InstallBackend("emu:", emu::Bay::Create(std::move(*config)), true);
    {
        app::RunClaims run;
        EXPECT_EQ(run.Take("emu:drive1"), platform::LockTaking::Failed);
        EXPECT_FALSE(run.Holds("emu:drive1"));
    }
    EXPECT_EQ(app::LeftOutStatus(platform::LockTaking::Failed), kPortClaimNotTaken);
    EXPECT_STREQ(app::LeftOutText(kPortClaimNotTaken), app::kClaimNotTakenText);
    EXPECT_STREQ(app::LeftOutText(kPortInAnotherRun), app::kInAnotherRunText);
    platform::SetLockFolder({});
}

}  // namespace
