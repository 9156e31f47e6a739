// libFuzzer target for what the download step reads from a drive: the table pages a download without
// a pre-format takes from the first valid loader block (the code page's tag that makes a block valid,
// the table and Opal pages behind it, then the check of each channel's defect, early-bad and remap
// table headers), and the read-back of the code pages the debug dump makes of every loader block,
// along the firmware file's code layout; each on a drive that answers from the input.
// Input: byte 0 the geometry (bits 0-2, one of mp_geometries.h), the LDPC mode (bits 3-5),
// the table check skipped (bit 6, NoCheckTablesBeforeDownloadCode) and remapping off (bit 7); byte 1
// the code layout: the copies (bits 0-1), the parts of each copy (bits 2-3) and the pages of each part
// (bits 4-7); byte 2 the first part's first page index past the first code page (a part starts where
// the one before it ends, so a late start runs past the page map); byte 3 the number of the data-in
// transfer of each step that fails; then page records (page_records.h) as fuzz_mp_steps takes them:
// each step starts the drive afresh, its n-th page read gets the page of key n.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "fuzz_support.h"
#include "mp_geometries.h"
#include "page_records.h"
#include "procedures/V_Proc_Download.h"
#include "procedures/V_Proc_LoaderPages.h"
#include "procedures/V_Proc_Steps.h"
#include "procedures/loader_block_common.h"
#include "record_drive.h"
#include "settings/firmware_bins.h"
#include "settings/records.h"
#include "settings/test_item_ids.h"
#include "transport/port_instance.h"

namespace {

constexpr int kPort = 0;

void Settings(const std::uint8_t* h) {
    fuzz::SetMpGeometry(h[0]);
    AP_INIState.dwItemEnable[test_items::kPreformat] = 0;  // the tables come from the drive
    AP_RDSetting.NoCheckTablesBeforeDownloadCode = static_cast<std::uint8_t>((h[0] >> 6) & 1);
    AP_INIState.RemapEnable = (h[0] & 0x80) != 0 ? 0 : 1;
    AP_RDSetting.DumpDebugFile = 1;  // the read-back runs only for the debug dump

    AP_Bins_t& layout = AP_Bins_Instance[kPort];
    layout = {};
    layout.ucCodeCnt = static_cast<std::uint8_t>(h[1] & 3);
    const int parts = (h[1] >> 2) & 3;
    const int pages = h[1] >> 4;
    int start = loader::kCodeFirst + h[2];
    for (int c = 0; c < layout.ucCodeCnt; ++c) {
        layout.ucPartCnt[c] = static_cast<std::uint8_t>(parts);
        for (int p = 0; p < parts; ++p) {
            layout.wStartPageNo[c][p] = static_cast<std::uint16_t>(start);
            layout.wPageLength[c][p] = static_cast<std::uint16_t>(pages);
            start += pages;
        }
    }
}

void Port() {
    AP_Instance[kPort] = {};
    AP_Instance_t& inst = AP_Instance[kPort];
    inst.pDevicePath = "fzd:0";
    inst.bIsBridge = 1;
    inst.ucBridgeType = 1;
    AP_RDSetting.EnNoCheckBridge = 1;
    // Loader blocks 1 and 2 on every die, as the loader-block step finds them on a formatted drive.
    for (auto& channel : inst.aLoaderBlockNo) {
        for (auto& bank : channel) {
            bank[0] = 1;
            bank[1] = 2;
        }
    }
    inst.ucLoaderBlockNum = 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Quiet();
    if (size < 4) return 0;
    static const auto drive = [] {
        auto d = std::make_shared<fuzz::RecordDrive>();
        platform::InstallBackend("fzd:", d, false);
        fuzz::HoldDriveClaim("fzd:0");
        return d;
    }();
    static std::vector<std::uint8_t> work(kWorkBufferBytes);
    static std::vector<std::uint8_t> tables;
    const auto& folder = fuzz::Scratch("download_reads");
    platform::SetProgramFolder(folder);

    ResetSettingsRecords();
    Settings(data);
    Port();
    const std::vector<fuzz::PageRecord> records = fuzz::PageRecords(std::span(data + 4, size - 4));
    const std::size_t pageBytes = loader::PageBytes();
    std::fill(work.begin(), work.end(), std::uint8_t{0});
    tables.assign(static_cast<std::size_t>(loader::kTablesPages) * pageBytes, 0);

    drive->Start(records, pageBytes, data[3]);
    VP_GetTables(kPort, work.data(), tables.data(), tables.size());
    drive->Start(records, pageBytes, data[3]);
    VP_UploadCodeFromFlash(kPort, work.data());

    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) std::filesystem::remove_all(e.path(), ec);
    return 0;
}
