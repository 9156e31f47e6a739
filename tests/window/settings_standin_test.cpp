// The settings stand-ins behind the window: the test-item list by tool mode and its ticks, the
// handlers that trace until their pages come, and the watermark window following the main window.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "app/settings_pages.h"
#include "forms/ini_file.h"
#include "support/station_window.h"

namespace window_test {
namespace {

// An empty fixture, so each test here gets the station folder, trace and window helpers of
// StationWindowTest.
class SettingsStandIn : public StationWindowTest {};

// Collects the list texts in row order, so a whole list can be compared with one expected vector.
std::vector<std::string> Entries(TMainForm& w) {
    std::vector<std::string> texts;
    for (int i = 0; i < w.FunCheckListBox->Count(); ++i) texts.push_back(w.FunCheckListBox->ItemText(i).toStdString());
    return texts;
}

TEST_F(SettingsStandIn, TheTestItemListFollowsTheToolModeAndTheTicksSetTheSwitches) {
    // The ini file is written before OpenWindow, so the window builds its list from ToolMode 1 as
    // loaded.
    forms::IniFile settings(station_ / "RIVIDO.ini");
    EXPECT_TRUE(settings.WriteInteger("Setting", "ToolMode", 1));
    EXPECT_TRUE(settings.WriteInteger("TestItems", "EnCheckTemperature", 0));
    EXPECT_TRUE(settings.WriteInteger("TestItems", "EnCheckRDTFW", 0));
    EXPECT_TRUE(settings.WriteInteger("RDT", "RunSortingMode", 0));
    TMainForm& w = OpenWindow();
    EXPECT_EQ(Entries(w), (std::vector<std::string>{"Flash Module", "Bus Interface", "Flash Interface", "Dram Test",
                                                    "Erase Blocks", "Download", "Check RDT FW"}));
    // Row 6 is "Check RDT FW". It is expected ticked with switch 13 on, even though EnCheckRDTFW
    // was written as 0, while switch 12 stays off.
    EXPECT_TRUE(w.FunCheckListBox->Checked(6));
    EXPECT_EQ(AP_INIState.dwItemEnable[13], 1);
    EXPECT_EQ(AP_INIState.dwItemEnable[12], 0);

    // Editing AP_INIState directly changes nothing on screen until UpdateStruct2UI rebuilds the
    // list from it.
    AP_INIState.ToolMode = 0;
    AP_INIState.dwItemEnable[9] = 1;
    w.UpdateStruct2UI();
    EXPECT_EQ(Entries(w), (std::vector<std::string>{"Flash Module", "Bus Interface", "Flash Interface", "Dram Test",
                                                    "Preformat", "Download", "Upload", "R/W Test", "Check Tables"}));
    // Row 6 is now "Upload", ticked because switch 9 was set before the rebuild. The rows map to
    // switches as Preformat 7, Download 8 and Upload 9.
    EXPECT_TRUE(w.FunCheckListBox->Checked(6));

    // In MP mode with Preformat selected, unchecking Download checks it again.
    w.FunCheckListBox->item(5)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(AP_INIState.dwItemEnable[8], 1);
    EXPECT_TRUE(w.FunCheckListBox->Checked(5));
    // Without Preformat, an operator's tick on "Download" sets its switch; a check set by the
    // program does not.
    w.FunCheckListBox->item(4)->setCheckState(Qt::Unchecked);
    w.FunCheckListBox->item(5)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(AP_INIState.dwItemEnable[8], 0);
    w.FunCheckListBox->item(5)->setCheckState(Qt::Checked);
    EXPECT_EQ(AP_INIState.dwItemEnable[8], 1);
    // SetChecked is the program's own change, so switch 8 keeps the 1 left by the tick above.
    w.FunCheckListBox->SetChecked(5, false);
    EXPECT_EQ(AP_INIState.dwItemEnable[8], 1);

    // In SORT mode Download can be unchecked even with Preformat's switch on.
    AP_INIState.dwItemEnable[7] = 1;
    w.SORT->trigger();
    ASSERT_EQ(w.FunCheckListBox->ItemText(5).toStdString(), "Download");
    w.FunCheckListBox->item(5)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(AP_INIState.dwItemEnable[8], 0);
}

TEST_F(SettingsStandIn, DeviceToolButtonsTraceTheirDeviceAndTheWatermarkFollows) {
    InstallBay(BayOfHubs(1, 2));
    TMainForm& w = OpenWindow();
    // The device buttons stay disabled until Enumerate has run.
    EXPECT_FALSE(w.CFTButton[1]->isEnabled());
    Enumerate();
    w.CFTButton[1]->click();
    w.DeviceInfoBitBtn[0]->click();
    // Each traced device number is one more than its button's array index: [1] traces 2 and [0]
    // traces 1.
    EXPECT_TRUE(trace_.Contains("######### - CFTButtonClick 2\n"));
    EXPECT_TRUE(trace_.Contains("######### - DeviceInfoBitBtnClick 1\n"));

    // This subclass records each requested position instead of moving a real window.
    struct Watermark : app::WatermarkWindow {
        void MoveTo(int l, int t) override { moves.push_back({l, t}); }
        std::vector<std::pair<int, int>> moves;
    } watermark;
    app::ScopedWatermarkWindow registered(watermark);
    w.setUpdatesEnabled(false);  // moved and shown, never painted
    w.show();
    w.move(40, 30);
    QApplication::processEvents();
    ASSERT_FALSE(watermark.moves.empty());
    // The watermark should sit 220 pixels right of the window's left edge, at the same top. It is
    // compared with w.x() and w.y() rather than with the values passed to move.
    EXPECT_EQ(watermark.moves.back(), (std::pair<int, int>{w.x() + 220, w.y()}));
    watermark.moves.clear();
    // Location 1 stops the watermark from following, so the next move records nothing.
    AP_INIState.WatermarkLocation = 1;
    w.move(60, 30);
    QApplication::processEvents();
    EXPECT_TRUE(watermark.moves.empty());
}

TEST_F(SettingsStandIn, PagesLoadedIntoTheFrameAreLaidOutAndBound) {
    TMainForm& w = OpenWindow();
    // Control finds a widget of the loaded pages by its object name, and these checks cover both
    // its layout and the values bound into it.
    EXPECT_TRUE(w.Control("LDPCReadEmptyThresholdGroupBox")->isHidden());
    EXPECT_EQ(w.Control("OtherSettingGroupBox")->height(), 82);
    EXPECT_EQ(w.Control("DramTypeLabel")->pos(), QPoint(8, 22));
    EXPECT_EQ(w.Control("DramTypeComboBox")->y(), 44);
    EXPECT_TRUE(w.Control("SwitchECThresholdLabeledEdit")->isHidden());
    EXPECT_EQ(w.Control<QLineEdit>("SNTimeStringLabeledEdit")->text().toStdString(), "1C8D149");
}

}  // namespace
}  // namespace window_test
