/*
 * Builds the boxes START shows from the records. HeldSettingProblem pairs each loaded field with
 * the control that shows it (the rows of the page tables, plus a hand-built list of controls
 * outside them) and asks the control store which controls hold their value. The other checks read
 * AP_INIState and AP_RDTSet directly. Each check returns the whole box text, ending with the
 * request to correct, or nothing when it passes.
 */
#include "app/run_settings_check.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/control_store.h"
#include "app/settings_tables.h"
#include "procedures/V_Proc_Pattern.h"
#include "procedures/V_Proc_SysParam.h"
#include "settings/idema_ratio.h"
#include "settings/param_image_check.h"
#include "settings/records.h"
#include "settings/section_table.h"
#include "settings/test_item_ids.h"

namespace app {

namespace {

// A control that can hold a loaded value, with its caption, what it takes and the fields it shows.
struct Holder {
    // Several names let one setting spread over a group of controls, as the LED states do; the
    // holder is checked only when the store reports every one of them holding.
    std::vector<std::string> controls;  // it holds while every one of them does
    std::string caption;
    std::string takes;
    // Record field addresses, compared by identity with the cut-on-read list and the told list;
    // values[i] is fields[i] as text, in the same order.
    std::vector<const void*> fields;
    std::vector<std::string> values;  // as the records hold them
};

// Numbers go into the key=value line in decimal, as ReadField returns them.
std::string Decimal(const FieldRef& field) {
    return std::to_string(ReadField(field));
}

// The caption of a row: its own, else the label just before it in its table.
std::string CaptionOf(const std::vector<PageRow>& rows, std::size_t i) {
    // Example: a spin edit with no caption, just after a label "  Loops ", is captioned "Loops";
    // only spaces are trimmed.
    std::string_view caption = rows[i].caption;
    if (caption.empty() && i > 0 && rows[i - 1].kind == ControlKind::Label) caption = rows[i - 1].caption;
    while (!caption.empty() && caption.front() == ' ') caption.remove_prefix(1);
    while (!caption.empty() && caption.back() == ' ') caption.remove_suffix(1);
    // A caption that is empty or all spaces falls back to the control's name, so every line names
    // something.
    return caption.empty() ? rows[i].name : std::string(caption);
}

// The limits a control can show, worded for the box: a spin edit with low 1 and high 64 reads "1
// to 64".
std::string TakesOf(const PageRow& row) {
    switch (row.kind) {
        case ControlKind::SpinEdit:
            return std::to_string(row.low) + " to " + std::to_string(row.high);
        case ControlKind::CheckBox:
            return "on or off";
        case ControlKind::ComboBox:
        case ControlKind::RadioGroup:
            return "one of its " + std::to_string(row.items.size()) + " choices";
        default:
            return "what it shows";
    }
}

// The values are read now, so the list reflects the records at the moment of the call.
std::vector<Holder> Holders() {
    std::vector<Holder> out;
    for (const std::vector<PageRow>* rows :
         {&MainPageRows(), &TestItemsPageRows(), &DeviceSettingPageRows(), &SysFwPageRows(), &SortFwPageRows()}) {
        for (std::size_t i = 0; i < rows->size(); ++i) {
            const PageRow& row = (*rows)[i];
            // Rows with no field, show-only rows and rows without a conversion hold no loaded
            // value and are left out; each kept row becomes one holder with one field.
            if (row.field.address == nullptr || row.showOnly || row.conversion == Conversion::None) continue;
            const std::string value = row.field.text ? ReadTextField(row.field) : Decimal(row.field);
            out.push_back({{row.name}, CaptionOf(*rows, i), TakesOf(row), {row.field.address()}, {value}});
        }
    }
    // Controls that are not in the page tables are added by hand; the Preformat radio group
    // spreads over five flags, so its line names all five keys.
    const AP_INIState_t& s = AP_INIState;
    // Reads up to the first NUL or to the buffer's end, so an unterminated buffer is read whole
    // and no further.
    auto text = [](const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); };
    out.push_back({{"DramTypeComboBox"},
                   "DRAM Type",
                   "one of its " + std::to_string(DramTypeItems().size()) + " choices",
                   {&s.bDramProfile},
                   {std::to_string(s.bDramProfile)}});
    out.push_back({{"PCIeGenTypeComboBox"},
                   "Max Speed",
                   "Gen1 to Gen4",
                   {&s.LimitNVMeSpeed},
                   {std::to_string(s.LimitNVMeSpeed)}});
    out.push_back({{"PCIeLaneTypeComboBox"},
                   "Max Lane",
                   "X1, X2 or X4",
                   {&s.LimitNVMeSpeed},
                   {std::to_string(s.LimitNVMeSpeed)}});
    out.push_back({{"ClockComboBox"}, "Clock", "33, 100, 200, 266, 333 or 400", {&s.Clock}, {std::to_string(s.Clock)}});
    out.push_back({{"FlashTypeComboBox"},
                   "Flash Type",
                   "the parts of the flash list",
                   {s.FlashUniName},
                   {text(s.FlashUniName, sizeof s.FlashUniName)}});
    out.push_back({{"PFormatRadioGroup"},
                   "Preformat Mode",
                   "one of its 5 choices",
                   {&s.EnFactoryBad, &s.EnInheritFW, &s.EnEraseSearch, &s.EnInheritRDT, &s.EnAutoInherit},
                   {std::to_string(s.EnFactoryBad), std::to_string(s.EnInheritFW), std::to_string(s.EnEraseSearch),
                    std::to_string(s.EnInheritRDT), std::to_string(s.EnAutoInherit)}});
    out.push_back({{"Running_Light_RB", "Running_Dark_RB", "Running_Blinking_RB", "Pass_Light_RB", "Pass_Dark_RB",
                    "Pass_Blinking_RB", "Fail_Light_RB", "Fail_Dark_RB", "Fail_Blinking_RB", "En_LEDSetting_CB"},
                   "Enable LED Setting",
                   "a light, dark or blinking LED for each state",
                   {&AP_RDTSet.LED_Feature},
                   {std::to_string(AP_RDTSet.LED_Feature)}});
    return out;
}

// "?" stands in the line when the section table has no key for the field's address.
std::string KeyName(const void* field) {
    const auto key = settings::sections::KeyOfField(field);
    return key ? key->key : "?";
}

}  // namespace

