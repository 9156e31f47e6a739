// libFuzzer target for the sorting-result window's parse of a drive's result pages
// (SortResults::ParseSortingResult: the die loop, each die's bad-block, mark, whole-info, die-info,
// factory-bad, error and ECC pages, the list rows and the report files) and its save of them
// (SortResults::SaveSortingResult: every die read again into the report files), with the page read
// and the window's view passed in.
// Input: byte 0 the geometry (sort_geometry.h), byte 1 the page size (bits 0-1: 8, 16, 1 or 32
// sectors), blocks per LUN (bits 2-3: 2,016, 64, 8,192 or 0) and the switches (bit 4 the detail traces
// off, bit 5 the report files and the save, bit 6 the lights, bit 7 the ECC pages), byte 2 the page indexes (modulo 8)
// whose reads fail, byte 3 the dies without a result block (bit (channel + FW bank) % 8); then page records
// (page_records.h) keyed by page index (bits 0-4) and die channel + 1 (bits 5-7; 0: every die).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

#include "fuzz_support.h"
#include "page_records.h"
#include "settings/records.h"
#include "sort_geometry.h"
#include "sorting/sort_results.h"
#include "support/null_sort_view.h"

namespace {

constexpr int kPageSectors[] = {8, 16, 1, 32};
constexpr int kBlocksPerLun[] = {2016, 64, 8192, 0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Quiet();
    if (size < 4) return 0;
    const auto& folder = fuzz::Scratch("sort_parse");
    platform::SetProgramFolder(folder);

    ResetSettingsRecords();
    fuzz::SetSortGeometry(data[0], kBlocksPerLun[(data[1] >> 2) & 3], kPageSectors[data[1] & 3]);
    AP_RDTSet.DisDBG_SORT = static_cast<std::uint8_t>((data[1] >> 4) & 1);
    AP_RDTSet.SaveResultLog = static_cast<std::uint8_t>((data[1] >> 5) & 1);
    AP_RDTSet.EnchangeLight = static_cast<std::uint8_t>((data[1] >> 6) & 1);
    AP_RDTSet.EnECCInfo = static_cast<std::uint8_t>(data[1] >> 7);
    const std::uint8_t failing = data[2];
    for (unsigned c = 0; c < 8; ++c) {
        for (unsigned f = 0; f < 8; ++f) {
            wRsltBlk[0][c][f] =
                ((data[3] >> ((c + f) % 8)) & 1) != 0 ? 0 : static_cast<std::uint16_t>(0x300 + c * 8 + f);
        }
    }
    const auto records = fuzz::PageRecords(std::span(data + 4, size - 4));
    const std::size_t pageBytes = static_cast<std::size_t>(AP_FlashSet.bPageSector) * 512;

    sorting::SortResults results(
        [&](int, void* buffer, std::uint8_t channel, std::uint8_t, std::uint16_t, int index, std::uint8_t) {
            if (index < 0 || index >= 32 || ((failing >> (index % 8)) & 1) != 0) return false;
            const std::span page(static_cast<std::uint8_t*>(buffer), pageBytes);
            fuzz::FillPage(page, records, static_cast<std::uint8_t>(index));
            if (channel < 7) fuzz::WritePage(page, records, static_cast<std::uint8_t>(index | ((channel + 1) << 5)));
            return true;
        });
    std::snprintf(results.m_sSerialNum, sizeof results.m_sSerialNum, "FUZZ%02X", data[0]);
    test_support::NullSortView view;
    results.ParseSortingResult(0, view);
    if (AP_RDTSet.SaveResultLog != 0) {
        // A report that cannot be written is the save's box; the fuzzer looks at the reads.
        static_cast<void>(results.SaveSortingResult(0));
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec)) std::filesystem::remove_all(e.path(), ec);
    }
    return 0;
}
