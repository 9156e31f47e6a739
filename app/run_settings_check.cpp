#include "app/run_settings_check.h"

#include <vector>

#include "app/settings_tables.h"
#include "settings/idema_ratio.h"
#include "settings/param_image_check.h"
#include "settings/records.h"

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

}  // namespace app
