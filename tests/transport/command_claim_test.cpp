// The check where commands leave for a drive: a command reaches a drive only under the drive's claim.
// A drive another program holds gets nothing (the command fails, a trace names the path); a free
// drive's claim is taken for the one command, across all its phases, and let go after it; a claim this
// program holds lets commands go without touching the lock folder.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/backend.h"
#include "platform/named_lock.h"
#include "platform/trace_sink.h"
#include "support/claims_elsewhere.h"
#include "support/recording_backend.h"
#include "support/scratch_folder.h"
#include "transport/drive_claims.h"
#include "transport/port_guard.h"
#include "transport/scsi_passthrough.h"

namespace {

namespace fs = std::filesystem;
using platform::LockTaking;
using test_support::AnotherProgramTakes;

constexpr int kPort = 7;
const std::string kPath = "rec:7";  // RecordedPort's path of kPort

class CommandClaimTest : public ::testing::Test {
  protected:
    CommandClaimTest() { platform::SetLockFolder(scratch_ / "locks"); }
    ~CommandClaimTest() override { platform::SetLockFolder({}); }

    // One command block of a data-out phase and one of a data-in phase.
    int Out() { return ScsiCdbPassThrough(kPort, false, cdb_.data(), 12, buffer_.data(), 512); }
    int In() { return ScsiCdbPassThrough(kPort, true, cdb_.data(), 12, buffer_.data(), 512); }

    test_support::ScratchFolder scratch_{"qv_command_claim"};
    bool made_ = fs::create_directories(scratch_ / "locks");
    test_support::RecordedPort port_{kPort, 1};
    platform::TraceCapture trace_;
    std::array<std::uint8_t, 12> cdb_{0xA1, 0x80};
    std::array<std::uint8_t, 512> buffer_{};
};

TEST_F(CommandClaimTest, ADriveAnotherProgramHoldsIsSentNothing) {
    const test_support::ClaimHeldElsewhere other(kPath);
    ASSERT_EQ(other.Taking(), LockTaking::Taken);
    EXPECT_EQ(Out(), -2) << "failed as a pass-through that failed";
    std::uint32_t moved = 7;
    EXPECT_EQ(ReadSCSICommandWithTimeOutValue(kPath.c_str(), cdb_.data(), 12, buffer_.data(), 512, &moved, 10), 0);
    EXPECT_EQ(moved, 0u);
    {
        // A command of several phases is refused once, at its guard; no phase goes out.
        auto lock = transport::LockPort(kPort);
        EXPECT_FALSE(lock.Allowed());
        EXPECT_EQ(Out(), -2);
        EXPECT_EQ(In(), -2);
    }
    EXPECT_TRUE(port_.backend->Calls().empty());
    EXPECT_EQ(trace_.Text(),
              "######### - rec:7: another program holds the drive; command not sent\n"
              "ScsiCdbPassThrough -2 \r\n"
              "######### - rec:7: another program holds the drive; command not sent\n"
              "######### - rec:7: another program holds the drive; command not sent\n"
              "ScsiCdbPassThrough -2 \r\n"
              "ScsiCdbPassThrough -2 \r\n");
}

TEST_F(CommandClaimTest, AFreeDrivesClaimIsHeldForTheWholeCommandAndLetGoAfter) {
    {
        auto lock = transport::LockPort(kPort);
        ASSERT_TRUE(lock.Allowed());
        EXPECT_EQ(Out(), 1);
        EXPECT_EQ(AnotherProgramTakes(kPath), LockTaking::HeldElsewhere) << "between the phases";
        EXPECT_EQ(In(), 1);
    }
    EXPECT_EQ(port_.backend->Calls().size(), 2u);
    EXPECT_EQ(AnotherProgramTakes(kPath), LockTaking::Taken) << "let go after the command";
    EXPECT_TRUE(fs::is_empty(scratch_ / "locks")) << "nothing left in the lock folder";
}

// A claim this program holds (a run's): its commands go without a lock file per command, so they go
// on even while the lock folder cannot be used; a drive it does not hold is refused then.
TEST_F(CommandClaimTest, AHeldClaimSendsWithoutTouchingTheLockFolder) {
    platform::LockAttempt attempt;
    transport::ClaimHold run = transport::ClaimHold::Take(kPath, &attempt);
    ASSERT_TRUE(run.Held());
    EXPECT_TRUE(transport::ProcessHoldsClaim(kPath));
    platform::SetLockFolder(scratch_ / "not a folder");
    scratch_.Write("not a folder", "x");
    EXPECT_EQ(Out(), 1);
    EXPECT_EQ(In(), 1);
    run.Release();
    EXPECT_FALSE(transport::ProcessHoldsClaim(kPath));
    EXPECT_EQ(Out(), -2);
    EXPECT_EQ(port_.backend->Calls().size(), 2u);
    EXPECT_TRUE(trace_.Contains("######### - rec:7: the drive's claim could not be taken (the lock file "))
        << trace_.Text();
}

// The drive's backend hears of a claim's beginning before any hold uses the drive and of its end while
// the claim is still this program's: once each however many holds share the claim (a run's, a tool's,
// a command's under them), once each for a command on a free drive (a claim of its own), and of the
// end once more when a hold came and went during it (what that hold did is left too).
TEST_F(CommandClaimTest, TheBackendHearsOfEachClaimsBeginningAndEndWhileItIsHeld) {
    struct Hooks : test_support::RecordingBackend {
        std::vector<std::string> heard;
        std::function<void()> duringEnd;
        void ClaimBegins(std::string_view path) override { heard.push_back("begins " + Whose(path)); }
        void ClaimEnds(std::string_view path) override {
            heard.push_back("ends " + Whose(path));
            if (auto f = std::exchange(duringEnd, nullptr)) f();
        }
        static std::string Whose(std::string_view path) {
            return std::string(path) + (AnotherProgramTakes(std::string(path)) == LockTaking::HeldElsewhere
                                            ? " held"
                                            : " free");
        }
    };
    auto hooks = std::make_shared<Hooks>();
    platform::InstallBackend("rec:", hooks, false);
    platform::LockAttempt attempt;
    {
        transport::ClaimHold run = transport::ClaimHold::Take(kPath, &attempt);
        transport::ClaimHold tool = transport::ClaimHold::Take(kPath, &attempt);
        ASSERT_TRUE(run.Held() && tool.Held());
        EXPECT_EQ(Out(), 1);
        run.Release();
        EXPECT_EQ(hooks->heard, std::vector<std::string>{"begins rec:7 held"});
    }
    EXPECT_EQ(Out(), 1);
    {
        transport::ClaimHold run = transport::ClaimHold::Take(kPath, &attempt);
        hooks->duringEnd = [&] {
            transport::ClaimHold late = transport::ClaimHold::Take(kPath, &attempt);
            EXPECT_TRUE(late.Held());
        };
    }
    EXPECT_EQ(hooks->heard, (std::vector<std::string>{"begins rec:7 held", "ends rec:7 held", "begins rec:7 held",
                                                       "ends rec:7 held", "begins rec:7 held", "ends rec:7 held",
                                                       "ends rec:7 held"}));
    EXPECT_EQ(AnotherProgramTakes(kPath), LockTaking::Taken) << "let go after its end";
}

}  // namespace
