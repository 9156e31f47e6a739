// Kestrane's TMainForm (the global one; Vellumin's is vellumin::TMainForm in utility/main_form.h):
// settings pages, the 16 device panels, the run bar, the enumeration of drives and the port map, the
// panel repaint, start-up and shutdown. Laid out in code.
//
// Where the handlers live:
//   main_form_build.cpp      the controls, one builder per area
//   main_form.cpp            constructor, FormCreate, FormDestroy, destructor, move, lock
//   main_form_enum.cpp       enumeration, device changes, OnTimer, Refresh, port mapping
//   main_form_panels.cpp     UpdateDrawPanel, the panel thread's refresh and the panels' mouse
//   main_form_settings.cpp   ReadINI, WriteINI, the two settings passes, the flash and Para choice
//   main_form_options.cpp    the test-item list and the options that take effect at once
//   main_form_capacity.cpp   the capacity group: "Set", "Restore" and Enter in the capacity edit
//   main_form_detect.cpp     "Auto Detect": the flash settings from the first connected drive
//   main_form_lun.cpp        the die map's "Lun Select" button and the LUN dialog's choice
//   main_form_tmc.cpp        the clock, the TMC timing choice and the TMC folder chooser
//   main_form_layout.cpp     the panel layouts, the window size and the file checks' status texts
//   settings_page_builders.cpp  the settings pages built from their tables
//   main_form_run.cpp        START, its checks, the automatic start, the double click, the yield
//   main_form_run_workers.cpp  the run proper, the watchdogs, Stop and the elapsed time
//   main_form_serial.cpp     the serial-number counter: START's reservation, the page following the file
//   main_form_tools.cpp      the device tools of the "Tools" menu
//   main_form_openers.cpp    the panels' "CFT" and "?" buttons, the fixture window, the About box
//   main_form_sort_poll.cpp  the sorting-status poll, its timer, "Polling RDT", the sorting mode
//   main_form_sort_fetch.cpp the sorting-result fetch run ("Scan Device") and a drive's read
//   main_form_claims.cpp     the drive claims of START, the sorting poll, the fetch run and the tools
//   main_form_sort_lists.cpp the result panels' lists and the "Detail " buttons
//   main_form_analysis.cpp   "Create RDT Analysis File": the listing and the workbook
#pragma once

#include <QMainWindow>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/drive_claims.h"
#include "app/mp_log.h"
#include "app/sort_result_read.h"
#include "app/yield_counters.h"
#include "forms/controls.h"
#include "forms/timer_set.h"
#include "forms/worker_thread.h"
#include "platform/hotplug.h"
#include "platform/write_failures.h"
#include "settings/ini_counter.h"

class QAbstractButton;
class QAction;
class QDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSocketNotifier;
class QStatusBar;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QWidget;

namespace app {
// The tool's version text (at most 15 characters; also AP_OtSet.sMPTVer).
inline constexpr const char* kToolVersion = "1.0.0.15";
inline constexpr const char* kToolName = "TEV100x MP/Sorting Tool";
inline constexpr const char* kSettingsPassword = "plirk";
inline constexpr int kPageCount = 7;
}  // namespace app

class TMainForm : public QMainWindow {
    Q_OBJECT

  public:
    // The constructor's steps; throws std::runtime_error with "Cannot create log directory." and, on
    // the next line, the folder and the system's reason when the log folder cannot be created
    // (nothing is written then).
    explicit TMainForm(QWidget* owner = nullptr);
    ~TMainForm() override;

    // Creation and destruction handlers (the program calls FormCreate after the constructor and
    // FormDestroy before deleting the window).
    void FormCreate(QObject* sender);
    void FormDestroy(QObject* sender);
    // The constructor's settings check failed: the program ends once the message loop starts.
    bool TerminateRequested() const { return m_bTerminate; }
    // Keeps a window made at start-up after this one (app::CreateForms) until this window is
    // destroyed; the kept windows go first, newest first.
    void KeepForm(std::unique_ptr<QWidget> form);

