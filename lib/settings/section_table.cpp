/*
 * Reads and writes INI sections through tables of key rules, each tying a key and a default to a
 * field given by address, width, sign or text size. ReadRules fetches each key through the INI
 * engine and stores it narrowed into its field. It records, in process-wide notes under one mutex,
 * the key that fed the field and whether the file's value was cut. WriteRules formats each field
 * by its Put kind but skips fields whose bytes still match what a cutting read left, so the file
 * keeps the longer value. The query functions expose these notes.
 */
#include "settings/section_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "settings/ini_engine.h"

namespace settings::sections {

// Widens the field to int64 by its width and sign; width 8 is reinterpreted from unsigned bits,
// and any other width, including 0 for texts, gives 0.
std::int64_t LoadField(const FieldRef& field) {
    switch (field.width) {
        case 1:
            return field.isSigned ? std::int64_t{*static_cast<const std::int8_t*>(field.at)}
                                  : std::int64_t{*static_cast<const std::uint8_t*>(field.at)};
        case 2:
            return field.isSigned ? std::int64_t{*static_cast<const std::int16_t*>(field.at)}
                                  : std::int64_t{*static_cast<const std::uint16_t*>(field.at)};
        case 4:
            return field.isSigned ? std::int64_t{*static_cast<const std::int32_t*>(field.at)}
                                  : std::int64_t{*static_cast<const std::uint32_t*>(field.at)};
        case 8:
            return static_cast<std::int64_t>(*static_cast<const std::uint64_t*>(field.at));
        default:
            return 0;
    }
}

// Keeps only the low width bytes: 300 stored into a 1-byte field becomes 44, which ReadRule then
// spots by reading back. Other widths store nothing.
void StoreField(const FieldRef& field, std::uint64_t value) {
    switch (field.width) {
        case 1:
            *static_cast<std::uint8_t*>(field.at) = static_cast<std::uint8_t>(value);
            break;
        case 2:
            *static_cast<std::uint16_t*>(field.at) = static_cast<std::uint16_t>(value);
            break;
        case 4:
            *static_cast<std::uint32_t*>(field.at) = static_cast<std::uint32_t>(value);
            break;
        case 8:
            *static_cast<std::uint64_t*>(field.at) = value;
            break;
        default:
            break;
    }
}

// Copies at most textSize-1 characters and zero-fills the rest, so the field is always terminated:
// a 12-character text in a 12-byte field keeps 11 characters. A zero textSize writes nothing.
void StoreText(const FieldRef& field, const char* text) {
    if (field.textSize == 0) return;
    char* out = static_cast<char*>(field.at);
    const std::size_t n = ::strnlen(text, field.textSize - 1u);
    std::memmove(out, text, n);
    std::memset(out + n, 0, field.textSize - n);
}

namespace {

// The field's text up to its terminator or the end of its buffer (a full buffer is never read past).
std::string FieldText(const FieldRef& field) {
    const char* text = static_cast<const char*>(field.at);
    return std::string(text, ::strnlen(text, field.textSize));
}

// The key of every field a rule read into, and the values a read could not hold whole with the
// field's bytes as that read left them.
struct Cut {
    CutOnRead value;
    // The field's bytes right after the cutting read; while they are unchanged the cut still
    // stands.
    std::string left;
    // Sequence number of the cutting read, used to list cuts in reading order.
    unsigned order;
};
// Both maps are keyed by field address, so a field read under two keys keeps only the latest one.
struct ReadNotes {
    std::mutex lock;
    std::map<const void*, FieldKey> keys;
    std::map<const void*, Cut> cuts;
    // Bumped only when a cut is noted.
    unsigned reads = 0;
};

// A function-local static, so the notes are built on first use whatever the static start-up order
// is.
ReadNotes& Notes() {
    static ReadNotes notes;
    return notes;
}

// Snapshot of a number's width bytes or a text's whole buffer, compared later with memcmp to see
// whether anything has changed the field since.
std::string FieldBytes(const FieldRef& field) {
    return std::string(static_cast<const char*>(field.at), field.width != 0 ? field.width : field.textSize);
}

// Range text for the operator message: an unsigned 1-byte field gives "0 to 255", a signed 2-byte
// one "-32768 to 32767", a 12-byte text "at most 11 characters".
std::string Holds(const FieldRef& field) {
    if (field.width == 0) return "at most " + std::to_string(field.textSize - 1) + " characters";
    const unsigned bits = 8u * field.width;
    if (field.isSigned) {
        return std::to_string(-(std::int64_t{1} << (bits - 1))) + " to " +
               std::to_string((std::int64_t{1} << (bits - 1)) - 1);
    }
    return "0 to " + std::to_string((std::uint64_t{1} << bits) - 1);
}

// Records the field's key, then either drops an earlier cut because this read fitted, or replaces
// it with this cut under the next read number.
void NoteRead(const char* section, const KeyRule& rule, const std::optional<std::string>& cut) {
    ReadNotes& notes = Notes();
    const std::lock_guard hold(notes.lock);
    notes.keys[rule.field.at] = FieldKey{section, rule.key};
    if (!cut) {
        notes.cuts.erase(rule.field.at);
        return;
    }
    notes.cuts[rule.field.at] =
        Cut{{rule.field.at, section, rule.key, *cut, Holds(rule.field)}, FieldBytes(rule.field), ++notes.reads};
}

// Texts are read into a buffer this long, so that one longer than its field is seen as such.
constexpr std::size_t kLongestText = 4096;

// A rule's own section overrides the table's. Int and Hex values are stored, then read back and
// compared. A value equal to the default is never noted as cut. Int64 values are stored unchecked.
// Custom rules run their own reader and, like None, leave no note.
void ReadRule(const char* section, const KeyRule& rule, const char* path) {
    const char* sec = rule.section != nullptr ? rule.section : section;
    std::optional<std::string> cut;
    // A number is cut when the writer would not write back what the file says.
    auto number = [&](std::int64_t value) {
        // The read-back is cut to 32 bits before comparing, so a signed 1-byte field holding -1
        // matches a file value of -1.
        if (value != rule.def && static_cast<std::int32_t>(LoadField(rule.field)) != value) cut = std::to_string(value);
    };
    switch (rule.kind) {
        case Kind::Int: {
            const std::int32_t value = IniGetInt(sec, rule.key, static_cast<std::int32_t>(rule.def), path);
            StoreField(rule.field, static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
            number(value);
            break;
        }
        case Kind::Hex: {
            const std::uint32_t value = IniGetHex(sec, rule.key, static_cast<std::uint32_t>(rule.def), path);
            StoreField(rule.field, value);
            // A 2-byte id given as 0x12345 stores 0x2345 and is noted as cut "0x12345".
            if (value != static_cast<std::uint64_t>(rule.def) &&
                static_cast<std::uint32_t>(LoadField(rule.field)) != value) {
                char text[16];
                std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
                cut = text;
            }
            break;
        }
        case Kind::Int64:
            StoreField(rule.field, IniGetInt64(sec, rule.key, static_cast<std::uint64_t>(rule.def)));
            break;
        case Kind::Text: {
            // Sized past the field, so a longer text comes back long enough to count.
            std::string buffer(std::max<std::size_t>(rule.field.textSize, kLongestText) + 1, '\0');
            const std::size_t n = IniGetString(sec, rule.key, rule.textDef, buffer.data(), buffer.size(), path);
            StoreText(rule.field, buffer.c_str());
            // A return of n >= textSize means the text lost characters: 12 characters into a
            // 12-byte field is cut. A text equal to the default is never flagged.
            if (rule.field.textSize != 0 && n >= rule.field.textSize &&
                std::strcmp(buffer.c_str(), rule.textDef) != 0) {
                cut = std::string(buffer.c_str(), n);
            }
            break;
        }
        case Kind::Custom:
            if (rule.customRead != nullptr) rule.customRead(path);
            return;
        case Kind::None:
            return;
    }
    // Only rules tied to a field leave a key and a cut note.
    if (rule.field.at != nullptr) NoteRead(sec, rule, cut);
}

void WriteRule(const char* section, const KeyRule& rule, const char* path) {
    // putIf writes a rule only when it returns true; Custom rules then leave the writing wholly to
    // customWrite.
    if (rule.putIf != nullptr && !rule.putIf()) return;
    if (rule.kind == Kind::Custom) {
        if (rule.customWrite != nullptr) rule.customWrite(path);
        return;
    }
    // A value the read could not hold whole is not written back cut: the file keeps its line.
    if (rule.field.at != nullptr && ValueCutOnRead(rule.field.at)) return;
    const char* sec = rule.section != nullptr ? rule.section : section;
    char text[32];
    switch (rule.put) {
        case Put::No:
            break;
        case Put::Dec:
            IniSetInt(sec, rule.key, static_cast<std::int32_t>(LoadField(rule.field)), path);
            break;
        case Put::Hex02:
        case Put::Hex04:
        case Put::Hex08: {
            const char* format = rule.put == Put::Hex02 ? "0x%02X" : rule.put == Put::Hex04 ? "0x%04X" : "0x%08X";
            // Only the low 32 bits are formatted, and the 02/04/08 digit count is a minimum, so a
            // larger value prints all its digits.
            std::snprintf(text, sizeof text, format, static_cast<unsigned>(LoadField(rule.field) & 0xFFFFFFFF));
            IniSetString(sec, rule.key, text, path);
            break;
        }
        case Put::Dec64:
            IniSetInt64(sec, rule.key, static_cast<std::uint64_t>(LoadField(rule.field)), path);
            break;
        case Put::Text:
            IniSetString(sec, rule.key, FieldText(rule.field).c_str(), path);
            break;
        case Put::TextIfSet: {
            const std::string value = FieldText(rule.field);
            // An empty field leaves any existing line in the file untouched.
            if (!value.empty()) IniSetString(sec, rule.key, value.c_str(), path);
            break;
        }
    }
}

}  // namespace

// Section and key of the last rule read into the field at `at`; empty when no such read has
// happened.
std::optional<FieldKey> KeyOfField(const void* at) {
    ReadNotes& notes = Notes();
    const std::lock_guard hold(notes.lock);
    const auto it = notes.keys.find(at);
    if (it == notes.keys.end()) return std::nullopt;
    return it->second;
}

// A cut is reported only while the field's bytes still match what the cutting read left; once
// anything writes the field, the next write goes ahead.
std::optional<CutOnRead> ValueCutOnRead(const void* at) {
    ReadNotes& notes = Notes();
    const std::lock_guard hold(notes.lock);
    const auto it = notes.cuts.find(at);
    if (it == notes.cuts.end()) return std::nullopt;
    if (std::memcmp(at, it->second.left.data(), it->second.left.size()) != 0) return std::nullopt;
    return it->second.value;
}

// Collects the standing cuts under the lock, then sorts them outside it by read number, so
// messages follow file-reading order rather than address order.
std::vector<CutOnRead> ValuesCutOnRead() {
    std::vector<std::pair<unsigned, CutOnRead>> found;
    {
        ReadNotes& notes = Notes();
        const std::lock_guard hold(notes.lock);
        for (const auto& [at, cut] : notes.cuts) {
            if (std::memcmp(at, cut.left.data(), cut.left.size()) == 0) found.emplace_back(cut.order, cut.value);
        }
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CutOnRead> out;
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
}

// Reads rules in table order; when two rules share a field, the later read decides its value and
// its note.
void ReadRules(const char* section, std::span<const KeyRule> rules, const char* path) {
    for (const KeyRule& rule : rules) ReadRule(section, rule, path);
}

// Writes rules in table order, which is the order keys reach the file.
void WriteRules(const char* section, std::span<const KeyRule> rules, const char* path) {
    for (const KeyRule& rule : rules) WriteRule(section, rule, path);
}

}  // namespace settings::sections
