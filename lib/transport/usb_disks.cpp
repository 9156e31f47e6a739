/*
 * Lists the machine's USB disks through the platform listing backend and fills fixed-size records.
 * GetUSBStorDeviceInfo first copies each disk's path into the caller's array under a named lock,
 * so its listing does not overlap another program's, then pairs each path with the instance id and
 * device nodes from GetUSBStorInstanceList by comparing whole paths. An installed listing wait
 * lets a caller bound how long that named lock is waited for. QueryDiskNumber and GetDiskNumber
 * ask the path's backend for the disk and partition numbers.
 */
#include "transport/usb_disks.h"

#include <cctype>
#include <cstring>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/backend.h"
#include "platform/named_lock.h"
#include "transport/trace.h"

JMGlobal_t gJMGlobal{};

namespace {

// Copies `text` into a fixed field when it fits with its terminator; false (field emptied) otherwise.
template <std::size_t N>
bool CopyField(char (&field)[N], const std::string& text) {
    // Example: an 80-character field takes text of at most 79 characters; 80 or more empties the
    // field and returns false, so a cut value is never stored.
    if (text.size() >= N) {
        field[0] = '\0';
        return false;
    }
    std::memcpy(field, text.c_str(), text.size() + 1);
    return true;
}

std::mutex g_listingWaitMutex;
std::function<bool()> g_listingWait;

// Takes `lock` as the installed listing wait says: false when that wait ended without it.
bool TakeListingLock(platform::NamedLock& lock) {
    // The wait is copied under its mutex and called outside it, so a SetListingWait from another
    // thread is not blocked while this one waits.
    std::function<bool()> pause;
    {
        std::lock_guard guard(g_listingWaitMutex);
        pause = g_listingWait;
    }
    // With no wait installed, the lock is waited for without limit.
    if (!pause) {
        lock.lock();
        return true;
    }
    return lock.lock_while(pause);
}

}  // namespace

void SetListingWait(std::function<bool()> pause) {
    std::lock_guard guard(g_listingWaitMutex);
    g_listingWait = std::move(pause);
}

bool IsSubString(const char* text, const char* part) {
    if (text == nullptr || part == nullptr) return false;
    return std::strstr(text, part) != nullptr;
}

