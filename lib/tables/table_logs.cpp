/*
 * Builds the file names of the pre-format table logs and writes into them. A TableLogFile opens a
 * log with a buffer of its own. The GDP-list dump is sorted by unit, channel and CE index. The
 * defect and state maps print each block unit's slot states as text. LogPath combines a kind
 * prefix, the port, a file-name-safe serial and the month, day, hour and minute, so logs of the
 * same kind, port and serial made within one minute get the same name. Each map and detail row is
 * written straight into room reserved in LogText and then committed; the two maps differ only in
 * their symbol table.
 */
#include "tables/table_logs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/trace_sink.h"
#include "settings/records.h"
#include "tables/block_units.h"
#include "tables/log_text.h"
#include "transport/port_instance.h"
#include "transport/trace.h"

namespace tables {

namespace {

// 1 << 20 is 1,048,576 bytes; each successfully opened TableLogFile owns a buffer of this size for
// full buffering.
constexpr std::size_t kFileBuffer = 1 << 20;

}  // namespace

TableLogFile::TableLogFile(const std::filesystem::path& path, const char* mode) {
    std::error_code ec;
    // A failure here is not reported by itself; if the folder is still missing, fopen fails below
    // and that errno is what error() returns.
    std::filesystem::create_directories(path.parent_path(), ec);
    // errno is cleared first so error_ holds what fopen set, not a value left by an earlier call.
    errno = 0;
    file_ = std::fopen(path.c_str(), mode);
    if (file_ == nullptr) {
        error_ = errno;
        return;
    }
    // Left uninitialised: the stream fills it before it writes it out.
    buffer_ = std::make_unique_for_overwrite<char[]>(kFileBuffer);
    // setvbuf must come before any I/O on the stream. buffer_ is still alive when the destructor
    // closes the file, because members are destroyed only after the destructor body has run.
    std::setvbuf(file_, buffer_.get(), _IOFBF, kFileBuffer);
}

TableLogFile::~TableLogFile() {
    if (file_ != nullptr) std::fclose(file_);
}

// A port outside 0 to kPortCount-1 gives an empty string, so the log name then has two underscores
// in a row where the serial would be.
std::string LogSerial(int port) {
    std::string out;
    if (port < 0 || port >= kPortCount) return out;
    const char* s = AP_Instance[port].sLogSerialNum;
    // The length is bounded by the size of the serial array, so a field with no terminator is
    // still read only within it.
    const std::size_t n = BoundedStrLen(s, sizeof AP_Instance[port].sLogSerialNum);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Control bytes, DEL, '/', '\\' and ':' become '_', and bytes 0x80 and above pass
        // unchanged; for example "AB/C:1" gives "AB_C_1".
        const bool unsafe = c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':';
        out.push_back(unsafe ? '_' : static_cast<char>(c));
    }
    // A serial of exactly "." or ".." becomes "_" or "__", so the result is never a directory
    // reference when used alone as a path element.
    if (out == "." || out == "..") out.assign(out.size(), '_');
    return out;
}

}  // namespace tables

namespace {

std::filesystem::path LogPath(const char* kind, int port) {
    const platform::LocalTime t = platform::Now();
    char name[128];
    // Month, day, hour and minute are each zero-padded to two digits, so 9 becomes 09; snprintf
    // truncates a name longer than 127 characters instead of overrunning the buffer.
    std::snprintf(name, sizeof name, "%s_%d_%s_%02d%02d%02d%02d.log", kind, port, tables::LogSerial(port).c_str(),
                  t.month, t.day, t.hour, t.minute);
    return platform::ProgramFolder() / "log" / name;
}

}  // namespace

std::filesystem::path RM_PftLogPath(int port) {
    return LogPath("PFT", port);
}