    // ---- Settings file and the settings pages ----
    bool ReadINI(const std::string& path);
    // True when every write held; false (errno telling why of the first that failed, and `refused` why
    // the file's text refused it: SaveChangedKeys) otherwise.
    [[nodiscard]] bool WriteINI(const std::string& path, std::string* refused = nullptr);
    void ChangeGlobalParameter();
    // The two passes over this window's controls; both run on the GUI thread (forms::CallOnGui).
    // A handler that the refill's control changes run (a check box) copies nothing while the pages
    // show part old, part new values: its copy (CopyPagesToRecords gives false then) and "Set"
    // (CalcIDEMAtoRatioButtonClick) wait, and run once, on the whole pages, when the outermost
    // refill has ended.
    void UpdateStruct2UI();
    // Throws forms::ConvertError for a page edit that is not a number (see settings_passes.h).
    void UpdateUI2Struct();
    // UpdateUI2Struct for a handler: a conversion error is shown in the error box, followed by
    // `afterwards`; false then.
    bool CopyPagesToRecords(std::string_view afterwards = {});
    // For a handler that refills the pages: the pages copied into the records first, so a value
    // typed and not yet copied is not lost. Within a refill nothing is copied (the records already
    // hold what the pages are being set to) and the handler goes on: true. False after the box of a
    // conversion error; the handler then puts back what the click changed and stops.
    bool CopyPagesBeforeRefill() { return m_nRefills > 0 || CopyPagesToRecords(); }
    // Within a refill: "Set" is asked for after it (true), and the caller stops.
    bool RefillUnderWay() {
        if (m_nRefills == 0) return false;
        m_bSetAfterRefill = true;
        return true;
    }
    // Ignored while m_bRunning; ends with the settings locked (LockUI(1)) and the test-item switches
    // following the rebuilt list (FunCheckListBoxClickCheck(-1)).
    void LoadINIButtonClick(QObject* sender);
    void UpdateFlashList(QObject* sender);
    void FlashInfoChange(QObject* sender);
    void LoadParaIniButtonClick(QObject* sender);
    void ClockComboBoxChange(QObject* sender);
    // A best-timing section that cannot be found: "<section> can't be found!\r\n Reset to default
    // setting.", then 200 MHz, profile 0, once per change (a missing fall-back section shows its
    // message once more and leaves the clock at 200).
    void TMCComboBoxChange(QObject* sender);
    void SelectTMCfolderClick(QObject* sender);
    void TMCFolderRadioButtonClick(QObject* sender);
    // Each also records its layout in DevicePanelStyle (0 list, 1 block).
    void ListLayoutClick(QObject* sender);
    void BlockLayoutClick(QObject* sender);
    void FullClick(QObject* sender);
    void PartialClick(QObject* sender);
    void FunCheckListBoxClick(QObject* sender);
    // A check mark changed (entry `index`; -1 when the program asks): every entry's switch follows its mark.
    // In MP mode a ticked Preformat keeps Download ticked. FunCheckListBoxClick runs on currentRowChanged.
    void FunCheckListBoxClickCheck(int index);
    // The option handlers of the test-item list and the settings pages (main_form_options.cpp).
    // Check boxes run theirs on toggled (the program's changes too), combo boxes on activated,
    // SNLengthSpinEdit on textChanged.
    void MPTClick(QObject* sender);
    void SORTClick(QObject* sender);
    void SNLengthSpinEditChange(QObject* sender);
    void SNInputComboBoxChange(QObject* sender);
    void KeepEraseCountCheckBoxClick(QObject* sender);
    void UnbalanceCheckBoxClick(QObject* sender);
    void PureSLCCheckBoxClick(QObject* sender);
    void PureTLCCheckBoxClick(QObject* sender);
    void DramTypeComboBoxChange(QObject* sender);
    void DRAMlessCheckBoxClick(QObject* sender);
    void EnableRaidCheckBoxClick(QObject* sender);
    void CalcIDEMAtoRatioButtonClick(QObject* sender);
    void RestoreDefaultRatioButtonClick(QObject* sender);
    // Enter (13) in the capacity edit runs "Set" with the edit as sender; other keys pass.
    void IDEMACapacityLabeledEditKeyPress(QObject* sender, char& key);
    void DieMapCheckBoxOnClick(QObject* sender);
    // The die map's controls to the die status and back (app/die_map_controls.h).
    void fn_ProcessDieRemapUI2Struct();
    void fn_ProcessDieRemapStruct2UI();
    // A panel button whose device has no port (0xFFFF, or past the port records) traces "Device <n>
    // has no port" and opens nothing; "?" opens the error log when the port's iStatus is -1, else
    // the device information (tool modes 0 and 1 only).
    void CFTButtonClick(QObject* sender);
    void DeviceInfoBitBtnClick(QObject* sender);
    void GeneralFormShow(QWidget* form);
    void BuildTmcFolderChooser();

