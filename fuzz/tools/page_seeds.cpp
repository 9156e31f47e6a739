// Writes the seed inputs of the targets that read what a drive hands over, from the emulator's own
// bytes, each behind its target's header bytes (see the target's opening comment):
//   fuzz_defect_list       the diagnostic firmware's defect list after its bad-block scan
//   fuzz_sort_parse        the sorting firmware's result pages of each die after its flash test
//   fuzz_sort_result_read  the result-block table and the same pages in the order a read asks for them
//   fuzz_gdp_image         the parts and the signature block of a generated "GDP.bin"
//   fuzz_bad_block_uart    a signed defect page of each channel and a UART reply
//   fuzz_loader_blocks     the info and parameter code pages of a formatted drive's loader block
//   fuzz_table_pages       defect and later-bad pages of each channel as the system firmware writes them
//   fuzz_mp_steps          a formatted drive's loader-block pages in the order each MP step reads them
//                          (with later-bad pages too), the sorting results of two dies behind their
//                          result-block table (also behind a busy scan, and a scan busy to its
//                          time-out), the pre-format inheriting those results' "BB" pages, and
//                          the erase of the result blocks the table names
//   fuzz_download_reads    a formatted drive's loader-block code page and table pages as a download reads them
// Usage: page_seeds <corpus folder> (one folder per target is made under it)
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "emu/boot_loader.h"
#include "emu/controller_core.h"
#include "emu/drive_programs.h"
#include "emu/flash_table_pages.h"
#include "emu/formatted_drive.h"
#include "emu/image_generator.h"
#include "emu/nand_model.h"
#include "emu/sorting_result_block.h"
#include "emu/sorting_run.h"
#include "emu/wire_bytes.h"
#include "page_records.h"
#include "platform/clock.h"
#include "procedures/V_Proc_Programs.h"
#include "procedures/loader_block_common.h"
#include "procedures/loader_block_readers.h"
#include "tables/sort_result_pages.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Write(const std::filesystem::path& folder, const std::string& target, const std::string& name, const Bytes& seed) {
    std::filesystem::create_directories(folder / target);
    std::FILE* f = std::fopen((folder / target / name).c_str(), "wb");
    if (f == nullptr) return;
    std::fwrite(seed.data(), 1, seed.size(), f);
    std::fclose(f);
    std::printf("%s/%s: %zu bytes\n", target.c_str(), name.c_str(), seed.size());
}

// The emulated diagnostic firmware's defect list after a factory-bad scan of `setup`'s flash.
Bytes ScannedDefectList(const emu::ProgramSetup& setup) {
    emu::ControllerCore core;
    emu::InstallBootLoaderCommands(core);
    emu::DrivePrograms programs = emu::InstallDrivePrograms(core, setup);
    core.Start(emu::Program::Diagnostic);
    auto run = [&](std::uint8_t code, std::uint8_t param, Bytes& data) {
        emu::VendorPacket p{};
        p[0] = 0xFF;
        p[1] = 0xE5;
        p[2] = code;
        p[3] = param;
        const emu::VendorCommand* c = core.Find(code);
        return c != nullptr && c->run(core, p, data) == emu::nvme_status::kSuccess;
    };
    Bytes none;
    if (!run(0x02, 0x08, none)) return {};
    Bytes status(512);
    for (int i = 0; i < 100 && run(0x00, 0, status) && status[0] == 0xAA; ++i) {
    }
    Bytes list(16384);
    if (!run(0x31, 0, list)) return {};
    // The entries up to their terminator.
    std::size_t end = 0;
    while (end + 4 <= list.size() && emu::wire::GetLe32(list.data() + end) != 0) end += 4;
    list.resize(end);
    return list;
}

