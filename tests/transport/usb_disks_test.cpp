/*
 * Tests how USB bridge disks are listed into the shared DevInfo records, here from a sysfs fixture
 * tree read by the Linux backend, and also the disk-number lookup and two text helpers. Each
 * test's SetUp gives it a lock folder of its own and a backend rooted at the fixture, and tests
 * that need other listings replace the system backend again. Two tests hold the named lock the
 * listing takes: one checks that the listing waits for it, and one checks that an installed wait
 * can end that wait.
 */
#include "transport/usb_disks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "emulated_bay.h"
#include "fake_backend.h"
#include "platform/linux/linux_backend.h"
#include "platform/named_lock.h"
#include "platform/trace_sink.h"

namespace {

// The fixture is found through the compile-time QV_SOURCE_DIR, so the tests do not depend on the
// folder they run from.
std::filesystem::path FixtureSysfs() {
    return std::filesystem::path(QV_SOURCE_DIR) / "tests/platform/data/sysfs";
}

class UsbDisksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id in the name keeps test processes running at the same time from sharing
        // lock files.
        lockFolder_ = std::filesystem::temp_directory_path() / ("usb-disks-" + std::to_string(::getpid()));
        std::filesystem::create_directories(lockFolder_);
        platform::SetLockFolder(lockFolder_);
        // The device root "/dev" pairs with the fixture's sysfs entries, so the expected paths
        // below read /dev/sgN.
        platform::ReplaceSystemBackend(
            std::make_shared<platform::linuxos::LinuxBackend>(platform::linuxos::LinuxRoots{FixtureSysfs(), "/dev"}));
    }
    void TearDown() override {
        // The lock folder setting is reset before its folder is removed, so nothing afterwards
        // points into a removed folder.
        platform::SetLockFolder({});
        std::filesystem::remove_all(lockFolder_);
    }
    // Spans the whole test object, around the backend replacements SetUp and the tests make.
    platform::ScopedBackends keep_;
    std::filesystem::path lockFolder_;
};

TEST_F(UsbDisksTest, ListsTheBridgeDisksWithTheirParentInstanceIds) {
    platform::TraceCapture trace;
    // Goes in as the capacity of the records and comes back as the number stored.
    std::uint32_t count = kMaxUsbDisks;
    ASSERT_EQ(GetUSBStorDeviceInfo(gJMGlobal.DevInfo, &count), 1);
    ASSERT_EQ(count, 2u);
    const DevInfo& jm = gJMGlobal.DevInfo[0];
    EXPECT_STREQ(jm.deviceInterfaceDetailData.DevicePath, "/dev/sg1");
    // 4 plus the 9 bytes of "/dev/sg1" with its terminating zero.
    EXPECT_EQ(jm.deviceInterfaceDetailData.cbSize, 4u + 9u);
    EXPECT_STREQ(jm.deviceInstanceId, "1-1");
    // The sg device's major 21 shifted over minor 1 gives 5377; the parent packs 1 above 16 bits
    // with 2, giving 65538.
    EXPECT_EQ(jm.devnode, (21u << 8) | 1u);
    EXPECT_EQ(jm.parentDevnode, (1u << 16) | 2u);
    EXPECT_EQ(jm.bMatched, 0u);
    EXPECT_STREQ(gJMGlobal.DevInfo[1].deviceInterfaceDetailData.DevicePath, "/dev/sg2");
    EXPECT_STREQ(gJMGlobal.DevInfo[1].deviceInstanceId, "1-2.1");
    // The record after the last listed disk has an empty path.
    EXPECT_EQ(gJMGlobal.DevInfo[2].deviceInterfaceDetailData.DevicePath[0], '\0');
    EXPECT_TRUE(trace.Contains("######### - deviceInterfaceDetailData->DevicePath is /dev/sg1\n"));
    EXPECT_TRUE(trace.Contains("######### - findCount is 2\n"));
    EXPECT_TRUE(trace.Contains("######### - usbCount is 2\n"));
    EXPECT_TRUE(trace.Contains("######### - usbstorInfo[1].usbstorInstanceId is /dev/sg2\n"));

    // The capacity bounds what is stored.
    count = 1;
    // A capacity of 1 with two disks stores one and reports 1; a null count fails with 0.
    ASSERT_EQ(GetUSBStorDeviceInfo(gJMGlobal.DevInfo, &count), 1);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(GetUSBStorDeviceInfo(gJMGlobal.DevInfo, nullptr), 0);
}

TEST_F(UsbDisksTest, AnUnreadableListingFails) {
    // A sysfs root that does not exist fails the listing with 0 and a count of 0.
    platform::ReplaceSystemBackend(
        std::make_shared<platform::linuxos::LinuxBackend>(platform::linuxos::LinuxRoots{"/nonexistent-sysfs", "/dev"}));
    std::uint32_t count = kMaxUsbDisks;
    EXPECT_EQ(GetUSBStorDeviceInfo(gJMGlobal.DevInfo, &count), 0);
    EXPECT_EQ(count, 0u);
}

