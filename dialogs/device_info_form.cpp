/*
 * Builds the three-tab drive information window and fills it from the drive through the VP_ calls
 * and the dialogs readers. The constructor lays out fixed geometry and routes every tab change to
 * DeviceInfoPageControlChange. A programmatic show runs FormShow, which returns to the small
 * layout, forces the Info tab, and reads identify texts, capacity and GPIO values. The Flash ID
 * and Read SRAM tabs read the drive again on each visit, and the SRAM tab enlarges the window
 * first. SetSizes is the one place that switches between the small and large layouts and recentres
 * the window.
 */
#include "dialogs/device_info_form.h"

#include <QGroupBox>
#include <QLabel>
#include <QShowEvent>
#include <QTabWidget>
#include <QTreeWidget>
#include <vector>

#include "dialogs/device_info_reads.h"
#include "dialogs/device_info_view.h"
#include "dialogs/dialog_common.h"
#include "dialogs/dump_grid.h"
#include "forms/controls.h"
#include "procedures/V_Proc_Modes.h"
#include "transport/trace.h"

namespace {

// Makes a read-only labelled edit with its label on the left, at x 110 and width 340 inside the
// parent; the callers step `top` by 31, so the four identify rows sit at 24, 55, 86 and 117.
forms::LabeledEdit* ReadOnlyEdit(QWidget* parent, const char* name, const char* caption, int top) {
    auto* edit = new forms::LabeledEdit(parent, forms::LabeledEdit::LabelPosition::Left);
    edit->setObjectName(name);
    edit->SetCaption(caption);
    edit->setReadOnly(true);
    edit->setGeometry(110, top, 340, 21);
    return edit;
}

}  // namespace

TDeviceInfoForm::TDeviceInfoForm(QWidget* parent) : forms::Dialog(parent) {
    setObjectName("DeviceInfoForm");
    setWindowTitle("Device Info.");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    DeviceInfoPageControl = new QTabWidget(this);
    DeviceInfoPageControl->setObjectName("DeviceInfoPageControl");
    TabSheet1 = new QWidget(DeviceInfoPageControl);
    TabSheet1->setObjectName("TabSheet1");
    TabSheet2 = new QWidget(DeviceInfoPageControl);
    TabSheet2->setObjectName("TabSheet2");
    TabSheet3 = new QWidget(DeviceInfoPageControl);
    TabSheet3->setObjectName("TabSheet3");
    DeviceInfoPageControl->addTab(TabSheet1, "Info");
    DeviceInfoPageControl->addTab(TabSheet2, "Flash ID");
    DeviceInfoPageControl->addTab(TabSheet3, "Read SRAM");

    auto* identify = new QGroupBox("Identify", TabSheet1);
    identify->setGeometry(8, 4, 473, 150);
    ModelNumberLabeledEdit = ReadOnlyEdit(identify, "ModelNumberLabeledEdit", "Model Number", 24);
    FWVersionLabeledEdit = ReadOnlyEdit(identify, "FWVersionLabeledEdit", "FW Version", 55);
    SerialNumberLabeledEdit = ReadOnlyEdit(identify, "SerialNumberLabeledEdit", "Serial Number", 86);
    CapacityLabeledEdit = ReadOnlyEdit(identify, "CapacityLabeledEdit", "Capacity (MB)", 117);
    auto* hw = new QGroupBox("HW Setting", TabSheet1);
    hw->setGeometry(8, 160, 473, 60);
    GPIOSettingLabel = new QLabel("GPIO(21,16,15,7,6): 00000", hw);
    GPIOSettingLabel->setObjectName("GPIOSettingLabel");
    GPIOSettingLabel->setGeometry(16, 24, 440, 21);

    FlashIDListView = new QTreeWidget(TabSheet2);
    FlashIDListView->setObjectName("FlashIDListView");
    FlashIDListView->setRootIsDecorated(false);
    FlashIDListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FlashIDListView->setHeaderLabels(
        {"NO.", "Status", "CH", "CE", "ID 1st", "ID 2nd", "ID 3rd", "ID 4th", "ID 5th", "ID 6th", "ID 7th"});
    // Column 3 (CE) gets 48 pixels and every other column gets 40.
    for (int c = 0; c < FlashIDListView->columnCount(); ++c) FlashIDListView->setColumnWidth(c, c == 3 ? 48 : 40);
    FlashIDListView->setGeometry(4, 4, 481, 238);

    ReadSRAMStringGrid = new dialogs::DumpGrid(TabSheet3, 5);
    ReadSRAMStringGrid->setObjectName("ReadSRAMStringGrid");
    ReadSRAMStringGrid->move(4, 4);

    // The lambda ignores the new index and lets the handler look up the current widget itself.
    connect(DeviceInfoPageControl, &QTabWidget::currentChanged, this,
            [this] { DeviceInfoPageControlChange(DeviceInfoPageControl); });
    SetSizes(false);
}