void DefectListSeeds(const std::filesystem::path& folder) {
    // Geometry 0 of the target: 2 channels, 2 CEs, 1 LUN, 2 planes, 64 units, 4 KB pages.
    emu::ProgramSetup small;
    small.geometry = {.channels = 2, .ces = 2, .luns = 1, .blocks = 128, .pages = 16, .pageSectors = 8, .planes = 2};
    small.badBlocks = {{0, 0, 0, 9}, {0, 0, 0, 10}, {0, 1, 0, 63}, {1, 1, 0, 2}, {1, 0, 0, 127}, {1, 1, 0, 40}};
    Bytes list = ScannedDefectList(small);
    Bytes seed = {0x00, 0x00, 0x00};
    seed.insert(seed.end(), list.begin(), list.end());
    Write(folder, "fuzz_defect_list", "scan_small", seed);
    seed[1] = 0x08 | 0x02;  // partial-good tables, two bad blocks per plane
    Write(folder, "fuzz_defect_list", "scan_small_partial_fill", seed);
    seed[2] = 0x80;  // the partial remap (PartialRemapPolicy 1)
    Write(folder, "fuzz_defect_list", "scan_small_partial_remap", seed);
    // Geometry 2: 2 channels, 2 CEs, 2 LUNs, 2 planes, 128 units, LUN 1 from block 130.
    emu::ProgramSetup luns;
    luns.geometry = {.channels = 2, .ces = 2, .luns = 2, .blocks = 256, .pages = 16, .pageSectors = 8, .planes = 2};
    luns.badBlocks = {{0, 0, 1, 7}, {1, 1, 1, 200}, {0, 1, 0, 3}, {1, 0, 0, 255}};
    list = ScannedDefectList(luns);
    seed = {0x02, 0x10, 0x00};  // with the table logs
    seed.insert(seed.end(), list.begin(), list.end());
    Write(folder, "fuzz_defect_list", "scan_two_luns", seed);
    // Geometry 3: 4 channels, 2 CEs, 2 LUNs, 4 planes, 512 units; 900 factory-bad blocks spread by a
    // fixed stride, so the list is long and some units have more than one bad plane.
    emu::ProgramSetup wide;
    wide.geometry = {.channels = 4, .ces = 2, .luns = 2, .blocks = 2048, .pages = 16, .pageSectors = 32, .planes = 4};
    for (int i = 0; i < 900; ++i) {
        const int n = i * 7919;
        wide.badBlocks.push_back({n % 4, (n / 4) % 2, (n / 8) % 2, 8 + (n / 16) % 2040});
    }
    list = ScannedDefectList(wide);
    seed = {0x03, 0x00, 0x00};
    seed.insert(seed.end(), list.begin(), list.end());
    Write(folder, "fuzz_defect_list", "scan_wide_many", seed);
    seed[1] = 0x02;  // partial-good tables, remapped partially (PartialRemapPolicy 1)
    seed[2] = 0x80;
    Write(folder, "fuzz_defect_list", "scan_wide_partial_remap", seed);
    // Geometry 5, the largest the builder takes: 8 channels, 4 CEs, 2 LUNs (super-die, LUN 1 from
    // unit 8,191), 4 planes, 8,191 units of 16 KB pages; bad blocks at the geometry's far ends (the
    // last channel, CE, LUN and unit) and 600 more spread over every die.
    emu::ProgramSetup largest;
    largest.geometry = {
        .channels = 8, .ces = 4, .luns = 2, .blocks = 4 * 8191, .pages = 4, .pageSectors = 32, .planes = 4};
    largest.badBlocks = {{7, 3, 1, 4 * 8191 - 1}, {7, 3, 0, 4 * 8191 - 1}, {0, 0, 1, 4 * 8191 - 4}, {7, 0, 0, 8}};
    for (int i = 0; i < 600; ++i) {
        const int n = i * 7919;
        largest.badBlocks.push_back({n % 8, (n / 8) % 4, (n / 32) % 2, 8 + (n / 64) % (4 * 8191 - 8)});
    }
    list = ScannedDefectList(largest);
    seed = {0x05, 0x00, 0x00};
    seed.insert(seed.end(), list.begin(), list.end());
    Write(folder, "fuzz_defect_list", "scan_largest", seed);
    seed[1] = 0x02 | 0x0C | 0x10;  // partial-good tables, three bad blocks per plane, the table logs
    Write(folder, "fuzz_defect_list", "scan_largest_partial_logged", seed);
}

