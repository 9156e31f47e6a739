// The two settings passes without a display: the Main Page and Test Items rows over a
// MemoryControlStore, the window's part recorded by a fake.
#include "app/settings_passes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "app/control_store.h"
#include "app/settings_tables.h"
#include "app/tmc_sections.h"
#include "forms/str_to_int.h"
#include "procedures/V_Proc_GdpParam.h"
#include "settings/flash_list.h"
#include "settings/records.h"
#include "settings/records_guard.h"

namespace {

// Stands in for the window by logging each action's name into `calls` in call order and keeping
// menu checks and page enables in maps, so a test can read back what a pass asked of the window.
class FakeWindow : public app::SettingsWindow {
  public:
    // A menu item that was never set reads as unchecked, so a false result cannot tell "cleared by
    // the pass" from "never touched".
    bool MenuChecked(const std::string& item) const override {
        const auto it = menu.find(item);
        return it != menu.end() && it->second;
    }
    void SetMenuChecked(const std::string& item, bool checked) override { menu[item] = checked; }
    void SetPageEnabled(int page, bool enabled) override { pages[page] = enabled; }
    void LockUI(int lock) override { calls += "LockUI(" + std::to_string(lock) + ") "; }
    void ListLayoutClick() override { calls += "List "; }
    void BlockLayoutClick() override { calls += "Block "; }
    void FullClick() override { calls += "Full "; }
    void PartialClick() override { calls += "Partial "; }
    int FlashVendorCount() const override { return vendors; }
    // Both arguments are ignored; whatever the test put in `sections` becomes the list the pass
    // loads into TMCComboBox.
    std::vector<std::string> TmcSections(std::uint8_t, std::uint16_t) override { return sections; }
    void TMCComboBoxChange() override { calls += "TMC "; }
    void LoadParaFile() override { calls += "Para "; }
    void ChangeGlobalParameter() override { calls += "Change "; }
    void ShowMessage(const std::string& text) override { calls += "Message(" + text + ") "; }

    std::map<std::string, bool> menu;
    std::map<int, bool> pages;
    std::string calls;
    int vendors = 0;
    std::vector<std::string> sections;
};

// Each test runs against a small catalog that replaces the start of the global flash tables, and
// the destructor puts the saved tables back for later tests.
class SettingsPasses : public ::testing::Test {
  protected:
    SettingsPasses() {
        // The copies must be taken before the writes below, and the buffers have the same declared
        // sizes as the globals, so sizeof covers the whole table.
        std::copy(std::begin(g_FlashRecord), std::end(g_FlashRecord), records_);
        std::memcpy(starts_, g_FlashVendorStart, sizeof starts_);
        std::memcpy(names_, g_FlashVendorName, sizeof names_);
        // Loads the Main Page and Test Items rows into store_ before any pass reads or writes a
        // control.
        app::PutTableItems(store_, app::MainPageRows());
        app::PutTableItems(store_, app::TestItemsPageRows());
        // Two vendors: A with parts P0 and P1, B with P2.
        for (int r = 0; r < 3; ++r) {
            g_FlashRecord[r] = FlashRecord_t{};
            // The buffer sizes 10 and 32 bound the writes to each name field; ucCE 2 is what later
            // shows as "(2CE)" in the part list.
            std::snprintf(g_FlashRecord[r].FlashUniName, 10, "P%c", static_cast<char>('0' + r));
            std::snprintf(g_FlashRecord[r].sFlashFullName, 32, "Full%c", static_cast<char>('0' + r));
            g_FlashRecord[r].ucCE = 2;
        }
        std::strcpy(g_FlashVendorName[0], "A");
        std::strcpy(g_FlashVendorName[1], "B");
        // A vendor's parts run from its start to the next vendor's start: A owns records 0 and 1,
        // B owns record 2, and the third entry closes B's range.
        g_FlashVendorStart[0] = 0;
        g_FlashVendorStart[1] = 2;
        g_FlashVendorStart[2] = 3;
        window_.vendors = 2;
        // P1 is the second part of vendor A, which is why a plain pass selects item 1 in
        // FlashTypeComboBox.
        std::strcpy(AP_INIState.FlashUniName, "P1");
    }
    ~SettingsPasses() override {
        std::copy(std::begin(records_), std::end(records_), g_FlashRecord);
        std::memcpy(g_FlashVendorStart, starts_, sizeof starts_);
        std::memcpy(g_FlashVendorName, names_, sizeof names_);
        // Cleared here because ControlsToRecords leaves it at 1.
        g_bAutoDetecting = 0;
    }
    std::vector<std::string> Items() const { return store_.Items("FunCheckListBox"); }

