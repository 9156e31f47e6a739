#include "settings/param_image_check.h"

#include <cstdio>

#include "settings/ce_map.h"
#include "settings/records.h"

namespace settings {

bool CheckDramSize(std::uint32_t dramSizeMb, std::string* why) {
    if (dramSizeMb <= kMaxDramSizeMb) return true;
    if (why != nullptr) {
        char text[160];
        std::snprintf(text, sizeof text, "DramSize %u MB is over %u MB: its byte count does not fit 32 bits.",
                      dramSizeMb, kMaxDramSizeMb);
        *why = text;
    }
    return false;
}

bool CheckParamImageSettings(std::string* why) {
    if (!CheckDramSize(AP_INIState.dwDramSize, why)) return false;
    // The die map counts a 0 as one logical die per die; the system page would still say 0 beside a
    // CE list of one pass, so the value is refused rather than carried.
    if (AP_INIState.bVirCntPerDie == 0) {
        if (why != nullptr) *why = "bVirCntPerDie is 0: every die gives at least one logical die.";
        return false;
    }
    CeMap map;
    return BuildCeMap(map, why);
}

}  // namespace settings
