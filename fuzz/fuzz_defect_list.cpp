// libFuzzer target for the drive's defect list as the pre-format step hands it to the flash-table
// builder: the list in the port's work buffer, its dump (vRM_DumpGDPList), then bRM_NewRemap (the
// merge, the per-plane fill, the distribution into the defect lists, the remap passes, the checks,
// the table pages and their verification) into the port's three output buffers.
// Input: byte 0 the geometry (one of kGeos), byte 1 the switches (bit 0 remapping off, bit 1
// partial-good tables, bits 2-3 the per-plane bad count 0-3, bit 4 the table logs, bits 5-7 the
// defect limit), byte 2 the remap threshold (bits 0-2), filter (bits 3-5) and the partial remap
// (bit 7, PartialRemapPolicy 1 with partial-good tables); the rest is the list (32-bit little-endian
// entries as the drive sends them, the rest of the 16 KB list zero).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <vector>

#include "fuzz_support.h"
#include "procedures/V_Proc_Steps.h"
#include "settings/records.h"
#include "support/flash_geometry.h"
#include "tables/gdp_list.h"
#include "tables/rm_driver.h"
#include "tables/table_logs.h"
#include "transport/port_instance.h"

namespace {

// The geometries the table builder accepts at both ends: small, super-die, multi-LUN, wide and the
// largest (8 channels, 4 banks, 2 dies, 4 planes, 8,191 units, 16 KB pages).
constexpr test_support::FlashGeometry kGeos[] = {
    {2, 2, 1, 2, 64, 8},
    {2, 1, 2, 4, 64, 32, true, 64},
    {2, 2, 2, 2, 128, 8, false, 130},
    {4, 2, 2, 4, 512, 32},
    {3, 3, 1, 1, 300, 2, false, 0, 16},
    {8, 4, 2, 4, 8191, 32, true, 8191},
    {1, 1, 1, 4, 16, 1},
    {8, 4, 1, 1, 1000, 16},
};
constexpr std::uint16_t kDefLimits[] = {30, 200, 1000, 0, 5, 500, 10000, 65535};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Quiet();
    if (size < 3) return 0;
    const auto& folder = fuzz::Scratch("defect_list");
    platform::SetProgramFolder(folder);
    constexpr int kPort = 0;

    ResetSettingsRecords();
    test_support::SetFlashGeometry(kGeos[data[0] % std::size(kGeos)]);
    for (int i = 0; i < AP_PAGE_MAP_COUNT; ++i) AP_FlashSet.wPageMap[i] = static_cast<std::uint16_t>(i);
    AP_INIState.RemapEnable = (data[1] & 1) != 0 ? 0 : 1;
    AP_INIState.EnPartialTbl = static_cast<std::uint8_t>((data[1] >> 1) & 1);
    AP_INIState.RmpPartialTHR = AP_INIState.EnPartialTbl != 0 ? 2 : 0;
    AP_INIState.PartialRemapPolicy = static_cast<std::uint8_t>(data[2] >> 7);
    AP_INIState.PerPlaneBad = static_cast<std::uint16_t>((data[1] >> 2) & 3);
    AP_RDSetting.DumpPftFile = static_cast<std::uint8_t>((data[1] >> 4) & 1);
    AP_INIState.DefPercentage = kDefLimits[data[1] >> 5];
    AP_INIState.RemapThreshold = static_cast<std::uint16_t>(data[2] & 7);
    AP_INIState.RemapFilter = static_cast<std::uint16_t>((data[2] >> 3) & 7);
    AP_OtSet.wFwNeedBU = 4;
    AP_OtSet.dwNeedDataBU = 10;

    static std::vector<std::uint8_t> work(kWorkBufferBytes);
    static std::vector<std::uint8_t> image(kRemapTableBufSize), badCount(kRemapAuxBufSize), bitmap(kTablePageBufSize);
    std::fill(work.begin(), work.end(), std::uint8_t{0});
    std::memcpy(work.data(), data + 3, std::min(size - 3, RM_GDP_LIST_BYTES));
    AP_Instance[kPort] = {};
    AP_Instance[kPort].pRemapTableBuf = image.data();
    AP_Instance[kPort].pRemapAuxBuf = badCount.data();
    AP_Instance[kPort].pTablePageBuf = bitmap.data();
    std::snprintf(AP_Instance[kPort].sLogSerialNum, sizeof AP_Instance[kPort].sLogSerialNum, "FUZZ");

    tables::GdpList list(work.data(), RM_GDP_LIST_BYTES);
    vRM_DumpGDPList(kPort, list, 0x04);
    bRM_NewRemap(kPort, std::span(work.data(), kWorkBufferBytes), RM_PortOutputBlock(kPort));
    if (AP_RDSetting.DumpPftFile != 0) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec)) std::filesystem::remove_all(e.path(), ec);
    }
    return 0;
}
