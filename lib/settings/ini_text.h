// The INI text rules as pure functions over one text: finding a section and a key line, splicing a
// key line in, and converting values to numbers. The engine (ini_engine.h) keeps its texts and calls
// these; the keyed INI-file class (forms/ini_text.h) names sections and key lines by the same line
// rules, so every reader and writer of the settings file sees the same lines. Tests and fuzz targets
// can call them directly.
//
// The one rule every reader and writer of an INI text follows:
// - A text holds no carriage returns (they are dropped when a file is loaded). Lines end at a line
//   feed; a final line without one is still a line. A UTF-8 byte-order mark at the text's start is
//   not part of its first line: lookups read past it and every writer keeps it.
// - A header line is exactly "[" name "]" (nothing before "[" or after "]"). A section starts at its
//   first header line and its lines run to the next line that begins with "[" (or the end), for
//   readers and writers alike.
// - A key line is a line of a section holding "=" and not beginning with "[": its key is the text
//   before its first "=", blanks trimmed; its value everything after that first "=".
// - Names compare exactly (SameName): case counts. The first section of a name, and the first key
//   line of a key in it, is the one read and the one written.
// - A text the rule would read otherwise than a person reading the file (ProblemOfText) is not to be
//   taken: the settings file is then refused with a box. A writer writes no name that the text holds
//   in another case only (ProblemOfWrite), so no writer makes a text the next reader refuses.
// - A file larger than kMaxFileBytes is no settings file: no reader reads it, no writer writes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace settings::ini {

// The size above which a settings, counter, timing or Para file is neither read nor written: such
// files are a few kilobytes.
inline constexpr std::uintmax_t kMaxFileBytes = 16u * 1024u * 1024u;
// kMaxFileBytes in the operator's words.
inline constexpr std::string_view kMaxFileSizeText = "16 MiB";
static_assert(kMaxFileBytes == 16u << 20, "kMaxFileSizeText names kMaxFileBytes");

// The UTF-8 byte-order mark ("\xEF\xBB\xBF").
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// How far the text's lines start: past a UTF-8 byte-order mark at its start, else 0.
std::size_t FirstLineStart(std::string_view text);

// The one name match of sections and keys: exact, case counting.
bool SameName(std::string_view a, std::string_view b);
// The section name of a header line ("[" name "]", the whole line), or nothing.
std::optional<std::string_view> HeaderName(std::string_view line);
// True for a line that ends the section above it: one that begins with "[".
bool EndsSection(std::string_view line);
// The key of a key line (the text before its first "=", blanks trimmed), or nothing for a line
// without "=" or one that begins with "[". The view points into `line`.
std::optional<std::string_view> KeyOfLine(std::string_view line);

// Why a person reading `text` would see other sections or keys than the rule reads and writes, or
// nothing when they agree: a NUL byte (not a text file as it is written, e.g. UTF-16); a carriage
// return that ends no line (CR-only line ends, which would read as one line); a line that
// begins, after blanks, with "[" but is no header line (a blank or anything else around the
// brackets); a section whose header stands twice, or two headers that differ only in case; two key
// lines of one section whose keys are alike or differ only in case (every reader takes the first, a
// person may read or edit the other). One pass over the text with one lookup per line, as
// NameNearMiss and SectionKeys make (bench/bench_ini_checks.cpp: a text of kMaxFileBytes).
std::optional<std::string> ProblemOfText(std::string_view text);

// Why `text` names a section or key otherwise than `names` (section, key) do, or nothing: a header
// or a key of a named section that differs from a name only in case, which a person takes for that
// name and the rule does not.
std::optional<std::string> NameNearMiss(std::string_view text,
                                        const std::vector<std::pair<std::string, std::string>>& names);

// Why `text`, the file as it is under its lock, is not to be written with the names `names` (section,
// key) set or added, or nothing: its own ProblemOfText, or a name it holds in another case only
// (NameNearMiss), beside which the writer would put a second line the next reader refuses. The one
// check every writer of an INI file makes before it writes.
std::optional<std::string> ProblemOfWrite(std::string_view text,
                                          const std::vector<std::pair<std::string, std::string>>& names);