// A flash test of two dies (channels 0 and 1, one CE, one LUN, 4 planes, 64 blocks, 4 KB pages):
// channel 1 has factory-bad blocks, an erase failure and a block over the error-bit threshold.
struct SortedFlash {
    emu::SortFlash flash;
    emu::SortTestSettings settings;
    emu::SortRun run;
};

SortedFlash SortTwoDies() {
    emu::NandModel nand({.channels = 2, .ces = 1, .luns = 1, .blocks = 64, .pages = 32, .pageSectors = 8, .planes = 4});
    nand.MarkFactoryBad(1, 0, 0, 9);
    nand.MarkFactoryBad(1, 0, 0, 22);
    nand.InjectEraseFailure(1, 0, 0, 30);
    nand.MarkFactoryBad(0, 0, 0, 41);
    SortedFlash s;
    s.flash.channels = 2;
    s.flash.banks = 1;
    s.flash.planes = 4;
    s.flash.blocksPerDie = 64;
    s.flash.pagesPerBlock = 32;
    s.flash.ldpcRate = 2;
    s.flash.flashType = 2;
    for (int c = 0; c < 2; ++c) {
        s.flash.dieBitMap[c][0] = 1;
        s.flash.loaderBlocks[c][0] = 0x03;
    }
    s.settings.eraseAll = true;
    s.settings.scanFactoryBad = true;
    s.settings.loops = 2;
    s.settings.patterns = {0x55AA, 0xA55A};
    s.settings.maxBadPerPlane = 1;
    s.settings.maxBadPerDie = 2;
    s.settings.maxReadFail = 4;
    s.settings.maxProgramFail = 4;
    s.settings.maxEraseFail = 0;
    s.settings.maxFactoryBadPerDie = 4;
    s.settings.ldpcThreshold = 40;
    s.settings.slcLdpcThreshold = 20;
    s.settings.tsad = 0x1234;
    std::snprintf(s.settings.serial.data(), s.settings.serial.size(), "QVSEED000001");
    s.settings.page.assign(4096, 0);
    const char* sort = "SORT";
    std::copy(sort, sort + 4, s.settings.page.begin());
    const emu::SortErrorBits errorBits = {{{1, 0, 0, 50}, 60}};
    s.run = emu::RunSortingTest(nand, s.flash, s.settings, errorBits, 0);
    return s;
}

