// The serial-number counter of the settings file: its one writer (StepSerialCounter), through which
// START takes a run's numbers from the file as it is then and a save writes a number the operator
// typed, and the Main Page's number following the file.
#include <QEvent>
#include <QLineEdit>
#include <algorithm>
#include <cerrno>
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

TMainForm::CounterStep TMainForm::StepSerialCounter(std::size_t count, const std::optional<std::string>& askedOver,
                                                    std::vector<std::string>* serials) {
    // The page's number is the counter unless the operator typed another since the file was last read
    // or written: then the typed one is what is written (a save) or where the run starts (START). The
    // file's number padded to the serial number's length, as the page shows it, is not a typed one.
    const std::string shown = FieldText(AP_INIState.SerialNum, sizeof AP_INIState.SerialNum);
    const std::string known = *SerialNumberLastKnown();
    const bool typed = TypedOver(shown, known);
    const std::uint8_t mode = AP_INIState.SNInputMode;
    const auto same = [](const std::string& a, const std::string& b) {
        return FittedSerialNumber(AP_INIState, a) == FittedSerialNumber(AP_INIState, b);
    };
    CounterStep step;
    step.typed = typed;
    step.taken = settings::AdvanceIniCounter(
        m_sIniFile, "DeviceSetting", "SerialNum", "", [&](const std::string& read, std::string& next) {
            // A file that is not there is written whole, its counter from the page's number. On a file
            // that is there, a number is written only over a counter it holds now: the one this program
            // last knew, when the number is the operator's (or the one the operator confirmed a number
            // typed below it over); START advances the file's own counter, whoever moved it.
            const bool there = FileThere(m_sIniFile);
            if (there && read.empty()) {
                step.refusal = CounterRefusal::NoCounter;
                return false;
            }
            const std::string inFile = there ? read : shown;
            if (typed && there && !same(inFile, known)) {
                step.refusal = CounterRefusal::Moved;
                return false;
            }
            if (typed && there && app::SerialNumberBelow(shown, inFile, mode) &&
                !(askedOver && same(*askedOver, inFile))) {
                step.refusal = CounterRefusal::Below;
                return false;
            }
            const std::string first = typed ? shown : FittedSerialNumber(AP_INIState, inFile);
            if (count == 0) {  // a save of the number typed on the page
                next = first;
                return true;
            }
            app::SerialNumbers numbers = app::TakeSerialNumbers(first, mode, count);
            step.refusal = CounterRefusal::Unusable;
            if (!numbers.problem.empty()) {
                step.problem = "The serial number counter SerialNum=" + first + " in " + m_sIniFile +
                               " cannot be used: " + numbers.problem + ".";
                return false;
            }
            // The lengths were checked with the page's number; the file's is checked as well.
            if (const auto length = app::SerialNumberLengthProblem(first)) {
                step.problem = *length;
                return false;
            }
            step.refusal = CounterRefusal::None;
            if (serials != nullptr) *serials = std::move(numbers.numbers);
            // A run the operator started below the counter does not take the counter back with it.
            next = typed && there && app::SerialNumberBelow(numbers.next, inFile, mode) ? inFile : numbers.next;
            return true;
        });
    if (step.taken.taking == settings::CounterTaking::Written) ShowSerialNumber(step.taken.written);
    return step;
}

std::string TMainForm::CounterRefusalText(const CounterStep& step) const {
    const std::string shown = FieldText(AP_INIState.SerialNum, sizeof AP_INIState.SerialNum);
    const std::string known = *SerialNumberLastKnown();
    const std::string& inFile = step.taken.read;
    switch (step.refusal) {
        case CounterRefusal::NoCounter:
            return CounterInText() ? "The settings file " + m_sIniFile +
                                         " holds no serial number counter SerialNum now: its line was taken out or "
                                         "emptied since it was read (it held " +
                                         known +
                                         " then, and another station may have taken numbers since).\nPut the counter "
                                         "back into the file: no serial number is taken or written until then."
                                   : "The settings file " + m_sIniFile +
                                         " holds no serial number counter SerialNum: START does not make one up.\nPut "
                                         "SerialNum into the file: no serial number is taken or written until then.";
        case CounterRefusal::Moved:
            return "The serial number counter SerialNum in " + m_sIniFile + " moved from " + known + " to " + inFile +
                   " since the number " + shown +
                   " was typed on the page: another station or an edit took numbers meanwhile, and " + shown +
                   " may be one of them.\nThe file keeps " + inFile + ".";
        case CounterRefusal::Below:
            return "The serial number counter SerialNum in " + m_sIniFile + " holds " + inFile + ", above the number " +
                   shown + " typed on the page, which may have been burnt already.";
        case CounterRefusal::Unusable:
            return step.problem;
        case CounterRefusal::None:
            break;
    }
    return {};
}