    // ---- File checks: the library's checks with their texts on status panels 1 and 2 ----
    void CheckGDPBin();
    int CheckFWBin(int strict);
    int CheckLDPCBin();
    int CheckNandMenUpdateBin();
    int CheckOPALBin();
    int CheckNandMemBin();
    int CheckUEFIBin();

    // ---- Lifecycle ----
    void WMMoving();
    void LockUI(int lock);
    void LockSpeedButtonClick(QObject* sender);
    // Switches settings page `page` on or off and leaves the page in front where it is (greyed when
    // off; Qt would move it to the next page it can show); only the other tool mode's page, which
    // stays off even unlocked, gives way to the Main Page.
    void SetSettingsPageEnabled(int page, bool enabled);

    // ---- Enumeration and port mapping ----
    int GetQVChipConnectedNum();
    void EnumUSBDevice();
    // A device-interface arrival (true) or removal (false).
    void WMDeviceChange(bool arrival);
    // Every window timer: traces its id; 129 enumerates, the watchdog ids go to WatchdogTimer.
    void OnTimer(int nTimerID);
    void RefreshButtonClick(QObject* sender);
    void SequenceSpeedButtonClick(QObject* sender);
    void ManualClick(QObject* sender);
    void AutoClick(QObject* sender);
    void AutoPortMappingCloseButtonClick(QObject* sender);

    // ---- Panels ----
    void UpdateDrawPanel();
    // Copies the display slots of the run's devices onto their panels (GUI thread).
    void SyncDevicePanels();

    // ---- Drive claims (main_form_claims.cpp) ----
    // Takes the claim on device d's drive into `claims` before anything is sent to it; a refused one
    // (held by another run, or not takeable at all) leaves the drive out: its record's status, display
    // slot and panel say why. True when taken.
    bool ClaimDevice(app::RunClaims& claims, int device);
    // What the operator is told of device d left out by ClaimDevice: "Device <d + 1>: " and why.
    static std::string LeftOutLine(int device);
    // For the scope of an action that works drives over waits that serve events (the claims' wait, a
    // fetch's workers, a tool, a dialog reading a drive): no enumeration from the GUI thread rewrites
    // the port records it works on or probes its drives meanwhile; one asked for then is held over
    // (EnumUSBDevice). Nested scopes count.
    //
    // The waits that serve events, and what keeps each one's world (boxes and modal dialogs are waits too):
    // - START's claims (RunClaims::Take's wait for a brief hold), its pending-message pump, a "Create
    //   thread fail" box among its worker starts: m_bRunning holds enumerations and device changes over;
    //   Stop (m_bStopAsked) or a termination signal then calls the run off (RunCalledOff) before any
    //   serial number, or starts no later worker. The workers' wait (WaitForWorkers): Stop and the
    //   watchdogs act on the workers; the map stays fixed.
    // - ClaimDevice (every action's claims): DrivesAtWork; the path is a copy, checked after the take.
    // - Scan Device's pump and workers' wait, the tools' and Auto Detect's delays, the sorting-status
    //   poll's pump and its status reads' message pump (procedures::SetMessagePump), the dialogs on a
    //   drive (device information, check flash, a Detail result window): DrivesAtWork, the window locked
    //   as a run locks it; a poll inside a poll is dropped (m_bSortPolling).
    // - A repaint's lock wait and its 50 ms pauses (UpdateDrawPanel), an enumeration's lock and disk
    //   listing waits (MpAccessGuard, SetListingWait): DrivesAtWork, so none nests another enumeration.
    // - The fixture: its START's claims (checked after: a STOP there starts nothing, keeps no claim),
    //   its 1 s gap and the reset's wait (the cycle worker finds the run flag cleared and ends), the
    //   linked drive's claim (TRuzeVEForm::ClaimDrive keeps none for a cycle that ended meanwhile or a
    //   port that changed), timer 132's pause and the MP run it presses (CycleEnded after each), a power
    //   button's settle (nothing switched after it). The link wait and the workers' delays are plain
    //   sleeps on the worker: a cancelled worker ends at the next one, and its next call to a window throws.
    // - The analysis workbook's pumps and delays: the window locked; they work files, no drive.
    class DrivesAtWork {
      public:
        explicit DrivesAtWork(TMainForm& form) : count_(form.m_nDrivesAtWork) { ++count_; }
        ~DrivesAtWork() { --count_; }
        DrivesAtWork(const DrivesAtWork&) = delete;
        DrivesAtWork& operator=(const DrivesAtWork&) = delete;