void SortSeeds(const std::filesystem::path& folder) {
    const SortedFlash s = SortTwoDies();
    const emu::SortDriveFacts facts{41, 400 * 3600};
    constexpr std::size_t kPageBytes = 4096;

    // The window's parse: pages keyed by page index and die channel + 1. Header: 2 channels, 1 CE,
    // 1 LUN, 4 planes; 4 KB pages, 64 blocks per LUN.
    Bytes parse = {0x01, 0x04, 0x00, 0x00};
    // The main window's read: 2 channels, 1 CE, 1 LUN, 4 planes; 4 KB pages; no transfer fails.
    Bytes read = {0x01, 0x00, 0xFF};
    emu::SortResultTable table{};
    std::uint8_t pageKey = 0;
    for (std::size_t die = 0; die < s.run.dies.size(); ++die) {
        const emu::SortDieResult& d = s.run.dies[die];
        table[static_cast<std::size_t>(d.channel)][static_cast<std::size_t>(d.fwBank)] =
            static_cast<std::uint16_t>(0x30 + d.channel);
        const auto pages = emu::BuildSortResultPages(s.flash, s.settings, s.run, die, facts, kPageBytes);
        for (const auto& [index, page] : pages) {
            fuzz::AppendPageRecords(parse, static_cast<std::uint8_t>(index | ((d.channel + 1) << 5)), page);
        }
        // The read asks for the mark, whole-info and die-info pages, then the counted error pages.
        std::vector<int> order = {tables::SORTING_MARK_PAGE_NO, tables::SORTING_WHOLE_INFO_PAGE_NO,
                                  tables::SORTING_DIE_INFO_PAGE_NO};
        const tables::SortMarkPage mark = tables::DecodeSortMarkPage(pages.at(tables::SORTING_MARK_PAGE_NO));
        for (unsigned i = 0; i < mark.errorPages; ++i)
            order.push_back(tables::SORTING_ERROR_PAGE_NO + static_cast<int>(i));
        for (int index : order) {
            const auto it = pages.find(index);
            if (it != pages.end()) fuzz::AppendPageRecords(read, pageKey, it->second);
            ++pageKey;
        }
    }
    Write(folder, "fuzz_sort_parse", "two_dies", parse);
    parse[1] |= 0x20 | 0x40;  // the report files, the save and the lights
    Write(folder, "fuzz_sort_parse", "two_dies_reports", parse);
    parse[1] = static_cast<std::uint8_t>((parse[1] & ~0x60) | 0x80);  // the ECC pages
    Write(folder, "fuzz_sort_parse", "two_dies_ecc", parse);

    // The status reply (other transfer 0) is zeros: done. Other transfer 1 is the table.
    Bytes tableReply(512);
    emu::PutSortResultTable(tableReply, table);
    fuzz::AppendPageRecords(read, 129, tableReply);
    Write(folder, "fuzz_sort_result_read", "two_dies", read);

    // The MP steps' sorting checks (geometry 5: 2 channels, 1 CE, 4 planes, 4 KB pages): the scan's
    // status (other transfer 0, done), the table (other transfer 1), then each die's mark and
    // whole-info pages; then the status poll and the status page of the sorting firmware.
    const Bytes sortingHeader = {0x05, 0x20, 0x00, 0x00, 0xFF};
    Bytes sortingPages = sortingHeader;
    pageKey = 0;
    for (std::size_t die = 0; die < s.run.dies.size(); ++die) {
        const auto pages = emu::BuildSortResultPages(s.flash, s.settings, s.run, die, facts, kPageBytes);
        for (int index : {tables::SORTING_MARK_PAGE_NO, tables::SORTING_WHOLE_INFO_PAGE_NO}) {
            const auto it = pages.find(index);
            if (it != pages.end()) fuzz::AppendPageRecords(sortingPages, pageKey, it->second);
            ++pageKey;
        }
    }
    Bytes steps = sortingPages;
    fuzz::AppendPageRecords(steps, 129, tableReply);
    Write(folder, "fuzz_mp_steps", "sorting_two_dies", steps);
    // The scan's first status poll answered busy (0xAA): it polls again (done, other transfer 1) and
    // the table comes as other transfer 2.
    const std::uint8_t busy[1] = {kGdpBusy};
    steps = sortingPages;
    fuzz::AppendPageRecords(steps, 128, busy);
    fuzz::AppendPageRecords(steps, 130, tableReply);
    Write(folder, "fuzz_mp_steps", "sorting_scan_busy_once", steps);
    // Busy on every poll: the scan gives up after its last one.
    steps = sortingHeader;
    for (int k = 0; k <= wTimeOutThreshold; ++k) {
        fuzz::AppendPageRecords(steps, static_cast<std::uint8_t>(128 + k), busy);
    }
    Write(folder, "fuzz_mp_steps", "sorting_scan_time_out", steps);

    // The pre-format inheriting the sorting results (mode 32): the scan's status and the table, then
    // each die's "BB" page (the diagnostic firmware's return after each is its idle status); the
    // port's result block (key 255) found before the run, channel 0's.
    steps = {0x05, 0x04, 0x08, 0x00, 0xFF};
    pageKey = 0;
    for (std::size_t die = 0; die < s.run.dies.size(); ++die) {
        const auto pages = emu::BuildSortResultPages(s.flash, s.settings, s.run, die, facts, kPageBytes);
        fuzz::AppendPageRecords(steps, pageKey++, pages.at(tables::SORTING_BB_PAGE_NO));
    }
    fuzz::AppendPageRecords(steps, 129, tableReply);
    const std::uint8_t found[2] = {0x30, 0x00};
    fuzz::AppendPageRecords(steps, 255, found);
    Write(folder, "fuzz_mp_steps", "preformat_inherit_sorting", steps);

    // The erase steps with EraseAllType: the result-block table read first, its blocks erased.
    steps = {0x05, 0x40, 0x80, 0x00, 0xFF};
    fuzz::AppendPageRecords(steps, 129, tableReply);
    Write(folder, "fuzz_mp_steps", "erase_result_blocks", steps);
}

