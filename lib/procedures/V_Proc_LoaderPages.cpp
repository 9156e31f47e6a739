// The writer that puts one page into every loader block, the gathering of the table pages and the
// table, system, erase-count and later-bad pages (indexes 5 to 47).
#include "procedures/V_Proc_LoaderPages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "procedures/V_Proc_PageAccess.h"
#include "procedures/V_Proc_Programs.h"
#include "procedures/loader_block_common.h"
#include "settings/page_map.h"
#include "settings/records.h"
#include "settings/test_item_ids.h"
#include "tables/page_format.h"
#include "transport/byte_order.h"
#include "transport/port_instance.h"
#include "transport/trace.h"

namespace {

// Layout of the system page: SMART log at 0, three 16-byte version fields from 512, page map table
// at 1024 and the 2048-byte bitmap at 5120, so a page needs kSystemPageMin (7168) bytes to hold
// the bitmap.
constexpr std::size_t kSmartBytes = 512;
constexpr std::size_t kVersionsOffset = 512;
constexpr std::size_t kPageMapTableOffset = 1024;
constexpr std::size_t kBitmapOffset = 5120;
constexpr std::size_t kBitmapBytes = 2048;
constexpr std::size_t kSystemPageMin = kBitmapOffset + kBitmapBytes;

// Whether the pre-format test item is enabled; it decides whether the table pages come from the
// pre-format image or are read back from the drive's own loader blocks.
bool PreformatSelected() {
    return AP_INIState.dwItemEnable[test_items::kPreformat] != 0;
}

// The block copy k carries on every die in the interleaved form: die (0, 0)'s, else the first
// present die's that has one.
std::uint16_t InterleaveBlock(int port, int k) {
    // Die (0, 0)'s copy is taken only when that die is present; otherwise channels are scanned
    // first and banks within each, and kNoBlock comes back when no present die has copy k.
    const std::uint16_t own = AP_Instance[port].aLoaderBlockNo[0][0][k];
    if (own != loader::kNoBlock && loader::DiePresent(0, 0)) return own;
    for (int ch = 0; ch < loader::ChannelCount(); ++ch) {
        for (int bank = 0; bank < loader::BankCount(); ++bank) {
            const std::uint16_t b = AP_Instance[port].aLoaderBlockNo[ch][bank][k];
            if (loader::DiePresent(ch, bank) && b != loader::kNoBlock) return b;
        }
    }
    return loader::kNoBlock;
}

// Writes one loader page, named by its index, to every copy with the flash set's LDPC mode,
// scramble mode 1 and a full page of sectors.
bool WriteTo(int port, int index, std::uint8_t* page) {
    return VP_WriteDataToLoaderBlock(port, loader::PhysicalPage(index), AP_FlashSet.ucLdpcMode, 1, page,
                                     AP_FlashSet.bPageSector);
}

}  // namespace

