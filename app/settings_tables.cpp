/*
 * Holds the row tables of the main and test-items pages and the general conversion between a
 * record field and its control that the pages' rows go through. A PageRow names its control, kind
 * and caption, fixed items, parent group, a FieldRef into a record and a Conversion, and ShowField
 * and StoreFromControl each convert one way by that Conversion. RowToControl shows a field, then
 * tries to take it straight back and restores the field's bytes afterwards. If the round trip does
 * not give the same value, or the value was cut on reading, the control holds and ControlToRow
 * skips it. Edits parse strictly and throw ValueOutOfRange, prefixed with the row's caption, for
 * values past the field's range.
 */
#include "app/settings_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/control_store.h"
#include "forms/str_to_int.h"
#include "settings/records.h"
#include "settings/section_table.h"

namespace app {

namespace {

using K = ControlKind;
using C = Conversion;

// Every range refusal reads "'<text>' is not a value from <range>", and StoreFromControl then
// prefixes it with the row's caption.
[[noreturn]] void Refuse(const std::string& text, const std::string& range) {
    throw ValueOutOfRange("'" + text + "' is not a value from " + range);
}

// A decimal edit's value: what StrToInt reads, or a plain decimal past its signed range (a four-byte
// field shows up to 4294967295; larger ones are held at a value no field takes). Anything else is
// not a number.
std::int64_t TypedInteger(const std::string& text) {
    if (const auto value = forms::StrToInt(text)) return *value;
    std::string_view digits = text;
    while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t')) digits.remove_prefix(1);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        throw forms::ConvertError::NotAnInteger(text);
    }
    // Digits are accumulated with a cap of 2^40, so no input length overflows, and a capped value
    // is past every field's highest value; e.g. "99999999999999" becomes 1099511627776 and
    // DecimalValue refuses it.
    constexpr std::int64_t kPastEveryField = std::int64_t{1} << 40;
    std::int64_t value = 0;
    for (const char c : digits) value = std::min(value * 10 + (c - '0'), kPastEveryField);
    return value;
}

std::uint32_t DecimalValue(const std::string& text, std::size_t width) {
    // Width 1 allows 0 to 255, width 2 up to 65535, width 3 up to 16777215, and 4 or more up to
    // 4294967295; a negative value such as "-1" is refused with that range.
    const std::uint32_t high = width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
    const std::int64_t value = TypedInteger(text);
    if (value < 0 || value > high) Refuse(text, "0 to " + std::to_string(high));
    return static_cast<std::uint32_t>(value);
}

// The identifier rule's value before its low 16 bits are taken.
long long HexIdentifierWhole(const std::string& text) {
    char buffer[16];
    // With the "0x" prefix, strtoll's base 0 reads the text as hexadecimal: "1A2B" gives 6699.
    std::snprintf(buffer, sizeof buffer, "0x%s", text.c_str());
    return std::strtoll(buffer, nullptr, 0);
}

std::uint16_t HexValue(const std::string& text) {
    // What the operator typed is taken whole or not at all: "9x" is not 9.
    std::string_view digits = text;
    while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t')) digits.remove_prefix(1);
    while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t')) digits.remove_suffix(1);
    // Only hexadecimal digits may remain after spaces and tabs are trimmed, so "0x12" or "9x" is
    // not a number rather than a partial value.
    if (digits.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
        throw forms::ConvertError::NotAnInteger(text);
    }
    const long long value = HexIdentifierWhole(std::string(digits));
    // A value past four digits is refused rather than cut: "12345" is 74565, over FFFF.
    if (value < 0 || value > 0xFFFF) Refuse(text, "0 to FFFF (hexadecimal)");
    return static_cast<std::uint16_t>(value);
}

// The field's bytes, and putting them back.
std::string FieldBytes(const FieldRef& field) {
    // Exactly field.size bytes are copied each way, which lets RowToControl restore a field after
    // its trial conversion.
    return std::string(static_cast<const char*>(field.address()), field.size);
}

void PutFieldBytes(const FieldRef& field, const std::string& bytes) {
    std::memcpy(field.address(), bytes.data(), field.size);
}

// A row's general conversion each way, with no regard to holding.
void ShowField(ControlStore& store, const PageRow& row);
void StoreFromControl(const ControlStore& store, const PageRow& row);

// Only spaces are trimmed, from both ends; a caption of spaces alone becomes empty.
std::string Trimmed(const char* caption) {
    std::string_view s = caption;
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
}

}  // namespace