TDeviceInfoForm::~TDeviceInfoForm() {
    app::UnregisterIfCurrent<app::DeviceInfoWindow, app::RegisterDeviceInfoWindow>(this);
}

void TDeviceInfoForm::ShowModal() {
    exec();
}

void TDeviceInfoForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only a show the program asked for refreshes the contents, so a show that comes from outside
    // the application does not read the drive again.
    if (!event->spontaneous()) FormShow(this);
}

void TDeviceInfoForm::SetSizes(bool large) {
    if (large) {
        setFixedSize(897, 500);
        DeviceInfoPageControl->setGeometry(0, 0, 889, 473);
        // Only the large layout resizes the SRAM grid, and the small layout leaves the grid's size
        // as it is.
        ReadSRAMStringGrid->resize(873, 438);
    } else {
        setFixedSize(500, 300);
        DeviceInfoPageControl->setGeometry(0, 0, 497, 273);
    }
    dialogs::CentreOnScreen(*this);
}

void TDeviceInfoForm::FormShow(QObject*) {
    TraceOut("######### - DeviceInfo - FormShow - Port %d\n", m_nPort);
    // Returns to the small layout, because the window may have been closed while it was on the
    // large Read SRAM tab.
    SetSizes(false);
    {
        // With the tab widget's signals blocked, this switch to Info does not run the tab handler
        // a second time. The blocker lifts at the closing brace.
        const QSignalBlocker quiet(DeviceInfoPageControl);
        DeviceInfoPageControl->setCurrentWidget(TabSheet1);
    }
    setWindowTitle(QString::asprintf("Device Info. Device %d, Port %d", m_nDeviceNum, m_nPort));
    std::vector<std::uint8_t> identify(kIdentifyBytes, 0);
    // When VP_Identify fails, the three text fields keep whatever they showed before, but capacity
    // and GPIO are refreshed anyway.
    if (VP_Identify(dialogs::DrivePort(m_nPort), identify.data(), 1)) {
        ModelNumberLabeledEdit->setText(QString::fromLatin1(dialogs::IdentifyField(identify, 24, 40)));
        SerialNumberLabeledEdit->setText(QString::fromLatin1(dialogs::IdentifyField(identify, 4, 20)));
        FWVersionLabeledEdit->setText(QString::fromLatin1(dialogs::IdentifyField(identify, 64, 8)));
    }
    CapacityLabeledEdit->setText(QString::number(VP_GetCapacityMB(dialogs::DrivePort(m_nPort))));
    // There is one slot for each entry of kGpioBits, in the same order, and these become the
    // digits of the label text.
    std::array<int, 5> values{};
    for (std::size_t i = 0; i < dialogs::kGpioBits.size(); ++i) {
        std::uint8_t value = 0;  // a failed register read shows 0
        VP_GetGPIOValue(dialogs::DrivePort(m_nPort), dialogs::kGpioBits[i], &value);
        values[i] = value;
    }
    GPIOSettingLabel->setText(QString::fromLatin1(dialogs::GpioLabelText(values)));
}

void TDeviceInfoForm::DeviceInfoPageControlChange(QObject*) {
    QWidget* tab = DeviceInfoPageControl->currentWidget();
    // Info only restores the small layout, while the other two tabs read the drive on each visit.
    if (tab == TabSheet1) {
        SetSizes(false);
    } else if (tab == TabSheet2) {
        FillFlashIdTab();
    } else if (tab == TabSheet3) {
        FillSramTab();
    }
}

void TDeviceInfoForm::FillFlashIdTab() {
    SetSizes(false);
    // The list is cleared before the read, so rows from an earlier visit never stay behind.
    FlashIDListView->clear();
    const dialogs::FlashIdMap map = dialogs::ReadFlashIdMap(dialogs::DrivePort(m_nPort));
    for (const dialogs::FlashIdRow& row : dialogs::FlashIdRows(map)) {
        QStringList cells = {QString::fromStdString(row.number), QString::fromStdString(row.status),
                             QString::fromStdString(row.channel), QString::fromStdString(row.ce)};
        for (const std::string& id : row.id) cells << QString::fromStdString(id);
        cells << QString();
        FlashIDListView->addTopLevelItem(new QTreeWidgetItem(cells));
    }
}

void TDeviceInfoForm::FillSramTab() {
    // The window grows before the read, so the large layout shows even when the read gives
    // nothing.
    SetSizes(true);
    const auto ram = dialogs::ReadSram(dialogs::DrivePort(m_nPort));
    // When ReadSram gives nothing, the grid keeps the bytes from the last visit that succeeded.
    if (!ram) return;
    ReadSRAMStringGrid->ShowBytes(*ram);
}
