// The option handlers and the capacity group on the sample station, offscreen, by objectName.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <array>
#include <functional>

#include "forms/controls.h"
#include "forms/ini_file.h"
#include "settings/records.h"
#include "support/station_window.h"

namespace window_test {
namespace {

// Fixture for the option-handler tests; it adds only the control lookup and uses the window, the
// station folder, the message-box recorder and the trace that StationWindowTest supplies.
class OptionHandlers : public StationWindowTest {
  protected:
    // T defaults to QWidget, so checks that need only isEnabled, x or isHidden can call C("Name")
    // without naming a widget class.
    template <class T = QWidget>
    T* C(const char* name) {
        return Window().Control<T>(name);
    }
};

// Each block starts from the state the previous block left behind, so the three blocks must stay
// in this order.
TEST_F(OptionHandlers, SerialModePureCellsAndDramless) {
    TMainForm& w = OpenWindow();
    // "Barcode" disables and clears Max SN and Mount Time; an automatic mode enables them.
    C<QCheckBox>("MaxSNCheckBox")->setEnabled(true);
    C<QCheckBox>("MaxSNCheckBox")->setChecked(true);
    C<QComboBox>("SNInputComboBox")->setCurrentIndex(3);
    // The handler is called directly, with the combo as its sender, after the index is set.
    w.SNInputComboBoxChange(C("SNInputComboBox"));
    // The combo index is stored in the record as is: index 3 becomes SNInputMode 3.
    EXPECT_EQ(AP_INIState.SNInputMode, 3);
    EXPECT_FALSE(C<QCheckBox>("MaxSNCheckBox")->isChecked());
    EXPECT_FALSE(C("MaxSNEdit")->isEnabled());
    C<QComboBox>("SNInputComboBox")->setCurrentIndex(2);
    w.SNInputComboBoxChange(C("SNInputComboBox"));
    EXPECT_TRUE(C("MountTimeCheckBox")->isEnabled());

    // "Pure TLC" over "Pure SLC".
    C<QCheckBox>("PureSLCCheckBox")->setChecked(true);
    // No handler is called here, so the record only changes if setChecked's signal reaches the
    // handler.
    EXPECT_EQ(AP_INIState.PureSLC, 1);
    C<QCheckBox>("PureTLCCheckBox")->setChecked(true);
    // Pure TLC takes over from Pure SLC: it clears PureSLC and FixSLC_BU, unchecks the SLC box and
    // disables the fixed SLC quantity edit.
    EXPECT_EQ(AP_INIState.PureSLC, 0);
    EXPECT_EQ(AP_INIState.PureTLC, 1);
    EXPECT_EQ(AP_INIState.FixSLC_BU, 0);
    EXPECT_FALSE(C<QCheckBox>("PureSLCCheckBox")->isChecked());
    EXPECT_FALSE(C("FixSlcQntyLabeledEdit")->isEnabled());
    // Pure TLC is unchecked so the DRAM-less block starts with neither pure mode on.
    C<QCheckBox>("PureTLCCheckBox")->setChecked(false);

    // DRAM-less: physical channels 0, 3, 6, 7 shown as CH0 to CH3; back without the space.
    C<QCheckBox>("DRAMlessCheckBox")->setChecked(true);
    // DRAM-less sets the DRAM profile to 0 and locks the DRAM type choice.
    EXPECT_EQ(AP_INIState.EnDRAMless, 1);
    EXPECT_EQ(AP_INIState.bDramProfile, 0);
    EXPECT_FALSE(C("DramTypeComboBox")->isEnabled());
    const char* kept[] = {"CH0GroupBox", "CH3GroupBox", "CH6GroupBox", "CH7GroupBox"};
    for (int i = 0; i < 4; ++i) {
        // The kept boxes are packed 55 pixels apart: x is 35, 90, 145 and 200 for CH0 to CH3.
        EXPECT_EQ(C(kept[i])->x(), 35 + 55 * i) << kept[i];
        EXPECT_EQ(C<QGroupBox>(kept[i])->title().toStdString(), "CH" + std::to_string(i)) << kept[i];
    }
    for (const char* hidden : {"CH1GroupBox", "CH2GroupBox", "CH4GroupBox", "CH5GroupBox"}) {
        EXPECT_TRUE(C(hidden)->isHidden()) << hidden;
    }
    C<QCheckBox>("DRAMlessCheckBox")->setChecked(false);
    // Turning DRAM-less off forces HMB to disabled and greys the box, so the user cannot turn it
    // back on.
    EXPECT_EQ(AP_INIState.DisableHMB, 1);
    EXPECT_TRUE(C<QCheckBox>("DisableHMBCheckBox")->isChecked());
    EXPECT_FALSE(C("DisableHMBCheckBox")->isEnabled());
    // In the full layout each channel sits at 35 + 55 * channel: CH3 is at 35 + 165 = 200, CH6 at
    // 365 and CH7 at 420.
    const int full[] = {35, 200, 365, 420};
    const char* captions[] = {"CH0", "CH3", "CH6", "CH7"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(C(kept[i])->x(), full[i]) << kept[i];
        EXPECT_EQ(C<QGroupBox>(kept[i])->title().toStdString(), captions[i]) << kept[i];
    }
    // CH1 stands for the hidden channels coming back.
    EXPECT_FALSE(C("CH1GroupBox")->isHidden());
}

// Every handler that refills the pages copies them first: a value typed and not yet copied (Max
// Thermal) is in the records and still on its page afterwards. With a page edit that is not a number
// the handler gives its box and stops, its option (record and control) as before the click.
TEST_F(OptionHandlers, AHandlerThatRefillsThePagesKeepsWhatWasTypedOrStopsOnANonNumber) {
    // The default TMC folder is renamed to B and copied to A, so the station has two folders and
    // the TMC folder case has one to switch to.
    fs::rename(station_ / "TMC" / "Default", station_ / "TMC" / "B");
    fs::copy(station_ / "TMC" / "B", station_ / "TMC" / "A", fs::copy_options::recursive);
    // The settings point at B, so B is selected when the window opens and radio button 0 (A) is
    // the other choice.
    ASSERT_TRUE(forms::IniFile(station_ / "RIVIDO.ini").WriteString("Setting", "TMCFolder", "B"));
    TMainForm& w = OpenWindow();
    ASSERT_EQ(w.TMCFolderRadioButton.size(), 2u);
    // The sorting mode case expects to start from mode 0.
    ASSERT_EQ(AP_RDTSet.RunSortingMode, 0);
    auto* sortMode = C<QComboBox>("SortMode_CB");
    auto* dram = C<QComboBox>("DramTypeComboBox");
    const int dramBefore = AP_INIState.bDramProfile;
    // dramOther picks whichever of 13 and 15 is not the current profile, so the click always
    // changes the profile. The state check compares both the record and the combo index with it,
    // so the combo index equals the profile value.
    const int dramOther = dramBefore == 15 ? 13 : 15;
    // setCurrentIndex does not emit activated in Qt, so the lambda emits it to reach the handler
    // the way a user's choice does.
    auto chooseDram = [dram](int index) {
        dram->setCurrentIndex(index);
        emit dram->activated(index);
    };
    auto* vendor = C<QComboBox>("FlashVendorComboBox");
    auto* type = C<QComboBox>("FlashTypeComboBox");
    // The flash name checks in the cases depend on B27B512G, vendor 0 and type 0, being the
    // starting flash.
    ASSERT_EQ(std::string(AP_INIState.FlashUniName), "B27B512G");
    ASSERT_GE(type->count(), 2);
    auto chooseType = [type](int index) {
        type->setCurrentIndex(index);
        emit type->activated(index);
    };
    auto chooseVendor = [vendor](int index) {
        vendor->setCurrentIndex(index);
        emit vendor->activated(index);
    };
    auto box = [this](const char* name) { return C<QCheckBox>(name); };
    using State = std::array<bool, 2>;  // the click's option in the records, on the window
    // click turns the option on, undo puts it back, and state reads both sides. Every case must
    // read {false, false} before its click.
    struct Case {
        const char* name;
        std::function<void()> click, undo;
        std::function<State()> state;
    };
    const std::vector<Case> cases = {
        {"Pure SLC", [&] { box("PureSLCCheckBox")->setChecked(true); },
         [&] { box("PureSLCCheckBox")->setChecked(false); },
         [&] {
             return State{AP_INIState.PureSLC == 1, box("PureSLCCheckBox")->isChecked()};
         }},
        {"Pure TLC", [&] { box("PureTLCCheckBox")->setChecked(true); },
         [&] { box("PureTLCCheckBox")->setChecked(false); },
         [&] {
             return State{AP_INIState.PureTLC == 1, box("PureTLCCheckBox")->isChecked()};
         }},
        {"DRAMless", [&] { box("DRAMlessCheckBox")->setChecked(true); },
         [&] { box("DRAMlessCheckBox")->setChecked(false); },
         [&] {
             return State{AP_INIState.EnDRAMless == 1, box("DRAMlessCheckBox")->isChecked()};
         }},
        {"SORT", [&] { w.SORT->trigger(); }, [&] { w.MPT->trigger(); },
         [&] {
             // SORT and MPT are exclusive actions, so "shown" is true if SORT is checked or MPT is
             // not. Only MPT checked with SORT unchecked reads as off.
             return State{AP_INIState.ToolMode == 1, w.SORT->isChecked() || !w.MPT->isChecked()};
         }},
        {"sorting mode",
         [&] {
             sortMode->setCurrentIndex(1);
             emit sortMode->activated(1);
         },
         [&] {
             sortMode->setCurrentIndex(0);
             emit sortMode->activated(0);
         },
         [&] {
             return State{AP_RDTSet.RunSortingMode == 1, sortMode->currentIndex() == 1};
         }},
        {"DRAM type", [&] { chooseDram(dramOther); }, [&] { chooseDram(dramBefore); },
         [&] {
             return State{AP_INIState.bDramProfile == dramOther, dram->currentIndex() == dramOther};
         }},
        {"flash type", [&] { chooseType(1); }, [&] { chooseType(0); },
         [&] {
             // Type 1 of vendor 0 is B17A512D, and the vendor must stay at 0.
             return State{std::string(AP_INIState.FlashUniName) == "B17A512D",
                          vendor->currentIndex() == 0 && type->currentIndex() == 1};
         }},
        {"flash vendor", [&] { chooseVendor(1); }, [&] { chooseVendor(0); },
         [&] {
             // Changing the vendor resets the type to 0, which names B16A512T.
             return State{std::string(AP_INIState.FlashUniName) == "B16A512T",
                          vendor->currentIndex() == 1 && type->currentIndex() == 0};
         }},
        {"TMC folder", [&] { w.TMCFolderRadioButton[0]->click(); }, [&] { w.TMCFolderRadioButton[1]->click(); },
         [&] {
             return State{std::string(AP_INIState.TMCFolder) == "A", w.TMCFolderRadioButton[0]->isChecked()};
         }},
    };
    auto* thermal = C<QLineEdit>("MaxThermalLabeledEdit");
    // The typed value goes up by one for each case (62, 63, ...), so a value left over from the
    // previous case cannot pass the check.
    int typed = 61;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.state(), (State{false, false}));
        // The thermal edit is filled only on its page, not in the records, until a handler copies
        // the pages.
        thermal->setText(QString::number(++typed));
        c.click();
        EXPECT_EQ(c.state(), (State{true, true}));
        // The handler must have copied the pages before refilling them: the record holds the typed
        // value and the edit still shows it.
        EXPECT_EQ(static_cast<int>(AP_INIState.MaxThermal), typed);
        EXPECT_EQ(thermal->text().toInt(), typed);
        // Undo brings the option back to off, which both the next case's precondition and the
        // second loop's expectation of {false, false} depend on.
        c.undo();
    }

