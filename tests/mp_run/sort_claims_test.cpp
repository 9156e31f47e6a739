// The SORT side of the drive claims with another program over the same bay: a drive another program
// holds gets nothing from "Scan Device", the sorting-status poll, "Polling RDT", the result window's
// Detail button or "Auto Detect", and the operator is told it is in another run; the result window
// holds its drive's claim while it shows; the claims a SORT run leaves to the sorting-status poll end
// with the poll however it ends (out of SORT mode, a drive removed meanwhile, a drive started twice).
// "Another program" is a forked child holding the claims' lock files; whether a drive is free is asked
// by another holder of its claim's lock file, as another station's run would.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/drive_claims.h"
#include "app/run_state.h"
#include "mp_run/run_fixture.h"
#include "sorting/sort_main_form.h"
#include "support/claims_elsewhere.h"

namespace mp_test {
namespace {

std::string ClaimPathOf(int device) {
    const PortDevInfo& r = g_PortDevInfo[g_DeviceToPortMap[device]];
    return std::string(r.sInstancePath, strnlen(r.sInstancePath, sizeof r.sInstancePath));
}

// Whether another program could take the claim on `path` now (it lets it go again at once).
bool FreeForAnotherStation(const std::string& path) {
    return test_support::AnotherProgramTakes(path) == platform::LockTaking::Taken;
}

// Drives running the sorting firmware, each reporting the sorting status of its entry.
std::string SortingBay(const std::vector<int>& statuses) {
    std::string ini = "[RootHub1]\nBus=2\nSpeed=usb3\nPorts=4\n[Hub1]\nId=2-1\nPorts=8\n";
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        ini += "[Drive" + n + "]\nId=2-1." + n +
               "\nBridge=asmedia\nFlashChannels=2\nFlashCEs=1\nFlashBlocks=64\nFlashPages=32\nFlashPageSectors=8\n"
               "Program=rdt\nSortStatus=" +
               std::to_string(statuses[i]) + "\n";
    }
    return ini;
}

class SortClaims : public RunTest {
  protected:
    // The window in SORT mode over drives reporting `statuses`, the MP settings kept as "RIVIDO_MP.ini".
    TMainForm& OpenSorting(const std::vector<int>& statuses) {
        std::string ini = window_test::ReadText(station_ / "RIVIDO.ini");
        window_test::WriteText(station_ / "RIVIDO_MP.ini", ini);
        ini[ini.find("ToolMode=") + 9] = '1';
        window_test::WriteText(station_ / "RIVIDO.ini", ini);
        InstallBay(SortingBay(statuses));
        TMainForm& w = OpenWindow();
        Enumerate();
        EXPECT_EQ(g_nPortConnectedNum, static_cast<int>(statuses.size()));
        return w;
    }
    // START of a SORT run whose drives pass into the sorting firmware.
    void StartSortRun(TMainForm& w) {
        std::fill(std::begin(AP_INIState.dwItemEnable), std::end(AP_INIState.dwItemEnable), 0);
        AP_INIState.dwItemEnable[1] = AP_INIState.dwItemEnable[12] = 1;
        procs_ = Passing();
        procs_.VP_JumpToSorting = [](int, std::uint8_t*) { return true; };
        app::ScopedMpProcedures scoped(procs_);
        w.ExecuteButtonClick(w.ExecuteButton);
    }
    unsigned long CommandsOf(const char* drive) const { return bay_->FindDrive(drive)->Commands(); }

    app::MpProcedures procs_;
};

// Detail on a free drive: the result window holds the drive's claim while it shows (its opening and
// Save Log talk to the drive), so no other station's run can start on the drive meanwhile; it lets the
// drive go when it closes.
TEST_F(SortClaims, DetailHoldsTheDriveWhileItsResultWindowShows) {
    TMainForm& w = Open(1);
    TSortMainForm form;
    app::ScopedSortResultWindow registration(form);
    bool opened = false, heldWhileShown = false;
    QTimer::singleShot(0, &form, [&] {
        opened = form.isVisible();
        heldWhileShown = !FreeForAnotherStation(ClaimPathOf(0));
        form.close();
    });
    w.EasyResult_btn_00Click(w.EasyResult_btn[0]);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(heldWhileShown) << "the drive is this station's while its results are read";
    EXPECT_TRUE(FreeForAnotherStation(ClaimPathOf(0))) << "and free once the window has closed";
}

// Every drive of the bay in another program's run: "Scan Device", the sorting-status poll (START's and
// a tick's), "Polling RDT", Detail and Auto Detect send none of them a command, and each panel says the
// drive is in another run. "Scan Device" and Auto Detect say so in a box too (Auto Detect instead of "Not
// found, please check your flash list!").
TEST_F(SortClaims, EveryDriveHeldElsewhereGetsNothingFromTheSortingSide) {
    TMainForm& w = Open(2);
    const test_support::ClaimsHeldByAnotherProgram other({ClaimPathOf(0), ClaimPathOf(1)});
    ASSERT_TRUE(other.Holding());
    const std::string inAnotherRun = app::kInAnotherRunText;
    struct Case {
        const char* operation;
        std::function<void()> run;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {"Scan Device",
         [&] { w.ScanSortResult_btnClick(w.ScanSortResult_btn); },
         {"No drive for scanning!\nDevice 1: " + inAnotherRun + "\nDevice 2: " + inAnotherRun}},
        {"the poll after START", [&] { w.SORTStatusClick(nullptr); }, {}},
        {"a tick of the poll",
         [&] {
             AP_INIState.ToolMode = 1;
             w.SortStatusTimerTimer(w.SortStatusTimer);
         },
         {}},
        {"Polling RDT", [&] { w.PollingRDTClick(nullptr); }, {}},
        {"Detail", [&] { w.EasyResult_btn_00Click(w.EasyResult_btn[1]); }, {"Device 2: " + inAnotherRun}},
        {"Auto Detect",
         [&] { w.AutoDetectButtonClick(w.Control("AutoDetectButton")); },
         {"No drive for detecting!\nDevice 1: " + inAnotherRun + "\nDevice 2: " + inAnotherRun}},
    };
    TSortMainForm form;
    app::ScopedSortResultWindow registration(form);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        const unsigned long before[2] = {CommandsOf("Drive1"), CommandsOf("Drive2")};
        ui_.Clear();
        bool opened = false;
        QTimer::singleShot(0, &form, [&] {
            opened = form.isVisible();
            if (opened) form.close();
        });
        c.run();
        QCoreApplication::processEvents();
        w.SortStatusTimer->stop();
        EXPECT_FALSE(opened) << "no result window";
        EXPECT_EQ(CommandsOf("Drive1"), before[0]);
        EXPECT_EQ(CommandsOf("Drive2"), before[1]);
        EXPECT_EQ(Messages(), c.messages);
        for (int d = 0; d < 2; ++d) EXPECT_EQ(w.DeviceLabel[d]->text().toStdString(), inAnotherRun) << d;
    }
}

