// Start-up and shutdown of the main window, the window's move, and the settings lock.
#include "app/main_form.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QTabWidget>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "app/dialog_slots.h"
#include "app/port_census.h"
#include "app/run_state.h"
#include "app/run_text.h"
#include "app/settings_pages.h"
#include "forms/colours.h"
#include "forms/ini_file.h"
#include "forms/ui_port.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "settings/records.h"
#include "transport/port_instance.h"
#include "transport/trace.h"

// Q_INIT_RESOURCE cannot be used inside a namespace, so it lives in this free function at file
// scope.
static void InitResources() {
    Q_INIT_RESOURCE(kestrane);
}

TMainForm* MainForm = nullptr;

namespace {

namespace fs = std::filesystem;

// This copies at most N - 1 bytes and zero-fills the rest, so the field always ends in a NUL. With
// N of 8, "version12" keeps "version".
template <std::size_t N>
void CopyText(char (&field)[N], const std::string& text) {
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, N - n);
}

}  // namespace

TMainForm::TMainForm(QWidget* owner) : QMainWindow(owner), m_Timers([this](int id) { OnTimer(id); }) {
    // The global is set before any page is built, so code that reaches the window through it
    // during the steps below finds this window.
    MainForm = this;
    InitResources();
    // 1. The frame and every settings page that exists; centred.
    BuildMainMenu();
    BuildSettingPages();
    BuildStatusBar();
    BuildTimers();
    app::LoadSettingsPages(*this);
    BuildSortingHooks();
    resize(1010, 707);
    CentreOnScreen();
    // 2. Icon and caption.
    const QIcon icon(":/Icon_1");
    setWindowIcon(icon);
    QGuiApplication::setWindowIcon(icon);
    const QString caption = QString("%1 %2 - USB").arg(app::kToolName, app::kToolVersion);
    setWindowTitle(caption);
    QGuiApplication::setApplicationDisplayName(caption);
    CopyText(AP_OtSet.sMPTVer, app::kToolVersion);
    // 3. Run-time event binding by name.
    for (QWidget* w : findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (name.contains("DieMapCheckBox")) {
            if (auto* box = qobject_cast<QAbstractButton*>(w))
                connect(box, &QAbstractButton::clicked, this, [this, box] { DieMapCheckBoxOnClick(box); });
        } else if (name == "LunSelectButton") {
            if (auto* button = qobject_cast<QAbstractButton*>(w))
                connect(button, &QAbstractButton::clicked, this, [this, button] { LunSelectButtonClick(button); });
        } else if (name.contains("CFTButton") || name.contains("DeviceInfoBitBtn")) {
            auto* button = qobject_cast<QAbstractButton*>(w);
            if (button == nullptr) continue;
            button->setEnabled(false);
            const bool cft = name.contains("CFTButton");
            connect(button, &QAbstractButton::clicked, this, [this, button, cft] {
                if (cft) {
                    CFTButtonClick(button);
                } else {
                    DeviceInfoBitBtnClick(button);
                }
            });
        }
    }
    // 4.
    for (QLineEdit* edit : DeviceSequenceEdit) edit->clear();
    // 5.
    const std::string folder = platform::ProgramFolder().string();
    CopyText(AP_OtSet.sToolPath, folder);
    TraceOut("######### - AP_OtSet.sToolPath is %s\n", AP_OtSet.sToolPath);
    // The record is cleared just before ReadINI, so settings the file lacks start at zero. A
    // failed read marks the program to terminate, but construction goes on.
    std::memset(&AP_INIState, 0, sizeof AP_INIState);
    m_sLogPath = (platform::ProgramFolder() / "log").string();
    // 6.
    m_sIniFile = (platform::ProgramFolder() / "RIVIDO.ini").string();
    if (!ReadINI(m_sIniFile)) m_bTerminate = true;
    // 7.
    if (AP_INIState.MPVersion != 0) LockUI(1);
    SequenceSpeedButton->SetDown(g_EnCustomizePortMap != 0);
    // 8. Layout of the settings pages (controls of pages not built yet are skipped).
    for (int i = 0; i < 3; ++i) SetStatusText(i, "");
    if (auto* w = Control("LDPCReadEmptyThresholdGroupBox")) w->hide();
    if (auto* w = Control("OtherSettingGroupBox")) w->resize(w->width(), 82);
    if (auto* w = Control("DramTypeLabel")) w->move(w->x(), 22);
    if (auto* w = Control("DramTypeComboBox")) w->move(w->x(), 44);
    for (const char* name :
         {"CloseBlockRefreshThresholdLabeledEdit", "HeaderBlockRefreshThresholdLabeledEdit",
          "CodeBlockThresholdLabeledEdit", "SWLThresholdLabeledEdit", "SwitchECThresholdLabeledEdit"}) {
        if (auto* w = Control(name)) w->hide();
    }
    // 9.
    m_bRunning = 0;
    // The firmware check is not strict here, so a missing image raises no box at start-up.
    CheckGDPBin();
    CheckFWBin(0);
    // 10.
    for (std::uint16_t& port : g_DeviceToPortMap) port = kNoPort;
    app::CountUSBPorts();
    m_Timers.SetTimer(kEnumTimerId, 3000);
    // 11.
    for (int i = 0; i < kDeviceCount; ++i) g_DeviceTimerID[i] = i + 1;
    // 12.
    std::error_code ec;
    const fs::path logFolder = app::LogFolderPath(m_sLogPath);
    if (!fs::is_directory(logFolder, ec)) {
        fs::create_directories(logFolder, ec);
        if (!fs::is_directory(logFolder)) {
            // A constructor that throws runs no destructor, so the timers are stopped and the
            // global cleared here by hand.
            m_Timers.KillAll();
            MainForm = nullptr;
            const std::string why = ec ? ec.message() : "it is not a folder";
            throw std::runtime_error("Cannot create log directory.\n" + logFolder.string() + ": " + why);
        }
    }
    // 13.
    ReadYieldCounters();
    // 14.
    const platform::LocalTime now = platform::Now();
    m_LogDate = now;
    m_MpLog = app::PickMpLogFile(logFolder, now);
    // 15.
    BuildTmcFolderChooser();
    // 16.
    const unsigned value = static_cast<unsigned>(now.month) << 22 | static_cast<unsigned>(now.day) << 17 |
                           static_cast<unsigned>(now.hour) << 12 | static_cast<unsigned>(now.minute) << 6 |
                           static_cast<unsigned>(now.second);
    TraceOut("%02d %02d %02d %02d %02d\n", now.month, now.day, now.hour, now.minute, now.second);
    std::snprintf(AP_INIState.SNTimeString, sizeof AP_INIState.SNTimeString, "%07X", value & 0x0FFFFFFFu);
    TraceOut("AP_INIState.SNTimeString = %s \n", AP_INIState.SNTimeString);
    if (auto* edit = Control<QLineEdit>("SNTimeStringLabeledEdit")) edit->setText(AP_INIState.SNTimeString);
    // 17.
    BuildAutoPortMappingForm();
    // 18.
    for (int i = 0; i < kDeviceCount; ++i) {
        // Every result panel starts disabled, untitled, empty and silver.
        ResultPanel[i]->setEnabled(false);
        EasyResult_GB[i]->setEnabled(false);
        EasyResult_GB[i]->setTitle("");
        EasyResult_Memo[i]->clear();
        forms::SetColour(EasyResult_Memo[i], forms::kColourSilver);
    }
    // 19.
    FunCheckListBoxClick(this);
}

