// The flash of the sorting-result targets from one input byte: bits 0-2 the channels - 1, bits 3-4
// the banks - 1, bits 5-6 the LUNs per CE (1, 2, 4 or 1), bit 7 two planes instead of four. Every die
// is present and the page map is the identity, as after a sorting run.
#pragma once

#include <cstdint>

#include "settings/records.h"
#include "support/flash_geometry.h"

namespace fuzz {

inline void SetSortGeometry(std::uint8_t shape, int blocksPerLun, int pageSectors) {
    constexpr int kLuns[] = {1, 2, 4, 1};
    test_support::FlashGeometry g;
    g.channels = 1 + (shape & 7);
    g.banks = 1 + ((shape >> 3) & 3);
    g.dies = kLuns[(shape >> 5) & 3];
    g.planes = (shape & 0x80) != 0 ? 2 : 4;
    g.dieUnit = blocksPerLun / g.planes;
    g.pageSector = pageSectors;
    test_support::SetFlashGeometry(g);
    for (int i = 0; i < AP_PAGE_MAP_COUNT; ++i) AP_FlashSet.wPageMap[i] = static_cast<std::uint16_t>(i);
}

}  // namespace fuzz
