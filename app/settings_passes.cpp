/*
 * Moves the settings between the global records (AP_INIState, AP_FlashSet, AP_RDTSet, AP_FwSet)
 * and the page controls through a ControlStore, with a SettingsWindow for menus, page enabling and
 * handlers. UpdateStruct2UI runs its steps from the tool mode down to the thermal part of the
 * system-firmware page. UpdateUI2Struct reads the tool mode from the menus, takes each page back,
 * and ends by loading the Para file and refreshing the global parameters. Fields that need only
 * the general row conversion go through RowToControl and ControlToRow. The steps here handle what
 * a single row cannot, and mark a control as holding when it cannot show a record's value, so the
 * take pass leaves that value alone.
 */
#include "app/settings_passes.h"

#include <cstdio>
#include <cstring>

#include "app/control_store.h"
#include "app/die_map_controls.h"
#include "app/mp_item_table.h"
#include "app/settings_passes_pages.h"
#include "app/settings_tables.h"
#include "procedures/V_Proc_GdpParam.h"
#include "settings/die_remap.h"
#include "settings/flash_list.h"
#include "settings/records.h"
#include "transport/trace.h"

namespace app {

namespace {

// Display names indexed by the AP_FlashSet codes; FromTable turns a code past a table's end into
// its decimal number.
constexpr const char* kFlashTypes[] = {"SLC", "MLC", "TLC", "QLC"};
constexpr const char* kLdpcModes[] = {"N/A", "Rate 1", "Rate 2", "Rate 3", "Rate 4"};
constexpr const char* kInterfaces[] = {"Legacy",
                                       "Toggle 2.0",
                                       "ONFI 2.X",
                                       "Legacy to Toggle 1.0",
                                       "Legacy (Dual)",
                                       "Legacy to Toggle 1.0 (Dual)",
                                       "Toggle 2.0 (Dual)",
                                       "Toggle 1.0",
                                       "ONFI 3.0",
                                       "Legacy to Toggle 2.0",
                                       "ONFI 4.0"};
// The clocks in the order of ClockComboBox's items; ClockOfItem and ItemOfClock map between the
// two, so this table and the combo's items must change together.
constexpr std::uint16_t kClocks[] = {33, 100, 200, 266, 333, 400};

// Looks a code up in a table of N texts: code 2 in kFlashTypes gives "TLC", code 6 (past N = 4)
// gives "6".
template <std::size_t N>
std::string FromTable(const char* const (&table)[N], std::uint8_t code) {
    return code < N ? table[code] : std::to_string(code);
}

// The pre-format flags in the order of PFormatRadioGroup's items.
std::uint8_t* const kPreformatFlags[] = {&AP_INIState.EnFactoryBad, &AP_INIState.EnInheritFW,
                                         &AP_INIState.EnEraseSearch, &AP_INIState.EnInheritRDT,
                                         &AP_INIState.EnAutoInherit};

// Linear search by exact name; a name not in the table gives one shared row with an empty name and
// Label kind instead of failing.
const PageRow& Row(const std::vector<PageRow>& rows, const char* name) {
    for (const PageRow& r : rows) {
        if (std::strcmp(r.name, name) == 0) return r;
    }
    static const PageRow kNone{"", ControlKind::Label};
    return kNone;
}

// The name field may fill its whole array with no terminator, so the copy is bounded by the array
// size.
std::string FlashUniName() {
    return std::string(AP_INIState.FlashUniName, ::strnlen(AP_INIState.FlashUniName, sizeof AP_INIState.FlashUniName));
}

// Only modes 0 (MP) and 1 (SORT) are shown; any other value leaves the menus, the label and the
// pages as they were. Page 3 is enabled only in MP mode and page 4 only in SORT mode.
void ShowToolMode(ControlStore& store, SettingsWindow& window) {
    const int mode = AP_INIState.ToolMode;
    if (mode != 0 && mode != 1) return;
    window.SetMenuChecked("MPT", mode == 0);
    window.SetMenuChecked("SORT", mode == 1);
    store.SetText("ToolModeLabel", mode == 0 ? "MP" : "SORT");
    window.SetPageEnabled(3, mode == 0);
    window.SetPageEnabled(4, mode == 1);
}

// Each menu pair is set before its click handler runs, so the handler sees the checked item; a
// DevicePanelStyle or WindowSizeMode other than 0 or 1 touches neither its pair nor its handler.
void ShowLayouts(SettingsWindow& window) {
    if (AP_INIState.DevicePanelStyle == 1) {
        window.SetMenuChecked("BlockLayout", true);
        window.SetMenuChecked("ListLayout", false);
        window.BlockLayoutClick();
    } else if (AP_INIState.DevicePanelStyle == 0) {
        window.SetMenuChecked("BlockLayout", false);
        window.SetMenuChecked("ListLayout", true);
        window.ListLayoutClick();
    }
    if (AP_INIState.WindowSizeMode == 0) {
        window.SetMenuChecked("Full", true);
        window.SetMenuChecked("Partial", false);
        window.FullClick();
    } else if (AP_INIState.WindowSizeMode == 1) {
        window.SetMenuChecked("Full", false);
        window.SetMenuChecked("Partial", true);
        window.PartialClick();
    }
}

// The test-item list by tool mode; in SORT mode the sorting entry of the run mode is switched on.
void ShowTestItemList(ControlStore& store) {
    // enable is the records' own array, so the sorting-mode step below writes into AP_INIState
    // even though the pages are only being shown.
    std::int32_t* enable = AP_INIState.dwItemEnable;
    const bool mp = AP_INIState.ToolMode == 0;
    const bool sort = AP_INIState.ToolMode == 1;
    using namespace test_items;
    // Fixed items come first, then the mode-dependent and optional ones in this order; e.g. MP
    // mode with upload and the last three items disabled lists FlashModule, BusInterface,
    // FlashInterface, DramTest, Preformat, Download, RWTest and CheckTables.
    std::vector<int> ids = {kFlashModule, kBusInterface, kFlashInterface, kDramTest};
    if (mp) ids.push_back(kPreformat);
    if (sort) ids.push_back(kEraseBlocks);
    ids.push_back(kDownload);
    if (enable[kUpload] != 0) ids.push_back(kUpload);
    if (mp) {
        ids.push_back(kRWTest);
        ids.push_back(kCheckTables);
    }
    // In SORT mode, RunSortingMode 0 lists the RDT firmware check and 1 the sorting connection,
    // and exactly one of the two enables is set to match; any other mode or value adds neither and
    // leaves both enables as they were.
    if (sort && AP_RDTSet.RunSortingMode == 0) {
        ids.push_back(kCheckRdtFw);
        enable[kCheckRdtFw] = 1;
        enable[kSortConnection] = 0;
    }
    if (sort && AP_RDTSet.RunSortingMode == 1) {
        ids.push_back(kSortConnection);
        enable[kCheckRdtFw] = 0;
        enable[kSortConnection] = 1;
    }
    if (enable[kSetMaxLBA] != 0) ids.push_back(kSetMaxLBA);
    if (enable[kModifyDeviceInfo] != 0) ids.push_back(kModifyDeviceInfo);
    if (enable[kCheckTemperature] != 0) ids.push_back(kCheckTemperature);
    std::vector<std::string> names;
    for (int id : ids) names.emplace_back(g_MPItemTable[id].sItemName);
    store.SetItems("FunCheckListBox", names);
    // Each item's check is found again through its name, so an item whose name FindTestItem does
    // not resolve to an index above 0 shows unchecked.
    for (std::size_t i = 0; i < names.size(); ++i) {
        const int id = FindTestItem(names[i]);
        store.SetItemChecked("FunCheckListBox", static_cast<int>(i), id > 0 && enable[id] != 0);
    }
}

void ShowTestItemOptions(ControlStore& store) {
    const std::vector<PageRow>& rows = TestItemsPageRows();
    for (const PageRow& row : rows) {
        // The group shows the first set flag in the order of kPreformatFlags; with none set, its
        // selection stays as the store had it.
        if (std::strcmp(row.name, "PFormatRadioGroup") == 0) {
            for (int i = 0; i < 5; ++i) {
                if (*kPreformatFlags[i] == 0) continue;
                store.SetItemIndex(row.name, i);
                break;
            }
            // Flags the one choice cannot show (two set, a value other than 1, none with a choice
            // shown) are held.
            const int index = store.ItemIndex(row.name);
            // The flags are whole only when the selected item's flag is exactly 1 and every other
            // is 0; e.g. flags 0,1,1,0,0 select item 1, but flag 2 being 1 makes the group hold.
            bool whole = true;
            for (int i = 0; i < 5; ++i) whole = whole && *kPreformatFlags[i] == (index == i ? 1 : 0);
            store.SetHolding(row.name, !whole);
            continue;
        }
        RowToControl(store, row);
    }
    // The NAND time check exists only in SORT mode. There the erase group replaces the pre-format
    // group and is moved to its left edge, so it takes the same place.
    store.SetVisible("CheckNANDTimeCheckBox", AP_INIState.ToolMode == 1);
    if (AP_INIState.ToolMode == 0) {
        store.SetVisible("PFormatRadioGroup", true);
        store.SetVisible("InheritSort_CB", true);
        store.SetVisible("EraseAllRadioGroup", false);
    } else if (AP_INIState.ToolMode == 1) {
        store.SetVisible("PFormatRadioGroup", false);
        store.SetVisible("InheritSort_CB", false);
        store.SetVisible("EraseAllRadioGroup", true);
        store.SetLeft("EraseAllRadioGroup", store.Left("PFormatRadioGroup"));
    }
}

void TakeTestItemOptions(const ControlStore& store) {
    for (const PageRow& row : TestItemsPageRows()) {
        if (std::strcmp(row.name, "PFormatRadioGroup") == 0) {
            // A held group writes nothing. Otherwise the selected index sets exactly one flag to 1
            // and the other four to 0, and an index of -1 clears all five.
            if (store.Holding(row.name)) continue;
            const int index = store.ItemIndex(row.name);
            for (int i = 0; i < 5; ++i) *kPreformatFlags[i] = index == i ? 1 : 0;
            continue;
        }
        ControlToRow(store, row);
    }
}

}  // namespace

void ShowFlashChoice(ControlStore& store, int vendors) {
    std::vector<std::string> names;
    // Names are bounded by both the listed vendor count and kFlashVendorMax, and each is read up
    // to at most kFlashVendorNameSize characters.
    for (int v = 0; v < vendors && v < static_cast<int>(kFlashVendorMax); ++v) {
        names.emplace_back(g_FlashVendorName[v], ::strnlen(g_FlashVendorName[v], kFlashVendorNameSize));
    }
    store.SetItems("FlashVendorComboBox", names);
    const int record = FindFlashIndex(FlashUniName().c_str());
    int vendor = -1;
    // The vendor is the last one whose first record is at or below the found record, so
    // g_FlashVendorStart is read as ascending; e.g. starts 0, 12, 30 with record 15 give vendor 1
    // and part 15 - 12 = 3.
    for (int v = 0; v < static_cast<int>(names.size()); ++v) {
        if (g_FlashVendorStart[v] <= record) vendor = v;
    }
    if (vendor >= 0) {
        store.SetItemIndex("FlashVendorComboBox", vendor);
        // The part list must hold this vendor's parts before the part's index within it is
        // selected.
        FillFlashTypeList(store, true);
        store.SetItemIndex("FlashTypeComboBox", record - g_FlashVendorStart[vendor]);
    } else {
        store.SetItems("FlashTypeComboBox", {});
    }
    // A name the flash list does not have shows its first part: the name is held, not replaced.
    const FlashRecord_t& shown = g_FlashRecord[record];
    // The name is compared with the record actually shown, so a name the list lacks makes the part
    // list hold, and TakeFlashChoice then leaves FlashUniName untouched.
    store.SetHolding(
        "FlashTypeComboBox",
        FlashUniName() != std::string(shown.FlashUniName, ::strnlen(shown.FlashUniName, sizeof shown.FlashUniName)));
}

namespace {

void ShowFlashGroup(ControlStore& store, SettingsWindow& window) {
    // The flash choice comes first and reads FlashUniName from the records, not from the edits
    // filled below.
    ShowFlashChoice(store, window.FlashVendorCount());
    store.SetText("ChannelLabeledEdit", std::to_string(AP_INIState.Channel));
    store.SetText("BankLabeledEdit", std::to_string(AP_INIState.Bank));
    store.SetText("PlaneLabeledEdit", std::to_string(AP_FlashSet.ucPlanes));
    const AP_FlashSet_t& f = AP_FlashSet;
    // The memo shows wPageSize multiplied by 1024 (16 shows as 16384) and the three codes through
    // the display tables.
    store.SetText("FlashInfoMemo",
                  "Type: " + FlashTypeText(f.ucFlashType) + ", Die/CE: " + std::to_string(f.ucDiePerCE) +
                      "\nTotal Block: " + std::to_string(f.wBlocks) + ", Block Page: " + std::to_string(f.wPages) +
                      "\nPage Size: " + std::to_string(static_cast<unsigned>(f.wPageSize) * 1024u) + "\nLDPC Mode: " +
                      LdpcModeText(f.ucLdpcMode) + "\nFlash Interface: " + FlashInterfaceText(f.ucFlashInterface));
    ShowRatios(store);
    // A clock not in kClocks selects item 0, whose 33 differs from it, so the combo holds: 150
    // shows as 33 and stays 150 when taken.
    store.SetItemIndex("ClockComboBox", ItemOfClock(AP_INIState.Clock));
    store.SetHolding("ClockComboBox", ClockOfItem(store.ItemIndex("ClockComboBox")) != AP_INIState.Clock);
    // The TMC items must be in place before the row's index conversion selects one of them, and
    // the change handler runs last so it sees the selected profile.
    store.SetItems("TMCComboBox", window.TmcSections(f.ucFlashInterface, AP_INIState.Clock));
    RowToControl(store, Row(MainPageRows(), "TMCComboBox"));
    window.TMCComboBoxChange();
}

void TakeFlashChoice(const ControlStore& store, SettingsWindow& window) {
    if (store.Holding("FlashTypeComboBox")) return;  // a name the flash list does not have stays
    const int vendor = store.ItemIndex("FlashVendorComboBox");
    const int part = store.ItemIndex("FlashTypeComboBox");
    const int vendors = window.FlashVendorCount();
    // A part is valid only if its record lies before the next vendor's first record, so
    // g_FlashVendorStart is read at vendor + 1 for each listed vendor.
    if (vendor < 0 || vendor >= vendors || vendor >= static_cast<int>(kFlashVendorMax) || part < 0 ||
        g_FlashVendorStart[vendor] + part >= g_FlashVendorStart[vendor + 1]) {
        TraceOut("######### - UpdateUI2Struct - no flash part selected, FlashUniName stays %s\n",
                 FlashUniName().c_str());
        return;
    }
    const FlashRecord_t& r = g_FlashRecord[g_FlashVendorStart[vendor] + part];
    // The field is zeroed first and at most one byte less than its size is copied, so the stored
    // name always ends in a terminator.
    const std::size_t n = ::strnlen(r.FlashUniName, sizeof AP_INIState.FlashUniName - 1);
    std::memset(AP_INIState.FlashUniName, 0, sizeof AP_INIState.FlashUniName);
    std::memcpy(AP_INIState.FlashUniName, r.FlashUniName, n);
}

}  // namespace

std::string FlashTypeText(std::uint8_t code) {
    return FromTable(kFlashTypes, code);
}
std::string LdpcModeText(std::uint8_t code) {
    return FromTable(kLdpcModes, code);
}
std::string FlashInterfaceText(std::uint8_t code) {
    return FromTable(kInterfaces, code);
}

// Items 0 to 5 are the six table clocks; -1 (no selection) and anything past 5 give 33, the first.
std::uint16_t ClockOfItem(int index) {
    return index >= 0 && index < 6 ? kClocks[index] : 33;
}

// A clock not in the table maps to item 0; ShowFlashGroup relies on this to find a clock it must
// hold.
int ItemOfClock(std::uint16_t clock) {
    for (int i = 0; i < 6; ++i) {
        if (kClocks[i] == clock) return i;
    }
    return 0;
}

// Each number is zero-padded to its width: interface 2, clock 200 and profile 1 give
// "TIMING_SETTING_TYPE_0220001"; a wider number prints in full and lengthens the name.
std::string TimingSectionName(unsigned flashInterface, unsigned clock, unsigned profile) {
    char name[64];
    std::snprintf(name, sizeof name, "TIMING_SETTING_TYPE_%02u%03u%02u", flashInterface, clock, profile);
    return name;
}

bool FillFlashTypeList(ControlStore& store, bool first) {
    // The list is cleared before the vendor check, so a missing vendor leaves it empty instead of
    // showing the previous vendor's parts.
    store.SetItems("FlashTypeComboBox", {});
    const int vendor = store.ItemIndex("FlashVendorComboBox");
    if (vendor < 0 || vendor >= static_cast<int>(kFlashVendorMax)) return false;
    std::vector<std::string> items;
    // The range is also capped at kFlashRecordMax, so a vendor start at or past the records' end
    // gives an empty list.
    for (int r = g_FlashVendorStart[vendor];
         r < g_FlashVendorStart[vendor + 1] && r < static_cast<int>(kFlashRecordMax); ++r) {
        const FlashRecord_t& rec = g_FlashRecord[r];
        // Each item reads "<name>  /  <full name> (<CE count>CE)", both names bounded by their
        // arrays.
        items.push_back(std::string(rec.FlashUniName, ::strnlen(rec.FlashUniName, sizeof rec.FlashUniName)) + "  /  " +
                        std::string(rec.sFlashFullName, ::strnlen(rec.sFlashFullName, sizeof rec.sFlashFullName)) +
                        " (" + std::to_string(rec.ucCE) + "CE)");
    }
    store.SetItems("FlashTypeComboBox", items);
    // first selects the vendor's first part, for a freshly chosen vendor; otherwise
    // g_FlashTypeIndex is selected again.
    store.SetItemIndex("FlashTypeComboBox", first ? 0 : g_FlashTypeIndex);
    return true;
}

void UpdateStruct2UI(ControlStore& store, SettingsWindow& window) {
    TraceOut("######### - UpdateStruct2UI\n");
    ShowToolMode(store, window);
    if (AP_INIState.MPVersion != 0) window.LockUI(1);
    ShowLayouts(window);
    ShowTestItemList(store);
    ShowTestItemOptions(store);
    ShowDevicePage(store);
    ShowFlashGroup(store, window);
    // The die map is taken back from its controls right after it is shown, so during a show pass
    // the die-remap records are rewritten from what the controls show.
    ProcessDieRemapStruct2UI(store);
    ProcessDieRemapUI2Struct(store);
    // The system-firmware page is shown in two halves: the rows outside the thermal group before
    // the sort-firmware page, the thermal rows after it. UpdateUI2Struct takes them in the same
    // order.
    ShowSysFwPage(store, false);
    ShowSortFwPage(store);
    ShowSysFwPage(store, true);
}

void UpdateUI2Struct(ControlStore& store, SettingsWindow& window) {
    TraceOut("######### - UpdateUI2Struct\n");
    // With neither menu item checked, the mode becomes 0 (MP); it is stored before any page is
    // taken.
    AP_INIState.ToolMode = window.MenuChecked("MPT") ? 0 : window.MenuChecked("SORT") ? 1 : 0;
    TakeDevicePage(store);
    // The flash choice, the TMC row and the clock are taken after the device page; a held clock
    // combo leaves AP_INIState.Clock as it was.
    TakeFlashChoice(store, window);
    ControlToRow(store, Row(MainPageRows(), "TMCComboBox"));
    if (!store.Holding("ClockComboBox")) AP_INIState.Clock = ClockOfItem(store.ItemIndex("ClockComboBox"));
    // While g_bAutoDetecting is nonzero, the die map in the records is not overwritten from the
    // controls.
    if (g_bAutoDetecting == 0) ProcessDieRemapUI2Struct(store);
    TakeTestItemOptions(store);
    // The system-firmware check boxes and the ratio edits are taken before the die remap for the
    // flash runs, and TakeSysFwPage(false) later skips those same check boxes.
    TakeSysFwFeatures(store);
    // The remap's messages reach the operator through the window's message box.
    ProcessDieRemapForFlash([&window](const char* text) { window.ShowMessage(text); });
    TakeSysFwPage(store, false);
    TakeSortFwPage(store);
    TakeSysFwPage(store, true);
    // The Para file is loaded and the global parameters refreshed only after every page has been
    // taken, so both work from the new records.
    window.LoadParaFile();
    window.ChangeGlobalParameter();
}

}  // namespace app
