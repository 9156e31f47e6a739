#include "app/run_settings_check.h"

#include <cstring>
#include <vector>

#include "app/settings_tables.h"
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
    if (s.dwItemEnable[test_items::kDownload] == 0 || s.SNInputMode > 2) return std::nullopt;
    const std::string serial = std::string(s.SerialNumPrefix, strnlen(s.SerialNumPrefix, sizeof s.SerialNumPrefix)) +
                               std::string(s.SerialNum, strnlen(s.SerialNum, sizeof s.SerialNum)) +
                               std::string(s.SerialNumSuffix, strnlen(s.SerialNumSuffix, sizeof s.SerialNumSuffix));
    if (serial.size() == s.SNLength) return std::nullopt;
    return "The serial number \"" + serial + "\" is " + std::to_string(serial.size()) +
           " characters long, but SN Length is " + std::to_string(s.SNLength) +
           ".\nPlease correct the serial number or SN Length!";
}

}  // namespace app