const std::vector<PageRow>& MainPageRows() {
    // Only the TMC combo here has both a field and a conversion other than None, so only that row
    // is converted generally; the flash choice, the clock and the edits are filled by the passes'
    // own steps. The clock items must stay in the order of the passes' clock table.
    static const std::vector<PageRow> rows = {
        {"FlashSettingGroupBox", K::Group, "Flash Module"},
        {"FlashVendorLabel", K::Label, "Flash Vendor", {}, 0, "FlashSettingGroupBox"},
        {"FlashVendorComboBox", K::ComboBox, "", {}, 0, "FlashSettingGroupBox"},
        {"FlashTypeLabel", K::Label, "Flash Type", {}, 0, "FlashSettingGroupBox"},
        {"FlashTypeComboBox", K::ComboBox, "", {}, 0, "FlashSettingGroupBox"},
        {"ChannelLabeledEdit", K::LabeledEdit, "Channel", {}, 1, "FlashSettingGroupBox", {}, C::None, true},
        {"BankLabeledEdit", K::LabeledEdit, "CE", {}, 1, "FlashSettingGroupBox", {}, C::None, true},
        {"PlaneLabeledEdit", K::LabeledEdit, "Plane", {}, 1, "FlashSettingGroupBox", {}, C::None, true},
        {"FlashInfoMemo", K::Memo, "", {}, 0, "FlashSettingGroupBox", {}, C::None, true},
        {"ClockLabel", K::Label, "Clock", {}, 0, "FlashSettingGroupBox"},
        {"ClockComboBox", K::ComboBox, "", {"33", "100", "200", "266", "333", "400"}, 0, "FlashSettingGroupBox"},
        {"TMCLabel", K::Label, "TMC Setting", {}, 0, "FlashSettingGroupBox"},
        {"TMCComboBox", K::ComboBox, "", {}, 0, "FlashSettingGroupBox",
         FieldOf([]() -> auto& { return AP_FwSet.SetFeatureSettingProfile; }), C::Index},
        {"TMCProfileEdit", K::Edit, "", {}, 0, "FlashSettingGroupBox", {}, C::None, true},
        {"INIFileLabeledEdit", K::LabeledEdit, "Setting File", {}, 0, "", {}, C::None, true},
        {"LoadINIButton", K::Button, "Load INI"},
    };
    return rows;
}

