// Page read, write, interleaved write and block erase through the diagnostic firmware, and the
// system firmware's page read.
#include "procedures/V_Proc_PageAccess.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "commands/command_sets.h"
#include "settings/records.h"
#include "transport/trace.h"

namespace {

// Bytes per sector; every buffer size and channel offset here is a sector count times this.
constexpr std::size_t kSector = 512;

// What a status check reports in its trace lines.
struct Where {
    const char* op;  // "Read", "Write", "Erase"
    int port;
    std::uint8_t channel, bank;
    std::uint16_t block, page;
    // False for an erase, whose trace line then carries no page number.
    bool hasPage;
};

// Writes one trace line naming the operation, port, channel, bank and block, plus the page when
// hasPage is set; `tail` ends the line.
void TraceWhere(const Where& w, const char* tail) {
    if (w.hasPage) {
        TraceOut("######### - [%d]%s C:%d B:%d Block:%d Page:%d%s", w.port, w.op, w.channel, w.bank, w.block, w.page,
                 tail);
    } else {
        TraceOut("######### - [%d]%s C:%d B:%d Block:%d%s", w.port, w.op, w.channel, w.bank, w.block, tail);
    }
}

// Fetches the status of the command just sent: true when its result byte is 1. On another result
// the two status bytes go to `out` (when given).
bool CheckStatus(const Where& w, void* out) {
    std::array<std::uint8_t, kSector> reply{};
    std::uint8_t state = 0;
    // A command-layer result other than 1 means no status reply arrived, so nothing is copied to
    // `out`.
    if (VC_GDP_CmdGetReturn(w.port, &state, reply.data()) != 1) {
        TraceWhere(w, " - VC_GDP_CmdGetReturn Fail!\n");
        return false;
    }
    // Byte 1 of the reply is the firmware's result code; on a read it may be kPageReadEmpty or
    // kPageReadUnc.
    if (reply[1] == 1) {
        TraceWhere(w, " Success!\n");
        return true;
    }
    char tail[40];
    std::snprintf(tail, sizeof tail, " Status Fail! - (%d)\n", reply[1]);
    TraceWhere(w, tail);
    // On a read or write, `out` is the data buffer itself, so its first two bytes are overwritten
    // by the status bytes.
    if (out != nullptr) std::memcpy(out, reply.data(), 2);
    return false;
}

// Channel number MaxPhyChannel is one past the last channel and stands for all of them. For
// example, with 4 channels, channel 4 means all. When EnUnbalance is set, that number is passed
// through as an ordinary channel.
bool AllChannels(std::uint8_t channel) {
    return channel == AP_INIState.MaxPhyChannel && AP_INIState.EnUnbalance == 0;
}

// The all-channel form moves one page per channel into page-sized slots: more sectors than a page
// would run each channel's data into the next slot and past the last one.
bool AllChannelsFit(int port, std::uint32_t sectors, const char* op) {
    // Example: with bPageSector 32, a 32-sector request fits, but a 33-sector request would spill
    // into the next channel's slot.
    if (sectors <= AP_FlashSet.bPageSector) return true;
    TraceOut("######### - [%d]%s - %u sectors do not fit a page of %d sectors per channel!\n", port, op, sectors,
             AP_FlashSet.bPageSector);
    return false;
}

// Example: with bPageSector 32, channel 2 starts at 2 x 32 x 512 = 32,768.
std::size_t ChannelOffset(int channel) {
    return static_cast<std::size_t>(channel) * AP_FlashSet.bPageSector * kSector;
}

}  // namespace

// Example: with 4 channels, bPageSector 32 and 32 sectors, channel 3's slot starts at 49,152, so
// the total is 49,152 + 16,384 = 65,536 bytes. With MaxPhyChannel 0 the all-channel test matches
// channel 0 and gives 0.
std::size_t VP_ReadPageBytes(std::uint8_t ucChNo, std::uint32_t dwSectorCnt) {
    if (AllChannels(ucChNo)) {
        return AP_INIState.MaxPhyChannel == 0 ? 0 : ChannelOffset(AP_INIState.MaxPhyChannel - 1) + dwSectorCnt * kSector;
    }
    return std::size_t{dwSectorCnt} * kSector;
}

