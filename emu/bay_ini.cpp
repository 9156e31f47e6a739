/*
 * Turns bay.ini text into sections of key/value pairs. ParseIni walks the text line by line, opens
 * a new IniSection at each bracketed name and appends every key=value line to the last one opened,
 * recording by number the lines it cannot place instead of stopping. IniSection::Get and GetOr
 * then look keys up through EqualNoCase.
 */
#include "emu/bay_ini.h"

#include <cctype>

namespace emu {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// A value without the comment that may follow it: whitespace, then '#' or ';' and the rest of the line.
// A '#' or ';' with no whitespace before it belongs to the value.
std::string_view WithoutComment(std::string_view value) {
    // Starting at 1 keeps a marker at the value's first character: "Key=#x" keeps "#x", while
    // "Key= #x" is cut to " ", which Trim then empties.
    for (std::size_t i = 1; i < value.size(); ++i) {
        if ((value[i] == '#' || value[i] == ';') && std::isspace(static_cast<unsigned char>(value[i - 1]))) {
            return value.substr(0, i);
        }
    }
    return value;
}

}  // namespace

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> IniSection::Get(std::string_view key) const {
    for (const auto& [k, v] : keys) {
        // The first matching pair wins, so of two lines with the same key only the earlier one is
        // ever read.
        if (EqualNoCase(k, key)) return v;
    }
    return std::nullopt;
}

std::string IniSection::GetOr(std::string_view key, std::string_view fallback) const {
    auto v = Get(key);
    return v ? *v : std::string(fallback);
}

IniFile ParseIni(std::string_view text) {
    IniFile ini;
    int lineNumber = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++lineNumber;
        // Trim also drops the '\r' of a CRLF line ending.
        line = Trim(line);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            const auto close = line.find(']');
            // close == 1 is "[]", an empty name, and is a bad line; anything after ']' is ignored.
            if (close == std::string_view::npos || close == 1) {
                ini.badLines.push_back(lineNumber);
                continue;
            }
            ini.sections.push_back({std::string(Trim(line.substr(1, close - 1))), {}});
            continue;
        }
        const auto eq = line.find('=');
        // A key line before any section, or with nothing before '=', is recorded as bad rather
        // than kept.
        if (eq == std::string_view::npos || ini.sections.empty() || Trim(line.substr(0, eq)).empty()) {
            ini.badLines.push_back(lineNumber);
            continue;
        }
        const std::string_view value = Trim(WithoutComment(line.substr(eq + 1)));
        ini.sections.back().keys.emplace_back(std::string(Trim(line.substr(0, eq))), std::string(value));
    }
    return ini;
}

}  // namespace emu
