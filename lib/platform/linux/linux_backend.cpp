/*
 * LinuxBackend answers each DeviceBackend call by handing its LinuxRoots (the sysfs, /dev, mount
 * table and swaps paths) to the sysfs, SG_IO, hidraw, udev and volume helpers, so the same code
 * runs on the live system or on a test fixture tree. Most methods are single forwards. DiskNumber
 * maps an opened path to a disk through its device number. StartElevated builds the format
 * program's command line and prepends pkexec when not already root.
 */
#include "platform/linux/linux_backend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files.h"
#include "platform/linux/hidraw.h"
#include "platform/linux/sg_io.h"
#include "platform/linux/spawn.h"
#include "platform/linux/sysfs_disks.h"
#include "platform/linux/sysfs_usb.h"
#include "platform/linux/udev_monitor.h"
#include "platform/linux/volumes.h"

namespace platform::linuxos {

// Only an absolute path is canonicalized, so two links to one file give one key; an empty or
// relative text is its own key.
std::string LinuxBackend::ClaimKey(std::string_view path) {
    if (path.empty() || path.front() != '/') return std::string(path);
    return CanonicalPath(std::filesystem::path(path)).string();
}

PassThroughResult LinuxBackend::PassThrough(std::string_view path, std::span<const std::uint8_t> cdb,
                                            DataDirection direction, std::span<std::uint8_t> data,
                                            unsigned timeoutSeconds) {
    // The view may lack a terminating NUL, so it is copied before use as a C string.
    const std::string p(path);
    return SgIoPassThrough(p.c_str(), cdb, direction, data, timeoutSeconds);
}

std::optional<std::vector<UsbDisk>> LinuxBackend::ListUsbDisks() {
    return ListSysfsUsbDisks(roots_);
}

DiskNumberResult LinuxBackend::DiskNumber(std::string_view path) {
    DiskNumberResult r;
    const std::string p(path);
    // The descriptor is needed only for fstat and is closed right after; `opened` then tells
    // callers that the open worked even when a later step fails.
    const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        r.error = errno;
        return r;
    }
    r.opened = true;
    struct stat st {};
    // Error codes: ENOTTY for a path that is not a character or block device, ENODEV for a device
    // that sysfs does not place under a disk.
    const bool isDevice = ::fstat(fd, &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode));
    ::close(fd);
    if (!isDevice) {
        r.error = ENOTTY;
        return r;
    }
    // The character flag selects the sg lookup over the block one; the major and minor numbers
    // come from st_rdev, not st_dev.
    const auto number =
        SysfsDiskNumber(roots_, S_ISCHR(st.st_mode), major(st.st_rdev), minor(st.st_rdev), &r.partition);
    if (!number) {
        r.error = ENODEV;
        return r;
    }
    r.ok = true;
    r.number = *number;
    return r;
}

std::vector<DiskEntry> LinuxBackend::ListDisks() {
    return ListSysfsDisks(roots_);
}

RescanResult LinuxBackend::RescanDisks() {
    // Only the real tree has a device manager to wait for.
    return RescanSysfsScsiHosts(roots_, roots_.sysfs == "/sys");
}

std::vector<HubInterface> LinuxBackend::ListHubs() {
    return ListSysfsHubs(roots_);
}

std::unique_ptr<UsbHub> LinuxBackend::OpenHub(std::string_view path, int* error) {
    return OpenSysfsHub(path, error);
}

std::vector<UsbDeviceNode> LinuxBackend::ListUsbDeviceNodes() {
    return ListSysfsUsbNodes(roots_);
}

std::vector<std::string> LinuxBackend::ListHidDevices() {
    return ListSysfsHidraw(roots_);
}

std::unique_ptr<HidDevice> LinuxBackend::OpenHid(std::string_view path, int* error) {
    return OpenHidraw(roots_, path, error);
}

std::unique_ptr<HotPlugMonitor> LinuxBackend::OpenHotPlugMonitor() {
    return OpenUdevMonitor();
}

std::vector<Volume> LinuxBackend::ListVolumes() {
    // An unreadable mount table gives an empty list.
    return ListVolumesOf(roots_).value_or(std::vector<Volume>{});
}

bool LinuxBackend::IsSystemDisk(std::uint32_t disk, const std::filesystem::path& programFolder) {
    // Mounts are matched by path: the folder as the system names it, not through a held descriptor.
    const auto names = SystemDiskNames(roots_, ShownPath(programFolder));
    // When the system disk names cannot be determined (nullopt), every disk counts as a system
    // disk.
    return !names || names->count(SdDiskName(disk)) != 0;
}

std::optional<std::string> LinuxBackend::FormatRefusal(std::uint32_t disk, const std::filesystem::path& programFolder) {
    return FormatRefusalOf(roots_, SdDiskName(disk), ShownPath(programFolder));
}

int LinuxBackend::StartElevated(std::string_view program, std::string_view parameters,
                                const std::filesystem::path& heldOrShown) {
    // The started program has descriptors of its own: it is given the folder's present path.
    const std::filesystem::path folder = ShownPath(heldOrShown);
    std::error_code ec;
    const std::filesystem::path file = std::filesystem::absolute(folder / std::string(program), ec);  // for pkexec
    // The program must be a bare, executable name in the folder: "tool" passes, "sub/tool" or ""
    // returns kStartNotFound.
    if (program.empty() || program.find('/') != std::string_view::npos || ::access(file.c_str(), X_OK) != 0) {
        return kStartNotFound;
    }
    // The program ends when this process does: it works under this process's claim of the drive.
    std::vector<std::string> argv{
        file.string(),          "--folder", file.parent_path().string(), "--parent", std::to_string(::getpid()),
        std::string(parameters)};
    // Root starts the program directly; any other user needs pkexec in front, and
    // kStartNoElevation when none is found.
    if (::geteuid() != 0) {
        const auto pkexec = FindTool("pkexec");
        if (!pkexec) return kStartNoElevation;
        argv.insert(argv.begin(), pkexec->string());
    }
    return StartDetached(argv, folder) == 0 ? kStarted : kStartFailed;
}

}  // namespace platform::linuxos
