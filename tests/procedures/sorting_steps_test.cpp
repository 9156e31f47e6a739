// The sorting steps on an emulated drive running the diagnostic firmware: the check of a die's
// result block on planted pages, and the erase of the listed result blocks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <numeric>

#include "emu/controller_core.h"
#include "platform/files.h"
#include "platform/trace_sink.h"
#include "procedures/V_Proc_Modes.h"
#include "procedures/V_Proc_Sorting.h"
#include "procedures/param_settings.h"
#include "settings/records.h"
#include "support/emulated_drives.h"
#include "support/recording_backend.h"
#include "transport/port_instance.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// One page is 8 sectors of 512 bytes, 4096 bytes in all. This matches the FlashPageSectors=8 given
// to the emulator and the bPageSector set in Start.
constexpr int kSectors = 8;
constexpr std::size_t kPage = kSectors * 512;
// The same value is set as ucLdpcMode in Start and passed to every Program call in Plant, so
// planted pages are written in the mode the procedures read with.
constexpr std::uint8_t kRate = 2;

// Four channels of two CEs; two LUNs when asked.
class SortingSteps : public ::testing::Test {
  protected:
    // Rebuilds drive 0 with one or two LUNs and sets the globals the procedures read to the same
    // geometry. A test can call it again to change the LUN count.
    void Start(int luns) {
        // The old drives are destroyed before the new ones are built, so two emulated sets never
        // exist at once.
        drives_.reset();
        drives_ = std::make_unique<test_support::EmulatedDrives>(
            std::vector<std::string>{"FlashChannels=4\nFlashCEs=2\nFlashLuns=" + std::to_string(luns) +
                                     "\nFlashBlocks=32\nFlashPages=24\nFlashPageSectors=8\nFlashPlanes=2"});
        ASSERT_EQ(drives_->Error(), "");
        // The diagnostic program is started before vendor commands are enabled, and the assertion
        // on that enable needs it running.
        drives_->Core(0).Start(emu::Program::Diagnostic);
        ASSERT_TRUE(VP_EnableVendorCmd(0, 1));
        AP_INIState.MaxPhyChannel = 4;
        AP_INIState.MaxPhyBank = 2;
        AP_INIState.Channel = 4;
        AP_INIState.Bank = 2;
        AP_FlashSet.bPageSector = kSectors;
        AP_FlashSet.ucLdpcMode = kRate;
        AP_FlashSet.ucDiePerCE = static_cast<std::uint8_t>(luns);
        AP_FlashSet.ucPlanes = 2;
        // The block count covers every LUN of a CE: 32 per LUN, so two LUNs give 64, which the
        // erase trace prints as wBlocks=0x40.
        AP_FlashSet.wBlocks = static_cast<std::uint16_t>(32 * luns);
        // An identity page map: page n is read as physical page n, so pages 2 and 15 planted by
        // PlantResult are the pages the check reads.
        std::iota(std::begin(AP_FlashSet.wPageMap), std::end(AP_FlashSet.wPageMap), 0);
        // Setup traces are dropped so a test sees only the lines its own calls produce.
        trace_.Clear();
    }
    void SetUp() override { Start(1); }
    // wRsltBlk is global and one test fills it. Zeroing it keeps later erase tests from finding
    // stale entries.
    void TearDown() override { std::memset(wRsltBlk, 0, sizeof wRsltBlk); }

