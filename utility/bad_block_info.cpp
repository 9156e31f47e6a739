/*
 * Builds per-channel, per-CE-row bad-block statistics for a port from two sources: the system
 * firmware's bad-unit list for each CE, fetched by command, and the defect-table pages read from
 * the drive's code block. VP_GetBadBlockInfo runs the passes in a fixed order. VP_GetSysTables
 * fills the port's table buffers, CountBadUnitReply counts each CE's reply into a shared unit-kind
 * table and the counters, and WriteSystemCounts copies the per-kind unit totals into the counters.
 * ListPhysicalBadBlocks then adds the early counts and SumBadBlockCounters forms the totals. Every
 * pass appends lines to one bounded DetailText, and BadBlockSummaryText formats the counters and
 * totals as a fixed-width table.
 */
#include "utility/bad_block_info.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "commands/command_sets.h"
#include "procedures/V_Proc_FwVariable.h"
#include "procedures/V_Proc_PageAccess.h"
#include "settings/records.h"
#include "tables/le_bytes.h"
#include "tables/page_format.h"
#include "transport/port_instance.h"
#include "transport/trace.h"
#include "utility/device_state.h"

namespace vellumin {

namespace {

// A defect-table page is walked only if its first RM_HEADER_SIZE bytes equal this header;
// otherwise that channel is skipped.
constexpr std::uint8_t kDefectSignature[RM_HEADER_SIZE] = {0xE9, 0x86, 0xAA, 0x55, 'Z', 'E', 'L', '0',
                                                           '9',  'A',  '0',  'V',  '0', '0', '0', 0};
// A rule of 40 dashes with CRLF, used ahead of the detail text's section headings.
constexpr const char* kRule40 = "----------------------------------------\r\n";

// Clamps the channel count to the counter table's first dimension, so a drive reporting 12
// channels is counted over 8.
int StatChannels(const BadBlockShape& shape) {
    return std::clamp(shape.channels, 0, kStatChannels);
}
int StatRows(const BadBlockShape& shape) {
    return std::clamp(shape.CeCount(), 0, kStatCeRows);
}

}  // namespace

// Copies the geometry from the global AP_FlashSet at call time, so later changes to it are not
// seen.
BadBlockShape CurrentBadBlockShape() {
    return {AP_FlashSet.ucChannel, AP_FlashSet.ucBankNum, AP_FlashSet.ucDiePerCE, AP_FlashSet.ucPlanes,
            AP_FlashSet.bPageSector};
}

// Writes an empty string at once so the buffer is valid text even if no line is ever added.
DetailText::DetailText(char* buffer, std::size_t size) : buffer_(buffer), size_(size) {
    if (size_ > 0) buffer_[0] = 0;
}

// Formats into a 512-byte local line, then appends it only if it fits with its terminator. After
// the first line that does not fit, every later call returns at once. With size 10 and length 5, a
// 4-character line fits (5+4+1=10), but a 5-character line sets full_.
void DetailText::Line(const char* format, ...) {
    if (full_ || size_ == 0) return;
    char line[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) return;
    // vsnprintf returns the untruncated length, so it is clamped to the 511 characters actually
    // written to line.
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(n), sizeof line - 1);
    if (length_ + length + 1 > size_) {
        full_ = true;
        return;
    }
    std::memcpy(buffer_ + length_, line, length);
    length_ += length;
    buffer_[length_] = 0;
}

// Maps a reply's error type to a unit-kind column 1..4. Every other type gives 0, which
// CountBadUnitReply lists in the detail text but does not count as later-bad.
int BadUnitKind(std::uint8_t errorType) {
    switch (errorType) {
        case 3:
            return 4;
        case 5:
            return 3;
        case 6:
            return 2;
        case 7:
            return 1;
        default:
            return 0;
    }
}

