/*
 * Shows a modal grid with one frame per channel and CE, and one check box per LUN inside each
 * frame, and copies the ticks between the grid and the shared gLunStatus record. The constructor
 * builds every frame, label and box at the start, hidden, and stores them in the Panel, Label and
 * CheckBox arrays indexed [ch][ce][lun]. A show the program asks for sizes the form from ChNum and
 * CeNum, reveals the frames whose ChCeSelect entry is set and ticks boxes from LunSelect. Closing
 * through done copies the ticks back into LunSelect.
 */
#include "dialogs/lun_select_form.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QShowEvent>
#include <algorithm>

#include "dialogs/dialog_common.h"
#include "transport/trace.h"

namespace dialogs {

// std::clamp keeps the result from 0 to limit, so LunLimit(-1, 4) gives 0 and LunLimit(9, 8) gives
// 8. The limit must not be negative, as clamp needs low <= high.
int LunLimit(int value, int limit) {
    return std::clamp(value, 0, limit);
}

LunFormSize LunSelectFormSize(int chNum, int ceNum) {
    // Each channel column takes 120 pixels, the same pitch the constructor places panels on, plus
    // 20 in all; each CE row takes 60, plus 60. E.g. ChNum 3, CeNum 2 gives 3*120+20 = 380 wide
    // and 2*60+60 = 180 high; counts of 0 give 20 by 60.
    return {LunLimit(chNum, app::kLunChannels) * 120 + 20, LunLimit(ceNum, app::kLunCes) * 60 + 60};
}

}  // namespace dialogs

TLunSelectForm::TLunSelectForm(QWidget* parent) : forms::Dialog(parent) {
    setObjectName("LunSelectForm");
    setWindowTitle("LunSelectForm");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint);
    for (int ch = 0; ch < app::kLunChannels; ++ch) {
        for (int ce = 0; ce < app::kLunCes; ++ce) {
            // The name suffix joins the channel and CE digits, so channel 1, CE 2 gives Panel12,
            // Label12 and, for LUN 0, CheckBox120.
            const QString cell = QString::number(ch) + QString::number(ce);
            auto* panel = new QFrame(this);
            panel->setObjectName("Panel" + cell);
            panel->setFrameShape(QFrame::Panel);
            panel->setFrameShadow(QFrame::Raised);
            // Cells sit on a 120 by 60 pitch offset by 10, so each 100 by 50 panel leaves gaps of
            // 20 and 10; channel 2, CE 1 lands at (250, 70).
            panel->setGeometry(ch * 120 + 10, ce * 60 + 10, 100, 50);
            panel->hide();
            Panel[ch][ce] = panel;
            auto* label = new QLabel(QString("Ch %1/Ce %2").arg(ch).arg(ce), panel);
            label->setObjectName("Label" + cell);
            label->move(15, 5);
            Label[ch][ce] = label;
            for (int lun = 0; lun < app::kLunLuns; ++lun) {
                auto* box = new QCheckBox(panel);
                box->setObjectName("CheckBox" + cell + QString::number(lun));
                box->setGeometry(lun * 20 + 15, 25, 17, 17);
                box->hide();
                CheckBox[ch][ce][lun] = box;
            }
        }
    }
    // Until the first show the form has the size for zero channels and CEs, 20 by 60; FormShow
    // replaces it.
    setFixedSize(dialogs::LunSelectFormSize(0, 0).width, dialogs::LunSelectFormSize(0, 0).height);
}

TLunSelectForm::~TLunSelectForm() {
    app::UnregisterIfCurrent<app::LunSelectWindow, app::RegisterLunSelectWindow>(this);
}

void TLunSelectForm::ShowModal() {
    exec();
}

void TLunSelectForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only a show the program asked for (show or exec) reloads the grid; a spontaneous show from
    // the window system, such as a restore after minimizing, keeps the user's ticks.
    if (!event->spontaneous()) FormShow(this);
}

void TLunSelectForm::FormShow(QObject*) {
    const dialogs::LunFormSize size = dialogs::LunSelectFormSize(gLunStatus.ChNum, gLunStatus.CeNum);
    setFixedSize(size.width, size.height);
    dialogs::CentreOnScreen(*this);
    TraceOut("######### - gLunStatus.ChNum is %d\n", gLunStatus.ChNum);
    TraceOut("######### - gLunStatus.CeNum is %d\n", gLunStatus.CeNum);
    TraceOut("######### - gLunStatus.DiePerCe is %d\n", gLunStatus.DiePerCe);
    for (int ch = 0; ch < app::kLunChannels; ++ch) {
        for (int ce = 0; ce < app::kLunCes; ++ce) {
            TraceOut("######### - gLunStatus.ChCeSelect[%d][%d] is %d\n", ch, ce, gLunStatus.ChCeSelect[ch][ce]);
            Panel[ch][ce]->setVisible(gLunStatus.ChCeSelect[ch][ce] != 0);
        }
    }
    const int luns = dialogs::LunLimit(gLunStatus.DiePerCe, app::kLunLuns);
    for (int ch = 0; ch < app::kLunChannels; ++ch) {
        for (int ce = 0; ce < app::kLunCes; ++ce) {
            // Only LUN indexes below the clamped DiePerCe are shown and ticked, in every cell,
            // including cells whose panel stays hidden.
            for (int lun = 0; lun < luns; ++lun) {
                const std::uint8_t selected = gLunStatus.LunSelect[ch][ce][lun];
                TraceOut("######### - gLunStatus.LunSelect[%d][%d][%d] is %d\n", ch, ce, lun, selected);
                CheckBox[ch][ce][lun]->setVisible(true);
                CheckBox[ch][ce][lun]->setChecked(selected != 0);
            }
        }
    }
}

void TLunSelectForm::done(int result) {
    // QDialog routes accept, reject and the close button through done, so the ticks are copied
    // back on every way of closing, before exec returns to its caller.
    FormClose(this);
    QDialog::done(result);
}

void TLunSelectForm::FormClose(QObject*) {
    // Only the clamped first ChNum channels, CeNum CEs and DiePerCe LUNs are written; LunSelect
    // entries beyond them keep their old values.
    const int channels = dialogs::LunLimit(gLunStatus.ChNum, app::kLunChannels);
    const int ces = dialogs::LunLimit(gLunStatus.CeNum, app::kLunCes);
    const int luns = dialogs::LunLimit(gLunStatus.DiePerCe, app::kLunLuns);
    for (int ch = 0; ch < channels; ++ch) {
        for (int ce = 0; ce < ces; ++ce) {
            for (int lun = 0; lun < luns; ++lun) {
                const std::uint8_t selected = CheckBox[ch][ce][lun]->isChecked() ? 1 : 0;
                gLunStatus.LunSelect[ch][ce][lun] = selected;
                TraceOut("######### - gLunStatus.LunSelect[%d][%d][%d] is %d\n", ch, ce, lun, selected);
            }
        }
    }
}
