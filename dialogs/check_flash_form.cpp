/*
 * Drives the check-flash window at run time. Each showing the program requests refreshes the main
 * window's settings, loads and starts the diagnostic firmware on the port's drive, and shows only
 * the channel tabs named in m_ucChSet. The read and write buttons turn their tab's controls into
 * PageParams, and a conversion error shows its message and sends nothing. PageOperation shares
 * buffer_ between them: it is zeroed, filled for a write, passed to VP_ReadPage or VP_WritePage,
 * then shown in the channel's DumpGrid or decoded on failure. The erase button follows the same
 * gather, refuse, send order with its own status buffer.
 */
#include "dialogs/check_flash_form.h"

#include <QCheckBox>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QTabWidget>
#include <algorithm>
#include <cstring>
#include <string>

#include "app/main_form.h"
#include "dialogs/dialog_common.h"
#include "dialogs/dump_grid.h"
#include "dialogs/text_format.h"
#include "forms/application.h"
#include "forms/controls.h"
#include "forms/str_to_int.h"
#include "forms/ui_port.h"
#include "procedures/V_Proc_GdpLoad.h"
#include "procedures/V_Proc_Modes.h"
#include "procedures/V_Proc_PageAccess.h"
#include "procedures/V_Proc_Steps.h"
#include "transport/trace.h"

namespace {

// Values for the `which` argument; any value other than kReadGrid selects the write grid.
constexpr int kReadGrid = 1;
constexpr int kWriteGrid = 2;

std::string Text(const forms::LabeledEdit* edit) {
    return edit->text().toStdString();
}

}  // namespace

TCheckFlashToolForm::~TCheckFlashToolForm() {
    app::UnregisterIfCurrent<app::CheckFlashToolWindow, app::RegisterCheckFlashToolWindow>(this);
}

void TCheckFlashToolForm::ShowModal() {
    exec();
}

void TCheckFlashToolForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow(this);
}

void TCheckFlashToolForm::FormShow(QObject*) {
    TraceOut("######### - CheckFlashTool - FormShow - Port %d\n", m_nPort);
    setWindowTitle(QString::asprintf("Check Flash Tool Port %d", m_nPort));
    if (main_ != nullptr) {
        // A page edit that is not a number: its box, and the window closes with nothing sent.
        if (!main_->CopyPagesToRecords()) {
            // Queued, so the rejection runs from the dialog's own event loop once showing has
            // finished, not inside this show event.
            QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
            return;
        }
        main_->ChangeGlobalParameter();
        main_->CheckNandMemBin();
    }
    std::vector<std::uint8_t> work(kWorkBufferBytes, 0);
    // A failed load or GDP initialisation is reported in a box, but the remaining steps still run.
    if (!VP_LoadGDPFromFile(dialogs::DrivePort(m_nPort), 1, 0)) {
        TraceOut("######### - [%d]Load GDP fail!\n", m_nPort);
        forms::Ui().ShowMessage(dialogs::Format("[%d]Load GDP fail!", m_nPort));
    }
    VP_EnableVendorCmd(dialogs::DrivePort(m_nPort), 1);
    std::fill(work.begin(), work.end(), 0);
    if (!VP_InitGDP(dialogs::DrivePort(m_nPort), work.data())) {
        TraceOut("######### - [%d]Initial GDP fail!\n", m_nPort);
        forms::Ui().ShowMessage(dialogs::Format("[%d]Initial GDP fail!", m_nPort));
    }
    TraceOut("######### - MP Channel is %d\n", m_ucMPChannel);
    TraceOut("######### - MP Bank is %d\n", m_ucMPBank);
    // All eight tabs of both channel controls are hidden first, so a tab from an earlier showing
    // stays hidden unless m_ucChSet names it again. A channel listed twice is simply shown twice.
    for (PageTab* tab : {&Read, &Write}) {
        for (int ch = 0; ch < 8; ++ch) tab->ChannelPageControl->setTabVisible(ch, false);
    }
    for (int i = 0; i < 8; ++i) {
        TraceOut("######### - CheckFlashToolForm->m_ucChSet[%d] is %d\n", i, m_ucChSet[i]);
        // An entry that names no channel grid (other than 0 to 7) shows no tab.
        if (m_ucChSet[i] < 8) {
            Read.ChannelPageControl->setTabVisible(m_ucChSet[i], true);
            Write.ChannelPageControl->setTabVisible(m_ucChSet[i], true);
        }
    }
    // The bank set is only traced; no tab depends on it.
    for (int j = 0; j < 4; ++j) TraceOut("######### - CheckFlashToolForm->m_ucBankSet[%d] is %d\n", j, m_ucBankSet[j]);
}