void AppendBadBlockLegend(DetailText& detail) {
    detail.Line("ErrType 1 (Early Bad)\r\n");
    detail.Line("ErrType 2 (ECC Refresh)\r\n");
    detail.Line("ErrType 3 (ECC Over)\r\n");
    detail.Line("ErrType 4 (ECC Fail)\r\n");
    detail.Line("ErrType 5 (Prog Fail)\r\n");
    detail.Line("ErrType 6 (Erase Fail)\r\n");
}

// Parses the reply layout: a little-endian 16-bit entry count at offset 0, then 8-byte entries
// from offset 4, each with unit (le16 at +0), type (+2) and channel mask (le32 at +4). A 32 KiB
// reply holds (32768-4)/8 = 4095 entries, so the count is capped by both that and the bytes
// present.
void CountBadUnitReply(const BadBlockShape& shape, int ce, const std::uint8_t* reply, std::size_t bytes,
                       BadUnitSink& sink) {
    if (reply == nullptr || bytes < 4) return;
    const std::size_t held = (bytes - 4) / 8;
    const std::size_t count = std::min<std::size_t>({transport::GetLe16(reply), kBadUnitMaxEntries, held});
    TraceOut("CurBnk is %d, cnt is %d\n", ce, static_cast<int>(count));
    const int channels = StatChannels(shape);
    const bool countedRow = ce >= 0 && ce < kStatCeRows;
    if (!countedRow) TraceOut("######### - CE %d is past the counted rows\n", ce);
    // The bad-unit map is indexed by bank; CE 5 with 4 banks marks bank 1. Without banks, the map
    // is left untouched.
    const int bank = shape.banks > 0 ? ce % shape.banks : -1;
    for (std::size_t e = 0; e < count; ++e) {
        const std::uint8_t* entry = reply + 4 + 8 * e;
        const std::uint16_t unit = transport::GetLe16(entry);
        const std::uint8_t type = entry[2];
        const std::uint32_t mask = transport::GetLe32(entry + 4);
        TraceOut("######### - wBlockUnit is 0x%X\n", unit);
        const int kind = BadUnitKind(type);
        // An entry with an empty mask is dropped before it marks a kind or lists a line.
        if (mask == 0) continue;
        if (unit >= kStatUnits) {
            TraceOut("######### - wBlockUnit 0x%X is past the unit table\n", unit);
            continue;
        }
        for (int ch = 0; ch < channels; ++ch) {
            // The unit is marked for its kind on the first channel iteration, before its mask bit
            // is tested. A unit with any nonzero mask is therefore marked once, as long as the
            // drive has channels.
            sink.unitKinds[unit][static_cast<std::size_t>(kind)] = 1;
            // The mask bit is CE x channels + channel: with 4 channels, CE 2 and channel 1 test
            // bit 9. Bits past 31 cannot be tested and are skipped.
            const long long bit = static_cast<long long>(ce) * shape.channels + ch;
            if (bit < 0 || bit >= 32 || (mask & (std::uint32_t{1} << bit)) == 0) continue;
            if (kind != 0) {
                if (countedRow) ++sink.counters[ch][ce][kPhysicalLater];
                if (sink.badUnitMap != nullptr && bank >= 0 && bank < kMapBanks) {
                    sink.badUnitMap[(std::size_t(ch) * kMapBanks + std::size_t(bank)) * kMapUnits + unit] = 1;
                }
            }
            if (shape.planes == 1) {
                sink.detail.Line("CH=%d  CE=%d  Block=0x%04X  ErrType=%d\r\n", ch, ce, unit, type);
            } else {
                sink.detail.Line("CH=%d  CE=%d  BlockU=0x%04X  ErrType=%d\r\n", ch, ce, unit, type);
            }
        }
    }
}

