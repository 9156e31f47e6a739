// The firmware and data file checks on the generated demo station: every file found and
// described, each missing file reported, wrong images refused.
#include "app/file_checks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "emu/image_generator.h"
#include "forms/scripted_ui_port.h"
#include "platform/files.h"
#include "platform/trace_sink.h"
#include "settings/firmware_bins.h"
#include "settings/flash_param.h"
#include "settings/ini_all.h"
#include "settings/para_file.h"
#include "settings/param_files.h"
#include "settings/records_guard.h"

namespace {

namespace fs = std::filesystem;
namespace img = emu::images;
using Bytes = std::vector<std::uint8_t>;

// The station folder comes from the QV_DEMO_STATION macro; tests that change files work on a copy
// made by Scratch, so this folder stays as it was generated for every test.
const fs::path kStation = QV_DEMO_STATION;

// Reads the whole file in binary; a file that cannot be opened gives an empty vector, because the
// stream's buffer yields end-of-file at once.
Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Truncates before writing, so writing an empty vector leaves an empty file; the empty ID code
// file in EmptyCertificateAndEmptyIdCodeCopyNothing is made this way.
void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The station's settings and the sample flash part, derived as the main window would.
class FileChecks : public ::testing::Test {
  protected:
    void SetUp() override { UseStation(kStation); }
    // Restores the program folder and AP_Param as they were when the fixture was constructed (its
    // members are initialised before SetUp runs), then deletes the scratch copy if one was made.
    void TearDown() override {
        platform::SetProgramFolder(savedFolder_);
        AP_Param = savedParam_;
        if (!scratch_.empty()) fs::remove_all(scratch_);
    }

    // The order matters: the ini must be read before the para file, because the para file's name
    // is taken from AP_INIState.ExtParaFile, and the flash record must be filled before
    // QV_UpdateGlobalParameter derives the globals from it.
    void UseStation(const fs::path& folder) {
        platform::SetProgramFolder(folder);
        ReadIniAll((folder / "RIVIDO.ini").string().c_str());
        // Set after ReadIniAll, so this value replaces whatever the ini held.
        AP_INIState.bDieNumCount = 8;
        ReadParaIni((folder / "PARA" / AP_INIState.ExtParaFile).string().c_str(), AP_ParaSet);
        // The data-file tests expect paths under DAT/B27B and the trace "FlashBINType = B27B",
        // which follow from this record's names.
        FlashRecord_t& r = g_FlashRecord[0];
        std::strcpy(r.FlashUniName, "B27B512G");
        std::strcpy(r.sFlashFullName, "QVB27B512G4P");
        r.ucFlashType = 2;
        r.ucCE = 2;
        r.wBlocks = 2016;
        r.wPages = 2304;
        r.wPageSize = 16;
        r.ucDiePerCE = 1;
        r.ucFlashInterface = 1;
        r.ucPlanes = 4;
        // Index 0 matches the record filled above.
        QV_UpdateGlobalParameter(0, AP_INIState);
    }
    // A copy of the demo station that a test may change.
    fs::path Scratch() {
        // The process id in the name keeps test processes that run at the same time apart; the
        // removal clears a copy left by an earlier run with the same id.
        scratch_ = fs::temp_directory_path() / ("station-" + std::to_string(::getpid()));
        fs::remove_all(scratch_);
        fs::copy(kStation, scratch_, fs::copy_options::recursive);
        // From here on the checks read the copy; TearDown restores the saved folder.
        platform::SetProgramFolder(scratch_);
        return scratch_;
    }
    // Compared byte for byte with the box text, so it must match the message exactly as the checks
    // build it.
    std::string Missing(const fs::path& path) { return "The \"" + path.string() + "\" file cann't be found!\n"; }

