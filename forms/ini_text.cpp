/*
 * Implements IniText as a vector of lines without their endings, plus a flag for a leading UTF-8
 * byte-order mark. Recognising headers, section ends and key lines, and comparing names, is left
 * to settings::ini, so both read the same lines. FindSection finds the first matching header and
 * the span up to the next line that ends a section; Get, Set, Keys and HasSection all work inside
 * that span. IniLookup maps each trimmed section name to the span of its first occurrence and
 * indexes the keys of sections longer than 32 lines on first use. The storable checks reject names
 * and values that would not stay on one line.
 */
#include "forms/ini_text.h"

#include <algorithm>
#include <cctype>

#include "settings/ini_text.h"

namespace forms {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Sections and key lines are named by the settings engine's one rule (settings/ini_text.h), so this
// class reads and writes the very lines the engine does.
using settings::ini::SameName;

std::optional<std::string_view> HeaderName(std::string_view line) {
    return settings::ini::HeaderName(line);
}

bool EndsSection(std::string_view line) {
    return settings::ini::EndsSection(line);
}

struct KeyLine {
    std::string_view key, value;
};

std::optional<KeyLine> SplitKeyLine(std::string_view line) {
    const auto key = settings::ini::KeyOfLine(line);
    if (!key) return std::nullopt;
    // The value is everything after the first '=' with blanks trimmed, so "k = v " gives the value
    // "v".
    return KeyLine{*key, Trim(line.substr(line.find('=') + 1))};
}

bool HasLineBreakOrNul(std::string_view s) {
    // The length 3 is needed: built from the literal alone, the set would stop at the NUL and
    // never contain it.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

bool IsStorableSectionName(std::string_view name) {
    // A ']' in the name would end the header line early, so it is refused.
    return !Trim(name).empty() && !HasLineBreakOrNul(name) && name.find(']') == std::string_view::npos;
}

bool IsStorableKeyName(std::string_view name) {
    const std::string_view t = Trim(name);
    // A key beginning with '[' would read as a header or section end, one beginning with ';' as a
    // comment, and an '=' would split it at the wrong place.
    return !t.empty() && t.front() != '[' && t.front() != ';' && !HasLineBreakOrNul(name) &&
           name.find('=') == std::string_view::npos;
}

bool IsStorableValue(std::string_view value) {
    return !HasLineBreakOrNul(value);
}

IniText IniText::Parse(std::string_view bytes) {
    IniText text;
    // A byte-order mark is no part of the first line; Serialize puts it back.
    text.byteOrderMark_ = bytes.starts_with(settings::ini::kUtf8Bom);
    if (text.byteOrderMark_) bytes.remove_prefix(settings::ini::kUtf8Bom.size());
    // Carriage returns are dropped wherever they stand, as the engine drops them.
    const std::string clean = settings::ini::DropCarriageReturns(bytes);
    // `bytes` now views `clean`, which lives until the return; lines_ holds its own copies, so
    // nothing refers to it afterwards.
    bytes = clean;
    // A final LF adds no empty last line: "a\nb\n" gives {"a","b"}, "a\n\n" gives {"a",""}, and
    // empty input gives no lines.
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        text.lines_.emplace_back(bytes.substr(0, lf));
        if (lf == std::string_view::npos) break;
        bytes.remove_prefix(lf + 1);
    }
    return text;
}

// Every line, the last one included, gets CR LF, so "a\nb" is written back as "a\r\nb\r\n".
std::string IniText::Serialize() const {
    std::string out(byteOrderMark_ ? settings::ini::kUtf8Bom : std::string_view());
    for (const std::string& line : lines_) {
        out += line;
        out += "\r\n";
    }
    return out;
}

std::optional<IniText::Range> IniText::FindSection(std::string_view section) const {
    const std::string_view wanted = Trim(section);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto name = HeaderName(lines_[i]);
        if (!name || !SameName(*name, wanted)) continue;
        std::size_t end = i + 1;
        while (end < lines_.size() && !EndsSection(lines_[end])) ++end;
        return Range{i, end};
    }
    return std::nullopt;
}

std::optional<std::string> IniText::Get(std::string_view section, std::string_view key) const {
    const auto range = FindSection(section);
    if (!range) return std::nullopt;
    const std::string_view wanted = Trim(key);
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
        const auto kl = SplitKeyLine(lines_[i]);
        // The first matching key line wins; later lines with the same key are never read.
        if (kl && SameName(kl->key, wanted)) return std::string(kl->value);
    }
    return std::nullopt;
}

