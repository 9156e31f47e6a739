// The Device Setting, SYS FW Setting and SORT FW Setting pages over a MemoryControlStore: the rows
// that are not a general conversion, as one table of cases, and a seeded round trip of every field
// the three pages carry.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "app/control_store.h"
#include "app/settings_passes_pages.h"
#include "app/settings_tables.h"
#include "forms/str_to_int.h"
#include "settings/records.h"
#include "settings/records_guard.h"

namespace {

class DevicePages : public ::testing::Test {
  protected:
    // Puts the items of every row of the Device Setting, SYS FW Setting and SORT FW Setting tables
    // into the store, so the combo boxes have lists to index before any Show or Take.
    DevicePages() {
        for (const auto* rows : {&app::DeviceSettingPageRows(), &app::SysFwPageRows(), &app::SortFwPageRows()}) {
            app::PutTableItems(store_, *rows);
        }
        Show();  // every number edit shows its field
    }
    // Refills the controls from the records in the same page order that Take reads them back. The
    // SYS FW page goes through twice, with false and then with true, around the SORT FW page.
    void Show() {
        app::ShowDevicePage(store_);
        app::ShowRatios(store_);
        app::ShowSysFwPage(store_, false);
        app::ShowSortFwPage(store_);
        app::ShowSysFwPage(store_, true);
    }
    // Reads the controls back into the records. A step that throws forms::ConvertError stops the
    // steps after it, so a refused text in one page leaves the later pages untaken.
    void Take() {
        app::TakeDevicePage(store_);
        app::TakeSysFwFeatures(store_);
        app::TakeSysFwPage(store_, false);
        app::TakeSortFwPage(store_);
        app::TakeSysFwPage(store_, true);
    }
    // Declared before store_, so it is constructed first and destroyed last, around every use of
    // the global records in a test.
    test_support::SettingsRecordsGuard guard_;
    app::MemoryControlStore store_;
};

// The vendor identifier is typed and shown in hexadecimal. "abcd" and "ABCD" both store 0xABCD. A
// blank edit stores 0, and " 7 " stores 7 with its spaces dropped. Showing always gives four
// upper-case digits, so 7 comes back as "0007".
TEST_F(DevicePages, HexadecimalIdentifiersEachWay) {
    struct Case {
        const char* typed;
        std::uint16_t stored;
        const char* shown;
    };
    for (const Case& c : {Case{"abcd", 0xABCD, "ABCD"}, Case{"ABCD", 0xABCD, "ABCD"}, Case{"", 0, "0000"},
                          Case{" 7 ", 7, "0007"}, Case{"7", 7, "0007"}}) {
        store_.SetText("PciVidLabeledEdit", c.typed);
        Take();
        EXPECT_EQ(AP_INIState.VendorID, c.stored) << c.typed;
        Show();
        EXPECT_EQ(store_.Text("PciVidLabeledEdit"), c.shown) << c.typed;
    }
    // What was typed is taken whole or refused: "9x" is not 9, and the record keeps its value.
    for (const char* typed : {"9x", "12G4", "0x12", "zz"}) {
        AP_INIState.VendorID = 0x1234;
        store_.SetText("PciVidLabeledEdit", typed);
        EXPECT_ANY_THROW(Take()) << typed;
        EXPECT_EQ(AP_INIState.VendorID, 0x1234) << typed;
    }
}

// Covers the rows whose controls do not map one to one onto a field: packed speed and LED bytes,
// signed temperatures, light times in hundredths of a second, and a loop total.
TEST_F(DevicePages, SpecialRowsEachWay) {
    // Records to controls.
    AP_INIState.LimitNVMeSpeed = 52;
    // TempDiff is shown as sign and magnitude: 200 is 0x80 | 72, so it shows "-72". MinThermal is
    // two's complement: 200 - 256 gives "-56".
    AP_INIState.TempDiff = 200;
    AP_INIState.MinThermal = 200;
    // 183 is 0xB7. Bits 0-1 hold 3 for Running blinking, bits 2-3 hold 1 for Pass light, bits 4-5
    // hold 3 for Fail blinking, and bit 7 is the enable.
    AP_RDTSet.LED_Feature = 183;
    // Light times count hundredths of a second: 100 shows "1" and 25 shows "0.25".
    AP_RDTSet.RunLightOn_10MilliSec = 100;
    AP_RDTSet.PassLightOn_10MilliSec = 25;
    Show();
    EXPECT_EQ(store_.Text("PCIeGenTypeComboBox"), "");  // the memory store has no current text; by index:
    // LimitNVMeSpeed 52 is 0x34, generation 3 in the high nibble and 4 lanes in the low one. Both
    // are item index 2.
    EXPECT_EQ(store_.ItemIndex("PCIeGenTypeComboBox"), 2);
    EXPECT_EQ(store_.ItemIndex("PCIeLaneTypeComboBox"), 2);
    EXPECT_EQ(store_.Text("TempDiffLabeledEdit"), "-72");
    EXPECT_EQ(store_.Text("MinThermalLabeledEdit"), "-56");
    EXPECT_TRUE(store_.Checked("Running_Blinking_RB"));
    EXPECT_TRUE(store_.Checked("Pass_Light_RB"));
    EXPECT_TRUE(store_.Checked("Fail_Blinking_RB"));
    EXPECT_TRUE(store_.Checked("En_LEDSetting_CB"));
    EXPECT_EQ(store_.Text("Running_LightOn_LabE"), "1");
    EXPECT_EQ(store_.Text("Pass_LightOn_LabE"), "0.25");
    Take();
    EXPECT_EQ(AP_INIState.LimitNVMeSpeed, 52);
    EXPECT_EQ(AP_INIState.TempDiff, 200);
    EXPECT_EQ(AP_INIState.MinThermal, 200);
    EXPECT_EQ(AP_RDTSet.LED_Feature, 183);

    // Controls to records.
    store_.SetItemIndex("PCIeGenTypeComboBox", 0);
    store_.SetItemIndex("PCIeLaneTypeComboBox", 1);
    // "-5" becomes 128 + 5 = 133 as sign and magnitude, and 256 - 5 = 251 as two's complement for
    // MinThermal.
    store_.SetText("TempDiffLabeledEdit", "-5");
    store_.SetText("MinThermalLabeledEdit", "-5");
    store_.SetText("MaxThermalLabeledEdit", "90");
    // NANDTotalTestLoops is derived as the SLC plus the non-SLC loops: 3 + 2 = 5.
    store_.SetText("SLCTestLoop_LE", "3");
    store_.SetText("NonSLCTestLoop_LE", "2");
    // "0.3" becomes 30 hundredths. "1.259" becomes 125, with the third decimal dropped rather than
    // rounded up. A blank edit becomes 0 and shows back as "0".
    store_.SetText("Running_LightOn_LabE", "0.3");
    store_.SetText("Pass_LightOn_LabE", "1.259");
    store_.SetText("Fail_LightOn_LabE", "");
    Take();
    EXPECT_EQ(AP_INIState.LimitNVMeSpeed, 0x12);
    EXPECT_EQ(AP_INIState.TempDiff, 133);
    EXPECT_EQ(AP_INIState.MinThermal, 251);
    EXPECT_EQ(AP_INIState.MaxThermal, 90);
    EXPECT_EQ(AP_RDTSet.NANDTotalTestLoops, 5u);
    EXPECT_EQ(AP_RDTSet.RunLightOn_10MilliSec, 30);
    EXPECT_EQ(AP_RDTSet.PassLightOn_10MilliSec, 125);
    EXPECT_EQ(AP_RDTSet.FailLightOn_10MilliSec, 0);
    Show();
    EXPECT_EQ(store_.Text("TempDiffLabeledEdit"), "-5");
    EXPECT_EQ(store_.Text("MinThermalLabeledEdit"), "-5");
    EXPECT_EQ(store_.Text("Fail_LightOn_LabE"), "0");

    // No speed selected: Gen3 and X4.
    store_.SetItemIndex("PCIeGenTypeComboBox", -1);
    store_.SetItemIndex("PCIeLaneTypeComboBox", -1);
    Take();
    EXPECT_EQ(AP_INIState.LimitNVMeSpeed, 0x34);

    // A light time beyond 16 bits or not a number is a conversion error.
    for (const char* bad : {"655.36", "-1", "x"}) {
        store_.SetText("Fail_LightOff_LabE", bad);
        EXPECT_THROW(Take(), forms::ConvertError) << bad;
    }
}

// A typed value is stored when its field and encoding hold it, and refused otherwise as a text that
// is not a number is (the same error, so every caller stops), with nothing stored and the edit's
// caption, the text and the range in the message; never wrapped to the field's width.
TEST_F(DevicePages, ATypedValueOutsideItsFieldIsRefusedNeverWrapped) {
    // One case per typed text. `field` reads the target record widened to 32 bits, so one-, two-
    // and four-byte fields share a single table.
    struct Case {
        const char* edit;
        const char* typed;
        std::function<std::uint32_t()> field;
        std::uint32_t stored;  // when `refusal` is empty
        const char* refusal;
    };
    const auto tProg = [] { return std::uint32_t{AP_RDTSet.tProgThreshold}; };
    const auto nonSlcTProg = [] { return std::uint32_t{AP_RDTSet.TLCtProgThreshold}; };
    const auto warning = [] { return std::uint32_t{AP_INIState.throttle_lv_mid}; };
    const auto degreeBase = [] { return std::uint32_t{AP_INIState.ThermalDegreeBase}; };
    const auto slcLoops = [] { return AP_RDTSet.NAND_SLCTestLoops; };
    const auto vid = [] { return std::uint32_t{AP_INIState.VendorID}; };
    const auto tempDiff = [] { return std::uint32_t{AP_INIState.TempDiff}; };
    const auto minThermal = [] { return std::uint32_t{AP_INIState.MinThermal}; };
    const auto lightOff = [] { return std::uint32_t{AP_RDTSet.FailLightOff_10MilliSec}; };
    const std::vector<Case> cases = {
        // Decimal, two bytes, one byte, four bytes.
        {"SLC_tproTThre_LE", "65535", tProg, 65535, ""},
        {"SLC_tproTThre_LE", "-1", tProg, 0, "SLC tProg Upper: '-1' is not a value from 0 to 65535"},
        {"NonSLC_tproTThre_LE", "99999", nonSlcTProg, 0, "NonSLC tProg Upper: '99999' is not a value from 0 to 65535"},
        {"ThermalDegreeBaseLabeledEdit", "99999", degreeBase, 0, "Degree Base: '99999' is not a value from 0 to 65535"},
        {"ThrottleLevelMidLabeledEdit", "255", warning, 255, ""},
        {"ThrottleLevelMidLabeledEdit", "-1", warning, 0, "Warning: '-1' is not a value from 0 to 255"},
        {"ThrottleLevelMidLabeledEdit", "256", warning, 0, "Warning: '256' is not a value from 0 to 255"},
        {"SLCTestLoop_LE", "4294967295", slcLoops, 4294967295u, ""},
        {"SLCTestLoop_LE", "4294967296", slcLoops, 0,
         "SLC Test Loop: '4294967296' is not a value from 0 to 4294967295"},
        {"SLCTestLoop_LE", "-1", slcLoops, 0, "SLC Test Loop: '-1' is not a value from 0 to 4294967295"},
        // Hexadecimal identifiers.
        {"PciVidLabeledEdit", "FFFF", vid, 0xFFFF, ""},
        {"PciVidLabeledEdit", "12345", vid, 0, "PCI VID: '12345' is not a value from 0 to FFFF (hexadecimal)"},
        // Sign and magnitude, two's complement.
        {"TempDiffLabeledEdit", "-127", tempDiff, 255, ""},
        {"TempDiffLabeledEdit", "127", tempDiff, 127, ""},
        {"TempDiffLabeledEdit", "-128", tempDiff, 0, "Temp Diff: '-128' is not a value from -127 to 127"},
        {"TempDiffLabeledEdit", "200", tempDiff, 0, "Temp Diff: '200' is not a value from -127 to 127"},
        {"MinThermalLabeledEdit", "-128", minThermal, 128, ""},
        {"MinThermalLabeledEdit", "-129", minThermal, 0, "Min Thermal: '-129' is not a value from -128 to 127"},
        {"MinThermalLabeledEdit", "128", minThermal, 0, "Min Thermal: '128' is not a value from -128 to 127"},
        // Light times.
        {"Fail_LightOff_LabE", "655.35", lightOff, 65535, ""},
        {"Fail_LightOff_LabE", "655.36", lightOff, 0,
         "Off (Sec): '655.36' is not a valid light time (0 to 655.35 seconds)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edit) + " " + c.typed);
        AP_RDTSet.tProgThreshold = AP_RDTSet.TLCtProgThreshold = AP_INIState.ThermalDegreeBase = 30;
        AP_INIState.throttle_lv_mid = AP_INIState.TempDiff = AP_INIState.MinThermal = 30;
        AP_RDTSet.NAND_SLCTestLoops = AP_INIState.VendorID = AP_RDTSet.FailLightOff_10MilliSec = 30;
        // Refills every edit from the records, so no text typed in an earlier case is still in
        // another edit and refused again by this Take.
        Show();
        store_.SetText(c.edit, c.typed);
        std::string error;
        try {
            Take();
        } catch (const forms::ConvertError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.refusal);
        // An empty refusal means the text must have been stored. Otherwise the field must still
        // hold the 30 set above.
        EXPECT_EQ(c.field(), *c.refusal == '\0' ? c.stored : 30u);
    }
    // A text that is not a number keeps the form library's words.
    store_.SetText("SLC_tproTThre_LE", "9x");
    try {
        Take();
        ADD_FAILURE() << "no error";
    } catch (const forms::ConvertError& e) {
        EXPECT_STREQ(e.what(), "'9x' is not a valid integer value");
    }
}

// LED_Feature 0 has no button state to show. Show clears the enable box but leaves the Pass
// buttons as they were, and Take keeps the 0 instead of reading Pass_Dark back.
TEST_F(DevicePages, LedZeroLeavesTheButtons) {
    store_.SetChecked("Pass_Dark_RB", true);
    store_.SetChecked("En_LEDSetting_CB", true);
    AP_RDTSet.LED_Feature = 0;
    Show();
    EXPECT_TRUE(store_.Checked("Pass_Dark_RB"));
    EXPECT_FALSE(store_.Checked("En_LEDSetting_CB"));
    // The buttons cannot show "none": the value is held, not replaced by what they show.
    Take();
    EXPECT_EQ(AP_RDTSet.LED_Feature, 0);
    // Until the operator sets a button.
    store_.SetChecked("Pass_Dark_RB", false);
    // The memory store has no radio groups, so Pass_Dark is cleared by hand. Pass light alone
    // gives 1 at bits 2-3, which is 4.
    store_.SetChecked("Pass_Light_RB", true);
    Take();
    EXPECT_EQ(AP_RDTSet.LED_Feature, 4);
}

TEST_F(DevicePages, DramTypeAndItsSize) {
    const std::uint32_t expected[] = {128, 256, 256, 512, 512, 1024, 1024, 2048};
    for (int i = 0; i < 50; ++i) {
        store_.SetItemIndex("DramTypeComboBox", i);
        Take();
        EXPECT_EQ(AP_INIState.bDramProfile, i);
        std::uint32_t size = 128;
        if (i >= 1 && i <= 48) size = expected[(i - 1) % 8] * ((i - 1) / 8 >= 3 ? 2 : 1);
        EXPECT_EQ(AP_INIState.dwDramSize, size) << i;
    }
    store_.SetItemIndex("DramTypeComboBox", 32);
    Take();
    EXPECT_EQ(AP_INIState.dwDramSize, 4096u);
    EXPECT_EQ(app::DramTypeItems().size(), 50u);
    // The item text has two spaces before the bracket.
    EXPECT_STREQ(app::DramTypeItems()[2], "64M16*2  (DDR3)");
}

TEST_F(DevicePages, SpecialTestCaseByPair) {
    struct Case {
        int on, page;
        std::uint16_t before, after;
    };
    // With EnPagetProgTh 0 or 1, the special test case becomes the check box plus twice the page
    // flag, giving 0, 1, 2 and 3. A page flag of 2 leaves the old 9 untouched.
    for (const Case& c : {Case{0, 0, 9, 0}, Case{1, 0, 9, 1}, Case{0, 1, 9, 2}, Case{1, 1, 9, 3}, Case{1, 2, 9, 9}}) {
        AP_RDTSet.EnPagetProgTh = static_cast<std::uint8_t>(c.page);
        AP_RDTSet.wSpecialTestCase = c.before;
        store_.SetChecked("EntproT_CB", c.on != 0);
        Take();
        EXPECT_EQ(AP_RDTSet.wSpecialTestCase, c.after) << c.on << c.page;
        // Reset before Show to show that Show also derives the value, not only Take.
        AP_RDTSet.wSpecialTestCase = c.before;
        Show();
        EXPECT_EQ(AP_RDTSet.wSpecialTestCase, c.after) << c.on << c.page;
    }
}

TEST_F(DevicePages, EnablingRules) {
    const char* const serial[] = {"MaxSNCheckBox", "MaxSNEdit", "MountTimeCheckBox", "SNTimeStringLabeledEdit"};
    for (const char* name : serial) store_.SetEnabled(name, false);
    // Serial-number controls are disabled for mode 0 and enabled for mode 2.
    AP_INIState.SNInputMode = 0;
    Show();
    for (const char* name : serial) EXPECT_FALSE(store_.Enabled(name)) << name;
    AP_INIState.SNInputMode = 2;
    Show();
    for (const char* name : serial) EXPECT_TRUE(store_.Enabled(name)) << name;
    AP_INIState.SNInputMode = 3;
    Show();  // never disabled by the refill
    for (const char* name : serial) EXPECT_TRUE(store_.Enabled(name)) << name;

    // DRAMless on enables the HMB box. Turning it off and taking disables the box but keeps its
    // check, because DisableHMB stays 1 in the record.
    AP_INIState.EnDRAMless = 1;
    AP_INIState.DisableHMB = 1;
    Show();
    EXPECT_TRUE(store_.Enabled("DisableHMBCheckBox"));
    store_.SetChecked("DRAMlessCheckBox", false);
    Take();
    Show();
    EXPECT_FALSE(store_.Enabled("DisableHMBCheckBox"));
    EXPECT_TRUE(store_.Checked("DisableHMBCheckBox"));
}

// Every field the pages carry survives records -> controls -> records over seeded random records,
// each value within what its control can show.
TEST_F(DevicePages, SeededRoundTrip) {
    // A fixed seed makes any failing round repeat exactly.
    std::mt19937 random(20261211);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::pair<const app::PageRow*, std::uint32_t>> numbers;
        std::vector<std::pair<const app::PageRow*, std::string>> texts;
        for (const auto* rows : {&app::DeviceSettingPageRows(), &app::SysFwPageRows(), &app::SortFwPageRows()}) {
            for (const app::PageRow& row : *rows) {
                // Rows with no field, or that only show a value, have nothing to take back.
                if (row.field.address == nullptr || row.showOnly) continue;
                if (row.conversion == app::Conversion::Text) {
                    // A text holds up to its row's digits, or one less than its field size when no
                    // digits are given. It is filled with random capitals and may be empty.
                    const int limit = row.digits > 0 ? row.digits : static_cast<int>(row.field.size) - 1;
                    std::string text(static_cast<std::size_t>(random() % (limit + 1)), ' ');
                    for (char& ch : text) ch = static_cast<char>('A' + random() % 26);
                    app::WriteTextField(row.field, text);
                    texts.emplace_back(&row, text);
                    continue;
                }
                std::uint32_t value = random();
                // Each value is kept within what its control can hold. Check boxes get 0 or 1,
                // lists get an item index, spin edits stay within low to high, and four-byte
                // decimals are kept to 31 bits.
                switch (row.conversion) {
                    case app::Conversion::CheckBox:
                        value &= 1u;
                        break;
                    case app::Conversion::Index:
                        value %= static_cast<std::uint32_t>(row.items.size());
                        break;
                    case app::Conversion::Decimal:
                        if (row.kind == app::ControlKind::SpinEdit) {
                            value = static_cast<std::uint32_t>(row.low) +
                                    value % static_cast<std::uint32_t>(row.high - row.low + 1);
                        } else if (row.field.size == 4) {
                            value &= 0x7FFFFFFFu;
                        }
                        break;
                    default:
                        break;
                }
                app::WriteField(row.field, value);
                // The expectation is the value read back from the field rather than the 32-bit
                // draw.
                numbers.emplace_back(&row, app::ReadField(row.field));
            }
        }
        // The packed rows are drawn apart from the table. The speed is generation 1 to 4 over
        // lanes 1, 2 or 4. The LED byte holds three 2-bit states from 1 to 3 at shifts 0, 2 and 4,
        // with bit 7 set half the time.
        AP_RDTSet.EnPagetProgTh = static_cast<std::uint8_t>(random() % 2);
        AP_INIState.bDramProfile = static_cast<std::uint8_t>(random() % 50);
        const std::uint8_t gen = static_cast<std::uint8_t>(1 + random() % 4);
        const std::uint8_t lanes[] = {1, 2, 4};
        AP_INIState.LimitNVMeSpeed = static_cast<std::uint8_t>(gen << 4 | lanes[random() % 3]);
        std::uint8_t led = 0;
        for (int shift : {0, 2, 4}) led = static_cast<std::uint8_t>(led | (1 + random() % 3) << shift);
        if (random() % 2 != 0) led |= 0x80;
        AP_RDTSet.LED_Feature = led;
        // Copied now because the records are zeroed before Take.
        const std::uint8_t profile = AP_INIState.bDramProfile, speed = AP_INIState.LimitNVMeSpeed;
        // The memory store knows no radio groups: start with every LED button clear.
        for (const char* state : {"Running", "Pass", "Fail"}) {
            for (const char* look : {"_Light_RB", "_Dark_RB", "_Blinking_RB"})
                store_.SetChecked(std::string(state) + look, false);
        }

        Show();
        // The records are cleared after Show, so every value checked below must come from the
        // controls alone.
        std::memset(&AP_INIState, 0, sizeof AP_INIState);
        std::memset(&AP_RDTSet, 0, sizeof AP_RDTSet);
        std::memset(&AP_FwSet, 0, sizeof AP_FwSet);
        AP_RDTSet.EnPagetProgTh = 1;
        Take();

        for (const auto& [row, value] : numbers) EXPECT_EQ(app::ReadField(row->field), value) << row->name;
        for (const auto& [row, text] : texts) EXPECT_EQ(app::ReadTextField(row->field), text) << row->name;
        EXPECT_EQ(AP_INIState.bDramProfile, profile);
        // The DRAM size is not a control of its own. It is derived again from the profile.
        EXPECT_EQ(AP_INIState.dwDramSize, app::DramSizeOfItem(profile));
        EXPECT_EQ(AP_INIState.LimitNVMeSpeed, speed);
        EXPECT_EQ(AP_RDTSet.LED_Feature, led);
        EXPECT_EQ(AP_RDTSet.NANDTotalTestLoops, AP_RDTSet.NAND_SLCTestLoops + AP_RDTSet.NAND_NonSLCTestLoops);
        EXPECT_EQ(AP_RDTSet.wSpecialTestCase, AP_RDTSet.EntProgTh + 2u);
    }
}

}  // namespace