char* StrToLower(char* text) {
    if (text == nullptr) return nullptr;
    for (char* p = text; *p != '\0'; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return text;
}

int GetUSBStorInstanceList(UsbStorInfo* records, int* count) {
    // The count is zeroed first, so it is defined even when records is null; 1 is returned in that
    // case too, and when the listing fails.
    if (count != nullptr) *count = 0;
    if (records == nullptr || count == nullptr) return 1;
    const auto disks = platform::ListingBackend()->ListUsbDisks();
    if (!disks) return 1;
    int n = 0;
    for (const platform::UsbDisk& disk : *disks) {
        // At most kMaxUsbDisks records are filled; any further disks are dropped.
        if (n >= kMaxUsbDisks) break;
        UsbStorInfo& r = records[n];
        std::memset(&r, 0, sizeof r);
        // A disk whose instance id or path does not fit is skipped; n does not advance, so the
        // next disk reuses the cleared record.
        if (!CopyField(r.parentInstanceId, disk.instanceId) || !CopyField(r.usbstorInstanceId, disk.path)) continue;
        // Instance ids are stored lowercased.
        StrToLower(r.parentInstanceId);
        r.devnode = disk.devNode;
        r.parentDevnode = disk.parentDevNode;
        ++n;
    }
    *count = n;
    return 1;
}

int GetUSBStorDeviceInfo(DevInfo* devInfo, std::uint32_t* count) {
    if (count == nullptr || devInfo == nullptr) return 0;
    static platform::NamedLock listingLock("VEZUVOrovu");
    // On a failed wait devInfo is left as it was; only the count is zeroed.
    if (!TakeListingLock(listingLock)) {
        *count = 0;
        TraceOut("######### - the USB disks are not listed: the wait for another program's listing ended\n");
        return 0;
    }
    // Adopts the lock just taken, so it is let go on every return below.
    std::lock_guard hold(listingLock, std::adopt_lock);

    // On entry *count is the capacity of devInfo; on return it is the number of paths filled. The
    // whole capacity is cleared, so an entry left unmatched keeps an empty instance id and zero
    // nodes.
    const std::uint32_t capacity = *count;
    std::memset(devInfo, 0, sizeof(DevInfo) * capacity);
    *count = 0;
    const auto disks = platform::ListingBackend()->ListUsbDisks();
    if (!disks) return 0;

    std::uint32_t found = 0;
    for (const platform::UsbDisk& disk : *disks) {
        if (found >= capacity) break;
        TraceOut("######### - deviceInterfaceDetailData->DevicePath is %s\n", disk.path.c_str());
        DeviceInterfaceDetailData& detail = devInfo[found].deviceInterfaceDetailData;
        if (!CopyField(detail.DevicePath, disk.path)) {
            TraceOut("######### - DevicePath longer than %zu characters skipped!\n", sizeof detail.DevicePath - 1);
            continue;
        }
        // cbSize counts the 4-byte size field plus the path with its terminator. Example:
        // "/dev/sg2" (8 characters) gives 4 + 9 = 13.
        detail.cbSize = static_cast<std::uint32_t>(sizeof detail.cbSize + disk.path.size() + 1);
        ++found;
    }
    *count = found;
    // With no path there is nothing to pair, which still counts as success.
    if (found == 0) return 1;

    // The instance list's result is not checked; when it lists nothing, usbCount stays 0 and every
    // path keeps an empty instance id.
    std::vector<UsbStorInfo> usbstorInfo(kMaxUsbDisks);
    int usbCount = 0;
    GetUSBStorInstanceList(usbstorInfo.data(), &usbCount);
    TraceOut("######### - findCount is %d\n", static_cast<int>(found));
    TraceOut("######### - usbCount is %d\n", usbCount);
    for (std::uint32_t i = 0; i < found; ++i) {
        DevInfo& d = devInfo[i];
        // The loop does not stop at a match, so a later record with the same path overwrites the
        // values of an earlier one.
        for (int j = 0; j < usbCount; ++j) {
            const UsbStorInfo& u = usbstorInfo[static_cast<std::size_t>(j)];
            TraceOut("######### - deviceInfo[%d].deviceInterfaceDetailData.DevicePath is %s\n", static_cast<int>(i),
                     d.deviceInterfaceDetailData.DevicePath);
            TraceOut("######### - usbstorInfo[%d].usbstorInstanceId is %s\n", j, u.usbstorInstanceId);
            // The whole path must match: a part of it would tie "/dev/sg2" to the record of "/dev/sg21".
            if (std::strcmp(d.deviceInterfaceDetailData.DevicePath, u.usbstorInstanceId) != 0) continue;
            // When the instance id does not fit, that record's device nodes are not copied either.
            if (!CopyField(d.deviceInstanceId, u.parentInstanceId)) continue;
            d.devnode = u.devnode;
            d.parentDevnode = u.parentDevnode;
        }
    }
    return 1;
}

bool QueryDiskNumber(const char* path, std::uint32_t& number, std::uint32_t& partition) {
    if (path == nullptr) path = "";
    const platform::DiskNumberResult r = platform::BackendFor(path)->DiskNumber(path);
    // opened false means the device could not be opened; ok false means the query on the open
    // device failed with `error`.
    if (!r.opened) {
        TraceOut("######### - INVALID_HANDLE_VALUE!\n");
        return false;
    }
    if (!r.ok) {
        TraceOut("DeviceIoControl %s failed:%d\n", path, r.error);
        return false;
    }
    number = r.number;
    partition = r.partition;
    return true;
}

std::uint32_t GetDiskNumber(const char* path) {
    std::uint32_t number = 0;
    std::uint32_t partition = 0;
    // Failure returns 0, and the partition number is dropped in every case.
    if (!QueryDiskNumber(path, number, partition)) return 0;
    TraceOut("######### - diskNumber.DeviceNumber is %d\n", static_cast<int>(number));
    return number;
}