    test_support::SettingsRecordsGuard guard_;
    app::MemoryControlStore store_;
    FakeWindow window_;

  private:
    FlashRecord_t records_[kFlashRecordMax];
    std::int32_t starts_[kFlashVendorMax + 1];
    char names_[kFlashVendorMax][kFlashVendorNameSize];
};

// Each case starts from reset records, part P1, a fresh window and the same three TMC sections,
// then runs its setup, one records-to-controls pass and its checks.
TEST_F(SettingsPasses, RecordsToControlsAndBack) {
    struct Case {
        const char* what;
        // Captureless lambdas convert to these function pointers, so setup and check reach state
        // only through the globals and their arguments.
        void (*setup)();
        void (*check)(const app::MemoryControlStore&, const FakeWindow&);
    };
    const Case cases[] = {
        {"SORT with RunSortingMode 0 lists seven entries and checks Check RDT FW",
         [] {
             AP_INIState.ToolMode = 1;
             AP_RDTSet.RunSortingMode = 0;
         },
         [](const app::MemoryControlStore& s, const FakeWindow& w) {
             EXPECT_EQ(s.Items("FunCheckListBox"),
                       (std::vector<std::string>{"Flash Module", "Bus Interface", "Flash Interface", "Dram Test",
                                                 "Erase Blocks", "Download", "Check RDT FW"}));
             // The seventh list entry being checked is asserted together with dwItemEnable[13]
             // holding 1.
             EXPECT_TRUE(s.ItemChecked("FunCheckListBox", 6));
             EXPECT_EQ(AP_INIState.dwItemEnable[13], 1);
             EXPECT_EQ(s.Text("ToolModeLabel"), "SORT");
             EXPECT_TRUE(w.MenuChecked("SORT"));
             // pages.at throws for a page the pass never set, so these checks also require that
             // both pages were set.
             EXPECT_FALSE(w.pages.at(3));
             EXPECT_TRUE(w.pages.at(4));
             EXPECT_FALSE(s.Visible("PFormatRadioGroup"));
             EXPECT_TRUE(s.Visible("EraseAllRadioGroup"));
             // The loop sets PFormatRadioGroup's left to 57; with that group hidden,
             // EraseAllRadioGroup is expected at the same position.
             EXPECT_EQ(s.Left("EraseAllRadioGroup"), 57);
             EXPECT_TRUE(s.Visible("CheckNANDTimeCheckBox"));
         }},
        {"Upload follows Download, checked",
         [] { AP_INIState.dwItemEnable[9] = 1; },
         [](const app::MemoryControlStore& s, const FakeWindow&) {
             // Setting dwItemEnable[9] inserts Upload right after Download; the guard stops
             // out-of-range indexing if the list comes out short.
             const auto items = s.Items("FunCheckListBox");
             ASSERT_GE(items.size(), 7u);
             EXPECT_EQ(items[5], "Download");
             EXPECT_EQ(items[6], "Upload");
             EXPECT_TRUE(s.ItemChecked("FunCheckListBox", 6));
             EXPECT_FALSE(s.Visible("EraseAllRadioGroup"));
             EXPECT_FALSE(s.Visible("CheckNANDTimeCheckBox"));
         }},
        {"Clock 150 shows 33",
         [] { AP_INIState.Clock = 150; },
         [](const app::MemoryControlStore& s, const FakeWindow&) { EXPECT_EQ(s.ItemIndex("ClockComboBox"), 0); }},
        {"profile 2 selects the third section",
         [] { AP_FwSet.SetFeatureSettingProfile = 2; },
         [](const app::MemoryControlStore& s, const FakeWindow& w) {
             // The combo's items are exactly the fake's sections; profile 2 selects the third, and
             // the change handler must have run.
             EXPECT_EQ(s.Items("TMCComboBox"), w.sections);
             EXPECT_EQ(s.ItemIndex("TMCComboBox"), 2);
             EXPECT_NE(w.calls.find("TMC "), std::string::npos);
         }},
        {"the part and its vendor are selected; layouts and lock follow the record",
         [] {
             std::strcpy(AP_INIState.FlashUniName, "P2");
             AP_INIState.DevicePanelStyle = 1;
             AP_INIState.WindowSizeMode = 1;
             AP_INIState.MPVersion = 1;
             AP_INIState.Channel = 4;
             AP_FlashSet.ucFlashType = 9;
             AP_FlashSet.ucFlashInterface = 1;
         },
         [](const app::MemoryControlStore& s, const FakeWindow& w) {
             EXPECT_EQ(s.Items("FlashVendorComboBox"), (std::vector<std::string>{"A", "B"}));
             EXPECT_EQ(s.ItemIndex("FlashVendorComboBox"), 1);
             // A part's entry reads unique name, "  /  ", full name, then the CE count in
             // brackets.
             EXPECT_EQ(s.Items("FlashTypeComboBox"), std::vector<std::string>{"P2  /  Full2 (2CE)"});
             EXPECT_EQ(s.ItemIndex("FlashTypeComboBox"), 0);
             EXPECT_EQ(s.Text("ChannelLabeledEdit"), "4");
             // Type 9 and interface 1 must both appear in the memo text, with interface 1 shown as
             // "Toggle 2.0".
             EXPECT_NE(s.Text("FlashInfoMemo").find("Type: 9, Die/CE"), std::string::npos);
             EXPECT_NE(s.Text("FlashInfoMemo").find("Flash Interface: Toggle 2.0"), std::string::npos);
             // The 22 characters cover "LockUI(1) ", "Block " and "Partia", which fixes the order
             // of the first three calls and leaves any later calls unchecked.
             EXPECT_EQ(w.calls.substr(0, 22), "LockUI(1) Block Partia");
             EXPECT_TRUE(w.MenuChecked("BlockLayout"));
             EXPECT_FALSE(w.MenuChecked("ListLayout"));
             EXPECT_TRUE(w.MenuChecked("Partial"));
         }},
        {"pre-format flags: the first set one is the item",
         [] {
             // In the flag order checked later (EnFactoryBad, EnInheritFW, EnEraseSearch,
             // EnInheritRDT, EnAutoInherit), EnEraseSearch is third, so item 2 wins over
             // EnAutoInherit's item 4.
             AP_INIState.EnEraseSearch = 1;
             AP_INIState.EnAutoInherit = 1;
         },
         [](const app::MemoryControlStore& s, const FakeWindow&) { EXPECT_EQ(s.ItemIndex("PFormatRadioGroup"), 2); }},
    };
    // store_ is not recreated between cases, so only what the loop or the pass sets is fresh in
    // each case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetSettingsRecords();
        std::strcpy(AP_INIState.FlashUniName, "P1");
        // Assigning a fresh FakeWindow clears calls, menu and pages but also zeroes vendors, which
        // is why vendors is set again.
        window_ = FakeWindow{};
        window_.vendors = 2;
        window_.sections = {"TIMING_SETTING_TYPE_0120000", "TIMING_SETTING_TYPE_0120001", "TIMING_SETTING_TYPE_0120005"};
        // Restores the left position that the first case's check relies on.
        store_.SetLeft("PFormatRadioGroup", 57);
        c.setup();
        app::UpdateStruct2UI(store_, window_);
        c.check(store_, window_);
    }
}

