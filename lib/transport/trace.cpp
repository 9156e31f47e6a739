/*
 * Formats trace lines into a fixed 1,024-byte stack buffer and hands them to the platform trace
 * sink, optionally copying them into a table log. It writes raw dump files under the program
 * folder when the RDSetting switches allow, and keeps small helpers for file lengths, shifts and
 * hex digits. The dump folder is the only shared state of its own, guarded by a mutex, so
 * SetRawDumpFolder and dumps may run on different threads.
 */
#include "transport/trace.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/trace_sink.h"
#include "transport/tool_records.h"

// The settings records read by the trace and dump switches; zero-initialised, so the table-log
// copy and the dumps stay off until the settings are filled.
AP_RDSetting_t AP_RDSetting{};
AP_OtSet_t AP_OtSet{};

namespace {

constexpr std::size_t kTraceBuffer = 1024;

// Formats into a 1,024-byte buffer: at most 1,023 characters, longer output is cut.
std::size_t FormatLine(char (&buf)[kTraceBuffer], const char* format, va_list args) {
    // vsnprintf returns the length the whole output would have had; a negative return is an
    // encoding error and yields an empty line.
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    if (n < 0) {
        buf[0] = '\0';
        return 0;
    }
    // Example: a 1,500-character line gives n = 1500, so 1,023 is returned, which is what
    // vsnprintf left in buf before its terminator.
    return static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf - 1;
}

std::mutex g_dumpFolderMutex;
std::string g_dumpFolder;  // empty: "raw" under the program folder

std::filesystem::path DumpFolder() {
    std::lock_guard lock(g_dumpFolderMutex);
    // Read under the same mutex as SetRawDumpFolder, so a dump never sees a half-assigned string.
    if (g_dumpFolder.empty()) return platform::ProgramFolder() / "raw";
    return platform::InProgramFolder(g_dumpFolder);
}

}  // namespace

void SetRawDumpFolder(const char* folder) {
    std::lock_guard lock(g_dumpFolderMutex);
    // A null folder is stored as empty, which restores the default.
    g_dumpFolder = folder ? folder : "";
}

void TraceOut(const char* format, ...) {
    char buf[kTraceBuffer];
    va_list args;
    va_start(args, format);
    const std::size_t n = FormatLine(buf, format, args);
    va_end(args);
    platform::WriteTrace(std::string_view(buf, n));
}

void TraceOutToFile(std::FILE* logFile, const char* format, ...) {
    char buf[kTraceBuffer];
    va_list args;
    va_start(args, format);
    const std::size_t n = FormatLine(buf, format, args);
    va_end(args);
    platform::WriteTrace(std::string_view(buf, n));
    // The line has already gone to the trace sink, whether or not the file copy is made.
    if (AP_RDSetting.DumpPftFile != 0 && logFile != nullptr) {
        std::fwrite(buf, 1, n, logFile);
    }
}

bool WriteRawFile(const char* path, const void* data, std::size_t length) {
    // A null or empty path, or null data with a non-zero length, fails without touching any file;
    // null data with length 0 writes an empty file.
    if (path == nullptr || *path == '\0' || (data == nullptr && length != 0)) return false;
    return platform::WriteWholeFile(platform::InProgramFolder(path),
                                    std::string_view(static_cast<const char*>(data), length));
}

void DumpRawFile(const char* name, const void* data, std::size_t length) {
    if (AP_RDSetting.DumpDebugFile == 0 || name == nullptr) return;
    const std::string path = platform::JoinPath(DumpFolder(), name).string();
    // A debugging dump is written as best it can be: a failure is not reported.
    static_cast<void>(WriteRawFile(path.c_str(), data, length));
}

void DumpRawFileAt(const char* path, const void* data, std::size_t length) {
    if (AP_RDSetting.DumpDebugFile == 0) return;
    // A debugging dump is written as best it can be: a failure is not reported.
    static_cast<void>(WriteRawFile(path, data, length));
}

std::uint16_t AsWord16(std::uint16_t value) { return value; }

std::uint64_t GetFileLength(const char* path) {
    struct stat st {};
    // A missing or unreadable file reports length 0, the same as an empty file.
    if (::stat(path, &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

std::size_t BoundedStrLen(const char* text, std::size_t limit) { return ::strnlen(text, limit); }

bool CalcShift(std::uint32_t value, std::uint8_t* shift) {
    bool power = true;
    std::uint8_t s = 0;
    // The callers pass geometry of at least 1; 0 is taken as "not a power of two" instead of looping.
    if (value == 0) {
        *shift = 0;
        return false;
    }
    // Counts the shifts until 1 remains and notes any 1 bit shifted out. Example: 8 gives shift 3
    // and true; 12 gives shift 3 but sees a 1 bit on the third step, so false.
    while (value != 1) {
        ++s;
        if ((value & 1U) != 0) power = false;
        value >>= 1;
    }
    *shift = s;
    return power;
}

std::uint8_t HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    // Any other character is not rejected: its code minus that of '0' is returned, cut to 8 bits.
    return static_cast<std::uint8_t>(static_cast<unsigned char>(c) - 48);
}
