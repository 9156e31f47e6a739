// libFuzzer target for the patching of the diagnostic firmware's image for a drive (PatchGdpImage:
// the "QVGDP" image's parameter, timing, command-file and LDPC areas, the op-file carrier) and its
// load from the run's copy (VP_ReadGDPtoBuffer, then VP_LoadGDPFromBuffer: a private patched copy
// of every part, written in pieces, the signature sector and the jump), to a drive that takes
// everything.
// Input: byte 0 the LDPC mode (bits 0-2), the code count 1 or 2 (bit 3), the parts per code 1-4
// (bits 4-5) and LDPC tables installed (bit 6); bytes 1-8 four part length codes (u16 little-endian):
// kEdgeCode a part of exactly its 240 KB buffer, kEdgeCode + 1 one 4 bytes longer (refused), any other
// code c 4 x (c mod 17,409) bytes, at most 68 KB (a load of two 64 KB pieces); then page records
// (page_records.h): key k < 4 the bytes of part k, key 4 the signature block. The file is laid out
// as "GDP.bin": 16 bytes, the 336-byte signature block, the parts one after another.
// The patch reaches 26 KB into a part and a record's offset 64 KB, so longer parts add only zeros:
// they are kept short but for the two codes at the buffer's edge (codes no run of equal bytes makes,
// which the fuzzer learns from the comparison), the file is built in one buffer of the process's own
// and the sample drive's settings once, so that an input costs the code under test rather than the
// building and freeing of a quarter-megabyte image.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "page_records.h"
#include "procedures/V_Proc_GdpLoad.h"
#include "procedures/V_Proc_GdpParam.h"
#include "procedures/gdp_ldpc_tables.h"
#include "record_drive.h"
#include "settings/firmware_bins.h"
#include "tests/procedures/param_settings.h"
#include "transport/port_instance.h"

namespace {

constexpr std::uint16_t kEdgeCode = 0xE0F0;

// A part's length from its code (see above).
std::size_t PartLength(std::uint16_t code) {
    constexpr std::size_t kShortUnits = 17409;  // 4 x 17,408 bytes = 68 KB
    if (code == kEdgeCode) return kGdpPartBufBytes;
    if (code == kEdgeCode + 1) return kGdpPartBufBytes + 4;
    return 4 * (std::size_t{code} % kShortUnits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Quiet();
    if (size < 9) return 0;
    static const auto drive = [] {
        auto d = std::make_shared<fuzz::RecordDrive>();
        platform::InstallBackend("fzg:", d, false);
        fuzz::HoldDriveClaim("fzg:5");
        return d;
    }();
    const auto& folder = fuzz::Scratch("gdp_image");
    platform::SetProgramFolder(folder);
    constexpr int kPort = param_test::kPort;

    // The sample drive's settings, built once (its die maps trace their text) and put back before
    // every input.
    struct SampleDrive {
        AP_INIState_t ini;
        AP_FlashSet_t flash;
        AP_FwSet_t fw;
        AP_FwFeatureSet_t features;
        AP_RDTSet_t rdt;
        AP_Instance_t port;
    };
    static const SampleDrive sample = [] {
        ResetSettingsRecords();
        AP_Instance[kPort] = {};
        param_test::LoadSampleDrive();
        return SampleDrive{AP_INIState, AP_FlashSet, AP_FwSet, AP_FwFeatureSet, AP_RDTSet, AP_Instance[kPort]};
    }();
    ResetSettingsRecords();
    AP_Param = {};
    AP_INIState = sample.ini;
    AP_FlashSet = sample.flash;
    AP_FwSet = sample.fw;
    AP_FwFeatureSet = sample.features;
    AP_RDTSet = sample.rdt;
    AP_Instance[kPort] = sample.port;
    AP_FlashSet.ucLdpcMode = static_cast<std::uint8_t>(data[0] & 7);
    if ((data[0] & 0x40) != 0) {
        static const std::vector<std::uint8_t> tables = [] {
            std::vector<std::uint8_t> t(procedures::kLdpcTableCount * procedures::kLdpcTableBytes);
            for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<std::uint8_t>(i * 7 + 1);
            return t;
        }();
        procedures::InstallGdpLdpcTables(tables);
    } else {
        procedures::ClearGdpLdpcTables();
    }
    AP_Instance[kPort].pDevicePath = "fzg:5";
    AP_Instance[kPort].bIsBridge = 1;
    AP_Instance[kPort].ucBridgeType = 1;
    AP_RDSetting.EnNoCheckBridge = 1;

    const auto records = fuzz::PageRecords(std::span(data + 9, size - 9));
    const int codes = (data[0] & 8) != 0 ? 2 : 1;
    const int parts = 1 + ((data[0] >> 4) & 3);
    std::size_t lengths[4] = {};
    std::size_t fileBytes = kGdpRsaFileOffset + kGdpRsaBytes;
    for (int p = 0; p < parts; ++p) {
        lengths[p] = PartLength(static_cast<std::uint16_t>(data[1 + 2 * p] | (data[2 + 2 * p] << 8)));
        fileBytes += lengths[p];
    }
    // The file's bytes in one buffer kept from input to input (never shrunk, so never moved once
    // it has grown to the longest file).
    static std::vector<std::uint8_t> file;
    file.resize(fileBytes);
    std::fill(file.begin(), file.end(), std::uint8_t{0});
    fuzz::WritePage(std::span(file).subspan(kGdpRsaFileOffset, kGdpRsaBytes), records, 4);
    AP_GDPBins = {};
    AP_GDPBins.ucCodeCnt = static_cast<std::uint8_t>(codes);
    std::size_t at = kGdpRsaFileOffset + kGdpRsaBytes;
    for (int p = 0; p < parts; ++p) {
        const std::size_t length = lengths[p];
        // The patch as the load applies it, on the part alone, in a buffer of its exact length (a part
        // at the buffer's edge only through the load: the patch reads no further than a short part).
        if (length < kGdpPartBufBytes) {
            const auto part = std::make_unique_for_overwrite<std::uint8_t[]>(length);
            fuzz::FillPage(std::span(part.get(), length), records, static_cast<std::uint8_t>(p));
            PatchGdpImage(kPort, part.get(), length);
        }
        fuzz::WritePage(std::span(file).subspan(at, length), records, static_cast<std::uint8_t>(p));
        for (int c = 0; c < codes; ++c) {
            AP_GDPBins.ucPartCnt[c] = static_cast<std::uint8_t>(parts);
            AP_GDPBins.dwBinOffset[c][p] = static_cast<std::uint32_t>(at);
            AP_GDPBins.dwOffset[c][p] = 0x00100000u * static_cast<std::uint32_t>(p + 1);
            AP_GDPBins.dwLength[c][p] = static_cast<std::uint32_t>(length);
        }
        at += length;
    }
    const std::filesystem::path path = folder / "GDP.bin";
    if (!platform::WriteWholeFile(path, fuzz::Text(file.data(), file.size()))) return 0;
    std::snprintf(AP_GDPBins.sBinFile, sizeof AP_GDPBins.sBinFile, "%s", path.c_str());

    drive->Start({}, 0, ~0u);
    if (VP_ReadGDPtoBuffer()) VP_LoadGDPFromBuffer(kPort);
    procedures::ClearGdpBuffer();
    return 0;
}
