#include "settings/ini_text.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace settings::ini {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr std::size_t kNone = std::string_view::npos;

// `needle` in `text` at or after `from`: memchr on its first character, then a compare. Needles are
// short and their first characters sparse enough for this to beat a byte-by-byte search.
std::size_t Find(std::string_view text, std::string_view needle, std::size_t from) {
    if (from > text.size()) return kNone;
    if (needle.empty()) return from;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin + from;
    while (static_cast<std::size_t>(end - p) >= needle.size()) {
        p = static_cast<const char*>(
            std::memchr(p, needle.front(), static_cast<std::size_t>(end - p) - needle.size() + 1));
        if (p == nullptr) return kNone;
        if (std::memcmp(p + 1, needle.data() + 1, needle.size() - 1) == 0) return static_cast<std::size_t>(p - begin);
        ++p;
    }
    return kNone;
}

std::size_t Find(std::string_view text, char c, std::size_t from) {
    if (from >= text.size()) return kNone;
    const void* hit = std::memchr(text.data() + from, c, text.size() - from);
    return hit != nullptr ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : kNone;
}

// Position just after the section's first header line (the text's end when the header is its last
// line), or nothing when the text has no such header. Lookups run hundreds of times per settings load,
// so this searches for the header's characters and checks that the match is a whole line, rather than
// walking the text line by line; a whole line "[" section "]" is what HeaderName names `section`.
std::optional<std::size_t> FindSectionBody(std::string_view text, std::string_view section) {
    if (section.find('\n') != kNone) return std::nullopt;  // no single line can be its header
    std::string header;
    header.reserve(section.size() + 2);
    header.append(1, '[').append(section).append(1, ']');
    const std::size_t first = FirstLineStart(text);
    for (std::size_t pos = Find(text, header, first); pos != kNone; pos = Find(text, header, pos + 1)) {
        const std::size_t end = pos + header.size();
        const bool startsLine = pos == first || (pos > first && text[pos - 1] == '\n');
        const bool endsLine = end == text.size() || text[end] == '\n';
        if (startsLine && endsLine) return end == text.size() ? end : end + 1;
    }
    return std::nullopt;
}

// What a walk through a section's lines found: the first key line (its start and its value's start),
// where the section ends (the start of the line that closes it, or the text's end) and where its last
// non-empty line ends (the line after it starts there).
struct SectionScan {
    std::optional<std::size_t> keyLine;
    std::size_t value = 0;
    std::size_t end = 0;
    std::size_t afterLastLine = 0;
};

// Walks the lines from `body` (a line start) until one that ends the section. The first key line of
// `key` (KeyOfLine, SameName) is the key line. One pass, no copies.
SectionScan ScanSection(std::string_view text, std::size_t body, std::string_view key) {
    SectionScan scan;
    scan.afterLastLine = body;
    const std::size_t n = text.size();
    std::size_t pos = body;
    while (pos < n) {
        const std::size_t lf = Find(text, '\n', pos);
        const std::size_t lineEnd = lf == kNone ? n : lf;
        const std::string_view line = text.substr(pos, lineEnd - pos);
        if (EndsSection(line)) break;
        if (const auto lineKey = KeyOfLine(line); lineKey && SameName(*lineKey, key)) {
            scan.keyLine = pos;
            scan.value = pos + line.find('=') + 1;
            scan.end = pos;
            return scan;
        }
        pos = lf == kNone ? n : lf + 1;
        if (!line.empty()) scan.afterLastLine = pos;
    }
    scan.end = pos < n ? pos : n;
    return scan;
}