// Counts how many units carry each kind across all CEs, then writes that same count into every
// channel and row. With 10 units of one kind, 4 channels and 2 rows, each cell holds 10 and the
// later sum is 80.
void WriteSystemCounts(const BadBlockShape& shape, const UnitKindTable& unitKinds, BadBlockCounters& counters) {
    std::array<std::uint32_t, kStatSystemKinds> marked{};
    for (const auto& unit : unitKinds) {
        for (int k = 0; k < kStatSystemKinds; ++k) marked[k] += unit[k];
    }
    for (int ch = 0; ch < StatChannels(shape); ++ch) {
        for (int c = 0; c < StatRows(shape); ++c) {
            for (int k = 0; k < kStatSystemKinds; ++k) counters[ch][c][k] = marked[k];
        }
    }
}

namespace {

// One channel's defect page: the plane counts of the current CE and where they are counted.
struct DefectWalk {
    // Walk state for one channel's page: ce is the CE set by the last CE marker, and p holds the
    // bad blocks seen per plane since then.
    const BadBlockShape& shape;
    int ch;
    BadBlockCounters& counters;
    DetailText& detail;
    int ce = 0;
    std::uint32_t p[4] = {0, 0, 0, 0};

    // Overwrites the early count of a CE row rather than adding to it. A CE outside the counted
    // rows is only traced.
    void SetEarly(int row, std::uint32_t value) {
        if (row >= 0 && row < kStatCeRows) {
            counters[ch][row][kPhysicalEarly] = value;
        } else {
            TraceOut("######### - CE %d is past the counted rows\n", row);
        }
    }

    // Lists one block and counts it against the plane index given; plane must be 0..3.
    void Block(std::uint32_t block, int plane) {
        detail.Line("CH=%d  CE=%d  Block=0x%04X\r\n", ch, ce, block);
        ++p[plane];
    }

    // Expands a unit entry into flash blocks by plane count. For 2 planes, low nibble 0 lists only
    // the odd block (unit 0x10 gives 0x21), 1 lists only the even block, and any other value lists
    // both. For 4 planes, each clear flag bit q lists block b x 4 + q, so flags 0x0D list only b x
    // 4 + 1. Any other plane count lists nothing.
    void Unit(std::uint16_t b, std::uint8_t flags) {
        switch (shape.planes) {
            case 1:
                Block(b, 0);
                break;
            case 2:
                switch (flags & 0x0F) {
                    case 0:
                        Block(b * 2u + 1, 1);
                        break;
                    case 1:
                        Block(b * 2u, 0);
                        break;
                    default:
                        Block(b * 2u, 0);
                        Block(b * 2u + 1, 1);
                        break;
                }
                break;
            case 4:
                for (int q = 0; q < 4; ++q) {
                    if ((flags & (1u << q)) == 0) Block(b * 4u + static_cast<unsigned>(q), q);
                }
                break;
            default:
                break;
        }
    }

    // Ends the current CE's section. For 2 and 4 planes, a nonzero plane total replaces that CE's
    // early count. For 1 plane, the count is added to row ce % banks, so CEs sharing a row
    // accumulate. atMarker changes only the wording of the 4-plane line. The plane counts are
    // reset afterwards for the next CE.
    void Close(bool atMarker) {
        switch (shape.planes) {
            case 2:
                if (p[0] != 0 || p[1] != 0) {
                    detail.Line("CH=%d  CE=%d  Bad Block number Plane 0=%d, Plane 1=%d\r\n", ch, ce, p[0], p[1]);
                    SetEarly(ce, p[0] + p[1]);
                }
                break;
            case 4:
                if (p[0] != 0 || p[1] != 0 || p[2] != 0 || p[3] != 0) {
                    if (atMarker) {
                        detail.Line("CH=%d  CE=%d  Bad Block number Plane 0=%d, Plaen 1=%d, Plaen 2=%d, Plane 3=%d\r\n",
                                    ch, ce, p[0], p[1], p[2], p[3]);
                    } else {
                        detail.Line("CH=%d  CE=%d  Bad Block number Plane 0=%d, Plane 1=%d, Plane 2=%d, Plane 3=%d\r\n",
                                    ch, ce, p[0], p[1], p[2], p[3]);
                    }
                    const std::uint32_t sum = p[0] + p[1] + p[2] + p[3];
                    SetEarly(ce, sum);
                    TraceOut("C:%d B:%d FactoryEarlyBad = %d\n", ch, ce, sum);
                }
                break;
            case 1:
                if (shape.banks > 0) {
                    const int row = ce < shape.banks ? ce : ce % shape.banks;
                    if (row < kStatCeRows) {
                        counters[ch][row][kPhysicalEarly] += p[0];
                    } else {
                        TraceOut("######### - CE %d is past the counted rows\n", row);
                    }
                }
                break;
            default:
                break;
        }
        p[0] = p[1] = p[2] = p[3] = 0;
    }
};

}  // namespace

