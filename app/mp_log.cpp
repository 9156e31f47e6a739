#include "app/mp_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/drive_claims.h"
#include "app/mp_item_table.h"
#include "app/run_state.h"
#include "app/run_text.h"
#include "forms/ui_port.h"
#include "forms/window_close.h"
#include "platform/files.h"
#include "transport/trace.h"

namespace app {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxLogIndex = 99999;

std::string Format(const char* format, auto... args) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

std::string FileOf(const std::string& pattern, int index) {
    char buffer[4096];
    std::snprintf(buffer, sizeof buffer, pattern.c_str(), index);
    return buffer;
}

std::uintmax_t SizeOf(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

std::string TimeText(const platform::LocalTime& t) {
    return Format("%04d/%02d/%02d %02d:%02d:%02d\t", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// An open file descriptor, closed when it goes.
class File {
  public:
    File() = default;
    explicit File(int fd) : fd_(fd) {}
    File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    File& operator=(File&& other) noexcept {
        reset();
        fd_ = std::exchange(other.fd_, -1);
        return *this;
    }
    ~File() { reset(); }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    explicit operator bool() const { return fd_ >= 0; }
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
};

// All of `text` at the end of the file, in one write unless the system splits it; `done` counts the
// bytes written. On failure `error` holds the reason (errno).
bool Append(const File& file, const std::string& text, std::size_t& done, int& error) {
    done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(file.fd(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// How a file's lock went.
enum class Locking {
    Held,          // this program holds it
    NoLocks,       // the file system has no locks: the file is used without
    HeldElsewhere  // another program holds it and a termination signal ended the wait
};

// Takes the lock of the file `path` open in `file`, waiting while another program holds it: on the GUI
// thread serving events meanwhile (forms::PauseForAnotherProgram). A termination signal ends the wait
// (the close goes on at once); the file is then not written: another program numbering and writing its
// rows under the lock would find rows numbered from what it could not see, or cut them back with its own.
Locking LockForRows(const File& file) {
    for (;;) {
        if (::flock(file.fd(), LOCK_EX | LOCK_NB) == 0) return Locking::Held;
        if (errno != EWOULDBLOCK && errno != EINTR) return Locking::NoLocks;
        if (forms::TerminationSignalled() || !forms::PauseForAnotherProgram()) return Locking::HeldElsewhere;
    }
}

// True when `path` names the file open in `file` (not removed or replaced since it was opened).
bool StillNamed(const File& file, const std::string& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(file.fd(), &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// Opens `path` for appending (created when missing, never truncated) and holds the file's lock until
// it is closed, so a second program appending to the same file waits (LockForRows). The file held is
// the one the name gives once the lock is taken: an empty file another program removed meanwhile
// (RemoveIfEmpty) is opened again. On failure `error` holds the reason; a file another program holds
// when a termination signal ended the wait is closed at once (`heldElsewhere` true, no error).
// `locked` (when given) tells whether the lock is held (false on a file system without locks).
File OpenForRows(const std::string& path, int& error, bool& heldElsewhere, bool* locked = nullptr) {
    heldElsewhere = false;
    for (int attempt = 0;; ++attempt) {
        File file(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
        if (!file) {
            error = errno;
            return File();
        }
        const Locking locking = LockForRows(file);
        if (locking == Locking::HeldElsewhere) {
            heldElsewhere = true;
            return File();
        }
        if (locked != nullptr) *locked = locking == Locking::Held;
        if (locking != Locking::Held || StillNamed(file, path) || attempt >= 100) return file;
    }
}

std::uintmax_t SizeOf(const File& file);

// Takes the file open and locked in `file` away from its name when it is still empty: a run that
// does not take place, or whose rows could not be written, leaves no empty log behind. Only under
// the file's lock (a program that waits for it then opens the name again, OpenForRows).
void RemoveIfEmpty(const File& file, const std::string& path, bool locked) {
    if (!file || !locked || SizeOf(file) != 0 || !StillNamed(file, path)) return;
    if (::unlink(path.c_str()) != 0) {
        TraceOut("######### - MP log %s: the empty file cannot be removed (%s)\n", path.c_str(), std::strerror(errno));
    }
}

std::uintmax_t SizeOf(const File& file) {
    struct stat st {};
    return ::fstat(file.fd(), &st) == 0 ? static_cast<std::uintmax_t>(st.st_size) : 0;
}

// Up to `length` bytes of the file from `offset`.
std::string ReadAt(const File& file, std::uintmax_t offset, std::size_t length) {
    std::string bytes(length, '\0');
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(file.fd(), bytes.data() + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

// True when the file starts with a header line other than `header` (the header of another set of
// test items, or of the other mode). A file that starts with no header line (rows of another
// program, or anything else) holds no header to differ from.
bool HoldsAnotherHeader(const File& file, const std::string& header) {
    static constexpr std::string_view kHeaderStart = "   No.\t";
    const std::string start = ReadAt(file, 0, std::max<std::size_t>(header.size(), 4096));
    if (start.rfind(kHeaderStart, 0) != 0) return false;
    const std::size_t end = start.find("\r\n");
    return start.substr(0, end == std::string::npos ? end : end + 2) != header;
}

// The highest row number of the file: the leading number of a line that starts with digits and a
// tab. Only the last part of a very large file is read.
std::int64_t HighestRowNumber(const File& file) {
    constexpr std::size_t kMostRead = 1u << 20;
    const std::uintmax_t size = SizeOf(file);
    const std::uintmax_t from = size > kMostRead ? size - kMostRead : 0;
    const std::string text = ReadAt(file, from, static_cast<std::size_t>(size - from));
    std::int64_t highest = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::size_t i = at;
        std::int64_t number = 0;
        while (i < end && i - at < 12 && text[i] >= '0' && text[i] <= '9') number = number * 10 + (text[i++] - '0');
        if (i > at && i < end && text[i] == '\t') highest = std::max(highest, number);
        at = end + 1;
    }
    return highest;
}

// The file a run's rows go to, open and locked: the current one, or the next of the day when the
// current one is full or starts with another header. `stage` is 0 when the current file cannot be
// opened, 1 when a next one cannot; `error` the reason.
File OpenRunFile(MpLogFile& log, const std::string& header, int& stage, int& error, bool* locked = nullptr) {
    stage = 0;
    bool heldElsewhere = false;
    File file = OpenForRows(log.m_sLogFile, error, heldElsewhere, locked);
    if (!file && !heldElsewhere) return File();
    while (heldElsewhere || SizeOf(file) >= log.m_nLogSizeLimit || HoldsAnotherHeader(file, header)) {
        if (heldElsewhere) {
            // The program is ending and another program holds this file: the rows go on to a next file
            // of the day that nobody holds (its lock taken without waiting), under their own header.
            TraceOut(
                "######### - MP log %s: another program holds it and the program is ending; the rows go to "
                "the next file\n",
                log.m_sLogFile.c_str());
        }
        file.reset();
        stage = 1;
        if (log.m_nLogIndex >= kMaxLogIndex) {
            error = EFBIG;
            return File();
        }
        ++log.m_nLogIndex;
        log.m_sLogFile = FileOf(log.m_sLogPattern, log.m_nLogIndex);
        file = OpenForRows(log.m_sLogFile, error, heldElsewhere, locked);
        if (!file && !heldElsewhere) return File();
    }
    return file;
}

// The longest row a run of `items` test items can give (the row number as long as it may get).
std::size_t RowBytesAtMost(std::size_t items) {
    const std::size_t result = std::max({std::strlen(kInAnotherRunText), std::strlen(kClaimNotTakenText),
                                         std::strlen("Pass"), sizeof MPItemRecord::sCode});
    return 21 + 7 + 2 * 20 + sizeof PortDevInfo::sBurnedSerialNum + 1 + 5 * items + result + 3;
}

// Room for `bytes` more at the end of the file, taken now so that rows written later find it on a
// file system that has filled up meanwhile. Where the file system cannot reserve, its free space is
// checked instead. 0, or the reason it cannot be had.
int Reserve(const File& file, std::size_t bytes) {
    const auto end = static_cast<off_t>(SizeOf(file));
    int result = -1;
    do {
        result = ::fallocate(file.fd(), FALLOC_FL_KEEP_SIZE, end, static_cast<off_t>(bytes));
    } while (result != 0 && errno == EINTR);
    if (result == 0) return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS) return errno;
    struct statvfs vfs {};
    if (::fstatvfs(file.fd(), &vfs) != 0) return 0;  // nothing to tell: the rows will show
    return std::uintmax_t{vfs.f_bavail} * vfs.f_frsize >= bytes ? 0 : ENOSPC;
}

// The byte at `offset`, or -1.
int ByteAt(const File& file, std::uintmax_t offset) {
    const std::string byte = ReadAt(file, offset, 1);
    return byte.empty() ? -1 : static_cast<unsigned char>(byte[0]);
}

}  // namespace

fs::path LogFolderPath(const std::string& logPath) {
    std::string text = logPath;
    std::replace(text.begin(), text.end(), '\\', '/');
    return platform::InProgramFolder(text);
}

MpLogFile PickMpLogFile(const fs::path& folder, const platform::LocalTime& date) {
    MpLogFile log;
    std::string prefix = (folder / Format("%04d%02d%02d", date.year, date.month, date.day)).string();
    // A '%' in the folder must not reach the format.
    std::string escaped;
    for (char c : prefix) escaped += c == '%' ? std::string("%%") : std::string(1, c);
    log.m_sLogPattern = escaped + "_%03d.txt";
    int index = 0;
    while (index <= kMaxLogIndex && Exists(FileOf(log.m_sLogPattern, index))) ++index;
    int candidate = index == 0 ? 0 : index - 1;
    const std::string file = FileOf(log.m_sLogPattern, candidate);
    if (Exists(file) && SizeOf(file) >= log.m_nLogSizeLimit) ++candidate;
    log.m_nLogIndex = candidate;
    log.m_sLogFile = FileOf(log.m_sLogPattern, candidate);
    return log;
}

std::string MpLogHeader(const std::vector<std::string>& items) {
    // One column per cell a row has: the times are one cell each, and an item without a title
    // (the sorting connection, the sorting firmware check) has neither a column nor a cell.
    std::string header = "   No.\t  Port\t  StartTime\t    EndTime\t SerialNumber\t";
    for (const std::string& item : items) {
        const int id = FindTestItem(item);
        if (id > 0) header += g_MPItemTable[id].sLogTitle;
    }
    header += "Result\t\r\n";
    return header;
}

std::string MpLogRows(const MpLogRun& run, std::int64_t after) {
    std::string text;
    const std::int64_t base = std::max({std::int64_t{run.totalTestCount} - run.connectedCount, std::int64_t{0}, after});
    std::int64_t position = 0;
    for (const MpLogRow& row : run.rows) {
        if (row.record == nullptr) continue;
        PortDevInfo& r = *row.record;
        text += Format("%06lld\t", static_cast<long long>(base + ++position));
        text += Format("%06d\t", row.port);
        text += TimeText(row.start);
        text += TimeText(row.end);
        text += row.serialNumber + "\t";
        for (const std::string& item : run.items) {
            const int id = FindTestItem(item);
            if (id < 0) continue;
            std::int32_t state = LoadField(r.iItemState[id]);
            if (state == 2) {
                state = 0;
                StoreField(r.iItemState[id], 0);
                StoreField(r.iFailItem, id);
            }
            if (g_MPItemTable[id].sLogTitle[0] == '\0') continue;
            text += ItemStateText(state);
            text += "\t";
        }
        const std::int32_t status = LoadField(r.iStatus);
        const std::int32_t failItem = LoadField(r.iFailItem);
        if (status == kPortFail) {
            text += failItem >= 0 && failItem < kMPItemCount ? g_MPItemTable[failItem].sCode : "";
        } else if (status == kPortPass) {
            text += "Pass";
        } else if (const char* leftOut = LeftOutText(status)) {
            text += leftOut;
        }
        text += "\t\r\n";
    }
    return text;
}

bool CheckMpLogForRun(MpLogFile& log, const std::vector<std::string>& items, std::size_t rows) {
    if (rows == 0) return true;
    const std::string header = MpLogHeader(items);
    int stage = 0;
    int error = 0;
    bool locked = false;
    const File file = OpenRunFile(log, header, stage, error, &locked);
    if (file) error = Reserve(file, header.size() + 2 + rows * RowBytesAtMost(items.size()));
    if (error == 0) return true;
    RemoveIfEmpty(file, log.m_sLogFile, locked);
    TraceOut("######### - MP log %s cannot take the run's rows: %s\n", log.m_sLogFile.c_str(), std::strerror(error));
    forms::Ui().ErrorBox(CannotWriteText("The MP log", log.m_sLogFile, error) +
                         "\nSTART needs it for the run's rows: no drive was touched and no serial number was used.");
    return false;
}

bool AppendMpLogRun(MpLogFile& log, const MpLogRun& run) {
    const std::string header = MpLogHeader(run.items);
    int stage = 0;
    int error = 0;
    bool locked = false;
    File file = OpenRunFile(log, header, stage, error, &locked);
    if (!file) {
        TraceOut("######### - MP log %s cannot be opened: %s\n", log.m_sLogFile.c_str(), std::strerror(error));
        forms::Ui().ErrorBox(std::string(stage == 0 ? "[0]" : "[1]") + "Fail to open/create log file!\n" +
                             CannotWriteText("The MP log", log.m_sLogFile, error));
        return false;
    }
    // A new or empty file gets the header; a last line without its end (a write a crash cut short)
    // gets one, so the rows start on lines of their own. Numbered on from the file's rows: a number
    // never comes twice in one file.
    const std::uintmax_t before = SizeOf(file);
    std::string text;
    if (before == 0) {
        text = header;
    } else if (ByteAt(file, before - 1) != '\n') {
        text = "\r\n";
    }
    text += MpLogRows(run, HighestRowNumber(file));
    std::size_t done = 0;
    bool written = Append(file, text, done, error);
    if (written && ::fdatasync(file.fd()) != 0) {
        error = errno;
        written = false;
    }
    if (written) return true;
    // All of the run's rows or none: the file goes back to what it held before, but only while it ends
    // where this run's write left it (always so under the lock; on a file system without locks another
    // program may have appended since, and its rows are never cut).
    const bool ours = SizeOf(file) == before + done;
    const bool restored =
        ours && ::ftruncate(file.fd(), static_cast<off_t>(before)) == 0 && ::fdatasync(file.fd()) == 0;
    if (restored && before == 0) RemoveIfEmpty(file, log.m_sLogFile, locked);
    TraceOut("######### - MP log %s: write fail (%s)%s!\n", log.m_sLogFile.c_str(), std::strerror(error),
             restored ? "" : ", cannot be cut back");
    forms::Ui().ErrorBox(CannotWriteText("The MP log", log.m_sLogFile, error) +
                         (restored
                              ? "\nThe rows of this run are not in it; the file holds what it held before the run."
                              : "\nThe rows of this run may be in it in part: they could not be taken out again."));
    return false;
}

void DropEmptyMpLog(const MpLogFile& log) {
    File file(::open(log.m_sLogFile.c_str(), O_RDWR | O_CLOEXEC));
    if (!file) return;
    const Locking locking = LockForRows(file);
    RemoveIfEmpty(file, log.m_sLogFile, locking == Locking::Held);
}

}  // namespace app
