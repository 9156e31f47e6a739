// libFuzzer target for the MP worker's steps as they read a drive's pages and replies: the loader
// block (the previous MP code block's info and parameter pages, or the diagnostic firmware's code-block
// map), the hardware checks (flash IDs, the flash module, the flash interface, the DRAM test), the
// pre-format (the inheritance of the earlier tables' pages and of the sorting results' "BB" pages,
// the gather program's defect list, the table build), the erase counts and serial number, the system
// firmware's read/write test and table check, the sorting-result block table with each die's check
// and the sorting status page, and the erase steps (with EraseAllType, the worker's read of the
// result-block table into wRsltBlk first); each on a drive that answers from the input.
// Input: byte 0 the geometry (bits 0-2, one of mp_geometries.h), the LDPC mode (bits 3-5) and the pre-format's
// erase search (bit 6, mode 1) and factory-bad scan (bit 7, mode 8); byte 1 the steps that run (bit 0
// the loader block, 1 the hardware checks, 2 the pre-format, 3 the erase counts and serial number, 4
// the system firmware's tests, 5 the sorting checks, 6 the erase steps; bit 7 the erase counts and
// serial number from the system firmware); byte 2 the switches (bit 0 ToolMode 1, bit 1 EnInheritFW,
// bits 2-3 the loader block's mode bits 4 and 8 and the pre-format's inheritance of the earlier
// tables (bit 2, mode 4) and of the sorting results (bit 3, mode 32), bit 4 EnAutoInherit, bit 5
// remapping off, bit 6 partial-good tables, bit 7 EraseAllType); byte 3 the checks (bit 0 the flash
// IDs, bit 1 the module's channels and CEs, bit 2 EnUnbalance, bit 3 the NAND times, bit 4 the
// flash-interface diagnostics, bit 5 the table logs, bits 6-7 the code-block die threshold); byte 4
// the number of the data-in transfer of each step that fails; then page records (page_records.h).
// Each step starts the drive (record_drive.h) afresh: its n-th transfer of one page gets the page of
// key n, its n-th other transfer (status replies, the defect list, tables, one-sector pages) the page
// of key 128 + n. A record of key 255 is the port's sorting-result block found before the run (as a
// result fetch leaves it; u16 at offset 0), which the pre-format's inheritance of the sorting results
// adds to its list; without one no block was found.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "fuzz_support.h"
#include "mp_geometries.h"
#include "page_records.h"
#include "procedures/V_Proc_Erase.h"
#include "procedures/V_Proc_Programs.h"
#include "procedures/V_Proc_Sorting.h"
#include "procedures/V_Proc_Steps.h"
#include "procedures/V_Proc_SysSteps.h"
#include "procedures/step_fail_info.h"
#include "record_drive.h"
#include "settings/records.h"
#include "transport/byte_order.h"
#include "transport/port_instance.h"

