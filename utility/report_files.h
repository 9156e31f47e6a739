// The saved reports: the folder of one drive's save ("<disk>_<serial>(n)" in the program folder, n
// the first number not taken), the file names from the date and time texts, and the report section
// ("\r\n", a rule of 90 "-", the title, the rule, the page text) appended in text mode as the reports
// have always been written: every LF becomes CR LF, so a "\r\n" of a page ends up CR CR LF.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "platform/clock.h"

namespace vellumin {

// The serial text of a folder name: up to the first zero byte (at most 20 bytes), blanks trimmed,
// every character but letters, digits, "-", "_" and blanks turned into "_".
std::string FolderSerialText(const char* serial);
// The first folder "<disk>_<serial>(n)" under `base` that does not exist.
std::filesystem::path FreeSaveFolder(const std::filesystem::path& base, std::uint32_t diskNumber,
                                     const std::string& serialText);
// The date text "yyyy_mm_dd" and the time text "hh_mm_ss" (24 hours) of a report name: numbers
// only, so that the names carry no blank and no zone name whatever the locale.
std::pair<std::string, std::string> ReportDateAndTimeTexts(const platform::LocalTime& time);
// "<date>_<time>": "/" and ":" and every other character a file name cannot safely hold become "_".
std::string ReportBaseName(std::string_view dateText, std::string_view timeText);

// The text as a text-mode write stores it.
std::string TextModeBytes(std::string_view text);
std::string ReportSection(std::string_view title, std::string_view pageText);
// Creates (or empties) the file: opened "w+" and closed. False when it cannot be opened.
bool CreateReportFile(const std::string& path);
// Appends the section to the report at `path` ("a+"); false (and nothing written) for a null path or
// a file that cannot be opened.
bool AppendReportSection(const char* path, std::string_view title, std::string_view pageText);
// Appends `text` as a text-mode write stores it ("a+"); false when the file cannot be opened or
// written.
bool AppendReportText(const std::string& path, std::string_view text);

// A save's report is written under a name of its own beside its final one (the final name and
// kPendingReportSuffix) and takes its final name only once complete, so a report cut short (a stop,
// a crash, a kill) never stands under its final name.
inline constexpr std::string_view kPendingReportSuffix = ".part";
std::string PendingReportPath(const std::string& finalPath);
// Every write of the three above to a pending name that fails (cannot open, write or close; a full
// disk) is kept against that name with its reason until the report is completed or discarded.
//
// Gives a complete report at `path` its final name when every write to it held. A report a write
// failed (or whose rename fails) is removed instead, and `failure` (when given) gets the message that
// tells it: "FAIL!!! ", the final name and the reason. False when the report was not named, or `path`
// is not a pending name (a report written under its final name stays as it is).
[[nodiscard]] bool CompleteReport(const std::string& path, std::string* failure = nullptr);
// CompleteReport of each; the messages of the reports removed, one a line ("" when none was).
[[nodiscard]] std::string CompleteReports(std::initializer_list<std::string> paths);
// Removes an unfinished report at `path` (only a pending name).
void DiscardReport(const std::string& path);
// A drive whose refresh was refused: each of its reports that holds nothing is removed (nothing empty
// stands under a final name), the others are completed as CompleteReports does; its messages.
[[nodiscard]] std::string SettleRefusedReports(std::initializer_list<std::string> paths);
// Removes the folder of a save's report (given by the report's path) when it holds nothing.
void RemoveEmptyReportFolder(const std::string& reportPath);

}  // namespace vellumin
