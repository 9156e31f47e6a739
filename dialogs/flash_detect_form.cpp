/*
 * Shows the flash types an auto-detection matched and applies the chosen one to the main window.
 * FormShow fills the vendor and channel/bank fields and the list from FlashDetectLines, and keeps
 * those lines in lines_ so a row maps back to its candidate. Clicking a row previews that
 * candidate's vendor both here and in the main window's vendor combo box. Every close passes
 * through done, which runs FormClose to store the candidate's flash-type index and refresh the
 * main window's flash selection.
 */
#include "dialogs/flash_detect_form.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>

#include "app/main_form.h"
#include "dialogs/dialog_common.h"
#include "forms/controls.h"
#include "forms/ui_port.h"
#include "settings/flash_list.h"
#include "settings/records.h"

TFlashDetectInfoForm::TFlashDetectInfoForm(TMainForm* main, QWidget* parent) : forms::Dialog(parent), main_(main) {
    setObjectName("FlashDetectInfoForm");
    setWindowTitle("Flash Auto Detect Result");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    setFixedSize(504, 292);
    QFont arial("Arial");
    setFont(arial);
    VendorLabeledEdit = new forms::LabeledEdit(this);
    VendorLabeledEdit->setObjectName("VendorLabeledEdit");
    VendorLabeledEdit->SetCaption("Vendor");
    VendorLabeledEdit->setGeometry(16, 24, 225, 22);
    VendorLabeledEdit->setReadOnly(true);
    ChannelBankLabeledEdit = new forms::LabeledEdit(this);
    ChannelBankLabeledEdit->setObjectName("ChannelBankLabeledEdit");
    ChannelBankLabeledEdit->SetCaption("Channel / Bank");
    ChannelBankLabeledEdit->setGeometry(264, 24, 225, 22);
    ChannelBankLabeledEdit->setReadOnly(true);
    FlashTypeListBox = new QListWidget(this);
    FlashTypeListBox->setObjectName("FlashTypeListBox");
    FlashTypeListBox->setGeometry(16, 56, 473, 185);
    CloseButton = new QPushButton("Close", this);
    CloseButton->setObjectName("CloseButton");
    CloseButton->setGeometry(207, 252, 90, 28);
    connect(FlashTypeListBox, &QListWidget::itemClicked, this, [this] { FlashTypeListBoxClick(FlashTypeListBox); });
    connect(CloseButton, &QPushButton::clicked, this, [this] { CloseButtonClick(CloseButton); });
    dialogs::CentreOnScreen(*this);
}

TFlashDetectInfoForm::~TFlashDetectInfoForm() {
    app::UnregisterIfCurrent<app::FlashDetectInfoWindow, app::RegisterFlashDetectInfoWindow>(this);
}

void TFlashDetectInfoForm::ShowModal() {
    exec();
}

void TFlashDetectInfoForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow(this);
}

void TFlashDetectInfoForm::FormShow(QObject*) {
    // With no main window or no combo box, the vendor text is built from index -1.
    auto* vendor = main_ != nullptr ? main_->Control<QComboBox>("FlashVendorComboBox") : nullptr;
    VendorLabeledEdit->setText(
        QString::fromStdString(dialogs::FlashVendorText(vendor != nullptr ? vendor->currentIndex() : -1)));
    ChannelBankLabeledEdit->setText(
        QString::fromStdString(dialogs::ChannelBankText(AP_INIState.Channel, AP_INIState.Bank)));
    FlashTypeListBox->clear();
    lines_ = dialogs::FlashDetectLines();
    for (const dialogs::FlashDetectLine& line : lines_) FlashTypeListBox->addItem(QString::fromStdString(line.text));
    // Preselecting the first row means that closing without a click still applies the first
    // candidate.
    if (!lines_.empty()) FlashTypeListBox->setCurrentRow(0);
}

void TFlashDetectInfoForm::FlashTypeListBoxClick(QObject*) {
    const int row = FlashTypeListBox->currentRow();
    if (row < 0 || row >= static_cast<int>(lines_.size())) return;
    // The vendor comes from the candidate the row stands for, not from the row number itself.
    const int vendor = g_FlashCandVendor[lines_[row].candidate];
    if (main_ != nullptr) {
        if (auto* combo = main_->Control<QComboBox>("FlashVendorComboBox")) combo->setCurrentIndex(vendor);
    }
    VendorLabeledEdit->setText(QString::fromStdString(dialogs::FlashVendorText(vendor)));
}

void TFlashDetectInfoForm::CloseButtonClick(QObject*) {
    close();
}

void TFlashDetectInfoForm::done(int result) {
    // Close, the title-bar button and Escape all reach done, so FormClose runs on every close. A
    // refusal message still lets the dialog close.
    FormClose(this);
    QDialog::done(result);
}

void TFlashDetectInfoForm::FormClose(QObject*) {
    // An empty detection list closes without touching any setting.
    if (lines_.empty()) return;
    const int row = FlashTypeListBox->currentRow();
    // A row that is not selected is refused too, and g_FlashTypeIndex keeps its old value.
    if (row < 0 || row >= static_cast<int>(lines_.size()) || FlashTypeListBox->selectedItems().isEmpty()) {
        forms::Ui().ShowMessage("Please choose one flash type");
        return;
    }
    const int candidate = lines_[row].candidate;
    g_FlashTypeIndex = g_FlashCandIndex[candidate];
    if (main_ == nullptr) return;
    auto* combo = main_->Control<QComboBox>("FlashVendorComboBox");
    // The combo is set first, then UpdateFlashList and FlashInfoChange run in that order.
    // FlashInfoChange gets the combo as sender, which is null when the combo was not found.
    if (combo != nullptr) combo->setCurrentIndex(g_FlashCandVendor[candidate]);
    main_->UpdateFlashList(nullptr);
    main_->FlashInfoChange(combo);
}