bool TMainForm::ReserveSerialNumbers(std::size_t count, std::vector<std::string>& serials) {
    const std::string shown = FieldText(AP_INIState.SerialNum, sizeof AP_INIState.SerialNum);
    const std::string known = *SerialNumberLastKnown();
    // A typed number below the counter the file holds may be one a run burnt already: the operator
    // says first whether the run starts from it. No box is waited for under the file's lock: the file
    // is read for the question, and the step checks it still holds the counter asked about.
    std::optional<std::string> askedOver;
    if (TypedOver(shown, known)) {
        const std::optional<std::string> inFile = settings::ReadIniCounter(m_sIniFile, "DeviceSetting", "SerialNum");
        if (inFile && FittedSerialNumber(AP_INIState, *inFile) == FittedSerialNumber(AP_INIState, known) &&
            app::SerialNumberBelow(shown, *inFile, AP_INIState.SNInputMode)) {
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
    const CounterStep step = StepSerialCounter(count, askedOver, &serials);
    const settings::CounterResult& taken = step.taken;
    if (taken.taking == settings::CounterTaking::Written) {
        TraceOut("######### - SerialNum %s to %s reserved in %s\n", serials.front().c_str(), serials.back().c_str(),
                 m_sIniFile.c_str());
        return true;
    }
    const std::string untouched = "\nSTART is refused: no drive was touched and no serial number was used.";
    if (taken.taking == settings::CounterTaking::Refused) {
        TraceOut("######### - SerialNum %s in %s refused\n", taken.read.c_str(), m_sIniFile.c_str());
        // The operator sees the counter the file holds; a number typed on the page stays, unless the file
        // moved since it was typed (it is not kept to be written back at the close).
        const bool moved = step.refusal == CounterRefusal::Moved || step.refusal == CounterRefusal::Below;
        std::string text = CounterRefusalText(step);  // of the page's number, before it shows the file's
        if (moved) text += "\nThe page shows the file's number now: START goes on from it.";
        if ((!step.typed || moved) && step.refusal != CounterRefusal::NoCounter && taken.inFile &&
            !taken.read.empty())
            ShowSerialNumber(taken.read);
        forms::Ui().ErrorBox(text + untouched);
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

bool TMainForm::SaveTypedSerialNumber(std::string& before, std::string* refused) {
    const std::string shown = FieldText(AP_INIState.SerialNum, sizeof AP_INIState.SerialNum);
    if (!TypedOver(shown, *SerialNumberLastKnown())) return true;  // the counter is the file's to keep
    const CounterStep step = StepSerialCounter(0, std::nullopt, nullptr);
    if (step.taken.taking == settings::CounterTaking::Written) {
        // The file holds it now (a missing file was written whole with it): it is the counter last known.
        settings::ini::SetValue(before, "DeviceSetting", "SerialNum", step.taken.written);
        return true;
    }
    if (step.taken.taking == settings::CounterTaking::NotTaken) {
        // The same reasons keep the other settings from the file: one box says it (the caller's).
        if (refused != nullptr) *refused = step.taken.why;
        errno = step.taken.error != 0 ? step.taken.error : EIO;
        return false;
    }
    TraceOut("######### - SerialNum %s typed on the page is not written to %s\n", shown.c_str(), m_sIniFile.c_str());
    std::string why = CounterRefusalText(step);
    if (step.refusal == CounterRefusal::Below) {
        why += " The file keeps " + step.taken.read +
               ": the runs after the typed number would burn numbers that may have been burnt already. START asks "
               "before it uses a number typed below the counter.";
    }
    forms::Ui().ErrorBox("The serial number typed on the page, " + shown + ", was not written to " + m_sIniFile +
                         ".\n" + why);
    return true;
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
