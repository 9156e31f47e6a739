// The drive claims of the station as another station over the same bay meets them: a drive whose claim
// another run holds, or whose claim cannot be taken at all, is left out of START, "Scan Device" and the
// tools with its panel and MP log row saying why; the drives of a SORT run stay claimed while the
// sorting-status poll follows them. The other station is a second holder of the claim's lock file (it
// excludes this program's claims as another program's does).
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include "app/drive_claims.h"
#include "app/run_state.h"
#include "app/sort_fetch.h"
#include "forms/ini_file.h"
#include "forms/window_close.h"
#include "mp_run/run_fixture.h"
#include "support/claims_elsewhere.h"
#include "support/drive_command_count.h"

namespace mp_test {
namespace {

int Count(const std::string& text, const std::string& piece) {
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
    return n;
}

std::string ClaimPathOf(int device) {
    const PortDevInfo& r = g_PortDevInfo[g_DeviceToPortMap[device]];
    return std::string(r.sInstancePath, strnlen(r.sInstancePath, sizeof r.sInstancePath));
}

using test_support::AnotherProgramTakes;
// Another station's run holding the claim on a path for the object's life.
using HeldByAnotherStation = test_support::ClaimHeldElsewhere;

// Of three drives at START: the second's claim cannot be taken (its lock file refused), the third's is
// another station's. Both are left out: no worker, no serial number, not counted; each panel and MP
// log row says why; the refusal's error is traced.
TEST_F(RunTest, ADriveWhoseClaimIsRefusedIsLeftOutAndSaysWhy) {
    TMainForm& w = Open(3);
    app::MpProcedures procs = Passing();
    app::ScopedMpProcedures scoped(procs);
    const app::ScopedClaimRefusal refused(ClaimPathOf(1), {platform::LockTaking::Failed, "no room for the lock file"});
    const HeldByAnotherStation held(ClaimPathOf(2));
    ASSERT_EQ(held.Taking(), platform::LockTaking::Taken);
    w.ExecuteButtonClick(w.ExecuteButton);

    struct Expected {
        std::int32_t status;
        const char* text;
        std::uint32_t colour;
    };
    const Expected expected[3] = {{1, "Pass", forms::kColourPass},
                                  {kPortClaimNotTaken, app::kClaimNotTakenText, forms::kColourSilver},
                                  {kPortInAnotherRun, app::kInAnotherRunText, forms::kColourSilver}};
    for (int d = 0; d < 3; ++d) {
        EXPECT_EQ(g_PortDevInfo[g_DeviceToPortMap[d]].iStatus, expected[d].status) << d;
        EXPECT_EQ(g_DeviceSlots.Read(d).status, expected[d].text) << d;
        EXPECT_EQ(w.DeviceLabel[d]->text().toStdString(), expected[d].text) << d;
    }
    EXPECT_EQ(w.YieldLabeledEdit->text().toStdString(), "1 / 1");
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 4u);
    for (int d = 0; d < 3; ++d) {
        const std::vector<std::string> row = Cells(lines[d + 1]);
        ASSERT_GE(row.size(), 7u) << lines[d + 1];
        EXPECT_EQ(row[row.size() - 2], d == 0 ? "Pass" : expected[d].text) << lines[d + 1];
        if (d > 0) {
            EXPECT_EQ(row[4], "N/A") << lines[d + 1];
        }
    }
    EXPECT_TRUE(trace_.Contains("the drive's claim could not be taken")) << trace_.Text();
    EXPECT_TRUE(trace_.Contains("no room for the lock file"));
    // The operator is told where and why (the lock's error names the lock file and the reason), once.
    std::vector<std::string> boxes;
    for (const auto& box : ui_.Shown()) boxes.push_back(box.text);
    EXPECT_EQ(boxes, std::vector<std::string>{app::ClaimNotTakenBoxText("no room for the lock file")});
    EXPECT_NE(app::ClaimNotTakenBoxText("no room").find("lock folder " + platform::LockFolder().string()),
              std::string::npos);
}

// Another station holds a drive's claim for a moment (its census probing the drive) as START takes the
// claims: START waits a bounded moment and runs the drive; a hold that outlasts the wait leaves it out.
TEST_F(RunTest, StartWaitsOutABriefHoldOfAnotherStation) {
    for (const unsigned holdMs : {300u, 10'000u}) {  // a probe's moment, another run
        SCOPED_TRACE(holdMs);
        TMainForm& w = Open(2);
        app::MpProcedures procs = Passing();
        app::ScopedMpProcedures scoped(procs);
        std::optional<HeldByAnotherStation> probe(std::in_place, ClaimPathOf(1));
        ASSERT_EQ(probe->Taking(), platform::LockTaking::Taken);
        const std::uint64_t start = clock_.NowMs();
        // Looked at on every turn of the event loop (START's wait serves events between its steps on
        // the virtual clock, where a timer of real milliseconds may never come due).
        QTimer letGo;
        letGo.callOnTimeout([&] {
            if (clock_.NowMs() - start < holdMs) return;
            probe.reset();
            letGo.stop();
        });
        letGo.start(0);
        w.ExecuteButtonClick(w.ExecuteButton);
        const bool waited = holdMs == 300;
        EXPECT_EQ(g_DeviceSlots.Read(1).status, waited ? "Pass" : app::kInAnotherRunText);
        EXPECT_EQ(g_DeviceSlots.Read(0).status, "Pass");
        probe.reset();
        CloseWindow();
    }
}

// START over two drives while another station holds the second's claim for a moment (300 ms of the
// wait START gives it); `inTheWait` runs 100 ms into that wait, when no worker exists yet. Returns what
// the run left that a called-off run must not: a worker, a burnt or used serial number, an MP log row,
// a claim kept (empty when none).
class StopInTheClaimsWait : public RunTest {
  protected:
    std::string StartStoppedInTheClaimsWait(const std::function<void()>& inTheWait) {
        TMainForm& w = Window();
        platform::VirtualClock& clock = clock_;
        const std::string serial = forms::IniFile(w.m_sIniFile).ReadString("DeviceSetting", "SerialNum", "");
        const std::string paths[2] = {ClaimPathOf(0), ClaimPathOf(1)};
        std::optional<HeldByAnotherStation> probe(std::in_place, paths[1]);
        if (probe->Taking() != platform::LockTaking::Taken) return "the other station holds nothing\n";
        const std::uint64_t start = clock.NowMs();
        bool done = false;
        QTimer wait;  // looked at on every turn of the event loop (the wait serves events on the virtual clock)
        wait.callOnTimeout([&] {
            const std::uint64_t now = clock.NowMs() - start;
            if (!done && now >= 100) {
                done = true;
                inTheWait();
            }
            if (now >= 300) {
                probe.reset();
                wait.stop();
            }
        });
        wait.start(0);
        w.ExecuteButtonClick(w.ExecuteButton);
        probe.reset();  // (a termination signal ends the wait early)
        std::string found;
        if (!done) found += "START never waited\n";
        for (int d = 0; d < 2; ++d) {
            if (w.m_hThread[d] || g_DeviceSlots.Read(d).status == "Pass")
                found += "device " + std::to_string(d + 1) + " ran\n";
        }
        for (const std::string& b : Burnt()) found += "serial number " + b + " burnt\n";
        if (std::string(AP_INIState.SerialNum) != serial ||
            forms::IniFile(w.m_sIniFile).ReadString("DeviceSetting", "SerialNum", "") != serial) {
            found += "a serial number was used\n";
        }
        const std::filesystem::path log = w.m_MpLog.m_sLogFile;
        // No log was there before START: none is left, not even an empty one.
        if (std::error_code ec; std::filesystem::exists(log, ec)) {
            found += "an MP log is left (" + std::to_string(std::filesystem::file_size(log, ec)) + " bytes)\n";
        }
        for (const std::string& path : paths) {
            if (AnotherProgramTakes(path) != platform::LockTaking::Taken) found += path + " is still claimed\n";
        }
        if (w.m_bRunning != 0) found += "the window still runs\n";
        return found;
    }
};

// Stop while START waits out another station's brief hold (before any worker exists) calls the run off:
// no worker, no serial number used, no MP log row, no claim kept.
TEST_F(StopInTheClaimsWait, StopDuringStartsWaitForABriefHoldStartsNoRun) {
    TMainForm& w = Open(2);
    app::ScopedMpProcedures scoped(RecordingBurnt(Passing()));
    EXPECT_EQ(StartStoppedInTheClaimsWait([&] { w.StopSpeedButtonClick(w.StopSpeedButton); }), "");
    EXPECT_TRUE(w.ExecuteButton->isEnabled());
    // The next START runs both drives with the numbers that were next.
    w.ExecuteButtonClick(w.ExecuteButton);
    EXPECT_EQ(g_DeviceSlots.Read(0).status, "Pass");
    EXPECT_EQ(g_DeviceSlots.Read(1).status, "Pass");
    EXPECT_EQ(Burnt().size(), 2u);
}

// A termination signal then (in a child process: nobody at the windows stays so for good) does the same.
using StopInTheClaimsWaitDeathTest = StopInTheClaimsWait;
TEST_F(StopInTheClaimsWaitDeathTest, ATerminationSignalDuringStartsWaitForABriefHoldStartsNoRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Open(2);
            app::ScopedMpProcedures scoped(RecordingBurnt(Passing()));
            const std::string found = StartStoppedInTheClaimsWait([] { forms::CloseOnTerminationSignal(); });
            std::fputs(found.c_str(), stderr);
            std::fflush(stderr);
            std::_Exit(found.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// An enumeration asked for while an action works drives over waits that serve events (here inside the
// wait for another station's brief hold on the second drive, while the first is already being worked)
// waits for the action's end: the port records it works are not rewritten under it (the second drive,
// pulled meanwhile, keeps its record) and no census reaches its drives; the enumeration follows later.
TEST_F(RunTest, AnEnumerationWaitsForTheDrivesAnActionWorks) {
    const std::pair<const char*, std::function<void(TMainForm&)>> actions[] = {
        {"Scan Device", [](TMainForm& w) { w.ScanSortResult_btnClick(w.ScanSortResult_btn); }},
        {"a tool", [](TMainForm& w) { w.JumpToLoaderClick(nullptr); }},
    };
    for (const auto& [name, act] : actions) {
        SCOPED_TRACE(name);
        TMainForm& w = Open(2);
        const int port = g_DeviceToPortMap[1];
        const std::string path = ClaimPathOf(1);
        std::optional<HeldByAnotherStation> probe(std::in_place, path);
        ASSERT_EQ(probe->Taking(), platform::LockTaking::Taken);
        const std::uint64_t start = clock_.NowMs();
        bool enumerated = false;
        std::string inTheWait;
        QTimer wait;
        wait.callOnTimeout([&] {
            const std::uint64_t now = clock_.NowMs() - start;
            if (!enumerated && now >= 100) {
                enumerated = true;
                bay_->Unplug("Drive2");
                Enumerate();  // as the hot-plug's or the held drives' timer would
                const PortDevInfo& r = g_PortDevInfo[port];
                if (std::string(r.sInstancePath, strnlen(r.sInstancePath, sizeof r.sInstancePath)) != path)
                    inTheWait += "the record under the wait was rewritten\n";
                if (g_nPortConnectedNum != 2) inTheWait += "the census ran\n";
            }
            if (now >= 300) {
                probe.reset();
                wait.stop();
            }
        });
        wait.start(0);
        act(w);
        EXPECT_TRUE(enumerated);
        EXPECT_EQ(inTheWait, "");
        EXPECT_TRUE(w.m_Timers.IsActive(kEnumTimerId)) << "the enumeration follows the action";
        Enumerate();
        EXPECT_EQ(g_nPortConnectedNum, 1);
        CloseWindow();
    }
}

// The automatic start is armed by an enumeration that counted the drives this station could claim (one
// of two: another station held the second). When it fires, that station has let its drive go: the picture
// it was armed on is gone, so START is not pressed; nothing runs on a drive nobody counted.
TEST_F(RunTest, TheAutomaticStartArmedOnOnePictureDoesNotStartOnAnother) {
    TMainForm& w = Open(2);
    app::ScopedMpProcedures scoped(RecordingBurnt(Passing()));
    AP_INIState.ConnectDevNum = 1;
    std::optional<HeldByAnotherStation> other(std::in_place, ClaimPathOf(1));
    ASSERT_EQ(other->Taking(), platform::LockTaking::Taken);
    Enumerate();
    ASSERT_TRUE(w.AutoTestTimer->isActive()) << "armed: one drive this station can claim";
    other.reset();
    w.AutoTestTimerTimer(w.AutoTestTimer);
    EXPECT_TRUE(Burnt().empty()) << "START ran on the picture that changed";
    EXPECT_NE(g_DeviceSlots.Read(1).status, "Pass");
    // On the picture it was armed on it starts.
    w.AutoTestTimer->start();
    const HeldByAnotherStation again(ClaimPathOf(1));
    w.AutoTestTimerTimer(w.AutoTestTimer);
    EXPECT_EQ(Burnt().size(), 1u);
    EXPECT_EQ(g_DeviceSlots.Read(0).status, "Pass");
}

// A bay whose drives run the sorting firmware: the first still sorting, the second done.
std::string SortingBay() {
    std::string ini = "[RootHub1]\nBus=2\nSpeed=usb3\nPorts=4\n[Hub1]\nId=2-1\nPorts=8\n";
    for (const char* status : {"1", "4"}) {
        const std::string n = status[0] == '1' ? "1" : "2";
        ini += "[Drive" + n + "]\nId=2-1." + n +
               "\nBridge=asmedia\nFlashChannels=2\nFlashCEs=1\nFlashBlocks=64\nFlashPages=32\nFlashPageSectors=8\n"
               "Program=rdt\nSortStatus=" +
               status + "\n";
    }
    return ini;
}

// A SORT run hands its drives to the sorting firmware and goes on polling them: each stays this
// station's from START until the poll is finished with it (it reported its end, it was removed), so
// another station's START, "Scan Device" or tool cannot take it meanwhile.
TEST_F(RunTest, TheDrivesOfASortRunStayClaimedWhileThePollFollowsThem) {
    std::string ini = window_test::ReadText(station_ / "RIVIDO.ini");
    ini[ini.find("ToolMode=") + 9] = '1';
    window_test::WriteText(station_ / "RIVIDO.ini", ini);
    InstallBay(SortingBay());
    TMainForm& w = OpenWindow();
    Enumerate();
    ASSERT_EQ(g_nPortConnectedNum, 2);
    ASSERT_EQ(AP_INIState.ToolMode, 1);
    std::fill(std::begin(AP_INIState.dwItemEnable), std::end(AP_INIState.dwItemEnable), 0);
    AP_INIState.dwItemEnable[1] = AP_INIState.dwItemEnable[12] = 1;
    app::MpProcedures procs = Passing();
    procs.VP_JumpToSorting = [](int, std::uint8_t*) { return true; };
    app::ScopedMpProcedures scoped(procs);
    const std::string sorting = ClaimPathOf(0), done = ClaimPathOf(1);
    w.ExecuteButtonClick(w.ExecuteButton);
    ASSERT_EQ(w.DeviceLabel[0]->text().toStdString(), "(RDT-Running)");
    ASSERT_EQ(w.DeviceLabel[1]->text().toStdString(), "(RDT-Done)");
    ASSERT_TRUE(w.SortStatusTimer->isActive());
    EXPECT_EQ(AnotherProgramTakes(sorting), platform::LockTaking::HeldElsewhere) << "the drive still sorting";
    EXPECT_EQ(AnotherProgramTakes(done), platform::LockTaking::Taken) << "the poll is finished with it";
    // A tick: still sorting, still claimed.
    w.SortStatusTimerTimer(w.SortStatusTimer);
    EXPECT_EQ(AnotherProgramTakes(sorting), platform::LockTaking::HeldElsewhere);
    // The drive is removed: the next tick lets it go.
    ASSERT_TRUE(bay_->Unplug("Drive1"));
    Enumerate();
    w.SortStatusTimerTimer(w.SortStatusTimer);
    EXPECT_EQ(AnotherProgramTakes(sorting), platform::LockTaking::Taken) << "a removed drive is let go";
    w.SortStatusTimer->stop();
}

// "Scan Device", the sorting-status poll and the tools that send commands to drives leave a drive out
// whose claim another station holds: no command reaches it and its panel says why.
TEST_F(RunTest, ScanDeviceThePollAndTheToolsLeaveAHeldDriveOut) {
    TMainForm& w = Open(2);
    const HeldByAnotherStation held(ClaimPathOf(1));
    ASSERT_EQ(held.Taking(), platform::LockTaking::Taken);
    const int heldPort = g_DeviceToPortMap[1];
    const int freePort = g_DeviceToPortMap[0];

    trace_.Clear();
    w.ScanSortResult_btnClick(w.ScanSortResult_btn);
    EXPECT_NE(g_ucSortResult[0], 0xFF) << "the free drive was read";
    EXPECT_EQ(g_ucSortResult[1], 0xFF) << "the held drive was not";
    EXPECT_EQ(w.DeviceLabel[1]->text().toStdString(), app::kInAnotherRunText);
    EXPECT_EQ(g_PortDevInfo[heldPort].iStatus, kPortInAnotherRun);

    trace_.Clear();
    w.JumpToLoaderClick(nullptr);
    const auto jumped = [this](int port) {
        return trace_.Contains("######### - [" + std::to_string(port) + "]VP_JumpToLoader - Event 1\n");
    };
    EXPECT_TRUE(jumped(freePort));
    EXPECT_FALSE(jumped(heldPort)) << "the held drive was sent nothing";

    trace_.Clear();
    w.PollingRDTClick(nullptr);
    EXPECT_EQ(Count(trace_.Text(), "CheckRDTFW pass \n"), 1) << "only the free drive is asked";

    trace_.Clear();
    w.SORTStatusClick(nullptr);
    EXPECT_EQ(Count(trace_.Text(), "VP PROC_GetRDTStatus\n"), 1) << trace_.Text();
    w.SortStatusTimer->stop();
}

// Every drive of the bay held by another program (a forked child holding their claims): START, "Scan
// Device", the tools, the sorting-status poll and the repaint send none of them a command, and each
// panel says the drive is in another run.
TEST_F(RunTest, ADriveAnotherProgramHoldsHearsNothingFromThisStation) {
    TMainForm& w = Open(3);
    std::vector<std::string> paths;
    for (int d = 0; d < 3; ++d) paths.push_back(ClaimPathOf(d));
    const auto count = test_support::DriveCommandCount::Install(bay_, paths);
    const test_support::ClaimsHeldByAnotherProgram other(paths);
    ASSERT_TRUE(other.Holding());

    w.UpdateDrawPanel();  // the drives were idle when listed
    EXPECT_EQ(count->Total(), 0) << "the repaint sent commands";
    w.ExecuteButtonClick(w.ExecuteButton);
    w.ScanSortResult_btnClick(w.ScanSortResult_btn);
    w.JumpToLoaderClick(nullptr);
    w.PollingRDTClick(nullptr);
    w.SORTStatusClick(nullptr);
    w.SortStatusTimerTimer(w.SortStatusTimer);
    w.SortStatusTimer->stop();
    w.UpdateDrawPanel();
    EXPECT_EQ(count->Total(), 0) << trace_.Text();
    for (int d = 0; d < 3; ++d) {
        EXPECT_EQ(w.DeviceLabel[d]->text().toStdString(), app::kInAnotherRunText) << d;
    }
    EXPECT_FALSE(trace_.Contains("command not sent")) << "every path asked for the claim before sending";
}

}  // namespace
}  // namespace mp_test