bool KeyCanMatch(std::string_view key) {
    // A key line's key never holds "=" or a line break and never starts or ends with a blank, so a
    // key that does matches no line.
    if (key.find_first_of("=\n") != kNone) return false;
    return key.empty() || (!IsBlank(key.front()) && !IsBlank(key.back()));
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// Hash and equality of names that differ only in case: every check below finds a name's other
// spellings by one lookup, not by comparing it with every name seen.
struct CaseBlindHash {
    std::size_t operator()(std::string_view s) const {
        std::uint64_t h = 14695981039346656037ull;  // FNV-1a over the lower-cased bytes
        for (char c : s) h = (h ^ static_cast<unsigned char>(Lower(c))) * 1099511628211ull;
        // Its low bits, which pick a table's slot, mixed with the high ones (murmur's finaliser).
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        return static_cast<std::size_t>(h);
    }
};
struct CaseBlindEqual {
    bool operator()(std::string_view a, std::string_view b) const { return SameIgnoringCase(a, b); }
};
// A name's spellings (each once, in the order first met), under the name in any case.
using Spellings = std::unordered_map<std::string_view, std::vector<std::string_view>, CaseBlindHash, CaseBlindEqual>;

void AddSpelling(Spellings& spellings, std::string_view name) {
    std::vector<std::string_view>& seen = spellings[name];
    if (std::find(seen.begin(), seen.end(), name) == seen.end()) seen.push_back(name);
}

// The first spelling of `name` other than `name` itself, or nothing.
std::optional<std::string_view> OtherSpelling(const Spellings& spellings, std::string_view name) {
    const auto found = spellings.find(name);
    if (found == spellings.end()) return std::nullopt;
    for (std::string_view seen : found->second) {
        if (seen != name) return seen;
    }
    return std::nullopt;
}

// Names met in a pass over a text, each once, found again by their name in any case within a group
// (a section's number, for its keys): an open-addressing table of entry numbers, so that a text of
// many names costs one lookup per name and no allocation per name.
class NameTable {
  public:
    // Room for `expected` names (the number of lines, say) without growing.
    explicit NameTable(std::size_t expected) {
        entries_.reserve(expected);
        std::size_t size = 64;
        while (size < expected * 2) size *= 2;
        slots_.assign(size, 0);
    }
    // The name met before in `group` that `name` equals in any case, or nothing after keeping `name`.
    std::optional<std::string_view> FirstOrKeep(std::uint32_t group, std::string_view name) {
        if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = Hash(group, name) & mask;; i = (i + 1) & mask) {
            const std::uint32_t slot = slots_[i];
            if (slot == 0) {
                entries_.push_back({name.data(), static_cast<std::uint32_t>(name.size()), group});
                slots_[i] = static_cast<std::uint32_t>(entries_.size());
                return std::nullopt;
            }
            const Entry& e = entries_[slot - 1];
            if (e.group == group && SameIgnoringCase(std::string_view(e.data, e.size), name)) {
                return std::string_view(e.data, e.size);
            }
        }
    }

  private:
    struct Entry {
        const char* data;
        std::uint32_t size;  // a settings text is far below 4 GiB (kMaxFileBytes)
        std::uint32_t group;
    };
    static std::size_t Hash(std::uint32_t group, std::string_view name) {
        return CaseBlindHash()(name) ^ (group * 0x9E3779B97F4A7C15ull);
    }
    void Grow() {
        slots_.assign(slots_.size() * 2, 0);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t n = 0; n < entries_.size(); ++n) {
            std::size_t i = Hash(entries_[n].group, std::string_view(entries_[n].data, entries_[n].size)) & mask;
            while (slots_[i] != 0) i = (i + 1) & mask;
            slots_[i] = static_cast<std::uint32_t>(n + 1);
        }
    }
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> slots_;  // entry number + 1; 0 is empty
};

// Calls `visit(line)` for each line of `text` from its first line start.
template <class Visit>
void ForEachLine(std::string_view text, Visit visit) {
    for (std::size_t pos = FirstLineStart(text); pos < text.size();) {
        std::size_t end = Find(text, '\n', pos);
        if (end == kNone) end = text.size();
        visit(text.substr(pos, end - pos));
        pos = end + 1;
    }
}

std::string MakeKeyLine(std::string_view key, std::string_view value) {
    std::string out;
    out.reserve(key.size() + value.size() + 2);
    out.append(key).append(1, '=').append(value).append(1, '\n');
    return out;
}

}  // namespace

std::size_t FirstLineStart(std::string_view text) {
    return text.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
}

bool SameName(std::string_view a, std::string_view b) {
    return a == b;
}

std::optional<std::string_view> HeaderName(std::string_view line) {
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
    return line.substr(1, line.size() - 2);
}

bool EndsSection(std::string_view line) {
    return !line.empty() && line.front() == '[';
}

std::optional<std::string_view> KeyOfLine(std::string_view line) {
    if (EndsSection(line)) return std::nullopt;
    const std::size_t equals = line.find('=');
    if (equals == kNone) return std::nullopt;
    return Trimmed(line.substr(0, equals));
}