void TMainForm::CentreOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    // availableGeometry leaves out the space taken by panels. In an area of 1920 by 1040 at the
    // origin, the 1010 by 707 window goes to (455, 166). With no primary screen the window stays
    // where it is.
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void TMainForm::FormCreate(QObject*) {
    TraceOut("######### - FormCreate\n");
    RegisterUSBDeviceNotify();
    // A failed allocation throws and ends creation.
    if (!AllocPortBuffers()) throw std::runtime_error("Cannot allocate the port buffers.");
}

void TMainForm::FormDestroy(QObject*) {
    TraceOut("######### - FormDestroy\n");
    FreePortBuffers();
}

TMainForm::~TMainForm() {
    TraceOut("######### - ~TMainForm\n");
    // The timers stop first, so no timer callback runs into a window being torn down.
    m_Timers.KillAll();
    // A page edit that is not a number ends the copy there: the settings file is then left as it
    // was (the box says so), the counters below are still written. A write that fails is said (on the
    // terminal when nobody is at the windows): what it held is lost with the program. Settings that
    // are not written (a file refused or not read whole at start) are not copied either: the copy
    // would check pages that show no file's values, and send the operator to files that are fine.
    std::string refused;
    if (m_bWriteSettings &&
        CopyPagesToRecords("\nThe settings were not saved: the settings file is left as it was last written.") &&
        !WriteINI(m_sIniFile, &refused)) {
        // errno is read at once, before building the box text can change it.
        const int error = errno;
        forms::Ui().ErrorBox(app::CannotWriteText("The settings file", m_sIniFile, error, refused) +
                             "\nThe settings changed since it was last written are lost.");
    }
    SaveYieldCounters(true);
    // The notifier goes before the descriptor it watches: the fixture window's end below still serves
    // events, and a notifier left on a closed descriptor makes Qt complain on the terminal.
    delete m_HotPlugNotifier;
    m_HotPlugNotifier = nullptr;
    m_HotPlug.reset();
    while (!m_KeptForms.empty()) m_KeptForms.pop_back();
    if (MainForm == this) MainForm = nullptr;
}

