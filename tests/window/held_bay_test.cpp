// A bay whose drives another program holds (a forked child holding their claims, as another station's
// run does): the start-up enumeration and the panel repaint list each such drive as in another run and
// send it nothing; once the other program lets go, the drives are probed and asked as usual.
#include <QLabel>
#include <filesystem>
#include <string>
#include <vector>

#include "app/drive_claims.h"
#include "forms/ini_file.h"
#include "support/claims_elsewhere.h"
#include "support/drive_command_count.h"
#include "support/station_window.h"
#include "transport/port_instance.h"

namespace window_test {
namespace {

class HeldBay : public StationWindowTest {
  protected:
    // The paths of the bay's first `n` drives.
    std::vector<std::string> DrivePaths(int n) const {
        std::vector<std::string> paths;
        for (int i = 0; i < n; ++i) paths.push_back(bay_->DriveAt(static_cast<std::uint32_t>(i))->Path());
        return paths;
    }
};

TEST_F(HeldBay, StartUpAndRepaintListHeldDrivesAsInAnotherRunWithoutSendingThemAnything) {
    InstallBay(BayOfHubs(2, 9));
    const std::vector<std::string> paths = DrivePaths(9);
    const auto count = test_support::DriveCommandCount::Install(bay_, paths);
    {
        const test_support::ClaimsHeldByAnotherProgram other(paths);
        ASSERT_TRUE(other.Holding());
        TMainForm& w = OpenWindow();
        Enumerate();
        EXPECT_EQ(count->Total(), 0) << "the held drives were sent commands";
        EXPECT_EQ(g_nPortConnectedNum, 9) << "each held drive is listed";
        for (int d = 0; d < 9; ++d) {
            EXPECT_EQ(w.DeviceLabel[d]->text().toStdString(), app::kInAnotherRunText) << d;
            EXPECT_EQ(LoadField(g_PortDevInfo[g_DeviceToPortMap[d]].iStatus), kPortInAnotherRun) << d;
        }
        EXPECT_TRUE(trace_.Contains(paths[0] + ": another program holds the drive; nothing sent to it"))
            << trace_.Text();
        w.UpdateDrawPanel();
        EXPECT_EQ(count->Total(), 0) << "the repaint sent commands";
    }
    // The other program let go: a tool probes each drive that was listed while held, as the census would
    // have, before sending it anything else.
    trace_.Clear();
    Window().JumpToLoaderClick(nullptr);
    for (int d = 0; d < 9; ++d) {
        const int port = g_DeviceToPortMap[d];
        EXPECT_NE(AP_Instance[port].ucBridgeType, 0) << d;
        EXPECT_TRUE(trace_.Contains("######### - [" + std::to_string(port) + "]VP_JumpToLoader - Event 1\n")) << d;
    }
    EXPECT_FALSE(trace_.Contains("fail")) << trace_.Text();
    // The next enumeration asks each drive and shows its program.
    Enumerate();
    for (const std::string& path : paths) EXPECT_GT(count->To(path), 0) << path;
    for (int d = 0; d < 9; ++d) {
        EXPECT_EQ(LoadField(g_PortDevInfo[g_DeviceToPortMap[d]].iStatus), kPortIdle) << d;
        EXPECT_NE(Window().DeviceLabel[d]->text().toStdString(), app::kInAnotherRunText) << d;
    }
}

// START's check of the day's MP log comes before anything is sent to a drive: a drive listed while
// another program held it, and free since, is not probed by a START that the log refuses.
TEST_F(HeldBay, StartsMpLogCheckComesBeforeAnyCommandToADriveListedAsHeld) {
    InstallBay(BayOfHubs(1, 2));
    const std::vector<std::string> paths = DrivePaths(2);
    const auto count = test_support::DriveCommandCount::Install(bay_, paths);
    TMainForm& w = OpenWindow();
    {
        const test_support::ClaimsHeldByAnotherProgram other(paths);
        ASSERT_TRUE(other.Holding());
        Enumerate();
    }
    ASSERT_EQ(count->Total(), 0);
    ASSERT_EQ(LoadField(g_PortDevInfo[g_DeviceToPortMap[0]].iStatus), kPortInAnotherRun);
    // The log refuses the run's rows: a folder stands at the file's name.
    std::filesystem::create_directories(w.m_MpLog.m_sLogFile);
    const std::size_t before = ui_.Shown().size();
    w.ExecuteButtonClick(w.ExecuteButton);
    const std::vector<forms::ShownBox> shown = ui_.Shown();
    ASSERT_EQ(shown.size(), before + 1);
    EXPECT_EQ(shown.back().text.rfind("The MP log cannot be written: " + w.m_MpLog.m_sLogFile, 0), 0u)
        << shown.back().text;
    EXPECT_EQ(count->Total(), 0) << "a drive was sent commands before the MP log's check";
    for (int d = 0; d < 2; ++d) {
        EXPECT_EQ(w.DeviceLabel[d]->text().toStdString(), app::kInAnotherRunText) << d;
    }
}

// A drive another program took after it was listed: the repaint does not ask its mode, it says the
// drive is in another run; the free drive is asked as before.
TEST_F(HeldBay, TheRepaintAsksNoModeOfADriveTakenSinceItWasListed) {
    InstallBay(BayOfHubs(1, 2));
    TMainForm& w = OpenWindow();
    Enumerate();
    ASSERT_EQ(w.DeviceLabel[1]->text().toStdString(), "Loader");
    const std::vector<std::string> paths = DrivePaths(2);
    const auto count = test_support::DriveCommandCount::Install(bay_, paths);
    const test_support::ClaimsHeldByAnotherProgram other({paths[1]});
    ASSERT_TRUE(other.Holding());
    w.UpdateDrawPanel();
    EXPECT_EQ(count->To(paths[1]), 0);
    EXPECT_GT(count->To(paths[0]), 0);
    EXPECT_EQ(w.DeviceLabel[1]->text().toStdString(), app::kInAnotherRunText);
    EXPECT_EQ(w.DeviceLabel[0]->text().toStdString(), "Loader");
}

// Every drive held by another program's run: the automatic start has no drive it can claim and is not
// armed; once the other program lets go, the held drives' look lists the drives again (probed, their
// panels showing them) and the automatic start is armed.
TEST_F(HeldBay, TheAutomaticStartCountsOnlyDrivesItCanClaimAndFollowsThemWhenFree) {
    EXPECT_TRUE(forms::IniFile(station_ / "RIVIDO.ini").WriteInteger("Setting", "ConnectDevNum", 2));
    InstallBay(BayOfHubs(1, 2));
    const std::vector<std::string> paths = DrivePaths(2);
    TMainForm& w = OpenWindow();
    {
        const test_support::ClaimsHeldByAnotherProgram other(paths);
        ASSERT_TRUE(other.Holding());
        Enumerate();
        EXPECT_EQ(g_nPortConnectedNum, 2) << "each held drive is listed";
        EXPECT_EQ(g_bAutoTestArmed, 0);
        EXPECT_FALSE(w.AutoTestTimer->isActive()) << "the automatic start counted drives another run holds";
        w.HeldDrivesTimerTimer(w.HeldDrivesTimer);  // still held: nothing changes
        EXPECT_EQ(w.DeviceLabel[0]->text().toStdString(), app::kInAnotherRunText);
        EXPECT_FALSE(w.AutoTestTimer->isActive());
    }
    EXPECT_TRUE(w.HeldDrivesTimer->isActive());
    w.HeldDrivesTimerTimer(w.HeldDrivesTimer);
    for (int d = 0; d < 2; ++d) {
        EXPECT_EQ(LoadField(g_PortDevInfo[g_DeviceToPortMap[d]].iStatus), kPortIdle) << d;
        EXPECT_EQ(w.DeviceLabel[d]->text().toStdString(), "Loader") << d;
    }
    EXPECT_EQ(g_bAutoTestArmed, 1);
    EXPECT_TRUE(w.AutoTestTimer->isActive());
}

// START, "Scan Device" and a tool with every drive held by another program's run: one box names each
// drive and why; nothing is started, no MP log row is written and no serial number is used.
TEST_F(HeldBay, EveryDriveHeldElsewhereIsToldInOneBoxAndNothingStarts) {
    InstallBay(BayOfHubs(1, 2));
    const std::vector<std::string> paths = DrivePaths(2);
    const auto count = test_support::DriveCommandCount::Install(bay_, paths);
    struct Case {
        const char* action;
        void (TMainForm::*click)(QObject*);
        const char* first;
    };
    const Case cases[] = {
        {"START", &TMainForm::ExecuteButtonClick, "No drive for the run!"},
        {"Scan Device", &TMainForm::ScanSortResult_btnClick, "No drive for scanning!"},
        {"Jump to Loader", &TMainForm::JumpToLoaderClick, "No drive for the tool!"},
    };
    TMainForm& w = OpenWindow();
    const test_support::ClaimsHeldByAnotherProgram other(paths);
    ASSERT_TRUE(other.Holding());
    Enumerate();
    const std::string serial = AP_INIState.SerialNum;
    const std::string expected =
        std::string("\nDevice 1: ") + app::kInAnotherRunText + "\nDevice 2: " + app::kInAnotherRunText;
    for (const Case& c : cases) {
        ui_.Clear();
        (w.*c.click)(nullptr);
        const std::vector<forms::ShownBox> shown = ui_.Shown();
        ASSERT_EQ(shown.size(), 1u) << c.action;
        EXPECT_EQ(shown[0].text, c.first + expected) << c.action;
        EXPECT_EQ(count->Total(), 0) << c.action;
        EXPECT_FALSE(std::filesystem::exists(w.m_MpLog.m_sLogFile)) << c.action << ": an MP log file was left";
        EXPECT_EQ(AP_INIState.SerialNum, serial) << c.action;
    }
}

}  // namespace
}  // namespace window_test
