/*
 * Turns a folder of fixed-size die test records into a one-sheet .xlsx workbook. ListAnalysisFiles
 * gathers the folder's .bin entries in name order. WriteAnalysisWorkbook reads each entry with
 * ReadRecord, turns it into 21 cells with AnalysisRowOf and writes them through Sheet, which keeps
 * the first library error while later writes still run. The workbook is built under
 * "<path>.partial" and closed, and only then renamed to path. On any failure the partial file is
 * removed and a text reason is returned, and progress and each skipped file go to the trace.
 */
#include "app/analysis_workbook.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "app/sort_result_read.h"
#include "transport/trace.h"

namespace app {

// Header text and width in characters of each column. The order must match the cell order
// AnalysisRowOf builds, because WriteAnalysisWorkbook writes headers and cells by the same column
// index.
const std::array<AnalysisColumn, kAnalysisColumnCount> kAnalysisColumns = {{
    {"SN.", 20},         {"TestResult", 9},    {"Channel", 8},         {"Bank", 6},        {"Lun", 6},
    {"TotalBadNum", 13}, {"EraseFailNum", 13}, {"ProgramFailNum", 15}, {"ECCFailNum", 12}, {"FactoryBadNum", 15},
    {"Plane0Num", 10},   {"Plane1Num", 10},    {"Plane2Num", 10},      {"Plane3Num", 10},  {"PlaneMaxBad", 12},
    {"tErase_SLC", 10},  {"tErase", 6},        {"tProg_SLC", 10},      {"tProg", 6},       {"tRead_SLC", 10},
    {"tRead", 6},
}};

namespace {

namespace fs = std::filesystem;

// 130 asterisks, a blank and the line end.
const std::string kSeparator = std::string(130, '*') + " \n";

// True for any byte from 0x00 to 0x1F or 0x7F; bytes at 0x80 and above, as in UTF-8 names, pass.
bool HoldsControlCharacter(const std::string& name) {
    return std::any_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

// The extension is compared after ASCII-only lowering, so "A.BIN" and "a.Bin" both match while
// "a.bin.txt" does not.
bool IsBinExtension(const fs::path& name) {
    std::string ext = name.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return ext == ".bin";
}

// Each byte is taken as one Latin-1 code point: below 0x80 it is kept, and above it becomes two
// bytes, e.g. 0xE9 gives 0xC3 0xA9.
std::string Latin1ToUtf8(const char* bytes, std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        const auto u = static_cast<unsigned char>(bytes[i]);
        if (u < 0x80) {
            text += static_cast<char>(u);
        } else {
            text += static_cast<char>(0xC0 | (u >> 6));
            text += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return text;
}

// An empty text marks the cell as a number for Sheet::Write.
AnalysisCell Number(double value) {
    return AnalysisCell{std::nullopt, value};
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The record at the start of `path`, or nothing (traced) when it cannot be had.
std::optional<tables::DieTestInfo> ReadRecord(const std::string& path) {
    // A folder, or a pipe whose open would wait for a writer, holds no record.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        TraceOut("[SORT]######## - %s is not a file: its row is left empty\n", path.c_str());
        return std::nullopt;
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        TraceOut("[SORT]######## - %s cannot be opened (%s): its row is left empty\n", path.c_str(),
                 std::strerror(errno));
        return std::nullopt;
    }
    // Exactly one record's size is read; bytes after it are ignored, and a shorter file yields
    // nothing.
    std::uint8_t bytes[kAnalysisRecordBytes];
    const std::size_t got = std::fread(bytes, 1, sizeof bytes, file.get());
    if (got != sizeof bytes) {
        TraceOut("[SORT]######## - %s holds %zu of the record's %zu bytes: its row is left empty\n", path.c_str(), got,
                 kAnalysisRecordBytes);
        return std::nullopt;
    }
    tables::DieTestInfo record;
    // The record is filled byte for byte in the struct's memory layout, as the file holds it.
    std::memcpy(&record, bytes, sizeof record);
    return record;
}

struct WorkbookCloser {
    void operator()(lxw_workbook* w) const { workbook_close(w); }
};

// The sheet's cells; the first error a call returned.
class Sheet {
  public:
    explicit Sheet(lxw_worksheet* sheet) : sheet_(sheet) {}
    void Column(int column, double width) {
        Keep(worksheet_set_column(sheet_, Col(column), Col(column), width, nullptr));
    }
    void Write(std::size_t row, int column, const AnalysisCell& cell) {
        if (cell.text) {
            Keep(worksheet_write_string(sheet_, static_cast<lxw_row_t>(row), Col(column), cell.text->c_str(), nullptr));
        } else {
            Keep(worksheet_write_number(sheet_, static_cast<lxw_row_t>(row), Col(column), cell.number, nullptr));
        }
    }
    lxw_error Error() const { return error_; }

  private:
    static lxw_col_t Col(int column) { return static_cast<lxw_col_t>(column); }
    // Only the first error is kept, so the reported reason names the first failing call; later
    // calls still run against the sheet.
    void Keep(lxw_error e) {
        if (error_ == LXW_NO_ERROR) error_ = e;
    }
    lxw_worksheet* sheet_;
    lxw_error error_ = LXW_NO_ERROR;
};

}  // namespace

std::vector<std::string> ListAnalysisFiles(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // Iteration stops at the first error but keeps the names already gathered; that error is
    // traced after the loop.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Entries starting with "." count as hidden. A folder named like "x.bin" still passes,
        // because only the name is checked.
        if (name.empty() || name[0] == '.' || !IsBinExtension(name)) continue;
        if (HoldsControlCharacter(name)) {
            TraceOut("[SORT]######## - An analysis file name holds a control character: not listed\n");
            continue;
        }
        names.push_back(name);
    }
    if (ec) TraceOut("[SORT]######## - Listing %s stopped: %s\n", folder.c_str(), ec.message().c_str());
    // Sorted by byte value before the folder is prepended, so "B.bin" comes before "a.bin".
    std::sort(names.begin(), names.end());
    std::vector<std::string> paths;
    paths.reserve(names.size());
    // Plain concatenation, so folder must already end in a separator.
    for (const std::string& name : names) paths.push_back(folder + name);
    return paths;
}

AnalysisRow AnalysisRowOf(const tables::DieTestInfo& r) {
    const std::uint16_t planes[4] = {r.Plane0Num, r.Plane1Num, r.Plane2Num, r.Plane3Num};
    // The largest of the four plane counts; e.g. 3, 7, 2, 5 gives 7, which is above Plane3Num's 5
    // and is traced.
    const std::uint16_t planeMax = *std::max_element(std::begin(planes), std::end(planes));
    if (planeMax > r.Plane3Num) TraceOut("[SORT]######## - wPlaneMaxBad = %d\n", planeMax);
    AnalysisRow row;
    // strnlen stops at the first zero or at the field's size, so a serial filling the whole field
    // is still bounded.
    row[0] = AnalysisCell{Latin1ToUtf8(r.SerialNum, strnlen(r.SerialNum, sizeof r.SerialNum)), 0};
    // A zero result shows as the text "Pass"; any other value stays a number.
    row[1] = r.TestResult == 0 ? AnalysisCell{"Pass", 0} : Number(r.TestResult);
    const std::uint16_t numbers[] = {r.Channel,        r.Bank,       r.LUN,           r.TotalBadNum, r.EraseFailNum,
                                     r.ProgramFailNum, r.ECCFailNum, r.FactoryBadNum, r.Plane0Num,   r.Plane1Num,
                                     r.Plane2Num,      r.Plane3Num,  planeMax,        r.tErase_SLC,  r.tErase,
                                     r.tProg_SLC,      r.tProg,      r.tRead_SLC,     r.tRead};
    // Ties the 19 numbers to the columns after the serial and the result, so adding a column
    // without its number fails to compile.
    static_assert(std::size(numbers) == kAnalysisColumnCount - 2);
    for (std::size_t i = 0; i < std::size(numbers); ++i) row[i + 2] = Number(numbers[i]);
    return row;
}

std::string AnalysisWorkbookName(const std::string& folder, const platform::LocalTime& t) {
    char name[64];
    // E.g. month 3, day 7, 9:05:02 gives "0307_090502_RDTAnalysis.xlsx" after the folder.
    std::snprintf(name, sizeof name, "%02d%02d_%02d%02d%02d_RDTAnalysis.xlsx", t.month, t.day, t.hour, t.minute,
                  t.second);
    return folder + name;
}

std::optional<std::string> WriteAnalysisWorkbook(const std::string& path, const std::vector<std::string>& files) {
    // The workbook is written under this name first, so a failed write never leaves a half-built
    // file at path.
    const std::string partial = path + ".partial";
    std::error_code ec;
    lxw_error error = LXW_NO_ERROR;
    int systemError = 0;
    {
        std::unique_ptr<lxw_workbook, WorkbookCloser> book(workbook_new(partial.c_str()));
        // A failed workbook_new and a failed workbook_add_worksheet both leave ws null, and both
        // are reported as a memory failure.
        lxw_worksheet* ws = book ? workbook_add_worksheet(book.get(), nullptr) : nullptr;
        if (ws == nullptr) {
            error = LXW_ERROR_MEMORY_MALLOC_FAILED;
        } else {
            Sheet sheet(ws);
            for (int c = 0; c < kAnalysisColumnCount; ++c) {
                sheet.Column(c, kAnalysisColumns[c].width);
                sheet.Write(0, c, AnalysisCell{kAnalysisColumns[c].header, 0});
            }
            // Row i + 1 belongs to file i whether or not that file could be read, so a skipped
            // file leaves a blank row and later rows keep their place.
            for (std::size_t i = 0; i < files.size(); ++i) {
                TraceOut("%s", kSeparator.c_str());
                TraceOut("Analysis_ListView->Items(%zu) = %s \n", i, files[i].c_str());
                const std::optional<tables::DieTestInfo> record = ReadRecord(files[i]);
                if (!record) continue;
                TraceDieRecord(*record, record->Channel, record->Bank, record->LUN);
                const AnalysisRow row = AnalysisRowOf(*record);
                for (int c = 0; c < kAnalysisColumnCount; ++c) sheet.Write(i + 1, c, row[c]);
            }
            TraceOut("%s", kSeparator.c_str());
            error = sheet.Error();
        }
        if (error == LXW_NO_ERROR) {
            // errno is cleared first, so only a system error raised during the close itself is
            // reported.
            errno = 0;
            // release hands the workbook to workbook_close, which frees it, so the deleter does
            // not close it a second time. On earlier errors the deleter closes it instead and that
            // result is dropped.
            error = workbook_close(book.release());
            // The library names only its own step ("Zip generic error ZIP_ERRNO"); the reason the
            // system gave is the one an operator can act on ("No space left on device").
            systemError = errno;
        }
    }
    if (error == LXW_NO_ERROR) {
        fs::rename(partial, path, ec);
        if (!ec) return std::nullopt;
    }
    // The reason is chosen in this order: the rename failure when the library succeeded, else the
    // system's errno text from the close, else the library's own message.
    std::string reason = error == LXW_NO_ERROR ? ec.message()
                         : systemError != 0    ? std::strerror(systemError)
                                               : lxw_strerror(error);
    // The partial file is removed on every failure path; an error from remove itself is not
    // reported.
    fs::remove(partial, ec);
    return reason;
}

}  // namespace app
