// Enumeration on emulated bays: port numbers from the hub walk, device numbers, bridges, panels,
// the fixture window's reports, the automatic start, device changes and the barcode entry.
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <thread>

#include "app/mp_access.h"
#include "forms/colours.h"
#include "forms/gui_call.h"
#include "forms/ini_file.h"
#include "forms/message_pump.h"
#include "forms/worker_thread.h"
#include "support/station_window.h"

namespace window_test {
namespace {

using forms::BoxKind;

// Fixture for the enumeration tests, adding a helper that writes one integer into the station's
// RIVIDO.ini and one that snapshots the device-to-port map; each test writes its settings before
// opening the window.
class Enumeration : public StationWindowTest {
  protected:
    // EXPECT_TRUE turns a failed write into a test failure, so a case never runs quietly on an old
    // value of the setting.
    void Setting(const char* section, const char* key, int value) {
        EXPECT_TRUE(forms::IniFile(station_ / "RIVIDO.ini").WriteInteger(section, key, value));
    }
    // Copies the whole g_DeviceToPortMap array into a vector so one EXPECT_EQ can compare every
    // entry at once, as the unusable-drives case does with its 16 expected values.
    std::vector<int> Map() const { return {std::begin(g_DeviceToPortMap), std::end(g_DeviceToPortMap)}; }
};

// With two hubs of eight ports, device d is expected on port d, at path emu:drive(d+1), with a
// description "2-h.p" where h = d/8+1 and p = d%8+1; d = 9, for example, gives "2-2.2".
TEST_F(Enumeration, SixteenDrivesBehindTwoHubsGetDevicesInPortOrder) {
    InstallBay(BayOfHubs(2, 16));
    RecordingFixture fixture;
    app::ScopedFixtureWindow registered(fixture);
    TMainForm& w = OpenWindow();
    // START stays disabled until an enumeration finds drives.
    EXPECT_FALSE(w.ExecuteButton->isEnabled());
    Enumerate();

    EXPECT_EQ(TotalUSBPortCount, 18);  // 2 x 8 hub ports, then the root hub's two free ports
    EXPECT_EQ(g_nPortConnectedNum, 16);
    EXPECT_TRUE(w.ExecuteButton->isEnabled());
    std::vector<std::pair<int, int>> reported;
    for (int d = 0; d < 16; ++d) {
        const std::string path = "emu:drive" + std::to_string(d + 1);
        EXPECT_EQ(g_DeviceToPortMap[d], d);
        EXPECT_STREQ(AP_Instance[d].pDevicePath, path.c_str());
        // Even devices are expected behind bridge type 1 with unit 0x1000, and odd devices behind
        // type 2 with unit 0x2000, in both the port record and the AP instance.
        EXPECT_EQ(g_PortDevInfo[d].iBridgeType, d % 2 == 0 ? 1 : 2) << d;
        EXPECT_EQ(AP_Instance[d].ucBridgeType, d % 2 == 0 ? 1 : 2) << d;
        EXPECT_EQ(g_PortDevInfo[d].iBridgeUnit, d % 2 == 0 ? 0x1000 : 0x2000) << d;
        EXPECT_EQ(g_PortDevInfo[d].dwCapacityMB, g_PortDevInfo[0].dwCapacityMB);
        EXPECT_STREQ(g_PortDevInfo[d].deviceDesc,
                     ("2-" + std::to_string(d / 8 + 1) + "." + std::to_string(d % 8 + 1)).c_str());
        EXPECT_EQ(w.DeviceLabel[d]->text().toStdString(), "Loader");
        EXPECT_EQ(forms::ColourOf(w.DevicePanel[d]), forms::kColourRunning);
        EXPECT_EQ(w.SNLabeledEdit[d]->Caption().toStdString(), "Port " + std::to_string(d) + ": SN");
        EXPECT_TRUE(w.CFTButton[d]->isEnabled());
        EXPECT_TRUE(w.DeviceInfoBitBtn[d]->isEnabled());
        // The fixture window should get one report per device, as the pair (device index, 16
        // connected).
        reported.push_back({d, 16});
    }
    EXPECT_GT(g_PortDevInfo[0].dwCapacityMB, 0u);
    EXPECT_EQ(fixture.ports, reported);
    // ConnectDevNum is never written in this test, so the automatic start must stay unarmed.
    EXPECT_FALSE(w.AutoTestTimer->isActive());
    EXPECT_EQ(g_bAutoTestArmed, 0);
}

// Three hubs carry 17 drives: the connected count and port 16's record include the 17th drive, but
// the 16-entry map gives it no device number, so the fixture gets only 16 reports.
TEST_F(Enumeration, ASeventeenthDriveBeyondTheMapsGetsNoNumber) {
    InstallBay(BayOfHubs(3, 17));
    RecordingFixture fixture;
    app::ScopedFixtureWindow registered(fixture);
    OpenWindow();
    Enumerate();
    EXPECT_EQ(g_nPortConnectedNum, 17);
    EXPECT_EQ(g_PortDevInfo[16].iConnected, 1);
    for (int d = 0; d < 16; ++d) EXPECT_EQ(g_DeviceToPortMap[d], d);
    EXPECT_EQ(fixture.ports.size(), 16u);
}

TEST_F(Enumeration, UnusableDrivesAndHubFaults) {
    // Drive 2 refuses vendor mode, drive 3 sits behind an unknown bridge.
    std::string ini = BayOfHubs(1, 4);
    // 32 is the exact length of the matched "[Drive3]…Bridge=jmicron" text, so only the bridge
    // name changes; if the text were absent, find would return npos and replace would throw.
    ini.replace(ini.find("[Drive3]\nId=2-1.3\nBridge=jmicron"), 32, "[Drive3]\nId=2-1.3\nBridge=unknown");
    // 9 is the length of "[Drive2]\n", so the VendorMode line goes directly under that section
    // header.
    ini.replace(ini.find("[Drive2]\n"), 9, "[Drive2]\nVendorMode=refuse\n");
    InstallBay(ini);
    TMainForm& w = OpenWindow();
    Enumerate();
    EXPECT_EQ(g_nPortConnectedNum, 2);
    // Only ports 0 and 3 stay usable, so devices 0 and 1 map to them and the other 14 entries hold
    // kNoPort.
    EXPECT_EQ(Map(), (std::vector<int>{0, 3, kNoPort, kNoPort, kNoPort, kNoPort, kNoPort, kNoPort, kNoPort, kNoPort,
                                       kNoPort, kNoPort, kNoPort, kNoPort, kNoPort, kNoPort}));
    EXPECT_TRUE(trace_.Contains("######### - [1]VP_EnableVendorCmd fail!\n"));
    // Both rejected ports, the refusing one and the unknown bridge, must have their records
    // cleared rather than half-filled.
    for (int p : {1, 2}) {
        EXPECT_EQ(g_PortDevInfo[p].iConnected, 0) << p;
        EXPECT_EQ(g_PortDevInfo[p].iBridgeUnit, 0) << p;
        EXPECT_STREQ(g_PortDevInfo[p].sInstancePath, "") << p;
    }
    EXPECT_EQ(AP_Instance[2].pDevicePath, nullptr);
    // Device index 2 has no drive, so it keeps its default label and its tool button stays
    // disabled.
    EXPECT_EQ(w.DeviceLabel[2]->text().toStdString(), "Device 3");
    EXPECT_FALSE(w.CFTButton[2]->isEnabled());

    // A hub whose node information fails: the message, no drive, START off.
    ini = BayOfHubs(1, 2);
    // Adding Fault=nodeinfo under the hub's Ports=8 line makes that hub's node-information query
    // fail.
    ini.replace(ini.find("Ports=8\n"), 8, "Ports=8\nFault=nodeinfo\n");
    CloseWindow();
    InstallBay(ini);
    ui_.Clear();
    TMainForm& w2 = OpenWindow();
    // Clearing after OpenWindow leaves only the boxes raised by the enumeration for the comparison
    // below.
    ui_.Clear();
    Enumerate();
    EXPECT_EQ(ui_.Shown(),
              (std::vector<forms::ShownBox>{
                  {BoxKind::PlainMessage, "", "Please Check PC Device I/O Control", forms::BoxIcon::None}}));
    EXPECT_EQ(TotalUSBPortCount, 100);
    EXPECT_EQ(g_nPortConnectedNum, 0);
    EXPECT_FALSE(w2.ExecuteButton->isEnabled());
}

// Three drives found with ConnectDevNum set to 3 arm the automatic start on a 1000 ms timer.
TEST_F(Enumeration, ConnectDevNumDrivesArmTheAutomaticStart) {
    Setting("Setting", "ConnectDevNum", 3);
    InstallBay(BayOfHubs(1, 3));
    TMainForm& w = OpenWindow();
    Enumerate();
    EXPECT_EQ(g_bAutoTestArmed, 1);
    EXPECT_TRUE(w.AutoTestTimer->isActive());
    EXPECT_EQ(w.AutoTestTimer->interval(), 1000);
}

// A fixture cycle links its drives one by one, each link enumerated: the count it reaches arms nothing
// while the cycle holds the station (it presses START itself, and its end takes the drives away); once
// it has given the station back, an enumeration counting ConnectDevNum drives arms again.
TEST_F(Enumeration, AFixtureCyclesDrivesArmNothingUntilTheCycleGivesTheStationBack) {
    // HoldsTheStation reads a flag the test clears, to model a cycle first holding the station and
    // then releasing it.
    struct HoldingFixture : RecordingFixture {
        bool HoldsTheStation() const override { return holds; }
        bool holds = true;
    } fixture;
    app::ScopedFixtureWindow registered(fixture);
    Setting("Setting", "ConnectDevNum", 2);
    InstallBay(BayOfHubs(1, 2));
    TMainForm& w = OpenWindow();
    Enumerate();
    ASSERT_EQ(g_nPortConnectedNum, 2);
    EXPECT_EQ(g_bAutoTestArmed, 0);
    EXPECT_FALSE(w.AutoTestTimer->isActive());
    // The same two drives, enumerated again once the station is released, now arm the automatic
    // start.
    fixture.holds = false;
    Enumerate();
    EXPECT_EQ(g_bAutoTestArmed, 1);
    EXPECT_TRUE(w.AutoTestTimer->isActive());
}

// A removal sets the enumeration timer to 200 ms and an arrival sets it to 3000 ms; the repeated
// arrival shows a second arrival sets 3000 again.
TEST_F(Enumeration, DeviceChangesArmTheEnumerationTimer) {
    InstallBay(BayOfHubs(1, 2));
    RecordingFixture fixture;
    app::ScopedFixtureWindow registered(fixture);
    TMainForm& w = OpenWindow();
    Enumerate();
    ASSERT_TRUE(w.ExecuteButton->isEnabled());
    EXPECT_FALSE(w.m_Timers.IsActive(kEnumTimerId));

    struct Case {
        bool arrival;
        unsigned interval;
    };
    for (const Case c : {Case{false, 200}, Case{true, 3000}, Case{true, 3000}}) {
        // START is re-enabled before each event so every case proves on its own that the event
        // disables it.
        w.ExecuteButton->setEnabled(true);
        w.WMDeviceChange(c.arrival);
        EXPECT_FALSE(w.ExecuteButton->isEnabled());
        EXPECT_EQ(w.m_Timers.Interval(kEnumTimerId), c.interval);
    }
    EXPECT_TRUE(trace_.Contains("2. Normal Unplug event captured - out\r\n"));
    EXPECT_TRUE(trace_.Contains("1. Normal Plug-in event captured - in\r\n"));

    // During a run nothing changes.
    w.m_Timers.KillTimer(kEnumTimerId);
    w.ExecuteButton->setEnabled(true);
    // With m_bRunning set, a device change must leave both START and the enumeration timer as they
    // were.
    w.m_bRunning = 1;
    w.WMDeviceChange(false);
    EXPECT_TRUE(w.ExecuteButton->isEnabled());
    EXPECT_FALSE(w.m_Timers.IsActive(kEnumTimerId));
    // Cleared again so the following fixture case is not suppressed by the run flag.
    w.m_bRunning = 0;

    // The fixture window waits for a link: its event is raised and 129 stays off.
    fixture.waitLink = 1;
    w.WMDeviceChange(true);
    EXPECT_EQ(fixture.linkEvent, 0x85);
    EXPECT_FALSE(w.m_Timers.IsActive(kEnumTimerId));
    EXPECT_FALSE(w.ExecuteButton->isEnabled());
}

// A real unplug in the emulated bay has to reach the window as an event; the pump waits for the
// enumeration timer, which carries the 200 ms removal interval.
TEST_F(Enumeration, AHotPlugEventOfTheBayReachesTheWindow) {
    auto bay = InstallBay(BayOfHubs(1, 2));
    TMainForm& w = OpenWindow();
    Enumerate();
    ASSERT_TRUE(bay->Unplug("Drive2"));
    ASSERT_TRUE(forms::PumpUntil([&] { return w.m_Timers.IsActive(kEnumTimerId); }, 60000));
    EXPECT_EQ(w.m_Timers.Interval(kEnumTimerId), 200u);
    Enumerate();
    EXPECT_EQ(g_nPortConnectedNum, 1);
    // After re-enumerating, index 1 has no drive and falls back to its default label.
    EXPECT_EQ(w.DeviceLabel[1]->text().toStdString(), "Device 2");
}

// Only two answers are scripted for three ports, so port 2 gets no number and is the only port
// asked again on the next enumeration; mode 0 passes 255 as the device.
TEST_F(Enumeration, BarcodeModes) {
    Setting("DeviceSetting", "SNInputMode", 3);
    InstallBay(BayOfHubs(1, 3));
    ScriptedBarcode barcode;
    app::ScopedBarcodeInputBox registered(barcode);
    {
        // Mode 0: once per connected port without a serial number, device 255.
        Setting("Setting", "BarCodeInputMode", 0);
        OpenWindow();
        barcode.answers = {"SN-A", "SN-B"};
        Enumerate();
        EXPECT_EQ(barcode.shown, (std::vector<std::pair<int, int>>{{0, 255}, {1, 255}, {2, 255}}));
        EXPECT_STREQ(gJMGlobal.sBurnedSerialNum[1], "SN-B");
        barcode.shown.clear();
        Enumerate();  // ports 0 and 1 have their numbers now
        EXPECT_EQ(barcode.shown, (std::vector<std::pair<int, int>>{{2, 255}}));
        CloseWindow();
    }
    {
        // Mode 1: only when BarCodeInputMaxCnt equals the count, in device order with device numbers.
        Setting("Setting", "BarCodeInputMode", 1);
        Setting("Setting", "BarCodeInputMaxCnt", 2);
        ProcessState::Reset();
        barcode.shown.clear();
        OpenWindow();
        // BarCodeInputMaxCnt 2 does not equal the three connected drives, so no dialog appears.
        Enumerate();
        EXPECT_TRUE(barcode.shown.empty());
        CloseWindow();
        Setting("Setting", "BarCodeInputMaxCnt", 3);
        OpenWindow();
        Enumerate();
        // In mode 1 the dialog gets 1-based device numbers, in device order.
        EXPECT_EQ(barcode.shown, (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 3}}));
        EXPECT_TRUE(trace_.Contains("######### - Start Barcode input, mode 1\n"));
        CloseWindow();
    }
}