// The window leaves SORT mode while the poll still follows a drive (Windows > MPT, or "Load INI" of MP
// settings; the drive still there or removed meanwhile): the poll's next tick follows nothing and lets
// the drive go, asking it nothing.
TEST_F(SortClaims, LeavingSortModeLetsThePollsDrivesGo) {
    struct Case {
        const char* leave;
        bool removed;
    };
    for (const Case& c : {Case{"MPT", false}, Case{"MPT", true}, Case{"Load INI", false}}) {
        SCOPED_TRACE(std::string(c.leave) + (c.removed ? ", the drive removed" : ""));
        CloseWindow();
        window_test::ProcessState::Reset();
        if (std::filesystem::exists(station_ / "RIVIDO_MP.ini")) {
            std::filesystem::copy_file(station_ / "RIVIDO_MP.ini", station_ / "RIVIDO.ini",
                                       std::filesystem::copy_options::overwrite_existing);
        }
        TMainForm& w = OpenSorting({1});
        const std::string sorting = ClaimPathOf(0);
        StartSortRun(w);
        ASSERT_EQ(w.DeviceLabel[0]->text().toStdString(), "(RDT-Running)");
        ASSERT_TRUE(w.SortStatusTimer->isActive());
        ASSERT_FALSE(FreeForAnotherStation(sorting)) << "the poll follows the drive";
        if (c.removed) {
            ASSERT_TRUE(bay_->Unplug("Drive1"));
            Enumerate();
        }
        if (std::string(c.leave) == "MPT") {
            w.MPTClick(nullptr);
        } else {
            ui_.AnswerFile((station_ / "RIVIDO_MP.ini").string());
            w.LoadINIButtonClick(nullptr);
        }
        ASSERT_EQ(AP_INIState.ToolMode, 0);
        const unsigned long before = CommandsOf("Drive1");
        w.SortStatusTimerTimer(w.SortStatusTimer);
        EXPECT_EQ(CommandsOf("Drive1"), before) << "out of SORT mode the tick asks nothing";
        EXPECT_TRUE(FreeForAnotherStation(sorting)) << "the poll has stopped following the drive";
        EXPECT_TRUE(trace_.Contains("SortStatusTimer: not in SORT mode, the drives the poll followed are let go"));
        w.SortStatusTimer->stop();
    }
}

// START again while the poll follows the drives (the window is unlocked until the first tick): the run
// takes the drives a second time on the same thread. A drive that then reports its end is free at once,
// while the one still sorting stays this station's.
TEST_F(SortClaims, ADriveStartedAgainWhileSortingIsFreeOnceItsSortEnds) {
    TMainForm& w = OpenSorting({1, 1});
    const std::string first = ClaimPathOf(0), second = ClaimPathOf(1);
    StartSortRun(w);
    ASSERT_EQ(w.DeviceLabel[0]->text().toStdString(), "(RDT-Running)");
    ASSERT_TRUE(w.ExecuteButton->isEnabled()) << "unlocked until the first tick";
    StartSortRun(w);
    ASSERT_EQ(w.DeviceLabel[0]->text().toStdString(), "(RDT-Running)");
    ASSERT_FALSE(FreeForAnotherStation(first));

    // The first drive's sorting ends; the second's goes on.
    InstallBay(SortingBay({4, 1}));
    w.SortStatusTimerTimer(w.SortStatusTimer);
    ASSERT_EQ(w.DeviceLabel[0]->text().toStdString(), "(RDT-Done)");
    ASSERT_EQ(w.DeviceLabel[1]->text().toStdString(), "(RDT-Running)");
    ASSERT_TRUE(w.SortStatusTimer->isActive());
    EXPECT_TRUE(FreeForAnotherStation(first)) << "the poll is done with it";
    EXPECT_FALSE(FreeForAnotherStation(second)) << "still sorting";
    w.SortStatusTimer->stop();
}

}  // namespace
}  // namespace mp_test