std::filesystem::path RM_GdpListLogPath(int port, std::uint8_t mode) {
    // The bits are tested in the order 0x01, 0x20, 0x04, so the first match wins: 0x21 gives ERA,
    // 0x24 gives RDT, 0x04 alone gives L2E, and 0x00 or any other bits give FAC.
    const char* kind = (mode & 0x01) != 0 ? "ERA" : (mode & 0x20) != 0 ? "RDT" : (mode & 0x04) != 0 ? "L2E" : "FAC";
    return LogPath(kind, port);
}

void vRM_DumpGDPList(int port, tables::GdpList& list, std::uint8_t mode) {
    // With the setting off this returns before tracing or opening anything, so no file is created.
    if (AP_RDSetting.DumpPftFile == 0) return;
    TraceOut("PFT MODE=0x%X\n", mode);
    // "w" truncates an existing log of the same name, such as one made earlier within the same
    // minute.
    tables::TableLogFile file(RM_GdpListLogPath(port, mode), "w");
    if (file.get() == nullptr) {
        TraceOut("1. Create File Fail. errno=%d\n", file.error());
        return;
    }
    TraceOut("===[%d] Original GDP List===\n", port);
    const RM_Geometry g = RM_GetGeometry();
    const int banks = AP_INIState.MaxPhyBank;
    // By unit, then channel, then CE index, then list order; CE indexes 4 and above and units
    // beyond the die are not written.
    struct Item {
        std::uint32_t key;
        std::uint32_t entry;
    };
    std::vector<Item> items;
    const std::uint32_t n = list.Count();
    items.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t e = list.Get(i);
        const int ce = RM_GdpCeIndex(e, banks);
        // Entries whose CE index is 4 or more, or whose unit is not below unitsExt, are dropped,
        // so COUNT can be less than list.Count().
        if (ce >= 4 || RM_GdpUnit(e) >= g.unitsExt) continue;
        // The key puts the unit from bit 8 up, the channel shifted left by 3 and the CE index in
        // the low bits; for example, unit 0x12, channel 1 and CE 2 give 0x1200 | 0x08 | 0x02 =
        // 0x120A.
        items.push_back({(static_cast<std::uint32_t>(RM_GdpUnit(e)) << 8) | (RM_GdpChannel(e) << 3) |
                             static_cast<std::uint32_t>(ce),
                         e});
    }
    // stable_sort keeps list order among entries with equal keys, that is, entries of the same
    // unit, channel and CE.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
    std::string text;
    // Each entry line is 8 hex digits and a newline, 9 bytes; the extra 32 bytes cover the COUNT
    // trailer.
    text.reserve(items.size() * 9 + 32);
    char line[32];
    for (const Item& it : items) {
        std::snprintf(line, sizeof line, "%08X\n", it.entry);
        text += line;
    }
    std::snprintf(line, sizeof line, "\nCOUNT=%d\n", static_cast<int>(items.size()));
    text += line;
    // All the text goes out in one fwrite into the file's buffer; the file is flushed and closed
    // when `file` leaves scope.
    std::fwrite(text.data(), 1, text.size(), file.get());
}