// SN input mode 3 with no barcode dialog registered logs that the dialog is unavailable and leaves
// both serial stores empty.
TEST_F(Enumeration, WithoutBarcodeDialogNothingIsStored) {
    Setting("DeviceSetting", "SNInputMode", 3);
    InstallBay(BayOfHubs(1, 1));
    OpenWindow();
    Enumerate();
    EXPECT_TRUE(trace_.Contains("######### - TBarcodeInputBoxForm is not available\n"));
    EXPECT_STREQ(g_PortDevInfo[0].sBurnedSerialNum, "");
    EXPECT_STREQ(gJMGlobal.sBurnedSerialNum[0], "");
}

// The second dialog has no answer left and counts as cancelled; the replugged drive must then end
// with empty serials instead of keeping SN-OLD.
TEST_F(Enumeration, ANewDriveOnAPortNeverInheritsThePreviousBarcode) {
    Setting("DeviceSetting", "SNInputMode", 3);
    auto bay = InstallBay(BayOfHubs(1, 1));
    ScriptedBarcode barcode;
    app::ScopedBarcodeInputBox registered(barcode);
    OpenWindow();
    barcode.answers = {"SN-OLD"};
    Enumerate();
    ASSERT_STREQ(gJMGlobal.sBurnedSerialNum[0], "SN-OLD");
    ASSERT_TRUE(bay->Unplug("Drive1"));
    Enumerate();
    ASSERT_TRUE(bay->Plug("Drive1"));
    Enumerate();  // the dialog is cancelled this time
    EXPECT_EQ(barcode.shown.size(), 2u);
    EXPECT_STREQ(g_PortDevInfo[0].sBurnedSerialNum, "");
    EXPECT_STREQ(gJMGlobal.sBurnedSerialNum[0], "");
}