// Works in two passes. First, every value that was cut on read gets a line. Then each holder the
// store reports as holding gets a line, unless all its fields have already been named. The told
// list keeps a field from being reported twice, for example a field that was both cut and refused,
// or a field shown by two holders.
std::optional<std::string> HeldSettingProblem(const ControlStore& store) {
    const std::vector<Holder> holders = Holders();
    std::vector<std::string> lines;
    std::vector<const void*> told;  // fields whose value a line names
    auto toldAll = [&told](const std::vector<const void*>& fields) {
        for (const void* f : fields) {
            if (std::find(told.begin(), told.end(), f) == told.end()) return false;
        }
        return true;
    };
    for (const settings::sections::CutOnRead& cut : settings::sections::ValuesCutOnRead()) {
        std::string caption;
        // When several holders show the field, the last one found gives the caption; when none
        // does, the line has no caption.
        for (const Holder& h : holders) {
            if (std::find(h.fields.begin(), h.fields.end(), cut.at) != h.fields.end())
                caption = " \"" + h.caption + "\"";
        }
        lines.push_back(std::string(cut.key) + "=" + cut.value + " does not fit its setting" + caption +
                        ", which holds " + cut.holds);
        told.push_back(cut.at);
    }
    for (const Holder& h : holders) {
        bool holding = true;
        // The && stops the asking at the first control that is not holding; the controls after it
        // are not queried.
        for (const std::string& c : h.controls) holding = holding && store.Holding(c);
        if (!holding || toldAll(h.fields)) continue;
        std::string keys;
        for (std::size_t i = 0; i < h.fields.size(); ++i) {
            keys += (i == 0 ? "" : ", ") + KeyName(h.fields[i]) + "=" + h.values[i];
        }
        lines.push_back(keys + " cannot be shown by \"" + h.caption + "\", which takes " + h.takes);
        told.insert(told.end(), h.fields.begin(), h.fields.end());
    }
    if (lines.empty()) return std::nullopt;
    std::string box = "The settings file holds values the settings pages cannot show as they are:";
    // With one line the box reads: the heading, then "\nKey=5 cannot be shown by "Caption", which
    // takes 1 to 4.", then the closing request.
    for (const std::string& line : lines) box += "\n" + line + ".";
    return box + "\nPlease set them on the settings pages, or correct the settings file!";
}

std::optional<std::string> SettingsTheDrivesCannotCarry() {
    std::string why;
    if (!settings::CheckParamImageSettings(&why)) {
        // CheckDramSize decides the wording: true gives the general box, false gives the box that
        // names the chosen DRAM type.
        if (settings::CheckDramSize(AP_INIState.dwDramSize)) {
            return "The settings cannot go to the drives.\n" + why + "\nPlease correct the setting!";
        }
        // The DRAM size is checked first: the reason is its own, named by the operator's choice.
        const std::vector<const char*>& types = DramTypeItems();
        const unsigned item = AP_INIState.bDramProfile;
        // A profile index past the list, such as 7 with 5 items, is named "item 7" and is never
        // used to read the list.
        const std::string type = item < types.size() ? types[item] : "item " + std::to_string(item);
        return "The DRAM type \"" + type + "\" cannot go to the drives.\n" + why + "\nPlease select another DRAM type!";
    }
    // Reached only when the parameter images can carry the settings; the capacity text is returned
    // exactly as worded.
    if (std::string problem = settings::CapacityFieldProblem(); !problem.empty()) return problem;
    return std::nullopt;
}

std::optional<std::string> SerialNumberLengthProblem() {
    const AP_INIState_t& s = AP_INIState;
    // The records' own number, read up to its first NUL or to the buffer's end.
    return SerialNumberLengthProblem(std::string_view(s.SerialNum, strnlen(s.SerialNum, sizeof s.SerialNum)));
}