// Works one of two ways: with EnWritePageToAllDie, one interleaved write per copy addressed at
// channel 0, bank 0; otherwise one write per copy and present die, each read back and dumped when
// DumpDebugFile is set. The first failed write or read ends it with false.
bool VP_WriteDataToLoaderBlock(int bInstance, std::uint16_t wPageNo, std::uint8_t ucLdpcRate,
                               std::uint8_t ucScrambleMode, std::uint8_t* buffer, std::uint32_t dwSectorCnt) {
    TraceOut("######### - [%d]VP_WriteDataToLoaderBlock - Page No 0x%04X\n", bInstance, wPageNo);
    if (!loader::PortValid(bInstance) || buffer == nullptr) return false;
    const AP_Instance_t& inst = AP_Instance[bInstance];
    TraceOut("######### - AP_Instance[bInstance].ucLoaderBlockNum %d\n", inst.ucLoaderBlockNum);
    char name[64];
    std::snprintf(name, sizeof name, "W_CP_%04d.raw", wPageNo);
    DumpRawFile(name, buffer, loader::PageBytes());
    // A failed write leaves the status bytes in the buffer; the caller still needs the page as built.
    const std::uint8_t head[2] = {buffer[0], buffer[1]};
    // Puts the two head bytes back before answering false, so every failure path can end with
    // return failed().
    auto failed = [&] {
        buffer[0] = head[0];
        buffer[1] = head[1];
        return false;
    };
    const int copies = loader::CopyCount(bInstance);
    if (AP_INIState.EnWritePageToAllDie != 0) {
        for (int k = 0; k < copies; ++k) {
            const std::uint16_t block = InterleaveBlock(bInstance, k);
            if (block == loader::kNoBlock) {
                TraceOut("######### - Skip Ch %d, Bank %d, Block %d\n", 0, 0, block);
                continue;
            }
            if (!VP_WritePageInterleave(bInstance, 0, 0, block, wPageNo, ucLdpcRate, ucScrambleMode, 0, buffer,
                                        dwSectorCnt)) {
                return failed();
            }
        }
        return true;
    }
    for (int k = 0; k < copies; ++k) {
        for (int ch = 0; ch < loader::ChannelCount(); ++ch) {
            for (int bank = 0; bank < loader::BankCount(); ++bank) {
                const std::uint16_t block = inst.aLoaderBlockNo[ch][bank][k];
                if (!loader::DiePresent(ch, bank) || block == loader::kNoBlock) {
                    // A skip is traced only with one die per CE or a missing block, so an absent
                    // die of a multi-die CE that has a block number is passed over silently.
                    if (AP_FlashSet.ucDiePerCE <= 1 || block == loader::kNoBlock) {
                        TraceOut("######### - Skip Ch %d, Bank %d, Block %d\n", ch, bank, block);
                    }
                    continue;
                }
                const auto c = static_cast<std::uint8_t>(ch);
                const auto b = static_cast<std::uint8_t>(bank);
                if (!VP_WritePage(bInstance, c, b, block, wPageNo, ucLdpcRate, ucScrambleMode, 0, buffer,
                                  dwSectorCnt)) {
                    return failed();
                }
                if (AP_RDSetting.DumpDebugFile != 0) {
                    if (!VP_ReadPage(bInstance, c, b, block, wPageNo, ucLdpcRate, ucScrambleMode, 0, buffer,
                                     dwSectorCnt)) {
                        return failed();
                    }
                    std::snprintf(name, sizeof name, "[%d]R_CP_%d_%d_%d_%04d.raw", bInstance, ch, bank, block, wPageNo);
                    // The sector count is widened to size_t before the multiply, so a large count
                    // cannot wrap in 32 bits.
                    DumpRawFile(name, buffer, std::size_t{dwSectorCnt} * 512);
                }
            }
        }
    }
    return true;
}

