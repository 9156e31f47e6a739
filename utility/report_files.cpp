/*
 * Builds the names and contents of one drive's saved reports and moves each report from its
 * pending name to its final one. Sections are converted to CR LF bytes and appended with fopen in
 * append mode. Every failed open, write or close on a pending path is recorded once, with its
 * errno, in a mutex-guarded map. CreateReportFile clears that record, the append functions add to
 * it, and CompleteReport or DiscardReport consume it: the file is renamed when no failure was kept
 * and removed otherwise. A folder left empty can then be removed.
 */
#include "utility/report_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>

#include "utility/page_text.h"

namespace vellumin {

namespace {

// A blank is kept, so a serial with inner blanks gives a folder name with blanks; FolderSerialText
// trims only the ends.
bool IsFolderSafe(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == ' ';
}

// The byte is taken unsigned, so bytes above 0x7F compare above 0x20 and pass. A zero byte is
// caught by the first test, before strchr could match the list's terminator.
bool IsFileUnsafe(unsigned char c) {
    return c < 0x20 || c == 0x7F || std::strchr("/\\:*?\"<>|", c) != nullptr;
}

}  // namespace

std::string FolderSerialText(const char* serial) {
    std::string text = Trimmed(BoundedText(serial, 20));
    for (char& c : text) {
        if (!IsFolderSafe(c)) c = '_';
    }
    return text;
}

std::filesystem::path FreeSaveFolder(const std::filesystem::path& base, std::uint32_t diskNumber,
                                     const std::string& serialText) {
    // Counts up from 0 until a name is free: for disk 3 and serial "AB" with "3_AB(0)" and
    // "3_AB(1)" taken, it returns "3_AB(2)". An exists call that fails returns false, so that name
    // counts as free.
    for (unsigned n = 0;; ++n) {
        const std::filesystem::path folder = base / Format("%u_%s(%u)", diskNumber, serialText.c_str(), n);
        std::error_code ec;
        if (!std::filesystem::exists(folder, ec)) return folder;
    }
}

std::pair<std::string, std::string> ReportDateAndTimeTexts(const platform::LocalTime& time) {
    char date[48];
    char clock[48];
    std::snprintf(date, sizeof date, "%04d_%02d_%02d", time.year, time.month, time.day);
    std::snprintf(clock, sizeof clock, "%02d_%02d_%02d", time.hour, time.minute, time.second);
    return {date, clock};
}

std::string ReportBaseName(std::string_view dateText, std::string_view timeText) {
    std::string name(dateText);
    name += '_';
    name += timeText;
    for (char& c : name) {
        if (IsFileUnsafe(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

std::string TextModeBytes(std::string_view text) {
    std::string bytes;
    // One extra byte per 16 is a guess at the CRs to be inserted; more newlines than that only
    // regrow the string.
    bytes.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    return bytes;
}

std::string ReportSection(std::string_view title, std::string_view pageText) {
    const std::string rule = std::string(90, '-') + "\n";
    std::string section = "\r\n" + rule;
    section += title;
    section += "\n";
    section += rule;
    section += pageText;
    return section;
}

std::string PendingReportPath(const std::string& finalPath) {
    return finalPath + std::string(kPendingReportSuffix);
}

namespace {

bool IsPending(const std::string& path) {
    // Strictly longer than the suffix, so a bare ".part" is not a pending name.
    return path.size() > kPendingReportSuffix.size() && path.ends_with(kPendingReportSuffix);
}

// The first failed write of each pending report, by path: its errno. The GUI thread and the report
// threads write reports, so the record is locked.
std::mutex g_failuresMutex;
std::map<std::string, int> g_failures;

void NoteFailure(const std::string& path, int error) {
    if (!IsPending(path)) return;
    const std::lock_guard lock(g_failuresMutex);
    // try_emplace leaves an existing entry alone, so the first failure's reason is the one
    // reported. A zero errno is stored as EIO so the entry still reads as a failure to
    // TakeFailure, which returns 0 for none.
    g_failures.try_emplace(path, error != 0 ? error : EIO);
}

// The failure kept for `path` (0: none), forgotten.
int TakeFailure(const std::string& path) {
    const std::lock_guard lock(g_failuresMutex);
    const auto it = g_failures.find(path);
    if (it == g_failures.end()) return 0;
    const int error = it->second;
    g_failures.erase(it);
    return error;
}

// Appends `bytes` ("a+"); a failure is kept against the path.
bool AppendBytes(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "a+");
    if (f == nullptr) {
        NoteFailure(path, errno);
        return false;
    }
    // errno is cleared before each call so a value left by earlier code is not taken as this
    // call's reason.
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    int error = written ? 0 : errno;
    errno = 0;
    const bool closed = std::fclose(f) == 0;
    // A write failure's reason wins over a close failure's; the file is closed in either case.
    if (error == 0 && !closed) error = errno;
    if (written && closed) return true;
    NoteFailure(path, error);
    return false;
}

}  // namespace

bool CreateReportFile(const std::string& path) {
    TakeFailure(path);  // a new file: what an older one of that name met is past
    std::FILE* f = std::fopen(path.c_str(), "w+");
    if (f == nullptr) {
        NoteFailure(path, errno);
        return false;
    }
    if (std::fclose(f) != 0) {
        NoteFailure(path, errno);
        return false;
    }
    return true;
}

bool AppendReportSection(const char* path, std::string_view title, std::string_view pageText) {
    if (path == nullptr) return false;
    return AppendBytes(path, TextModeBytes(ReportSection(title, pageText)));
}

bool AppendReportText(const std::string& path, std::string_view text) {
    return AppendBytes(path, TextModeBytes(text));
}

bool CompleteReport(const std::string& path, std::string* failure) {
    // A non-pending path, including an empty one, returns false with no failure text, so callers
    // add no message for it.
    if (!IsPending(path)) return false;
    const std::string finalPath = path.substr(0, path.size() - kPendingReportSuffix.size());
    int error = TakeFailure(path);
    std::error_code ec;
    if (error == 0) {
        std::filesystem::rename(path, finalPath, ec);
        if (!ec) return true;
        error = ec.value();
    }
    // The remove's own error is not checked; the message gives the write or rename reason kept in
    // `error`.
    std::filesystem::remove(path, ec);
    if (failure != nullptr) {
        *failure =
            "FAIL!!! The report " + finalPath + " cannot be written (" + std::strerror(error) + "): it was removed.";
    }
    return false;
}

std::string CompleteReports(std::initializer_list<std::string> paths) {
    std::string failures;
    for (const std::string& path : paths) {
        std::string failure;
        // Messages are joined by single LFs, with none before the first.
        if (!CompleteReport(path, &failure) && !failure.empty()) failures += (failures.empty() ? "" : "\n") + failure;
    }
    return failures;
}

void DiscardReport(const std::string& path) {
    if (!IsPending(path)) return;
    TakeFailure(path);
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

std::string SettleRefusedReports(std::initializer_list<std::string> paths) {
    std::string failures;
    for (const std::string& path : paths) {
        std::error_code ec;
        // When file_size fails (for example the file was never created), ec is set and the report
        // goes to CompleteReport instead, which removes it and yields a message.
        if (IsPending(path) && std::filesystem::file_size(path, ec) == 0 && !ec) {
            DiscardReport(path);
            continue;
        }
        std::string failure;
        if (!CompleteReport(path, &failure) && !failure.empty()) failures += (failures.empty() ? "" : "\n") + failure;
    }
    return failures;
}

void RemoveEmptyReportFolder(const std::string& reportPath) {
    if (reportPath.empty()) return;
    const std::filesystem::path folder = std::filesystem::path(reportPath).parent_path();
    std::error_code ec;
    // The folder is removed only when it exists and is_empty succeeded; only that one folder goes,
    // never a parent.
    if (std::filesystem::is_directory(folder, ec) && std::filesystem::is_empty(folder, ec) && !ec) {
        std::filesystem::remove(folder, ec);
    }
}

}  // namespace vellumin