TEST_F(SettingsPasses, ControlsToRecords) {
    app::UpdateStruct2UI(store_, window_);
    // Without any setup, part P1 lands on item 1 of vendor A's list.
    EXPECT_EQ(store_.ItemIndex("FlashTypeComboBox"), 1);
    // No pre-format flag set keeps the item; no item stores five zeros.
    store_.SetItemIndex("PFormatRadioGroup", 3);
    // With no pre-format flag set, the pass leaves a chosen item as it was instead of forcing one.
    app::UpdateStruct2UI(store_, window_);
    EXPECT_EQ(store_.ItemIndex("PFormatRadioGroup"), 3);
    // Item -1 must clear all five flags, including EnFactoryBad, which is set just before the
    // pass.
    store_.SetItemIndex("PFormatRadioGroup", -1);
    AP_INIState.EnFactoryBad = 1;
    // The window's menu, not the store, decides ToolMode: SORT checked gives 1.
    window_.menu["MPT"] = false;
    window_.menu["SORT"] = true;
    // Clock item 4 stores 333; elsewhere item 5 stores 400, and items 0 and -1 stand for 33.
    store_.SetItemIndex("ClockComboBox", 4);
    // 70000 needs more than 16 bits, so it checks that the loop field keeps the full value.
    store_.SetText("DataPathLoopLabeledEdit", "70000");
    store_.SetItemIndex("FlashVendorComboBox", 1);
    // The part name is taken from the selected entry's text, here "P2" under vendor B.
    store_.SetItems("FlashTypeComboBox", {"P2"});
    store_.SetItemIndex("FlashTypeComboBox", 0);
    // No erase-all item is stored as 255.
    store_.SetItemIndex("EraseAllRadioGroup", -1);
    // Clearing first leaves only the reverse pass's calls: the parameter file is loaded before the
    // global change runs.
    window_.calls.clear();
    app::UpdateUI2Struct(store_, window_);
    EXPECT_EQ(AP_INIState.ToolMode, 1);
    EXPECT_EQ(AP_INIState.Clock, 333);
    EXPECT_STREQ(AP_INIState.FlashUniName, "P2");
    EXPECT_EQ(AP_INIState.FlashTestDataPathLoop, 70000u);
    EXPECT_EQ(AP_INIState.EraseAllType, 255);
    for (std::uint8_t flag : {AP_INIState.EnFactoryBad, AP_INIState.EnInheritFW, AP_INIState.EnEraseSearch,
                              AP_INIState.EnInheritRDT, AP_INIState.EnAutoInherit}) {
        EXPECT_EQ(flag, 0);
    }
    EXPECT_EQ(window_.calls, "Para Change ");

    // Clock item -1 stores 33; an empty part list keeps the name.
    store_.SetItemIndex("ClockComboBox", -1);
    // With an empty part list there is no entry to read, so FlashUniName keeps "P2".
    store_.SetItems("FlashTypeComboBox", {});
    app::UpdateUI2Struct(store_, window_);
    EXPECT_EQ(AP_INIState.Clock, 33);
    EXPECT_STREQ(AP_INIState.FlashUniName, "P2");

    // While auto-detection runs the die status is left alone.
    g_bAutoDetecting = 1;
    // A marker value that would show whether the pass rewrote the die status during
    // auto-detection.
    AP_INIState.bDieStatus[7][3] = 0x5A;
    app::UpdateUI2Struct(store_, window_);
    EXPECT_EQ(AP_INIState.bDieStatus[7][3], 0x5A);
}