bool VP_GetTables(int bInstance, std::uint8_t* work, std::uint8_t* tables, std::size_t tablesBytes) {
    TraceOut("######### - [%d]VP_GetTables\n", bInstance);
    const std::size_t page = loader::PageBytes();
    // work must hold a page plus two bytes, because a failed header check below writes a code
    // byte, the channel and then the whole page into it.
    if (!loader::PortValid(bInstance) || work == nullptr || tables == nullptr || page == 0 ||
        tablesBytes < loader::kTablesPages * page || page + 2 > kLoaderPageBufBytes) {
        TraceOut("######### - [%d]VP_GetTables fail! - no room for the tables\n", bInstance);
        return false;
    }
    const AP_Instance_t& inst = AP_Instance[bInstance];
    if (PreformatSelected()) {
        TraceOut("######### - Preformat + Download\n");
        if (inst.pRemapTableBuf == nullptr) {
            TraceOut("######### - [%d]VP_GetTables fail! - no pre-format image\n", bInstance);
            return false;
        }
        // Each index from kTableFirst to kOpalLast fills one page of `tables`, (index -
        // kTableFirst) pages in: with a 16 KB page, index kTableFirst + 3 lands at 48 KB.
        for (int index = loader::kTableFirst; index <= loader::kOpalLast; ++index) {
            std::uint8_t* out = tables + static_cast<std::size_t>(index - loader::kTableFirst) * page;
            // Indexes 21 to 28 hold 0x5A filler when remapping is off, and the system index is all
            // 0xFF; VP_WriteTablePage builds the system page itself when it writes.
            if (index >= 21 && index <= 28 && AP_INIState.RemapEnable == 0) {
                std::memset(work, 0x5A, page);
                std::memcpy(out, work, page);
            } else if (index == loader::kSystemIndex) {
                std::memset(work, 0xFF, page);
                std::memcpy(out, work, page);
            } else {
                // The image is a row of kPieceBytes pieces; a piece longer than the page is cut,
                // and a shorter one leaves the rest of the page zero.
                const std::size_t take = std::min(page, loader::kPieceBytes);
                std::memset(out, 0, page);
                std::memcpy(
                    out,
                    inst.pRemapTableBuf + static_cast<std::size_t>(index - loader::kTableFirst) * loader::kPieceBytes,
                    take);
                char name[24];
                std::snprintf(name, sizeof name, "10_TP%2.2d.raw", loader::PhysicalPage(index));
                DumpRawFile(name, out, page);
            }
        }
    } else {
        TraceOut("######### - Download only\n");
        // Copies are tried in order, and the first present die whose block passes
        // VP_IsValidLoaderBlock supplies every table page; a failed read there fails at once
        // rather than trying the next block.
        for (int k = 0; k < loader::CopyCount(bInstance); ++k) {
            for (int ch = 0; ch < loader::ChannelCount(); ++ch) {
                for (int bank = 0; bank < loader::BankCount(); ++bank) {
                    const std::uint16_t block = inst.aLoaderBlockNo[ch][bank][k];
                    if (!loader::DiePresent(ch, bank) || block == loader::kNoBlock) continue;
                    const auto c = static_cast<std::uint8_t>(ch);
                    const auto b = static_cast<std::uint8_t>(bank);
                    if (VP_IsValidLoaderBlock(bInstance, work, c, b, block, 1) != 1) continue;
                    for (int index = loader::kTableFirst; index <= loader::kOpalLast; ++index) {
                        std::uint8_t* out = tables + static_cast<std::size_t>(index - loader::kTableFirst) * page;
                        if (!VP_ReadPage(bInstance, c, b, block, loader::PhysicalPage(index), AP_FlashSet.ucLdpcMode, 1,
                                         0, out, AP_FlashSet.bPageSector)) {
                            TraceOut("######### - Download only - Get Tables fail!\n");
                            return false;
                        }
                    }
                    // Returning here skips the header checks below, so they run only on pre-format
                    // pages or when no valid loader block was found.
                    return true;
                }
            }
        }
    }
    if (AP_RDSetting.NoCheckTablesBeforeDownloadCode != 0) return true;
    DumpRawFile("01_CP_all.raw", tables, 64 * page);
    platform::Sleep(300);
    // For channel c, pages c, 8 + c and 16 + c must carry the defect, early and remap headers
    // (remap only when enabled); on the first mismatch work gets the code, the channel and the
    // page, so a bad early header on channel 2 gives {209, 2, page 10}.
    const int channels = std::min<int>(AP_FlashSet.ucChannel, loader::kChannels);
    for (int c = 0; c < channels; ++c) {
        struct Check {
            int page;
            int kind;
            std::uint8_t code;
        };
        const Check checks[] = {{c, RM_TBL_DEFECT, 208}, {8 + c, RM_TBL_EARLY, 209}, {16 + c, RM_TBL_REMAP, 210}};
        for (const Check& check : checks) {
            if (check.kind == RM_TBL_REMAP && AP_INIState.RemapEnable == 0) continue;
            const std::uint8_t* p = tables + static_cast<std::size_t>(check.page) * page;
            if (RM_MatchTableHeader(p, page, check.kind)) continue;
            work[0] = check.code;
            work[1] = static_cast<std::uint8_t>(c);
            std::memcpy(work + 2, p, page);
            return false;
        }
    }
    return true;
}

