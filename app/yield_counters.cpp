#include "app/yield_counters.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <utility>

#include "app/mp_log.h"
#include "forms/ini_file.h"
#include "platform/files.h"
#include "transport/trace.h"

namespace app {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSection = "TestRecord";
constexpr const char* kTotal = "TotalTestCount";
constexpr const char* kPass = "NumberOfPass";

// Another program holds the lock for one read and one write of a small file: a lock held longer
// than this is taken as a program that stopped while holding it.
constexpr auto kLockWaitAtMost = std::chrono::seconds(5);

// The lock of the folder a file lives in (flock on the folder itself: one lock whatever name or
// link the folder is reached by), held while the object lives. A file system without locks is
// used without.
class FolderLock {
  public:
    explicit FolderLock(const fs::path& folder) {
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        const auto until = std::chrono::steady_clock::now() + kLockWaitAtMost;
        for (;;) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) {
                TraceOut("######### - %s cannot be locked (%s): used without its lock\n", folder.c_str(),
                         std::strerror(errno));
                return;
            }
            if (std::chrono::steady_clock::now() >= until) {
                error_ = EWOULDBLOCK;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);  // lets the lock go
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    // 0, or why the folder could not be locked (it cannot be opened, or another program holds it).
    int Error() const { return error_; }

  private:
    int fd_ = -1;
    int error_ = 0;
};

std::int32_t Bounded(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::int32_t>::max()));
}

// Under the lock of the file's folder: `next` of what the file holds, written unless `write` says not.
YieldWrite Update(const fs::path& file, const std::function<YieldCounts(const YieldCounts&)>& next,
                  const std::function<bool(const YieldCounts&, bool exists)>& write) {
    YieldWrite result;
    const fs::path target = platform::SaveTarget(file);
    const FolderLock lock(target.parent_path());
    if (lock.Error() != 0) {
        result.error = lock.Error();
        return result;
    }
    std::error_code ec;
    const bool exists = fs::exists(target, ec);
    const YieldCounts held = ReadYieldCounts(target).counts;
    const YieldCounts wanted = next(held);
    if (!write(held, exists)) {
        result.written = true;
        result.now = held;
        return result;
    }
    const std::string total = std::to_string(wanted.total);
    const std::string pass = std::to_string(wanted.pass);
    forms::IniFile ini(file);
    if (!ini.WriteStrings(kSection, {{kTotal, total}, {kPass, pass}})) {
        result.error = errno != 0 ? errno : EIO;
        result.why = ini.Refusal();
        return result;
    }
    result.written = true;
    result.now = wanted;
    return result;
}

}  // namespace

fs::path YieldFilePath(const std::string& logPath) {
    return LogFolderPath(logPath) / "RAVEZ.log";
}

YieldRead ReadYieldCounts(const fs::path& file) {
    const forms::IniFile ini(file);
    YieldRead read;
    read.counts = {Bounded(ini.ReadInteger(kSection, kTotal, 0)), Bounded(ini.ReadInteger(kSection, kPass, 0))};
    // The very check the writers make (Update's WriteStrings of these keys).
    if (auto problem = ini.ProblemOfWrite(kSection, {kTotal, kPass})) {
        read.error = problem->error;
        read.why = std::move(problem->why);
    }
    return read;
}

YieldWrite AddToYieldCounts(const fs::path& file, YieldCounts add) {
    return Update(
        file,
        [add](const YieldCounts& held) {
            return YieldCounts{Bounded(std::int64_t{held.total} + add.total),
                               Bounded(std::int64_t{held.pass} + add.pass)};
        },
        [add](const YieldCounts&, bool exists) { return !exists || add != YieldCounts{}; });
}

YieldWrite SetYieldCounts(const fs::path& file, YieldCounts value) {
    return Update(
        file, [value](const YieldCounts&) { return value; }, [](const YieldCounts&, bool) { return true; });
}

}  // namespace app