TEST_F(Enumeration, OnAWorkerTheControlChangesRunOnTheGuiThread) {
    Setting("Setting", "ConnectDevNum", 2);
    InstallBay(BayOfHubs(1, 2));
    TMainForm& w = OpenWindow();
    // EnumUSBDevice runs off the GUI thread; the checks after Wait show that its label, START and
    // timer changes still took effect; 888 only proves the body ran to the end.
    forms::WorkerThread worker([&](forms::WorkerThread&) {
        w.EnumUSBDevice();
        return 888u;
    });
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(worker.Wait(20000));
    EXPECT_EQ(worker.ExitCode(), 888u);
    EXPECT_TRUE(w.ExecuteButton->isEnabled());
    EXPECT_EQ(w.DeviceLabel[1]->text().toStdString(), "Loader");
    EXPECT_TRUE(w.AutoTestTimer->isActive());
}

TEST_F(Enumeration, TheGuiThreadWaitingForTheLockServesAWorkerThatHoldsIt) {
    InstallBay(BayOfHubs(1, 1));
    OpenWindow();
    // Atomic because the main thread spins on it while the worker sets it.
    std::atomic<bool> held{false};
    bool ranOnGui = false;
    // The worker holds the MP access lock and then needs the GUI thread; if Enumerate blocked on
    // the lock without serving GUI calls, neither thread could proceed and join would never
    // return.
    std::thread fixtureWorker([&] {
        app::MpAccessGuard guard;
        held = true;
        // Holding the lock, the worker needs the GUI thread (a control change, the barcode dialog).
        forms::CallOnGui([&] { ranOnGui = true; });
    });
    while (!held) std::this_thread::yield();
    Enumerate();  // waits for the lock while serving the worker's call
    fixtureWorker.join();
    EXPECT_TRUE(ranOnGui);
    EXPECT_EQ(g_nPortConnectedNum, 1);
}