bool IniText::Set(std::string_view section, std::string_view key, std::string_view value) {
    // All three checks come before any change, so a false result leaves the text as it was.
    if (!IsStorableSectionName(section) || !IsStorableKeyName(key) || !IsStorableValue(value)) return false;
    const std::string_view wantedKey = Trim(key);
    const auto range = FindSection(section);
    if (!range) {
        // A blank separator is added only after a non-blank last line; in an empty text the header
        // becomes the first line.
        if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.emplace_back();
        lines_.push_back("[" + std::string(Trim(section)) + "]");
        lines_.push_back(std::string(wantedKey) + "=" + std::string(value));
        return true;
    }
    std::size_t insertAt = range->header + 1;
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
        const auto kl = SplitKeyLine(lines_[i]);
        if (kl && SameName(kl->key, wantedKey)) {
            lines_[i] = std::string(kl->key) + "=" + std::string(value);
            return true;
        }
        // insertAt follows the last non-blank line, so a new key goes before the blank lines ahead
        // of the next section: in "[a]", "x=1", "", "[b]" it is inserted at index 2.
        if (!Trim(lines_[i]).empty()) insertAt = i + 1;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt),
                  std::string(wantedKey) + "=" + std::string(value));
    return true;
}

bool IniText::HasSection(std::string_view section) const {
    return FindSection(section).has_value();
}

std::vector<std::string> IniText::Sections() const {
    std::vector<std::string> names;
    for (const std::string& line : lines_) {
        const auto name = HeaderName(line);
        if (!name) continue;
        // Each header is compared with every name kept so far, so the first spelling of a name is
        // the one kept.
        const bool seen =
            std::any_of(names.begin(), names.end(), [&](const std::string& n) { return SameName(n, *name); });
        if (!seen) names.emplace_back(*name);
    }
    return names;
}

std::vector<std::string> IniText::Keys(std::string_view section) const {
    std::vector<std::string> keys;
    const auto range = FindSection(section);
    if (!range) return keys;
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
        const auto kl = SplitKeyLine(lines_[i]);
        // Empty keys and comment lines starting with ';' are not listed.
        if (!kl || kl->key.empty() || kl->key.front() == ';') continue;
        const bool seen =
            std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return SameName(k, kl->key); });
        if (!seen) keys.emplace_back(kl->key);
    }
    return keys;
}

namespace {

// Returns the name with blanks trimmed; it is the map key for both sections and keys.
std::string Folded(std::string_view name) {
    return std::string(Trim(name));
}

}  // namespace

// Only the first header of a name is fresh and gets its span counted; a repeated header still
// closes the section before it but is not recorded, matching the first-section-wins rule.
IniLookup::IniLookup(const IniText& text) : text_(&text) {
    const std::vector<std::string>& lines = text.Lines();
    Section* open = nullptr;  // the section whose lines are being counted
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A section-ending line that is not a header closes the open section without opening
        // another.
        if (!EndsSection(lines[i])) continue;
        if (open != nullptr) open->end = i;
        open = nullptr;
        const auto name = HeaderName(lines[i]);
        if (!name) continue;
        // The end defaults to the last line, so the final section runs to the end of the text
        // unless a later line closes it.
        const auto [it, fresh] = sections_.try_emplace(Folded(*name), Section{i + 1, lines.size()});
        if (fresh) open = &it->second;
    }
}

std::optional<std::string_view> IniLookup::Get(std::string_view section, std::string_view key) const {
    const auto s = sections_.find(Folded(section));
    if (s == sections_.end()) return std::nullopt;
    const Section& sec = s->second;
    const std::vector<std::string>& lines = text_->Lines();
    constexpr std::size_t kScanLines = 32;  // below this a scan is cheaper than an index
    // A section of 10 lines is scanned on each Get; one of 40 lines is indexed on its first Get,
    // and later Gets use the map.
    if (sec.end - sec.begin <= kScanLines) {
        const std::string_view wanted = Trim(key);
        for (std::size_t i = sec.begin; i < sec.end; ++i) {
            const auto kl = SplitKeyLine(lines[i]);
            if (kl && SameName(kl->key, wanted)) return kl->value;
        }
        return std::nullopt;
    }
    if (!sec.indexed) {
        for (std::size_t i = sec.begin; i < sec.end; ++i) {
            // try_emplace keeps the first line of a repeated key, so the index agrees with
            // first-key-wins.
            if (const auto kl = SplitKeyLine(lines[i])) sec.keys.try_emplace(Folded(kl->key), i);
        }
        sec.indexed = true;
    }
    const auto k = sec.keys.find(Folded(key));
    if (k == sec.keys.end()) return std::nullopt;
    // The index holds only lines SplitKeyLine accepted, so the optional is engaged; the view
    // points into the text's line.
    return SplitKeyLine(lines[k->second])->value;
}

std::string IniLookup::Read(std::string_view section, std::string_view key, std::string_view fallback) const {
    const auto value = Get(section, key);
    // The fallback is used only for an absent key; a present empty value gives "".
    return std::string(value ? *value : fallback);
}

}  // namespace forms
