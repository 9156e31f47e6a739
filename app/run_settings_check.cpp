#include "app/run_settings_check.h"

#include <cstring>
#include <vector>

#include "app/settings_tables.h"
#include "procedures/V_Proc_Pattern.h"
#include "procedures/V_Proc_SysParam.h"
#include "settings/idema_ratio.h"
#include "settings/param_image_check.h"
#include "settings/records.h"
#include "settings/test_item_ids.h"

namespace app {

std::optional<std::string> SettingsTheDrivesCannotCarry() {
    std::string why;
    if (!settings::CheckParamImageSettings(&why)) {
        if (settings::CheckDramSize(AP_INIState.dwDramSize)) {
            return "The settings cannot go to the drives.\n" + why + "\nPlease correct the setting!";
        }
        // The DRAM size is checked first: the reason is its own, named by the operator's choice.
        const std::vector<const char*>& types = DramTypeItems();
        const unsigned item = AP_INIState.bDramProfile;
        const std::string type = item < types.size() ? types[item] : "item " + std::to_string(item);
        return "The DRAM type \"" + type + "\" cannot go to the drives.\n" + why + "\nPlease select another DRAM type!";
    }
    if (std::string problem = settings::CapacityFieldProblem(); !problem.empty()) return problem;
    return std::nullopt;
}

std::optional<std::string> SerialNumberLengthProblem() {
    const AP_INIState_t& s = AP_INIState;
    return SerialNumberLengthProblem(std::string_view(s.SerialNum, strnlen(s.SerialNum, sizeof s.SerialNum)));
}

std::optional<std::string> SerialNumberLengthProblem(std::string_view number) {
    const AP_INIState_t& s = AP_INIState;
    if (s.dwItemEnable[test_items::kDownload] == 0 || s.SNInputMode > 2) return std::nullopt;
    const std::string serial = std::string(s.SerialNumPrefix, strnlen(s.SerialNumPrefix, sizeof s.SerialNumPrefix)) +
                               std::string(number) +
                               std::string(s.SerialNumSuffix, strnlen(s.SerialNumSuffix, sizeof s.SerialNumSuffix));
    if (serial.size() == s.SNLength) return std::nullopt;
    return "The serial number \"" + serial + "\" is " + std::to_string(serial.size()) +
           " characters long, but SN Length is " + std::to_string(s.SNLength) +
           ".\nPlease correct the serial number or SN Length!";
}

std::optional<std::string> SettingPastItsDriveField() {
    const AP_INIState_t& s = AP_INIState;
    if (s.dwItemEnable[test_items::kDownload] == 0) return std::nullopt;
    const std::string fix = "\nPlease correct the setting!";
    if (s.ToolMode == 0) {
        struct Text {
            const char* caption;
            const char* key;
            const char* value;
            std::size_t size;
            std::size_t holds;  // characters
        };
        const Text texts[] = {
            {"FW Version", "FirmwareVer", s.FirmwareVer, sizeof s.FirmwareVer, sys_page::kRevisionBytes},
            {"Model Number", "ModelNum", s.ModelNum, sizeof s.ModelNum, sys_page::kModelBytes},
            {"OUI", "OUI", s.OUI, sizeof s.OUI, 2 * sys_page::kOuiBytes},
            {"EUI64", "EUI64", s.EUI64, sizeof s.EUI64, 2 * sys_page::kEui64Bytes},
        };
        for (const Text& t : texts) {
            const std::string value(t.value, strnlen(t.value, t.size));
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
        if (n.value <= n.holds) continue;
        return "The " + std::string(n.caption) + " (" + n.key + ") " + std::to_string(n.value) +
               " does not fit the drive's field, which holds 0 to " + std::to_string(n.holds) + "." + fix;
    }
    return std::nullopt;
}

}  // namespace app