    // The ratios come from the flash, so they show whether a refused flash or vendor choice still
    // changed anything.
    const std::uint16_t reserved = AP_INIState.ResPercentage, defect = AP_INIState.DefPercentage;
    // A page edit that is not an integer makes the page copy fail in every handler.
    C<QLineEdit>("ThermalDegreeBaseLabeledEdit")->setText("9x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is cleared for each case, so the check sees only the boxes this click
        // shows.
        ui_.Clear();
        c.click();
        std::vector<std::string> boxes;
        for (const auto& b : ui_.Shown()) boxes.push_back(b.text);
        // Exactly one box is shown, the integer conversion message for the bad text.
        EXPECT_EQ(boxes, std::vector<std::string>{"'9x' is not a valid integer value"});
        // The refused click leaves the record unchanged and puts the control back.
        EXPECT_EQ(c.state(), (State{false, false}));
        // Nothing derived from the choice either: the ratios are the first flash's.
        EXPECT_EQ(std::string(AP_INIState.FlashUniName), "B27B512G");
        EXPECT_EQ(AP_INIState.ResPercentage, reserved);
        EXPECT_EQ(AP_INIState.DefPercentage, defect);
        // The pages were not refilled, so the bad text is still there.
        EXPECT_EQ(C<QLineEdit>("ThermalDegreeBaseLabeledEdit")->text().toStdString(), "9x");
    }
    // RAID follows the Para file through the refill; its handler, run with "9x" on a page, leaves
    // RAID as it was too.
    auto* raid = box("EnableRaidCheckBox");
    ASSERT_EQ(AP_INIState.EnVD, 0);
    {
        // The blocker stops setChecked from running the handler, so the box can be put in its
        // clicked state before the handler is called by hand below.
        const QSignalBlocker quiet(raid);
        raid->setChecked(true);
    }
    ui_.Clear();
    w.EnableRaidCheckBoxClick(raid);
    // Only the conversion box is shown; RAID stays off in the record and the box is unchecked
    // again.
    ASSERT_EQ(ui_.Shown().size(), 1u);
    EXPECT_EQ(ui_.Shown()[0].text, "'9x' is not a valid integer value");
    EXPECT_EQ(AP_INIState.EnVD, 0);
    EXPECT_FALSE(raid->isChecked());
    EXPECT_EQ(AP_INIState.ResPercentage, reserved);
    // The edit holds a number again after the test.
    C<QLineEdit>("ThermalDegreeBaseLabeledEdit")->setText("30");
}

