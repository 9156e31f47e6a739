/*
 * The main window's handlers. The constructor lays out, sizes and centres the window, wires the
 * list and both buttons, and maps the port buffer pool. The first show runs one scan into the
 * list. A selection change goes through OnListSelectionChanged to DeviceListViewSelectItem, which
 * drops the report threads, resets the gauge, sets g_bInstance and refreshes the pages. busy_ and
 * closeRequested_ hold back a close that arrives during a refresh or a save until it has ended.
 */
#include "utility/main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTextCursor>
#include <QTreeWidget>
#include <algorithm>

#include "forms/message_pump.h"
#include "forms/ui_port.h"
#include "transport/trace.h"
#include "utility/device_scan.h"
#include "utility/device_state.h"

namespace vellumin {

namespace {

// The window's outer height; Qt's sizes leave out the frame, which takes this much of it.
constexpr int kOuterHeight = 655, kFrameHeight = 31, kClientWidth = 909;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

TMainForm::TMainForm(QWidget* owner) : QMainWindow(owner) {
    BuildControls();
    // The client area is 909 × 624: the outer height less the frame.
    resize(kClientWidth, kOuterHeight - kFrameHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // The window is centred by its outer size. On a 1920 × 1080 screen it moves to (505, 212).
        move((area.width() - kClientWidth) / 2, (area.height() - kOuterHeight) / 2);
    }
    const QString caption = QString::asprintf("NQ Tamrel Test Utility Tool V%s", kToolVersion);
    setWindowTitle(caption);
    QApplication::setApplicationName(caption);
    QApplication::setApplicationDisplayName(caption);

    connect(DeviceListView, &QTreeWidget::itemSelectionChanged, this, [this] { OnListSelectionChanged(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { SaveUartLogButtonClick(); });
    // A failed pool map is only traced, and the window is built anyway.
    if (!AllocInfoPortBuffers()) TraceOut("######### - AllocInfoPortBuffers fail!\n");
}

TMainForm::~TMainForm() {
    // Report threads are released before the buffer pool they write into is unmapped.
    FreeThreads();
    // Clearing the paths leaves no AP_Instance pointing at a record's path.
    for (int port = 0; port < kMaxDevices; ++port) SetPortPath(port, nullptr);
    FreeInfoPortBuffers();
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The scan runs only on the first show, not each time the window is shown again.
    if (shown_) return;
    shown_ = true;
    FormShow();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // A save's report in progress is finished before the window goes (a drive that answers "not ready"
    // from now on ends its log there, and that unfinished report is removed).
    if (busy_ || WritingSaveReports()) {
        closeRequested_ = true;
        for (const auto& thread : m_pThread) {
            if (thread) thread->EndAtNotReady();
        }
    }
    // A refresh serves messages between its pages; the window goes when the refresh (or the save) has
    // ended.
    if (busy_) {
        // The close is put off. DeviceListViewSelectItem calls close() again once the refresh has
        // ended.
        event->ignore();
        return;
    }
    // The last drive's report thread of a save, still running after the save returned.
    if (WritingSaveReports()) {
        // While busy_ is set, OnListSelectionChanged puts any new selection back.
        busy_ = true;  // a selection or a click meanwhile is refused
        Button2->setEnabled(false);
        Button3->setEnabled(false);
        forms::PumpUntil([this] { return !WritingSaveReports(); }, -1);
        busy_ = false;
    }
    QMainWindow::closeEvent(event);
}

bool TMainForm::WritingSaveReports() const {
    return std::any_of(m_pThread.begin(), m_pThread.end(),
                       [](const auto& thread) { return thread && thread->SavesReports() && !thread->Finished(); });
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // BottomPanel is anchored on all sides: it keeps its designed distance to the client's bottom.
    if (BottomPanel != nullptr && centralWidget() != nullptr) {
        // For example, a central widget 600 high gives the panel 600 − 115 = 485.
        BottomPanel->resize(BottomPanel->width(), std::max(0, centralWidget()->height() - 111 - 4));
    }
}

void TMainForm::FormShow() {
    g_nSaveAllMode = 0;
    GetQVDevice();
}

void TMainForm::GetQVDevice() {
    std::vector<LeftOutDrive> leftOut;
    const std::vector<DeviceRow> rows = ScanDevices(&leftOut);
    // Blocking signals keeps clear() and the refill from raising the selection handler.
    const QSignalBlocker block(DeviceListView);
    DeviceListView->clear();
    // The old rows are gone, so no row counts as selected.
    selectedRow_ = -1;
    for (const DeviceRow& r : rows) {
        // Items are appended in the scan's row order, so list row, device index and port index
        // stay the same.
        auto* item = new QTreeWidgetItem(DeviceListView);
        item->setText(0, Q(r.diskNumber));
        item->setText(1, Q(r.model));
        item->setText(2, Q(r.serial));
        item->setText(3, Q(r.revision));
        item->setText(4, Q(r.capacity));
        item->setText(5, Q(r.interface));
    }
    // The drives the scan sent nothing, in one box once the others are listed.
    if (!leftOut.empty()) forms::Ui().ShowMessage(LeftOutBoxText(leftOut));
}

void TMainForm::SelectRowQuietly(int row) {
    const QSignalBlocker block(DeviceListView);
    DeviceListView->clearSelection();
    if (row >= 0 && row < DeviceListView->topLevelItemCount()) {
        DeviceListView->topLevelItem(row)->setSelected(true);
        DeviceListView->setCurrentItem(DeviceListView->topLevelItem(row));
    }
    selectedRow_ = row;
}

void TMainForm::OnListSelectionChanged() {
    int row = -1;
    const auto selected = DeviceListView->selectedItems();
    if (!selected.isEmpty()) row = DeviceListView->indexOfTopLevelItem(selected.front());
    // Changes made with signals blocked have already set selectedRow_, so re-reporting the same
    // row does nothing.
    if (row == selectedRow_) return;
    if (busy_) {
        // A refresh or a save runs on the drive of g_bInstance: the new selection is refused.
        SelectRowQuietly(selectedRow_);
        return;
    }
    const int previous = selectedRow_;
    selectedRow_ = row;
    // The previous row's refresh runs first, then the new row's refresh.
    if (previous >= 0) DeviceListViewSelectItem(previous, false);
    if (row >= 0) DeviceListViewSelectItem(row, true);
}

void TMainForm::DeviceListViewSelectItem(int row, bool selected) {
    // Both buttons stay disabled until UpdateInfo returns.
    Button2->setEnabled(false);
    Button3->setEnabled(false);
    FreeThreads();
    CGauge1->SetProgress(0);
    SetGaugeColour(kGaugeYellow);
    g_bInstance = static_cast<std::uint8_t>(row);
    TraceOut("######### - g_bInstance is %d\n", g_bInstance);
    UpdateInfo(selected);
    Button2->setEnabled(true);
    Button3->setEnabled(true);
    // A close that arrived during the refresh happens here, once the refresh is no longer busy.
    if (closeRequested_ && !busy_) close();
}

void TMainForm::Button1Click() {
    FreeThreads();
    ClearControls();
    // The message and the new scan follow whether or not the rescan request succeeded.
    RescanDeviceTree();
    forms::Ui().ShowMessage("Device scan is finished");
    FormShow();
}

void TMainForm::FreeThreads() {
    for (auto& slot : m_pThread) slot.reset();
}

void TMainForm::ClearControls() {
    for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->clear();
    for (QPlainTextEdit* memo : findChildren<QPlainTextEdit*>()) memo->clear();
    for (QTableWidget* grid : findChildren<QTableWidget*>()) {
        for (int r = 0; r < grid->rowCount(); ++r) {
            for (int c = 0; c < grid->columnCount(); ++c) {
                if (QTableWidgetItem* item = grid->item(r, c)) item->setText(QString());
            }
        }
    }
    fwInfoLines_.clear();
}

void TMainForm::SetGaugeColour(std::uint32_t colour) {
    gaugeColour_ = colour;
    CGauge1->setProperty("colour", colour);
    // The colour is 0x00BBGGRR, so kGaugeYellow 0x0000FFFF gives red 255, green 255, blue 0, which
    // is "#ffff00".
    const QColor c(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                   static_cast<int>((colour >> 16) & 0xFF));
    CGauge1->setStyleSheet(QString("QProgressBar::chunk { background-color: %1; }").arg(c.name()));
}

void TMainForm::EndRefreshGauge() {
    SetGaugeColour(kGaugeLime);
    CGauge1->hide();
}

void TMainForm::GaugeStep() {
    // In save-all mode the step is shared among the drives. With 3 drives, each step is 10 / 3 =
    // 3.
    const int step = g_nSaveAllMode == 1 && g_nDeviceCount > 0 ? 10 / g_nDeviceCount : 10;
    CGauge1->SetProgress(CGauge1->Progress() + step);
}

void TMainForm::SetMemoLines(QPlainTextEdit* memo, const Lines& lines) {
    memo->clear();
    for (const std::string& line : lines) AddMemoLine(memo, line);
    memo->moveCursor(QTextCursor::Start);
}

void TMainForm::AddMemoLine(QPlainTextEdit* memo, const std::string& line) {
    QString text = Q(line);
    // appendPlainText adds its own line break, so "ab\r\n" is shown as "ab" without an empty line
    // after it.
    text.replace("\r\n", "\n");
    if (text.endsWith('\n')) text.chop(1);
    memo->appendPlainText(text);
}

void TMainForm::SetGridRows(QTableWidget* grid, const Grid& rows) {
    // Rows beyond the grid's row count are dropped, and so are columns beyond either the grid or
    // the row.
    const int shown = std::min<int>(static_cast<int>(rows.size()), grid->rowCount());
    for (int r = 0; r < shown; ++r) {
        const GridRow& row = rows[static_cast<std::size_t>(r)];
        for (int c = 0; c < grid->columnCount() && c < static_cast<int>(row.size()); ++c) {
            QTableWidgetItem* item = grid->item(r, c);
            if (item == nullptr) {
                // Missing cells are created on first use.
                item = new QTableWidgetItem;
                grid->setItem(r, c, item);
            }
            item->setText(Q(row[static_cast<std::size_t>(c)]));
        }
    }
}

}  // namespace vellumin
