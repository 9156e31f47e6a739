// One drive's kept state file ("state/<drive>.bin", drive_state.h) as one process sees it, so that
// every process over a bay folder works on one drive per section, as on one physical bay:
//
// - The process writes the drive's state when it lets the drive go (its claim on the drive ends,
//   bay.h) and at its end, only when it changed the drive since it read or wrote the file: its flash
//   program, namespace or flash differ from what they were then (WorkDigest; the UART log and counters
//   that reads add to alone are no change). When no use changed the drive's work since (the
//   controller's WorkChanges is as it was then), that is all the write costs.
// - A file another process wrote since this one read or wrote it is read again before the drive is
//   used: when the process takes the drive (its claim begins), at the bay's listings, and at the first
//   use (command block, power-on, the format program's work) once kRecheckMs of platform time have
//   passed since the last look. The look compares the file's device, inode, size and modification time
//   with the copy this process holds open (a held inode is never reused, so a replaced file always
//   shows). A process that changed the drive itself and has not written it yet keeps its work (a run
//   may be under way) until it writes it.
// - Each write carries, as the file's modification time, when its process last changed the drive (a
//   use that changed its work, Controller::WorkChanges). When both processes changed the drive, the
//   one that changed it last wins at the end, whatever either did with it afterwards (a read, a
//   look at its SMART page): changes older than the file's are not written over it.
//
// Not thread-safe: the drive calls it under its command lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

struct stat;

namespace emu {

class Controller;

class KeptStateFile {
  public:
    static constexpr std::uint64_t kRecheckMs = 1000;

    // The file of `drive` (its section name, for traces); `controller`'s state now is the drive's as
    // this process starts with it.
    KeptStateFile(std::filesystem::path file, std::string drive, Controller& controller);
    ~KeptStateFile();
    KeptStateFile(const KeptStateFile&) = delete;
    KeptStateFile& operator=(const KeptStateFile&) = delete;

    const std::filesystem::path& Path() const { return file_; }
    // Another process wrote (or removed) the file since this one last read or wrote it.
    bool Changed() const;
    // Before a use: reads the file again (Refresh) when a look is due.
    void BeforeUse(Controller& controller);
    // After a use: when the use changed the drive's work, this process changed the drive now.
    void Used(const Controller& controller);
    // When the file changed: loads it into the controller, which then powers on as after a power
    // cycle, unless this process changed the drive (traced). A file that does not load is traced and
    // the drive keeps its state.
    void Refresh(Controller& controller);
    // Writes the controller's state when this process changed the drive (`always`: in any case),
    // unless another process wrote the file since and used the drive after this one (traced). False
    // and `error` set when the write failed.
    bool Save(Controller& controller, bool always, std::string* error);

  private:
    struct Seen {
        bool exists = false;
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modifiedNs = 0;
        bool operator==(const Seen&) const = default;
    };
    static Seen OfStat(const struct stat& st);
    static Seen OfPath(const std::filesystem::path& file);
    // Holds `fd` (or nothing, -1) as the file this process last read or wrote.
    void Hold(int fd, const Seen& seen);
    void SetBaseline(Controller& controller);
    bool ChangedSinceBaseline(Controller& controller) const;

    std::filesystem::path file_;
    std::string drive_;
    int fd_ = -1;  // the file as last read or written, held open
    Seen held_;
    int passedFd_ = -1;  // a file another program wrote that this one passed over for its own work
    Seen passed_;
    std::optional<std::size_t> baselineDigest_;  // the state's WorkDigest as last read or written
    std::uint64_t baselineChanges_ = 0;          // Controller::WorkChanges then
    std::uint64_t workChanges_ = 0;              // Controller::WorkChanges after the last use, read or write
    std::int64_t lastChangeNs_ = 0;              // wall clock, nanoseconds since 1970; 0: not changed yet
    std::optional<std::uint64_t> lastLookMs_;    // platform clock
};

}  // namespace emu