void TMainForm::KeepForm(std::unique_ptr<QWidget> form) {
    // A null form is ignored. A kept form lives until this window's destructor.
    if (form) m_KeptForms.push_back(std::move(form));
}

void TMainForm::RegisterUSBDeviceNotify() {
    m_HotPlug = platform::ListingBackend()->OpenHotPlugMonitor();
    // Without a monitor or a usable descriptor, the window runs with no hot-plug events, and only
    // a trace says so.
    if (!m_HotPlug || m_HotPlug->Fd() < 0) {
        m_HotPlug.reset();
        TraceOut("######### - RegisterUSBDeviceNotify: no hot-plug monitor\n");
        return;
    }
    m_HotPlugNotifier = new QSocketNotifier(m_HotPlug->Fd(), QSocketNotifier::Read, this);
    connect(m_HotPlugNotifier, &QSocketNotifier::activated, this, [this] { ServeHotPlug(); });
}

void TMainForm::ServeHotPlug() {
    if (!m_HotPlug) return;
    // Each activation drains every pending event. An arrival calls WMDeviceChange(true), and any
    // other kind calls it with false.
    while (const auto event = m_HotPlug->Next()) {
        WMDeviceChange(event->kind == platform::HotPlugEvent::Kind::Arrival);
    }
}

void TMainForm::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    WMMoving();
}

void TMainForm::WMMoving() {
    // The watermark follows the window, 220 pixels right of its left edge, only when
    // WatermarkLocation is 0.
    if (AP_INIState.WatermarkLocation != 0) return;
    app::Watermark_MoveTo(x() + 220, y());
}

void TMainForm::LockUI(int lock) {
    for (QAction* action : MainMenu->actions()) action->setEnabled(lock == 0);
    // The page of the other tool mode, 3 in mode 1 and 4 otherwise, stays disabled even when
    // unlocked.
    const int otherModePage = AP_INIState.ToolMode == 1 ? 3 : 4;
    for (int i = 0; i < SettingPageControl->count(); ++i) SetSettingsPageEnabled(i, lock == 0 && i != otherModePage);
    if (auto* w = Control("AutoDetectButton")) w->setEnabled(lock == 0);
    LockSpeedButton->SetDown(lock != 0);
}

void TMainForm::SetSettingsPageEnabled(int page, bool enabled) {
    const int front = SettingPageControl->currentIndex();
    SettingPageControl->setTabEnabled(page, enabled);
    const int otherModePage = AP_INIState.ToolMode == 1 ? 3 : 4;
    // The front page is kept unless it is the other mode's page, which sends the view to page 0.
    // In mode 1, a front page of 3 becomes 0.
    SettingPageControl->setCurrentIndex(front == otherModePage ? 0 : front);
}

void TMainForm::LockSpeedButtonClick(QObject* sender) {
    TraceOut("######### - Execute Lock Button\n");
    if (m_bRunning != 0) {
        // During a run the click is undone by flipping the button back, and the lock state does
        // not change.
        LockSpeedButton->SetDown(!LockSpeedButton->Down());
        TraceOut("######### - Execute Button is pressed\n");
        return;
    }
    // The password is asked only to unlock from the button itself. Any other sender, or an
    // unlocked state, locks. A wrong or cancelled password leaves the form locked.
    if (AP_INIState.MPVersion != 0 && sender == LockSpeedButton) {
        const std::optional<std::string> answer = forms::Ui().PasswordBox("Please Input the Password", "Password");
        if (answer && *answer == app::kSettingsPassword) {
            TraceOut("######### - Unlock\n");
            AP_INIState.MPVersion = 0;
            LockUI(0);
        }
    } else {
        TraceOut("######### - Lock\n");
        AP_INIState.MPVersion = 1;
        LockUI(1);
    }
    LockSpeedButton->SetDown(AP_INIState.MPVersion != 0);
}
