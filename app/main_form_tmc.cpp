// The flash clock and the TMC timing choice of the Main Page, and the TMC folder chooser.
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/main_form.h"
#include "app/settings_passes.h"
#include "app/tmc_sections.h"
#include "forms/dialog.h"
#include "forms/ui_port.h"
#include "platform/files.h"
#include "settings/records.h"
#include "settings/tmc_timing.h"
#include "transport/trace.h"

namespace {

namespace fs = std::filesystem;
// Caps the chooser: after sorting, any folders past the thirty-second are dropped, and the dialog
// height follows the count that is kept.
constexpr int kMaxTmcFolders = 32;

// Reads up to the first NUL or the end of the field, whichever comes first, so a field filled to
// its size with no terminator still gives a bounded name.
std::string TmcFolderName() {
    return std::string(AP_INIState.TMCFolder, BoundedStrLen(AP_INIState.TMCFolder, sizeof AP_INIState.TMCFolder));
}

}  // namespace

void TMainForm::ClockComboBoxChange(QObject*) {
    auto* clock = Control<QComboBox>("ClockComboBox");
    auto* tmc = Control<QComboBox>("TMCComboBox");
    if (clock == nullptr || tmc == nullptr) return;
    const int item = clock->currentIndex();
    // Only items 1 to 5 map through ClockOfItem; item 0, or -1 when nothing is selected, gives 33.
    AP_INIState.Clock = item >= 1 && item <= 5 ? app::ClockOfItem(item) : 33;
    tmc->clear();
    for (const std::string& s : app::TmcSectionsOf(app::TmcText(m_sBestTmcFile), AP_FlashSet.ucFlashInterface,
                                                   AP_INIState.Clock)) {
        tmc->addItem(QString::fromStdString(s));
    }
    // An empty section list leaves no current item (-1), so the handler called next sees no item.
    tmc->setCurrentIndex(tmc->count() > 0 ? 0 : -1);
    // Called directly so the profile note and the timing read follow the refilled list.
    TMCComboBoxChange(tmc);
    ChangeGlobalParameter();
    CheckFWBin(0);
}

void TMainForm::TMCComboBoxChange(QObject*) {
    auto* tmc = Control<QComboBox>("TMCComboBox");
    if (tmc == nullptr) return;
    TraceOut("######### - TMCComboBox->ItemIndex is %d\n", tmc->currentIndex());
    // The first section always means profile 0.
    if (tmc->currentIndex() == 0) AP_FwSet.SetFeatureSettingProfile = 0;
    const std::string note = app::TmcNote(app::TmcText(m_sBestTmcFile), tmc->currentText().toStdString());
    if (auto* edit = Control<QLineEdit>("TMCProfileEdit")) {
        edit->setText(QString::fromStdString(note));
        edit->setToolTip(QString::fromStdString(note));
        edit->setCursorPosition(0);
    }
    // A nonzero result returns at once; only a zero result reaches the box and the fall-back.
    if (ReadBestTMCIni(m_sBestTmcFile.c_str()) != 0) return;
    forms::Ui().ShowMessage(app::TimingSectionName(AP_FlashSet.ucFlashInterface, AP_INIState.Clock,
                                                   AP_FwSet.SetFeatureSettingProfile) +
                            " can't be found!\r\n Reset to default setting.");
    // The fall-back runs once per change: when its own section is missing too, the clock stays 200.
    if (m_bTmcFallback) return;
    // The flag is set before re-entering ClockComboBoxChange, which calls this handler again; if
    // that pass also misses, it shows its box and returns here instead of recursing without end.
    m_bTmcFallback = true;
    AP_INIState.Clock = 200;
    if (auto* clock = Control<QComboBox>("ClockComboBox")) clock->setCurrentIndex(2);
    AP_FwSet.SetFeatureSettingProfile = 0;
    tmc->setCurrentIndex(tmc->count() > 0 ? 0 : -1);
    ClockComboBoxChange(this);
    m_bTmcFallback = false;
}

