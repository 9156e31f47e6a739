// TBarcodeInputBoxForm: one drive's serial number, typed or scanned, stored on OK or Enter into the
// port's two destinations (g_PortDevInfo[port].sBurnedSerialNum, gJMGlobal.sBurnedSerialNum[port]).
// Closed any other way (Escape, the window's close) it empties both: the drive has no number then,
// never one from before, and a run refuses it. Created at start-up, shown modally by the main
// window after it sets m_nPort and m_nDeviceNum.
#pragma once

#include <string>

#include "app/dialog_slots.h"
#include "forms/dialog.h"

class QLabel;
class QPushButton;
namespace forms {
class LabeledEdit;
}

namespace dialogs {
// At most 20 characters reach the destinations, each outside ASCII as "?", always terminated.
// A port outside the records stores nothing.
void StoreBurnedSerialNumber(int port, const std::string& text);
}  // namespace dialogs

class TBarcodeInputBoxForm : public forms::Dialog, public app::BarcodeInputBox {
    Q_OBJECT
  public:
    explicit TBarcodeInputBoxForm(QWidget* parent = nullptr);
    ~TBarcodeInputBoxForm() override;

    void ShowModal() override;
    void FormShow(QObject* sender);
    // Also run by Enter in the edit.
    void OKButtonClick(QObject* sender);
    // Escape and the window's close: the port's number emptied.
    void reject() override;

    QLabel* DeviceLabel = nullptr;
    forms::LabeledEdit* BarcodeInputBoxLabeledEdit1 = nullptr;
    QPushButton* OKButton = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
};
