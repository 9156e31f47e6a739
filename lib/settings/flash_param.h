// The flash-parameter derivation: from the chosen flash-list record, the settings and the Para
// values to AP_FlashSet, parts of AP_FwSet, AP_FwFeatureSet and the derived settings; and the
// small lookups that belong to the same global parameters.
// A malformed flash record (zero planes or dies per CE, fewer blocks per die than planes) gives zero
// geometry with a trace, never a division by zero or a wrapped shift.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct AP_INIState_t;

// Derives the flash parameters from g_FlashRecord[dwFlashIdx] and `settings` (AP_INIState).
// An index outside the flash list changes nothing (traced). With SNInputMode 0 to 2, a SerialNum
// shorter than SNLength leaves (with prefix and suffix) is padded with leading zeros; it is never cut:
// a longer one, or one the padding would not fit, stays as it was (traced) and START refuses it.
void QV_UpdateGlobalParameter(std::uint16_t dwFlashIdx, AP_INIState_t& settings);

// `number` as that padding leaves it with the prefix, suffix, SNLength and mode of `settings`: how the
// settings file's counter reads on the page. Unchanged where the padding would leave it so.
std::string FittedSerialNumber(const AP_INIState_t& settings, std::string_view number);

// Writes the eight letters of the flash code name into positions 0 to 7 of `name` (a template such
// as "########.bin"); a position without a rule keeps the template's character. Positions beyond the
// template's end are not written.
void BuildFlashCodeName(char* name);

// Physical channel / CE to logical index through MPFwChannelSet / MPFwBankSet; true and replaced
// when found, false and unchanged otherwise.
bool GetLogicalChannel(std::uint8_t& channel);
bool GetLogicalCE(std::uint8_t& ce);