void TMainForm::BuildTmcFolderChooser() {
    std::vector<std::string> folders;
    std::error_code ec;
    // The error_code overloads make a missing or unreadable TMC folder a trace line and an empty
    // chooser rather than an exception.
    fs::directory_iterator it(platform::ProgramFolder() / "TMC", ec);
    if (ec) {
        TraceOut("######### - Error 1 - FindFirstFile\n");
    } else {
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            std::error_code dirError;
            // An entry whose type cannot be read is skipped, like a plain file.
            if (!it->is_directory(dirError)) continue;
            folders.push_back(it->path().filename().string());
        }
        if (ec) TraceOut("######### - Error 2 - FindFirstFile\n");
    }
    // Sorting before the cap keeps the first 32 names in order.
    std::sort(folders.begin(), folders.end());
    if (static_cast<int>(folders.size()) > kMaxTmcFolders) folders.resize(kMaxTmcFolders);
    TMCFolderForm = new forms::Dialog(this, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                                          Qt::WindowCloseButtonHint);
    TMCFolderForm->setObjectName("TMCFolderForm");
    TMCFolderForm->setWindowTitle("Select TMC folder");
    // Each button takes 20 pixels, plus 50 for the frame; for example, 3 folders give a height of
    // 110.
    TMCFolderForm->setFixedSize(250, 20 * static_cast<int>(folders.size()) + 50);
    TMCFolderForm->setModal(true);
    const std::string current = TmcFolderName();
    for (std::size_t i = 0; i < folders.size(); ++i) {
        TraceOut("######### - %s <DIR>\n", folders[i].c_str());
        auto* button = new QRadioButton(QString::fromStdString(folders[i]), TMCFolderForm);
        button->setObjectName(QString("TMCFolderRadioButton%1").arg(i));
        button->setGeometry(10, 20 * static_cast<int>(i) + 10, 220, 20);
        // Only a button whose caption equals the stored folder starts checked; if the stored
        // folder is absent, none is.
        button->setChecked(folders[i] == current);
        // The button is passed as the sender, so the handler can cast it back and read its
        // caption.
        connect(button, &QRadioButton::clicked, this, [this, button] { TMCFolderRadioButtonClick(button); });
        TMCFolderRadioButton.push_back(button);
        // i + 1 equals 32 only on the last button the cap allows, so the trace marks a full
        // chooser.
        if (i + 1 == static_cast<std::size_t>(kMaxTmcFolders)) {
            TraceOut("######### - Number of TMC folder is meet 32(Maximun)!\n");
        }
    }
    // The dialog is built hidden; SelectTMCfolderClick shows it modally.
    TMCFolderForm->hide();
}

void TMainForm::SelectTMCfolderClick(QObject*) {
    // Nothing opens until BuildTmcFolderChooser has created the dialog.
    if (TMCFolderForm == nullptr) return;
    GeneralFormShow(TMCFolderForm);
    TMCFolderForm->exec();
}

void TMainForm::TMCFolderRadioButtonClick(QObject* sender) {
    auto* button = qobject_cast<QAbstractButton*>(sender);
    if (button == nullptr) return;
    // The refill below would put back what was typed and not yet copied: the pages are copied
    // first. A copy that stops leaves the folder as it was, its button checked again.
    if (!CopyPagesBeforeRefill()) {
        const std::string current = TmcFolderName();
        // The radio group has already moved to the clicked button, so the button matching the
        // stored name is checked back.
        for (QAbstractButton* other : TMCFolderRadioButton) {
            if (other->text().toStdString() == current) other->setChecked(true);
        }
        return;
    }
    const std::string caption = button->text().toStdString();
    std::memset(AP_INIState.TMCFolder, 0, sizeof AP_INIState.TMCFolder);
    // The field is zeroed, then at most its size minus one bytes are copied, so it stays
    // NUL-terminated and a longer caption is cut.
    std::memcpy(AP_INIState.TMCFolder, caption.data(), std::min(caption.size(), sizeof AP_INIState.TMCFolder - 1));
    TraceOut("######### - RadioButton->Caption is %s\n", caption.c_str());
    TraceOut("######### - AP_INIState.TMCFolder is %s\n", AP_INIState.TMCFolder);
    ChangeGlobalParameter();
    UpdateStruct2UI();
}