// The bay's listings, with the first disk's path longer than a port record holds.
class LongPathListing : public platform::DeviceBackend {
  public:
    explicit LongPathListing(std::shared_ptr<emu::Bay> bay) : bay_(std::move(bay)) {}
    platform::PassThroughResult PassThrough(std::string_view path, std::span<const std::uint8_t> cdb,
                                            platform::DataDirection direction, std::span<std::uint8_t> data,
                                            unsigned timeout) override {
        return bay_->PassThrough(path, cdb, direction, data, timeout);
    }
    // Lengthens only the first disk's path, by 300 characters; a failed or empty listing is passed
    // through unchanged.
    std::optional<std::vector<platform::UsbDisk>> ListUsbDisks() override {
        auto disks = bay_->ListUsbDisks();
        if (disks && !disks->empty()) (*disks)[0].path += std::string(300, 'x');
        return disks;
    }
    // Hubs, hub handles and device nodes come straight from the bay, so only the disk listing
    // differs from the plain bay.
    std::vector<platform::HubInterface> ListHubs() override { return bay_->ListHubs(); }
    std::unique_ptr<platform::UsbHub> OpenHub(std::string_view path, int* error) override {
        return bay_->OpenHub(path, error);
    }
    std::vector<platform::UsbDeviceNode> ListUsbDeviceNodes() override { return bay_->ListUsbDeviceNodes(); }

  private:
    std::shared_ptr<emu::Bay> bay_;
};

// Only port 0's disk has the overlong path, so port 0 stays unmatched and device 0 maps to port 1.
TEST_F(Enumeration, ADiskPathLongerThanTheRecordLeavesThePortUnmatched) {
    auto bay = InstallBay(BayOfHubs(1, 2));
    platform::InstallBackend("emu:", std::make_shared<LongPathListing>(bay), true);
    OpenWindow();
    Enumerate();
    EXPECT_EQ(g_PortDevInfo[0].iConnected, 0);
    EXPECT_EQ(AP_Instance[0].pDevicePath, nullptr);
    EXPECT_EQ(g_PortDevInfo[1].iConnected, 1);
    EXPECT_EQ(g_DeviceToPortMap[0], 1);
}

}  // namespace
}  // namespace window_test