namespace {

struct MapGeometry {
    int channels, ceCount, planes;
    bool superDie;
};

// Each dimension is capped at its RM_MAX_ value, so the print loops stay within those maxima when
// they index status and the fixed line room.
MapGeometry GetMapGeometry() {
    const RM_Geometry g = RM_GetGeometry();
    return {std::min<int>(g.channels, RM_MAX_CH), std::min<int>(g.ceCount, RM_MAX_CE),
            std::min<int>(g.planes, RM_MAX_PLANE), g.superDie};
}

// For channels 0 to 9, each channel's header group is ceCount * (planes + 1) columns wide, the
// same width as that channel's part of a map row; for example, 2 planes and 2 CE indexes give 6
// columns per channel.
void MapHeader(tables::LogText& out, const MapGeometry& m) {
    out.Put("Channel        ");
    for (int ch = 0; ch < m.channels; ++ch) {
        out.Dec(ch);
        for (int ce = 0; ce < m.ceCount; ++ce) out.Spaces(m.planes + (ce > 0 ? 1 : 0));
    }
    out.Put("\nBank         ");
    for (int ch = 0; ch < m.channels; ++ch) {
        for (int ce = 0; ce < m.ceCount; ++ce) out.Spaces(m.planes).Hex(static_cast<std::uint32_t>(ce), 1);
    }
    out.EndLine();
}

// Symbol of each slot status in the defect map and in the state map.
struct SymbolTable {
    char symbol[256];
};

// Only RM_SLOT_BAD shows as 'x'; every other status, remapped ones included, shows as '-'.
SymbolTable DefectSymbols() {
    SymbolTable t{};
    for (int s = 0; s < 256; ++s) t.symbol[s] = s == RM_SLOT_BAD ? 'x' : '-';
    return t;
}

SymbolTable StateSymbols() {
    SymbolTable t{};
    // Every status starts as 'x', so a value with no letter of its own shows like a bad slot; the
    // known states are then given their own letters.
    for (int s = 0; s < 256; ++s) t.symbol[s] = 'x';
    t.symbol[RM_SLOT_GOOD] = '-';
    t.symbol[RM_SLOT_REMAPPED] = 'm';
    t.symbol[RM_SLOT_REMAPPED_ALT] = 'e';
    t.symbol[RM_SLOT_VIRTUAL] = 'v';
    t.symbol[RM_SLOT_DONOR] = 'M';
    t.symbol[RM_SLOT_VDONOR] = 'V';
    t.symbol[RM_SLOT_REFUSED] = 'c';
    return t;
}

// "%3d" of a count.
char* PutDec3(char* out, unsigned v) {
    // Writes the digits right-aligned in a field at least 3 wide, with no terminator, and returns
    // the end; for example, 7 gives "  7" and 1234 gives "1234".
    char tmp[8];
    int n = 0;
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0 && n < 8);
    for (int i = n; i < 3; ++i) *out++ = ' ';
    while (n > 0) *out++ = tmp[--n];
    return out;
}

char* PutText(char* out, std::string_view s) {
    // No terminator is written; the caller's room must hold s.size() more bytes.
    std::memcpy(out, s.data(), s.size());
    return out + s.size();
}

// True when a map's text reaches a reader: the trace, or the table log when DumpPftFile is on.
bool MapRead(const _VectorInfo& vi) {
    // Either reader is enough; with neither, the map printers return before building any text.
    return platform::TraceHeard() || (AP_RDSetting.DumpPftFile != 0 && vi.log != nullptr);
}

void PrintMap(_VectorInfo& vi, const SymbolTable& symbols) {
    if (!MapRead(vi)) return;
    const MapGeometry m = GetMapGeometry();
    tables::LogText out(vi.log);
    MapHeader(out, m);
    // "U#%04X (%3d,%3d)| " and one space and a symbol per plane for every channel and CE index.
    constexpr std::size_t kLine = 32 + RM_MAX_CH * RM_MAX_CE * (RM_MAX_PLANE + 1) + 2;
    // Each row is written into kLine bytes reserved by Room and then committed up to p, so the row
    // never goes through a format call.
    for (const SuperBlockBadInfo& r : vi.units) {
        char* p = PutText(out.Room(kLine), "U#");
        p = tables::PutHex(p, r.unit, 4);
        p = PutText(p, " (");
        // A super-die geometry shows the counts of the two LUNs, such as "(  3, 12)"; otherwise
        // one total is shown, such as "( 15)".
        if (m.superDie) {
            p = PutDec3(p, r.lun0Count);
            *p++ = ',';
            p = PutDec3(p, r.lun1Count);
        } else {
            p = PutDec3(p, r.badCount);
        }
        p = PutText(p, ")| ");
        for (int ch = 0; ch < m.channels; ++ch) {
            for (int ce = 0; ce < m.ceCount; ++ce) {
                *p++ = ' ';
                // The status byte indexes the 256-entry table directly, so every possible value
                // has a symbol.
                for (int pl = 0; pl < m.planes; ++pl) *p++ = symbols.symbol[r.status[ch][ce][pl]];
            }
        }
        *p++ = '\n';
        out.Commit(p);
        out.Lines();
    }
}

}  // namespace

