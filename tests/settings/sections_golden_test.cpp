// The sample station's settings file survives a load and a save unchanged, and a save keeps every
// line that no writer sets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "platform/files.h"
#include "settings/ini_all.h"
#include "settings_fixture.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

using settings_test::KeysIn;
using settings_test::ReadText;
using settings_test::RecordBytes;
using settings_test::ValueIn;
using settings_test::WriteText;

// Path of the checked-in sample settings file, rooted at QV_SOURCE_DIR. The round-trip test copies
// it before saving, so the file in the source tree is only ever read.
const fs::path kStation = fs::path(QV_SOURCE_DIR) / "station" / "RIVIDO.ini";

// Reads a whole file into one string, so two files can be compared byte for byte, including line
// endings and spacing.
std::string FileText(const fs::path& path) {
    const auto text = platform::ReadWholeFile(path);
    // A failed read is recorded as a non-fatal failure that names the path. The function still
    // returns, so the caller's own comparison also runs and reports.
    EXPECT_TRUE(text.has_value()) << path;
    // An unreadable file gives an empty string. Comparing it with a readable, non-empty file then
    // fails as well, instead of passing by accident.
    return text.value_or("");
}

using test_support::ScratchFolder;

// Round trip in two halves. The saved text must equal the source text, and loading the saved file
// must fill the settings records with the same bytes as loading the source did.
TEST(SettingsGolden, StationFileSavesBackByteForByteWithTheSameValues) {
    // The copy lives in this scratch folder, so the save below writes there and never to the
    // source tree.
    const ScratchFolder tmp("qv_settings");
    // The saved copy keeps the source's file name. std::filesystem::copy_file reports an error if
    // the target already exists, so this needs the scratch folder to start without it.
    const fs::path saved = tmp.Path() / "RIVIDO.ini";

    fs::copy_file(kStation, saved);
    // Clears the records first, so the snapshot taken below holds only what this read sets and
    // nothing left over from an earlier test.
    ResetSettingsRecords();
    ReadIniAll(saved.c_str());
    // Snapshot of the records after the first load. The second load, from the saved file, is
    // compared against it.
    const RecordBytes loaded = RecordBytes::Take();
    // Saves over the file that was just loaded. ASSERT stops the test if the write reports
    // failure, because comparing an unsaved file would prove nothing.
    ASSERT_TRUE(WriteIniAll(saved.c_str()));
    // Byte equality means the save reproduced every line of the source, in order and with its
    // spacing, not just the same values.
    EXPECT_EQ(FileText(saved), FileText(kStation));

    // Resets again so the second read cannot pass merely because the first read's values are still
    // held in the records.
    ResetSettingsRecords();
    ReadIniAll(saved.c_str());
    // The records are compared with == inside EXPECT_TRUE, so a mismatch reports only true or
    // false, not the differing bytes.
    EXPECT_TRUE(RecordBytes::Take() == loaded);
}

// Pins values taken from the sample file. Editing RIVIDO.ini breaks this test until these
// expectations are changed to match.
TEST(SettingsGolden, StationFileDescribesTheSampleDrive) {
    ResetSettingsRecords();
    // Reads the source file in place. Nothing is saved, so the checked-in file is not modified.
    ReadIniAll(kStation.c_str());
    EXPECT_STREQ(AP_INIState.TMCFolder, "Default");
    EXPECT_STREQ(AP_INIState.ExtFlashFile, "FlashList.ini");
    EXPECT_STREQ(AP_INIState.ExtParaFile, "Para_B27B.ini");
    EXPECT_EQ(AP_INIState.MPChannel, 4);
    EXPECT_EQ(AP_INIState.MPBank, 2);
    // Sums bDieStatus over the whole 8-by-4 grid of channels and banks. The sum must be 8, which
    // here equals MPChannel times MPBank (4 × 2).
    int dies = 0;
    for (int ch = 0; ch < 8; ++ch)
        for (int bank = 0; bank < 4; ++bank) dies += AP_INIState.bDieStatus[ch][bank];
    EXPECT_EQ(dies, 8);
    // EXPECT_FLOAT_EQ allows a few units in the last place, so a capacity parsed as 512.0 within
    // rounding still passes.
    EXPECT_FLOAT_EQ(AP_INIState.fIDEMACapacity, 512.0f);
    EXPECT_EQ(AP_INIState.EnDRAMless, 0);
    EXPECT_EQ(AP_INIState.dwDramSize, 512u);
    // The expected value is written as a product: 200 × 60000 = 12,000,000. The loaded TimeOut
    // must equal that number.
    EXPECT_EQ(AP_INIState.TimeOut, 200u * 60000u);
    // The serial number fits its length as it stands: prefix + number + suffix = SNLength.
    EXPECT_EQ(std::string(AP_INIState.SerialNumPrefix).size() + std::string(AP_INIState.SerialNum).size() +
                  std::string(AP_INIState.SerialNumSuffix).size(),
              AP_INIState.SNLength);
}

