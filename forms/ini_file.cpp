/*
 * Reads and writes single keys of an INI file on disk, keeping the last bytes read and their parse
 * in the mutable cache members. Load reads the whole file, or takes a missing file as empty text,
 * and parses again only when the bytes differ from cachedBytes_; every read and write method
 * starts from it. Writes go through WritePairs: take the file lock, load, check with
 * ProblemOfLoaded, apply IniText::Set to a copy, serialize and replace the file. Both cache
 * members change only after that replace succeeded. ProblemOfWrite makes the same check without
 * the lock and without writing.
 */
#include "forms/ini_file.h"

#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "forms/str_to_int.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "settings/ini_text.h"

namespace forms {

namespace {

// Cuts spaces and tabs from both ends; empty or all-blank input gives the empty string, so " a
// b\t" becomes "a b".
std::string Trimmed(std::string_view s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    // find_last_not_of cannot be npos here, because `first` already found a non-blank character.
    return std::string(s.substr(first, s.find_last_not_of(" \t") - first + 1));
}

}  // namespace

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {}

// A status error other than not_found leaves a type that is neither not_found nor regular, so it
// returns null rather than reading.
const IniText* IniFile::Load() const {
    std::error_code ec;
    const auto status = std::filesystem::status(path_, ec);
    std::optional<std::string> bytes;
    if (status.type() == std::filesystem::file_type::not_found) {
        bytes.emplace();
    } else {
        if (!std::filesystem::is_regular_file(status)) return nullptr;
        const std::uintmax_t size = std::filesystem::file_size(path_, ec);
        // The size is checked before reading, so an oversized file is never read into memory.
        if (ec || size > settings::ini::kMaxFileBytes) return nullptr;
        bytes = platform::ReadWholeFile(path_);
        // The bytes actually read are checked again, because the file can change between file_size
        // and the read.
        if (!bytes || bytes->size() > settings::ini::kMaxFileBytes) return nullptr;
    }
    // The returned pointer always points at cachedText_; a later Load or successful write changes
    // what it shows.
    if (!cachedBytes_ || *cachedBytes_ != *bytes) {
        cachedText_ = IniText::Parse(*bytes);
        cachedBytes_ = std::move(bytes);
    }
    return &cachedText_;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view fallback) const {
    if (const IniText* text = Load()) {
        // A present key with an empty value returns "" and not the fallback.
        if (auto value = text->Get(section, key)) return *value;
    }
    return std::string(fallback);
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, std::int32_t fallback) const {
    if (const IniText* text = Load()) {
        if (const auto value = text->Get(section, key)) return StrToIntDef(*value, fallback);
    }
    return fallback;
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    return WriteStrings(section, {{key, value}});
}

std::optional<IniFile::WriteProblem> IniFile::ProblemOfLoaded(
    const IniText* loaded, const std::vector<std::pair<std::string, std::string>>& names) const {
    if (loaded == nullptr) {
        // errno is saved first because the filesystem calls below can overwrite it.
        const int readError = errno;
        std::error_code ec;
        if (std::filesystem::is_directory(path_, ec)) return WriteProblem{EISDIR, {}};
        if (std::filesystem::is_regular_file(path_, ec)) {
            const bool large = std::filesystem::file_size(path_, ec) > settings::ini::kMaxFileBytes;
            // Callers zero errno before Load, so a regular file refused with no recorded read
            // error reports EIO.
            return WriteProblem{large ? EFBIG : readError != 0 ? readError : EIO, {}};
        }
        // Anything neither folder nor regular file, a FIFO for instance, gives EINVAL.
        return WriteProblem{EINVAL, {}};
    }
    // A file read otherwise than a person reads it, or holding a name set here in another case only,
    // is not written: the write could land on a line other than the one that person sees, or put a
    // second line beside it that the next reader refuses.
    if (auto problem = settings::ini::ProblemOfWrite(settings::ini::DropCarriageReturns(*cachedBytes_), names)) {
        return WriteProblem{EILSEQ, std::move(*problem)};
    }
    return std::nullopt;
}

std::optional<IniFile::WriteProblem> IniFile::ProblemOfWrite(std::string_view section,
                                                             const std::vector<std::string_view>& keys) const {
    std::vector<std::pair<std::string, std::string>> names;
    for (std::string_view key : keys) names.emplace_back(Trimmed(section), Trimmed(key));
    // Zeroed so that a read error, if any, is the only thing left in errno after Load.
    errno = 0;
    const IniText* loaded = Load();
    return ProblemOfLoaded(loaded, names);
}

template <class Pairs>
bool IniFile::WritePairs(std::string_view section, const Pairs& values) {
    // Read, changed and written back under the file's lock (platform/file_lock.h), which every
    // read-change-write of a settings or counter file takes: nothing another program wrote meanwhile
    // is put back. A lock held past its bound writes nothing (ENOLCK, Refusal() says why).
    refusal_.clear();
    // The lock is held until the function returns, on every path, so the load, the check and the
    // replace all happen under it.
    const platform::FileLockHold lock(path_);
    if (!lock.Held()) {
        refusal_ = lock.Why();
        errno = ENOLCK;
        return false;
    }
    std::vector<std::pair<std::string, std::string>> names;
    for (const auto& value : values) names.emplace_back(Trimmed(section), Trimmed(value.first));  // as Set takes them
    errno = 0;
    const IniText* current = Load();
    // The problem is found before the change but applied only after the comparison below, so a
    // write that leaves the bytes unchanged succeeds even on a refused text.
    std::optional<WriteProblem> problem = ProblemOfLoaded(current, names);
    if (current == nullptr) {
        // When Load gave null, ProblemOfLoaded always returns a value, so `problem` is engaged
        // here.
        errno = problem->error;
        return false;
    }
    // Changes go to a copy, so a Set failing on a later pair leaves the cache and the file
    // untouched: all pairs or none.
    IniText text = *current;
    for (const auto& [key, value] : values) {
        if (!text.Set(section, key, value)) {
            errno = EINVAL;
            return false;
        }
    }
    std::string bytes = text.Serialize();
    if (bytes == *cachedBytes_) return true;  // the file holds exactly this already
    if (problem) {
        refusal_ = std::move(problem->why);
        errno = problem->error;
        return false;
    }
    // On failure the caches keep the old bytes, so the next Load compares against what the file
    // still holds.
    if (!platform::WriteFileAtomic(path_, bytes)) return false;
    // The caches now hold exactly what was written, so the next Load of an unchanged file does not
    // parse again.
    cachedText_ = std::move(text);
    cachedBytes_ = std::move(bytes);
    return true;
}

bool IniFile::WriteStrings(std::string_view section,
                           std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
    return WritePairs(section, values);
}

bool IniFile::WriteStrings(std::string_view section, const std::vector<std::pair<std::string, std::string>>& values) {
    return WritePairs(section, values);
}

bool IniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    // std::to_string gives plain decimal, with a leading '-' for negatives: -5 is stored as "-5".
    return WriteString(section, key, std::to_string(value));
}

bool IniFile::SectionExists(std::string_view section) const {
    const auto text = Load();
    // A file that cannot be loaded counts as having no sections.
    return text && text->HasSection(section);
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
    const auto text = Load();
    return text && text->Get(section, key).has_value();
}

std::vector<std::string> IniFile::ReadSections() const {
    const auto text = Load();
    // An unreadable file gives an empty list, the same as a missing one.
    return text ? text->Sections() : std::vector<std::string>{};
}

std::vector<std::string> IniFile::ReadSectionKeys(std::string_view section) const {
    const auto text = Load();
    return text ? text->Keys(section) : std::vector<std::string>{};
}

}  // namespace forms
