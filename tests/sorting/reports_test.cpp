/*
 * Checks the sorting reports text for text: each die's all-bad and factory-bad lists, the error
 * report with its settings head and error lines, the report file names, and writing through
 * ReportFile. Every report is CRLF-ended text that opens with a ReportDie head of channel, bank
 * and LUN. Each block cell is six characters wide and blank when its plane bit is clear. Factory
 * entries come from DecodeSortFactoryBad through GroupFactoryBlocks. Error lines come from
 * MakeErrorLine and are laid out by SortErrorReport or SavedErrorReport. Write failures are
 * collected in a WriteFailures, which makes one message for the caller.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/trace_sink.h"
#include "sort_fixture.h"
#include "sorting/sort_reports.h"

namespace {

namespace fs = std::filesystem;
using sorting::ReportDie;
using tables::SortBadBlockEntry;

// Ends each line with CRLF, the reports' line ending; an empty list gives an empty string.
std::string Crlf(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}

// A blank block cell, as wide as a filled one such as "0x0014".
const std::string kSix(6, ' ');

// Each cell is unit × planes + plane. Unit 5 with 4 planes and mask 0xF gives 0x14 to 0x17. Unit
// 0x123 with mask 0x9 (planes 0 and 3) gives 0x48c and 0x48f, with the middle cells blank.
TEST(AllBadReport, CellsFollowThePlaneMaskAndCount) {
    const ReportDie die{1, 2, 0};
    const SortBadBlockEntry e4[] = {{5, 0xF}, {0x123, 0x9}};
    EXPECT_EQ(sorting::AllBadReport(die, e4, 4),
              Crlf({"CH: 1, BK: 2, Lun: 0", "====================All Bad====================",
                    "Ch:1 Bank:2 LUN:0\tunit:0x0005  block:0x0014,0x0015,0x0016,0x0017",
                    "Ch:1 Bank:2 LUN:0\tunit:0x0123  block:0x048c," + kSix + "," + kSix + ",0x048f"}));
    // Two planes: mask 0x2 gives six spaces, unit x 2 + 1 and two empty cells.
    const SortBadBlockEntry e2[] = {{5, 0x2}};
    // The braces fill ReportDie as channel, bank, LUN, which the head line shows in that order.
    EXPECT_EQ(sorting::AllBadReport({0, 3, 1}, e2, 2),
              Crlf({"CH: 0, BK: 3, Lun: 1", "====================All Bad====================",
                    "Ch:0 Bank:3 LUN:1\tunit:0x0005  block:" + kSix + ",0x000b,,"}));
    // The name carries channel, bank and, in parentheses, the LUN.
    EXPECT_EQ(sorting::AllBadReportName({7, 3, 1}), "AllBB_CH7_BK3(L1).ms0");
}

TEST(FactoryBadReport, EntriesGroupTheDecodedBlocksByUnit) {
    // Byte 0x21 at offset 3 of the die's region with 4 planes: unit 6 block 24, unit 7 block 29.
    std::vector<std::uint8_t> area(2 * 6000, 0);
    // Byte 0x21 has bits 0 and 5 set. The expected blocks are offset 3 × 8 plus each bit, so 24
    // and 29.
    area[6000 + 2 * 750 + 3] = 0x21;
    // Decoding yields bad blocks. Grouping puts blocks of one unit into one entry: with 4 planes,
    // 24 is unit 6 plane 0 and 29 is unit 7 plane 1.
    const auto entries = sorting::GroupFactoryBlocks(tables::DecodeSortFactoryBad(area, 1, 2, 4), 4);
    EXPECT_EQ(sorting::FactoryBadReport({1, 2, 0}, entries),
              Crlf({"CH: 1, BK: 2, Lun: 0", "====================Factory Bad====================",
                    "Ch:1 Bank:2 LUN:0\tunit:0x0006  block:0x0018," + kSix + "," + kSix + "," + kSix,
                    "Ch:1 Bank:2 LUN:0\tunit:0x0007  block:" + kSix + ",0x001d," + kSix + "," + kSix}));
    // Two planes: the same byte gives units 12 (block 24) and 14 (block 29).
    const auto two = sorting::GroupFactoryBlocks(tables::DecodeSortFactoryBad(area, 1, 2, 2), 2);
    ASSERT_EQ(two.size(), 2u);
    // Each entry always has four cells, and nullopt marks a plane without a bad block. With two
    // planes, 24 / 2 = 12 and 29 / 2 = 14 with remainder 1.
    EXPECT_EQ(two[0], (sorting::FactoryEntry{12, {24, std::nullopt, std::nullopt, std::nullopt}}));
    EXPECT_EQ(two[1], (sorting::FactoryEntry{14, {std::nullopt, 29, std::nullopt, std::nullopt}}));
    // An empty list still gives the two head lines.
    EXPECT_EQ(sorting::FactoryBadReport({0, 0, 0}, {}),
              Crlf({"CH: 0, BK: 0, Lun: 0", "====================Factory Bad===================="}));
    EXPECT_EQ(sorting::FactoryBadReportName({2, 1, 0}), "FactoryBB_CH2_BK1(L0).ms0");
}

tables::SortErrorRecord EccRecord() {
    tables::SortErrorRecord r;
    r.bankTag = 2;  // bank 2, LUN 0 with four banks a channel
    r.channel = 1;
    // Mask 0x5 is planes 0 and 2. With 4 planes, unit 0x10 gives blocks 0x40 and 0x42.
    r.planeMask = 0x5;
    r.errorType = 0;
    r.page = 0x1A;
    r.unit = 0x10;
    r.maxErrBit = 57;
    r.action = 6;
    r.slc = true;
    r.readLoop = 2;
    r.tsad = 291;
    r.failLoop = 3;
    // Ticks count at 400 a second, so this is 3725 seconds.
    r.ticks = 400u * 3725;  // 01:02:05
    return r;
}

tables::SortErrorRecord ProgramRecord() {
    tables::SortErrorRecord r = EccRecord();
    r.bankTag = 3;  // bank 1, LUN 1 with two banks a channel
    r.errorType = 2;
    r.maxErrBit = 9;  // shown as 238 for every type but 0
    // No bit of 0xF0 falls on the four planes, so every block cell of this line is blank.
    r.planeMask = 0xF0;
    r.slc = false;
    // Zero ticks shows as 00:00:00.
    r.ticks = 0;
    return r;
}

// testResult goes into the die info and selects the error-code lines in codes. flashType selects
// the LDPC threshold label.
struct HeadCase {
    const char* name;
    std::uint8_t testResult;
    std::uint8_t flashType;
    std::vector<std::string> codes;
    const char* ldpcLabel;
};

TEST(SortErrorReport, WholeReportByteForByte) {
    // Fixture patterns that supply every setting value the head prints, such as "MPT version :
    // M1.02".
    const auto echo = sorting_test::PatternEcho();
    const auto version = sorting_test::PatternVersion();
    tables::DieTestInfo info{};
    info.TotalBadNum = 7;
    info.EraseFailNum = 1;
    info.ProgramFailNum = 2;
    info.ECCFailNum = 3;
    info.FactoryBadNum = 1;
    info.Plane0Num = 1;
    info.Plane1Num = 2;
    info.Plane2Num = 3;
    info.Plane3Num = 4;
    info.tErase_SLC = 0x11;
    info.tErase = 0x22;
    info.tProg_SLC = 0x333;
    info.tRead_SLC = 0x44;
    info.tProg = 0x555;
    info.tRead = 0x66;
    // 0x85 has bits 0, 2 and 7 set. Bit n gives code R(n+1), so R01, R03 and R08 come out in that
    // order. A result of 0 gives "[R00] Pass".
    const HeadCase cases[] = {
        {"failing bits, lowest first",
         0x85,
         3,
         {"[R01] EccFail", "[R03] ProgramFail", "[R08] FactoryBad"},
         "TLC/QLC LDPC Threshold"},
        {"passing record", 0, 1, {"[R00] Pass"}, "MLC LDPC Threshold"},
    };
    // The first line splits its bank tag by 4 banks a channel and the second by 2. Both lay out
    // blocks for 4 planes.
    const std::vector<sorting::ErrorLine> lines = {sorting::MakeErrorLine(EccRecord(), 4, 4),
                                                   sorting::MakeErrorLine(ProgramRecord(), 2, 4)};
    for (const HeadCase& c : cases) {
        SCOPED_TRACE(c.name);
        info.TestResult = c.testResult;
        // The 60 is the threshold shown beside error type 0. The flash type picks "TLC/QLC" for 3
        // and "MLC" for 1.
        const sorting::ErrorReportHead head{{1, 2, 0}, &info, echo, version, 60, c.flashType};
        std::string expected = Crlf({"CH: 1, BK: 2, Lun: 0",
                                     "====RDT Setting===",
                                     "MPT version : M1.02",
                                     "GDP version : G2.03",
                                     "RDT version : R7",
                                     "Enable FastSort : 15",
                                     "SLC Custom Page Level : 1006",
                                     "TLC Custom Page Level : 1007",
                                     "Custom Full BU Star : 1008",
                                     "Custom Full BU End : 1009",
                                     "Block R/W : 20",
                                     "Enable EraseAll : 21",
                                     "Enable ScanFactory : 22",
                                     "Enable SkipProgStatus : 23",
                                     "Enable SkipEraseStatus : 24",
                                     "Enable Set NAND Test Loop : 25",
                                     "SLC Test Loop : 300",
                                     "Non-SLC Test Loop : 4700",
                                     "SLC R-Loop/W : 1018",
                                     "Non-SLC R-Loop/W : 1019",
                                     "Retrytype : 30",
                                     "SpecialTestCase : 1021",
                                     "tProgThreshold Upper : 1022",
                                     "TLC tProgThreshold Upper : 1023",
                                     "tReadThreshold Upper : 1024",
                                     "TLC tReadThreshold Upper : 1025",
                                     "tProgThreshold Lower : 1026",
                                     "TLC tProgThreshold Lower : 1027",
                                     "tReadThreshold Lower : 1028",
                                     "TLC tReadThreshold Lower : 1029",
                                     "tProg Start BU : 1030",
                                     "tProg End BU : 1031",
                                     "Running Delay : 1032",
                                     std::string(c.ldpcLabel) + " : 1033",
                                     "OpenCard thermal : 45",
                                     "TSAD : 1036",
                                     "Max BB Th Per Die : 1037",
                                     "Max Bad Blocks Per Plane :1038",
                                     "Read Fail Blocks Per Plane : 1039",
                                     "Program Fail Blocks Per Plane :1040",
                                     "Erase Fail Blocks Per Plane : 1041",
                                     "====Tprogram Time===",
                                     "Ch:1 Bank:2 LUN:0\tErase_SLC:0x0011, Erase:0x0022, Prog_SLC:0x0333, "
                                     "Read_SLC:0x0044, Prog:0x0555, Read:0x0066",
                                     "===Total B.B. / Erase Fail / Program Fail / ECC Fail / Factory B.B.===",
                                     "7 / 1 / 2 / 3 / 1 ",
                                     "====Plane Bad Block Number(P0/P1/P2/P3)====",
                                     "1 / 2 / 3 / 4 ",
                                     "====RDT Test Error Code===="});
        // The error codes sit between the error-code heading and the error-type legend.
        for (const std::string& code : c.codes) expected += code + "\r\n";
        const std::string hyphens(55, '-');
        expected += Crlf({"====ERROR TYPE====",
                          "0 : ECC Fail (Threshold: 60)",
                          "1 : ECC FAIL",
                          "2 : PROGRAM FAIL",
                          "3 : ERASE FAIL",
                          "4 : EMPTY PAGE FAIL",
                          "5 : NOT EMPTY PAGE FAIL",
                          "6 : DATA PATH FAIL",
                          "7 : PROGRAM DMA TIMEOUT",
                          "8 : READ NAND TIMEOUT",
                          "9 : READ DMA DATA TIMEOUT",
                          "A : T program",
                          hyphens,
                          "====ACTION====",
                          "0 : POST READ",
                          "1 : PROGRAM",
                          "2 : ERASE",
                          "3 : EMPTY READ",
                          "4 : PARTIAL READ",
                          "5 : DISTURB READ",
                          "6 : PAGE READ",
                          "7 : DATA PATH TEST",
                          "8 : 4P PROGRAM",
                          "9 : 4P READ",
                          "A : 4P ERASE",
                          hyphens,
                          "CH: 1, BK: 2, Lun: 0",
                          "====================RDT Bad===================="});
        // With no error lines, the report ends at the RDT Bad head.
        EXPECT_EQ(sorting::SortErrorReport(head, {}), expected);
        // The FailLoop's first digit is the SLC flag, 1 for the ECC record and 0 for the program
        // record. The bank tags split as 2 % 4 = 2, 2 / 4 = 0 and 3 % 2 = 1, 3 / 2 = 1.
        expected += Crlf({"Ch:1 Bank:2 LUN:0\tunit:0x0010  block:0x0040," + kSix + ",0x0042," + kSix +
                              "\tPage:0x001a  MaxErrBit: 57\tErrorType:0  Action:6  FailLoop:3(1:1-SLC,0-TLC)   "
                              "ReadLoop:2\t TSAD:291  Time: 01:02:05",
                          "Ch:1 Bank:1 LUN:1\tunit:0x0010  block:" + kSix + "," + kSix + "," + kSix + "," + kSix +
                              "\tPage:0x001a  MaxErrBit:238\tErrorType:2  Action:6  FailLoop:3(0:1-SLC,0-TLC)   "
                              "ReadLoop:2\t TSAD:291  Time: 00:00:00"});
        EXPECT_EQ(sorting::SortErrorReport(head, lines), expected);
    }
}

TEST(SortErrorReport, NamesFollowTheResultByteAndTheSaveHasItsOwnLines) {
    // A nonzero result byte, such as 0x20, gives the Fail_ prefix.
    EXPECT_EQ(sorting::SortErrorReportName({3, 1, 1}, 0x20), "Fail_RDTBad_CH3_BK1(L1).ms0");
    EXPECT_EQ(sorting::SortErrorReportName({3, 1, 1}, 0), "Pass_RDTBad_CH3_BK1(L1).ms0");
    EXPECT_EQ(sorting::SavedErrorReportName({3, 1, 1}), "RDTBad_CH3_BK1(L1).ms0");

    // Here the line is laid out for 2 planes: unit 0x10 × 2 gives 0x20, and plane 2 gives 0x22.
    const std::vector<sorting::ErrorLine> lines = {sorting::MakeErrorLine(EccRecord(), 4, 2)};
    // The saved form has no settings head and separates the columns with two spaces where the full
    // report uses tabs.
    EXPECT_EQ(sorting::SavedErrorReport({1, 2, 0}, lines),
              Crlf({"CH: 1, BK: 2, Lun: 0", "====================RDT Bad====================",
                    "Ch:1 Bank:2 LUN:0\tunit:0x0010  block:0x0020," + kSix + ",0x0022," + kSix +
                        "  Page:0x001a  MaxErrBit: 57  ErrorType:0  Action:6  FailLoop:3(1:1-SLC,0-TLC)   "
                        "ReadLoop:2   TSAD:291  Time: 01:02:05"}));
    // The columns split the bank tag (a FW bank) by the banks a channel; 0 banks count as one and divide
    // nothing by zero.
    const sorting::ErrorLine zero = sorting::MakeErrorLine(ProgramRecord(), 0, 4);
    // Zero banks count as one, so bank = 3 % 1 = 0 and LUN = 3 / 1 = 3.
    EXPECT_EQ(zero.bank, 0u);
    EXPECT_EQ(zero.lun, 3u);
}

// A report replaces the file whole; one that cannot be written is traced, noted with its reason for the
// caller's box, and not fatal.
TEST(ReportFile, CreatedAnewAndAMissingFolderIsTracedAndToldNotFatal) {
    const fs::path dir = fs::path(::testing::TempDir()) / "sorting_report_file";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "AllBB_CH0_BK0(L0).ms0").string();
    {
        std::ofstream old(path, std::ios::binary);
        // 500 bytes of old content. Any of it left after the 22-byte write would show the file was
        // not replaced whole.
        old << std::string(500, 'x');
    }
    platform::WriteFailures failures;
    {
        // The inner scope ends the ReportFile before the file is read back.
        sorting::ReportFile file(path, failures);
        file.Write("CH: 0, BK: 0, Lun: 0\r\n");
    }
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "CH: 0, BK: 0, Lun: 0\r\n");
    EXPECT_FALSE(failures.Any());

    // Collects trace output so the failed create can be checked.
    platform::TraceCapture trace;
    const std::string lost = (dir / "missing" / "x.ms0").string();
    {
        // The folder does not exist, so this file and the WriteReport call after it both fail for
        // the same path.
        sorting::ReportFile missing(lost, failures);
        missing.Write("lost\r\n");
    }
    sorting::WriteReport(lost, "lost\r\n", failures);
    EXPECT_TRUE(trace.Contains("Report file not created: " + lost));
    // The two failures make one message: the first with the system's reason, then a count of the
    // others.
    EXPECT_EQ(failures.Message(), "Cannot write the file \"" + lost +
                                      "\": No such file or directory.\n1 more files could not be written either.");
    fs::remove_all(dir);
}

}  // namespace