// Example: with 16 KB pages and 8 channels, 16 x 1,024 x 8 = 131,072 fits 262,144, giving an empty
// string. With 64 KB pages, 524,288 does not fit, and the message offers up to min(127, 256 / 8) =
// 32 KB.
std::string FlashPageProblem() {
    constexpr unsigned kMaxPageKb = 127;  // 2 x 127 sectors: the most bPageSector holds
    const unsigned pageKb = AP_FlashSet.wPageSize;
    // Taking at least 1 channel keeps the division in the suggested maximum from dividing by zero.
    const unsigned channels = std::max({1U, unsigned{AP_INIState.MaxPhyChannel}, unsigned{AP_FlashSet.ucChannel}});
    if (pageKb != 0 && pageKb <= kMaxPageKb && std::size_t{pageKb} * 1024 * channels <= kRunPageBufBytes) return {};
    // FlashUniName need not be terminated, so its length is bounded by the array size.
    const std::string part(AP_INIState.FlashUniName, ::strnlen(AP_INIState.FlashUniName, sizeof AP_INIState.FlashUniName));
    char text[256];
    std::snprintf(text, sizeof text,
                  "The flash \"%s\" has pages of %u KB: %u channel(s) of them do not fit the %u KB page buffers of "
                  "a run (pages of 1 to %u KB fit).\nPlease choose another flash or correct its entry in the flash list!",
                  part.c_str(), pageKb, channels, static_cast<unsigned>(kRunPageBufBytes / 1024),
                  std::min<unsigned>(kMaxPageKb, static_cast<unsigned>(kRunPageBufBytes / 1024 / channels)));
    TraceOut("######### - %s\n", text);
    return text;
}

namespace procedures {

// Example: with MaxPhyBank 4, bank 6 becomes (6 mod 4) | (1 << 4) = 0x12. Banks below 4, and every
// bank when MaxPhyBank is 0, pass unchanged.
std::uint8_t FoldBank(std::uint8_t bank) {
    const std::uint8_t banks = AP_INIState.MaxPhyBank;
    if (banks == 0 || bank < banks) return bank;
    return static_cast<std::uint8_t>((bank % banks) | ((bank / banks) << 4));
}

}  // namespace procedures

bool VP_ReadPage(int bInstance, std::uint8_t ucChNo, std::uint8_t ucBankNo, std::uint16_t wBlockNo,
                 std::uint16_t wPageNo, std::uint8_t ucLdpcRate, std::uint8_t ucScrambleMode, std::uint8_t ucBlockType,
                 void* buffer, std::uint32_t dwSectorCnt) {
    TraceOut("######### - VP_ReadPage - AP_INIState.MaxPhyBank is %d\n", AP_INIState.MaxPhyBank);
    const std::uint8_t bank = procedures::FoldBank(ucBankNo);
    // Traced whenever the bank was folded, also when folding gives the same number (bank 16 of 16).
    if (AP_INIState.MaxPhyBank != 0 && ucBankNo >= AP_INIState.MaxPhyBank) {
        TraceOut("######### - VP_ReadPage - ucBank is %d\n", bank);
    }
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    // The all-channel read is one command per channel into that channel's slot, with no status
    // fetch. The first failing channel ends it, leaving the earlier channels' data in place.
    if (AllChannels(ucChNo)) {
        if (!AllChannelsFit(bInstance, dwSectorCnt, "VP_ReadPage")) return false;
        for (int c = 0; c < AP_INIState.MaxPhyChannel; ++c) {
            if (VC_GDP_CmdPageRead(bInstance, static_cast<std::uint8_t>(c), bank, wBlockNo, wPageNo, ucLdpcRate,
                                   ucScrambleMode, ucBlockType, bytes + ChannelOffset(c), dwSectorCnt,
                                   AP_INIState.InheritAnt) != 1) {
                return false;
            }
        }
        return true;
    }
    if (VC_GDP_CmdPageRead(bInstance, ucChNo, bank, wBlockNo, wPageNo, ucLdpcRate, ucScrambleMode, ucBlockType, buffer,
                           dwSectorCnt, AP_INIState.InheritAnt) != 1) {
        return false;
    }
    // A single-channel read fetches the status, and on a failure its status bytes land at the
    // start of the page data.
    return CheckStatus({"Read", bInstance, ucChNo, bank, wBlockNo, wPageNo, true}, buffer);
}

bool VP_WritePage(int bInstance, std::uint8_t ucChNo, std::uint8_t ucBankNo, std::uint16_t wBlockNo,
                  std::uint16_t wPageNo, std::uint8_t ucLdpcRate, std::uint8_t ucScrambleMode, std::uint8_t ucBlockType,
                  void* buffer, std::uint32_t dwSectorCnt) {
    const std::uint8_t bank = procedures::FoldBank(ucBankNo);
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    // Same slot layout as the read. Each channel's page is taken from its slot, and no status is
    // fetched.
    if (AllChannels(ucChNo)) {
        if (!AllChannelsFit(bInstance, dwSectorCnt, "VP_WritePage")) return false;
        for (int c = 0; c < AP_INIState.MaxPhyChannel; ++c) {
            if (VC_GDP_CmdPageWrite(bInstance, static_cast<std::uint8_t>(c), bank, wBlockNo, wPageNo, ucLdpcRate,
                                    ucScrambleMode, ucBlockType, bytes + ChannelOffset(c), dwSectorCnt) != 1) {
                return false;
            }
        }
        return true;
    }
    if (VC_GDP_CmdPageWrite(bInstance, ucChNo, bank, wBlockNo, wPageNo, ucLdpcRate, ucScrambleMode, ucBlockType, buffer,
                            dwSectorCnt) != 1) {
        return false;
    }
    return CheckStatus({"Write", bInstance, ucChNo, bank, wBlockNo, wPageNo, true}, buffer);
}