std::optional<std::string> SerialNumberLengthProblem(std::string_view number) {
    const AP_INIState_t& s = AP_INIState;
    // Nothing is checked when Download is off or when SNInputMode is above 2.
    if (s.dwItemEnable[test_items::kDownload] == 0 || s.SNInputMode > 2) return std::nullopt;
    const std::string serial = std::string(s.SerialNumPrefix, strnlen(s.SerialNumPrefix, sizeof s.SerialNumPrefix)) +
                               std::string(number) +
                               std::string(s.SerialNumSuffix, strnlen(s.SerialNumSuffix, sizeof s.SerialNumSuffix));
    // Example: prefix "AB", number "0012" and suffix "X" give "AB0012X", which is 7 characters;
    // with SNLength 8 the box names that string and both lengths.
    if (serial.size() == s.SNLength) return std::nullopt;
    return "The serial number \"" + serial + "\" is " + std::to_string(serial.size()) +
           " characters long, but SN Length is " + std::to_string(s.SNLength) +
           ".\nPlease correct the serial number or SN Length!";
}

std::optional<std::string> SettingPastItsDriveField() {
    const AP_INIState_t& s = AP_INIState;
    // ToolMode 0 checks the identity texts and ToolMode 1 the sorting numbers; any other mode
    // returns nothing. In each list only the first value that does not fit is reported.
    if (s.dwItemEnable[test_items::kDownload] == 0) return std::nullopt;
    const std::string fix = "\nPlease correct the setting!";
    if (s.ToolMode == 0) {
        struct Text {
            const char* caption;
            const char* key;
            const char* value;
            std::size_t size;
            std::size_t holds;  // characters
            bool hexDigits;     // exactly `holds` hexadecimal digits, taken two a byte
        };
        // The limits are in characters: the revision and model limits are taken as their byte
        // counts, while OUI and EUI64 take twice their byte counts because each byte is written as
        // two hex digits.
        const Text texts[] = {
            {"FW Version", "FirmwareVer", s.FirmwareVer, sizeof s.FirmwareVer, sys_page::kRevisionBytes, false},
            {"Model Number", "ModelNum", s.ModelNum, sizeof s.ModelNum, sys_page::kModelBytes, false},
            {"OUI", "OUI", s.OUI, sizeof s.OUI, 2 * sys_page::kOuiBytes, true},
            {"EUI64", "EUI64", s.EUI64, sizeof s.EUI64, 2 * sys_page::kEui64Bytes, true},
        };
        for (const Text& t : texts) {
            const std::string value(t.value, strnlen(t.value, t.size));
            if (t.hexDigits &&
                (value.size() != t.holds || value.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)) {
                // "12345" would reach the drive as 123450.
                return "The " + std::string(t.caption) + " (" + t.key + ") \"" + value + "\" is not " +
                       std::to_string(t.holds) + " hexadecimal digits, which the drive's field takes." + fix;
            }
            // A plain text may be shorter than its field; only a longer one is refused, one
            // character over already being enough.
            if (value.size() <= t.holds) continue;
            return "The " + std::string(t.caption) + " (" + t.key + ") \"" + value + "\" is " +
                   std::to_string(value.size()) + " characters long, but the drive's field holds " +
                   std::to_string(t.holds) + "." + fix;
        }
        return std::nullopt;
    }
    if (s.ToolMode != 1) return std::nullopt;
    // The sorting settings block keeps the SLC loops in 16 bits, and the sorting results report the
    // non-SLC loops (the total less the SLC ones) in 16 bits; the SLC LDPC threshold is one byte.
    const AP_RDTSet_t& r = AP_RDTSet;
    // The MLC case decides which threshold key is checked; both keys share the same one-byte
    // limit.
    const bool mlc = PatternMlcCase();
    struct Number {
        const char* caption;
        const char* key;
        std::uint32_t value;
        std::uint32_t holds;
    };
    const Number numbers[] = {
        {"SLC Test Loop", "NAND_SLCTestLoops", r.NAND_SLCTestLoops, 0xFFFF},
        {"Non-SLC Test Loop", "NAND_NonSLCTestLoops", r.NAND_NonSLCTestLoops, 0xFFFF},
        mlc ? Number{"SLC LDPC Threshold", "LDPCSLC_MThreshold", r.LDPCSLC_MThreshold, 0xFF}
            : Number{"SLC LDPC Threshold", "LDPCSLCThreshold", r.LDPCSLCThreshold, 0xFF},
    };
    for (const Number& n : numbers) {
        // A value equal to the limit passes: 65535 loops fits, 65536 is refused.
        if (n.value <= n.holds) continue;
        return "The " + std::string(n.caption) + " (" + n.key + ") " + std::to_string(n.value) +
               " does not fit the drive's field, which holds 0 to " + std::to_string(n.holds) + "." + fix;
    }
    return std::nullopt;
}

}  // namespace app
