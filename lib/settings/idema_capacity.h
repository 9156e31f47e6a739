// The IDEMA capacity is kept twice: as a 16-bit count of tenths ([FwSetting] IDEMACapacity) and as
// a single-precision number (fIDEMACapacity) that the capacity pages and the Para file change.
#pragma once

#include <cstdint>

namespace settings {

// IDEMACapacity / 10 in single precision.
float IdemaTenthsToCapacity(std::uint16_t tenths);

// fIDEMACapacity x 10 in single precision, truncated toward zero. Every value made by
// IdemaTenthsToCapacity comes back unchanged. A capacity that is not a number, or whose tenths lie
// outside 0 to 65,535 (a negative capacity would wrap to about 6,500 GB), gives 0 instead of an
// undefined or wrapped conversion.
std::uint16_t IdemaCapacityToTenths(float capacity);

// START's HSPD check: true when the HSPD capacity is over a third of the IDEMA capacity (the third
// truncated to a whole GB), compared without a conversion, so a negative or huge capacity or one
// that is not a number gives a clear answer (a negative one or NaN: over).
bool HspdOverThirdOfCapacity(float capacity, std::uint16_t hspd);

}  // namespace settings