std::optional<std::string> ProblemOfText(std::string_view text) {
    if (text.find('\0') != kNone) {
        return std::string("it holds a NUL byte: it is not a text file as the program writes it (saved as UTF-16?)");
    }
    if (text.find('\r') != kNone) {
        return std::string(
            "it has a carriage return that ends no line: its lines must end in CR LF or LF (saved with CR-only line "
            "ends?)");
    }
    // One pass: every header and every key of a section is looked up among those seen before by its
    // name in any case. The first spelling met stays, so a name met again is named as first written.
    std::optional<std::string> problem;
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    NameTable headers(64);
    NameTable keys(lines);
    std::string_view section;
    std::uint32_t sections = 0;
    ForEachLine(text, [&](std::string_view line) {
        if (problem) return;
        const std::string_view t = Trimmed(line);
        if (!t.empty() && t.front() == '[') {
            const auto name = HeaderName(line);
            if (!name) {
                problem = "the line \"" + std::string(line) +
                          "\" is no section header: a header is the name in brackets, alone on its line";
                return;
            }
            if (const auto first = headers.FirstOrKeep(0, *name)) {
                const std::string_view seen = *first;
                problem = seen == *name ? "the section [" + std::string(seen) + "] stands twice"
                                        : "the sections [" + std::string(seen) + "] and [" + std::string(*name) +
                                              "] differ only in case";
                return;
            }
            section = *name;
            ++sections;
            return;
        }
        const auto key = KeyOfLine(line);
        if (!key || sections == 0) return;
        const auto first = keys.FirstOrKeep(sections, *key);
        if (!first) return;
        // A key written twice is read from its first line, where a person may look at the last.
        const std::string_view seen = *first;
        problem = seen == *key ? "the key " + std::string(seen) + " of [" + std::string(section) + "] stands twice"
                               : "the keys " + std::string(seen) + " and " + std::string(*key) + " of [" +
                                     std::string(section) + "] differ only in case";
    });
    return problem;
}

std::optional<std::string> NameNearMiss(std::string_view text,
                                        const std::vector<std::pair<std::string, std::string>>& names) {
    // The names' spellings, found by one lookup per line: sections under their name in any case, keys
    // under their section's exact name and then their own in any case.
    Spellings sectionSpellings;
    std::unordered_map<std::string_view, Spellings> keySpellings;
    for (const auto& [known, key] : names) {
        AddSpelling(sectionSpellings, known);
        AddSpelling(keySpellings[known], key);
    }
    std::optional<std::string> problem;
    bool inSection = false;
    std::string_view section;
    const Spellings* sectionKeys = nullptr;
    ForEachLine(text, [&](std::string_view line) {
        if (problem) return;
        if (EndsSection(line)) {
            const auto name = HeaderName(line);
            inSection = name.has_value();
            if (!inSection) return;
            section = *name;
            const auto keysOf = keySpellings.find(section);
            sectionKeys = keysOf == keySpellings.end() ? nullptr : &keysOf->second;
            if (const auto known = OtherSpelling(sectionSpellings, section)) {
                problem = "the section [" + std::string(section) + "] differs only in case from [" +
                          std::string(*known) + "], which the program reads";
            }
            return;
        }
        const auto key = KeyOfLine(line);
        if (!inSection || !key || sectionKeys == nullptr) return;
        if (const auto knownKey = OtherSpelling(*sectionKeys, *key)) {
            problem = "the key " + std::string(*key) + " of [" + std::string(section) + "] differs only in case from " +
                      std::string(*knownKey) + ", which the program reads";
        }
    });
    return problem;
}

std::optional<std::string> ProblemOfWrite(std::string_view text,
                                          const std::vector<std::pair<std::string, std::string>>& names) {
    if (auto problem = ProblemOfText(text)) return problem;
    return NameNearMiss(text, names);
}

void AddMissingKeys(std::string& fileText, std::string_view text) {
    // Which keys are missing is found by one lookup per key; the few missing ones are then set.
    struct Missing {
        std::string section, key;
        std::string_view value;
    };
    std::vector<Missing> missing;
    {
        const ValueIndex inFile(fileText);
        const ValueIndex inText(text);
        for (auto& [section, key] : SectionKeys(text)) {
            if (inFile.Find(section, key)) continue;
            if (const auto value = inText.Find(section, key)) missing.push_back({std::move(section), std::move(key), *value});
        }
    }
    for (const Missing& m : missing) SetValue(fileText, m.section, m.key, m.value);
}

bool IsUsableKey(std::string_view key) {
    return !key.empty() && key.front() != '[' && key.find('\r') == kNone && KeyCanMatch(key);
}

std::string DropCarriageReturns(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\r') {
            out.push_back(raw[i]);
            continue;
        }
        // The carriage returns before a line feed, or at the end, end a line; others stay in it.
        const std::size_t next = raw.find_first_not_of('\r', i);
        if (next == kNone || raw[next] == '\n') {
            i = (next == kNone ? raw.size() : next) - 1;
            continue;
        }
        out.append(raw.substr(i, next - i));
        i = next - 1;
    }
    return out;
}

