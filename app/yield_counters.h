// The yield counters' file: "RAVEZ.log" in the log folder, section [TestRecord], keys TotalTestCount
// and NumberOfPass (decimal, 0 when missing). The file is the truth of the counts: a run's counts are
// added to what it holds at that moment, read, added and written in one step under the lock of the
// folder the file lives in, so two programs whose log folders are one (or whose file is a link to the
// other's) count every drive, and a count edited by hand is counted on from. Plain code: no window.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace app {

struct YieldCounts {
    std::int32_t total = 0;  // TotalTestCount
    std::int32_t pass = 0;   // NumberOfPass
    bool operator==(const YieldCounts&) const = default;
};

// "RAVEZ.log" in the log folder the settings name.
std::filesystem::path YieldFilePath(const std::string& logPath);

struct YieldRead {
    YieldCounts counts;  // as the writers read them (0 for a missing file or key, or a value that is not a number)
    // Set when the writers would refuse the file as it is (forms::IniFile::ProblemOfWrite of its
    // keys): the counts are then not what a person reads in it.
    int error = 0;    // the errno the write would give; 0: no refusal
    std::string why;  // why its text is refused (forms::IniFile::Refusal), else empty
};

// The counts the file holds now, and whether the writers would refuse it (a missing file is not
// refused). Reads only: the file is never changed.
YieldRead ReadYieldCounts(const std::filesystem::path& file);

struct YieldWrite {
    bool written = false;
    YieldCounts now;  // what the file holds afterwards (when written)
    int error = 0;    // errno of a write that failed
    std::string why;  // why the file's text refused the write (forms::IniFile::Refusal), else empty
};

// Adds `add` to what the file holds (each count kept within 0 .. 2^31 - 1), under the lock of the
// folder the file (or, for a link, the file it names) lives in, the file replaced whole in one
// step. Nothing to add on a file that exists writes nothing. A lock another program keeps for more
// than a few seconds ends the attempt with EWOULDBLOCK and nothing written.
YieldWrite AddToYieldCounts(const std::filesystem::path& file, YieldCounts add);
// Sets both counts (Reset Yield), under the same lock.
YieldWrite SetYieldCounts(const std::filesystem::path& file, YieldCounts value);

}  // namespace app