      private:
        int& count_;
    };
    // Whether an enumeration from the GUI thread is held over now: a run, or an action's drives at work.
    bool EnumerationHeldOver() const { return m_bRunning != 0 || m_nDrivesAtWork != 0; }
    // One box when every drive an action chose was left out: `first` and a LeftOutLine for each.
    static void TellAllLeftOut(const std::string& first, const std::vector<int>& devices);
    // At a SORT run's end: the claims of the drives now in the sorting firmware's hands move from the
    // run's `run` into m_SortClaims.
    void KeepSortClaims(app::RunClaims& run);
    // The poll is finished with device d's drive (it reported its end).
    void ReleaseSortClaim(int device);
    // Lets go of the kept claims of drives no longer connected; of all with `all` (the poll stopped).
    void ReleaseSortClaims(bool all);
    // ---- The run (main_form_run.cpp, main_form_run_workers.cpp) ----
    void ExecuteButtonClick(QObject* sender);
    void StopSpeedButtonClick(QObject* sender);
    void DevicePanelDblClick(int tag);
    void AutoTestTimerTimer(QObject* sender);
    // The held drives' look (every 2 s): once a drive listed as another program's is free, the drives are
    // enumerated again, so the panels show it and the automatic start counts it.
    void HeldDrivesTimerTimer(QObject* sender);
    // ---- Sorting status and results (main_form_sort_poll.cpp, main_form_sort_fetch.cpp) ----
    void SortStatusTimerTimer(QObject* sender);
    // One status poll of every mapped drive; a call while a poll is running is dropped.
    void SORTStatusClick(QObject* sender);
    void PollingRDTClick(QObject* sender);
    void SortMode_CBChange(QObject* sender);
    void ScanSortResult_btnClick(QObject* sender);
    int MultiGetSORTResult();
    // On a fetch worker: reads the drive's result blocks into the device's tables.
    std::uint8_t GetDeviceSortResult(std::uint8_t port, std::uint8_t device);
    // A result panel's click lists its device's dies and error entries; the double click does
    // nothing; a "Detail " button opens the result window of its device (Tag = device number).
    // A device whose fetch worker exists is not listed (traced); cells are Latin-1. "Detail " acts
    // only for a connected device and passes its record's serial text (to its zero, at most 48 bytes).
    void ResultPanel1Click(QObject* sender);
    void ResultPanel1DblClick(QObject* sender);
    void EasyResult_btn_00Click(QObject* sender);
    // "Create RDT Analysis File": the folder of a picked ".bin" file listed and exported as a
    // workbook into it (`folder` ends in "/"); the export writes the first `count` memo lines.
    // The window stays locked (page kept) until it ends, also by a throw; a failed write shows
    // "Cannot write the analysis workbook "<path>": <reason>".
    void CreateRDTAnalysisFileClick(QObject* sender);
    void LoadAnalysisFile(const std::string& folder);
    void ParsingAnalysisRawFile(int count, const std::string& folder);
    // The watchdog branch of OnTimer: id is one of g_DeviceTimerID.
    void WatchdogTimer(int nTimerID);
    // The run proper: 1 when it ran; 0 when it did not start: the settings file would not take the next
    // serial number (the box said so), or Stop or a termination signal came while it took the drives'
    // claims (RunCalledOff); no worker started, no number used, no row written.
    int MultiExecuteDevice();
    // Whether the run START is preparing is called off: Stop came (m_bStopAsked) or a termination signal.
    bool RunCalledOff() const;
    // Waits, serving the GUI thread, until the workers of `devices` (m_hThread) have ended, whatever
    // their exit codes; traces how many returned (729) and how many were stopped (777).
    // The two lines lead with 1 when those counts make up g_nEnabledPortNum, else 2.
    void WaitForWorkers(const std::vector<int>& devices);
    bool CheckBinBeforeExecute();
    void ShowYieldCount();
    void ResetYieldButtonClick(QObject* sender);
    // The elapsed time since the run started (its platform tick count) in ElapsedTimeLabeledEdit.
    void UpdateElapsedTime(std::uint64_t startTick);
    // Flash auto-detection on the first connected drive whose claim it takes (main_form_detect.cpp).
    // The logic is app/flash_detect.h; this handler sequences it, locked as a run locks it (the page
    // in front kept) and unlocked on every way out. A board input that cannot be read counts 0 (traced).
    void AutoDetectButtonClick(QObject* sender);
    // The die map's "Lun Select": gLunStatus from the die map, the LUN dialog, the LUN shapes
    // recoloured from its choice (main_form_lun.cpp).
    void LunSelectButtonClick(QObject* sender);