void GdpSeeds(const std::filesystem::path& folder) {
    emu::images::GdpImagePlan plan;
    plan.parts = {{0x00000000, 26400, emu::images::PartKind::Tagged},
                  {0x00100000, 12400, emu::images::PartKind::OpCarrier}};
    const Bytes image = emu::images::BuildGdpImage(plan);
    // LDPC mode 2, one code of two parts, LDPC tables installed.
    Bytes seed = {0x02 | 0x10 | 0x40};
    for (const auto& part : plan.parts) {
        const std::uint32_t units = part.length / 4;
        seed.push_back(static_cast<std::uint8_t>(units));
        seed.push_back(static_cast<std::uint8_t>(units >> 8));
    }
    seed.resize(9, 0);
    for (std::size_t j = 0; j < plan.parts.size(); ++j) {
        const std::size_t at = emu::images::GdpPartOffset(plan, j);
        fuzz::AppendPageRecords(seed, static_cast<std::uint8_t>(j), std::span(image).subspan(at, plan.parts[j].length));
    }
    fuzz::AppendPageRecords(seed, 4, std::span(image).subspan(16, 336));
    Write(folder, "fuzz_gdp_image", "two_parts", seed);
    // The second part 4 bytes over its 240 KB buffer (the target's length code 0xE0F1), refused; and
    // the first part alone, of one code, filling its buffer exactly (0xE0F0), loaded in four pieces.
    seed[3] = 0xF1;
    seed[4] = 0xE0;
    Write(folder, "fuzz_gdp_image", "second_part_over_its_buffer", seed);
    seed[0] = 0x02 | 0x40;
    seed[1] = 0xF0;
    seed[2] = 0xE0;
    Write(folder, "fuzz_gdp_image", "one_part_fills_its_buffer", seed);
}

// A defect page as the emulated system firmware writes it: the table header, a CE record
// (A0FB, CE, channel), one record per bad unit (unit, the good planes, channel), the end record.
Bytes DefectPage(int channel, const std::vector<std::pair<std::uint16_t, std::uint8_t>>& units) {
    Bytes page(512, 0);
    emu::PutTableHeader(page, emu::TableKind::Defect);
    std::size_t at = emu::kTableHeaderBytes;
    auto record = [&](std::uint16_t word, std::uint8_t b2, std::uint8_t b3) {
        emu::wire::PutLe16(&page[at], word);
        page[at + 2] = b2;
        page[at + 3] = b3;
        at += 4;
    };
    record(0xA0FB, 0, static_cast<std::uint8_t>(channel));
    for (const auto& [unit, good] : units) record(unit, good, static_cast<std::uint8_t>(channel));
    record(0xD1FE, 0, 0);
    return page;
}

// A later-bad page of `bytes` bytes as the emulated system firmware writes it: two units of
// `channel`, one on each CE.
Bytes LaterBadPage(int channel, std::size_t bytes) {
    Bytes later(bytes, 0);
    emu::PutTableHeader(later, emu::TableKind::LaterBad);
    emu::AppendLaterBad(later, {{.unit = 33, .page = 0, .plane = 1, .logicalChannel = channel, .logicalCe = 0},
                                {.unit = 60, .page = 5, .plane = 0, .logicalChannel = channel, .logicalCe = 1}});
    return later;
}