void ListPhysicalBadBlocks(const BadBlockShape& shape, const std::uint8_t* defectTables, std::size_t bufferBytes,
                           BadBlockCounters& counters, DetailText& detail) {
    detail.Line("%sPhysical Bad Block\r\n", kRule40);
    // Each channel's page is pageSectors x 512 bytes. A page shorter than the header cannot hold a
    // walk, so nothing is counted.
    const std::size_t pageBytes = std::size_t(std::max(shape.pageSectors, 0)) * 512;
    if (defectTables == nullptr || pageBytes < RM_HEADER_SIZE) return;
    for (int ch = 0; ch < StatChannels(shape); ++ch) {
        // The first channel whose page would run past the buffer stops the pass for that channel
        // and all later ones.
        if ((std::size_t(ch) + 1) * pageBytes > bufferBytes) break;
        const std::uint8_t* page = defectTables + std::size_t(ch) * pageBytes;
        if (std::memcmp(page, kDefectSignature, RM_HEADER_SIZE) != 0) continue;
        DefectWalk walk{shape, ch, counters, detail};
        bool ended = false;
        // Walks 4-byte records after the header: a le16 value, then a byte at +2 that is the new
        // CE after a CE marker and the plane flags after a unit.
        for (std::size_t at = RM_HEADER_SIZE; at + 4 <= pageBytes && !ended; at += 4) {
            const std::uint16_t value = transport::GetLe16(page + at);
            // A CE marker first closes the previous CE's counts. At the first marker the plane
            // counts are all zero, so nothing is recorded.
            if (value == RM_MK_DEFECT_CE) {
                walk.Close(true);
                walk.ce = page[at + 2];
            } else if (value == RM_MK_DEFECT_END) {
                walk.Close(false);
                ended = true;
            } else {
                walk.Unit(value, page[at + 2]);
            }
        }
        if (!ended) walk.Close(false);  // a page without its end marker ends at the page end
    }
}

// Zeroes the totals before summing, so only the clamped channels and rows contribute.
void SumBadBlockCounters(const BadBlockShape& shape, const BadBlockCounters& counters, BadBlockTotals& totals) {
    totals.fill(0);
    for (int ch = 0; ch < StatChannels(shape); ++ch) {
        for (int c = 0; c < StatRows(shape); ++c) {
            for (int k = 0; k < kStatKinds; ++k) totals[k] += counters[ch][c][k];
        }
    }
    for (int k = 0; k < kStatKinds; ++k) TraceOut("total[%d]=%d\n", k, totals[k]);
}