std::string ToCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 16);
    for (char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

bool HasSection(std::string_view text, std::string_view section) {
    return FindSectionBody(text, section).has_value();
}

std::optional<std::string_view> FindValue(std::string_view text, std::string_view section, std::string_view key) {
    const auto body = FindSectionBody(text, section);
    if (!body) return std::nullopt;
    const SectionScan scan = ScanSection(text, *body, key);
    if (!scan.keyLine) return std::nullopt;
    std::size_t lineEnd = Find(text, '\n', scan.value);
    if (lineEnd == kNone) lineEnd = text.size();
    return text.substr(scan.value, lineEnd - scan.value);
}

std::vector<std::pair<std::string, std::string>> SectionKeys(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> keys;
    std::unordered_set<std::pair<std::string_view, std::string_view>, ExactPairHash> seen;
    bool inSection = false;
    std::string_view section;
    ForEachLine(text, [&](std::string_view line) {
        if (EndsSection(line)) {
            const auto name = HeaderName(line);
            inSection = name.has_value();
            if (inSection) section = *name;
            return;
        }
        const auto key = KeyOfLine(line);
        if (!inSection || !key) return;
        if (seen.emplace(section, *key).second) keys.emplace_back(section, *key);
    });
    return keys;
}

ValueIndex::ValueIndex(std::string_view text) {
    // FindValue's view: the first header line of a name opens its section, which runs to the next line
    // that begins with "["; the first key line of a key in it holds its value. Lines below a later
    // header of the same name belong to no section the getters read.
    bool inSection = false;
    std::string_view section;
    std::unordered_set<std::string_view> sections;
    ForEachLine(text, [&](std::string_view line) {
        if (EndsSection(line)) {
            const auto name = HeaderName(line);
            inSection = name && sections.insert(*name).second;
            if (inSection) section = *name;
            return;
        }
        const auto key = KeyOfLine(line);
        if (!inSection || !key) return;
        values_.emplace(std::pair(section, *key), line.substr(line.find('=') + 1));
    });
}

std::optional<std::string_view> ValueIndex::Find(std::string_view section, std::string_view key) const {
    const auto found = values_.find(std::pair(section, key));
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

void SetValue(std::string& text, std::string_view section, std::string_view key, std::string_view value) {
    const std::size_t first = FirstLineStart(text);
    if (text.size() == first) {
        text.append(1, '[').append(section).append("]\n").append(MakeKeyLine(key, value));
        return;
    }
    // A final line without a line feed is kept as a line of its own.
    if (text.back() != '\n') text.push_back('\n');

    const auto body = FindSectionBody(text, section);
    if (!body) {
        text.append("\n[").append(section).append("]\n").append(MakeKeyLine(key, value));
        return;
    }
    const SectionScan scan = ScanSection(text, *body, key);
    if (!scan.keyLine) {
        // After the section's last non-empty line (right after the header when it has none).
        text.insert(scan.afterLastLine, MakeKeyLine(key, value));
        return;
    }
    // Replace the line's characters; its line feed stays.
    const std::size_t lineEnd = Find(text, '\n', scan.value);
    std::string replacement;
    replacement.reserve(key.size() + value.size() + 1);
    replacement.append(key).append(1, '=').append(value);
    text.replace(*scan.keyLine, lineEnd - *scan.keyLine, replacement);
}

void EraseKey(std::string& text, std::string_view section, std::string_view key) {
    const auto body = FindSectionBody(text, section);
    if (!body) return;
    const SectionScan scan = ScanSection(text, *body, key);
    if (!scan.keyLine) return;
    const std::size_t lf = Find(text, '\n', scan.value);
    text.erase(*scan.keyLine, (lf == kNone ? text.size() : lf + 1) - *scan.keyLine);
}

std::int32_t ParseInt(std::string_view value) {
    // A 32-bit field may hold any value from -2147483648 to 4294967295: an unsigned one written as
    // its number, a signed one written "%d". Both read back as the same 32 bits. Digit runs beyond
    // that range stop at its end: INT32_MIN below, INT32_MAX above.
    constexpr std::uint64_t kUnsignedEnd = std::numeric_limits<std::uint32_t>::max();
    const bool negative = !value.empty() && value.front() == '-';
    const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : kUnsignedEnd + 1;
    std::uint64_t magnitude = 0;
    for (std::size_t i = negative ? 1 : 0; i < value.size() && IsDigit(value[i]); ++i) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(value[i] - '0');
        if (magnitude > limit) magnitude = limit;
    }
    if (negative) return static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
    if (magnitude > kUnsignedEnd) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
}

std::uint64_t ParseUInt64(std::string_view value) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t result = 0;
    for (std::size_t i = 0; i < value.size() && IsDigit(value[i]); ++i) {
        const auto digit = static_cast<std::uint64_t>(value[i] - '0');
        result = result > (kMax - digit) / 10 ? kMax : result * 10 + digit;
    }
    return result;
}

std::optional<std::uint32_t> ParseHex(std::string_view value) {
    if (value.size() < 3 || value[0] != '0' || value[1] != 'x' || HexValue(value[2]) < 0) return std::nullopt;
    std::uint64_t result = 0;
    for (std::size_t i = 2; i < value.size(); ++i) {
        const int digit = HexValue(value[i]);
        if (digit < 0) break;
        result = result * 16 + static_cast<std::uint64_t>(digit);
        if (result > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(result);
}

}  // namespace settings::ini