void BadBlockUartSeeds(const std::filesystem::path& folder) {
    // 2 channels, 1 CE, 1 die per CE, 4 planes, 512-byte pages, CE 0; three parts of 1,024 bytes:
    // the bad-unit reply (none), the defect pages of channels 0 and 1, the UART replies.
    Bytes seed = {2, 1, 1, 4, 1, 0};
    seed.resize(seed.size() + 1024, 0);
    const Bytes p0 = DefectPage(0, {{3, 0x0E}, {17, 0x0A}});
    const Bytes p1 = DefectPage(1, {{5, 0x07}});
    seed.insert(seed.end(), p0.begin(), p0.end());
    seed.insert(seed.end(), p1.begin(), p1.end());
    Bytes uart(1024, 0);
    const std::string line = "[SYS] boot ok\r\n";
    uart[0] = static_cast<std::uint8_t>(line.size());
    std::copy(line.begin(), line.end(), uart.begin() + 1);
    seed.insert(seed.end(), uart.begin(), uart.end());
    Write(folder, "fuzz_bad_block_uart", "signed_defect_pages", seed);
}

// A formatted drive (2 channels, 2 CEs, 1 LUN, 2 planes, 64 blocks, 4 KB pages, three factory-bad
// blocks) as the emulator writes it; page `page` of block `block` of die (0, 0), zeros when erased.
struct FormattedPages {
    emu::NandModel nand{
        {.channels = 2, .ces = 2, .luns = 1, .blocks = 64, .pages = 128, .pageSectors = 8, .planes = 2}};
    FormattedPages() {
        nand.MarkFactoryBad(0, 0, 0, 9);
        nand.MarkFactoryBad(1, 1, 0, 40);
        nand.MarkFactoryBad(1, 0, 0, 63);
        emu::WriteFormattedDrive(nand, {"QVSEED000002", "QV NVMe SSD 256GB", "QVF10002"});
    }
    Bytes Page(int block, int page) const {
        Bytes out = nand.Peek({0, 0, 0, block, page}).value_or(Bytes{});
        out.resize(nand.Geometry().PageBytes(), 0);
        return out;
    }
};

