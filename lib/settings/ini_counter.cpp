#include "settings/ini_counter.h"

#include <cerrno>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/file_lock.h"
#include "platform/files.h"
#include "settings/ini_engine.h"
#include "settings/ini_text.h"

namespace settings {

namespace {

// The file's text as it is now (carriage returns dropped): empty when there is no file. Nothing, with
// errno telling why, when something other than a readable regular file of a bounded size is there.
std::optional<std::string> TextNow(const std::filesystem::path& file) {
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (status.type() == std::filesystem::file_type::not_found) return std::string();
    if (std::filesystem::is_directory(status)) {
        errno = EISDIR;
        return std::nullopt;
    }
    if (ec || !std::filesystem::is_regular_file(status)) {
        errno = ec ? ec.value() : EINVAL;
        return std::nullopt;
    }
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec || size > ini::kMaxFileBytes) {
        errno = ec ? ec.value() : EFBIG;
        return std::nullopt;
    }
    errno = 0;
    const std::optional<std::string> bytes = platform::ReadWholeFile(file);
    if (!bytes) {
        if (errno == 0) errno = EIO;
        return std::nullopt;
    }
    if (bytes->size() > ini::kMaxFileBytes) {
        errno = EFBIG;
        return std::nullopt;
    }
    return ini::DropCarriageReturns(*bytes);
}

bool OnOneLine(std::string_view text) {
    return text.find_first_of("\r\n") == std::string_view::npos;
}

// The last text found fine for a counter, with what it was checked against (the engine's main text
// gives the names): the page follows the counter every 2 s, and a text unchanged since is not
// checked again. Compared whole, so any change is checked.
struct CheckedText {
    std::string text;
    std::string mainText;
    std::string section;
    std::string key;
};
std::mutex g_checkedMutex;
std::optional<CheckedText> g_checked;

// Why `text` is not to be taken for the counter [section] key: it would be read otherwise than a
// person reads it, or names the counter, or a key of the settings text, in another case only (a
// person reads it as that name, the rule does not: the key would be taken as missing and written
// again beside it). The check every reader and writer of the settings file makes.
std::optional<std::string> ProblemOfCounterText(std::string_view text, std::string_view section, std::string_view key) {
    std::string mainText = IniMainText();
    {
        const std::lock_guard lock(g_checkedMutex);
        if (g_checked && g_checked->text == text && g_checked->mainText == mainText && g_checked->section == section &&
            g_checked->key == key) {
            return std::nullopt;
        }
    }
    std::vector<std::pair<std::string, std::string>> names = ini::SectionKeys(mainText);
    names.emplace_back(section, key);
    std::optional<std::string> problem = ini::ProblemOfWrite(text, names);
    if (!problem) {
        const std::lock_guard lock(g_checkedMutex);
        g_checked = CheckedText{std::string(text), std::move(mainText), std::string(section), std::string(key)};
    }
    return problem;
}

}  // namespace

CounterResult AdvanceIniCounter(const std::filesystem::path& file, std::string_view section, std::string_view key,
                                std::string_view missing,
                                const std::function<bool(const std::string& read, std::string& next)>& advance) {
    CounterResult result;
    if (!ini::IsUsableKey(key) || !OnOneLine(section) || section.empty()) {
        result.error = EINVAL;
        return result;
    }
    const platform::FileLockHold lock(file);
    if (!lock.Held()) {
        result.error = ENOLCK;
        result.why = lock.Why();
        return result;
    }
    std::optional<std::string> text = TextNow(file);
    if (!text) {
        result.error = errno;
        return result;
    }
    if (std::optional<std::string> problem = ProblemOfCounterText(*text, section, key)) {
        result.error = EILSEQ;
        result.why = std::move(*problem);
        return result;
    }
    const std::optional<std::string_view> value = ini::FindValue(*text, section, key);
    result.inFile = value.has_value();
    result.read = value ? std::string(*value) : std::string(missing);
    std::string next;
    if (!advance(result.read, next)) {
        result.taking = CounterTaking::Refused;
        return result;
    }
    if (!OnOneLine(next)) {
        result.error = EINVAL;
        return result;
    }
    ini::SetValue(*text, section, key, next);
    ini::AddMissingKeys(*text, IniMainText());
    errno = 0;
    if (!platform::WriteFileAtomic(file, ini::ToCrLf(*text))) {
        result.error = errno != 0 ? errno : EIO;
        return result;
    }
    // The write held when the file, read again, gives the value back.
    const std::optional<std::string> back = TextNow(file);
    const std::optional<std::string_view> backValue = back ? ini::FindValue(*back, section, key) : std::nullopt;
    if (!backValue || *backValue != next) {
        result.error = back ? EIO : (errno != 0 ? errno : EIO);
        return result;
    }
    result.taking = CounterTaking::Written;
    result.written = std::move(next);
    return result;
}

std::optional<std::string> ReadIniCounter(const std::filesystem::path& file, std::string_view section,
                                          std::string_view key) {
    const std::optional<std::string> text = TextNow(file);
    if (!text || ProblemOfCounterText(*text, section, key)) return std::nullopt;
    const std::optional<std::string_view> value = ini::FindValue(*text, section, key);
    if (!value) return std::nullopt;
    return std::string(*value);
}

}  // namespace settings
