// The per-port record of the main window's census and port map, and the hub walk's raw table.
#pragma once

#include <cstdint>

// The item ids that have a switch (AP_INIState.dwItemEnable) and a state (PortDevInfo::iItemState):
// 0 to kItemIdCount - 1; the test items of the test-item list are 1 to kItemIdCount - 1.
inline constexpr int kItemIdCount = 36;

struct PortDevInfo {
    std::int32_t iUsbPortPresent;  // 1 when the hub walk found a device on the port
    std::int32_t iConnected;       // 1 when the port holds a usable drive
    std::int32_t iBridgeType;      // 1 JMicron-type, 2 ASMedia-type (bits 12..15 of iBridgeUnit)
    std::int32_t iBridgeUnit;      // GetBridgeType: 0x1000, 0x2000 or 0
    std::int32_t hUsbHub;          // the open hub the port was found on (a record only; closed after the walk)
    char sDriverKeyName[80];       // the device's driver key
    char deviceDesc[80];           // the device's instance id (the name is historical)
    char sInstancePath[264];       // pass-through path of the matched USB disk
    std::uint32_t dwCapacityMB;
    std::int32_t iErrorCode;
    std::int32_t iSubCode;
    std::int32_t iResult;
    std::int32_t iFailItem;
    char sBurnedSerialNum[50];
    char sSecondText[43];
    std::uint32_t dwDevNode;
    std::uint32_t dwParentDevNode;
    std::int32_t iItemState[kItemIdCount];
    std::int32_t iStatus;  // one of the kPort... statuses below
};

// A port record's status (PortDevInfo::iStatus).
inline constexpr std::int32_t kPortIdle = 0;      // no run on the drive
inline constexpr std::int32_t kPortPass = 1;      // the MP run passed, or the drive's sorting ended (pass or fail)
inline constexpr std::int32_t kPortRunning = 2;   // a worker runs the drive
inline constexpr std::int32_t kPortFail = -1;     // the MP run failed, or its worker could not start
inline constexpr std::int32_t kPortSorting = 3;   // the sorting-status poll: the drive still sorts
inline constexpr std::int32_t kPortSortDone = 4;  // the sorting-status poll: the drive's sorting is done
// A drive left out of a run since another run holds it.
inline constexpr std::int32_t kPortInAnotherRun = 5;
// A drive left out of a run since its claim could not be taken at all.
inline constexpr std::int32_t kPortClaimNotTaken = 6;

inline constexpr int kUsbPortRecords = 128;

// The hub walk's view of every port, by port number - 1.
extern PortDevInfo g_USBPortInfo[kUsbPortRecords];
