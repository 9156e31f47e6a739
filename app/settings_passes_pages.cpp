/*
 * Carries the device, system-firmware and sort-firmware pages between the records and their
 * controls, adding steps of its own around the general row conversion for values packed into one
 * field. LED_Feature packs three 2-bit states and an enable bit, and LimitNVMeSpeed packs a
 * generation nibble and a lane nibble. The DRAM type sets both a profile and a size. Each Show
 * function marks controls as holding when they cannot show the value, and the matching Take
 * function then leaves that value as it was. Rows converted by another step are skipped in the row
 * loops, so such a field is not converted twice in one pass.
 */
#include "app/settings_passes_pages.h"

#include <cstdio>
#include <cstring>

#include "app/control_store.h"
#include "app/settings_tables.h"
#include "settings/records.h"
#include "transport/trace.h"

namespace app {

namespace {

bool Is(const PageRow& row, const char* name) {
    return std::strcmp(row.name, name) == 0;
}

bool IsRatio(const PageRow& row) {
    return Is(row, "ReservedRatioLabeledEdit") || Is(row, "DefectRatioLabeledEdit");
}

bool InThermal(const PageRow& row) {
    return Is(row, "ThermalGroupBox") || std::strcmp(row.parent, "ThermalGroupBox") == 0;
}

// One LED state: its three buttons stand for the values 1, 2 and 3 of the two bits at shift.
struct LedState {
    const char* light;
    const char* dark;
    const char* blinking;
    int shift;
};

// Running uses bits 0-1, pass bits 2-3 and fail bits 4-5; bit 7 is the enable box, and bit 6 has
// no control.
constexpr LedState kLedStates[] = {
    {"Running_Light_RB", "Running_Dark_RB", "Running_Blinking_RB", 0},
    {"Pass_Light_RB", "Pass_Dark_RB", "Pass_Blinking_RB", 2},
    {"Fail_Light_RB", "Fail_Dark_RB", "Fail_Blinking_RB", 4},
};

// The LED controls: the three states' buttons and the setting's box.
std::vector<const char*> LedControls() {
    std::vector<const char*> names;
    for (const LedState& s : kLedStates) names.insert(names.end(), {s.light, s.dark, s.blinking});
    names.push_back("En_LEDSetting_CB");
    return names;
}

// Each state adds its first checked button's value at its shift, and a state with no button
// checked adds 0. E.g. running dark, pass blinking, fail light and the box checked give 2 + 12 +
// 16 + 128 = 158.
std::uint8_t LedOf(const ControlStore& store) {
    unsigned led = 0;
    for (const LedState& s : kLedStates) {
        const char* buttons[] = {s.light, s.dark, s.blinking};
        for (unsigned v = 0; v < 3; ++v) {
            if (!store.Checked(buttons[v])) continue;
            led += (v + 1) << s.shift;
            break;
        }
    }
    if (store.Checked("En_LEDSetting_CB")) led += 128;
    return static_cast<std::uint8_t>(led);
}

void ShowLed(ControlStore& store) {
    const unsigned led = AP_RDTSet.LED_Feature;
    for (const LedState& s : kLedStates) {
        // A state of 0 checks no button and unchecks none, so those buttons keep whatever they
        // showed.
        switch ((led >> s.shift) & 3u) {
            case 3:
                store.SetChecked(s.blinking, true);
                break;
            case 2:
                store.SetChecked(s.dark, true);
                break;
            case 1:
                store.SetChecked(s.light, true);
                break;
            default:
                break;
        }
    }
    store.SetChecked("En_LEDSetting_CB", (led & 0x80u) != 0);
    // A value the buttons cannot show (a state with none, bit 6) is held until one of them changes.
    const bool whole = LedOf(store) == led;
    // Holding covers all ten controls together: 0x40 reads back from the buttons as 0, so every
    // one of them holds.
    for (const char* name : LedControls()) store.SetHolding(name, !whole);
}

void TakeLed(const ControlStore& store) {
    bool held = true;
    // The value is kept only while every LED control still holds; once any of them no longer
    // holds, the whole field is rebuilt from the buttons.
    for (const char* name : LedControls()) held = held && store.Holding(name);
    if (!held) AP_RDTSet.LED_Feature = LedOf(store);
}

void SpecialTestCase() {
    // Written only when both switches are 0 or 1: on 1 and page 1 give 3, on 0 and page 1 give 2.
    // Otherwise wSpecialTestCase keeps its value.
    const unsigned on = AP_RDTSet.EntProgTh, page = AP_RDTSet.EnPagetProgTh;
    if (on <= 1 && page <= 1) AP_RDTSet.wSpecialTestCase = static_cast<std::uint16_t>(on + 2 * page);
}

// The two nibbles of LimitNVMeSpeed the combo boxes' items stand for.
unsigned GenOfItem(int gen) {
    // Items 0 to 3 stand for generations 1 to 4; anything else, -1 included, gives 3.
    return gen >= 0 && gen <= 3 ? static_cast<unsigned>(gen) + 1 : 3;
}

unsigned LaneOfItem(int lane) {
    // Items 0, 1 and 2 stand for 1, 2 and 4 lanes; anything else gives 4.
    constexpr unsigned kLanes[] = {1, 2, 4};
    return lane >= 0 && lane <= 2 ? kLanes[lane] : 4;
}

void ShowSpeed(ControlStore& store) {
    const unsigned speed = AP_INIState.LimitNVMeSpeed;
    // The high nibble minus 1 is the generation item and the low nibble halved is the lane item,
    // and the hold test uses the item the store actually selected. E.g. 0x34 selects items 2 and
    // 2, which give back 3 and 4; 0x33 selects lane item 1, which gives 2 lanes, so the lane combo
    // holds.
    store.SetItemIndex("PCIeGenTypeComboBox", static_cast<int>(speed >> 4) - 1);
    store.SetItemIndex("PCIeLaneTypeComboBox", static_cast<int>((speed & 0x0Fu) / 2));
    store.SetHolding("PCIeGenTypeComboBox", GenOfItem(store.ItemIndex("PCIeGenTypeComboBox")) != speed >> 4);
    store.SetHolding("PCIeLaneTypeComboBox", LaneOfItem(store.ItemIndex("PCIeLaneTypeComboBox")) != (speed & 0x0Fu));
}

void TakeSpeed(const ControlStore& store) {
    const unsigned speed = AP_INIState.LimitNVMeSpeed;
    // A held combo keeps its nibble from the records while the other nibble comes from its item,
    // so one unshowable half does not block changing the other.
    const unsigned high =
        store.Holding("PCIeGenTypeComboBox") ? speed >> 4 : GenOfItem(store.ItemIndex("PCIeGenTypeComboBox"));
    const unsigned low =
        store.Holding("PCIeLaneTypeComboBox") ? speed & 0x0Fu : LaneOfItem(store.ItemIndex("PCIeLaneTypeComboBox"));
    AP_INIState.LimitNVMeSpeed = static_cast<std::uint8_t>(high << 4 | low);
}

void TakeDramType(const ControlStore& store) {
    if (store.Holding("DramTypeComboBox")) return;  // a DRAM type past the list stays as it is
    const int index = store.ItemIndex("DramTypeComboBox");
    // The item index is stored as the profile itself, and the size is derived from it.
    AP_INIState.bDramProfile = static_cast<std::uint8_t>(index);
    AP_INIState.dwDramSize = DramSizeOfItem(index);
    TraceOut("######### - AP_INIState.bDramProfile is %d, AP_INIState.dwDramSize is %d\n", AP_INIState.bDramProfile,
             static_cast<int>(AP_INIState.dwDramSize));
}

}  // namespace

// Items 1 to 48 come in groups of eight. Depth is 64, 128, 256 or 512 by pairs, width is 16 in the
// first three groups and 32 after, and an odd position doubles the size. E.g. item 12 gives n 11,
// depth 128 and width 16, so 128 * 16 / 8 = 256, doubled to 512. Item 0 and anything past 48 give
// 128.
std::uint32_t DramSizeOfItem(int index) {
    if (index < 1 || index > 48) return 128;
    const int n = index - 1;
    const std::uint32_t depth = 64u << ((n % 8) / 2);
    const std::uint32_t width = n / 8 < 3 ? 16 : 32;
    return depth * width / 8 * (n % 2 == 1 ? 2 : 1);
}

void ShowDevicePage(ControlStore& store) {
    const std::vector<PageRow>& rows = DeviceSettingPageRows();
    for (const PageRow& row : rows) {
        // The ratios are shown by ShowRatios from the flash group, and the Para file row is shown
        // after the DRAM type.
        if (IsRatio(row) || Is(row, "ParaIniFileLabeledEdit")) continue;
        RowToControl(store, row);
    }
    // SN input modes 1 and 2 enable the four serial-number controls; other modes leave their
    // enabled state as it was.
    if (AP_INIState.SNInputMode == 1 || AP_INIState.SNInputMode == 2) {
        for (const char* name : {"MaxSNCheckBox", "MaxSNEdit", "MountTimeCheckBox", "SNTimeStringLabeledEdit"}) {
            store.SetEnabled(name, true);
        }
    }
    store.SetItemIndex("DramTypeComboBox", AP_INIState.bDramProfile);
    // A profile the list cannot select leaves the store's index different from it, and the combo
    // then holds.
    store.SetHolding("DramTypeComboBox", store.ItemIndex("DramTypeComboBox") != AP_INIState.bDramProfile);
    RowToControl(store, RowNamed(rows, "ParaIniFileLabeledEdit"));
}

void ShowRatios(ControlStore& store) {
    const std::vector<PageRow>& rows = DeviceSettingPageRows();
    RowToControl(store, RowNamed(rows, "ReservedRatioLabeledEdit"));
    RowToControl(store, RowNamed(rows, "DefectRatioLabeledEdit"));
    char text[64];
    // Two decimals in a field at least four characters wide, so 1.5 shows as "1.50".
    std::snprintf(text, sizeof text, "%4.2f", static_cast<double>(AP_INIState.fIDEMACapacity));
    store.SetText("IDEMACapacityLabeledEdit", text);
}

void ShowSysFwPage(ControlStore& store, bool thermal) {
    for (const PageRow& row : SysFwPageRows()) {
        // thermal selects either ThermalGroupBox and its children or all the other rows; the DRAM
        // type is left to the device page.
        if (InThermal(row) != thermal || Is(row, "DramTypeComboBox")) continue;
        // The speed combos get their items and holding before their own row conversion runs.
        if (Is(row, "PCIeGenTypeComboBox")) ShowSpeed(store);
        RowToControl(store, row);
    }
    // The HMB box is enabled only while the DRAMless box is checked, as the records have just set
    // it.
    if (!thermal) store.SetEnabled("DisableHMBCheckBox", store.Checked("DRAMlessCheckBox"));
}

void ShowSortFwPage(ControlStore& store) {
    for (const PageRow& row : SortFwPageRows()) {
        // The LED buttons get their values and holding before the enable box's own row conversion.
        if (Is(row, "En_LEDSetting_CB")) ShowLed(store);
        RowToControl(store, row);
        // After the switch row is shown, wSpecialTestCase is recomputed from the records, so even
        // the show pass can change that record.
        if (Is(row, "EntproT_CB")) SpecialTestCase();
    }
}

void TakeDevicePage(const ControlStore& store) {
    for (const PageRow& row : DeviceSettingPageRows()) {
        // The ratio edits are taken by TakeSysFwFeatures instead.
        if (!IsRatio(row)) ControlToRow(store, row);
    }
    TakeDramType(store);
}

void TakeSysFwFeatures(const ControlStore& store) {
    for (const PageRow& row : SysFwPageRows()) {
        // Only the check boxes outside the thermal group are taken here; TakeSysFwPage(false)
        // skips them, so each is taken once.
        if (!InThermal(row) && row.conversion == Conversion::CheckBox) ControlToRow(store, row);
    }
    const std::vector<PageRow>& rows = DeviceSettingPageRows();
    ControlToRow(store, RowNamed(rows, "ReservedRatioLabeledEdit"));
    ControlToRow(store, RowNamed(rows, "DefectRatioLabeledEdit"));
}

void TakeSysFwPage(const ControlStore& store, bool thermal) {
    for (const PageRow& row : SysFwPageRows()) {
        if (InThermal(row) != thermal || Is(row, "DramTypeComboBox")) continue;
        if (!thermal && row.conversion == Conversion::CheckBox) continue;
        if (Is(row, "PCIeGenTypeComboBox")) TakeSpeed(store);
        ControlToRow(store, row);
    }
}

void TakeSortFwPage(const ControlStore& store) {
    for (const PageRow& row : SortFwPageRows()) {
        if (Is(row, "En_LEDSetting_CB")) TakeLed(store);
        ControlToRow(store, row);
        if (Is(row, "NonSLCTestLoop_LE")) {
            // The total is recomputed from both loop counts in the records once the second count
            // has been taken.
            AP_RDTSet.NANDTotalTestLoops = AP_RDTSet.NAND_SLCTestLoops + AP_RDTSet.NAND_NonSLCTestLoops;
        }
        // As in the show pass, the combined case follows the switches just taken.
        if (Is(row, "EntproT_CB")) SpecialTestCase();
    }
}

}  // namespace app