// `raw` without the carriage returns that end its lines (those before a line feed, or at its end); a
// carriage return inside a line (CR-only line ends) stays, for ProblemOfText to name.
std::string DropCarriageReturns(std::string_view raw);

// Every line feed of `text` written as CR LF (the file form of a text).
std::string ToCrLf(std::string_view text);

// True when `text` has a header line of `section`.
bool HasSection(std::string_view text, std::string_view section);

// The value of `key` in `section` for the getters: the section's key lines run from its header to the
// next line that begins with "[" (or the end). Nothing when the section or key line is missing.
// The view points into `text`.
std::optional<std::string_view> FindValue(std::string_view text, std::string_view section, std::string_view key);

// Sets into `fileText` every key of `text` (SectionKeys) that `fileText` lacks, with its value in
// `text`; the keys `fileText` holds keep its values. A missing settings file (an empty text) so becomes
// the whole of `text`'s keys.
void AddMissingKeys(std::string& fileText, std::string_view text);

// Hash of a (section, key) pair of names compared exactly (SameName).
struct ExactPairHash {
    std::size_t operator()(const std::pair<std::string_view, std::string_view>& names) const {
        const std::size_t a = std::hash<std::string_view>()(names.first);
        return a ^ (std::hash<std::string_view>()(names.second) + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2));
    }
};

// Every value FindValue finds in a text, indexed in one pass over it: a lookup per key instead of a
// walk through the text per key. The views point into the text, which must outlive the index
// unchanged.
class ValueIndex {
  public:
    explicit ValueIndex(std::string_view text);
    // FindValue(text, section, key).
    std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;

  private:
    std::unordered_map<std::pair<std::string_view, std::string_view>, std::string_view, ExactPairHash> values_;
};

// Each section and key the getters can find in `text`, once, in the order of the text: the name of
// every header line "[" name "]" and, below it up to the next line that begins with "[", the key of
// each key line (the text before its first "=", blanks trimmed).
std::vector<std::pair<std::string, std::string>> SectionKeys(std::string_view text);

// True when a key line for `key` can be written and found again: not empty, no "=", no line break,
// no blank at either end, and not starting with "[" (such a line would end the section).
bool IsUsableKey(std::string_view key);

// Puts the line key "=" value into `text`:
// - an empty text becomes "[" section "]" LF key "=" value LF;
// - a missing section is appended as LF "[" section "]" LF key "=" value LF;
// - in the section (header to the next line beginning with "[", as the getters see it), the first key
//   line is replaced; a missing key is inserted after the section's last non-empty line.
// Afterwards every line of `text`, the last one included, ends in a line feed.
// `key` must be usable (IsUsableKey) and `section` and `value` must hold no line break: the engine
// checks these first.
void SetValue(std::string& text, std::string_view section, std::string_view key, std::string_view value);

// Takes the key line SetValue and FindValue find for `key` in `section` out of `text`, its line feed
// with it; the text is unchanged when there is none.
void EraseKey(std::string& text, std::string_view section, std::string_view key);

// IniGetInt's conversion: "-" then a digit run gives its negative, else the leading digit run;
// no digits give 0. A run up to 4294967295 reads as its 32-bit pattern (a 32-bit field written as
// "%d" or as its unsigned number reads back the same bits); longer runs stop at INT32_MAX, and
// negative runs below INT32_MIN stop there.
std::int32_t ParseInt(std::string_view value);

// IniGetInt64's conversion: the leading digit run (no sign), 0 without digits; saturates at 2^64 - 1.
std::uint64_t ParseUInt64(std::string_view value);

// IniGetHex's scan: "0x" (lower-case x) directly followed by hexadecimal digits of either case; the run of
// digits is the value, anything after it is ignored. Nothing when the prefix or the first digit is missing
// or the number does not fit 32 bits.
std::optional<std::uint32_t> ParseHex(std::string_view value);

}  // namespace settings::ini