namespace {

constexpr int kPort = 0;

// Buffers of their exact sizes, kept from input to input (cleared where the worker clears them).
struct Buffers {
    std::vector<std::uint8_t> work = std::vector<std::uint8_t>(kWorkBufferBytes);
    std::vector<std::uint8_t> second = std::vector<std::uint8_t>(kWorkBufferBytes);
    std::vector<std::uint8_t> sector = std::vector<std::uint8_t>(512);
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(kRemapTableBufSize);
    std::vector<std::uint8_t> aux = std::vector<std::uint8_t>(kRemapAuxBufSize);
    std::vector<std::uint8_t> bitmap = std::vector<std::uint8_t>(kTablePageBufSize);
    std::vector<std::uint8_t> counts = std::vector<std::uint8_t>(kEraseCountBufSize);
};

void Settings(const std::uint8_t* h) {
    fuzz::SetMpGeometry(h[0]);
    AP_INIState.ToolMode = static_cast<std::uint8_t>(h[2] & 1);
    AP_INIState.EnInheritFW = static_cast<std::uint8_t>((h[2] >> 1) & 1);
    AP_INIState.EnAutoInherit = static_cast<std::uint8_t>((h[2] >> 4) & 1);
    AP_INIState.RemapEnable = (h[2] & 0x20) != 0 ? 0 : 1;
    AP_INIState.EnPartialTbl = static_cast<std::uint8_t>((h[2] >> 6) & 1);
    AP_INIState.RmpPartialTHR = AP_INIState.EnPartialTbl != 0 ? 2 : 0;
    AP_INIState.EraseAllType = static_cast<std::uint8_t>(h[2] >> 7);
    AP_INIState.DefPercentage = 200;
    AP_OtSet.wFwNeedBU = 4;
    AP_OtSet.dwNeedDataBU = 10;
    AP_INIState.EnCheckFlashID = static_cast<std::uint8_t>(h[3] & 1);
    AP_INIState.CheckFlashMask = 0x3F;
    AP_INIState.EnCheckModuleCHCE = static_cast<std::uint8_t>((h[3] >> 1) & 1);
    AP_INIState.EnUnbalance = static_cast<std::uint8_t>((h[3] >> 2) & 1);
    AP_INIState.EnCheckNandTime = static_cast<std::uint8_t>((h[3] >> 3) & 1);
    const std::uint8_t diagnostics = static_cast<std::uint8_t>((h[3] >> 4) & 1);
    AP_INIState.EnCheckSRAM = AP_INIState.EnCheckNandReset = AP_INIState.EnCheckDataPath = diagnostics;
    AP_INIState.EnCheckLDPC = diagnostics;
    AP_INIState.FlashTestDataPathLoop = 2;
    AP_RDSetting.DumpPftFile = static_cast<std::uint8_t>((h[3] >> 5) & 1);
    AP_INIState.MPTCodeBlkThreshold = static_cast<std::uint8_t>(h[3] >> 6);
    AP_INIState.dwDramSize = 90;  // at most three busy polls
    AP_RDTSet.tProgThreshold = 3000;
}

// The pre-format's mode from the input's bits (the worker passes one of them; the step takes any).
std::uint8_t PreformatMode(const std::uint8_t* h) {
    return static_cast<std::uint8_t>(((h[0] & 0x40) != 0 ? 1 : 0) | ((h[0] & 0x80) != 0 ? 8 : 0) |
                                     ((h[2] & 0x04) != 0 ? 4 : 0) | ((h[2] & 0x08) != 0 ? 32 : 0));
}

void Port(Buffers& b, const std::vector<fuzz::PageRecord>& records) {
    AP_Instance[kPort] = {};
    AP_Instance_t& inst = AP_Instance[kPort];
    inst.pDevicePath = "fzm:0";
    inst.bIsBridge = 1;
    inst.ucBridgeType = 1;
    AP_RDSetting.EnNoCheckBridge = 1;
    inst.pRemapTableBuf = b.image.data();
    inst.pRemapAuxBuf = b.aux.data();
    inst.pTablePageBuf = b.bitmap.data();
    inst.pEraseCountBuf = b.counts.data();
    std::snprintf(inst.sLogSerialNum, sizeof inst.sLogSerialNum, "FUZZ");
    // Loader blocks 1 and 2 on every die until the loader-block step finds others.
    for (auto& channel : inst.aLoaderBlockNo) {
        for (auto& bank : channel) {
            bank[0] = 1;
            bank[1] = 2;
        }
    }
    inst.ucLoaderBlockNum = 2;
    // A sorting-result block found before the run (key 255).
    std::uint8_t found[2] = {};
    if (fuzz::HasPage(records, 255)) {
        fuzz::FillPage(found, records, 255);
        inst.bRsltBlkFound = 1;
        inst.wRdtRsltBlk = transport::GetLe16(found);
    }
    std::memset(wRsltBlk[kPort], 0, sizeof wRsltBlk[kPort]);
}

// The erase steps as the worker runs them: with EraseAllType, the result-block table is read first
// and taken into wRsltBlk, whose blocks are erased; else the diagnostic firmware's erase program.
void EraseSteps(Buffers& b, const std::function<void()>& start) {
    std::uint8_t status[2] = {};
    start();
    if (AP_INIState.EraseAllType != 0) {
        std::fill(b.sector.begin(), b.sector.end(), std::uint8_t{0});
        if (VP_PROC_GetSortingResultBlock(kPort, b.sector.data())) {
            for (int c = 0; c < 8; ++c) {
                for (int bank = 0; bank < 8; ++bank) {
                    wRsltBlk[kPort][c][bank] =
                        transport::GetLe16(&b.sector[static_cast<std::size_t>((c * 8 + bank) * 2)]);
                }
            }
            VP_PROC_EraseAllBlock(kPort);
        }
    } else {
        VP_PROC_EraseAllBlock(kPort);
    }
    start();
    VP_PROC_ClearCodeBlock(kPort, status);
    start();
    VP_PROC_EraseValidLoaderBlock(kPort, b.work.data());
}

// The sorting checks as the worker runs them: the result-block table, each present die's check; the
// port's result block marked found by the worker, unmarked when a die fails.
void SortingChecks(Buffers& b) {
    AP_Instance_t& inst = AP_Instance[kPort];
    inst.bRsltBlkFound = 1;
    inst.bRsltBlkFromWorker = 1;
    const auto fail = [] { AP_Instance[kPort].bRsltBlkFound = AP_Instance[kPort].bRsltBlkFromWorker = 0; };
    std::fill(b.sector.begin(), b.sector.end(), std::uint8_t{0});
    if (!VP_PROC_GetSortingResultBlock(kPort, b.sector.data())) return;
    const int channels = std::min<int>(AP_INIState.MaxPhyChannel, 8);
    const int dies = AP_FlashSet.ucDiePerCE > 1 ? AP_FlashSet.ucDiePerCE : 1;
    const int banks = std::min<int>(AP_INIState.MaxPhyBank * dies, 8);
    for (int c = 0; c < channels; ++c) {
        for (int bank = 0; bank < banks; ++bank) {
            if (!procedures::IsPresentLogicalDie(c, bank)) continue;
            const std::uint16_t block = transport::GetLe16(&b.sector[static_cast<std::size_t>((c * 8 + bank) * 2)]);
            if (block == 0) return fail();
            std::fill(b.second.begin(), b.second.end(), std::uint8_t{0});
            const int result =
                VP_PROC_CheckSortingResult(kPort, b.second.data(), b.second.size(), static_cast<std::uint8_t>(c),
                                           static_cast<std::uint8_t>(bank), block);
            fuzz::Check(result == kSortCheckPass || result == kOpRdtResult || result == kOpRdtBadBlock ||
                            result == kOpRdtEccFail || result == kOpRdtProgramFail || result == kOpRdtEraseFail ||
                            result == kOpRdtFactoryBadFail,
                        "a sorting check gives a pass or a sorting item id");
            if (result != kSortCheckPass) return fail();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Quiet();
    if (size < 5) return 0;
    static const auto drive = [] {
        auto d = std::make_shared<fuzz::RecordDrive>();
        platform::InstallBackend("fzm:", d, false);
        fuzz::HoldDriveClaim("fzm:0");
        return d;
    }();
    static Buffers b;
    const auto& folder = fuzz::Scratch("mp_steps");
    platform::SetProgramFolder(folder);

    ResetSettingsRecords();
    Settings(data);
    const std::vector<fuzz::PageRecord> records = fuzz::PageRecords(std::span(data + 5, size - 5));
    Port(b, records);
    std::fill(b.work.begin(), b.work.end(), std::uint8_t{0});
    const std::uint8_t steps = data[1];
    const bool sysMode = (steps & 0x80) != 0;
    const std::size_t pageBytes = static_cast<std::size_t>(AP_FlashSet.bPageSector) * 512;
    const auto start = [&] { drive->Start(records, pageBytes, data[4]); };
    std::uint8_t* work = b.work.data();

    if ((steps & 0x01) != 0) {
        start();
        VP_PROC_GetLoaderBlock(kPort, work, static_cast<std::uint8_t>(data[2] & 0x0C));
        const AP_Instance_t& inst = AP_Instance[kPort];
        fuzz::Check(inst.ucLoaderBlockNum <= 2, "at most two loader blocks of a die are taken");
    }
    if ((steps & 0x02) != 0) {
        int sub = 0;
        start();
        VP_PROC_CheckFlashModule(kPort, work);
        start();
        VP_PROC_BusInterfaceTest(kPort, work);
        start();
        VP_PROC_FlashInterfaceTest(kPort, work, &sub);
        start();
        VP_PROC_DramTest(kPort, work, &sub);
        start();
        VP_PROC_ReadFlashModule(kPort, work);
    }
    if ((steps & 0x04) != 0) {
        start();
        VP_PROC_Preformat(kPort, work, PreformatMode(data));
    }
    if ((steps & 0x08) != 0) {
        start();
        VP_PROC_GetEraseCount(kPort, work, sysMode ? 1 : 0);
        start();
        VP_PROC_GetSerialNumber(kPort, work, sysMode ? 1 : 0);
        const AP_Instance_t& inst = AP_Instance[kPort];
        fuzz::Check(std::memchr(inst.sInheritSerialNum, 0, sizeof inst.sInheritSerialNum) != nullptr,
                    "the inherited serial number is terminated");
    }
    if ((steps & 0x10) != 0) {
        int sub = 0;
        start();
        VP_PROC_RWTest(kPort, work, &sub);
        start();
        VP_PROC_CheckTables(kPort, work, &sub);
    }
    if ((steps & 0x20) != 0) {
        start();
        SortingChecks(b);
        start();
        std::fill(b.sector.begin(), b.sector.end(), std::uint8_t{0});
        VP_PROC_GetRDTStatus(kPort, b.sector.data());
    }
    if ((steps & 0x40) != 0) EraseSteps(b, start);
    if (AP_RDSetting.DumpPftFile != 0) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec)) std::filesystem::remove_all(e.path(), ec);
    }
    return 0;
}