    emu::NandModel& Nand() { return drives_->Nand(0); }
    // Programs a result page the way the sorting firmware leaves it.
    void Plant(int ch, int ce, int lun, int block, int page, const Bytes& data) {
        ASSERT_EQ(Nand().Program({ch, ce, lun, block, page}, data, kRate, 1), emu::NandResult::Ok);
    }
    // Page 2 gets the "SORT" mark and page 15 the whole-info page, with the result at byte 6 and
    // 0x5C at byte 7. pageBytes lets the large-page test plant 49152-byte pages.
    void PlantResult(int ch, int ce, int block, std::uint8_t result, std::size_t pageBytes = kPage) {
        Bytes mark(pageBytes, 0);
        std::memcpy(mark.data(), "SORT", 4);
        Plant(ch, ce, 0, block, 2, mark);
        Bytes whole(pageBytes, 0);
        whole[6] = result;
        whole[7] = 0x5C;
        Plant(ch, ce, 0, block, 15, whole);
    }
    // Matches a whole trace line exactly, trailing newline included; partial text does not count.
    bool Traced(const std::string& line) const {
        const auto lines = trace_.Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    param_test::ParamRecordsGuard records_;
    platform::VirtualClock clock_;
    // Installs the virtual clock for the fixture's lifetime. Declared after clock_, it is
    // destroyed before the clock it points to.
    platform::ScopedClock useClock_{clock_};
    platform::TraceCapture trace_;
    // Members are destroyed in reverse order, so the drives go before the trace capture and the
    // clock.
    std::unique_ptr<test_support::EmulatedDrives> drives_;
    // Four pages of 0xEE, so any bytes the check clears to zero are visible.
    Bytes buffer_ = Bytes(4 * kPage, 0xEE);
};

TEST_F(SortingSteps, TheWholeInfoResultDecidesTheFirstMatchingItem) {
    struct Case {
        std::uint8_t result;
        int item;
        const char* line;
    };
    // The first matching bit decides the result. 0x03 has bits 0 and 1 and gives 70 as 0x01 does,
    // so bit 0 is tested first. 0x70 sets none of 0x01, 0x02, 0x04, 0x08 or 0x80 and passes like
    // 0x00.
    const Case cases[] = {
        {0x00, 1, "[INFO] Found RDTM RSLT BLK : 0x1C\n"},
        {0x01, 70, "VP_PROC_CheckSortingResult - OP_RDT_ECCFAIL\n"},
        {0x02, 69, "VP_PROC_CheckSortingResult - OP_RDT_BADBLOCK\n"},
        {0x03, 70, "VP_PROC_CheckSortingResult - OP_RDT_ECCFAIL\n"},
        {0x04, 83, "VP_PROC_CheckSortingResult - OP_RDT_ProgramFail\n"},
        {0x08, 84, "VP_PROC_CheckSortingResult - OP_RDT_EraseFail\n"},
        {0x80, 90, "VP_PROC_CheckSortingResult - OP_RDT_FactoryBadFail\n"},
        {0x70, 1, "[INFO] Found RDTM RSLT BLK : 0x1C\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bResult 0x" << std::hex << int(c.result));
        // The block is erased before each case because a programmed page cannot be programmed
        // again without an erase.
        Nand().Erase(1, 1, 0, 28);
        PlantResult(1, 1, 28, c.result);
        // The found state is reset so only this case's pass can set it.
        AP_Instance[0].wRdtRsltBlk = 0;
        AP_Instance[0].bRsltBlkFound = 0;
        trace_.Clear();
        EXPECT_EQ(VP_PROC_CheckSortingResult(0, buffer_.data(), buffer_.size(), 1, 1, 28), c.item);
        const auto lines = trace_.Lines();
        EXPECT_EQ(lines.front(), "######### - [0]VP_PROC_CheckSortingResult\n");
        EXPECT_TRUE(
            Traced("SORTING_WHOLE_INFO_PAGE_NO   wRsltBlk[1][1]=1c  bResult = " + std::to_string(c.result) + "\n"));
        EXPECT_EQ(lines.back(), c.line);
        // Only a pass records the block (28) and sets the found flag; every failure leaves both at
        // 0.
        EXPECT_EQ(AP_Instance[0].wRdtRsltBlk, c.item == 1 ? 28 : 0);
        EXPECT_EQ(AP_Instance[0].bRsltBlkFound, c.item == 1 ? 1 : 0);
    }
}

TEST_F(SortingSteps, AnUnreadableOrUnmarkedBlockGives67) {
    // The mark page cannot be read.
    PlantResult(2, 0, 20, 0);
    // The mark page of block 20 reads uncorrectable; 20 appears in the trace as 0x14.
    Nand().InjectUncorrectable({2, 0, 0, 20, 2});
    EXPECT_EQ(VP_PROC_CheckSortingResult(0, buffer_.data(), buffer_.size(), 2, 0, 20), 67);
    EXPECT_EQ(trace_.Lines().back(), "Read RDT Mark Page fail! Block:0x14\n");

    // A mark page without its signature.
    Bytes mark(kPage, 0);
    std::memcpy(mark.data(), "SOR_", 4);
    // Block 21 gets only a mark page, and its signature differs in the fourth byte.
    Plant(2, 0, 0, 21, 2, mark);
    trace_.Clear();
    EXPECT_EQ(VP_PROC_CheckSortingResult(0, buffer_.data(), buffer_.size(), 2, 0, 21), 67);
    EXPECT_EQ(trace_.Lines().back(), "Can't find SORT mark!\n");

    // The whole-info page is missing (an erased page reads empty).
    std::memcpy(mark.data(), "SORT", 4);
    // Block 22 has a valid mark but page 15 is never programmed, so the whole-info read fails; 22
    // is 0x16.
    Plant(2, 0, 0, 22, 2, mark);
    trace_.Clear();
    EXPECT_EQ(VP_PROC_CheckSortingResult(0, buffer_.data(), buffer_.size(), 2, 0, 22), 67);
    EXPECT_EQ(trace_.Lines().back(), "Read RDT WHOLE info Page fail! Block:0x16\n");
    EXPECT_EQ(AP_Instance[0].bRsltBlkFound, 0);

    // A port outside the records or no buffer: nothing is read or written.
    const int sent = drives_->Drive(0).programs.gdp->CommandCount(0x89);
    EXPECT_EQ(VP_PROC_CheckSortingResult(-1, buffer_.data(), buffer_.size(), 2, 0, 22), 67);
    EXPECT_EQ(VP_PROC_CheckSortingResult(128, buffer_.data(), buffer_.size(), 2, 0, 22), 67);
    EXPECT_EQ(VP_PROC_CheckSortingResult(0, nullptr, 0, 2, 0, 22), 67);
    // The erase on a port outside the records still returns true, yet sends nothing.
    EXPECT_TRUE(VP_PROC_EraseAllBlock(128));
    EXPECT_EQ(drives_->Drive(0).programs.gdp->CommandCount(0x89), sent);
}

// 48 KB pages on 8 channels: the check clears its buffer only as far as it reaches (eight pages
// would be 384 KB, the worker's buffer holds 256 KB; AddressSanitizer stops a clear past it) and
// still reads the die's pages; a buffer that cannot hold one page is refused before anything is
// sent to the drive.
TEST_F(SortingSteps, LargePagesStayInsideTheBuffer) {
    // 96 sectors give a 49152-byte page.
    constexpr int kLargeSectors = 96;
    constexpr std::size_t kLargePage = kLargeSectors * 512;
    drives_.reset();
    drives_ = std::make_unique<test_support::EmulatedDrives>(std::vector<std::string>{
        "FlashChannels=8\nFlashCEs=1\nFlashLuns=1\nFlashBlocks=32\nFlashPages=24\nFlashPageSectors=" +
        std::to_string(kLargeSectors) + "\nFlashPlanes=2"});
    ASSERT_EQ(drives_->Error(), "");
    drives_->Core(0).Start(emu::Program::Diagnostic);
    ASSERT_TRUE(VP_EnableVendorCmd(0, 1));
    // Only the maxima are changed; the other AP_FlashSet fields keep the values SetUp gave them,
    // such as two planes.
    AP_INIState.MaxPhyChannel = 8;
    AP_INIState.MaxPhyBank = 1;
    AP_FlashSet.bPageSector = kLargeSectors;
    PlantResult(7, 0, 10, 0x00, kLargePage);

    // kSortPageBufBytes is 256 KB, so the vector ends exactly where eight 48 KB pages would
    // overrun it.
    Bytes buffer(kSortPageBufBytes, 0xEE);  // the worker's buffer, its end where the heap block ends
    EXPECT_EQ(VP_PROC_CheckSortingResult(0, buffer.data(), buffer.size(), 7, 0, 10), 1);
    EXPECT_EQ(AP_Instance[0].wRdtRsltBlk, 10);
    // The 212992 bytes after the first page are zero: the clear stopped at the buffer's end, not
    // after eight pages.
    EXPECT_EQ(Bytes(buffer.begin() + kLargePage, buffer.end()), Bytes(buffer.size() - kLargePage, 0))
        << "cleared up to the buffer's end";

    const int sent = drives_->Drive(0).programs.gdp->CommandCount(0x89);
    // 48640 bytes, one sector short of a page, so even the mark page cannot fit.
    Bytes small(kLargePage - 512, 0xEE);
    trace_.Clear();
    EXPECT_EQ(VP_PROC_CheckSortingResult(0, small.data(), small.size(), 7, 0, 10), 67);
    EXPECT_TRUE(
        Traced("######### - [0]VP_PROC_ReadSortResultPage - 49152 bytes of page do not fit the buffer of "
               "48640 bytes!\n"));
    EXPECT_EQ(trace_.Lines().back(), "Read RDT Mark Page fail! Block:0xa\n");
    // A direct read of the whole-info page is refused for the same reason.
    EXPECT_FALSE(VP_PROC_ReadSortResultPage(0, small.data(), 7, 0, 10, kSortWholeInfoPageIndex, kSortBlockTypeSlc,
                                            small.size()));
    EXPECT_EQ(drives_->Drive(0).programs.gdp->CommandCount(0x89), sent) << "nothing read";
}

TEST_F(SortingSteps, TheWholeInfoPageIsDumpedUnderTheDebugSwitch) {
    // The process id keeps parallel runs from sharing a folder.
    const fs::path folder = fs::temp_directory_path() / ("sorting-dump-" + std::to_string(::getpid()));
    fs::create_directories(folder / "raw");
    const fs::path old = platform::ProgramFolder();
    platform::SetProgramFolder(folder);
    const std::uint8_t savedSwitch = AP_RDSetting.DumpDebugFile;
    AP_RDSetting.DumpDebugFile = 1;
    PlantResult(3, 1, 30, 0x02);
    EXPECT_EQ(VP_PROC_CheckSortingResult(0, buffer_.data(), buffer_.size(), 3, 1, 30), 69);
    // The switch and the folder are restored before any ASSERT can return early, so a failure here
    // cannot leak them into later tests.
    AP_RDSetting.DumpDebugFile = savedSwitch;
    platform::SetProgramFolder(old);

    // The name comes from channel 3, CE 1 and page 15.
    std::ifstream in(folder / "raw" / "Sorting_CH03_BK01_WHOLE_Page15.raw", std::ios::binary);
    const Bytes dumped((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The folder is removed before the assertions for the same reason.
    fs::remove_all(folder);
    // Only 512 bytes are dumped, the first sector of the 4096-byte page, which still holds bytes 6
    // and 7.
    ASSERT_EQ(dumped.size(), 512u);
    EXPECT_EQ(dumped[6], 0x02);
    EXPECT_EQ(dumped[7], 0x5C);
}

TEST_F(SortingSteps, TheResultBlockFormErasesExactlyTheListedBlocks) {
    Start(2);
    AP_INIState.EraseAllType = 1;
    // FW bank = LUN x 2 + CE; entry 0 means none.
    wRsltBlk[0][0][0] = 30;
    wRsltBlk[0][1][1] = 29;
    wRsltBlk[0][3][2] = 31;  // LUN 1, CE 0
    wRsltBlk[0][2][3] = 0;
    wRsltBlk[0][2][1] = 27;
    // Block 29's erase fails, so its erase count stays 0 and it is left out of the listed set
    // below.
    Nand().InjectEraseFailure(1, 1, 0, 29);
    // The procedure still returns true after the failed erase.
    EXPECT_TRUE(VP_PROC_EraseAllBlock(0));

    for (int ch = 0; ch < 4; ++ch) {
        for (int ce = 0; ce < 2; ++ce) {
            for (int lun = 0; lun < 2; ++lun) {
                for (int block = 0; block < 32; ++block) {
                    const bool listed = (ch == 0 && ce == 0 && lun == 0 && block == 30) ||
                                        (ch == 3 && ce == 0 && lun == 1 && block == 31) ||
                                        (ch == 2 && ce == 1 && lun == 0 && block == 27);
                    ASSERT_EQ(Nand().EraseCount(ch, ce, lun, block), listed ? 1u : 0u)
                        << ch << ":" << ce << ":" << lun << ":" << block;
                }
            }
        }
    }
    const auto lines = trace_.Lines();
    EXPECT_EQ(lines[0], "######## - [0]VP_PROC_EraseAllBlock\n");
    // bMaxDie is the LUN count; wBlocks=0x40 is the 64 set by Start(2).
    EXPECT_EQ(lines[1], "Erase Block Channel=4, Bank=2, bMaxDie=2, wBlocks=0x40\n");
    EXPECT_TRUE(Traced("ChNo1,BankNo1,lun0 ,wRsltBlk[1][1]= 29"));
    EXPECT_TRUE(Traced("######### - [0]Erase C:1 B:1 Block:29 Status Fail! - (31)\n"));
    EXPECT_TRUE(Traced("ChNo3,BankNo0,lun1 ,wRsltBlk[3][2]= 31")) << "the erase went on after the failure";
    // A zero entry is read and traced but nothing is erased there.
    EXPECT_TRUE(Traced("ChNo2,BankNo1,lun1 ,wRsltBlk[2][3]= 0"));
    // The pass line is printed even though a failure was traced earlier.
    EXPECT_EQ(lines[lines.size() - 2], "Erase result Block Pass!\n");
    EXPECT_EQ(lines.back(), "VP_PROC_EraseAllBlock Done \n");
}

TEST_F(SortingSteps, TheAllUnitsFormErasesEveryBlockOnceOnEveryDie) {
    // Each pass rebuilds the drive with that LUN count.
    for (int luns : {1, 2}) {
        SCOPED_TRACE(testing::Message() << luns << " LUN(s)");
        Start(luns);
        AP_INIState.EraseAllType = 0;
        EXPECT_TRUE(VP_PROC_EraseAllBlock(0));
        for (int ch = 0; ch < 4; ++ch) {
            for (int ce = 0; ce < 2; ++ce) {
                for (int lun = 0; lun < luns; ++lun) {
                    for (int block = 0; block < 32; ++block) {
                        // With two planes, each block unit covers one block in each plane, so
                        // every block is erased exactly once.
                        ASSERT_EQ(Nand().EraseCount(ch, ce, lun, block), 1u)
                            << ch << ":" << ce << ":" << lun << ":" << block;
                    }
                }
            }
        }
        EXPECT_EQ(trace_.Lines().back(), "VP_PROC_EraseAllBlock Done \n");
    }
}

TEST_F(SortingSteps, TheAllUnitsFormSendsTheCountsAndOnlyTracesAFailure) {
    // No emulated drive here: the recorded port only logs the packets sent and answers them.
    drives_.reset();
    test_support::RecordedPort port(0, 2);
    AP_INIState.EraseAllType = 0;
    AP_FlashSet.ucDiePerCE = 2;
    // 64 blocks over two dies and two planes make 16 block units, numbered 0 to 15.
    AP_FlashSet.wBlocks = 64;
    port.backend->FailCall(2);  // the second erase
    trace_.Clear();
    EXPECT_TRUE(VP_PROC_EraseAllBlock(0));
    const auto calls = port.backend->Calls();
    // 16 erases of two phases would be 32 calls. The refused erase never sends its second phase,
    // which leaves 31.
    ASSERT_EQ(calls.size(), 31u) << "16 erases of two phases, one refused at its first; no status fetch";
    const Bytes packet(calls[1].out.begin(), calls[1].out.begin() + 9);
    EXPECT_EQ(packet, Bytes({0xFF, 0xE5, 0x8B, 4, 4, 0, 0, 0, 0})) << "channel 4, bank 2 x 2 dies, unit 0";
    // 15 is the last of the 16 units.
    EXPECT_EQ(calls.back().out[6], 15) << "the last block unit of a die";
    EXPECT_TRUE(Traced("Erase Block 0x1 Fail!\n"));
    EXPECT_EQ(trace_.Lines().back(), "VP_PROC_EraseAllBlock Done \n");
}

TEST_F(SortingSteps, FwBanksBeyondTheTableAreNotRead) {
    AP_INIState.EraseAllType = 1;
    // With MaxPhyBank 4 the FW bank is LUN × 4 + CE. CE 3 of LUN 1 is bank 7, the last one read;
    // LUN 2 would start at bank 8.
    AP_INIState.MaxPhyBank = 4;  // LUN 1 of CE 0 would be FW bank 4, LUN 2 bank 8
    AP_INIState.Bank = 4;
    AP_FlashSet.ucDiePerCE = 3;
    EXPECT_TRUE(VP_PROC_EraseAllBlock(0));
    EXPECT_TRUE(Traced("ChNo0,BankNo3,lun1 ,wRsltBlk[0][7]= 0"));
    EXPECT_FALSE(Traced("ChNo0,BankNo0,lun2 ,wRsltBlk[0][8]= 0"));
    EXPECT_EQ(trace_.Lines().back(), "VP_PROC_EraseAllBlock Done \n");

    // No LUN count: one LUN.
    AP_FlashSet.ucDiePerCE = 0;
    trace_.Clear();
    EXPECT_TRUE(VP_PROC_EraseAllBlock(0));
    EXPECT_TRUE(Traced("ChNo3,BankNo3,lun0 ,wRsltBlk[3][3]= 0"));
    EXPECT_FALSE(Traced("ChNo0,BankNo0,lun1 ,wRsltBlk[0][4]= 0"));

    // A plane count of 0 ends the all-units form with a trace.
    AP_INIState.EraseAllType = 0;
    AP_FlashSet.ucPlanes = 0;
    trace_.Clear();
    EXPECT_TRUE(VP_PROC_EraseAllBlock(0));
    // The third line, after the two header lines; the call still returns true.
    EXPECT_EQ(trace_.Lines()[2], "######### - [0]VP_PROC_EraseAllBlock - no planes: no block unit erased\n");
}

}  // namespace
