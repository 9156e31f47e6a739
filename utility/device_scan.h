// The device scan: every whole disk is listed with its bus word, each one on "scsi" or "usb" is
// probed for a known bridge and identified; a drive is listed (row, device index and per-port record
// in step) only when identify controller and identify namespace both succeed, at most 16 drives.
// Each disk is probed under its drive's claim (transport/drive_claims.h), held from the bridge probe
// to the last identify and let go after it: a disk another program holds, or whose claim cannot be
// taken, is sent nothing and not listed, and the scan goes on with the others.
#pragma once

#include <string>
#include <vector>

#include "platform/named_lock.h"

namespace vellumin {

inline constexpr int kMaxDiskPaths = 80;
inline constexpr std::size_t kMaxDiskPathChars = 255;

struct DiskPathEntry {
    std::string path;
    std::string bus;  // "usb", "scsi" or empty; the probe tests this word lower-cased, never the path
};

// At most 80 disks of the listing backend; a path longer than 255 characters is traced and skipped.
int EnumDiskDevicePaths(std::vector<DiskPathEntry>& list);
// Asks for a rescan of the disks: 1 on success; 0 after printing "CM_Locate_DevNode failed: %x\n" (no
// SCSI host) or "CM_Reenumerate_DevNode failed: %x\n" (the errno of a failed request) to standard output.
int RescanDeviceTree();

// One row of the list.
struct DeviceRow {
    std::string diskNumber;
    std::string model;
    std::string serial;
    std::string revision;
    std::string capacity;
    std::string interface;
};

// A disk on "scsi" or "usb" the scan sent nothing: another program holds its claim (HeldElsewhere) or
// its claim could not be taken (Failed; `error` names the lock file and the reason).
struct LeftOutDrive {
    std::string path;
    platform::LockTaking refusal = platform::LockTaking::HeldElsewhere;
    std::string error;
};

// The operator's one box of a scan that left drives out (empty when none was):
//   kHeldElsewhereScanOne or kHeldElsewhereScanMany, then each such drive's path on a line of its own;
//   for each drive whose claim could not be taken, kClaimNotTakenScan, its path, ": " and the error.
inline constexpr const char* kHeldElsewhereScanOne =
    "FAIL!!! The SSD is in another program's run: nothing was sent to it, and it is not listed.";
inline constexpr const char* kHeldElsewhereScanMany =
    "FAIL!!! These SSDs are in another program's run: nothing was sent to them, and they are not listed.";
inline constexpr const char* kClaimNotTakenScan = "FAIL!!! The SSD's claim could not be taken, and it is not listed: ";
std::string LeftOutBoxText(const std::vector<LeftOutDrive>& leftOut);

// The whole scan: sets g_nDeviceCount, g_DeviceInfo, g_InfoPort and AP_Instance for the listed
// drives and returns their rows in device-index order. An index that now lists another drive than
// before forgets what it kept of the old one (HoldPortDrive).
// The records of the old list are cleared first; the bridge probe of disk j uses record j as its
// scratch record and clears it again. The drives on "scsi" or "usb" it sent nothing go to `leftOut`
// (when given) in listing order.
std::vector<DeviceRow> ScanDevices(std::vector<LeftOutDrive>* leftOut = nullptr);

// Writes a raw dump with the dump switch raised for this one write.
void DumpWithSwitch(const char* name, const void* data, std::size_t length);

}  // namespace vellumin
