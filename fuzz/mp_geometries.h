// The flash geometries the fuzz targets of the MP worker's steps run on, and the settings a geometry
// gives: byte `h` picks the geometry (bits 0-2) and the LDPC mode (bits 3-5).
#pragma once

#include <cstdint>

#include "settings/records.h"
#include "support/flash_geometry.h"

namespace fuzz {

// Small geometries (a pre-format of each stays quick), one of each kind: plain, super-die,
// multi-LUN, wide, one plane, one CE of four planes (the sorting seed's), two LUNs of four planes,
// 32 KB pages.
inline constexpr test_support::FlashGeometry kMpGeometries[] = {
    {2, 2, 1, 2, 64, 8},
    {2, 1, 2, 4, 64, 32, true, 64},
    {1, 2, 2, 2, 128, 16, false, 130},
    {4, 2, 1, 4, 32, 32},
    {8, 4, 1, 1, 16, 2},
    {2, 1, 1, 4, 64, 8},
    {2, 2, 2, 4, 64, 8},
    {1, 1, 1, 4, 16, 64},
};

inline void SetMpGeometry(std::uint8_t h) {
    const test_support::FlashGeometry& g = kMpGeometries[h & 7];
    test_support::SetFlashGeometry(g);
    for (int i = 0; i < AP_PAGE_MAP_COUNT; ++i) AP_FlashSet.wPageMap[i] = static_cast<std::uint16_t>(i);
    AP_FlashSet.ucChannel = static_cast<std::uint8_t>(g.channels);
    AP_FlashSet.wPageSize = static_cast<std::uint16_t>((g.pageSector + 1) / 2);
    AP_FlashSet.ucLdpcMode = static_cast<std::uint8_t>((h >> 3) & 7);
    AP_INIState.MPChannel = static_cast<std::uint8_t>(g.channels);
    AP_INIState.MPBank = static_cast<std::uint8_t>(g.banks);
    AP_INIState.Channel = static_cast<std::uint8_t>(g.channels);  // as the flash module's detection sets them
    AP_INIState.Bank = static_cast<std::uint8_t>(g.banks);
}

}  // namespace fuzz
