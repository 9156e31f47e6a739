// The serial-number counter of the settings file: START's one reservation of a run's numbers, taken
// from the file as it is then, and the Main Page's number following the file.
#include <QEvent>
#include <QLineEdit>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/main_form.h"
#include "app/mp_serial.h"
#include "app/run_settings_check.h"
#include "app/run_text.h"
#include "forms/ui_port.h"
#include "settings/flash_param.h"
#include "settings/ini_all.h"
#include "settings/ini_counter.h"
#include "settings/ini_engine.h"
#include "settings/ini_sections.h"
#include "settings/ini_text.h"
#include "settings/records.h"
#include "transport/trace.h"

namespace {

std::string FieldText(const char* text, std::size_t size) {
    return std::string(text, BoundedStrLen(text, size));
}

void PutSerialNum(const std::string& number) {
    std::memset(AP_INIState.SerialNum, 0, sizeof AP_INIState.SerialNum);
    std::memcpy(AP_INIState.SerialNum, number.data(), std::min(number.size(), sizeof AP_INIState.SerialNum - 1));
}

// Whether the settings text the program last read or wrote holds a counter (a value, not an empty one).
bool CounterInText() {
    const auto value = settings::ini::FindValue(IniMainText(), "DeviceSetting", "SerialNum");
    return value && !value->empty();
}

// Whether the page's number `onPage` is one the operator typed: neither the counter last known nor that
// counter as the page pads it.
bool TypedOver(const std::string& onPage, const std::optional<std::string>& known) {
    return known && onPage != *known && onPage != FittedSerialNumber(AP_INIState, *known);
}

bool FileThere(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

}  // namespace

std::optional<std::string> TMainForm::SerialNumberLastKnown() const {
    const std::string text = IniMainText();
    const auto value = settings::ini::FindValue(text, "DeviceSetting", "SerialNum");
    // A text without the counter (the file held none when it was read) gave the records the built-in
    // value: that is the number the page was given, and one typed over it is the operator's.
    if (!value) return std::string(kSerialNumDefault);
    return std::string(*value);
}

void TMainForm::ShowSerialNumber(const std::string& number) {
    // The page and the records show it padded to the serial number's length, as a load does.
    const std::string shown = FittedSerialNumber(AP_INIState, number);
    PutSerialNum(shown);
    // The settings text the close compares the records with knows the file holds this number.
    IniSetString("DeviceSetting", "SerialNum", number.c_str(), m_sIniFile.c_str());
    if (auto* edit = Control<QLineEdit>("SerialNumberEdit"))
        edit->setText(QString::fromLatin1(shown.data(), static_cast<qsizetype>(shown.size())));
}

bool TMainForm::ReserveSerialNumbers(std::size_t count, std::vector<std::string>& serials) {
    // The page's number is the counter unless the operator typed another since the file was last read
    // or written: then the typed one is where the run starts. The file's number padded to the serial
    // number's length, as the page shows it, is not a typed one.
    const std::string shown = FieldText(AP_INIState.SerialNum, sizeof AP_INIState.SerialNum);
    const std::optional<std::string> known = SerialNumberLastKnown();
    const bool typed = TypedOver(shown, known);
    const bool counterInText = CounterInText();
    const std::uint8_t mode = AP_INIState.SNInputMode;
    // A typed number below the counter the file holds may be one a run burnt already: the operator
    // says first whether the run starts from it. No box is waited for under the file's lock: the file
    // is read for the question, and the locked step below checks it still holds the counter asked
    // about.
    std::optional<std::string> askedOver;
    if (typed) {
        const std::optional<std::string> inFile = settings::ReadIniCounter(m_sIniFile, "DeviceSetting", "SerialNum");
        if (inFile && FittedSerialNumber(AP_INIState, *inFile) == FittedSerialNumber(AP_INIState, *known) &&
            app::SerialNumberBelow(shown, *inFile, mode)) {
            const bool yes = forms::Ui().AskYesNo(
                "YES/NO", "The serial number typed on the page, " + shown +
                              ", is below the serial number counter SerialNum=" + *inFile + " in " + m_sIniFile +
                              ": the numbers from " + shown + " to just below " + *inFile +
                              " may have been burnt already, by this station or another.\nStart from " + shown +
                              "? The counter stays at " + *inFile + " for the runs after it.");
            if (!yes) {
                TraceOut("######### - SerialNum %s typed below %s in %s: START not confirmed\n", shown.c_str(),
                         inFile->c_str(), m_sIniFile.c_str());
                return false;
            }
            TraceOut("######### - SerialNum %s typed below %s in %s: START confirmed\n", shown.c_str(), inFile->c_str(),
                     m_sIniFile.c_str());
            // The box served events: a run called off meanwhile takes no number.
            if (RunCalledOff()) {
                TraceOut("######### - Stopped while START asked about the serial number: no run\n");
                return false;
            }
            askedOver = *inFile;
        }
    }
    std::string problem;
    bool moved = false;
    bool lost = false;
    const settings::CounterResult taken = settings::AdvanceIniCounter(
        m_sIniFile, "DeviceSetting", "SerialNum", "", [&](const std::string& read, std::string& next) {
            // A file that is not there goes on from the page's number (it is written whole). A file that is
            // there without a counter (or with an empty one) takes no number from what this program last
            // read of it (that may be behind another station's START), nor from the built-in value the
            // records took for it: only from a number the operator typed, when it never had one since read.
            const bool absent = read.empty();
            if (absent && FileThere(m_sIniFile) && (counterInText || !typed)) {
                lost = true;
                problem = counterInText
                              ? "The settings file " + m_sIniFile +
                                    " holds no serial number counter SerialNum now: its line was taken out or emptied "
                                    "since it was read (it held " +
                                    *known +
                                    " then, and another station may have taken numbers since).\nPut the counter back "
                                    "into the file: START takes no serial number until then."
                              : "The settings file " + m_sIniFile +
                                    " holds no serial number counter SerialNum: START does not make one up.\nType the "
                                    "first serial number on the Device Setting page, or put SerialNum into the file.";
                return false;
            }
            const std::string inFile = absent ? shown : read;
            // A number typed while another program took numbers from the file may be one it burnt: the
            // operator looks again first.
            if (typed && !absent &&
                FittedSerialNumber(AP_INIState, inFile) != FittedSerialNumber(AP_INIState, *known)) {
                moved = true;
                problem = "The serial number counter SerialNum in " + m_sIniFile + " moved from " + *known + " to " +
                          inFile + " since the number " + shown +
                          " was typed on the page: another station or an edit took numbers meanwhile, and " + shown +
                          " may be one of them.\nThe page shows the file's number now: START goes on from it.";
                return false;
            }
            // A typed number below the counter is used only over the counter the operator confirmed it for.
            if (typed && app::SerialNumberBelow(shown, inFile, mode) &&
                (!askedOver ||
                 FittedSerialNumber(AP_INIState, *askedOver) != FittedSerialNumber(AP_INIState, inFile))) {
                moved = true;
                problem = "The serial number counter SerialNum in " + m_sIniFile + " holds " + inFile +
                          ", above the number " + shown + " typed on the page, which may have been burnt already." +
                          "\nThe page shows the file's number now: START goes on from it.";
                return false;
            }
            const std::string first = typed ? shown : FittedSerialNumber(AP_INIState, inFile);
            app::SerialNumbers numbers = app::TakeSerialNumbers(first, mode, count);
            if (!numbers.problem.empty()) {
                problem = "The serial number counter SerialNum=" + first + " in " + m_sIniFile +
                          " cannot be used: " + numbers.problem + ".";
                return false;
            }
            // The lengths were checked with the page's number; the file's is checked as well.
            if (const auto length = app::SerialNumberLengthProblem(first)) {
                problem = *length;
                return false;
            }
            serials = std::move(numbers.numbers);
            // A run the operator started below the counter does not take the counter back with it.
            next = typed && !absent && app::SerialNumberBelow(numbers.next, inFile, mode) ? inFile : numbers.next;
            return true;
        });
    if (taken.taking == settings::CounterTaking::Written) {
        TraceOut("######### - SerialNum %s to %s reserved in %s\n", serials.front().c_str(), serials.back().c_str(),
                 m_sIniFile.c_str());
        ShowSerialNumber(taken.written);
        return true;
    }
    const std::string untouched = "\nSTART is refused: no drive was touched and no serial number was used.";
    if (taken.taking == settings::CounterTaking::Refused) {
        TraceOut("######### - SerialNum %s in %s refused\n", taken.read.c_str(), m_sIniFile.c_str());
        // The operator sees the counter the file holds; a number typed on the page stays, unless the file
        // moved since it was typed (it is not kept to be written back at the close).
        if ((!typed || moved) && !lost && taken.inFile && !taken.read.empty()) ShowSerialNumber(taken.read);
        forms::Ui().ErrorBox(problem + untouched);
        return false;
    }
    TraceOut("######### - SerialNum cannot be reserved in %s\n", m_sIniFile.c_str());
    const std::string why = !taken.why.empty()
                                ? "The settings file cannot be written: " + m_sIniFile + " (" + taken.why + ")."
                                : app::CannotWriteText("The settings file", m_sIniFile, taken.error);
    forms::Ui().ErrorBox(why +
                         "\nSTART needs it for the next serial number: no drive was touched and no serial "
                         "number was used.");
    return false;
}

std::optional<std::string> TMainForm::TypedSerialNumberBelowTheFile(const std::string& path) const {
    const std::string shown = FieldText(AP_INIState.SerialNum, sizeof AP_INIState.SerialNum);
    const std::optional<std::string> known = SerialNumberLastKnown();
    if (!TypedOver(shown, known)) return std::nullopt;
    const std::optional<std::string> inFile = settings::ReadIniCounter(path, "DeviceSetting", "SerialNum");
    if (!inFile || FittedSerialNumber(AP_INIState, *inFile) != FittedSerialNumber(AP_INIState, *known)) {
        return std::nullopt;  // none, or moved: SaveChangedKeys keeps the file's, TellSerialNumberNotWritten says so
    }
    if (!app::SerialNumberBelow(shown, *inFile, AP_INIState.SNInputMode)) return std::nullopt;
    return inFile;
}

void TMainForm::TellSerialNumberNotWritten(const std::string& path) {
    const std::string shown = FieldText(AP_INIState.SerialNum, sizeof AP_INIState.SerialNum);
    const std::optional<std::string> known = SerialNumberLastKnown();
    // Written, unchanged, or only padded as the page shows the file's number: nothing to tell.
    if (!TypedOver(shown, known)) return;
    const std::optional<std::string> inFile = settings::ReadIniCounter(path, "DeviceSetting", "SerialNum");
    if ((!inFile || inFile->empty()) && CounterInText()) {
        forms::Ui().ErrorBox("The serial number typed on the page, " + shown + ", was not written to " + path +
                             ": the file holds no counter SerialNum now (its line was taken out or emptied since "
                             "it was read, when it held " +
                             *known + "). Put the counter back into the file.");
        return;
    }
    if (!inFile || *inFile == *known) return;
    forms::Ui().ErrorBox("The serial number typed on the page, " + shown + ", was not written to " + path +
                         ": its counter SerialNum moved from " + *known + " to " + *inFile +
                         " since it was read (another station or an edit took numbers). The file keeps " + *inFile +
                         ".");
}

void TMainForm::FollowSerialNumber() {
    if (m_bRunning != 0) return;
    const std::optional<std::string> known = SerialNumberLastKnown();
    auto* edit = Control<QLineEdit>("SerialNumberEdit");
    if (edit == nullptr) return;
    const std::string onPage = edit->text().toStdString();
    // With nothing known of the file's counter (it held none when it was read), the page's number is
    // no typed one, as START takes it: the page follows a counter the file got since.
    if (TypedOver(onPage, known)) {
        return;  // the operator's number stays
    }
    const std::optional<std::string> inFile = settings::ReadIniCounter(m_sIniFile, "DeviceSetting", "SerialNum");
    if (!inFile || inFile->empty() || inFile == known) return;  // an emptied counter is none to show
    TraceOut("######### - SerialNum %s in %s, shown\n", inFile->c_str(), m_sIniFile.c_str());
    ShowSerialNumber(*inFile);
}

void TMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) FollowSerialNumber();
}