// The reverse pass stores rows one at a time and throws at the first text that is not an integer;
// rows before it keep their new values, and nothing after it runs.
TEST_F(SettingsPasses, ANonNumberEndsThePassAtItsRow) {
    app::UpdateStruct2UI(store_, window_);
    // Byte snapshots of both records; they must be unchanged when the pass throws early.
    const AP_FlashSet_t flash = AP_FlashSet;
    const AP_ParaSet_t para = AP_ParaSet;
    store_.SetText("DataPathThresholdLabeledEdit", "7");
    // Flipping the box away from the stored flag means an unchanged flag afterwards proves this
    // row was never reached.
    store_.SetChecked("CheckNANDTimeCheckBox", !AP_INIState.EnCheckNandTime);
    const std::uint8_t nandTime = AP_INIState.EnCheckNandTime;
    store_.SetItemIndex("ClockComboBox", 5);
    store_.SetText("DataPathLoopLabeledEdit", "12x");
    window_.calls.clear();
    try {
        app::UpdateUI2Struct(store_, window_);
        // Reached only when the pass returns without throwing.
        ADD_FAILURE() << "no error";
    } catch (const forms::ConvertError& e) {
        EXPECT_STREQ(e.what(), "'12x' is not a valid integer value");
    }
    // Clock item 5 and the threshold 7 were stored before the bad loop text; no window calls were
    // made because the pass ended at that row.
    EXPECT_EQ(AP_INIState.Clock, 400);
    EXPECT_EQ(AP_INIState.FlashTestDataPathThreshold, 7);
    EXPECT_EQ(AP_INIState.EnCheckNandTime, nandTime);
    EXPECT_EQ(window_.calls, "");
    EXPECT_EQ(std::memcmp(&flash, &AP_FlashSet, sizeof flash), 0);
    EXPECT_EQ(std::memcmp(&para, &AP_ParaSet, sizeof para), 0);
}