    // ---- Device tools of the "Tools" menu (main_form_tools.cpp): each acts on every connected
    // drive in device order, with the window locked as a run locks it but the page left in front ----
    // They call the library on the GUI thread.
    void EraseCodeBlockClick(QObject* sender);
    void JumpToLoaderClick(QObject* sender);
    void JumpToSystemClick(QObject* sender);
    // "Program SPI" writes the one connected drive; with more, the typed device number (1 to 16), or 0
    // for every drive in order, stopping at the first failure; any other answer writes nothing and
    // reports the failure. An empty file, or one beyond the packet's 32-bit offsets, is refused before
    // the erase; a file that gives no bytes before its last piece fails, one larger than the SPI
    // flash where the drive refuses it.
    void ProgramSPIClick(QObject* sender);

    // ---- Openers of the fixture window and the dialogs (main_form_openers.cpp) ----
    // "Tools" > "Auto MP": the fixture window reset and shown without waiting, this window unlocked.
    // During a run (m_bRunning) or the fixture's cycle the window is only shown; with no fixture
    // window registered this window is only unlocked.
    void RuzeVE1Click(QObject* sender);
    // "Help" > "About".
    void AboutClick(QObject* sender);

    // ---- State ----
    std::string m_sIniFile;
    std::string m_sLogPath;
    std::string m_sInitTmcFile;
    std::string m_sBestTmcFile;
    std::string m_sFlashFile;
    int m_nFlashVendorCount = 0;
    int m_nFlashRecordCount = 0;
    app::MpLogFile m_MpLog;           // m_sLogPattern, m_sLogFile, m_nLogSizeLimit, m_nLogIndex
    platform::LocalTime m_LogDate{};  // the start date, which names the MP log files
    // The yield counts the log folder's file held when it was last read or written by this program.
    app::YieldCounts m_YieldInFile;
    int m_bRunning = 0;
    // Stop (or a fixture STOP through it) came while START held m_bRunning: a run whose workers have not
    // started yet starts none (its waits serve events, so Stop may come before any worker exists).
    bool m_bStopAsked = false;
    // The DrivesAtWork scopes open now (GUI thread).
    int m_nDrivesAtWork = 0;
    // Runs START has made (its run ran to its end): a caller of ExecuteButtonClick sees whether its
    // press made one or was refused (the refusal's box said why).
    int m_nRunsMade = 0;
    std::unique_ptr<forms::WorkerThread> m_hThread[16];
    forms::TimerSet m_Timers;
    // The sorting results per device number, cleared by every fetch run; a device's worker writes
    // its own entries, the GUI thread reads them after the run.
    tables::DieTestInfo m_DieTestInfo[16][8][4][2] = {};
    app::SortSummary m_SortSummary[16];
    app::SortErrorEntry m_SortError[16][app::kSortErrorEntries];
    // The files of the running fetch that could not be written (every drive's worker notes here);
    // one box once the workers have ended.
    std::unique_ptr<platform::WriteFailures> m_pFetchWriteFailures;
    // The folder of the last analysis file picked (the open dialog starts there).
    // Empty until one is picked: the dialog then starts in the program folder.
    std::string m_sAnalysisFolder;
    // ReadINI succeeded, or the settings file did not exist: the destructor writes the settings.
    // A page edit that is not a number leaves the file as it was (the yield counters are still written).
    bool m_bWriteSettings = false;