    settings_test::RecordsGuard records_;
    // Captured at construction, before SetUp points the program folder at the station.
    fs::path savedFolder_ = platform::ProgramFolder();
    AP_Param_t savedParam_ = AP_Param;
    forms::ScriptedUiPort ui_;
    // Declared after ui_, so the scripted port exists before it is installed and outlives the
    // scope that installs it.
    forms::ScopedUiPort useUi_{ui_};
    platform::TraceCapture trace_;
    // Stays empty unless a test calls Scratch, which lets TearDown skip the removal.
    fs::path scratch_;
};

TEST_F(FileChecks, VersionForm) {
    // The 18 digits after the underscore are grouped 1, 2, 3, 3, 5, 2 and 2 wide:
    // 1|02|003|004|00005|06|07; with only one digit, as in "QVGDP_1", the remaining groups are
    // empty and only the dots are left.
    EXPECT_EQ(app::VersionForm("RAVEZ_102003004000050607_QV"), "(1.02.003.004.00005.06.07)");
    EXPECT_EQ(app::VersionForm("QVGDP_1"), "(1......)");
}

TEST_F(FileChecks, DiagnosticImageDescribed) {
    std::string status;
    app::CheckGDPBin(&status);
    const img::GdpImagePlan plan = img::DemoGdpPlan();
    EXPECT_EQ(status, "GDP.bin" + app::VersionForm(plan.tagText));
    EXPECT_STREQ(AP_GDPBins.sBinFile, (kStation / "GDP.bin").c_str());
    EXPECT_EQ(AP_GDPBins.ucCodeCnt, 1);
    ASSERT_EQ(AP_GDPBins.ucPartCnt[0], plan.parts.size());
    for (std::size_t j = 0; j < plan.parts.size(); ++j) {
        EXPECT_EQ(AP_GDPBins.dwOffset[0][j], plan.parts[j].loadAddress);
        EXPECT_EQ(AP_GDPBins.dwLength[0][j], plan.parts[j].length);
        EXPECT_EQ(AP_GDPBins.dwBinOffset[0][j], img::GdpPartOffset(plan, j));
    }
    // The trace line is compared verbatim, hex offset included.
    EXPECT_TRUE(trace_.Contains("######### - GDP Code 1 Bin Offset 0x31FA0\n"));
    const Bytes file = ReadFile(kStation / "GDP.bin");
    // The RSA block is 256 bytes at file offset 96, and the image info byte is at offset 16.
    EXPECT_EQ(0, std::memcmp(AP_GDPBins.aRsaBlock, &file[96], 256));
    EXPECT_EQ(AP_GDPBins.ucImgInfo[0], file[16]);
    EXPECT_EQ(std::string(g_sGDPVersion), plan.tagText);
    EXPECT_TRUE(ui_.Shown().empty());
}

TEST_F(FileChecks, FirmwareImagesDescribedInBothModes) {
    struct Case {
        int toolMode;
        const char* file;
        img::FirmwareImagePlan plan;
        int codes;
    };
    const Case cases[] = {
        {0, "SYS/TCJHCALC.bin", img::DemoSystemFirmwarePlan("TEV1001"), 7},
        {1, "SORT/SORT.bin", img::DemoSortFirmwarePlan(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // ToolMode 0 selects SYS/TCJHCALC.bin with 7 codes, and 1 selects SORT/SORT.bin with one.
        AP_INIState.ToolMode = static_cast<std::int8_t>(c.toolMode);
        std::string status;
        ASSERT_EQ(app::CheckFWBin(1, &status), 1);
        EXPECT_STREQ(AP_Bins.sBinFile, (kStation / c.file).c_str());
        EXPECT_EQ(status, fs::path(c.file).filename().string() + app::VersionForm(c.plan.tagText));
        EXPECT_EQ(AP_Bins.ucCodeCnt, c.codes);
        EXPECT_EQ(AP_Bins.wCertLen, c.plan.certLength);
        const Bytes file = ReadFile(kStation / c.file);
        for (int i = 0; i < c.codes; ++i) {
            ASSERT_EQ(AP_Bins.ucPartCnt[i], c.plan.parts.size());
            for (std::size_t j = 0; j < c.plan.parts.size(); ++j) {
                const std::uint32_t offset = AP_Bins.dwBinOffset[i][j], length = AP_Bins.dwLength[i][j];
                EXPECT_EQ(offset, img::FirmwarePartOffset(c.plan, j));
                EXPECT_EQ(length, c.plan.parts[j].length);
                EXPECT_EQ(AP_Bins.dwOffset[i][j], c.plan.parts[j].loadAddress);
                EXPECT_EQ(AP_Bins.wEnable[i][j], c.plan.parts[j].enable);
                // The expected checksum is computed here over the file's own bytes at the recorded
                // offset and length, so it tests the check's arithmetic rather than a stored
                // value.
                EXPECT_EQ(AP_Bins.wCheckSum[i][j], img::PartChecksum(&file[offset], length));
            }
        }
        // The certificate is copied from offset 2048 for wCertLen bytes; the RSA block comes from
        // offset 368.
        EXPECT_EQ(0, std::memcmp(AP_Bins.aCertData, &file[2048], c.plan.certLength));
        EXPECT_EQ(0, std::memcmp(AP_Bins.aRsaBlock, &file[368], 256));
        // Checked in both modes, so this part of the version string does not depend on which image
        // was read.
        EXPECT_EQ(std::string(g_sFWVersion).substr(46, 7), "TEV1001");
    }
    EXPECT_TRUE(ui_.Shown().empty());
}

TEST_F(FileChecks, DataFilesFoundAndRecorded) {
    EXPECT_EQ(app::CheckLDPCBin(), 1);
    EXPECT_EQ(app::CheckNandMenUpdateBin(), 1);
    EXPECT_EQ(app::CheckOPALBin(), 1);
    EXPECT_EQ(app::CheckNandMemBin(), 1);
    EXPECT_EQ(app::CheckUEFIBin(), 1);
    EXPECT_TRUE(ui_.Shown().empty());
    EXPECT_STREQ(AP_Param.sLdpcPage1Bin, (kStation / "DAT/ldpc_rate1_page1.bin").c_str());
    EXPECT_STREQ(AP_Param.sNandMemSDR, (kStation / "DAT/B27B/nandmem_B27B_sdr_page1.bin").c_str());
    EXPECT_STREQ(AP_Param.sNandMemOpMap, (kStation / "DAT/B27B/000_400/B27B_000_op_map.map").c_str());
    EXPECT_STREQ(AP_Param.sNandMemCmdBinDDR, (kStation / "DAT/B27B/000_400/B27B_000_ddr23_cmd.bin").c_str());
    EXPECT_STREQ(AP_Param.sUEFIBin, (kStation / "DAT/NvmExpressDxe.rom").c_str());
    EXPECT_TRUE(trace_.Contains("FlashBINType = B27B    asBINType =  \n"));

    // Modes 2 to 4 choose their own rate's page-2 file, and any other mode falls back to rate 1:
    // mode 3 gives ldpc_rate3_page2.bin, while modes 0 and 5 both give ldpc_rate1_page2.bin.
    for (std::uint8_t mode : {0, 2, 3, 4, 5}) {
        AP_FlashSet.ucLdpcMode = mode;
        ASSERT_EQ(app::CheckLDPCBin(), 1);
        const int rate = mode >= 2 && mode <= 4 ? mode : 1;
        EXPECT_STREQ(AP_Param.sLdpcPage2Bin,
                     (kStation / ("DAT/ldpc_rate" + std::to_string(rate) + "_page2.bin")).c_str());
    }
}

TEST_F(FileChecks, IdCodeTakenAsItIs) {
    // With the ID code enabled, the check copies the first 32 bytes of NEP_ID_CODE.hex unchanged.
    AP_INIState.EnNepIDCode = 1;
    ASSERT_EQ(app::CheckFWBin(1), 1);
    EXPECT_EQ(0, std::memcmp(AP_INIState.NepIDCode, ReadFile(kStation / "NEP_ID_CODE.hex").data(), 32));

    const fs::path station = Scratch();
    fs::remove(station / "NEP_ID_CODE.hex");
    // A missing ID code file shows a box but does not fail the firmware check; the code is zeroed
    // instead.
    EXPECT_EQ(app::CheckFWBin(1), 1) << "the check goes on";
    ASSERT_EQ(ui_.Shown().size(), 1u);
    EXPECT_EQ(ui_.Shown()[0].title, "Error");
    EXPECT_EQ(ui_.Shown()[0].text, "No Nep ID code file!");
    EXPECT_EQ(ui_.Shown()[0].icon, forms::BoxIcon::Error);
    EXPECT_EQ(std::vector<std::uint8_t>(AP_INIState.NepIDCode, AP_INIState.NepIDCode + 32), Bytes(32, 0));
}

// Empty inputs have nothing to copy: a firmware image without a certificate and an empty ID code
// file are taken (no certificate, a zero code) without copying from an empty read's null data (a copy
// from null data, even of no bytes, stops the sanitizer build's run under UndefinedBehaviorSanitizer).
TEST_F(FileChecks, EmptyCertificateAndEmptyIdCodeCopyNothing) {
    const fs::path station = Scratch();
    const fs::path sys = station / "SYS/TCJHCALC.bin";
    Bytes image = ReadFile(sys);
    // wCertLen is little-endian at bytes 34 and 35; WrongImagesAreRefused writes 0x00, 0x08 there
    // for 2,048.
    image[34] = image[35] = 0;  // wCertLen 0
    WriteFile(sys, image);
    WriteFile(station / "NEP_ID_CODE.hex", {});
    // Filling both buffers with 0x5A first means the zeros expected below must have been written
    // by the check itself.
    std::memset(AP_Bins.aCertData, 0x5A, sizeof AP_Bins.aCertData);
    std::memset(AP_INIState.NepIDCode, 0x5A, sizeof AP_INIState.NepIDCode);
    AP_INIState.EnNepIDCode = 1;
    std::string status;
    ASSERT_EQ(app::CheckFWBin(1, &status), 1);
    EXPECT_EQ(AP_Bins.wCertLen, 0);
    EXPECT_EQ(Bytes(AP_Bins.aCertData, AP_Bins.aCertData + sizeof AP_Bins.aCertData),
              Bytes(sizeof AP_Bins.aCertData, 0));
    // The image is still accepted with all its codes; only the certificate is absent.
    EXPECT_EQ(AP_Bins.ucCodeCnt, 7);
    EXPECT_EQ(Bytes(AP_INIState.NepIDCode, AP_INIState.NepIDCode + 32), Bytes(32, 0));
    EXPECT_TRUE(trace_.Contains("######### - NEP_ID_CODE.hex holds only 0 bytes!\n"));
    EXPECT_TRUE(ui_.Shown().empty()) << "an empty file is there: no missing-file box";
}

TEST_F(FileChecks, EachMissingDataFileGivesItsMessage) {
    struct Case {
        const char* removed;
        int (*check)();
    };
    const Case cases[] = {
        {"DAT/ldpc_rate1_page1.bin", app::CheckLDPCBin},
        {"DAT/ldpc_rate1_page2.bin", app::CheckLDPCBin},
        {"DAT/ldr23_nops_op.bin", app::CheckNandMenUpdateBin},
        {"DAT/ldr23_nifc_cmd.bin", app::CheckNandMenUpdateBin},
        {"DAT/opal.bin", app::CheckOPALBin},
        {"DAT/NvmExpressDxe.rom", app::CheckUEFIBin},
        {"DAT/B27B/nandmem_B27B_sdr_page1.bin", app::CheckNandMemBin},
        {"DAT/B27B/nandmem_B27B_ddr_page2.bin", app::CheckNandMemBin},
        {"DAT/B27B/000_400/B27B_000_op_map.map", app::CheckNandMemBin},
        {"DAT/B27B/000_400/B27B_000_sdr_op.bin", app::CheckNandMemBin},
        {"DAT/B27B/000_400/B27B_000_ddr23_op.bin", app::CheckNandMemBin},
        {"DAT/B27B/000_400/B27B_000_cmd_sdr.map", app::CheckNandMemBin},
        {"DAT/B27B/000_400/B27B_000_cmd_ddr23.map", app::CheckNandMemBin},
        {"DAT/B27B/000_400/B27B_000_sdr_cmd.bin", app::CheckNandMemBin},
        {"DAT/B27B/000_400/B27B_000_ddr23_cmd.bin", app::CheckNandMemBin},
    };
    const fs::path station = Scratch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        const fs::path path = station / c.removed;
        const Bytes keep = ReadFile(path);
        fs::remove(path);
        // Cleared for each case, so the count below sees only this check's boxes.
        ui_.Clear();
        EXPECT_EQ(c.check(), 0);
        ASSERT_EQ(ui_.Shown().size(), 1u);
        EXPECT_EQ(ui_.Shown()[0].title, "Error");
        EXPECT_EQ(ui_.Shown()[0].icon, forms::BoxIcon::Error);
        EXPECT_EQ(ui_.Shown()[0].text, Missing(path));
        // Put back right away, so each case has exactly one file missing.
        WriteFile(path, keep);
    }
    // Both LDPC pages missing: one box, naming the first.
    fs::remove(station / "DAT/ldpc_rate1_page1.bin");
    fs::remove(station / "DAT/ldpc_rate1_page2.bin");
    ui_.Clear();
    EXPECT_EQ(app::CheckLDPCBin(), 0);
    ASSERT_EQ(ui_.Shown().size(), 1u);
    EXPECT_EQ(ui_.Shown()[0].text, Missing(station / "DAT/ldpc_rate1_page1.bin"));
}

TEST_F(FileChecks, MissingFirmwareImages) {
    const fs::path station = Scratch();
    fs::remove(station / "GDP.bin");
    // Starts as "old" to show that a missing image still replaces the status with the bare file
    // name.
    std::string status = "old";
    app::CheckGDPBin(&status);
    EXPECT_EQ(status, "GDP.bin");
    ASSERT_EQ(ui_.Shown().size(), 1u);
    EXPECT_EQ(ui_.Shown()[0].text, Missing(station / "GDP.bin"));

    fs::remove(station / "SYS/TCJHCALC.bin");
    ui_.Clear();
    AP_INIState.dwItemEnable[8] = 1;  // Download
    // Without the download flag argument (0) a missing image returns 1 with no box; with it (1)
    // and Download enabled, the check fails and names the file.
    EXPECT_EQ(app::CheckFWBin(0, &status), 1) << "missing only matters when a download is about to start";
    EXPECT_EQ(status, "TCJHCALC.bin");
    EXPECT_TRUE(ui_.Shown().empty());
    EXPECT_EQ(app::CheckFWBin(1, &status), 0);
    ASSERT_EQ(ui_.Shown().size(), 1u);
    EXPECT_EQ(ui_.Shown()[0].text, Missing(station / "SYS/TCJHCALC.bin"));
    AP_INIState.dwItemEnable[8] = 0;
    // With Download disabled, the missing image no longer fails the check.
    EXPECT_EQ(app::CheckFWBin(1, &status), 1);

    AP_INIState.ToolMode = 2;  // neither MP nor SORT: no image at all
    ui_.Clear();
    EXPECT_EQ(app::CheckFWBin(1, &status), 1);
    EXPECT_STREQ(AP_Bins.sBinFile, "");
    EXPECT_EQ(status, "");
}

TEST_F(FileChecks, WrongImagesAreRefused) {
    const fs::path station = Scratch();
    const fs::path sys = station / "SYS/TCJHCALC.bin";
    const Bytes good = ReadFile(sys);
    struct Case {
        const char* name;
        std::size_t at;
        std::vector<std::uint8_t> bytes;
        std::size_t length;  // 0: keep the file's length
    };
    const Case cases[] = {
        {"wrong tag", 0, {'Z', 'E', 'L', '0', '8'}, 0},
        {"17 parts", 18, {17, 0}, 0},
        {"certificate of 2,048 bytes", 34, {0x00, 0x08}, 0},
        {"a part past the end", 116, {0xFF, 0xFF, 0x0F, 0x00}, 0},
        {"short header", 0, {}, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The good image is checked first, so AP_Bins holds a full description and the zero code
        // count below shows the refusal cleared it.
        ASSERT_EQ(app::CheckFWBin(1), 1);  // the good image first
        Bytes image = good;
        std::copy(c.bytes.begin(), c.bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(c.at));
        // The "short header" case cuts the file to 600 bytes without patching anything.
        if (c.length != 0) image.resize(c.length);
        WriteFile(sys, image);
        std::string status = "kept";
        EXPECT_EQ(app::CheckFWBin(1, &status), 0);
        // A refused image leaves the caller's status as it was and shows no box.
        EXPECT_EQ(status, "kept");
        EXPECT_EQ(AP_Bins.ucCodeCnt, 0) << "no part list of a refused image";
        EXPECT_TRUE(ui_.Shown().empty());
        // Restored before the next case, which checks the good image again first.
        WriteFile(sys, good);
    }

    const fs::path gdp = station / "GDP.bin";
    Bytes image = ReadFile(gdp);
    // Byte 17 holds the GDP part count; 9 is refused.
    image[17] = 9;
    WriteFile(gdp, image);
    std::string status;
    app::CheckGDPBin(&status);
    EXPECT_EQ(status, "GDP.bin");
    EXPECT_EQ(AP_GDPBins.ucCodeCnt, 0);
    EXPECT_FALSE(BinsDescriptionSound(AP_GDPBins));
    // With byte 17 set to 2 and the file cut by one byte, only the last part's end is wrong.
    image[17] = 2;
    image.resize(image.size() - 1);  // the last part ends past the file
    WriteFile(gdp, image);
    app::CheckGDPBin(&status);
    EXPECT_EQ(AP_GDPBins.ucCodeCnt, 0);
    EXPECT_TRUE(ui_.Shown().empty());
}

}  // namespace