// Every line of `before` that is not a key line of a written key is in `after`, in the same section.
void ExpectUnwrittenLinesKept(const std::string& before, const std::string& after) {
    // Saving an empty file yields exactly the keys that the writers set. Those keys are skipped
    // below, because a writer may legitimately change their values.
    ReadText("");
    const std::string writtenText = WriteText();
    // Section of the current line. It stays empty until the first bracket line, so any key before
    // a header is looked up under an empty section name.
    std::string section;
    std::size_t start = 0;
    // Splits `before` on '\n' by hand. A last line with no trailing newline runs to the end of the
    // text.
    while (start < before.size()) {
        std::size_t end = before.find('\n', start);
        if (end == std::string::npos) end = before.size();
        std::string line = before.substr(start, end - start);
        // Moves past the newline. After the last line, start goes past the size and the loop ends.
        start = end + 1;
        // Drops a trailing carriage return, so a file with CRLF endings splits into the same lines
        // as one with LF endings.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A line starting with '[' is taken as a section header.
        if (!line.empty() && line[0] == '[') {
            // Drops the first and last characters of the header. For example, "[RDT]" has size 5,
            // and substr(1, 3) gives "RDT".
            section = line.substr(1, line.size() - 2);
            continue;
        }
        const std::size_t eq = line.find('=');
        // A line with no '=', such as a comment, has no key to look up.
        if (eq == std::string::npos) {
            if (!line.empty()) {
                // Such a line only has to appear somewhere in the saved text, not necessarily in
                // the same section. Blank lines are not checked.
                EXPECT_NE(after.find(line), std::string::npos) << line;
            }
            continue;
        }
        // Everything before the first '=' is the key and everything after it is the value, so a
        // value that contains '=' stays whole.
        const std::string key = line.substr(0, eq);
        // Keys the writers put into this section, recomputed for each line from the empty-file
        // save.
        const auto written = KeysIn(writtenText, section);
        // A key that a writer sets is skipped, since its saved value may differ from the
        // hand-edited one.
        if (std::find(written.begin(), written.end(), key) != written.end()) continue;
        // ValueIn looks the key up within one section, so a key repeated in two sections is
        // checked per section. For example, RdtLogPath must keep "ignored" under [RDT] and
        // "SortLog" under [Sorting].
        EXPECT_EQ(ValueIn(after, section, key), line.substr(eq + 1)) << "[" << section << "] " << key;
    }
}

// Hand-made file that mixes keys some writer sets with keys no writer sets. For example, TimeOut
// is not in the [Setting] writer list, so its "45" must come back unchanged.
TEST(SettingsGolden, SaveKeepsEveryLineNoWriterSets) {
    // Holds backslash paths, a hex value, a value with a space, a leading comment line, and a
    // whole [Customer] section that no writer touches.
    const std::string hand =
        "; hand-edited station file\n"
        "[Setting]\n"
        "MPVersion=1\n"
        "TimeOut=45\n"
        "LogPath=D:\\MPLog\n"
        "EnCustomizePortMap=1\n"
        "DevicePortMap_7=3\n"
        "RuzeVeElecThold=1750\n"
        "WatermarkString=Line 3\n"
        "[TestItems]\n"
        "EnUpload=1\n"
        "CopyImagePath=C:\\img\\golden.bin\n"
        "CheckSnLengthValue=25\n"
        "EnCheckTemperature=0\n"
        "CheckMaxTemperatureValue=85\n"
        "[FwSetting]\n"
        "IdleHandleTime=2\n"
        "Read_Disturb_Head=77\n"
        "VDieRaidNum=3\n"
        "[RDSetting]\n"
        "DumpDebugFile=2\n"
        "DisableMptLog=30\n"
        "GDPFunBitMap=0x7\n"
        "[RDT]\n"
        "WaitTime=99\n"
        "RdtLogPath=ignored\n"
        "[Sorting]\n"
        "RdtLogPath=SortLog\n"
        "[Customer]\n"
        "Name=Someone\n";
    // Loads the hand-made text and saves it, so `after` shows what a save does to keys the loader
    // may not know.
    ReadText(hand);
    const std::string after = WriteText();
    // Checks every unwritten line against the saved text, section by section.
    ExpectUnwrittenLinesKept(hand, after);
    // A missing [RDSetting] key is never added.
    EXPECT_EQ(ValueIn(after, "RDSetting", "TestMode"), "<none>");
}

