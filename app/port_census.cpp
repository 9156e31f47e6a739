/*
 * Takes the census of USB ports. CountUSBPorts lists ports and storage disks. MatchPortsToDisks
 * then gives each present port the first unmatched disk whose instance id equals its device
 * description ignoring case. It claims that drive, probes its bridge and vendor mode, and records
 * the result in g_PortDevInfo and AP_Instance. g_listedDisks is shared state: set by CountUSBPorts
 * and read by TakeDisk, so matching is only valid after a fresh count. The remaining functions
 * re-examine already listed drives later by taking and at once releasing each drive's claim,
 * without sending it commands.
 */
#include "app/port_census.h"

#include <cctype>
#include <cstring>
#include <string_view>

#include "app/drive_claims.h"
#include "app/run_state.h"
#include "forms/ui_port.h"
#include "platform/backend.h"
#include "platform/usb.h"
#include "procedures/V_Proc_Modes.h"
#include "transport/drive_claims.h"
#include "transport/port_instance.h"
#include "transport/scsi_std.h"
#include "transport/trace.h"
#include "transport/usb_hub_walk.h"

namespace app {

namespace {

// Valid entries of gJMGlobal.DevInfo from the last count. It is 0 after a node error, so TakeDisk
// then matches nothing.
int g_listedDisks = 0;

bool SameId(const char* diskId, const char* portId) {
    // An empty port id never matches, even an empty disk id.
    if (portId[0] == '\0') return false;
    std::size_t i = 0;
    for (; diskId[i] != '\0' && portId[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(diskId[i])) != std::tolower(static_cast<unsigned char>(portId[i])))
            return false;
    }
    // The loop stops at the first terminator, so the ids are equal only if both end there.
    // "USB\AB" against "usb\ab" matches; "USB\AB" against "USB\ABC" does not.
    return diskId[i] == portId[i];
}

void ForgetPath(int port) {
    // With no path, ProbeDrive returns NoBridge for this port.
    AP_Instance[port].pDevicePath = nullptr;
    AP_Instance[port].bIsBridge = 0;
    AP_Instance[port].ucBridgeType = 0;
}

// Gives the first unmatched disk of the port's device to the port; false when none fits.
bool TakeDisk(int p) {
    PortDevInfo& r = g_PortDevInfo[p];
    for (int ii = 0; ii < g_listedDisks; ++ii) {
        DevInfo& disk = gJMGlobal.DevInfo[ii];
        // Forces termination so the comparison and trace cannot read past the id buffer.
        disk.deviceInstanceId[sizeof disk.deviceInstanceId - 1] = '\0';
        TraceOut("######### - gJMGlobal.DevInfo[ii].deviceInstanceId is %s\n", disk.deviceInstanceId);
        TraceOut("######### - pPortDevInfo->deviceDesc is %s\n", r.deviceDesc);
        if (disk.bMatched != 0 || !SameId(disk.deviceInstanceId, r.deviceDesc)) continue;
        const char* path = disk.deviceInterfaceDetailData.DevicePath;
        const std::size_t length = BoundedStrLen(path, sizeof disk.deviceInterfaceDetailData.DevicePath);
        // A path that would not fit with its terminator is skipped and the next disk is tried.
        if (length >= sizeof r.sInstancePath) {
            TraceOut("######### - [%d]disk path too long for the port record, not matched\n", p);
            continue;
        }
        std::memcpy(r.sInstancePath, path, length);
        r.sInstancePath[length] = '\0';
        r.dwDevNode = disk.devnode;
        r.dwParentDevNode = disk.parentDevnode;
        // AP_Instance's path points into the record's own buffer, which stays valid as long as the
        // record is not cleared.
        AP_Instance[p].pDevicePath = r.sInstancePath;
        AP_Instance[p].bIsBridge = 1;
        AP_Instance[p].ucBridgeType = 0;
        // Marking the disk keeps a second port with the same id from taking it. That port gets the
        // next matching disk instead.
        disk.bMatched = 1;
        return true;
    }
    return false;
}

// Holds the claim on the drive port `p` was just given into `census` before anything is sent to it; a
// drive another program holds (or whose claim cannot be taken) gets the left-out status instead. A
// drive left out before and free now is idle again.
bool ClaimedForCensus(int p, transport::ClaimHold* census) {
    PortDevInfo& r = g_PortDevInfo[p];
    platform::LockAttempt attempt;
    *census = transport::ClaimHold::Take(r.sInstancePath, &attempt);
    const std::int32_t status = LoadField(r.iStatus);
    if (census->Held()) {
        // Only a left-out status returns to idle. Pass, fail and other statuses survive a recount.
        if (LeftOutText(status) != nullptr) StoreField(r.iStatus, kPortIdle);
        return true;
    }
    // The left-out status records why: held by another program, or the claim failed.
    StoreField(r.iStatus, LeftOutStatus(attempt.result));
    if (attempt.result == platform::LockTaking::HeldElsewhere) {
        TraceOut("######### - [%d]%s: another program holds the drive; nothing sent to it\n", p, r.sInstancePath);
    } else {
        TraceOut("######### - [%d]%s: the drive's claim could not be taken: %s\n", p, r.sInstancePath,
                 attempt.error.c_str());
    }
    return false;
}

}  // namespace

