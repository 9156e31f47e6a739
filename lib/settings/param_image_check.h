// Checks of the settings that the firmware parameter images carry, run by START before any drive
// and any serial number, and again by the image writers before they write anything: a value the
// image cannot hold is refused with a message for the operator instead of being cut or wrapped.
#pragma once

#include <cstdint>
#include <string>

namespace settings {

// The largest DramSize (MB) whose byte count (the value x 1,048,576) fits the 32-bit field.
inline constexpr std::uint32_t kMaxDramSizeMb = 4095;

// False, with the reason in `why` (when given), when `dramSizeMb` x 1,048,576 does not fit 32 bits.
bool CheckDramSize(std::uint32_t dramSizeMb, std::string* why = nullptr);
// DramSize (see CheckDramSize), bVirCntPerDie (0 is refused) and the die map's CE list and reverse
// map (see BuildCeMap) of AP_INIState, in this order; the first refusal's reason goes to `why`.
bool CheckParamImageSettings(std::string* why = nullptr);

}  // namespace settings