const std::vector<PageRow>& TestItemsPageRows() {
    // The pre-format group has no field of its own, so the general conversion leaves it to the
    // passes; the erase group stores its selected index straight into EraseAllType.
    static const std::vector<PageRow> rows = {
        {"FlashModuleGroupBox", K::Group, "Flash Module"},
        {"CheckFlashIDCheckBox", K::CheckBox, "Check Flash ID", {}, 0, "FlashModuleGroupBox",
         FieldOf([]() -> auto& { return AP_INIState.EnCheckFlashID; }), C::CheckBox},
        {"CheckModuleCHCECheckBox", K::CheckBox, "Check Module CH/CE", {}, 0, "FlashModuleGroupBox",
         FieldOf([]() -> auto& { return AP_INIState.EnCheckModuleCHCE; }), C::CheckBox},
        {"FlashInterfaceGroupBox", K::Group, "Flash Interface"},
        {"CheckSRAMCheckBox", K::CheckBox, "Check SRAM", {}, 0, "FlashInterfaceGroupBox",
         FieldOf([]() -> auto& { return AP_INIState.EnCheckSRAM; }), C::CheckBox},
        {"CheckNANDResetCheckBox", K::CheckBox, "Check NAND Reset", {}, 0, "FlashInterfaceGroupBox",
         FieldOf([]() -> auto& { return AP_INIState.EnCheckNandReset; }), C::CheckBox},
        {"CheckLDPCCheckBox", K::CheckBox, "Check LDPC", {}, 0, "FlashInterfaceGroupBox",
         FieldOf([]() -> auto& { return AP_INIState.EnCheckLDPC; }), C::CheckBox},
        {"CheckDataPathCheckBox", K::CheckBox, "Check Data Path", {}, 0, "FlashInterfaceGroupBox",
         FieldOf([]() -> auto& { return AP_INIState.EnCheckDataPath; }), C::CheckBox},
        {"DataPathThresholdLabeledEdit", K::LabeledEdit, "Data Path Threshold", {}, 3, "FlashInterfaceGroupBox",
         FieldOf([]() -> auto& { return AP_INIState.FlashTestDataPathThreshold; }), C::Decimal},
        {"DataPathLoopLabeledEdit", K::LabeledEdit, "Data Path Loop", {}, 5, "FlashInterfaceGroupBox",
         FieldOf([]() -> auto& { return AP_INIState.FlashTestDataPathLoop; }), C::Decimal},
        {"CheckNANDTimeCheckBox", K::CheckBox, "Check NAND Time", {}, 0, "FlashInterfaceGroupBox",
         FieldOf([]() -> auto& { return AP_INIState.EnCheckNandTime; }), C::CheckBox},
        // The five pre-format flags: the passes' own step (first flag set; unchanged when none).
        {"PFormatRadioGroup", K::RadioGroup, "Preformat Mode",
         {"Factory BB", "Inherit FW BB", "Erase Search", "Inherit RDT", "Auto Inherit"}},
        {"InheritSort_CB", K::CheckBox, "Inherit Sorting Result", {}, 0, "",
         FieldOf([]() -> auto& { return AP_INIState.EnInheritSorting; }), C::CheckBox},
        {"EraseAllRadioGroup", K::RadioGroup, "Erase Blocks", {"Erase All Blocks", "Only Erase Result Blocks"}, 0, "",
         FieldOf([]() -> auto& { return AP_INIState.EraseAllType; }), C::Index},
    };
    return rows;
}