DriveProbe ProbeDrive(int p) {
    if (p < 0 || p >= kUsbPortRecords || AP_Instance[p].pDevicePath == nullptr) return DriveProbe::NoBridge;
    PortDevInfo& r = g_PortDevInfo[p];
    r.iBridgeUnit = GetBridgeType(p);
    // The bridge type is bits 12 to 15 of the unit. For example, 0x2345 gives type 2.
    r.iBridgeType = (r.iBridgeUnit & 0xF000) >> 12;
    AP_Instance[p].ucBridgeType = static_cast<std::uint8_t>(r.iBridgeType);
    // A zero unit means no bridge answered, even though the type was just stored.
    if (r.iBridgeUnit == 0) return DriveProbe::NoBridge;
    TraceOut("######### - AP_Instance[%d].pDevicePath is %s\n", p, AP_Instance[p].pDevicePath);
    if (!VP_EnableVendorCmd(p, 1)) {
        TraceOut("######### - [%d]VP_EnableVendorCmd fail!\n", p);
        return DriveProbe::NotInVendorMode;
    }
    // The capacity is read only once vendor commands are enabled.
    r.dwCapacityMB = VP_GetCapacityMB(p);
    return DriveProbe::Ready;
}

int CountUSBPorts() {
    std::memset(g_USBPortInfo, 0, sizeof g_USBPortInfo);
    TotalUSBPortCount = SetupDi_DisplayUSB();
    TraceOut("TotalUSBPortCount = %d \n", TotalUSBPortCount);
    g_listedDisks = 0;
    // On a node error the port count is forced to 100 and no disk is listed, so later matching
    // finds nothing.
    if (g_USBNodeError != 0) {
        forms::Ui().ShowMessage("Please Check PC Device I/O Control");
        TotalUSBPortCount = 100;
        return 0;
    }
    std::uint32_t count = kMaxUsbDisks;
    // A failed disk listing counts as none. A reported count above kMaxUsbDisks is clamped to the
    // array size.
    if (GetUSBStorDeviceInfo(gJMGlobal.DevInfo, &count) == 0) count = 0;
    g_listedDisks = static_cast<int>(count > kMaxUsbDisks ? kMaxUsbDisks : count);
    return g_listedDisks;
}