    // ---- Controls (objectNames are these names) ----
    QMenuBar* MainMenu = nullptr;
    QMenu* WindowsMenu = nullptr;
    QMenu* PortMappingMenu = nullptr;
    QAction* Manual = nullptr;
    QAction* Auto = nullptr;
    QAction* MPT = nullptr;
    QAction* SORT = nullptr;
    QMenu* DeviceLayoutMenu = nullptr;
    QAction* ListLayout = nullptr;
    QAction* BlockLayout = nullptr;
    QMenu* WindowSizeMenu = nullptr;
    QAction* Full = nullptr;
    QAction* Partial = nullptr;
    QMenu* ToolsMenu = nullptr;
    QAction* SelectTMCfolder = nullptr;
    QAction* EraseCodeBlock = nullptr;
    QAction* JumpToLoader = nullptr;
    QAction* JumpToSystem = nullptr;
    QAction* ProgramSPI = nullptr;
    QAction* RuzeVE1 = nullptr;
    QMenu* HelpMenu = nullptr;
    QAction* About = nullptr;

    QTabWidget* SettingPageControl = nullptr;
    QWidget* Page[app::kPageCount] = {};
    QGroupBox* TestItemsGroupBox = nullptr;
    forms::CheckListBox* FunCheckListBox = nullptr;

    QScrollArea* StyleScrollBox = nullptr;
    QFrame* DevicePanel[16] = {};
    QLabel* DeviceLabel[16] = {};
    forms::TCGauge* DeviceCGauge[16] = {};
    forms::LabeledEdit* SNLabeledEdit[16] = {};
    QPushButton* DeviceInfoBitBtn[16] = {};
    QPushButton* CFTButton[16] = {};
    QLineEdit* DeviceSequenceEdit[16] = {};

    // The sorting-result area, by device number.
    QFrame* ResultPanel[16] = {};
    QGroupBox* EasyResult_GB[16] = {};
    QPlainTextEdit* EasyResult_Memo[16] = {};
    QPushButton* EasyResult_btn[16] = {};
    QPushButton* ScanSortResult_btn = nullptr;
    QPlainTextEdit* Main_RDTSettingMemo = nullptr;
    QTreeWidget* Main_BB_ListView = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QTreeWidget* Main_RDTBad_ListView = nullptr;
    QTreeWidget* Analysis_ListView = nullptr;
    QPlainTextEdit* RDTAnalysis_Memo = nullptr;
    QPlainTextEdit* Main_debugMemo = nullptr;
    QAction* PollingRDT = nullptr;
    QAction* CreateRDTAnalysisFile = nullptr;

    QWidget* RunBar = nullptr;
    QPushButton* ExecuteButton = nullptr;
    forms::SpeedButton* StopSpeedButton = nullptr;
    QPushButton* RefreshButton = nullptr;
    forms::SpeedButton* LockSpeedButton = nullptr;
    forms::SpeedButton* SequenceSpeedButton = nullptr;
    QLabel* ToolModeLabel = nullptr;
    forms::LabeledEdit* YieldLabeledEdit = nullptr;
    QPushButton* ResetYieldButton = nullptr;
    forms::LabeledEdit* ElapsedTimeLabeledEdit = nullptr;
    QWidget* BottomPanel = nullptr;
    QStatusBar* StatusBar = nullptr;
    QLabel* StatusPanel[3] = {};

    QTimer* AutoTestTimer = nullptr;
    QTimer* SortStatusTimer = nullptr;
    QTimer* HeldDrivesTimer = nullptr;
    QTimer* SerialNumberTimer = nullptr;  // every 2 s: FollowSerialNumber

    // The "Auto Port Mapping" window, built hidden by the constructor.
    QDialog* AutoPortMappingForm = nullptr;
    QLabel* AutoPortMappingLabel = nullptr;
    QPushButton* AutoPortMappingCloseButton = nullptr;

    // The TMC folder chooser, built hidden by the constructor, one radio button per folder.
    // The folders are the sub-folders of "TMC" in the program folder, in name order, at most 32.
    QDialog* TMCFolderForm = nullptr;
    std::vector<QAbstractButton*> TMCFolderRadioButton;

    // A control of this window by objectName (pages that do not exist yet give null).
    template <class T = QWidget>
    T* Control(const char* name) const {
        return findChild<T*>(QString::fromLatin1(name));
    }
    void SetStatusText(int panel, const std::string& text);