// Columns map counter slots as follows: physical early 5 and later 6; system early 0; system later
// is the sum of 1..4; then 4, 2, 1 and 3 in turn. Rows run CE-major, with all channels of row 0
// first. Without ok, only the header is returned.
std::string BadBlockSummaryText(const BadBlockShape& shape, bool ok, const BadBlockCounters& counters,
                                const BadBlockTotals& totals) {
    const std::string rule = std::string(70, '-') + "\n";
    std::string text = rule;
    text += shape.planes == 1 ? "    [Physical](Block)|             [System](Block)\n"
                              : "    [Physical](Block)|             [System](BlockU)\n";
    text += "CH/CE   Early Later  | Early Later EccOver ProgFail EraseFail EccFail\n";
    text += rule;
    if (!ok) return text;
    char line[512];
    for (int c = 0; c < StatRows(shape); ++c) {
        for (int ch = 0; ch < StatChannels(shape); ++ch) {
            const auto& k = counters[ch][c];
            std::snprintf(line, sizeof line, "%02d/%02d  %6d%6d   %6d%6d  %6d   %6d    %6d  %6d\n", ch, c, k[5], k[6],
                          k[0], k[1] + k[2] + k[3] + k[4], k[4], k[2], k[1], k[3]);
            text += line;
        }
    }
    text += rule;
    const auto& t = totals;
    std::snprintf(line, sizeof line, "SUM    %6d%6d   %6d%6d  %6d   %6d    %6d  %6d\n", t[5], t[6], t[0],
                  t[1] + t[2] + t[3] + t[4], t[4], t[2], t[1], t[3]);
    text += line;
    if (shape.planes == 2) text += "(One BlockU equal to two NAND flash blocks)\n";
    if (shape.planes == 4) text += "(One BlockU equal to four NAND flash blocks)\n";
    return text;
}

}  // namespace vellumin

// Tries the loader block copies for up to 8 channels, 4 banks and 2 copies. Each candidate's first
// page is read into the 256 KiB buffer, and the first candidate that reads and is an information
// page is used.
bool VP_GetSysTables(int port, void* buffer) {
    using namespace vellumin;
    if (port < 0 || port >= kPortCount || buffer == nullptr) return false;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    const AP_FlashSet_t& flash = AP_FlashSet;
    const int planes = flash.ucPlanes == 0 ? 1 : flash.ucPlanes;
    const int channels = std::min<int>(flash.ucChannel, 8), banks = std::min<int>(flash.ucBankNum, 4);
    for (int i = 0; i < channels; ++i) {
        for (int j = 0; j < banks; ++j) {
            for (int k = 0; k < 2; ++k) {
                std::memset(bytes, 0, 64 * 1024);
                const std::uint16_t blk = AP_Instance[port].aLoaderBlockNo[i][j][k];
                // The unit number is the block divided by the plane count, with 0 planes treated
                // as 1.
                const std::uint16_t unit = static_cast<std::uint16_t>(blk / planes);
                if (VA_SysReadPage(port, flash.ucChannel, 0, unit, blk, 0, 1, 1, bytes, 8, kTableBufferBytes) != 1 ||
                    !VP_IsInfoPage(bytes)) {
                    continue;
                }
                InfoPortRecord& record = g_InfoPort[static_cast<std::size_t>(port)];
                struct Kind {
                    std::uint8_t* table;
                    int base;
                    const char* dump;
                };
                // The bases are 8 apart, so with at most 8 channels each table kind reads its own
                // wPageMap entries base..base+7.
                const Kind kinds[] = {{record.pDefectTableBuf, 5, "DefectTable_%2.2d.raw"},
                                      {record.pEarlyTableBuf, 13, "EarlyTable_%2.2d.raw"},
                                      {record.pRemapTableBuf, 21, "Remap_%2.2d.raw"},
                                      {record.pVirtualRemapTableBuf, 29, "VRemap_%2.2d.raw"}};
                const std::size_t pageBytes = std::size_t(flash.bPageSector) * 512;
                for (const Kind& kind : kinds) {
                    for (int t = 0; t < channels; ++t) {
                        // A channel's page is copied only if the kind's buffer exists and the page
                        // ends within kTableBufferBytes; otherwise it is still read and dumped.
                        std::uint8_t* slot =
                            kind.table != nullptr && (std::size_t(t) + 1) * pageBytes <= kTableBufferBytes
                                ? kind.table + std::size_t(t) * pageBytes
                                : nullptr;
                        if (VA_SysReadPage(port, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(j), unit, blk,
                                           flash.wPageMap[kind.base + t], flash.ucLdpcMode, 1, bytes, flash.bPageSector,
                                           kTableBufferBytes) != 1) {
                            // A page that cannot be read leaves its slot empty, never an earlier read's.
                            if (slot != nullptr) std::memset(slot, 0, pageBytes);
                            continue;
                        }
                        char name[32];
                        std::snprintf(name, sizeof name, kind.dump, t);
                        DumpRawFile(name, bytes, pageBytes);
                        if (slot != nullptr) std::memcpy(slot, bytes, pageBytes);
                    }
                }
                // Success is returned after the first information page is found, even if some
                // table pages failed to read.
                return true;
            }
        }
    }
    return false;
}

