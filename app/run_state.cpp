/*
 * Defines the shared run state and the helpers that guard its indices: each helper ignores a
 * device or port outside its table. The port maps start with every device unmapped. DeviceSlots
 * gives each device its own mutex, and its Set calls copy a slot, change one member and publish
 * the slot whole.
 */
#include "app/run_state.h"

#include <algorithm>
#include <cstring>

#include "transport/port_instance.h"

PortDevInfo g_PortDevInfo[kUsbPortRecords];
std::int32_t TotalUSBPortCount = 0;
std::int32_t g_nEnabledPortNum = 0;
std::int32_t g_nPortConnectedNum = 0;
std::uint16_t g_DeviceToPortMap[kDeviceCount] = {kNoPort, kNoPort, kNoPort, kNoPort, kNoPort, kNoPort,
                                                 kNoPort, kNoPort, kNoPort, kNoPort, kNoPort, kNoPort,
                                                 kNoPort, kNoPort, kNoPort, kNoPort};
std::uint16_t g_CustomizePortMap[kDeviceCount] = {kNoPort, kNoPort, kNoPort, kNoPort, kNoPort, kNoPort,
                                                  kNoPort, kNoPort, kNoPort, kNoPort, kNoPort, kNoPort,
                                                  kNoPort, kNoPort, kNoPort, kNoPort};
std::uint8_t g_EnCustomizePortMap = 0;
std::uint8_t b_AutoPortMapping = 0;
std::uint8_t g_bAutoTestArmed = 0;
std::uint16_t g_SelectedDevice = 0;
int g_DeviceTimerID[kDeviceCount] = {};
std::uint8_t g_ucRdtStatus = 0;
DeviceSlots g_DeviceSlots;

// An unmapped device (kNoPort) fails the range test, so it counts as not connected; otherwise the
// port's iConnected decides.
bool DeviceConnected(int device) {
    if (device < 0 || device >= kDeviceCount) return false;
    const std::uint16_t port = g_DeviceToPortMap[device];
    return port < kUsbPortRecords && g_PortDevInfo[port].iConnected != 0;
}

// Any device number passes when the mask is 0, even one outside 0 to 15; otherwise bit d decides,
// so mask 0x0005 selects devices 0 and 2.
bool DeviceSelected(int device) {
    return g_SelectedDevice == 0 || (device >= 0 && device < kDeviceCount && (g_SelectedDevice >> device) & 1);
}

void ClearPortRecord(int port) {
    if (port < 0 || port >= kUsbPortRecords) return;
    g_PortDevInfo[port] = PortDevInfo{};
    // The barcode lives outside the record, so it is cleared separately to leave no value from the
    // previous drive.
    std::memset(gJMGlobal.sBurnedSerialNum[port], 0, sizeof gJMGlobal.sBurnedSerialNum[port]);
}

void ClearRunFields(int port) {
    if (port < 0 || port >= kUsbPortRecords) return;
    PortDevInfo& r = g_PortDevInfo[port];
    StoreField(r.iErrorCode, 0);
    StoreField(r.iSubCode, 0);
    StoreField(r.iFailItem, 0);
    for (std::int32_t& state : r.iItemState) StoreField(state, 0);
    std::memset(r.sBurnedSerialNum, 0, sizeof r.sBurnedSerialNum);
    // Only ports below kPortCount have failure-detail buffers; records past them stop after their
    // own fields.
    if (port >= kPortCount) return;
    for (std::uint8_t* detail : g_pMPItemLog[port]) {
        // Only a detail that holds something is written: the buffers a run never used stay untouched.
        if (detail != nullptr && std::any_of(detail, detail + kItemLogBufSize, [](std::uint8_t b) { return b != 0; })) {
            std::memset(detail, 0, kItemLogBufSize);
        }
    }
}

// Each device has its own mutex, so workers of different devices do not wait on each other.
void DeviceSlots::Publish(int device, DeviceSlot slot) {
    if (device < 0 || device >= kDeviceCount) return;
    std::lock_guard lock(mutex_[device]);
    slot_[device] = std::move(slot);
}

DeviceSlot DeviceSlots::Read(int device) const {
    if (device < 0 || device >= kDeviceCount) return {};
    std::lock_guard lock(mutex_[device]);
    return slot_[device];
}

void DeviceSlots::SetStatus(int device, std::string status, std::uint32_t colour) {
    // The lock is held only inside Read and Publish; the change in between is made on a private
    // copy.
    DeviceSlot slot = Read(device);
    slot.status = std::move(status);
    slot.colour = colour;
    Publish(device, std::move(slot));
}

void DeviceSlots::SetProgress(int device, int progress) {
    DeviceSlot slot = Read(device);
    slot.progress = progress;
    Publish(device, std::move(slot));
}

void DeviceSlots::SetSerialNumber(int device, std::string serialNumber) {
    DeviceSlot slot = Read(device);
    slot.serialNumber = std::move(serialNumber);
    Publish(device, std::move(slot));
}

void DeviceSlots::ResetAll() {
    // Each slot is reset to its defaults: empty texts, progress 0 and the running colour.
    for (int d = 0; d < kDeviceCount; ++d) Publish(d, DeviceSlot{});
}
