// The MP log: a tab-separated text file in the log folder to which every run appends one row per
// drive. Its name is the program's start date and a three-digit index ("20260704_000.txt"); a file
// of 83,000 bytes or more rolls over to the next index. Plain code, so the run and the tests call
// it without a window.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "transport/port_dev_info.h"

namespace app {

struct MpLogFile {
    std::string m_sLogPattern;  // folder + date + "_%03d.txt"
    std::string m_sLogFile;     // the current file
    std::uintmax_t m_nLogSizeLimit = 83000;
    int m_nLogIndex = 0;
};

// The log folder as the settings give it ("\" is a folder separator); a relative folder lies under the
// program folder.
std::filesystem::path LogFolderPath(const std::string& logPath);

// Picks the file at start-up: the last existing index of the date (0 when none), or the next one
// when that file has reached the size limit.
MpLogFile PickMpLogFile(const std::filesystem::path& folder, const platform::LocalTime& date);

// One drive of a run, in device order.
struct MpLogRow {
    int port = 0;
    platform::LocalTime start{}, end{};
    std::string serialNumber;       // the burned serial number, or "N/A" when Download is not selected or
                                    // the drive was in another run (its result says so)
    PortDevInfo* record = nullptr;  // the port's record; an item still running (2) is set to 0 and
                                    // becomes the record's iFailItem
};

struct MpLogRun {
    std::vector<std::string> items;  // the test-item list's entry texts, in list order
    std::vector<MpLogRow> rows;
    std::int32_t totalTestCount = 0;  // already including this run
    std::int32_t connectedCount = 0;  // g_nPortConnectedNum of the last enumeration
};

// The header line and the run's rows as the file gets them: a row has a cell under each of the
// header's columns, and none more (an item without a log title has neither). The rows are numbered from
// TotalTestCount less the connected count (not below 0), or on from `after`, the highest number
// the file holds, when that is higher.
std::string MpLogHeader(const std::vector<std::string>& items);
std::string MpLogRows(const MpLogRun& run, std::int64_t after = 0);

// START's check, before any drive: the file this run's rows will go to (the current one, or the
// next of the day as AppendMpLogRun would choose it) can be opened, and room for `rows` rows of these
// `items` (and a header) is taken on its file system, so rows written at the run's end find it even
// when the disk fills meanwhile. Otherwise an "Error" box names the file and the reason, and false.
// A check that fails leaves no empty file behind.
bool CheckMpLogForRun(MpLogFile& log, const std::vector<std::string>& items, std::size_t rows);
// A START refused after CheckMpLogForRun: the file it made for the run's rows goes again while it is
// empty (under its lock, only the file the name still gives).
void DropEmptyMpLog(const MpLogFile& log);

// Appends the run: the rows go into one file in one write, then the file is flushed, the file
// locked meanwhile against another program's run (waited for while another program holds it). On the
// GUI thread a termination signal ends that wait: a file another program holds is then never written
// (its next row number is that program's to take), and the rows go to the next file of the day that
// nobody holds, its lock taken without waiting. A file system without locks still gets the rows. A new or empty file
// gets the header first; a file whose last line has no line end (cut short by a crash) gets one, so the rows start on a
// line of their own. A file that has reached the size limit, or starts with another header than this run's (other test
// items, the other mode), gives way to the next index, so every row stands under its own header; a row number never
// repeats within a file. All of the run's rows or none: a write or flush that fails cuts the file back to its length
// before the run (only while the file ends where this run's write left it: no program cuts rows it did not write), and
// an "Error" box names the file and the reason (a file the run's write found empty is removed). A file that cannot be
// opened shows "[0]Fail to open/create log file!" (or "[1]..." for a next index) with the file and the reason, and
// nothing is written. True when the rows were written.
bool AppendMpLogRun(MpLogFile& log, const MpLogRun& run);

}  // namespace app