int VP_GetBadBlockInfo(int port, void* buffer, vellumin::BadBlockCounters& counters, vellumin::BadBlockTotals& totals,
                       char* detail) {
    using namespace vellumin;
    // Counters are not cleared here. Later-bad counts and 1-plane early counts add to whatever the
    // caller passes in.
    if (port < 0 || port >= kPortCount) return 0;
    InfoPortRecord& record = g_InfoPort[static_cast<std::size_t>(port)];
    // The map holds the units of this read only: a unit no longer listed (or a read that fails) marks
    // nothing.
    if (record.pBadUnitMap != nullptr) std::memset(record.pBadUnitMap, 0, kBadUnitMapBytes);
    if (!VP_GetSysTables(port, buffer)) return 0;
    DetailText text(detail, kDetailTextBytes);
    AppendBadBlockLegend(text);
    // The 6 bytes at offset 46 of the firmware tag must match one of the two accepted tags.
    // Otherwise the result is 1, with only the tables read and the legend written.
    const char* product = AP_FwSet.sFwTag + 46;
    if (std::memcmp(product, "TAMREL", 6) != 0 && std::memcmp(product, "TEV100", 6) != 0) return 1;
    const BadBlockShape shape = CurrentBadBlockShape();
    // The 20 KiB unit-kind table is static per thread, which keeps it off the stack. It is reset
    // on each call because it accumulates across every CE's reply.
    static thread_local UnitKindTable unitKinds;
    unitKinds = {};
    BadUnitSink sink{unitKinds, counters, record.pBadUnitMap, text};
    auto* scratch = static_cast<std::uint8_t*>(buffer);
    const int ceCount = std::min(shape.CeCount(), 256);  // the command carries the CE in one byte
    for (int c = 0; c < ceCount; ++c) {
        // Zeroing the reply buffer first means bytes a reply leaves unwritten read as zero, not as
        // the previous CE's entries.
        std::memset(scratch, 0, kBadUnitReplyBytes);
        // A failed command stops the pass with 0, leaving counters and the map partly filled from
        // earlier CEs.
        if (VC_SYS_GetBadUnit(port, scratch, kBadUnitReplySectors, 0, static_cast<std::uint8_t>(c)) != 1) return 0;
        char name[32];
        std::snprintf(name, sizeof name, "SB_%2.2d.raw", c);
        DumpRawFile(name, scratch, kBadUnitReplyBytes);
        CountBadUnitReply(shape, c, scratch, kBadUnitReplyBytes, sink);
    }
    // The system counts must be written after every CE's reply, since the unit-kind table is only
    // complete then.
    WriteSystemCounts(shape, unitKinds, counters);
    ListPhysicalBadBlocks(shape, record.pDefectTableBuf, kTableBufferBytes, counters, text);
    text.Line("%sLater Bad\r\n", kRule40);
    // Summing comes last so the totals include the physical early counts added just before.
    SumBadBlockCounters(shape, counters, totals);
    return 1;
}
