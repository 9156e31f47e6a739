/*
 * Builds the drive list. EnumDiskDevicePaths takes whole disks from the listing backend.
 * ScanDevices then claims each disk, probes it for a bridge and identifies it. A drive becomes a
 * row only after identify controller and identify namespace both succeed. Device indexes fill
 * densely, so a skipped disk shifts later drives down. LeftOutBoxText turns the refused claims
 * that ScanDevices collects into one message text, and RescanDeviceTree asks the backend to look
 * for disks again before a new scan.
 */
#include "utility/device_scan.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/backend.h"
#include "procedures/V_Proc_Modes.h"
#include "transport/byte_order.h"
#include "transport/drive_claims.h"
#include "transport/scsi_std.h"
#include "transport/tool_records.h"
#include "transport/trace.h"
#include "transport/usb_disks.h"
#include "utility/device_info_text.h"
#include "utility/device_state.h"

namespace vellumin {

namespace {

// Leaves port `port` with no path and no bridge marks, so a probe or an old list cannot leave a
// stale record behind.
void ClearPortRecord(int port) {
    SetPortPath(port, nullptr);
    AP_Instance[port].bIsBridge = 0;
    AP_Instance[port].ucBridgeType = 0;
}

// The claim on the drive of disk `path` for its probe, or an empty hold when the disk is to be sent
// nothing (traced): another program holds it, or it could not be taken.
transport::ClaimHold ClaimForProbe(const std::string& path, platform::LockAttempt* attempt) {
    *attempt = {platform::LockTaking::Taken, {}};
    // `attempt` stays Taken with an empty error here, so the caller probes an empty path without
    // any claim.
    if (path.empty()) return {};  // names no drive: nothing to claim
    transport::ClaimHold claim = transport::ClaimHold::Take(path, attempt);
    if (attempt->result == platform::LockTaking::HeldElsewhere) {
        TraceOut("######### - %s: another program holds the drive; nothing sent to it\n", path.c_str());
    } else if (attempt->result != platform::LockTaking::Taken) {
        TraceOut("######### - %s: the drive's claim could not be taken: %s\n", path.c_str(), attempt->error.c_str());
    }
    // On a refusal the returned hold is empty, and the caller skips the disk because `attempt` is
    // not Taken.
    return claim;
}

}  // namespace

std::string LeftOutBoxText(const std::vector<LeftOutDrive>& leftOut) {
    std::vector<std::string> held, failed;
    for (const LeftOutDrive& drive : leftOut) {
        // Every other refusal counts as a failed claim and carries its error text.
        if (drive.refusal == platform::LockTaking::HeldElsewhere) {
            held.push_back(drive.path);
        } else {
            failed.push_back(kClaimNotTakenScan + drive.path + ": " + drive.error);
        }
    }
    std::string text;
    // The one-drive or many-drive heading comes first. With two held drives and one failure, the
    // text is the "Many" heading, two path lines, then the failure line.
    if (!held.empty()) text = held.size() == 1 ? kHeldElsewhereScanOne : kHeldElsewhereScanMany;
    for (const std::string& line : held) text += "\n" + line;
    // With no held drives, the first failure line opens the text without a leading newline.
    for (const std::string& line : failed) text += (text.empty() ? "" : "\n") + line;
    return text;
}

void DumpWithSwitch(const char* name, const void* data, std::size_t length) {
    // Whatever the switch held before, it is left at 0 after this write.
    AP_RDSetting.DumpDebugFile = 1;
    DumpRawFile(name, data, length);
    AP_RDSetting.DumpDebugFile = 0;
}

int EnumDiskDevicePaths(std::vector<DiskPathEntry>& list) {
    list.clear();
    for (const platform::DiskEntry& disk : platform::ListingBackend()->ListDisks()) {
        // At most kMaxDiskPaths entries are kept. A skipped long path does not count toward the
        // limit.
        if (list.size() >= static_cast<std::size_t>(kMaxDiskPaths)) break;
        if (disk.path.size() > kMaxDiskPathChars) {
            TraceOut("######### - disk path of %zu characters skipped\n", disk.path.size());
            continue;
        }
        list.push_back({disk.path, disk.bus});
    }
    return static_cast<int>(list.size());
}

int RescanDeviceTree() {
    const platform::RescanResult r = platform::ListingBackend()->RescanDisks();
    if (r.ok) return 1;
    if (r.noHost) {
        // Both messages go to standard output and are flushed, so they appear before anything the
        // caller shows next.
        std::printf("CM_Locate_DevNode failed: %x\n", static_cast<unsigned>(r.error));
    } else {
        std::printf("CM_Reenumerate_DevNode failed: %x\n", static_cast<unsigned>(r.error));
    }
    std::fflush(stdout);
    return 0;
}

std::vector<DeviceRow> ScanDevices(std::vector<LeftOutDrive>* leftOut) {
    if (leftOut != nullptr) leftOut->clear();
    std::vector<DiskPathEntry> paths;
    const int count = EnumDiskDevicePaths(paths);
    TraceOut("nDevice = %d\n", count);
    // The count restarts at zero and rises only when a drive is fully listed.
    g_nDeviceCount = 0;
    // The old list goes: no record keeps a path of it.
    for (int port = 0; port < kMaxDevices; ++port) ClearPortRecord(port);
    std::vector<DeviceRow> rows;
    std::uint8_t identify[kIdentifyBytes];

    for (int j = 0; j < count; ++j) {
        // `d` is the next free device index and lags `j` when disks are skipped. For example, if
        // disk 0 is on no known bus, disk 1 becomes device 0.
        const int d = g_nDeviceCount;
        std::string bus = paths[static_cast<std::size_t>(j)].bus;
        for (char& c : bus) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        int interfaceClass = 0;
        // The bus word is matched lower-cased, so "SCSI" and "scsi" both give class 5.
        if (bus.find("scsi") != std::string::npos) {
            interfaceClass = 5;
        } else if (bus.find("usb") != std::string::npos) {
            interfaceClass = 3;
        }
        const char* path = paths[static_cast<std::size_t>(j)].path.c_str();

        // Every command of the probe goes out under the drive's claim, let go when this disk's turn ends.
        platform::LockAttempt attempt;
        const transport::ClaimHold claim = ClaimForProbe(paths[static_cast<std::size_t>(j)].path, &attempt);
        if (attempt.result != platform::LockTaking::Taken) {
            // Only disks on a known bus are reported as left out. Other disks are dropped
            // silently.
            if (interfaceClass != 0 && leftOut != nullptr) leftOut->push_back({path, attempt.result, attempt.error});
            continue;
        }
        // The probe uses record j as a scratch slot, cleared again afterwards.
        SetPortPath(j, path);
        AP_Instance[j].bIsBridge = 1;
        const int h = GetBridgeType(j);
        // Scratch slot `j` is cleared before any early exit, so it never keeps this disk's path.
        ClearPortRecord(j);
        if (interfaceClass == 0) continue;
        // A working bridge beyond the 16 device slots is traced but not listed.
        if (d >= kMaxDevices) {
            if (h != 0) TraceOut("######### - %s is not listed: %d drives are listed already\n", path, kMaxDevices);
            continue;
        }

        DeviceInfoRecord& info = g_DeviceInfo[static_cast<std::size_t>(d)];
        info.nInterfaceClass = interfaceClass;
        // The bridge type is bits 12 to 15 of the probe result. For example, h = 0x3A00 gives 3.
        AP_Instance[d].ucBridgeType = static_cast<std::uint8_t>((h >> 12) & 0xF);
        SetPortPath(d, path);
        AP_Instance[d].bIsBridge = 1;
        TraceOut(interfaceClass == 3 ? "DEVICE_USB\n" : "DEVICE_UNKNOWN\n");
        info.nInterfaceClass = 3;
        if (h == 0) {
            // A result of 0 means no bridge answered, so the record just filled is undone.
            ClearPortRecord(d);
            continue;
        }

        g_InfoPort[static_cast<std::size_t>(d)].dwDiskNumber = GetDiskNumber(path);
        DeviceRow row;
        std::memset(identify, 0, sizeof identify);
        if (!VP_Identify(d, identify, 1)) {
            ClearPortRecord(d);
            continue;
        }
        DumpWithSwitch("IDFY_C.raw", identify, sizeof identify);
        const DeviceRowTexts texts = RowTexts(identify);
        row.diskNumber = std::to_string(g_InfoPort[static_cast<std::size_t>(d)].dwDiskNumber);
        row.model = texts.model;
        row.serial = texts.serial;
        row.revision = texts.revision;
        char serial[kSerialBytes];
        // The serial number is bytes 4 to 23 of identify controller. It is kept before the buffer
        // is reused for identify namespace.
        std::memcpy(serial, identify + 4, kSerialBytes);

        std::memset(identify, 0, sizeof identify);
        if (!VP_Identify(d, identify, 0)) {
            ClearPortRecord(d);
            continue;
        }
        DumpWithSwitch("IDFY_N.raw", identify, sizeof identify);
        const std::uint64_t nsze = transport::GetLe64(identify);
        TraceOut("######### - pNVMeIdentify->NSZE is %d\n", static_cast<int>(static_cast<std::uint32_t>(nsze)));
        row.capacity = CapacityText(nsze);
        row.interface = " USB ";
        std::memset(info.sSerialNum, 0, sizeof info.sSerialNum);
        std::memcpy(info.sSerialNum, serial, kSerialBytes);
        // What the index kept of another drive goes before any page of this one is read.
        HoldPortDrive(d, std::string(path) + '\n' + std::string(serial, kSerialBytes));
        rows.push_back(std::move(row));
        // Only here does index `d` become listed, so a failed identify leaves it free for the next
        // disk.
        g_nDeviceCount = d + 1;
    }
    return rows;
}

}  // namespace vellumin