void vRM_PrintMapHeader(_VectorInfo& vi) {
    if (!MapRead(vi)) return;
    tables::LogText out(vi.log);
    MapHeader(out, GetMapGeometry());
}

void vRM_PrintDefectMap(_VectorInfo& vi) {
    // The table is built once, on the first call; initialisation of a function-local static is
    // thread-safe in C++11 and later.
    static const SymbolTable symbols = DefectSymbols();
    PrintMap(vi, symbols);
}

void vRM_PrintStateMap(_VectorInfo& vi) {
    static const SymbolTable symbols = StateSymbols();
    PrintMap(vi, symbols);
}

// This listing builds its text whether or not MapRead holds.
void vRM_PrintRemapDetail(_VectorInfo& vi) {
    const MapGeometry m = GetMapGeometry();
    // When the geometry reports 0 planes, 1 is used for the divisions and remainders on virtual
    // slots; the plane loop itself then writes no slots.
    const int planes = m.planes == 0 ? 1 : m.planes;
    tables::LogText out(vi.log);
    out.Put("\n================Detail===============").EndLine();
    // Each plane writes at most 9 bytes, either 4 hex digits and 5 spaces or 4 digits, '(', one
    // digit and ")  "; 12 per plane and 16 for the "U#xxxx | " prefix and the newline leave slack.
    constexpr std::size_t kLine = 16 + RM_MAX_PLANE * 12;
    for (int ch = 0; ch < m.channels; ++ch) {
        for (int ce = 0; ce < m.ceCount; ++ce) {
            out.Put("\nC:").Dec(ch).Put(" B:").Dec(ce).EndLine();
            for (const SuperBlockBadInfo& r : vi.units) {
                char* p = PutText(out.Room(kLine), "U#");
                p = tables::PutHex(p, r.unit, 4);
                p = PutText(p, " | ");
                for (int pl = 0; pl < m.planes; ++pl) {
                    switch (r.status[ch][ce][pl]) {
                        case RM_SLOT_BAD:
                            p = PutText(p, "xxxx     ");
                            break;
                        case RM_SLOT_GOOD:
                            p = PutText(p, "----     ");
                            break;
                        case RM_SLOT_REMAPPED:
                        case RM_SLOT_REMAPPED_ALT:
                            // A remapped slot shows the good unit it was mapped to, as
                            // RM_LookupRemapGood finds it.
                            p = tables::PutHex(p, RM_LookupRemapGood(ch, ce, pl, r.unit, vi), 4);
                            p = PutText(p, "     ");
                            break;
                        case RM_SLOT_VIRTUAL: {
                            // Virtual remaps are keyed by unit * planes + plane, and the good
                            // index comes back in the same form; for example, with 4 planes a good
                            // of 0x1D is printed "0007(1)".
                            const std::uint16_t good =
                                RM_LookupVirtGood(ch, ce, static_cast<std::uint16_t>(r.unit * planes + pl), vi);
                            p = tables::PutHex(p, static_cast<std::uint32_t>(good / planes), 4);
                            *p++ = '(';
                            *p++ = static_cast<char>('0' + good % planes);
                            p = PutText(p, ")  ");
                            break;
                        }
                        case RM_SLOT_DONOR:
                            p = PutText(p, "mmmm     ");
                            break;
                        case RM_SLOT_VDONOR:
                            p = PutText(p, "vvvv     ");
                            break;
                        case RM_SLOT_REFUSED:
                            p = PutText(p, "cccc     ");
                            break;
                        // Any other status writes nothing for that slot, so the rest of the row
                        // moves left.
                        default:
                            break;
                    }
                }
                *p++ = '\n';
                out.Commit(p);
                out.Lines();
            }
        }
    }
}