// "Load INI" of a file whose refill switches RAID (its Para file's) or DRAM-less on runs "Set" once.
TEST_F(OptionHandlers, LoadIniWhoseRefillTogglesAnOptionRunsSetOnce) {
    // toggled points at the record field that the loaded file's refill is expected to switch from
    // 0 to 1.
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        std::uint8_t* toggled;
    };
    // The RAID case names a Para file through ExtParaFile; the DRAM-less case sets the key
    // directly.
    for (const Case& c : {Case{"DeviceSetting", "ExtParaFile", "Para_B27B_VD.ini", &AP_INIState.EnVD},
                          Case{"FwSetting", "EnDRAMless", "1", &AP_INIState.EnDRAMless}}) {
        SCOPED_TRACE(c.key);
        // A new window is opened for each case, so each case starts with the option off.
        TMainForm& w = OpenWindow();
        ASSERT_EQ(*c.toggled, 0);
        const fs::path other = station_ / "other.ini";
        // The file is overwritten because the first case has already left an other.ini.
        fs::copy_file(station_ / "RIVIDO.ini", other, fs::copy_options::overwrite_existing);
        ASSERT_TRUE(forms::IniFile(other).WriteString(c.section, c.key, c.value));
        // The next file dialog answers with this path, so Load INI reads the copy.
        ui_.AnswerFile(other.string());
        // The trace is cleared so the count covers only this load.
        trace_.Clear();
        w.LoadINIButtonClick(C("LoadINIButton"));
        ASSERT_EQ(*c.toggled, 1);
        int sets = 0;
        // Each "Set" writes one line containing "fTotalSize=", so the count of those lines is the
        // number of Set runs.
        for (const std::string& line : trace_.Lines()) sets += line.find("fTotalSize=") != std::string::npos;
        EXPECT_EQ(sets, 1);
        // The window is closed before the next case opens a new one.
        CloseWindow();
    }
}

