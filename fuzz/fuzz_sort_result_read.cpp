// libFuzzer target for the main window's read of a drive's sorting results (app::ReadDeviceSortResult:
// the result-block table, then per present die its mark, whole-info, die-info and error pages into
// the window's tables, whose error list has 200 entries), through a drive behind a bridge that
// answers from the input.
// Input: byte 0 the geometry (sort_geometry.h; 2,016 blocks per LUN), byte 1 the page size (bits
// 0-2: 8, 16, 4, 32, 64, 128, 255 or 2 sectors), the detail traces off (bit 3) and the bridge type
// (bit 4), byte 2 the number of the data-in transfer that fails; then page records (page_records.h): the drive
// (record_drive.h) answers its n-th transfer of one page with the page of key n, its n-th other transfer (status
// replies, the result-block table) with the page of key 128 + n.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "app/sort_result_read.h"
#include "fuzz_support.h"
#include "record_drive.h"
#include "settings/records.h"
#include "sort_geometry.h"
#include "transport/port_instance.h"

namespace {

constexpr int kPageSectors[] = {8, 16, 4, 32, 64, 128, 255, 2};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Quiet();
    if (size < 3) return 0;
    static const auto drive = [] {
        auto d = std::make_shared<fuzz::RecordDrive>();
        platform::InstallBackend("fzs:", d, false);
        fuzz::HoldDriveClaim("fzs:0");
        return d;
    }();
    const auto& folder = fuzz::Scratch("sort_result_read");
    platform::SetProgramFolder(folder);

    ResetSettingsRecords();
    const int pageSectors = kPageSectors[data[1] & 7];
    fuzz::SetSortGeometry(data[0], 2016, pageSectors);
    AP_RDTSet.DisDBG_SORT = static_cast<std::uint8_t>((data[1] >> 3) & 1);
    AP_Instance[0] = {};
    AP_Instance[0].pDevicePath = "fzs:0";
    AP_Instance[0].bIsBridge = 1;
    AP_Instance[0].ucBridgeType = static_cast<std::uint8_t>(1 + ((data[1] >> 4) & 1));
    AP_RDSetting.EnNoCheckBridge = 1;

    drive->Start(fuzz::PageRecords(std::span(data + 3, size - 3)), static_cast<std::size_t>(pageSectors) * 512,
                 data[2]);

    static app::DieTestInfoTable dies;
    static app::SortSummary summary;
    static app::SortErrorEntry errors[app::kSortErrorEntries];
    std::memset(static_cast<void*>(dies), 0, sizeof dies);
    summary = {};
    std::fill(std::begin(errors), std::end(errors), app::SortErrorEntry{});
    const app::DeviceSortTables tables{&dies, &summary, errors};
    const app::SortReadOutput output{[](const std::string&) {}, [](const std::vector<std::string>&) {}};
    const std::uint8_t result = app::ReadDeviceSortResult(0, 0, tables, output);
    fuzz::Check(result <= app::kSortCmdFail, "a read gives a result code of 0 to 4");
    return 0;
}