void TCheckFlashToolForm::StringGrid_Init() {
    for (PageTab* tab : {&Read, &Write}) {
        // Called once from the constructor, after BuildPageTab has created all sixteen grids.
        for (dialogs::DumpGrid* grid : tab->CHStringGrid) grid->InitHeaderAndOffsets();
    }
}

void TCheckFlashToolForm::StringGrid_Clear(int channel, int which) {
    // A channel outside 0 to 7 is ignored, keeping the index within CHStringGrid's eight entries.
    if (channel < 0 || channel >= 8) return;
    (which == kReadGrid ? Read : Write).CHStringGrid[channel]->ClearData();
}

void TCheckFlashToolForm::ShowData(const std::uint8_t* data, std::size_t bytes, int which, int channel) {
    if (channel < 0 || channel >= 8) return;
    (which == kReadGrid ? Read : Write).CHStringGrid[channel]->ShowBytes({data, bytes});
}

dialogs::PageControls TCheckFlashToolForm::ControlsOf(const PageTab& tab) const {
    dialogs::PageControls c;
    c.channel = Text(tab.ChannelLabeledEdit);
    c.bank = Text(tab.BankLabeledEdit);
    c.block = Text(tab.BlockLabeledEdit);
    c.page = Text(tab.PageLabeledEdit);
    // The radio groups are handed on as indexes, not as rate or type values.
    c.ldpcIndex = tab.LDPCModeRadioGroup->ItemIndex();
    c.scramble = tab.EnableScrambleCheckBox->isChecked();
    c.blockTypeIndex = tab.BlockTypeRadioGroup->ItemIndex();
    return c;
}

void TCheckFlashToolForm::TraceParams(const dialogs::PageParams& p) const {
    TraceOut("######### - ucChNo is %d\n", p.channel);
    TraceOut("######### - ucBankNo is %d\n", p.bank);
    TraceOut("######### - wBlockNo is %d\n", p.block);
    TraceOut("######### - wPageNo is %d\n", p.page);
    TraceOut("######### - ucLdpcRate is %d\n", p.ldpcRate);
    TraceOut("######### - ucScrambleMode is %d\n", p.scramble);
    TraceOut("######### - ucBlockType is %d\n", p.blockType);
    TraceOut("######### - dwSectorCnt is %d\n", static_cast<int>(p.sectors));
}

void TCheckFlashToolForm::ReadPageButtonClick(QObject*) {
    try {
        // Conversion errors from the edits arrive as ConvertError before anything is sent, and
        // only their message is shown.
        PageOperation(Read, kReadGrid, dialogs::GatherPageParams(ControlsOf(Read)), 0);
    } catch (const forms::ConvertError& e) {
        forms::ShowException(e.what());
    }
}

void TCheckFlashToolForm::WritePageButtonClick(QObject*) {
    try {
        const dialogs::PageParams p = dialogs::GatherPageParams(ControlsOf(Write));
        // The pattern is parsed after the page parameters, so a bad page field is reported before
        // a bad pattern.
        PageOperation(Write, kWriteGrid, p, dialogs::ParsePattern(Text(WritePatternLabeledEdit)));
    } catch (const forms::ConvertError& e) {
        forms::ShowException(e.what());
    }
}