// A disk whose path begins with another disk's path keeps its own parent.
TEST_F(UsbDisksTest, PathsMatchWholeNotInPart) {
    // The longer path comes first, so a prefix comparison against "/dev/sg2" would match
    // "/dev/sg21"; each record must keep its own instance id.
    class TwoDisks : public testing_support::RecordingBackend {
      public:
        std::optional<std::vector<platform::UsbDisk>> ListUsbDisks() override {
            platform::UsbDisk a, b;
            a.path = "/dev/sg21";
            a.instanceId = "3-4";
            b.path = "/dev/sg2";
            b.instanceId = "3-1";
            return std::vector<platform::UsbDisk>{a, b};
        }
    };
    platform::ReplaceSystemBackend(std::make_shared<TwoDisks>());
    std::uint32_t count = kMaxUsbDisks;
    ASSERT_EQ(GetUSBStorDeviceInfo(gJMGlobal.DevInfo, &count), 1);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(gJMGlobal.DevInfo[0].deviceInstanceId, "3-4");
    EXPECT_STREQ(gJMGlobal.DevInfo[1].deviceInstanceId, "3-1");
}

TEST_F(UsbDisksTest, TheListingWaitsForTheNamedLock) {
    // Holding the named lock here blocks the lister until unlock; the 30 ms sleep would let an
    // unwaiting lister finish and set done.
    platform::NamedLock lock("VEZUVOrovu");
    std::unique_lock held(lock);
    std::atomic<bool> done{false};
    std::thread lister([&] {
        std::uint32_t count = kMaxUsbDisks;
        static DevInfo records[kMaxUsbDisks];
        GetUSBStorDeviceInfo(records, &count);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(done);
    held.unlock();
    lister.join();
    EXPECT_TRUE(done);
}

// The listing's wait while another program holds the lock is the installed one's: it is asked between
// attempts on the listing's thread, and once it answers false the listing lists nothing and leaves the
// records as they were; the other program still holds the lock.
TEST_F(UsbDisksTest, TheListingsWaitEndsWhenTheInstalledWaitSaysSo) {
    platform::NamedLock lock("VEZUVOrovu");
    std::unique_lock held(lock);
    std::atomic<int> pauses{0};
    std::thread::id pausedOn;
    // ++pauses gives 1, 2, 3, so the wait answers true twice and false on its third call.
    SetListingWait([&] {
        pausedOn = std::this_thread::get_id();
        return ++pauses < 3;
    });
    static DevInfo records[2];
    // A marker that must survive shows the records are left untouched when the listing gives up.
    std::strcpy(records[0].deviceInstanceId, "kept");
    std::uint32_t count = 2;
    int listed = -1;
    std::thread::id listerId;
    std::thread lister([&] {
        listerId = std::this_thread::get_id();
        listed = GetUSBStorDeviceInfo(records, &count);
    });
    lister.join();
    // The wait captures locals by reference, so it is removed before they go out of scope.
    SetListingWait({});
    EXPECT_EQ(listed, 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(pauses, 3);
    EXPECT_EQ(pausedOn, listerId);
    EXPECT_STREQ(records[0].deviceInstanceId, "kept");
    EXPECT_TRUE(held.owns_lock());
}

TEST_F(UsbDisksTest, DiskNumbersAndTextHelpers) {
    // Two drives; the second emulated drive's disk number is 1, counting from 0.
    testing_support::InstalledBay bay("[RootHub1]\nBus=1\nPorts=4\n[Drive1]\nId=1-1\n[Drive2]\nId=1-3\n");
    EXPECT_EQ(GetDiskNumber("emu:drive2"), 1u);
    platform::TraceCapture trace;
    // A path that cannot be opened gives 0 and traces the invalid handle; /dev/null opens but
    // fails the disk query, also giving 0.
    EXPECT_EQ(GetDiskNumber("/nonexistent/sdq"), 0u);
    EXPECT_EQ(trace.Text(), "######### - INVALID_HANDLE_VALUE!\n");
    trace.Clear();
    EXPECT_EQ(GetDiskNumber("/dev/null"), 0u);  // opens, but is not a disk
    EXPECT_TRUE(trace.Contains("DeviceIoControl /dev/null failed:"));

    char text[] = "USBSTOR\\Disk&Ven_X";
    EXPECT_STREQ(StrToLower(text), "usbstor\\disk&ven_x");
    EXPECT_TRUE(IsSubString(text, "disk&"));
    EXPECT_FALSE(IsSubString(text, "scsi"));
    // A null text is not a match.
    EXPECT_FALSE(IsSubString(nullptr, "x"));
}

}  // namespace