// The two capacity edits show two decimals, starting from 512.00.
TEST_F(OptionHandlers, CapacityGroupSetRestoreAndEnter) {
    OpenWindow();
    auto* capacity = C<QLineEdit>("IDEMACapacityLabeledEdit");
    EXPECT_EQ(capacity->text().toStdString(), "512.00");
    EXPECT_EQ(C<QLineEdit>("Capacity1024LabeledEdit")->text().toStdString(), "512.00");
    // Enter runs "Set" without reformatting the typed text first.
    capacity->setText("256");
    // returnPressed is emitted by hand, as the edit's Enter would emit it.
    emit capacity->returnPressed();  // the edit's Enter
    // "Set" read "256" as typed; it was not reformatted first.
    EXPECT_FLOAT_EQ(AP_INIState.fIDEMACapacity, 256.0f);
    EXPECT_EQ(C<QLineEdit>("Capacity1024LabeledEdit")->text().toStdString(), "256.00");
    // The refill after Set rewrites the typed text with two decimals.
    EXPECT_EQ(capacity->text().toStdString(), "256.00");  // the refill after "Set"
    // An empty edit and a text that is not a number.
    capacity->setText("");
    // An empty edit gets its own prompt rather than a conversion error.
    C<QPushButton>("CalcIDEMAtoRatioButton")->click();
    capacity->setText("12x");
    C<QPushButton>("CalcIDEMAtoRatioButton")->click();
    // The two boxes are the last two recorded, in the order the clicks showed them.
    ASSERT_GE(ui_.Shown().size(), 2u);
    EXPECT_EQ(ui_.Shown()[ui_.Shown().size() - 2].text, "Please input a IDEMA capacity");
    EXPECT_EQ(ui_.Shown().back().text, "'12x' is not a valid floating point value");
    // "Restore": the geometry's default capacity, then "Set" again.
    C<QPushButton>("RestoreDefaultRatioButton")->click();
    // Restore puts back the geometry's default capacity of 512 and reruns Set, which gives a
    // ResPercentage of 158.
    EXPECT_EQ(AP_INIState.ResPercentage, 158);
    EXPECT_EQ(capacity->text().toStdString(), "512.00");
}

}  // namespace
}  // namespace window_test
