// START's check of the settings that reach the drives as derived values, run after the derived
// settings and before any drive command or serial number: what the firmware parameter images cannot
// carry (settings/param_image_check.h: the DRAM size, the logical dies per die, the die map's CE
// maps) and a capacity one of whose computed values lies outside its field (settings/idema_ratio.h).
// Plain code over the records; the box names the setting and its limit.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app {

// The box START shows, or nothing when the settings can go to the drives.
std::optional<std::string> SettingsTheDrivesCannotCarry();

// With Download selected and the serial number made from prefix, number and suffix (SNInputMode 0
// to 2): the box START shows when they are not SNLength characters long (a number the padding of the
// derived settings could not fit, never one cut to fit), naming the number and the length; nothing
// when it fits.
std::optional<std::string> SerialNumberLengthProblem();
// The same for the number `number` in place of the records' (the counter START takes from the file).
std::optional<std::string> SerialNumberLengthProblem(std::string_view number);

// With Download selected: the box START shows for a setting its record holds whole but the drive's
// field it goes to cannot (in MP the identity texts of the system parameter page: FirmwareVer of 9
// characters where the drive's revision holds 8, ModelNum, OUI, EUI64; in SORT the test loops and
// the SLC LDPC threshold of the sorting settings block), naming the setting, its key, its value and
// what the field holds; nothing when every one fits. The value is refused, never cut to fit.
std::optional<std::string> SettingPastItsDriveField();

}  // namespace app
