// The sorting-status poll on emulated drives running their sorting firmware: every status code as
// one table, drives in both device orders, the lock and the timer, "Polling RDT" and the timer's
// handler.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "app/settings_pages.h"
#include "forms/colours.h"
#include "support/station_window.h"

namespace window_test {
namespace {

// One drive section per entry of `keys`, each running the sorting firmware with those keys.
std::string SortingBay(const std::vector<std::string>& keys) {
    // Builds one USB3 root hub on bus 2 with an 8-port hub. Drive i (counting from 1) sits at
    // 2-1.i with a small flash layout and Program=rdt. The entry "Unplugged" adds no key line, so
    // the test can unplug that drive after enumeration.
    std::string ini = "[RootHub1]\nBus=2\nSpeed=usb3\nPorts=4\n[Hub1]\nId=2-1\nPorts=8\n";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        ini += "[Drive" + std::to_string(i + 1) + "]\nId=2-1." + std::to_string(i + 1) +
               "\nBridge=asmedia\nFlashChannels=2\nFlashCEs=1\nFlashBlocks=64\nFlashPages=32\nFlashPageSectors=8\n"
               "Program=rdt\n" +
               (keys[i] == "Unplugged" ? std::string() : keys[i] + "\n");
    }
    return ini;
}

class SortPoll : public StationWindowTest {
  protected:
    // Closes any previous window and resets process state first, so one test can open several bays
    // in turn. rdtResults is cleared after enumeration so that only what the poll reports is
    // checked.
    TMainForm& Open(const std::vector<std::string>& keys) {
        CloseWindow();
        ProcessState::Reset();
        InstallBay(SortingBay(keys));
        TMainForm& w = OpenWindow();
        Enumerate();
        fixture_.rdtResults.clear();
        return w;
    }
    // Counts the trace lines equal to `line`, trailing newline included.
    int Count(const std::string& line) const {
        const auto lines = trace_.Lines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    // scopedFixture_ installs fixture_ as the window's fixture. It is declared after fixture_, so
    // it is built after it and torn down before it.
    RecordingFixture fixture_;
    app::ScopedFixtureWindow scopedFixture_{fixture_};
};

TEST_F(SortPoll, EachStatusCodeAsTheTableSays) {
    // text is the device label expected, or empty where the label, panel colour and iStatus must
    // stay as they were. fixtureCode is the one code reported for device 0, or -1 for none. timer
    // and locked give the timer's and the lock's state after the poll.
    struct Case {
        std::string keys;
        std::string text;
        std::uint32_t colour;
        int iStatus, rdtStatus, fixtureCode;
        bool timer, locked;
    };
    // Codes 0 and 1 count as running and 4 as done. Every other code, 3 and 255 included, counts
    // as a failure and expects the same row.
    const std::vector<Case> cases = {
        {"SortStatus=0", "(RDT-In Preparation)", forms::kColourRunning, 3, 1, 14, true, true},
        {"SortStatus=1", "(RDT-Running)", forms::kColourRunning, 3, 1, 14, true, true},
        {"SortStatus=2", "(RDT-Fail)", forms::kColourFail, 1, 2, 16, false, false},
        {"SortStatus=4", "(RDT-Done)", 0x00FF00, 1, 4, 15, false, false},
        {"SortStatus=3", "(RDT-Fail)", forms::kColourFail, 1, 2, 16, false, false},
        {"SortStatus=5", "(RDT-Fail)", forms::kColourFail, 1, 2, 16, false, false},
        {"SortStatus=6", "(RDT-Fail)", forms::kColourFail, 1, 2, 16, false, false},
        {"SortStatus=7", "(RDT-Fail)", forms::kColourFail, 1, 2, 16, false, false},
        {"SortStatus=255", "(RDT-Fail)", forms::kColourFail, 1, 2, 16, false, false},
        // No signature, and no answer (unplugged): the panel and the state stay, the window stays locked.
        {"SortStatus=nolog", "", 0, 0, 9, -1, true, true},
        {"Unplugged", "", 0, 0, 9, -1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        TMainForm& w = Open({c.keys});
        ASSERT_EQ(g_DeviceToPortMap[0], 0);
        // Unplugged only after Open, so the drive is enumerated and mapped but gives the poll no
        // answer.
        if (c.keys == "Unplugged") bay_->Unplug("Drive1");
        const std::string before = w.DeviceLabel[0]->text().toStdString();
        const std::uint32_t colourBefore = forms::ColourOf(w.DevicePanel[0]);
        const std::int32_t statusBefore = g_PortDevInfo[0].iStatus;
        // Set to 9 beforehand, so the rows that expect 9 show that the poll left it alone.
        g_ucRdtStatus = 9;
        // Page 5 in front and the timer running, so each row can show whether the poll stops the
        // timer and that it leaves the page as it is.
        w.SettingPageControl->setCurrentIndex(5);
        w.SortStatusTimer->start();
        w.SORTStatusClick(&w);
        EXPECT_EQ(w.DeviceLabel[0]->text().toStdString(), c.text.empty() ? before : c.text);
        EXPECT_EQ(forms::ColourOf(w.DevicePanel[0]), c.text.empty() ? colourBefore : c.colour);
        EXPECT_EQ(g_PortDevInfo[0].iStatus, c.text.empty() ? statusBefore : c.iStatus);
        EXPECT_EQ(g_ucRdtStatus, c.rdtStatus);
        if (c.fixtureCode < 0) {
            EXPECT_TRUE(fixture_.rdtResults.empty());
        } else {
            EXPECT_EQ(fixture_.rdtResults, (std::vector<std::pair<int, int>>{{0, c.fixtureCode}}));
        }
        EXPECT_EQ(w.SortStatusTimer->isActive(), c.timer);
        EXPECT_EQ(w.ExecuteButton->isEnabled(), !c.locked);
        EXPECT_EQ(w.SettingPageControl->isTabEnabled(1), !c.locked);
        EXPECT_EQ(w.SettingPageControl->currentIndex(), 5) << "the page in front never changes";
    }
}

TEST_F(SortPoll, OneDriveStillRunningKeepsTheTimerAndTheLockInEitherOrder) {
    for (const auto& keys : {std::vector<std::string>{"SortStatus=4", "SortStatus=1"},
                             std::vector<std::string>{"SortStatus=1", "SortStatus=4"}}) {
        SCOPED_TRACE(keys[0]);
        TMainForm& w = Open(keys);
        w.SORTStatusClick(&w);
        EXPECT_TRUE(w.SortStatusTimer->isActive());
        EXPECT_FALSE(w.ExecuteButton->isEnabled());
        // A drive still running wins over a passing one in either device order; mixed pass and
        // fail below behave differently.
        EXPECT_EQ(g_ucRdtStatus, 1);
    }
    // All passing: timer off, unlocked, lime panels.
    TMainForm& w = Open({"SortStatus=4", "SortStatus=4"});
    // Started by hand so that the poll's stopping it can be seen.
    w.SortStatusTimer->start();
    w.SORTStatusClick(&w);
    EXPECT_FALSE(w.SortStatusTimer->isActive());
    EXPECT_TRUE(w.ExecuteButton->isEnabled());
    EXPECT_EQ(g_ucRdtStatus, 4);
    for (int d = 0; d < 2; ++d) EXPECT_EQ(forms::ColourOf(w.DevicePanel[d]), 0x00FF00u);
    // Pass and fail mixed: the highest answering device number's code.
    Open({"SortStatus=4", "SortStatus=2"}).SORTStatusClick(nullptr);
    EXPECT_EQ(g_ucRdtStatus, 2);
    Open({"SortStatus=2", "SortStatus=4"}).SORTStatusClick(nullptr);
    EXPECT_EQ(g_ucRdtStatus, 4);
}

TEST_F(SortPoll, LockedSettingsSwitchOnlyStartAndRefresh) {
    TMainForm& w = Open({"SortStatus=1"});
    // With MPVersion 1 the lock disables START and Refresh but leaves the settings tabs enabled.
    AP_INIState.MPVersion = 1;
    w.SORTStatusClick(&w);
    EXPECT_FALSE(w.ExecuteButton->isEnabled());
    EXPECT_FALSE(w.RefreshButton->isEnabled());
    EXPECT_TRUE(w.SettingPageControl->isTabEnabled(1));
}

TEST_F(SortPoll, TheTimerPollsOnlyInSortModeAndPollsNeverNest) {
    TMainForm& w = Open({"SortStatus=4"});
    const QString before = w.DeviceLabel[0]->text();
    // ToolMode 0 is MP mode: a tick neither polls nor touches the timer.
    AP_INIState.ToolMode = 0;
    w.SortStatusTimer->start();
    w.SortStatusTimerTimer(w.SortStatusTimer);
    EXPECT_EQ(w.DeviceLabel[0]->text(), before);
    EXPECT_TRUE(w.SortStatusTimer->isActive()) << "in MP mode the timer stays as it is";
    AP_INIState.ToolMode = 1;
    // A tick that arrives while the poll waits for a drive (here: during its first panel update).
    int ticks = 0;
    // Runs at each panel update the poll reports. At the first one it delivers a second tick while
    // the outer poll is still under way.
    fixture_.onRdtResult = [&] {
        ++ticks;
        if (ticks == 1) w.SortStatusTimerTimer(w.SortStatusTimer);
    };
    w.SortStatusTimerTimer(w.SortStatusTimer);
    fixture_.onRdtResult = nullptr;
    // One device gives one report, so a count of 1 means the nested tick did not poll.
    EXPECT_EQ(ticks, 1) << "the nested tick was dropped";
    EXPECT_EQ(w.DeviceLabel[0]->text().toStdString(), "(RDT-Done)");
    // Counted over the test's whole trace, which is not cleared after Open.
    EXPECT_EQ(Count("[____________________________________________]   SortStatusTimer Timer  work \n"), 2);
}

TEST_F(SortPoll, PollingRdtTracesTheVerdictAndChangesNothing) {
    // One failing drive, one passing drive and one drive without a log, giving one line of each
    // verdict.
    TMainForm& w = Open({"SortStatus=7", "SortStatus=4", "SortStatus=nolog"});
    QAction* item = w.findChild<QAction*>("PollingRDT");
    ASSERT_NE(item, nullptr);
    ASSERT_NE(w.MainMenu->findChild<QMenu*>("Tools"), nullptr);
    const QString before = w.DeviceLabel[0]->text();
    // Cleared so each verdict line is counted for this poll alone.
    trace_.Clear();
    item->trigger();
    EXPECT_EQ(Count("Load pattern Fail!\n"), 1);
    EXPECT_EQ(Count("Load pattern Pass!\n"), 1);
    EXPECT_EQ(Count("VP PROC_SORT_STATUS return no log \n"), 1);
    // The menu item only traces: no label change, no fixture report and no lock.
    EXPECT_EQ(w.DeviceLabel[0]->text(), before);
    EXPECT_TRUE(fixture_.rdtResults.empty());
    EXPECT_TRUE(w.ExecuteButton->isEnabled());

    // No drive: the message only, nothing locked.
    g_nPortConnectedNum = 0;
    w.PollingRDTClick(nullptr);
    ASSERT_FALSE(ui_.Shown().empty());
    EXPECT_EQ(ui_.Shown().back().text, "No connected device!!");
    EXPECT_TRUE(w.ExecuteButton->isEnabled());
}

// The sorting-mode box of the SORT FW Setting page (made by that page's loader; a stand-in here).
TEST_F(SortPoll, TheSortingModeBoxSetsTheRunMode) {
    TMainForm& w = Open({"SortStatus=1"});
    auto* box = w.Control<QComboBox>("SortMode_CB");
    ASSERT_NE(box, nullptr);
    // The operator's pick runs the handler; the program's own setting of the box does not.
    box->setCurrentIndex(2);
    emit box->activated(2);
    EXPECT_EQ(AP_RDTSet.RunSortingMode, 2);
    box->setCurrentIndex(0);
    // The program's own change of index leaves RunSortingMode at 2.
    EXPECT_EQ(AP_RDTSet.RunSortingMode, 2);
    emit box->activated(0);
    EXPECT_EQ(AP_RDTSet.RunSortingMode, 0);
}

}  // namespace
}  // namespace window_test
