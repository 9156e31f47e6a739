/*
 * Ties a drive's controller state to a file that other programs may also read and write. A file is
 * identified by device, inode, size and modification time. The descriptor of the file last loaded
 * or written stays open as the held one. A file skipped because this program has its own work is
 * kept open as the passed one. BeforeUse reloads the file, at most once per recheck interval, when
 * it differs from both. Used stamps the time of the drive's last change. Save writes the state
 * atomically with that time, unless nothing changed or another program recorded a later change.
 */
#include "emu/kept_state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>

#include "emu/bridge.h"
#include "emu/drive_state.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/trace_sink.h"

namespace emu {

namespace {

std::int64_t WallClockNs() {
    // Uses real time, not the tick clock, so the values compare with file modification times.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The whole file behind `fd`, read from its start; nullopt on a read error.
std::optional<std::string> ReadAll(int fd) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

KeptStateFile::KeptStateFile(std::filesystem::path file, std::string drive, Controller& controller)
    : file_(std::move(file)), drive_(std::move(drive)) {
    // The controller's state at construction is the baseline that later changes are measured
    // against.
    SetBaseline(controller);
}

KeptStateFile::~KeptStateFile() {
    if (fd_ >= 0) ::close(fd_);
    if (passedFd_ >= 0) ::close(passedFd_);
}

KeptStateFile::Seen KeptStateFile::OfStat(const struct stat& st) {
    // Sets exists, and gives the modification time as nanoseconds since the epoch.
    return {true, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

KeptStateFile::Seen KeptStateFile::OfPath(const std::filesystem::path& file) {
    struct stat st {};
    // A path that cannot be stat'ed gives a default Seen.
    return ::stat(file.c_str(), &st) == 0 ? OfStat(st) : Seen{};
}

void KeptStateFile::Hold(int fd, const Seen& seen) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    held_ = seen;
}

bool KeptStateFile::Changed() const {
    const Seen now = OfPath(file_);
    // A file matching the held or the passed one is not new, so a passed-over file is not
    // reconsidered at each check.
    return !(now == held_) && !(now == passed_);
}

void KeptStateFile::SetBaseline(Controller& controller) {
    workChanges_ = controller.WorkChanges();
    baselineChanges_ = workChanges_;
    const auto bytes = controller.SaveState();
    // Without saved state there is no digest, so a later state that yields a digest counts as
    // changed.
    baselineDigest_ = bytes ? WorkDigest(*bytes) : std::nullopt;
}

bool KeptStateFile::ChangedSinceBaseline(Controller& controller) const {
    const auto bytes = controller.SaveState();
    return bytes && WorkDigest(*bytes) != baselineDigest_;
}

void KeptStateFile::BeforeUse(Controller& controller) {
    const std::uint64_t now = platform::TickCount();
    // The first call always refreshes; later calls refresh only after kRecheckMs milliseconds of
    // ticks.
    if (lastLookMs_ && now - *lastLookMs_ < kRecheckMs) return;
    lastLookMs_ = now;
    Refresh(controller);
}

void KeptStateFile::Used(const Controller& controller) {
    const std::uint64_t changes = controller.WorkChanges();
    // Only a moved change counter stamps a new time.
    if (changes == workChanges_) return;
    workChanges_ = changes;
    lastChangeNs_ = WallClockNs();
}

void KeptStateFile::Refresh(Controller& controller) {
    if (!Changed()) return;
    const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Hold(-1, Seen{});  // removed: nothing to read; the drive keeps its state
        return;
    }
    struct stat st {};
    const Seen seen = ::fstat(fd, &st) == 0 ? OfStat(st) : Seen{};
    // Computed before Hold below replaces held_.
    const bool fresh = lastChangeNs_ == 0 && !held_.exists;  // nothing of this drive changed or read yet
    const auto bytes = ReadAll(fd);
    std::string why = "it cannot be read";
    // A failed read skips this branch and falls through to the load below, which reports "it
    // cannot be read".
    if (bytes && ChangedSinceBaseline(controller)) {
        // This program's work on the drive stays (a run may be under way); its end keeps the later
        // use's. The file is passed over, not held: the end still sees that another program wrote it.
        platform::WriteTrace("emu: " + file_.string() + " was written by another program; " + drive_ +
                             " keeps this program's work until its end\n");
        // Only the newest passed-over file is kept open.
        if (passedFd_ >= 0) ::close(passedFd_);
        passedFd_ = fd;
        passed_ = seen;
        return;
    }
    Hold(fd, seen);
    // A file that does not load is still held, so it is not retried until it changes again.
    if (!bytes || !controller.LoadState(*bytes, &why)) {
        platform::WriteTrace("emu: " + file_.string() + " does not load (" + why + "); " + drive_ +
                             (fresh ? " starts fresh\n" : " keeps its state\n"));
        return;
    }
    // After a load, the state becomes the new baseline and the file's modification time becomes
    // the last change. Save then leaves the file alone until the drive's work changes.
    controller.PowerOn(false);
    SetBaseline(controller);
    lastChangeNs_ = seen.modifiedNs;
}

bool KeptStateFile::Save(Controller& controller, bool always, std::string* error) {
    if (!always && controller.WorkChanges() == baselineChanges_) return true;  // no use changed the work
    const auto bytes = controller.SaveState();
    if (!bytes) return true;
    const std::optional<std::size_t> digest = WorkDigest(*bytes);
    if (!always) {
        // Work that changed and then changed back matches the baseline digest and is not written.
        if (digest == baselineDigest_) return true;
        // Example: with the last change at 100 ns, a file another program modified at 150 is left
        // alone, while one modified at 50 is overwritten.
        if (const Seen now = OfPath(file_); !(now == held_) && now.exists && now.modifiedNs >= lastChangeNs_) {
            platform::WriteTrace("emu: " + drive_ + "'s state is not written: another program wrote " + file_.string() +
                                 " about a later change of the drive\n");
            return true;
        }
    }
    // The file's modification time records when the drive last changed, falling back to now when
    // no change was stamped.
    const std::int64_t modified = lastChangeNs_ != 0 ? lastChangeNs_ : WallClockNs();
    std::error_code ignored;  // a folder that cannot be made fails the write, which says why
    std::filesystem::create_directories(file_.parent_path(), ignored);
    if (!platform::WriteFileAtomic(file_, *bytes, modified)) {
        // errno is taken right away, before later calls can change it.
        const int why = errno;
        if (error != nullptr) *error = "cannot write " + file_.string() + ": " + std::strerror(why);
        return false;
    }
    baselineDigest_ = digest;
    baselineChanges_ = controller.WorkChanges();
    // The file written is held; one that another program put there meanwhile is not taken for it.
    const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    const Seen written = fd >= 0 && ::fstat(fd, &st) == 0 ? OfStat(st) : Seen{};
    // A file is held only when its size and modification time match what was just written.
    // Otherwise nothing is held, and Changed later treats the file as new.
    if (written.exists && written.size == bytes->size() && written.modifiedNs == modified) {
        Hold(fd, written);
    } else {
        if (fd >= 0) ::close(fd);
        Hold(-1, Seen{});
    }
    return true;
}

}  // namespace emu
