// The built-in page-map tables that the table page carries to the controller, one per page-map type.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kPageMapTableBytes = 4096;
inline constexpr int kPageMapTypeCount = 13;

// Copies the 4,096 bytes of table `type` (2,048 little-endian 16-bit entries) to `destination`;
// does nothing for any other type. The tables are known only in part: table 0 is 0xFFFF in its first
// 128 entries, tables 1 to 3 hold their leading rows, every later entry (tables 4 to 12 whole) is 0.
void CopyPageMapTable(std::uint8_t* destination, int type);
