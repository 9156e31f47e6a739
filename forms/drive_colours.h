// The colours that say how a drive stands, the same on every panel (the main window's, the
// fixture's): values are 0x00BBGGRR, as forms/colours.h paints them. Free of Qt, for the run's state
// and the fixture's slots.
#pragma once

#include <cstdint>

namespace forms {

inline constexpr std::uint32_t kColourPass = 0x00FF00;     // lime
inline constexpr std::uint32_t kColourFail = 0x0000FF;     // red
inline constexpr std::uint32_t kColourRunning = 0x00FFFF;  // yellow
inline constexpr std::uint32_t kColourSilver = 0xC0C0C0;   // off-line, or left out of a run

}  // namespace forms