namespace loader {

// Zeroes all `size` bytes first, so callers pass at least kSystemPageMin. The SMART log is kept
// only when that is enabled and a log exists; the bitmap stays zero under partial tables, and an
// own bitmap is used before the port's table page buffer.
void BuildSystemPage(int port, std::uint8_t* buffer, std::size_t size, const std::uint8_t* ownBitmap) {
    std::memset(buffer, 0, size);
    const AP_Instance_t& inst = AP_Instance[port];
    if (AP_INIState.EnKeepSmartInfo != 0 && inst.pSmartLogBuf != nullptr)
        std::memcpy(buffer, inst.pSmartLogBuf, kSmartBytes);
    std::memcpy(buffer + kVersionsOffset, AP_OtSet.sMPTVer, 16);
    std::memcpy(buffer + kVersionsOffset + 16, AP_OtSet.sGDPVer, 16);
    std::memcpy(buffer + kVersionsOffset + 32, AP_OtSet.sMPTime, 16);
    CopyPageMapTable(buffer + kPageMapTableOffset, AP_FlashSet.ucPageMapType);
    if (AP_INIState.EnPartialTbl == 0) {
        const std::uint8_t* bitmap = ownBitmap != nullptr ? ownBitmap : inst.pTablePageBuf;
        if (bitmap != nullptr) std::memcpy(buffer + kBitmapOffset, bitmap, kBitmapBytes);
    }
}

void BuildEraseCountPage(int port, int which, std::uint8_t* page, std::size_t size) {
    // The page holds size / 4 little-endian 32-bit counts; without keeping erase counts, or with
    // none saved, every count is 1.
    const std::size_t counts = size / 4;
    const std::uint8_t* source = AP_Instance[port].pEraseCountBuf;
    if (AP_INIState.EnKeepEraseCount == 0 || source == nullptr) {
        for (std::size_t i = 0; i < counts; ++i) transport::PutLe32(page + 4 * i, 1);
        return;
    }
    // Page `which` takes the `which`-th page-sized slice of the saved counts.
    std::memcpy(page, source + static_cast<std::size_t>(which) * size, size);
    const std::uint32_t dies = AP_FlashSet.ucDiePerCE == 0 ? 1 : AP_FlashSet.ucDiePerCE;
    // With 2048 blocks, 2 dies, 24 extended blocks and 4 planes, units = (1024 + 24) / 4 = 262, so
    // page 0 repairs counts 0 to 261 only; zero planes give 0 units and nothing is repaired.
    const std::uint32_t units =
        AP_FlashSet.ucPlanes == 0 ? 0 : (AP_FlashSet.wBlocks / dies + AP_FlashSet.wExtendBlocks) / AP_FlashSet.ucPlanes;
    // Count i of this page is unit which x counts + i; only the units of a die are repaired.
    for (std::size_t i = 0; i < counts; ++i) {
        const std::size_t unit = static_cast<std::size_t>(which) * counts + i;
        if (unit >= units) break;
        if (transport::GetLe32(page + 4 * i) == 0xFFFFFFFFU) transport::PutLe32(page + 4 * i, 1);
    }
}

void BuildLaterBadPage(std::uint8_t* page, std::size_t size) {
    static constexpr std::uint8_t kHeader[16] = {0xE8, 0xDC, 0x55, 0xAA, 'Z', 'E', 'L', '0',
                                                 '9',  'A',  '0',  'V',  '0', '0', '0', 0x00};
    // The page is zeroed and starts with the fixed 16-byte header, cut short when the page is
    // smaller.
    std::memset(page, 0, size);
    std::memcpy(page, kHeader, std::min(size, sizeof kHeader));
}

}  // namespace loader

// Builds each page from kTableFirst to kTableLast into `page` and writes it to every loader copy
// through WriteTo, stopping at the first failed write; pages not built here are copied from
// `tables` as VP_GetTables left them.
bool VP_WriteTablePage(int bInstance, std::uint8_t* page, const std::uint8_t* tables, std::size_t tablesBytes) {
    TraceOut("######### - [%d]VP_WriteTablePage\n", bInstance);
    const std::size_t bytes = loader::PageBytes();
    if (!loader::PortValid(bInstance) || page == nullptr || tables == nullptr || bytes == 0 ||
        tablesBytes < loader::kTablesPages * bytes || bytes > kLoaderPageBufBytes) {
        return false;
    }
    const bool preformat = PreformatSelected();
    for (int index = loader::kTableFirst; index <= loader::kTableLast; ++index) {
        const std::uint8_t* from = tables + static_cast<std::size_t>(index - loader::kTableFirst) * bytes;
        if (index == loader::kSystemIndex) {
            // The drive's own bitmap in a download without pre-format (read with the tables).
            std::vector<std::uint8_t> own;
            // In a download without pre-format, the bitmap of the system page read with the tables
            // is kept; it stays zero when the page is too small to reach the bitmap offset.
            if (!preformat) {
                own.assign(2048, 0);
                if (bytes >= kSystemPageMin) std::memcpy(own.data(), from + kBitmapOffset, own.size());
            }
            // Since bytes never exceeds kLoaderPageBufBytes here, the size passed is the larger of
            // that and kSystemPageMin, and BuildSystemPage zeroes that much of `page`.
            loader::BuildSystemPage(bInstance, page, std::max(bytes, std::max(kSystemPageMin, kLoaderPageBufBytes)),
                                    preformat ? nullptr : own.data());
        } else if (index == loader::kEraseCountIndex || index == loader::kEraseCountIndex + 1) {
            // The two erase-count indexes take slices 0 and 1 of the saved counts; they are dumped
            // only while saved counts are being kept.
            const int which = index - loader::kEraseCountIndex;
            loader::BuildEraseCountPage(bInstance, which, page, bytes);
            if (AP_INIState.EnKeepEraseCount != 0) {
                char name[24];
                std::snprintf(name, sizeof name, "EC_W_%2.2d_%2.2d.raw", index, 0);
                DumpRawFile(name, page, bytes);
            }
        } else if (index >= loader::kLaterBadFirst && preformat) {
            loader::BuildLaterBadPage(page, bytes);
        } else {
            std::memcpy(page, from, bytes);
        }
        if (!WriteTo(bInstance, index, page)) {
            TraceOut("VP DownloadToLoaderBlock Fail - VP_WriteTablePage\n");
            return false;
        }
    }
    return true;
}