bool VP_WritePageInterleave(int bInstance, std::uint8_t ucChNo, std::uint8_t ucBankNo, std::uint16_t wBlockNo,
                            std::uint16_t wPageNo, std::uint8_t ucLdpcRate, std::uint8_t ucScrambleMode,
                            std::uint8_t ucBlockType, void* buffer, std::uint32_t dwSectorCnt) {
    const std::uint8_t bank = procedures::FoldBank(ucBankNo);
    // The interleaved write is always a single command, even for the all-channel channel number,
    // followed by one status check.
    if (VC_GDP_CmdPageWriteInterleave(bInstance, ucChNo, bank, wBlockNo, wPageNo, ucLdpcRate, ucScrambleMode,
                                      ucBlockType, buffer, dwSectorCnt) != 1) {
        return false;
    }
    return CheckStatus({"Write", bInstance, ucChNo, bank, wBlockNo, wPageNo, true}, buffer);
}

bool VP_EraseBlock(int bInstance, std::uint8_t ucChNo, std::uint8_t ucBankNo, std::uint16_t wBlockNo,
                   std::uint8_t bIsSLC, std::uint8_t bIsSinglePlane, void* status) {
    // Bank 0xFF (every bank) must reach the firmware unchanged; folding would turn it into a
    // CE/LUN pair.
    const std::uint8_t bank = ucBankNo == 0xFF ? ucBankNo : procedures::FoldBank(ucBankNo);
    if (VC_GDP_CmdBlockErase(bInstance, ucChNo, bank, wBlockNo, bIsSLC, bIsSinglePlane) != 1) return false;
    return CheckStatus({"Erase", bInstance, ucChNo, bank, wBlockNo, 0, false}, status);
}

int VA_SysReadPage(int port, std::uint8_t ucChMap, std::uint8_t ucBank, std::uint16_t wBlockUnit, std::uint16_t wBlock,
                   std::uint16_t wPageNo, std::uint8_t bLDPCmode, std::uint8_t bScramble, void* buffer,
                   std::uint32_t sectors, std::size_t bufferBytes) {
    TraceOut(
        "######### - VA_SysReadPage - ucChMap = %d, ucBank = %d, wBlockUnit = 0x%X, wBlock = 0x%X, wPageNo = 0x%X, "
        "bLDPCmode = %d, bScramble = %d \n",
        ucChMap, ucBank, wBlockUnit, wBlock, wPageNo, bLDPCmode, bScramble);
    if (buffer == nullptr) return 0;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    // Clears at most kSysReadPageBufBytes even when the caller states a larger buffer.
    std::memset(bytes, 0, std::min(bufferBytes, kSysReadPageBufBytes));
    // The all-channel form counts AP_FlashSet.ucChannel channels, not MaxPhyChannel.
    const bool all = ucChMap == AP_INIState.MaxPhyChannel;
    const int channels = all ? AP_FlashSet.ucChannel : 1;
    // Example: 4 channels, bPageSector 32 and 32 sectors need 3 x 16,384 + 16,384 = 65,536 bytes.
    const std::size_t need = channels == 0 ? 0 : ChannelOffset(channels - 1) + std::size_t{sectors} * kSector;
    // Over a page per channel would overlap the next slot. A layout larger than the buffer would
    // write past it.
    if ((all && channels > 1 && sectors > AP_FlashSet.bPageSector) || need > bufferBytes) {
        TraceOut("######### - [%d]VA_SysReadPage - %u sectors on %d channel(s) do not fit the buffer!\n", port, sectors,
                 channels);
        return 0;
    }
    if (!all) {
        // A failed read is a failure, not a page of zeros.
        return VC_SYS_ReadPage(port, ucChMap, ucBank, wBlockUnit, wPageNo, bLDPCmode, bScramble, bytes, sectors, 0) == 1
                   ? 1
                   : 0;
    }
    // The first failing channel returns 0, though earlier channels' data is already in the buffer.
    for (int c = 0; c < channels; ++c) {
        if (VC_SYS_ReadPage(port, static_cast<std::uint8_t>(c), ucBank, wBlockUnit, wPageNo, bLDPCmode, bScramble,
                            bytes + ChannelOffset(c), sectors, 0) != 1) {
            return 0;
        }
    }
    return 1;
}
