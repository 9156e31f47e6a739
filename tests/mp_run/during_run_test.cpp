// What a run holds fixed while it goes on: the settings ("Load INI" is refused), the serial numbers
// handed out (the next one is in the settings file before any drive burns its own) and the device
// map (a device change waits for the run's end).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/run_state.h"
#include "forms/ini_file.h"
#include "mp_run/run_fixture.h"
#include "platform/files.h"
#include "platform/named_lock.h"

namespace mp_test {
namespace {

namespace fs = std::filesystem;
using window_test::ReadText;

class HeldRun : public RunTest {
  protected:
    // The scripted library: every worker waits at its first item until the test lets it go; the
    // download step records the serial number it is given.
    app::MpProcedures Held() {
        app::MpProcedures p = RecordingBurnt(Passing());
        p.VP_PROC_CheckFlashModule = [this](int, std::uint8_t*) {
            ++held_;
            while (!released_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return true;
        };
        return p;
    }
    // In a child that the test kills: the scratch station moves to `to`, where the parent finds it
    // (the child's own clean-up never runs), with the run's lock folder inside it.
    void MoveStationTo(const fs::path& to) {
        const fs::path own = station_;
        station_ = to;
        fs::remove_all(station_);
        fs::rename(own, station_);
        fs::remove_all(window_test::LockFolderOfTheRun());
        fs::create_directories(station_ / "locks");  // a lock folder that is missing refuses every lock
        platform::SetLockFolder(station_ / "locks");
        platform::SetProgramFolder(station_);
    }
    // START; `action` runs once `workers` workers are held, then lets them go.
    void RunHolding(int workers, const std::function<void()>& action) {
        released_ = false;
        held_ = 0;
        TMainForm& w = Window();
        ASSERT_TRUE(RunTest::DuringRun([&w] { w.ExecuteButtonClick(w.ExecuteButton); },
                                       [this, workers] { return held_ == workers; },
                                       [this, &action] {
                                           action();
                                           released_ = true;
                                       }));
    }
    fs::path SettingsFile() const { return station_ / "RIVIDO.ini"; }

    std::atomic<int> held_{0};
    std::atomic<bool> released_{false};
};

// "Load INI" is disabled with the rest of the run lock, and a click that reaches its handler all
// the same loads nothing: the records the workers read stay as the run found them.
TEST_F(HeldRun, LoadIniIsRefusedWhileARunGoesOn) {
    TMainForm& w = Open(1);
    auto* load = w.Control<QPushButton>("LoadINIButton");
    ASSERT_TRUE(load->isEnabled());
    const fs::path other = station_ / "other.ini";
    fs::copy(SettingsFile(), other);
    EXPECT_TRUE(forms::IniFile(other).WriteInteger("FlashSetting", "Clock", 200));
    app::ScopedMpProcedures procs(Held());
    RunHolding(1, [&] {
        EXPECT_FALSE(load->isEnabled());
        ui_.AnswerFile(other.string());
        w.LoadINIButtonClick(load);
        EXPECT_EQ(ui_.PendingAnswers(), 1u) << "no file was asked for";
        EXPECT_EQ(w.m_sIniFile, SettingsFile().string());
        EXPECT_EQ(AP_INIState.Clock, 400);
        EXPECT_EQ(AP_INIState.MPVersion, 0);
    });
    EXPECT_TRUE(trace_.Contains("######### - LoadINIButtonClick - a run is active, Load INI is ignored\n"));
    EXPECT_TRUE(load->isEnabled());
    EXPECT_EQ(g_DeviceSlots.Read(0).status, "Pass");
}

// Two drives burnt, the same settings file loaded again, two more burnt: no number twice. The file
// holds the next number while the workers run (a program killed then loses nothing) and after the
// run, and nothing else of it changes.
TEST_F(HeldRun, NoSerialNumberIsHandedOutTwice) {
    TMainForm& w = Open(2);
    const std::string before = ReadText(SettingsFile());
    const std::size_t at = before.find("\nSerialNum=0000000001\r\n");
    ASSERT_NE(at, std::string::npos);
    // The file is the one before the run but for its serial number; the number it holds on failure.
    const auto holds = [this, &before, at](const std::string& number) -> ::testing::AssertionResult {
        std::string expected = before;
        expected.replace(at + 11, 10, number);
        if (ReadText(SettingsFile()) == expected) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "SerialNum=" << forms::IniFile(SettingsFile()).ReadString("DeviceSetting", "SerialNum", "");
    };
    app::ScopedMpProcedures procs(Held());
    RunHolding(2, [&] { EXPECT_TRUE(holds("0000000003")); });
    EXPECT_TRUE(holds("0000000003"));

    ui_.AnswerFile(SettingsFile().string());
    w.LoadINIButtonClick(w.Control<QPushButton>("LoadINIButton"));
    EXPECT_STREQ(AP_INIState.SerialNum, "0000000003");
    RunHolding(2, [] {});
    EXPECT_TRUE(holds("0000000005"));
    std::vector<std::string> burnt = Burnt();
    std::sort(burnt.begin(), burnt.end());
    EXPECT_EQ(burnt, (std::vector<std::string>{"KST0000000001", "KST0000000002", "KST0000000003", "KST0000000004"}));
}

// A program killed after a run, before any close, leaves its settings file with the next number.
// The child runs in a station named after this process, where this test finds it.
TEST_F(HeldRun, AProgramKilledAfterARunLeavesTheNextSerialNumber) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto stationOf = [](pid_t parent) {
        return fs::temp_directory_path() / ("qv_killed_station_" + std::to_string(parent));
    };
    EXPECT_EXIT(
        {
            MoveStationTo(stationOf(::getppid()));
            TMainForm& w = Open(2);
            app::ScopedMpProcedures procs(Held());
            released_ = true;
            w.ExecuteButtonClick(w.ExecuteButton);
            std::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    const fs::path killed = stationOf(::getpid());
    EXPECT_EQ(forms::IniFile(killed / "RIVIDO.ini").ReadString("DeviceSetting", "SerialNum", ""), "0000000003");
    fs::remove_all(killed);
}

// A program killed after a run, before any close, leaves the run's yield counts in "RAVEZ.log",
// every other line of the file as it was. The child starts from the counts of earlier runs and
// runs three drives, one of which fails; it runs in a station named after this process.
TEST_F(HeldRun, AProgramKilledAfterARunLeavesItsYieldCounts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto stationOf = [](pid_t parent) {
        return fs::temp_directory_path() / ("qv_killed_yield_station_" + std::to_string(parent));
    };
    const auto yieldText = [](int total, int pass) {
        return "; counts of this station\r\n[TestRecord]\r\nTotalTestCount=" + std::to_string(total) +
               "\r\nNote=kept\r\nNumberOfPass=" + std::to_string(pass) + "\r\n\r\n[Other]\r\nA=1\r\n";
    };
    EXPECT_EXIT(
        {
            MoveStationTo(stationOf(::getppid()));
            fs::create_directories(station_ / "log");
            window_test::WriteText(station_ / "log" / "RAVEZ.log", yieldText(9, 7));
            TMainForm& w = Open(3);
            app::MpProcedures failOne = Held();
            auto first = std::make_shared<std::atomic<bool>>(true);
            failOne.VP_PROC_CheckFlashModule = [first](int, std::uint8_t*) { return !first->exchange(false); };
            app::ScopedMpProcedures procs(failOne);
            w.ExecuteButtonClick(w.ExecuteButton);
            std::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    const fs::path killed = stationOf(::getpid());
    EXPECT_EQ(ReadText(killed / "log" / "RAVEZ.log"), yieldText(12, 9));
    fs::remove_all(killed);
}

// Device changes during a run are served when it ends, as the last of them would have been at once:
// a removal (whichever came last) re-enumerates after 200 ms, arrivals alone after 3 s; START
// stays disabled until then.
TEST_F(HeldRun, ADeviceChangeDuringTheRunIsServedAtItsEnd) {
    struct Case {
        std::vector<bool> arrivals;  // the changes in their order: true an arrival
        unsigned delay;
    };
    const Case cases[] = {{{true}, 3000}, {{false, true}, 200}, {{true, false, true}, 200}};
    for (const Case& c : cases) {
        TMainForm& w = Open(1);
        app::ScopedMpProcedures procs(Held());
        RunHolding(1, [&] {
            for (bool arrival : c.arrivals) w.WMDeviceChange(arrival);
            EXPECT_FALSE(w.m_Timers.IsActive(kEnumTimerId));
        });
        EXPECT_EQ(w.m_Timers.Interval(kEnumTimerId), c.delay) << c.arrivals.size();
        EXPECT_FALSE(w.ExecuteButton->isEnabled());
        w.OnTimer(kEnumTimerId);
        EXPECT_TRUE(w.ExecuteButton->isEnabled());
        EXPECT_FALSE(w.m_Timers.IsActive(kEnumTimerId));
        CloseWindow();
        window_test::ProcessState::Reset();
    }
}

}  // namespace
}  // namespace mp_test
