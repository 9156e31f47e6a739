// The keyed INI-file class: opened by path, it reads and writes single keys of a file that the INI
// engine also reads and writes, keeping every line it does not set (see ini_text.h for the rules).
// Every read looks at the file as it is now; every write updates the file at once, through a
// temporary file and a rename, so a crash leaves the old file or the new one; the file is read,
// changed and written back under its lock (platform/file_lock.h), so a key another program set in
// the meantime is never put back.
// One object serves one thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "forms/ini_text.h"

namespace forms {

class IniFile {
  public:
    explicit IniFile(std::filesystem::path path);

    const std::filesystem::path& Path() const { return path_; }

    // The value (blanks trimmed; an empty value is the empty text), or `fallback` when the file,
    // the section or the key is missing.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback) const;
    // The value as a number (StrToInt), or `fallback` when missing, empty or not a number.
    std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t fallback) const;

    // Writes key=value into the file (created when missing). False when the value or name cannot be
    // stored, when an existing file cannot be read (it is then left alone; EFBIG: it is larger than
    // settings::ini::kMaxFileBytes, above which no file is read), when its text is not to be written
    // with these names (settings::ini::ProblemOfWrite: read otherwise than a person reads it, or holding
    // one of them in another case only: EILSEQ, and Refusal() says why), when its lock is not taken
    // within platform::kFileLockWaitMs (ENOLCK, and Refusal() says why) or when writing fails; errno
    // then tells why (EISDIR: a folder stands at the file's name).
    [[nodiscard]] bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    [[nodiscard]] bool WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
    // Writes each key=value of `values` into `section` by one replace of the file, so a reader (or
    // a crash) sees all of them or none. False, with the file left alone, as for WriteString when
    // any of them cannot be stored.
    [[nodiscard]] bool WriteStrings(std::string_view section,
                                    std::initializer_list<std::pair<std::string_view, std::string_view>> values);
    [[nodiscard]] bool WriteStrings(std::string_view section,
                                    const std::vector<std::pair<std::string, std::string>>& values);

    // Why the last write was refused for the file's text (EILSEQ) or its lock (ENOLCK), in words;
    // empty otherwise.
    const std::string& Refusal() const { return refusal_; }

    // Why WriteStrings of `keys` into `section` would refuse the file as it is now, or nothing (a
    // missing file included): the check it makes before it writes, made without writing. `error` is
    // the errno the write would give (EFBIG, EISDIR, a read error; EILSEQ for the file's text, with
    // `why` as Refusal() would say it). A write of values the file already holds is not refused.
    struct WriteProblem {
        int error = 0;
        std::string why;
    };
    std::optional<WriteProblem> ProblemOfWrite(std::string_view section,
                                               const std::vector<std::string_view>& keys) const;

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    std::vector<std::string> ReadSections() const;
    std::vector<std::string> ReadSectionKeys(std::string_view section) const;

    // The file's current text (empty when the file is missing); null when it exists but cannot be
    // read or is too large. Parsed again only when the bytes changed since the last look; readers of
    // many keys index it once with IniLookup.
    const IniText* Load() const;

  private:
    template <class Pairs>
    bool WritePairs(std::string_view section, const Pairs& values);
    // ProblemOfWrite of the file as Load() just gave it (`loaded`, null when it gave nothing, errno
    // then telling why) with `names` (section, key; blanks trimmed) set.
    std::optional<WriteProblem> ProblemOfLoaded(const IniText* loaded,
                                                const std::vector<std::pair<std::string, std::string>>& names) const;

    std::filesystem::path path_;
    mutable std::optional<std::string> cachedBytes_;
    mutable IniText cachedText_;
    std::string refusal_;
};

}  // namespace forms
