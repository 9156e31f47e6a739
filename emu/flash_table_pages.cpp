/*
 * Reads and writes the firmware's table pages. Each page is recognised by a 16-byte header: a
 * four-byte magic for its kind, then the shared 12-byte version string. HasTableHeader checks that
 * header and PutTableHeader writes it. DecodeDefectPage walks the 4-byte records of a defect page.
 * AppendLaterBad adds 8-byte entries to a later-bad page, starting the page afresh when its header
 * is missing.
 */
#include "emu/flash_table_pages.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "emu/wire_bytes.h"

namespace emu {

namespace {

// The header functions compare and copy all 12 bytes, so the zero byte is part of the header at
// bytes 4 to 15.
constexpr char kVersion[12] = "ZEL09A0V000";  // 11 characters and a zero byte
constexpr std::uint16_t kCeHeader = 0xA0FB;
constexpr std::uint16_t kDefectEnd = 0xD1FE;
constexpr std::size_t kLaterBadEntries = 32;
constexpr std::size_t kLaterBadEntryBytes = 8;

// LaterBad leaves the switch and reaches the final return, so any value not named in a case also
// gets the later-bad magic.
std::array<std::uint8_t, 4> Magic(TableKind kind) {
    switch (kind) {
        case TableKind::Defect:
            return {0xE9, 0x86, 0xAA, 0x55};
        case TableKind::Early:
            return {0x45, 0x79, 0xAA, 0x55};
        case TableKind::Remap:
            return {0x9E, 0x68, 0x55, 0xAA};
        case TableKind::LaterBad:
            break;
    }
    return {0xE8, 0xDC, 0x55, 0xAA};
}

}  // namespace

bool HasTableHeader(std::span<const std::uint8_t> page, TableKind kind) {
    if (page.size() < kTableHeaderBytes) return false;
    const auto magic = Magic(kind);
    // The size check above guarantees that the 16 bytes compared here exist.
    return std::equal(magic.begin(), magic.end(), page.begin()) && std::memcmp(&page[4], kVersion, 12) == 0;
}

void PutTableHeader(std::span<std::uint8_t> page, TableKind kind) {
    if (page.size() < kTableHeaderBytes) return;
    const auto magic = Magic(kind);
    std::copy(magic.begin(), magic.end(), page.begin());
    std::memcpy(&page[4], kVersion, 12);
}

std::vector<DefectEntry> DecodeDefectPage(std::span<const std::uint8_t> page) {
    std::vector<DefectEntry> out;
    if (!HasTableHeader(page, TableKind::Defect)) return out;
    bool inCe = false;
    int ce = 0;
    // The condition at + 4 <= size stops before a partial record at the page's end. A page with no
    // end record is read up to its last whole record.
    for (std::size_t at = kTableHeaderBytes; at + 4 <= page.size(); at += 4) {
        const std::uint16_t word = wire::GetLe16(&page[at]);
        if (word == kDefectEnd) break;
        if (word == kCeHeader) {
            inCe = true;
            // A CE header's third byte becomes the CE of the unit records that follow it; its
            // fourth byte is not kept.
            ce = page[at + 2];
            continue;
        }
        // A unit record takes its unit from its leading u16 and its channel from its own fourth
        // byte; its third byte, the group code, is dropped.
        if (inCe) out.push_back({page[at + 3], ce, word});
    }
    return out;
}

std::size_t AppendLaterBad(std::span<std::uint8_t> page, const std::vector<LaterBadEntry>& entries) {
    // A page under 32 bytes cannot hold the count and the entries, so nothing is added.
    if (page.size() < kLaterBadEntries) return 0;
    if (!HasTableHeader(page, TableKind::LaterBad)) {
        std::fill(page.begin(), page.end(), 0);
        PutTableHeader(page, TableKind::LaterBad);
    }
    // For example, a 4096-byte page has room for (4096 - 32) / 8 = 508 entries.
    const std::size_t room = (page.size() - kLaterBadEntries) / kLaterBadEntryBytes;
    // The stored count is clamped to the room, so a larger stored value cannot place entries past
    // the page. New entries go right after the existing ones.
    std::size_t count = std::min<std::size_t>(wire::GetLe16(&page[16]), room);
    std::size_t added = 0;
    for (const LaterBadEntry& entry : entries) {
        // The 0xFFFF cap keeps the count within the u16 field written below.
        if (count >= room || count >= 0xFFFF) break;
        std::uint8_t* e = &page[kLaterBadEntries + kLaterBadEntryBytes * count];
        // Each slot is zeroed first, so bytes 4 and 6 stay zero and nothing from an earlier entry
        // is left behind.
        std::fill(e, e + kLaterBadEntryBytes, 0);
        wire::PutLe16(e, static_cast<std::uint16_t>(entry.unit));
        wire::PutLe16(e + 2, static_cast<std::uint16_t>(entry.page));
        e[5] = static_cast<std::uint8_t>(entry.plane);
        // The channel goes in the top three bits and the CE in the low five. For example, channel
        // 2 and CE 3 give 0x40 | 0x03 = 0x43.
        e[7] = static_cast<std::uint8_t>((entry.logicalChannel << 5) | (entry.logicalCe & 0x1F));
        ++count;
        ++added;
    }
    // The count is written even when nothing was added, which also stores the clamped value.
    wire::PutLe16(&page[16], static_cast<std::uint16_t>(count));
    return added;
}

}  // namespace emu
