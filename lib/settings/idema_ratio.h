// The capacity pages' computation: from a typed IDEMA capacity and the flash geometry, the sector
// count the firmware reports, the reserved ratio, the budget of bad block units a die may have,
// the defect ratio and the sorting firmware's bad-block limits ("Set"); and the default capacity of
// the geometry with its ratios ("Restore"). A block unit is one block in every plane of a die.
//
// Float steps run in long double; the steps the computation rounds to single precision go through
// float. Every float-to-integer conversion truncates toward zero through a 64-bit integer (NaN
// gives 0, values beyond the range its limit). A capacity one of whose computed values lies outside
// its field (a reserved ratio or a bad-block budget below 0, a super block unit count past 16 bits,
// a per-drive sorting limit below 0 or past 16 bits) is refused with a message naming it, and
// nothing is written: cut to its field, the value would reach the drive as another one (a ratio or
// a limit of 0, which the sorting firmware reads as "no limit", or a need of block units below the
// capacity's). A typed capacity must be above 0 (a negative one would wrap the sector count).
// Zero planes, dies per CE or dies after the checks, or RAID (EnVD) with a group of 0 dies, end the
// computation (traced).
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace settings {

struct IdemaOutcome {
    std::string message;       // non-empty: shown to the operator; the computation stopped
    std::string capacity1024;  // "%4.2f" of the accepted capacity, once accepted
    std::string capacity1000;  // the same capacity in decimal gigabytes
};

// "Set". `typed` gives the capacity edit's number, nothing for an empty edit (it may throw for a
// text that is not a number; nothing is written then). Writes fIDEMACapacity, the sector halves,
// ResPercentage and wResRatio, DefPercentage, AP_OtSet's block-unit needs and the sorting limits.
IdemaOutcome CalcIdemaToRatio(const std::function<std::optional<long double>()>& typed);

// START's check of the capacity in the records (fIDEMACapacity, which the Para file may have set) on
// the present geometry: the message "Set" gives when one of its computed values lies outside its
// field, empty when they fit or nothing can be computed. When the refused capacity is the Para
// file's and not the one "Set" last accepted, a second line says so. Writes nothing and traces nothing.
std::string CapacityFieldProblem();

struct RestoreOutcome {
    std::string message;   // non-empty: shown; stopped
    std::string editText;  // the default capacity for the capacity edit ("%.2d")
};

// "Restore" without its page copies and the "Set" that follows it: IDEMACapacity and
// fIDEMACapacity of the geometry, the sector halves, ResPercentage 68, DiffRatioRange 38 and
// DefPercentage from the block-unit budget; nothing when a value lies outside its field (the message
// says which).
RestoreOutcome RestoreDefaultRatio();

// The 4-character flash type code of the selected part (FlashUniName's first four characters).
std::string FlashBinType();

}  // namespace settings