  protected:
    void moveEvent(QMoveEvent* event) override;
    // A request to close is held while START's handler runs; the window closes when it returns. With
    // nobody at the windows (forms::Unattended(): a termination signal) the run is stopped first, as
    // Stop does.
    void closeEvent(QCloseEvent* event) override;
    // An activation shows the settings file's serial-number counter (FollowSerialNumber).
    void changeEvent(QEvent* event) override;
    // Double clicks on the device panels; clicks and double clicks on the result panels; the Main
    // Page's resizes (StyleScrollBox fills the page below its top).
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Refills under way (UpdateStruct2UI within UpdateStruct2UI), and a copy asked for meanwhile.
    int m_nRefills = 0;
    bool m_bCopyAfterRefill = false;
    bool m_bSetAfterRefill = false;
    // "Set" is refilling the pages from what it computed: a handler that refill runs asks for no
    // second one.
    bool m_bSetRefilling = false;

    // Builders, one per area (main_form_build.cpp).
    void BuildMainMenu();
    void BuildSettingPages();
    void BuildDevicePanels(QWidget* page);
    void BuildResultArea();
    // The sorting items of the "Tools" menu (made here while the menu has none) and the sorting-mode
    // box's handler, once the settings pages are loaded.
    void BuildSortingHooks();
    void BuildRunBar(QWidget* parent);
    void BuildStatusBar();
    void BuildTimers();
    void BuildAutoPortMappingForm();
    void CentreOnScreen();
    // StyleScrollBox reaches from its top to the bottom of the Main Page (main_form_layout.cpp).
    void FitStyleScrollBox();