// Fields of 1 or 2 bytes are read at their width and any other size as 4 bytes; memcpy lets a
// field sit at any alignment.
std::uint32_t ReadField(const FieldRef& field) {
    const void* p = field.address();
    switch (field.size) {
        case 1:
            return *static_cast<const std::uint8_t*>(p);
        case 2: {
            std::uint16_t v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        default: {
            std::uint32_t v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
    }
}

// The value is cut to the field's width: 300 written into a 1-byte field stores 44.
void WriteField(const FieldRef& field, std::uint32_t value) {
    void* p = field.address();
    switch (field.size) {
        case 1:
            *static_cast<std::uint8_t*>(p) = static_cast<std::uint8_t>(value);
            break;
        case 2: {
            const auto v = static_cast<std::uint16_t>(value);
            std::memcpy(p, &v, sizeof v);
            break;
        }
        default:
            std::memcpy(p, &value, sizeof value);
            break;
    }
}

// A text field is read up to its terminator or, with none, its whole size.
std::string ReadTextField(const FieldRef& field) {
    const char* p = static_cast<const char*>(field.address());
    return std::string(p, ::strnlen(p, field.size));
}

void WriteTextField(const FieldRef& field, const std::string& text) {
    char* p = static_cast<char*>(field.address());
    // At most size - 1 characters are copied and the rest is zeroed, so the field always ends in a
    // terminator: "ABCDEFGHIJ" into 8 bytes keeps "ABCDEFG" and one zero.
    const std::size_t n = text.size() < field.size ? text.size() : field.size - 1;
    std::memcpy(p, text.data(), n);
    std::memset(p + n, 0, field.size - n);
}

void RowToControl(ControlStore& store, const PageRow& row) {
    if (row.field.address == nullptr) return;
    // The field's bytes are saved first because the trial conversion below writes into the field.
    const std::string loaded = FieldBytes(row.field);
    ShowField(store, row);
    // Show-only rows and rows without a conversion are never marked holding.
    if (row.showOnly || row.conversion == Conversion::None) return;
    // What the control shows must give the field back as it is; otherwise the control holds the
    // field's value (whatever its own handler took from it meanwhile is put back).
    const bool cut = settings::sections::ValueCutOnRead(row.field.address()).has_value();
    bool whole = !cut;
    if (whole) {
        try {
            StoreFromControl(store, row);
            // E.g. a 4-byte Hex field holding 0x12345 shows "2345", which reads back as 0x2345, so
            // the edit holds.
            const std::string back = FieldBytes(row.field);
            // A text is its characters up to its terminator (what follows it is not the value).
            whole = row.field.text ? back.substr(0, back.find('\0')) == loaded.substr(0, loaded.find('\0'))
                                   : back == loaded;
        } catch (const forms::ConvertError&) {
            // A control whose text does not convert back holds as well; only ConvertError is
            // caught here.
            whole = false;
        }
    }
    // The saved bytes are put back whether or not the trial succeeded, so showing leaves this
    // row's field as it was loaded.
    PutFieldBytes(row.field, loaded);
    store.SetHolding(row.name, !whole);
}

void ControlToRow(const ControlStore& store, const PageRow& row) {
    if (row.field.address == nullptr || row.showOnly) return;
    // A value the control cannot show stays as the records have it.
    if (store.Holding(row.name)) return;
    StoreFromControl(store, row);
}

namespace {

void ShowField(ControlStore& store, const PageRow& row) {
    switch (row.conversion) {
        case Conversion::CheckBox:
            store.SetChecked(row.name, ReadField(row.field) != 0);
            break;
        case Conversion::Index:
            // A value past the combo's items is passed on as it is; RowToControl's trial then
            // shows whether the store could select it.
            store.SetItemIndex(row.name, static_cast<int>(ReadField(row.field)));
            break;
        case Conversion::Decimal:
            store.SetText(row.name, std::to_string(ReadField(row.field)));
            break;
        case Conversion::Text:
            store.SetText(row.name, ReadTextField(row.field));
            break;
        case Conversion::Hex: {
            char text[8];
            // Only the low 16 bits are shown, as four upper-case hexadecimal digits: 0x1A2B shows
            // "1A2B".
            std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(ReadField(row.field) & 0xFFFFu));
            store.SetText(row.name, text);
            break;
        }
        case Conversion::SignMagnitude:
            store.SetText(row.name, SignMagnitudeText(static_cast<std::uint8_t>(ReadField(row.field))));
            break;
        case Conversion::TwosComplement:
            store.SetText(row.name, TwosComplementText(static_cast<std::uint8_t>(ReadField(row.field))));
            break;
        case Conversion::LightTime:
            store.SetText(row.name, "");
            store.SetText(row.name, LightTimeText(static_cast<std::uint16_t>(ReadField(row.field))));
            break;
        case Conversion::None:
            break;
    }
}

void StoreFromControl(const ControlStore& store, const PageRow& row) {
    try {
        switch (row.conversion) {
            case Conversion::CheckBox:
                WriteField(row.field, store.Checked(row.name) ? 1 : 0);
                break;
            case Conversion::Index:
                // An index of -1 (nothing selected) is written as all ones cut to the field's
                // width, e.g. 255 for one byte.
                WriteField(row.field, static_cast<std::uint32_t>(store.ItemIndex(row.name)));
                break;
            case Conversion::Decimal:
                WriteField(row.field, DecimalValue(store.Text(row.name), row.field.size));
                break;
            case Conversion::Text:
                WriteTextField(row.field, store.Text(row.name));
                break;
            case Conversion::Hex:
                WriteField(row.field, HexValue(store.Text(row.name)));
                break;
            case Conversion::SignMagnitude:
                WriteField(row.field, SignMagnitudeValue(store.Text(row.name)));
                break;
            case Conversion::TwosComplement:
                WriteField(row.field, TwosComplementValue(store.Text(row.name)));
                break;
            case Conversion::LightTime:
                WriteField(row.field, LightTimeValue(store.Text(row.name)));
                break;
            case Conversion::None:
                break;
        }
    } catch (const ValueOutOfRange& e) {
        // A page has many edits: the box says which one.
        const std::string caption = Trimmed(row.caption);
        // A row with a blank caption passes the refusal on unchanged; otherwise the message
        // becomes "<caption>: '<text>' is not a value from <range>".
        if (caption.empty()) throw;
        throw ValueOutOfRange(caption + ": " + e.what());
    }
}

}  // namespace

// Unlike HexValue, this neither trims nor refuses: "12345" reads as 0x12345 and keeps 0x2345.
std::uint16_t HexIdentifier(const std::string& text) {
    return static_cast<std::uint16_t>(static_cast<unsigned long long>(HexIdentifierWhole(text)) & 0xFFFFu);
}

// Bit 7 is the sign and the low seven bits are the magnitude: 0x85 shows "-5" and 0x80 shows "-0".
std::string SignMagnitudeText(std::uint8_t value) {
    return value < 128 ? std::to_string(value) : "-" + std::to_string(value & 0x7F);
}

// "-5" gives 128 + 5 = 133 and "-0" gives 128; magnitudes past 127 are refused.
std::uint8_t SignMagnitudeValue(const std::string& text) {
    const bool negative = !text.empty() && text[0] == '-';
    const std::int32_t magnitude = forms::StrToIntOrThrow(negative ? std::string_view(text).substr(1) : text);
    if (magnitude < 0 || magnitude > 127) Refuse(text, "-127 to 127");
    return static_cast<std::uint8_t>(negative ? 128 + magnitude : magnitude);
}

// 251 shows as "-5" (256 - 251) and 128 as "-128".
std::string TwosComplementText(std::uint8_t value) {
    return value < 128 ? std::to_string(value) : "-" + std::to_string(256 - value);
}

std::uint8_t TwosComplementValue(const std::string& text) {
    const bool negative = !text.empty() && text[0] == '-';
    const std::int32_t magnitude = forms::StrToIntOrThrow(negative ? std::string_view(text).substr(1) : text);
    // The negative side reaches 128 and the positive side 127, so "-128" gives 128 and "128" is
    // refused.
    if (magnitude < 0 || magnitude > (negative ? 128 : 127)) Refuse(text, "-128 to 127");
    return static_cast<std::uint8_t>(negative ? 256 - magnitude : magnitude);
}

std::string LightTimeText(std::uint16_t value) {
    // The field counts hundredths of a second: 29702 shows as 297.02.
    return forms::FloatToStr(value / 100.0);
}

std::uint16_t LightTimeValue(const std::string& text) {
    // An empty edit stores 0 rather than being refused.
    if (text.empty()) return 0;
    // x 100 truncated; a product within a binary rounding error of a whole number is that number,
    // so every time shown with two decimals comes back as it was ("297.02" is 29702, not 29701).
    long double product = static_cast<long double>(forms::StrToFloatOrThrow(text)) * 100;
    const long double whole = std::nearbyint(product);
    product = std::fabs(product - whole) < 1e-9L * (whole > 1 ? whole : 1) ? whole : std::trunc(product);
    // Negative times, and times of 655.36 seconds and above, are refused with their own message.
    if (!(product >= 0 && product < 65536)) {
        throw ValueOutOfRange("'" + text + "' is not a valid light time (0 to 655.35 seconds)");
    }
    return static_cast<std::uint16_t>(static_cast<std::int64_t>(product));
}

// With inside true, returns the rows whose parent is exactly parent; with false, all the others.
// The pointers stay valid as long as the table does, and the tables here are static.
std::vector<const PageRow*> RowsIn(const std::vector<PageRow>& rows, const char* parent, bool inside) {
    std::vector<const PageRow*> out;
    for (const PageRow& row : rows) {
        if ((std::strcmp(row.parent, parent) == 0) == inside) out.push_back(&row);
    }
    return out;
}

// An unknown name gives one shared row with an empty name and Label kind instead of failing.
const PageRow& RowNamed(const std::vector<PageRow>& rows, const char* name) {
    for (const PageRow& r : rows) {
        if (std::strcmp(r.name, name) == 0) return r;
    }
    static const PageRow kNone{"", ControlKind::Label};
    return kNone;
}

// Only rows with fixed items in the table are filled; the others keep their current items, such as
// the lists the passes build.
void PutTableItems(ControlStore& store, const std::vector<PageRow>& rows) {
    for (const PageRow& row : rows) {
        if (row.items.empty()) continue;
        store.SetItems(row.name, std::vector<std::string>(row.items.begin(), row.items.end()));
    }
}

}  // namespace app
