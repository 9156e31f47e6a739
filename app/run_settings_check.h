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

class ControlStore;

// A value of the settings file that the records keep but a control of the settings pages cannot
// show (a spin edit's limits, a combo box's or radio group's items, a check box's two states, a flash
// part or clock the lists do not have), or that its field could not hold whole (a text longer than
// its buffer, a number past its width): the box START shows, one line a value, naming its key, the
// value as the file has it and the control; nothing when every loaded value is shown whole.
std::optional<std::string> HeldSettingProblem(const ControlStore& store);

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
// characters where the drive's revision holds 8, ModelNum; OUI and EUI64 unless exactly 6 and 16
// hexadecimal digits, which the drive takes two a byte; in SORT the test loops and
// the SLC LDPC threshold of the sorting settings block), naming the setting, its key, its value and
// what the field holds; nothing when every one fits. The value is refused, never cut to fit.
std::optional<std::string> SettingPastItsDriveField();

}  // namespace app