    void RegisterUSBDeviceNotify();
    void ServeHotPlug();
    // The typed device numbers on or off (SequenceSpeedButtonClick and ManualClick).
    void ToggleDeviceMapping();
    // The automatic port mapping is over (Close, Escape or the window's close).
    void EndAutoPortMapping();
    // A mouse event on a result panel (main_form_panels.cpp); true when it is taken.
    // A click is a left press and release over the same enabled panel.
    bool ResultPanelMouse(QWidget* panel, QEvent* event);
    // START's one reservation of serial numbers (SNInputMode 1 and 2, Download selected), made once the
    // run's claims are taken: under the settings file's lock, [DeviceSetting] SerialNum of m_sIniFile
    // as the file holds it now (or the number the operator typed on the page since the file was last
    // read or written) gives `count` numbers into `serials`, and the number after them is written
    // there and read back, with every key of the settings text the file lacks (a missing file is written
    // whole; settings/ini_counter.h AdvanceIniCounter); the records and the page then
    // show it. A typed number below the file's counter (app/mp_serial.h SerialNumberBelow) is used only
    // once the operator answers Yes to a box naming both and the file, asked before the lock is taken,
    // and only while the file still holds that counter; No refuses START, with nothing touched.
    // False, with one error box and the file untouched, when the file cannot be read or
    // written (naming it and why), or the counter is not a number of the mode, would wrap round past
    // its last value, or does not fit SN Length (naming SerialNum and its value).
    bool ReserveSerialNumbers(std::size_t count, std::vector<std::string>& serials);
    // The counter as the program last read or wrote it: SerialNum in the settings engine's text (the
    // built-in value the records took when the text holds none).
    std::optional<std::string> SerialNumberLastKnown() const;
    // Why the one writer of the counter left it alone.
    enum class CounterRefusal {
        None,
        NoCounter,  // the file is there without a counter (no line, or an empty value)
        Moved,      // a typed number over a counter other than the one last known
        Below,      // a typed number below the counter, not confirmed over it
        Unusable,   // START: the counter cannot give the run's numbers (`problem`)
    };
    struct CounterStep {
        settings::CounterResult taken;
        CounterRefusal refusal = CounterRefusal::None;
        bool typed = false;   // the page's number was typed over the counter last known
        std::string problem;  // Unusable: why, in words
    };
    // The one writer of SerialNum on the settings file (every other writer leaves it alone: ini_all.h
    // SaveChangedKeys, SetKeysOnFile), one step under the file's lock (settings/ini_counter.h
    // AdvanceIniCounter). A file that is not there is written whole, its counter from the page's
    // number. On a file that is there it writes only over a counter the file holds now: START (`count`
    // numbers into `serials`) advances the file's counter, or goes on from a number the operator typed
    // over the counter last known (SerialNumberLastKnown) when the file still holds that one and the
    // number is not below it, or is below it and the operator confirmed it over `askedOver`, the
    // counter the file then held; a save (`count` 0) writes the typed number by the same rule. The
    // records, the engine's text and the page then show the written counter (ShowSerialNumber).
    CounterStep StepSerialCounter(std::size_t count, const std::optional<std::string>& askedOver,
                                  std::vector<std::string>* serials);
    // What a refused step left unwritten and why, in words naming the file.
    std::string CounterRefusalText(const CounterStep& step) const;
    // A save of the settings (WriteINI) writes a number the operator typed on the page through the
    // step, before the other keys (the records not yet in the engine's text), and sets it in `before`
    // (the text the save compares with) once it is in the file; a number the step does not write is said in a box, and the page keeps it. False,
    // with errno (and `refused`) telling why, when the file cannot be read, written or locked.
    [[nodiscard]] bool SaveTypedSerialNumber(std::string& before, std::string* refused);
    // `number` is the counter the file holds: into the records, the engine's text and SerialNumberEdit.
    void ShowSerialNumber(const std::string& number);
    // The page follows the file's counter (every 2 s, SerialNumberTimer, and when the window is
    // activated): a number another program or a hand edit put into the file is shown and taken into
    // the records, unless the operator typed one on the page meanwhile; not during a run.
    void FollowSerialNumber();
    // True, after an error box naming the file and why, when the settings file at `path` is not to be
    // taken (SettingsFileProblem: unreadable, or read otherwise than written).
    bool RefuseSettingsFile(const std::string& path);
    // "RAVEZ.log" [TestRecord] of the log folder += the counts made since the file was last read
    // or written (the yield counters less m_YieldInFile), read, added and written in one step under
    // its lock (app/yield_counters.h); the counters then show what the file holds. A write that fails
    // keeps the counts to add and shows an error box naming the file and why: once until a write
    // succeeds again while the program runs, always at the window's end or when the log folder
    // changes (`last`: the counts are then lost).
    void SaveYieldCounters(bool last = false);
    void SaveYieldCountersTo(const std::filesystem::path& file, bool last);
    // A write of the yield file held: the counters show what it holds now.
    void ShowYieldWritten(const app::YieldCounts& now);
    // The yield counters := what the log folder's "RAVEZ.log" holds now, shown. A file the writers
    // would refuse (app::ReadYieldCounts) is said at once in an error box naming it and why, in the
    // words of a failed write; it is left as it is.
    void ReadYieldCounters();
    // "Load INI" named another log folder: the counts made so far go to the folder they were made
    // for, then the counters and the MP log follow the new one (made when missing).
    void FollowLogFolder(const std::string& previousLogPath);
    // START's end: a device change held during the run arms the enumeration as it would have.
    void ServeHeldDeviceChange();

    bool m_bTerminate = false;
    // The box of a failed write of the yield counters was shown and no write has succeeded since.
    bool m_bYieldWriteFailShown = false;
    bool m_bCloseAfterRun = false;
    // Set while the TMC choice falls back to 200 MHz, profile 0 (it falls back once per change).
    bool m_bTmcFallback = false;
    bool m_bSortPolling = false;
    // The claims of the drives a SORT run handed to the sorting firmware, kept from START until the
    // sorting-status poll has finished with each (it reported its end, it is gone, or the poll stopped).
    app::RunClaims m_SortClaims;
    // A device change while m_bRunning held the map fixed: the enumeration delay it asks for when the
    // run ends (200 ms after a removal, which wins; 3000 ms after arrivals only), 0 for none.
    unsigned m_nHeldChangeDelay = 0;
    // The result panel a left button went down on; null after a double click, whose release is no click.
    QObject* m_PressedResultPanel = nullptr;
    std::unique_ptr<platform::HotPlugMonitor> m_HotPlug;
    QSocketNotifier* m_HotPlugNotifier = nullptr;
    // Last member: destroyed first, before any control of this window.
    std::vector<std::unique_ptr<QWidget>> m_KeptForms;
};

// The published instance (null while no window exists).
extern TMainForm* MainForm;