void LoaderBlockSeeds(const std::filesystem::path& folder) {
    const FormattedPages drive;
    const Bytes info = drive.Page(0, loader::kInfoIndex);
    const procedures::InfoPageCodeMap map = procedures::ReadInfoPageCodeMap(info);
    const Bytes param = drive.Page(0, map.usable ? map.lastPageNo : loader::kCodeFirst);
    // fuzz_loader_blocks: the info page's length, the info page up to the end of its code map, the
    // parameter code page up to the end of its parameter block's fields (an input of at most 4 KiB).
    constexpr std::size_t kInfoBytes =
        procedures::kInfoCodeMapAt + procedures::kCodeEntryMax * procedures::kCodeEntryBytes;
    Bytes seed = {static_cast<std::uint8_t>(kInfoBytes), static_cast<std::uint8_t>(kInfoBytes >> 8)};
    seed.insert(seed.end(), info.begin(), info.begin() + kInfoBytes);
    seed.insert(seed.end(), param.begin(), param.begin() + procedures::kParamPageMinBytes);
    Write(folder, "fuzz_loader_blocks", "formatted_drive", seed);

    // fuzz_mp_steps, geometry 0 (2 channels, 2 CEs, 2 planes, 4 KB pages), the loader-block step from
    // the previous MP code block (ToolMode 0, EnInheritFW): block 0's first code page with its tag,
    // the info page, the parameter code page.
    Bytes steps = {0x00, 0x01, 0x02, 0x00, 0xFF};
    fuzz::AppendPageRecords(steps, 0, drive.Page(0, loader::kCodeFirst));
    fuzz::AppendPageRecords(steps, 1, info);
    fuzz::AppendPageRecords(steps, 2, param);
    Write(folder, "fuzz_mp_steps", "loader_block_previous_mp", steps);
    // The erase counts and serial number from the loader blocks: the tagged code page, then the two
    // erase-count pages (the serial's step reads the code page again as its second page).
    steps = {0x00, 0x08, 0x00, 0x00, 0xFF};
    fuzz::AppendPageRecords(steps, 0, drive.Page(0, loader::kCodeFirst));
    fuzz::AppendPageRecords(steps, 1, drive.Page(0, loader::kEraseCountIndex));
    fuzz::AppendPageRecords(steps, 2, drive.Page(0, loader::kEraseCountIndex + 1));
    Write(folder, "fuzz_mp_steps", "erase_counts_and_serial", steps);
    // The pre-format inheriting the earlier tables (loader block 1 of die (0, 0)): the remap,
    // virtual-remap and defect pages of both channels, no later-bad page.
    steps = {0x00, 0x04, 0x04, 0x00, 0xFF};
    std::uint8_t key = 0;
    for (int index : {21, 22, 29, 30, 5, 6}) fuzz::AppendPageRecords(steps, key++, drive.Page(1, index));
    Write(folder, "fuzz_mp_steps", "preformat_inherit_tables", steps);
    steps[3] = 0x20;  // with the table logs
    Write(folder, "fuzz_mp_steps", "preformat_inherit_tables_logged", steps);
    // Every step once on the same pages.
    steps[1] = 0x7F;
    steps[3] = 0x1F;
    Write(folder, "fuzz_mp_steps", "every_step", steps);
    // The same inheritance with a later-bad page of each channel after the tables, as the system
    // firmware writes them.
    steps = {0x00, 0x04, 0x04, 0x00, 0xFF};
    key = 0;
    for (int index : {21, 22, 29, 30, 5, 6}) fuzz::AppendPageRecords(steps, key++, drive.Page(1, index));
    for (int channel = 0; channel < 2; ++channel) fuzz::AppendPageRecords(steps, key++, LaterBadPage(channel, 4096));
    Write(folder, "fuzz_mp_steps", "preformat_inherit_later_bad", steps);

    // fuzz_download_reads, geometry 0: loader block 1's first code page (its tag makes the block
    // valid), then its table and Opal pages (indexes 5 to 63) in the order the download reads them;
    // then the same with the code read back along a layout of one copy of one part of one page.
    Bytes download = {0x00, 0x00, 0x00, 0xFF};
    key = 0;
    fuzz::AppendPageRecords(download, key++, drive.Page(1, loader::kCodeFirst));
    for (int index = loader::kTableFirst; index <= loader::kOpalLast; ++index) {
        fuzz::AppendPageRecords(download, key++, drive.Page(1, index));
    }
    Write(folder, "fuzz_download_reads", "tables_of_a_formatted_drive", download);
    download[1] = 0x15;
    Write(folder, "fuzz_download_reads", "tables_and_code_read_back", download);
}

// fuzz_table_pages, geometry 0 (2 channels, 2 CEs, 2 planes, 512-byte pages): the defect pages of
// channels 0 and 1, then the same with later-bad pages after them, then the later-bad pages alone
// (where the later-bad readers look: channel c's page at c pages).
void TablePageSeeds(const std::filesystem::path& folder) {
    const Bytes p0 = DefectPage(0, {{3, 0x01}, {17, 0x02}, {18, 0x00}});
    const Bytes p1 = DefectPage(1, {{5, 0x01}});
    Bytes seed = {0x00, 0x10, 0x00, 0x00};
    seed.insert(seed.end(), p0.begin(), p0.end());
    seed.insert(seed.end(), p1.begin(), p1.end());
    Write(folder, "fuzz_table_pages", "defect_pages", seed);
    Bytes alone = {0x00, 0x10, 0x00, 0x00};
    for (int channel = 0; channel < 2; ++channel) {
        const Bytes later = LaterBadPage(channel, 512);
        seed.insert(seed.end(), later.begin(), later.end());
        alone.insert(alone.end(), later.begin(), later.end());
    }
    Write(folder, "fuzz_table_pages", "defect_and_later_bad_pages", seed);
    Write(folder, "fuzz_table_pages", "later_bad_pages", alone);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: page_seeds <corpus folder>\n");
        return 2;
    }
    platform::VirtualClock clock;
    platform::ScopedClock scoped(clock);
    const std::filesystem::path folder = argv[1];
    DefectListSeeds(folder);
    SortSeeds(folder);
    GdpSeeds(folder);
    BadBlockUartSeeds(folder);
    LoaderBlockSeeds(folder);
    TablePageSeeds(folder);
    return 0;
}
