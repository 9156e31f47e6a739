// The conversions and special rules of the settings sections, one table of cases for reading and one
// for saving.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

#include "platform/trace_sink.h"
#include "settings/idema_capacity.h"
#include "settings_fixture.h"

namespace {

using settings_test::ReadText;
using settings_test::ValueIn;
using settings_test::WriteText;

// Builds a comma-separated die list of `entries` codes, the first one `first` and the rest "FF";
// DieList("01", 3) is "01,FF,FF", and an entries value of 1 or less gives only `first`.
std::string DieList(const std::string& first, int entries) {
    std::string text = first;
    for (int k = 1; k < entries; ++k) text += ",FF";
    return text;
}

// One reading case: ReadText loads `text`, then `check` inspects the records it filled.
struct ReadCase {
    const char* name;
    std::string text;
    std::function<void()> check;
};

// Lets gtest show a failing case by its name instead of dumping the bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class SectionRead : public testing::TestWithParam<ReadCase> {};

TEST_P(SectionRead, Reads) {
    ReadText(GetParam().text);
    GetParam().check();
}

// Each name becomes a test name through the instantiation below, so names must be unique and made
// of letters and digits only.
const ReadCase kReadCases[] = {
    {"TimeOutMissingIs200Minutes", "[TestItems]\nEnBusTest=1\n", [] { EXPECT_EQ(AP_INIState.TimeOut, 12000000u); }},
    {"TimeOutZeroIsFiveMinutes", "[Setting]\nTimeOut=0\n", [] { EXPECT_EQ(AP_INIState.TimeOut, 300000u); }},
    {"TimeOutMinutesToMilliseconds", "[Setting]\nTimeOut=3\n", [] { EXPECT_EQ(AP_INIState.TimeOut, 180000u); }},
    {"TimeOutKeptIn32Bits", "[Setting]\nTimeOut=100000\n",
     [] { EXPECT_EQ(AP_INIState.TimeOut, static_cast<std::uint32_t>(100000ull * 60000ull)); }},
    {"CheckSnLengthAbove20Is20", "[TestItems]\nCheckSnLengthValue=25\n",
     [] { EXPECT_EQ(AP_INIState.CheckSnLengthValue, 20); }},
    {"CheckSnLengthAbove20BeforeNarrowingIs20", "[TestItems]\nCheckSnLengthValue=260\n",
     [] { EXPECT_EQ(AP_INIState.CheckSnLengthValue, 20); }},
    {"CheckSnLengthNegativeIs20", "[TestItems]\nCheckSnLengthValue=-1\n",
     [] { EXPECT_EQ(AP_INIState.CheckSnLengthValue, 20); }},
    {"CheckSnLengthUpTo20Kept", "[TestItems]\nCheckSnLengthValue=20\n",
     [] { EXPECT_EQ(AP_INIState.CheckSnLengthValue, 20); }},
    {"HexKeyWrittenInDecimalReadsZero", "[TestItems]\nFlashParamThreshold=5\n[DeviceSetting]\nVendorID=4660\n",
     [] {
         // These keys are read as hex with a "0x" prefix, so the decimal "5" and "4660" give 0.
         EXPECT_EQ(AP_INIState.FlashParamThreshold, 0);
         EXPECT_EQ(AP_INIState.VendorID, 0);
     }},
    {"HexKeyWithPrefix", "[DeviceSetting]\nDeviceID=0xbeef\n[FwSetting]\nManufactureID=0x1F\n",
     [] {
         // Lower-case hex digits are accepted; 0x1F is 31.
         EXPECT_EQ(AP_INIState.DeviceID, 0xBEEF);
         EXPECT_EQ(AP_INIState.ManufactureID, 31u);
     }},
    {"DisableMptLogWithoutPrefixReadsZero", "[RDSetting]\nDisableMptLog=30\n",
     [] { EXPECT_EQ(AP_INIState.DisableMptLog, 0); }},
    {"NarrowFieldsKeepLowBits",
     "[TestItems]\nCheckFlashMask=300\n[Setting]\nToolMode=-1\n[FlashSetting]\nClock=70000\n",
     [] {
         // The fields keep only their low bits: 300 & 0xFF is 44 and 70000 & 0xFFFF is 4464, while
         // ToolMode keeps -1, so it is signed.
         EXPECT_EQ(AP_INIState.CheckFlashMask, 300 & 0xFF);
         EXPECT_EQ(AP_INIState.ToolMode, -1);
         EXPECT_EQ(AP_INIState.Clock, 70000 & 0xFFFF);
     }},
    {"SixtyFourBitLba", "[TestItems]\nSetMaxLBAValue=1000215216000\n",
     [] { EXPECT_EQ(AP_INIState.SetMaxLBAValue, 1000215216000ull); }},
    {"PreFormatModeSelectsOneSwitch",
     "[Setting]\nEnKeepPFormatSetting=3\n[FwSetting]\nEnFactoryBad=1\nEnEraseSearch=0\nEnInheritSorting=1\n",
     [] {
         // Mode 3 turns on EnEraseSearch alone and clears the other switches it selects,
         // overriding EnFactoryBad=1 and EnEraseSearch=0 from the file; EnInheritSorting is not
         // one of them and keeps the file's 1.
         EXPECT_EQ(AP_INIState.EnFactoryBad, 0);
         EXPECT_EQ(AP_INIState.EnInheritFW, 0);
         EXPECT_EQ(AP_INIState.EnEraseSearch, 1);
         EXPECT_EQ(AP_INIState.EnInheritRDT, 0);
         EXPECT_EQ(AP_INIState.EnAutoInherit, 0);
         EXPECT_EQ(AP_INIState.EnInheritSorting, 1);
     }},
    {"PreFormatModeFiveIsAutoInherit", "[Setting]\nEnKeepPFormatSetting=5\n",
     [] {
         // Mode 5 selects EnAutoInherit and clears EnEraseSearch.
         EXPECT_EQ(AP_INIState.EnEraseSearch, 0);
         EXPECT_EQ(AP_INIState.EnAutoInherit, 1);
     }},
    {"NoPreFormatModeKeepsTheKeys", "[FwSetting]\nEnFactoryBad=1\nEnInheritFW=1\nEnEraseSearch=0\n",
     [] {
         // Without EnKeepPFormatSetting the switches keep the values the file gives them.
         EXPECT_EQ(AP_INIState.EnFactoryBad, 1);
         EXPECT_EQ(AP_INIState.EnInheritFW, 1);
         EXPECT_EQ(AP_INIState.EnEraseSearch, 0);
     }},
    {"IdleHandleTimeAtLeast5", "[FwSetting]\nIdleHandleTime=2\n", [] { EXPECT_EQ(AP_FwSet.IdleHandleTime, 5); }},
    {"IdleHandleTimeAbove5Kept", "[FwSetting]\nIdleHandleTime=6\n", [] { EXPECT_EQ(AP_FwSet.IdleHandleTime, 6); }},
    {"IdemaCapacityInTenths", "[FwSetting]\nIDEMACapacity=512\n",
     [] {
         // The key holds tenths of a GB: 512 becomes 51.2 in the float field.
         EXPECT_EQ(AP_INIState.IDEMACapacity, 512);
         EXPECT_EQ(AP_INIState.fIDEMACapacity, 51.2f);
     }},
    {"KeysKeptInAnotherSectionsRecord",
     "[Setting]\nEnNoCheckBridge=1\nEnKeepSmartInfo=1\n[TestItems]\nCheckPPTmode=2\n[FwSetting]\nEnKeepSmartInfo=0\n",
     [] {
         // These keys land in another section's record: EnNoCheckBridge under [Setting] fills
         // AP_RDSetting, CheckPPTmode under [TestItems] fills AP_RDTSet, and EnKeepSmartInfo is
         // taken from [Setting], not from the 0 under [FwSetting].
         EXPECT_EQ(AP_RDSetting.EnNoCheckBridge, 1);
         EXPECT_EQ(AP_INIState.EnKeepSmartInfo, 1);
         EXPECT_EQ(AP_RDTSet.CheckPPTmode, 2);
     }},
    {"KeysInTwoSectionsFillTwoFields",
     "[TestItems]\nRDTSearchRange=3\n[FwSetting]\nEnSuperDie=1\n[RDT]\nRDTSearchRange=7\nEnSuperDie=0\n",
     [] {
         // The same key name under two sections fills a field in each of two records.
         EXPECT_EQ(AP_INIState.RDTSearchRange, 3);
         EXPECT_EQ(AP_RDTSet.RDTSearchRange, 7);
         EXPECT_EQ(AP_INIState.EnSuperDie, 1);
         EXPECT_EQ(AP_RDTSet.EnSuperDie, 0);
     }},
    {"RdtLogPathOnlyFromSorting", "[RDT]\nRdtLogPath=wrong\n[Sorting]\nRdtLogPath=D:\\Sort\n",
     [] { EXPECT_STREQ(AP_RDTSet.RdtLogPath, "D:\\Sort"); }},
    {"RdtLogPathLineInRdtHasNoEffect", "[RDT]\nRdtLogPath=wrong\n", [] { EXPECT_STREQ(AP_RDTSet.RdtLogPath, ""); }},
    {"EnSaveLocationIsNeverRead", "[RDT]\nEnSaveLocation=5\n", [] { EXPECT_EQ(AP_RDTSet.EnSaveLocation, 0); }},
    {"LongTextCutToItsBuffer", "[DeviceSetting]\nModelNum=" + std::string(60, 'M') + "\nOUI=0123456789\n",
     [] {
         // Text is cut to what its buffer holds besides the terminator: 41 characters of ModelNum,
         // 7 of OUI.
         EXPECT_EQ(std::string(AP_INIState.ModelNum), std::string(41, 'M'));
         EXPECT_STREQ(AP_INIState.OUI, "0123456");
     }},
    {"EmptyTextValueIsEmptyNotDefault", "[DeviceSetting]\nSerialNumSuffix=\n",
     [] { EXPECT_STREQ(AP_INIState.SerialNumSuffix, ""); }},
    {"DieCodeFFIsNoDie00IsDieWithoutLuns0FIsFourLuns", "[FlashSetting]\nDieReMap=FF,00,0F,05\n",
     [] {
         // FF means no die (status 0), 00 a die with no LUN bits, 0F a die with all four LUNs and
         // 05 LUNs 0 and 2 only; bChBankUI keeps the raw code.
         EXPECT_EQ(AP_INIState.bDieStatus[0][0], 0);
         EXPECT_EQ(AP_INIState.bDieStatus[0][1], 1);
         EXPECT_EQ(AP_INIState.bDieStatus[0][2], 1);
         for (int lun = 0; lun < 4; ++lun) {
             EXPECT_EQ(AP_INIState.bDieStatusMultiLun[0][0][lun], 0);
             EXPECT_EQ(AP_INIState.bDieStatusMultiLun[0][1][lun], 0);
             EXPECT_EQ(AP_INIState.bDieStatusMultiLun[0][2][lun], 1);
             EXPECT_EQ(AP_INIState.bDieStatusMultiLun[0][3][lun], (0x05 >> lun) & 1);
         }
         EXPECT_EQ(AP_INIState.bChBankUI[0][2], 0x0F);
     }},
    {"DieCodesFillChannelMajor", "[FlashSetting]\nDieReMap=" + DieList("01", 5).replace(12, 2, "0a") + "\n",
     [] {
         // The list is "01,FF,FF,FF,FF" with the fifth code, at offset 12, turned into "0a"; it
         // lands at [1][0], so each channel takes four codes in turn, and lower-case hex is
         // accepted.
         EXPECT_EQ(AP_INIState.bChBankUI[0][0], 0x01);
         EXPECT_EQ(AP_INIState.bChBankUI[1][0], 0x0A);
         EXPECT_EQ(AP_INIState.bDieStatus[1][0], 1);
     }},
    {"ShortDieListLeavesTheRestWithoutDies", "[FlashSetting]\nDieReMap=01,01\n",
     [] {
         // Entries 2 to 31, absent from the list, become FF and no die; entry k sits at channel k
         // / 4, place k % 4.
         EXPECT_EQ(AP_INIState.bDieStatus[0][1], 1);
         for (int k = 2; k < 32; ++k) {
             EXPECT_EQ(AP_INIState.bChBankUI[k / 4][k % 4], 0xFF) << k;
             EXPECT_EQ(AP_INIState.bDieStatus[k / 4][k % 4], 0) << k;
         }
     }},
    {"EmptyDieListHasNoDies", "[FlashSetting]\nDieReMap=\n",
     [] {
         // An empty list leaves all 32 entries without a die.
         for (int k = 0; k < 32; ++k) EXPECT_EQ(AP_INIState.bDieStatus[k / 4][k % 4], 0) << k;
     }},
    {"DiePiecesWithBlanksAndNonHexDigits", "[FlashSetting]\nDieReMap= 01 ,zz,1,,03xyz\n",
     [] {
         EXPECT_EQ(AP_INIState.bChBankUI[0][0], 0x01);
         EXPECT_EQ(AP_INIState.bChBankUI[0][1], 0xFF);  // "zz"
         EXPECT_EQ(AP_INIState.bChBankUI[0][2], 0xFF);  // "1": one digit
         EXPECT_EQ(AP_INIState.bChBankUI[0][3], 0x03);  // the empty piece is skipped; "03xyz" gives 03
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, SectionRead, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// DieList("01", 32) plus ",01,01" gives 34 entries; the last two are dropped, so entry 31 at
// [7][3] stays FF and the trace tells of the overflow.
TEST(SectionDieMap, EntriesBeyond32AreIgnoredWithATrace) {
    platform::TraceCapture capture;
    ReadText("[FlashSetting]\nDieReMap=" + DieList("01", 32) + ",01,01\n");
    EXPECT_EQ(AP_INIState.bChBankUI[7][3], 0xFF);
    EXPECT_EQ(AP_INIState.bChBankUI[0][0], 0x01);
    EXPECT_TRUE(capture.Contains("DieReMap holds more than 32 entries"));
}

TEST(SectionDieMap, ReadTracesTheCodesPerChannel) {
    platform::TraceCapture capture;
    ReadText("[FlashSetting]\nDieReMap=01,02,03,04,05\n");
    const auto lines = capture.Lines();
    // The trace is a header line and then one line of four codes per channel, eight in all; codes
    // not in the list print as FF.
    const auto header = std::find(lines.begin(), lines.end(), "######### - AP_INIState.bChBankUI Status");
    ASSERT_NE(header, lines.end());
    ASSERT_GE(lines.end() - header, 9);
    EXPECT_EQ(header[1], "######### - 01 02 03 04");
    EXPECT_EQ(header[2], "######### - 05 FF FF FF");
    EXPECT_EQ(header[8], "######### - FF FF FF FF");
}

// One saving case: the loaded file, an optional change to the records, and a check on the text
// WriteText produces.
struct WriteCase {
    const char* name;
    std::string text;              // the loaded file
    std::function<void()> change;  // changes to the records before the save
    std::function<void(const std::string&)> check;
};

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class SectionWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(SectionWrite, Writes) {
    ReadText(GetParam().text);
    // Several cases pass nullptr for `change`, so it is called only when set.
    if (GetParam().change) GetParam().change();
    GetParam().check(WriteText());
}

const WriteCase kWriteCases[] = {
    {"HexFormats", "", nullptr,
     [](const std::string& t) {
         // With an empty file the written values show each key's fixed width: two, four and eight
         // hex digits after "0x".
         EXPECT_EQ(ValueIn(t, "TestItems", "FlashParamThreshold"), "0x03");
         EXPECT_EQ(ValueIn(t, "DeviceSetting", "DeviceID"), "0x1001");
         EXPECT_EQ(ValueIn(t, "FwSetting", "G1_Amplitude"), "0x00536006");
         EXPECT_EQ(ValueIn(t, "FwSetting", "ManufactureID"), "0x00000000");
     }},
    {"TemperatureCheckOffLeavesItsLines", "[TestItems]\nEnCheckTemperature=1\nCheckMaxTemperatureValue=85\n",
     [] {
         // Item 17 off: the writer leaves both temperature lines as the file had them, although
         // the record now holds 60.
         AP_INIState.dwItemEnable[17] = 0;
         AP_INIState.CheckMaxTemperatureValue = 60;
     },
     [](const std::string& t) {
         EXPECT_EQ(ValueIn(t, "TestItems", "EnCheckTemperature"), "1");
         EXPECT_EQ(ValueIn(t, "TestItems", "CheckMaxTemperatureValue"), "85");
     }},
    {"TemperatureCheckOnWritesBoth", "",
     [] {
         // Item 17 on: both keys are written from the records, even into a file that lacked them.
         AP_INIState.dwItemEnable[17] = 1;
         AP_INIState.CheckMaxTemperatureValue = 72;
     },
     [](const std::string& t) {
         EXPECT_EQ(ValueIn(t, "TestItems", "EnCheckTemperature"), "1");
         EXPECT_EQ(ValueIn(t, "TestItems", "CheckMaxTemperatureValue"), "72");
     }},
    {"EmptyFlashListNameKeepsTheLine", "[FlashSetting]\nExtFlashFile=Old.ini\n",
     [] { AP_INIState.ExtFlashFile[0] = '\0'; },
     [](const std::string& t) { EXPECT_EQ(ValueIn(t, "FlashSetting", "ExtFlashFile"), "Old.ini"); }},
    {"EnSaveLocationAlwaysZero", "[RDT]\nEnSaveLocation=5\n", nullptr,
     [](const std::string& t) { EXPECT_EQ(ValueIn(t, "RDT", "EnSaveLocation"), "0"); }},
    {"IdemaCapacityFromTheFloat", "[FwSetting]\nIDEMACapacity=512\n", nullptr,
     [](const std::string& t) { EXPECT_EQ(ValueIn(t, "FwSetting", "IDEMACapacity"), "512"); }},
    {"IdemaCapacityAfterAParaValue", "[FwSetting]\nIDEMACapacity=512\n", [] { AP_INIState.fIDEMACapacity = 480.0f; },
     [](const std::string& t) {
         // A capacity of 480.0 GB set on the float is saved as 4800 tenths, and the integer field
         // is brought in line with it.
         EXPECT_EQ(ValueIn(t, "FwSetting", "IDEMACapacity"), "4800");
         EXPECT_EQ(AP_INIState.IDEMACapacity, 4800);
     }},
    {"SignedAndWideFieldsWrittenAsTheyRead", "[Setting]\nToolMode=-1\n[TestItems]\nTProgramTimeThreshold=-5\n", nullptr,
     [](const std::string& t) {
         EXPECT_EQ(ValueIn(t, "Setting", "ToolMode"), "-1");
         EXPECT_EQ(ValueIn(t, "TestItems", "TProgramTimeThreshold"), "-5");
     }},
    {"SmartInfoSwitchGoesToSetting", "[FwSetting]\nEnKeepSmartInfo=7\n", [] { AP_INIState.EnKeepSmartInfo = 1; },
     [](const std::string& t) {
         // The switch is written under [Setting]; the [FwSetting] line keeps its 7.
         EXPECT_EQ(ValueIn(t, "Setting", "EnKeepSmartInfo"), "1");
         EXPECT_EQ(ValueIn(t, "FwSetting", "EnKeepSmartInfo"), "7");
     }},
    {"UnterminatedTextFieldWrittenBounded", "", [] { std::memset(AP_INIState.OUI, 'A', sizeof AP_INIState.OUI); },
     [](const std::string& t) { EXPECT_EQ(ValueIn(t, "DeviceSetting", "OUI"), "AAAAAAAA"); }},
    {"SingleLunDieMap", "",
     [] {
         // With one die per CE the list comes from bDieStatus: die 0 gives "01", every other die
         // "FF", and each of the 32 codes is followed by a comma.
         AP_FlashSet.ucDiePerCE = 1;
         std::memset(AP_INIState.bDieStatus, 0, sizeof AP_INIState.bDieStatus);
         AP_INIState.bDieStatus[0][0] = 1;
     },
     [](const std::string& t) {
         std::string expected = "01,";
         for (int k = 1; k < 32; ++k) expected += "FF,";
         EXPECT_EQ(ValueIn(t, "FlashSetting", "DieReMap"), expected);
     }},
    {"MultiLunDieMapSumsTheLunsInUse", "",
     [] {
         // The code is the sum of the LUN bits in use: LUNs 0 and 1 give 03, LUN 1 alone gives 02,
         // and die 2 only has LUN 2, beyond the two per CE, so it is written as FF; 32 codes of
         // three characters make 96.
         AP_FlashSet.ucDiePerCE = 2;
         std::memset(AP_INIState.bDieStatusMultiLun, 0, sizeof AP_INIState.bDieStatusMultiLun);
         AP_INIState.bDieStatusMultiLun[0][0][0] = 1;
         AP_INIState.bDieStatusMultiLun[0][0][1] = 1;
         AP_INIState.bDieStatusMultiLun[0][1][1] = 1;
         AP_INIState.bDieStatusMultiLun[0][2][2] = 1;  // beyond the dies per CE: not counted
     },
     [](const std::string& t) {
         const std::string value = ValueIn(t, "FlashSetting", "DieReMap");
         ASSERT_EQ(value.size(), 96u);
         EXPECT_EQ(value.substr(0, 12), "03,02,FF,FF,");
     }},
    {"DieMapWithMoreLunsThanTheRecordHolds", "",
     [] {
         // Eight dies per CE, but the record holds four LUN bits per die, so an all-ones record
         // gives 0F.
         AP_FlashSet.ucDiePerCE = 8;
         std::memset(AP_INIState.bDieStatusMultiLun, 1, sizeof AP_INIState.bDieStatusMultiLun);
     },
     [](const std::string& t) { EXPECT_EQ(ValueIn(t, "FlashSetting", "DieReMap").substr(0, 6), "0F,0F,"); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, SectionWrite, testing::ValuesIn(kWriteCases),
                         [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST(SectionDieMap, WriteReadBackGivesTheSameDies) {
    // 03 puts LUN 1 and 0 on die 1; the fifth code, 00, is a die with no LUN bits, and after the
    // save it reads back as no die at [1][0].
    ReadText("[FlashSetting]\nDieReMap=0F,03,FF,01,00\n");
    AP_FlashSet.ucDiePerCE = 4;
    const std::string text = WriteText();
    // A die without any LUN bit is written as no die.
    EXPECT_EQ(ValueIn(text, "FlashSetting", "DieReMap").substr(0, 15), "0F,03,FF,01,FF,");
    ReadText(text);
    EXPECT_EQ(AP_INIState.bDieStatusMultiLun[0][1][1], 1);
    EXPECT_EQ(AP_INIState.bDieStatus[1][0], 0);
}

TEST(SectionIdema, EverySixteenBitValueSurvivesAReadAndASave) {
    // Every 16-bit tenths value turns into a float capacity and back unchanged, and text values
    // such as 13 or 5119 survive a read and a save.
    for (std::uint32_t n = 0; n <= 0xFFFF; ++n) {
        const auto tenths = static_cast<std::uint16_t>(n);
        ASSERT_EQ(settings::IdemaCapacityToTenths(settings::IdemaTenthsToCapacity(tenths)), tenths) << n;
    }
    for (const char* value : {"1", "7", "9", "13", "5119", "65535"}) {
        ReadText(std::string("[FwSetting]\nIDEMACapacity=") + value + "\n");
        EXPECT_EQ(ValueIn(WriteText(), "FwSetting", "IDEMACapacity"), value);
    }
}

TEST(SectionIdema, CapacityOutsideAnyIntegerGivesZero) {
    EXPECT_EQ(settings::IdemaCapacityToTenths(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(settings::IdemaCapacityToTenths(std::numeric_limits<float>::infinity()), 0);
    EXPECT_EQ(settings::IdemaCapacityToTenths(1e12f), 0);
    // NaN, infinity and 1e12 give 0; 51.25 gives 512, so a fraction of a tenth is dropped.
    EXPECT_EQ(settings::IdemaCapacityToTenths(51.25f), 512);  // truncated, not rounded
}

// Tenths outside the 16-bit field give 0 instead of wrapping: -5 GB would be saved as 6,548.6 GB.
TEST(SectionIdema, CapacityOutsideTheFieldGivesZero) {
    // 6553.5 GB is the largest that fits, 65535 tenths; 6553.6 and above, and every negative
    // value, give 0.
    const std::pair<float, std::uint16_t> cases[] = {{-5.0f, 0},     {-0.05f, 0},     {6553.5f, 65535},
                                                     {6553.6f, 0},   {7000.0f, 0},    {0.0f, 0}};
    for (const auto& [capacity, tenths] : cases) EXPECT_EQ(settings::IdemaCapacityToTenths(capacity), tenths) << capacity;
}

// START's HSPD check compares with a third of the capacity, truncated to whole GB, without a
// conversion to 16 bits (a negative capacity converted was undefined and came out as 65,535).
TEST(SectionIdema, HspdCheckTakesEveryCapacity) {
    struct Case {
        float capacity;
        std::uint16_t hspd;
        bool over;
    };
    // 128 / 3 is 42.67, truncated to 42, so 42 is not over and 43 is; 128.9 also gives 42; a
    // negative capacity makes even 0 over; 300000 / 3 exceeds any 16-bit value; NaN counts as
    // over.
    const Case cases[] = {
        {128.0f, 42, false}, {128.0f, 43, true},  {128.9f, 42, false},    {-5.0f, 0, true},       {-5.0f, 24, true},
        {0.0f, 0, false},    {0.0f, 1, true},     {300000.0f, 65535, false}, {std::numeric_limits<float>::quiet_NaN(), 0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(settings::HspdOverThirdOfCapacity(c.capacity, c.hspd), c.over) << c.capacity << " " << c.hspd;
    }
}

TEST(SectionFw, ThirtyTwoBitValuesReadInFullAndSurviveASave) {
    // A hand-typed sector count of a 2 TB drive, and the extremes of a 32-bit field.
    for (const std::uint32_t sectors : {0u, 1u, 2147483647u, 2147483648u, 4000797360u, 4294967295u}) {
        // 2147483648 and above set the top bit of the 32-bit field, which must still be read in
        // full.
        ReadText("[FwSetting]\nCapacitySectorLow=" + std::to_string(sectors) + "\n");
        ASSERT_EQ(AP_INIState.CapacitySectorLow, sectors);
        // The writer puts the field back as "%d"; reading that gives the same bits.
        ReadText(WriteText());
        EXPECT_EQ(AP_INIState.CapacitySectorLow, sectors);
    }
}

TEST(SectionFw, ReadTracesMaxAndMinThermal) {
    platform::TraceCapture capture;
    ReadText("[FwSetting]\nMaxThermal=70\nMinThermal=45\n");
    // The read traces both thermal limits in one line.
    EXPECT_TRUE(capture.Contains("###Max Min 70 45 "));
}

TEST(SectionRDSetting, HandEditedValuesSurviveRepeatedSaves) {
    // Hand-typed values the writer must not reformat: a 2 where a switch is expected, a hex value
    // and non-numeric text.
    const std::string text = "[RDSetting]\nDumpDebugFile=2\nMptFunBitMap=0x10\nTestMode=abc\n";
    ReadText(text);
    std::string saved = WriteText();
    ReadText(saved);
    saved = WriteText();
    EXPECT_EQ(ValueIn(saved, "RDSetting", "DumpDebugFile"), "2");
    EXPECT_EQ(ValueIn(saved, "RDSetting", "MptFunBitMap"), "0x10");
    EXPECT_EQ(ValueIn(saved, "RDSetting", "TestMode"), "abc");
    EXPECT_EQ(ValueIn(saved, "RDSetting", "SetIF"), "<none>");
    EXPECT_EQ(AP_INIState.MptFunBitMap, 0x10);
}

}  // namespace