void TCheckFlashToolForm::PageOperation(PageTab& tab, int which, const dialogs::PageParams& p, std::int32_t pattern) {
    const bool write = which != kReadGrid;
    tab.StatusMemo->clear();
    if (const auto refused = dialogs::RefusePage(p)) {
        dialogs::AppendMemoLine(*tab.StatusMemo, *refused);
        return;
    }
    std::fill(buffer_.begin(), buffer_.end(), 0);
    StringGrid_Clear(p.channel, which);
    // Only the first sectors × 512 bytes get the pattern's low byte. A pattern of 0x1AA over 8
    // sectors writes 4096 bytes of 0xAA, and the rest of the buffer stays 0.
    if (write) std::fill_n(buffer_.begin(), p.sectors * 512u, static_cast<std::uint8_t>(pattern & 0xFF));
    // With All ticked, the memo, buffer and grid are reset but no command is sent.
    if (tab.AllCHCheckBox->isChecked()) return;
    TraceParams(p);
    if (write) TraceOut("######### - ucPattern is 0x%02X\n", static_cast<unsigned>(pattern));
    // The channel tab index equals the channel number, so the grid that receives the data is
    // brought to the front.
    tab.ChannelPageControl->setCurrentIndex(p.channel);
    const auto operation = write ? VP_WritePage : VP_ReadPage;
    if (operation(dialogs::DrivePort(m_nPort), static_cast<std::uint8_t>(p.channel), static_cast<std::uint8_t>(p.bank),
                  static_cast<std::uint16_t>(p.block), static_cast<std::uint16_t>(p.page), p.ldpcRate, p.scramble,
                  p.blockType, buffer_.data(), p.sectors)) {
        // Shows the same byte count that was transferred: 4 sectors, for example, show 2048 bytes.
        ShowData(buffer_.data(), p.sectors * 512u, which, p.channel);
        return;
    }
    // The firmware's status code is byte 1 of the buffer (0 when the command delivered none).
    dialogs::AppendMemoLine(
        *tab.StatusMemo,
        dialogs::Format("%s Page Fail!\r\nChannel = %d, Bank = %d, Block = %d, Page = %d, "
                        "\r\nLDPC Rate = %d, Error Code = %d",
                        write ? "Write" : "Read", p.channel, p.bank, p.block, p.page, p.ldpcRate, buffer_[1]));
    // A write failure ends with the summary line; only reads interpret the status byte further.
    if (write) return;
    if (buffer_[1] == kPageReadEmpty) dialogs::AppendMemoLine(*tab.StatusMemo, "Read Empty!");
    if (buffer_[1] == kPageReadUnc) dialogs::AppendMemoLine(*tab.StatusMemo, "Read UNC!");
}

void TCheckFlashToolForm::EraseBlockButtonClick(QObject*) {
    dialogs::EraseParams p;
    try {
        dialogs::EraseControls c;
        c.channel = Text(EraseChannelLabeledEdit);
        c.bank = Text(EraseBankLabeledEdit);
        c.block = Text(EraseBlockLabeledEdit);
        // Index 1 of each erase group means the "Non-" choice, turned into a boolean here.
        c.nonSlc = EraseBlockTypeRadioGroup->ItemIndex() == 1;
        c.nonSinglePlane = ErasePlaneTypeRadioGroup->ItemIndex() == 1;
        p = dialogs::GatherEraseParams(c);
    } catch (const forms::ConvertError& e) {
        forms::ShowException(e.what());
        return;
    }
    // The memo is cleared only after every field converts, so a conversion error leaves the
    // previous result visible.
    EraseStatusMemo->clear();
    if (const auto refused = dialogs::RefuseErase(p)) {
        dialogs::AppendMemoLine(*EraseStatusMemo, *refused);
        return;
    }
    std::uint8_t status[512] = {};  // the two status bytes of a failure
    TraceOut("######### - ucChNo is %d\n", p.channel);
    TraceOut("######### - ucBankNo is %d\n", p.bank);
    TraceOut("######### - wBlockNo is %d\n", p.block);
    TraceOut("######### - bIsSLC is %d\n", p.isSlc);
    TraceOut("######### - bIsSinglePlane is %d\n", p.isSinglePlane);
    // Success writes nothing to the memo; only a failure adds a line.
    if (!VP_EraseBlock(dialogs::DrivePort(m_nPort), static_cast<std::uint8_t>(p.channel),
                       static_cast<std::uint8_t>(p.bank), static_cast<std::uint16_t>(p.block), p.isSlc, p.isSinglePlane,
                       status)) {
        dialogs::AppendMemoLine(
            *EraseStatusMemo, dialogs::Format("Erase Block Fail!\r\nChannel = %d, Bank = %d, Block = %d\r\n", p.channel,
                                              p.bank, p.block));
    }
}