int MatchPortsToDisks() {
    const int disks = CountUSBPorts();
    TraceOut("######### - deviceCount is %d\n", disks);
    g_nEnabledPortNum = 0;
    TraceOut("######### - System disk is %c\n", '/');
    const int ports = TotalUSBPortCount < kUsbPortRecords ? TotalUSBPortCount : kUsbPortRecords;
    // One hold is reused for every port. Each Take replaces it, and the Release below it keeps at
    // most one drive claimed at a time.
    transport::ClaimHold census;  // the claim on the port's drive while the census talks to it
    for (int p = 0; p < ports; ++p) {
        PortDevInfo& r = g_PortDevInfo[p];
        // Only a port present in this listing refreshes its fields. An absent one keeps the values
        // from the previous census.
        if (g_USBPortInfo[p].iUsbPortPresent != 0) {
            r.iUsbPortPresent = g_USBPortInfo[p].iUsbPortPresent;
            std::memcpy(r.deviceDesc, g_USBPortInfo[p].deviceDesc, sizeof r.deviceDesc);
            r.deviceDesc[sizeof r.deviceDesc - 1] = '\0';
            r.iConnected = 0;
        }
        r.iBridgeUnit = 0;
        if (r.iUsbPortPresent != 1) continue;
        const bool matched = TakeDisk(p);
        // A drive refused by its claim is counted as connected and enabled but never probed. It
        // stays listed under its left-out status.
        if (matched && !ClaimedForCensus(p, &census)) {
            // Another program's drive: listed as in its run, nothing sent to it.
            r.iConnected = 1;
            ++g_nEnabledPortNum;
            continue;
        }
        // An unmatched port goes the NoBridge way, so its record is cleared and its path
        // forgotten.
        const DriveProbe probe = matched ? ProbeDrive(p) : DriveProbe::NoBridge;
        if (probe == DriveProbe::Ready) {
            r.iConnected = 1;
            ++g_nEnabledPortNum;
        } else if (probe == DriveProbe::NotInVendorMode) {
            // A drive not in vendor mode keeps its record but is marked absent until a later
            // listing reports the port present again.
            r.iConnected = 0;
            r.iUsbPortPresent = 0;
        } else {
            ClearPortRecord(p);
            ForgetPath(p);
        }
        census.Release();
    }
    return g_nEnabledPortNum;
}

int ClaimableDriveCount() {
    const int ports = TotalUSBPortCount < kUsbPortRecords ? TotalUSBPortCount : kUsbPortRecords;
    int count = 0;
    for (int p = 0; p < ports; ++p) {
        PortDevInfo& r = g_PortDevInfo[p];
        // Counts connected drives that are not left out, that is, those this run could claim.
        if (r.iConnected != 0 && LeftOutText(LoadField(r.iStatus)) == nullptr) ++count;
    }
    return count;
}

DrivesNow LookAtListedDrivesNow() {
    DrivesNow now;
    const auto disks = platform::ListingBackend()->ListUsbDisks();
    const auto onTheBus = [&disks](const PortDevInfo& r, std::string_view path) {
        if (!disks) return false;  // the bus cannot be listed: no drive is known to be there
        for (const platform::UsbDisk& disk : *disks) {
            if (disk.path == path && SameId(disk.instanceId.c_str(), r.deviceDesc)) return true;
        }
        return false;
    };
    const int ports = TotalUSBPortCount < kUsbPortRecords ? TotalUSBPortCount : kUsbPortRecords;
    for (int p = 0; p < ports; ++p) {
        PortDevInfo& r = g_PortDevInfo[p];
        if (r.iConnected == 0) continue;
        const std::string_view path(r.sInstancePath, BoundedStrLen(r.sInstancePath, sizeof r.sInstancePath));
        // A drive missing from the bus, or back under another instance id, clears allThere. So
        // does a record with no path.
        if (path.empty() || !onTheBus(r, path)) {
            now.allThere = false;
            continue;
        }
        platform::LockAttempt attempt;
        // A drive held elsewhere still counts as there, but not as free.
        if (transport::ClaimHold::Take(path, &attempt).Held()) ++now.free;  // let go at once
    }
    return now;
}

bool AnyHeldDriveFreed() {
    const int ports = TotalUSBPortCount < kUsbPortRecords ? TotalUSBPortCount : kUsbPortRecords;
    for (int p = 0; p < ports; ++p) {
        PortDevInfo& r = g_PortDevInfo[p];
        // Only drives left out because another run held them are tried. The status itself is not
        // changed here.
        if (r.iConnected == 0 || LoadField(r.iStatus) != kPortInAnotherRun) continue;
        const std::string_view path(r.sInstancePath, BoundedStrLen(r.sInstancePath, sizeof r.sInstancePath));
        if (path.empty()) continue;
        platform::LockAttempt attempt;
        if (transport::ClaimHold::Take(path, &attempt).Held()) return true;  // let go at once
    }
    return false;
}

}  // namespace app