// A hand-built Text row into the FlashUniName field: twelve characters go in, only nine are kept,
// leaving room for the terminator, and the text comes back truncated.
TEST(SettingsTables, TextConversionsKeepWithinTheField) {
    test_support::SettingsRecordsGuard guard;
    app::MemoryControlStore store;
    const app::PageRow text{"T", app::ControlKind::Edit, "", {}, 0, "",
                            app::FieldOf([]() -> auto& { return AP_INIState.FlashUniName; }), app::Conversion::Text};
    store.SetText("T", "ABCDEFGHIJKL");
    app::ControlToRow(store, text);
    EXPECT_STREQ(AP_INIState.FlashUniName, "ABCDEFGHI");
    app::RowToControl(store, text);
    EXPECT_EQ(store.Text("T"), "ABCDEFGHI");
    // Interface codes without a name and LDPC modes without one fall back to their decimal number.
    EXPECT_EQ(app::FlashInterfaceText(10), "ONFI 4.0");
    EXPECT_EQ(app::FlashInterfaceText(11), "11");
    EXPECT_EQ(app::LdpcModeText(5), "5");
    // Type 2, clock 266 and profile 1 appear in the name as 02, 266 and 01.
    EXPECT_EQ(app::TimingSectionName(2, 266, 1), "TIMING_SETTING_TYPE_0226601");
}

// Only sections for the given type and clock that have a real Note are kept, ordered by profile
// number rather than by file order.
TEST(TmcSections, OnlySectionsWithANoteAreListedInProfileOrder) {
    const forms::IniText text = forms::IniText::Parse(
        "[TIMING_SETTING_TYPE_0226601]\nNote=second\n[TIMING_SETTING_TYPE_0226600]\nNote=first\n"
        "[TIMING_SETTING_TYPE_0226602]\nClock=266\n[TIMING_SETTING_TYPE_0226603]\nNote=N/A\n"
        "[TIMING_SETTING_TYPE_0220000]\nNote=other clock\n[timing_setting_type_0226699]\nnote=last\n");
    // 0226602 has no Note and 0226603's Note is N/A, so both are left out; the lower-case section
    // does not match.
    EXPECT_EQ(app::TmcSectionsOf(text, 2, 266),
              (std::vector<std::string>{"TIMING_SETTING_TYPE_0226600", "TIMING_SETTING_TYPE_0226601"}))
        << "section and key names match exactly, as in every INI file the program reads";
    // No section carries clock 333, so the list is empty.
    EXPECT_TRUE(app::TmcSectionsOf(text, 2, 333).empty());
    EXPECT_EQ(app::TmcNote(text, "TIMING_SETTING_TYPE_0226601"), "second");
    // A section without a Note reports "N/A", the same text that excludes a section from the list.
    EXPECT_EQ(app::TmcNote(text, "TIMING_SETTING_TYPE_0226602"), "N/A");
}

}  // namespace