// The writers put exactly these keys, in this order, into a file that had none of them.
TEST(SettingsGolden, WritersPutTheirKeysInTheirOrderAndNoOthers) {
    // Starts from empty text, so every key in the result came from a writer and none was carried
    // over from the input.
    ReadText("");
    const std::string text = WriteText();

    // Vectors compare element by element, so each list fixes both which keys a section gets and
    // their order. Adding, removing or reordering a writer's key needs the matching edit here.
    const std::vector<std::string> setting = {"EnKeepPFormatSetting", "TMCFolder",      "ToolMode",
                                              "DevicePanelStyle",     "WindowSizeMode", "EnKeepSmartInfo"};
    // Expected keys and order for the [TestItems] section.
    const std::vector<std::string> testItems = {"CheckFlashMask",
                                                "EnCheckFlashID",
                                                "EnCheckModuleCHCE",
                                                "EnBusTest",
                                                "EnFlashTest",
                                                "EnCheckSRAM",
                                                "EnCheckLDPC",
                                                "EnCheckNandReset",
                                                "EnCheckDataPath",
                                                "FlashTestDataPathThreshold",
                                                "FlashTestDataPathLoop",
                                                "EnCheckNandTime",
                                                "EnEraseAllBlocks",
                                                "EnPreFormat",
                                                "EnDownload",
                                                "EnRWTest",
                                                "EnCheckTables",
                                                "EnCheckRDTFW",
                                                "EnSortingLine",
                                                "EnSetMaxLBA",
                                                "SetMaxLBAValue",
                                                "EnDramTest",
                                                "DRAMTestMode",
                                                "CheckPPTmode",
                                                "CheckFlashParam",
                                                "FlashParamThreshold",
                                                "ChecktProg",
                                                "TProgramTimeThreshold"};
    // Expected keys for [DeviceSetting]. The variable name differs from the section name it is
    // checked against.
    const std::vector<std::string> device = {
        "SerialNum",   "SerialNumPrefix", "SerialNumSuffix",    "ModelNum",    "FirmwareVer",
        "OUI",         "EUI64",           "VendorID",           "DeviceID",    "SubSysVendorID",
        "SubSysID",    "NVMeVendorID",    "NVMeSubSysVendorID", "SNLength",    "SNInputMode",
        "EnMaxSN",     "MaxSerialNum",    "EnSNMountTime",      "DramProfile", "MPTCodeBlkThreshold",
        "ExtParaFile", "EnNepIDCode"};
    // Expected keys for [FlashSetting]. Each of the numbered set keys is listed one by one, so
    // their count and order are pinned too.
    const std::vector<std::string> flash = {"ExtFlashFile",  "FlashUniName",  "Channel",       "Bank",
                                            "FwBankSet0",    "FwBankSet1",    "FwBankSet2",    "FwBankSet3",
                                            "FwChannelSet0", "FwChannelSet1", "FwChannelSet2", "FwChannelSet3",
                                            "FwChannelSet4", "FwChannelSet5", "FwChannelSet6", "FwChannelSet7",
                                            "DefaultTiming", "BestTiming",    "Clock",         "DieReMap"};
    // Expected keys for [FwSetting]. EnSuperDie appears here and again in the [RDT] list; because
    // KeysIn reads one section at a time, both occurrences are expected.
    const std::vector<std::string> fw = {"DefPercentage",
                                         "ResPercentage",
                                         "DiffRatioRange",
                                         "EnKeepEraseCount",
                                         "MergeBUNUM",
                                         "LastBadRation",
                                         "IDEMACapacity",
                                         "LDPCRate1ReadEmptyThreshold",
                                         "LDPCRate2ReadEmptyThreshold",
                                         "LDPCRate3ReadEmptyThreshold",
                                         "LDPCRate4ReadEmptyThreshold",
                                         "RemapEnable",
                                         "EnTrimCmd",
                                         "ManufactureID",
                                         "ProductionID",
                                         "G1_Emphasis",
                                         "G1_Amplitude",
                                         "G2_Emphasis",
                                         "G2_Amplitude",
                                         "G3_Emphasis",
                                         "G3_Amplitude",
                                         "LimitNVMeSpeed",
                                         "CloseBlockRefreshThreshold",
                                         "HeaderBlockRefreshThreshold",
                                         "ecnt_thrshd0",
                                         "ecnt_thrshd1",
                                         "ecnt_thrshd2",
                                         "ecnt_thrshd3",
                                         "throttle_max_dies",
                                         "throttle_lv_high",
                                         "throttle_lv_mid",
                                         "throttle_HYST",
                                         "TempDiff",
                                         "FixSLC_BU",
                                         "FWBlkQnty",
                                         "TBLBlkQnty",
                                         "CodeBlockThreshold",
                                         "Read_Disturb",
                                         "CapacitySectorHigh",
                                         "CapacitySectorLow",
                                         "EnIoPadTimingSettingProfile",
                                         "Set_Timingmode",
                                         "EnSPI",
                                         "EnSuperDie",
                                         "PureSLC",
                                         "PureTLC",
                                         "EnPowerLossDetect",
                                         "EnPowerLossProtect",
                                         "EnWriteProtectAbort",
                                         "EnWriteProtectGPIO",
                                         "EnQuickErase",
                                         "DisableUartOutput",
                                         "ASPM_Mode",
                                         "EnASPM_L1_1",
                                         "EnASPM_L1_2",
                                         "MPChannel",
                                         "MPBank",
                                         "MPFwBankSet0",
                                         "MPFwBankSet1",
                                         "MPFwBankSet2",
                                         "MPFwBankSet3",
                                         "MPFwChannelSet0",
                                         "MPFwChannelSet1",
                                         "MPFwChannelSet2",
                                         "MPFwChannelSet3",
                                         "MPFwChannelSet4",
                                         "MPFwChannelSet5",
                                         "MPFwChannelSet6",
                                         "MPFwChannelSet7",
                                         "DMT_Qnty",
                                         "QBT_Qnty",
                                         "EnVD",
                                         "SWLThreshold",
                                         "SwitchEcThreshold",
                                         "CutType",
                                         "DisableLPS",
                                         "EraseAllType",
                                         "EnFactoryBad",
                                         "EnInheritFW",
                                         "EnEraseSearch",
                                         "EnInheritRDT",
                                         "EnInheritSorting",
                                         "EnAutoInherit",
                                         "DramSize",
                                         "EnDRAMless",
                                         "DisableHMB",
                                         "EnUnbalance",
                                         "NandTempSelect",
                                         "NandTempHigh",
                                         "NandTempLow",
                                         "SetFeatureSettingProfile"};
    // Expected keys for [RDT], the longest list. The order matters as much as the names.
    const std::vector<std::string> rdt = {"FastRDTSort",
                                          "SLC_CustomPageLevel",
                                          "TLC_CustomPageLevel",
                                          "CustomFullBlockUStar",
                                          "CustomFullBlockUEnd",
                                          "EnEraseAll",
                                          "EnScanFactoryBad",
                                          "SkipEraseStatus",
                                          "SkipProgStatus",
                                          "EnNANDTestLoop",
                                          "NANDTotalTestLoops",
                                          "NAND_NonSLCTestLoops",
                                          "NAND_SLCTestLoops",
                                          "NonSLCReadLoop",
                                          "SLCReadLoop",
                                          "SortMaxReadFailBlock",
                                          "SortPgFailPerPlane",
                                          "SortEraseFailPerPlane",
                                          "SortMaxBadBlockPerPlane",
                                          "SortMaxBadBlockPerDie",
                                          "RdtMaxFactoryBadBlockPerDie",
                                          "SortAllBadBlockPerDrive",
                                          "SortEraseFailPerDrive",
                                          "SortProgFailPerDrive",
                                          "LDPCTLCThreshold",
                                          "LDPCSLCThreshold",
                                          "LDPCMLCThreshold",
                                          "LDPCSLC_MThreshold",
                                          "Block_RW",
                                          "SaveResultLog",
                                          "DisDBG_SORT",
                                          "LED_OP",
                                          "LED_Feature",
                                          "RunLightOn_10MilliSec",
                                          "RunLightOff_10MilliSec",
                                          "PassLightOn_10MilliSec",
                                          "PassLightOff_10MilliSec",
                                          "FailLightOn_10MilliSec",
                                          "FailLightOff_10MilliSec",
                                          "DelaySectoRun",
                                          "EntProgTh",
                                          "wSpecialTestCase",
                                          "tProgThreshold",
                                          "TLCtProgThreshold",
                                          "TLCtReadThreshold",
                                          "tReadThreshold",
                                          "tProgThresholdLower",
                                          "TLCtProgThresholdLower",
                                          "TLCtReadThresholdLower",
                                          "tReadThresholdLower",
                                          "tProgStartBU",
                                          "tProgEndBU",
                                          "TLCShiftReadCnt",
                                          "SLCShiftReadCnt",
                                          "Retrytype",
                                          "FRetryinERetry",
                                          "RunSortingMode",
                                          "YellowUnderValue",
                                          "GreenUnderValue",
                                          "EnchangeLight",
                                          "DebugMode",
                                          "DeBugBBPerPlane",
                                          "DeBugPgPerPlane",
                                          "DeBugErasePerPlane",
                                          "DeBugReadPerPlane",
                                          "DeBugBBPerDie",
                                          "DumpRAWFile",
                                          "GDPGetResult",
                                          "RDTSearchRange",
                                          "PowerThrottle",
                                          "EnRDTSetRunTime",
                                          "NANDTestTime",
                                          "LED_lastLoopCheck",
                                          "EnECCInfo",
                                          "EnSaveLocation",
                                          "BBTh_Bytool",
                                          "ShowNandStatus",
                                          "ChecktproCount",
                                          "EnPagetProgTh",
                                          "TLCtProgThAssigmPage",
                                          "TLCtProgPageStart",
                                          "TLCtProgPageEnd",
                                          "RetryTableIndex",
                                          "EnDummyRead",
                                          "EnRefineLDPCTh",
                                          "SetRefineLDPCTh",
                                          "ErrorBit_TH",
                                          "EnPECycle",
                                          "PEBlockUStart",
                                          "PEBlockUEnd",
                                          "EnFastBlockCheck",
                                          "FastBlockCheckLoop",
                                          "FastBlock_CSBits",
                                          "FBB_Level",
                                          "CheckRDTCode",
                                          "EnSuperDie",
                                          "MarkCacheFailDie",
                                          "BlockUnitStageWR",
                                          "StepTestCheck",
                                          "N18ReclaimCheck",
                                          "RecordLastLoop",
                                          "RecordMinErrBit",
                                          "EnableUartLog",
                                          "BadBlockOverstop",
                                          "Capacity_SortMaxBadBlockPerDie",
                                          "Capacity_SortMaxBadBlockPerPlane",
                                          "Capacity_SortPgFailPerPlane",
                                          "Capacity_SortEraseFailPerPlane",
                                          "Capacity_SortMaxReadFailBlock"};

    // Each section is compared on its own. A key that shows up in the wrong section fails two
    // checks: once where it is missing and once where it is extra.
    EXPECT_EQ(KeysIn(text, "Setting"), setting);
    EXPECT_EQ(KeysIn(text, "TestItems"), testItems);
    EXPECT_EQ(KeysIn(text, "DeviceSetting"), device);
    EXPECT_EQ(KeysIn(text, "FlashSetting"), flash);
    EXPECT_EQ(KeysIn(text, "FwSetting"), fw);
    EXPECT_EQ(KeysIn(text, "RDT"), rdt);
    // After a save from empty text, [RDSetting] and [Sorting] must hold no keys at all. Any key in
    // them therefore comes only from the loaded file, as SaveKeepsEveryLineNoWriterSets expects
    // for DumpDebugFile and RdtLogPath.
    EXPECT_TRUE(KeysIn(text, "RDSetting").empty());
    EXPECT_TRUE(KeysIn(text, "Sorting").empty());
}

}  // namespace
