// A small file system of a test's own (tmpfs) mounted on a folder, for the faults a station PC meets:
// a full file system (ENOSPC) and a read-only one (EROFS). Tests run as root, which ignores
// permission bits, so a folder that refuses writes can only be made this way.
//
// The mount is made in a mount namespace of the calling thread's own (made on its first use, with
// every mount private to it): nothing shows outside the test program, and a test program that dies
// leaves no mount behind. The calling thread and the threads it starts afterwards see the mount;
// threads started before do not. Without the right to mount (not root, no CAP_SYS_ADMIN, a
// sandbox) Usable() is false and Why() says why: the test then skips.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

class SmallFileSystem {
  public:
    // Mounts a tmpfs of `bytes` on `folder` (made when missing; what it held is hidden meanwhile).
    explicit SmallFileSystem(const std::filesystem::path& folder, std::size_t bytes = 256 * 1024) : folder_(folder) {
        std::error_code ignored;
        std::filesystem::create_directories(folder_, ignored);
        thread_local bool ownNamespace = false;
        if (!ownNamespace) {
            if (::unshare(CLONE_NEWNS) != 0) {
                why_ = std::string("cannot make a mount namespace: ") + std::strerror(errno);
                return;
            }
            ownNamespace = true;
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
                why_ = std::string("cannot make the mounts private: ") + std::strerror(errno);
                return;
            }
        }
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("qv_small_fs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            why_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~SmallFileSystem() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Usable() const { return mounted_; }
    const std::string& Why() const { return why_; }
    const std::filesystem::path& Folder() const { return folder_; }

    // Fills the file system with the file "filler" until a write gets ENOSPC; true when it did.
    bool Fill() {
        const std::string filler = (folder_ / "filler").string();
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const std::vector<char> block(4096, 'f');
        bool full = false;
        for (std::size_t size : {block.size(), std::size_t{1}}) {
            for (;;) {
                if (::write(fd, block.data(), size) >= 0) continue;
                full = errno == ENOSPC;
                break;
            }
        }
        ::close(fd);
        return full;
    }
    // Removes the filler.
    void Empty() {
        std::error_code ignored;
        std::filesystem::remove(folder_ / "filler", ignored);
    }
    // Remounts it read-only (true) or writable again (false); true when that worked.
    bool ReadOnly(bool on) {
        const unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV | (on ? MS_RDONLY : 0);
        return ::mount(nullptr, folder_.c_str(), nullptr, flags, nullptr) == 0;
    }

  private:
    std::filesystem::path folder_;
    bool mounted_ = false;
    std::string why_;
};

}  // namespace test_support
