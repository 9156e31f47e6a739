// The census of ports and disks and the matching of disks to hub ports, as plain code over the
// run state: the hub walk numbers the ports, the disk listing names each disk's parent USB device,
// and a port holds a usable drive when its disk answers through a known bridge in vendor mode.
// Real and emulated drives take the same path (the listing backend decides which are seen).
#pragma once

namespace app {

// Zeroes g_USBPortInfo, walks the hubs (TotalUSBPortCount) and lists the USB disks into
// gJMGlobal.DevInfo. Returns the number of disks listed; 0 after a hub-query failure, which shows
// "Please Check PC Device I/O Control" and sets TotalUSBPortCount to 100.
int CountUSBPorts();

// Matches the listed disks to the ports, detects each port's bridge and switches its drive into
// vendor-command mode, under the drive's claim; a drive another program holds is listed with the
// left-out status and sent nothing. Returns g_nEnabledPortNum.
int MatchPortsToDisks();

// The drives listed that this station may work now: those the census listed as another program's (or
// whose claim could not be taken) are not counted.
int ClaimableDriveCount();
// The listed drives as they are at this moment, for a start decided now on the last census: `free`
// counts those on the bus (the disk listed now at its record's port) whose claim this station can take
// (one listed as another program's that has been let go counts, one listed as free that another
// program holds now does not); `allThere` is false when a listed drive has left the bus since (its
// removal not yet enumerated). The disks are listed afresh and each claim is taken and let go at once:
// nothing waits, nothing serves events, nothing is sent to a drive.
struct DrivesNow {
    int free = 0;
    bool allThere = true;
};
DrivesNow LookAtListedDrivesNow();
// Whether a drive listed as another program's has been let go since: its claim is taken and let go at
// once (no wait for a hold to end), nothing is sent to it.
bool AnyHeldDriveFreed();

// What probing a matched drive found: no known bridge, a bridge whose drive did not switch into
// vendor-command mode, or a drive ready (its capacity read).
enum class DriveProbe { NoBridge, NotInVendorMode, Ready };
// Detects the bridge of port `p`'s drive and switches it into vendor-command mode (the caller holds
// the drive's claim).
DriveProbe ProbeDrive(int p);

}  // namespace app
