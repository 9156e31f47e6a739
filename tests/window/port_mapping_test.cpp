// The device-to-port map: typed device numbers, the customised map, automatic port mapping, and
// the settings lock.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <functional>

#include "forms/colours.h"
#include "forms/ini_file.h"
#include "support/station_window.h"

namespace window_test {
namespace {

using forms::BoxKind;

// Fixture for the map tests. Its helpers turn the 16-entry map arrays into vectors so whole maps
// can be compared in one expectation.
class PortMapping : public StationWindowTest {
  protected:
    // Copies exactly 16 entries, so map must have at least 16.
    std::vector<int> Map(const std::uint16_t* map) const { return {map, map + 16}; }
    // Pads the given leading entries to 16 with kNoPort: Ports({1, 2, 0}) is 1, 2, 0 followed by
    // 13 kNoPort entries.
    static std::vector<int> Ports(std::initializer_list<int> first) {
        std::vector<int> m(first);
        m.resize(16, kNoPort);
        return m;
    }
};

TEST_F(PortMapping, TypedDeviceNumbers) {
    InstallBay(BayOfHubs(1, 3));
    TMainForm& w = OpenWindow();
    Enumerate();
    // The button turns the customised map on and writes a line to the trace.
    w.SequenceSpeedButton->click();
    ASSERT_EQ(g_EnCustomizePortMap, 1);
    EXPECT_TRUE(w.SequenceSpeedButton->Down());
    EXPECT_TRUE(trace_.Contains("######### - Enable Device Mapping!\n"));
    // Only the three devices with a drive get a white, enabled number edit; the fourth stays
    // disabled.
    for (int d = 0; d < 3; ++d) {
        EXPECT_TRUE(w.DeviceSequenceEdit[d]->isEnabled());
        EXPECT_EQ(forms::ColourOf(w.DeviceSequenceEdit[d]), forms::clWindow);
    }
    EXPECT_FALSE(w.DeviceSequenceEdit[3]->isEnabled());

    struct Case {
        std::vector<std::string> texts;
        std::string message;
    };
    // Each refused set of numbers gets one plain message: a repeated number, a number outside 1 to
    // 16 (text that is not a number counts as outside), or an empty edit.
    const Case refused[] = {
        {{"3", "3", "1"}, "Device number is duplicated!"},    {{"0", "2", "1"}, "Device number must be 1 to 16!"},
        {{"17", "2", "1"}, "Device number must be 1 to 16!"}, {{"x", "2", "1"}, "Device number must be 1 to 16!"},
        {{"", "2", "1"}, "Device number can't be empty!"},
    };
    const std::vector<int> before = Map(g_CustomizePortMap);
    for (const Case& c : refused) {
        ui_.Clear();
        for (int d = 0; d < 3; ++d) w.DeviceSequenceEdit[d]->setText(QString::fromStdString(c.texts[d]));
        w.RefreshButton->click();
        // One untitled message box with no icon.
        EXPECT_EQ(ui_.Shown(),
                  (std::vector<forms::ShownBox>{{BoxKind::PlainMessage, "", c.message, forms::BoxIcon::None}}))
            << c.texts[0];
        // A refused refresh changes neither map; the device map is still the plain order of ports
        // 0, 1, 2.
        EXPECT_EQ(Map(g_CustomizePortMap), before);
        EXPECT_EQ(Map(g_DeviceToPortMap), Ports({0, 1, 2}));
    }

    // Sound numbers: device 1's drive becomes device 3 and so on; the panels follow the map.
    for (int d = 0; d < 3; ++d) w.DeviceSequenceEdit[d]->setText(QString::number((d + 2) % 3 + 1));
    w.RefreshButton->click();
    EXPECT_EQ(Map(g_CustomizePortMap), Ports({1, 2, 0}));
    EXPECT_EQ(Map(g_DeviceToPortMap), Ports({1, 2, 0}));
    // Device 1's panel now carries port 1.
    EXPECT_EQ(w.SNLabeledEdit[0]->Caption().toStdString(), "Port 1: SN");
    // After the refresh the edits are listed by device, so they read 1, 2, 3.
    for (int d = 0; d < 3; ++d) EXPECT_EQ(w.DeviceSequenceEdit[d]->text().toInt(), d + 1);

    // Off: the edits are emptied, disabled and grey; the map stays for the settings file.
    w.SequenceSpeedButton->click();
    EXPECT_EQ(g_EnCustomizePortMap, 0);
    EXPECT_FALSE(w.SequenceSpeedButton->Down());
    EXPECT_TRUE(trace_.Contains("######### - Disable Device Mapping!\n"));
    for (QLineEdit* e : w.DeviceSequenceEdit) {
        EXPECT_TRUE(e->text().isEmpty());
        EXPECT_FALSE(e->isEnabled());
        EXPECT_EQ(forms::ColourOf(e), forms::clBtnFace);
    }
    // Mapping is turned on again, so the file keeps the map switched on.
    w.SequenceSpeedButton->click();  // on again, so the file keeps the map on
    CloseWindow();
    const forms::IniFile settings(station_ / "RIVIDO.ini");
    // The keys are numbered from 1: DevicePortMap_1 holds entry 0, and an unmapped entry is
    // written as 65535.
    EXPECT_EQ(settings.ReadInteger("Setting", "EnCustomizePortMap", -1), 1);
    EXPECT_EQ(settings.ReadInteger("Setting", "DevicePortMap_1", -1), 1);
    EXPECT_EQ(settings.ReadInteger("Setting", "DevicePortMap_3", -1), 0);
    EXPECT_EQ(settings.ReadInteger("Setting", "DevicePortMap_4", -1), 65535);
}

// The map is set only in the settings file before the window opens, so it must be loaded at
// startup.
TEST_F(PortMapping, ACustomisedMapGivesUnnamedDrivesNoNumber) {
    forms::IniFile settings(station_ / "RIVIDO.ini");
    EXPECT_TRUE(settings.WriteInteger("Setting", "EnCustomizePortMap", 1));
    EXPECT_TRUE(settings.WriteInteger("Setting", "DevicePortMap_2", 2));
    EXPECT_TRUE(settings.WriteInteger("Setting", "DevicePortMap_5", 0));
    InstallBay(BayOfHubs(1, 3));
    TMainForm& w = OpenWindow();
    EXPECT_TRUE(w.SequenceSpeedButton->Down());
    Enumerate();
    // Only entries 2 and 5 of the file are mapped; the bay's other drives get no device.
    EXPECT_EQ(Map(g_DeviceToPortMap), Ports({kNoPort, 2, kNoPort, kNoPort, 0}));
    // Device 1 has no drive, so its panel keeps its plain caption.
    EXPECT_EQ(w.DeviceLabel[0]->text().toStdString(), "Device 1");
    EXPECT_EQ(w.DeviceLabel[4]->text().toStdString(), "Loader");
    EXPECT_EQ(w.DeviceSequenceEdit[4]->text().toStdString(), "5");
    EXPECT_TRUE(w.DeviceSequenceEdit[4]->isEnabled());
    // Device 5 has a drive and gets a white, enabled number edit showing 5; device 1 has none and
    // its edit stays disabled.
    EXPECT_FALSE(w.DeviceSequenceEdit[0]->isEnabled());
}

TEST_F(PortMapping, AutomaticMappingNumbersDrivesInPlugOrder) {
    // Plugged=0 starts every drive unplugged, so the mapping numbers drives only as they arrive.
    std::string ini = BayOfHubs(1, 3, "Plugged=0\n");
    auto bay = InstallBay(ini);
    TMainForm& w = OpenWindow();
    Enumerate();
    ASSERT_EQ(g_nPortConnectedNum, 0);
    // The yes/no box that starts the mapping is answered Yes.
    ui_.AnswerYesNo(true);
    std::vector<std::string> prompts;
    // The timer fires while the trigger below is still inside the mapping form's event loop; it
    // plugs the drives one at a time and closes the form.
    QTimer::singleShot(0, [&] {
        for (const char* drive : {"Drive3", "Drive1"}) {
            bay->Plug(drive);
            Enumerate();
            // The prompt is read after each plug, so it shows the next number that will be asked
            // for.
            prompts.push_back(w.AutoPortMappingLabel->text().toStdString());
        }
        EXPECT_TRUE(w.AutoPortMappingForm->isVisible());
        w.AutoPortMappingCloseButton->click();
    });
    w.Auto->trigger();
    EXPECT_EQ(ui_.Shown()[0].title, "Auto Port Mapping");
    EXPECT_EQ(prompts, (std::vector<std::string>{"Please insert the 2nd device!", "Please insert the 3rd device!"}));
    // The first drive plugged (Drive3, port 2) is device 1 and Drive1 (port 0) is device 2.
    EXPECT_EQ(Map(g_CustomizePortMap), Ports({2, 0}));
    EXPECT_EQ(Map(g_DeviceToPortMap), Ports({2, 0}));
    // Closing the form ends the mapping, turns the customised map on and sets the prompt back to
    // the first device.
    EXPECT_EQ(b_AutoPortMapping, 0);
    EXPECT_EQ(g_EnCustomizePortMap, 1);
    EXPECT_EQ(w.AutoPortMappingLabel->text().toStdString(), "Please insert the 1st device!");
    EXPECT_TRUE(w.AutoPortMappingForm->isHidden());

    // Answered No: nothing changes.
    ui_.AnswerYesNo(false);
    // The handler is called directly; after No, no mapping takes place.
    w.AutoClick(w.Auto);
    EXPECT_EQ(Map(g_CustomizePortMap), Ports({2, 0}));
}

// Escape or the window's close end the automatic mapping as Close does: a drive plugged in
// afterwards is not added to the map.
TEST_F(PortMapping, AutomaticMappingClosedAnyWayEndsAsCloseDoes) {
    // close ends the form one way; Close itself is covered by the plug-order test.
    struct Case {
        const char* name;
        std::function<void(QDialog&)> close;
    };
    const Case cases[] = {
        {"Escape",
         [](QDialog& d) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&d, &escape);
         }},
        {"the window's close", [](QDialog& d) { d.close(); }},
    };
    // Two drives, both unplugged at the start.
    auto bay = InstallBay(BayOfHubs(1, 2, "Plugged=0\n"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case unplugs both drives again, because the previous case plugged them.
        bay->Unplug("Drive1");
        bay->Unplug("Drive2");
        TMainForm& w = OpenWindow();
        Enumerate();
        ui_.AnswerYesNo(true);
        QTimer::singleShot(0, [&] {
            bay->Plug("Drive2");
            Enumerate();
            // One drive is mapped before the form is closed.
            c.close(*w.AutoPortMappingForm);
        });
        w.Auto->trigger();
        EXPECT_TRUE(w.AutoPortMappingForm->isHidden());
        EXPECT_EQ(b_AutoPortMapping, 0);
        EXPECT_EQ(w.AutoPortMappingLabel->text().toStdString(), "Please insert the 1st device!");
        bay->Plug("Drive1");
        Enumerate();
        // Only Drive2 (port 1) is in the map.
        EXPECT_EQ(Map(g_CustomizePortMap), Ports({1})) << "the drive plugged in after the close was added";
        CloseWindow();
    }
}

// Giving up before any drive leaves both the map and the on/off flag as they were, whether the
// customised map was on or off.
TEST_F(PortMapping, AutomaticMappingGivenUpBeforeAnyDriveKeepsTheMapAsItWas) {
    auto bay = InstallBay(BayOfHubs(1, 2, "Plugged=0\n"));
    for (const std::uint8_t wasOn : {std::uint8_t{1}, std::uint8_t{0}}) {
        SCOPED_TRACE(wasOn != 0 ? "customised map on" : "customised map off");
        TMainForm& w = OpenWindow();
        Enumerate();
        // Every entry is set to kNoPort before the three known entries, so entries left over from
        // the previous case cannot affect the comparison.
        std::fill(std::begin(g_CustomizePortMap), std::end(g_CustomizePortMap), kNoPort);
        g_CustomizePortMap[0] = 8;
        g_CustomizePortMap[1] = 0;
        g_CustomizePortMap[2] = 1;
        g_EnCustomizePortMap = wasOn;
        ui_.AnswerYesNo(true);
        QTimer::singleShot(0, [&] {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(w.AutoPortMappingForm, &escape);
        });
        w.Auto->trigger();
        EXPECT_TRUE(w.AutoPortMappingForm->isHidden());
        EXPECT_EQ(Map(g_CustomizePortMap), Ports({8, 0, 1}));
        EXPECT_EQ(g_EnCustomizePortMap, wasOn);
        CloseWindow();
    }
}

// All 16 entries already hold a port, so the automatic mapping has no free place for a new drive.
TEST_F(PortMapping, AutomaticMappingWithEveryEntryTakenGivesNoNumber) {
    auto bay = InstallBay(BayOfHubs(1, 1));
    TMainForm& w = OpenWindow();
    for (int k = 0; k < 16; ++k) g_CustomizePortMap[k] = static_cast<std::uint16_t>(100 + k);
    g_EnCustomizePortMap = 1;
    b_AutoPortMapping = 1;
    // The label is set to a known text so the test can tell whether the mapping changed it.
    w.AutoPortMappingLabel->setText("Please insert the 17th device!");
    Enumerate();
    // The drive gets no device number, and the prompt is not moved on.
    EXPECT_EQ(g_DeviceToPortMap[0], kNoPort);
    EXPECT_EQ(w.AutoPortMappingLabel->text().toStdString(), "Please insert the 17th device!");
    // The flag is reset so the global does not leak into later tests.
    b_AutoPortMapping = 0;
}

// Fixture for the settings lock; it checks which setting pages are enabled.
class Lock : public StationWindowTest {
  protected:
    // True only if exactly the listed tab indexes are enabled and all others are disabled.
    bool PagesEnabled(TMainForm& w, std::initializer_list<int> pages) {
        for (int i = 0; i < w.SettingPageControl->count(); ++i) {
            const bool want = std::find(pages.begin(), pages.end(), i) != pages.end();
            if (w.SettingPageControl->isTabEnabled(i) != want) return false;
        }
        return true;
    }
};

TEST_F(Lock, PasswordRunAndModes) {
    // MPVersion 1 in the file makes the window open locked: every setting page and the first menu
    // are disabled.
    EXPECT_TRUE(forms::IniFile(station_ / "RIVIDO.ini").WriteInteger("Setting", "MPVersion", 1));
    TMainForm& w = OpenWindow();
    EXPECT_TRUE(w.LockSpeedButton->Down());
    EXPECT_TRUE(PagesEnabled(w, {}));
    EXPECT_FALSE(w.MainMenu->actions()[0]->isEnabled());

    struct Case {
        std::optional<std::string> answer;
        bool locked;
    };
    // The password check is case-sensitive: a wrong answer and a cancelled prompt both keep the
    // lock, and only the exact text unlocks.
    for (const Case& c : {Case{"Plirk", true}, Case{std::nullopt, true}, Case{"plirk", false}}) {
        ui_.Clear();
        ui_.AnswerText(c.answer);
        w.LockSpeedButton->click();
        ASSERT_EQ(ui_.Shown().size(), 1u);
        // Each click while locked shows one password box with this title and prompt.
        EXPECT_EQ(ui_.Shown()[0], (forms::ShownBox{BoxKind::Password, "Please Input the Password", "Password"}));
        // MPVersion is nonzero exactly while the window is locked.
        EXPECT_EQ(AP_INIState.MPVersion != 0, c.locked);
        EXPECT_EQ(w.LockSpeedButton->Down(), c.locked);
    }
    EXPECT_TRUE(trace_.Contains("######### - Unlock\n"));
    EXPECT_TRUE(PagesEnabled(w, {0, 1, 2, 3, 5, 6}));  // MP mode: the SORT FW page stays off
    EXPECT_TRUE(w.MainMenu->actions()[0]->isEnabled());

    // During a run the button changes nothing.
    w.m_bRunning = 1;
    trace_.Clear();
    ui_.Clear();
    w.LockSpeedButton->click();
    EXPECT_FALSE(w.LockSpeedButton->Down());
    EXPECT_EQ(AP_INIState.MPVersion, 0);
    EXPECT_TRUE(ui_.Shown().empty());
    EXPECT_TRUE(trace_.Contains("######### - Execute Button is pressed\n"));
    w.m_bRunning = 0;

    // Unlocked, the button locks without asking.
    w.LockSpeedButton->click();
    EXPECT_EQ(AP_INIState.MPVersion, 1);
    EXPECT_TRUE(w.LockSpeedButton->Down());
    EXPECT_TRUE(ui_.Shown().empty());

    // SORT mode keeps the SYS FW page off when unlocked.
    AP_INIState.ToolMode = 1;
    // With ToolMode 1, unlocking enables page 3 (SORT FW) and leaves page 4 (SYS FW) off, the
    // opposite of MP mode.
    w.LockUI(0);
    EXPECT_TRUE(PagesEnabled(w, {0, 1, 2, 4, 5, 6}));
    EXPECT_FALSE(w.LockSpeedButton->Down());
}

}  // namespace
}  // namespace window_test
