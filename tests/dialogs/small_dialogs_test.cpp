// The error-log window, the serial-number box, the watermark window and the About box, and the seam
// through which the main window opens them.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <fstream>
#include <functional>

#include "app/dialog_slots.h"
#include "app/run_state.h"
#include "dialogs/about_form.h"
#include "dialogs/barcode_form.h"
#include "dialogs/error_log_form.h"
#include "dialogs/watermark_form.h"
#include "dialogs_fixture.h"
#include "forms/controls.h"
#include "transport/port_instance.h"
#include "transport/usb_disks.h"

namespace {

using dialogs_test::DialogTest;

// Sends a press and then a release straight to the widget through QApplication::sendEvent, so its
// handlers run at once with no event loop. The key code drives shortcuts such as Return or Escape,
// and the text is what a line edit inserts.
void Key(QWidget* target, int key, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

// A digit becomes Qt::Key_0 plus its value and any other character becomes Qt::Key_A, so inserted
// text comes from the event's text alone. For example, "7" is sent as Key_0+7 with text "7", and
// "N" as Key_A with text "N".
void Type(QWidget* target, const QString& text) {
    for (const QChar c : text) Key(target, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A, QString(c));
}

using SmallDialogs = DialogTest;

TEST_F(SmallDialogs, ErrorLogShowsTheCaptionAndTheDecodedLines) {
    // The form reads its detail bytes through g_pMPItemLog[port][error code]. Slot [4][89] is
    // pointed at a zeroed 2048-byte buffer the test owns, and the old pointer is kept to be put
    // back before the buffer dies.
    std::vector<std::uint8_t> detail(2048, 0);
    std::uint8_t* saved = g_pMPItemLog[4][89];
    g_pMPItemLog[4][89] = detail.data();
    detail[0] = 224;
    detail[1] = 2;
    // The error code 89 is also the slot's second index above, so the detail bytes set here are
    // the ones decoded.
    g_PortDevInfo[4].iErrorCode = 89;
    TErrorLogForm form;
    // Until FormShow runs, the memo still holds its design-time text.
    EXPECT_EQ(form.ErrLogMemo->toPlainText(), "Error Log Memo");
    form.m_nPort = 4;
    form.m_nDeviceNum = 3;
    // FormShow reads m_nPort and m_nDeviceNum for the caption, so both are set first.
    form.FormShow(&form);
    EXPECT_EQ(form.windowTitle(), "Error Log Device 3, Port 4");
    EXPECT_EQ(Memo(form.ErrLogMemo), "Check Sorting result fail\n\nCh 2, Bank 0 Check sorting result fail!\n");
    EXPECT_TRUE(trace_.Contains("######### - ErrorLog - FormShow - Port 4\n"));
    // Opened through the seam: the members set, the modal showing decodes (here a timeout: an empty
    // memo under the caption).
    g_PortDevInfo[4].iErrorCode = 38;
    // For as long as `registered` lives, app::ShowErrorLog reaches this form.
    app::ScopedErrorLogWindow registered(form);
    form.setUpdatesEnabled(false);  // shown, never painted
    // ShowErrorLog shows the form modally and would block. The zero-delay timer fires inside that
    // modal loop and rejects the dialog, which lets the call return.
    QTimer::singleShot(0, &form, [&form] { form.done(QDialog::Rejected); });
    app::ShowErrorLog(4, 5);
    EXPECT_EQ(form.windowTitle(), "Error Log Device 5, Port 4");
    EXPECT_EQ(Memo(form.ErrLogMemo), "");
    // The global slot is restored before `detail` is freed, and port 4's record is cleared so
    // later tests start from an empty port.
    g_pMPItemLog[4][89] = saved;
    ClearPortRecord(4);
}

TEST_F(SmallDialogs, BarcodeBoxStoresOnEnterAndKeepsTwentyCharacters) {
    TBarcodeInputBoxForm form;
    form.m_nPort = 3;
    // Device number 255 leaves the device label hidden, while a real number such as 2 shows
    // "Device 2".
    form.m_nDeviceNum = 255;
    form.FormShow(&form);
    EXPECT_EQ(form.windowTitle(), "Please input the SN(Port3)");
    EXPECT_TRUE(form.DeviceLabel->isHidden());
    EXPECT_EQ(form.BarcodeInputBoxLabeledEdit1->Caption(), "Serial Number");
    // 22 digits are typed, but the edit keeps only the first 20.
    Type(form.BarcodeInputBoxLabeledEdit1, "1234567890123456789012");
    EXPECT_EQ(form.BarcodeInputBoxLabeledEdit1->text(), "12345678901234567890") << "a 21st character cannot be typed";
    // Enter accepts the dialog and stores the number in both the port record and the global table.
    Key(form.BarcodeInputBoxLabeledEdit1, Qt::Key_Return, "\r");
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_STREQ(g_PortDevInfo[3].sBurnedSerialNum, "12345678901234567890");
    EXPECT_STREQ(gJMGlobal.sBurnedSerialNum[3], "12345678901234567890");
    EXPECT_TRUE(trace_.Contains("######### - Port 3 SN is 12345678901234567890\n"));
    // find and rfind agree only when "SN is" occurs exactly once in the trace.
    ASSERT_EQ(trace_.Text().find("SN is"), trace_.Text().rfind("SN is")) << "Enter stores once";

    // The next showing starts empty; a character outside ASCII is stored as "?".
    form.m_nDeviceNum = 2;
    // Showing the box again empties the edit that still held the first number.
    form.FormShow(&form);
    EXPECT_FALSE(form.DeviceLabel->isHidden());
    EXPECT_EQ(form.DeviceLabel->text(), "Device 2");
    EXPECT_EQ(form.BarcodeInputBoxLabeledEdit1->text(), "");
    Type(form.BarcodeInputBoxLabeledEdit1, QString::fromUtf8("A\xC3\xA9"
                                                             "1"));
    // Clicking OK stores what was typed, just as Enter does.
    form.OKButtonClick(form.OKButton);
    EXPECT_STREQ(g_PortDevInfo[3].sBurnedSerialNum, "A?1");
    EXPECT_STREQ(gJMGlobal.sBurnedSerialNum[3], "A?1");
    // Port 3's stored number is cleared so it does not reach other tests.
    ClearPortRecord(3);
}

// Closed without OK or Enter (Escape, the window's close) the box stores nothing typed and leaves
// no number from before: the port's entry is empty, so a run refuses the drive.
TEST_F(SmallDialogs, BarcodeBoxClosedWithoutOkLeavesThePortWithoutANumber) {
    TBarcodeInputBoxForm form;
    form.m_nPort = 3;
    form.m_nDeviceNum = 1;
    struct Case {
        const char* name;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"Escape", [&] { Key(form.BarcodeInputBoxLabeledEdit1, Qt::Key_Escape); }},
        {"the window's close", [&] { form.close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case first stores "OLDSN", so the check below can tell a wiped entry from one left
        // as it was.
        dialogs::StoreBurnedSerialNumber(3, "OLDSN");
        form.show();
        Type(form.BarcodeInputBoxLabeledEdit1, "NEWSN");
        // Both ways of closing reject the dialog, and what was typed ("NEWSN") is never stored.
        c.close();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), QDialog::Rejected);
        // Closing without OK blanks the entry rather than keeping "OLDSN".
        EXPECT_STREQ(g_PortDevInfo[3].sBurnedSerialNum, "");
        EXPECT_STREQ(gJMGlobal.sBurnedSerialNum[3], "");
    }
    ClearPortRecord(3);
}

TEST_F(SmallDialogs, WatermarkFollowsItsOwnSettingsFile) {
    {
        // With no settings file, the label stays hidden and the window sits at x 320 for a given x
        // of 100, with y kept at 50.
        TWatermarkForm form(QPoint(100, 50));  // no "Tamrel.ini": the defaults
        EXPECT_TRUE(form.WatermarkLabel->isHidden());
        EXPECT_EQ(form.WatermarkLabel->text(), "Watermark String");
        EXPECT_EQ(form.pos(), QPoint(320, 50));
        EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
        // MoveTo places the window at exactly the given point.
        form.MoveTo(10, 20);
        EXPECT_EQ(form.pos(), QPoint(10, 20));
    }
    // The settings file is written with CRLF line ends. With WatermarkLocation=1, the window sits
    // at the origin whatever point is passed, as checked below.
    std::ofstream(folder_ / "Tamrel.ini") << "[Setting]\r\nEnWatermark=1\r\nWatermarkString=ENGINEERING\r\n"
                                             "WatermarkLocation=1\r\n";
    TWatermarkForm form(QPoint(100, 50));
    EXPECT_FALSE(form.WatermarkLabel->isHidden());
    EXPECT_EQ(form.WatermarkLabel->text(), "ENGINEERING");
    EXPECT_EQ(form.pos(), QPoint(0, 0));
    EXPECT_EQ(form.WatermarkLabel->font().family(), "Arial");
    EXPECT_EQ(form.WatermarkLabel->font().pixelSize(), 27);
    // Only the text's pixels belong to the window.
    EXPECT_FALSE(form.mask().isEmpty());
    // The mask's bounding box lies inside the label, so clicks outside the drawn text pass through
    // the window.
    EXPECT_TRUE(form.WatermarkLabel->geometry().contains(form.mask().boundingRect()));
    // While registered, the free function app::Watermark_MoveTo moves this form.
    app::ScopedWatermarkWindow registered(form);
    app::Watermark_MoveTo(300, 40);
    EXPECT_EQ(form.pos(), QPoint(300, 40));
}

// The main window's engineering controls as the About box finds them.
struct EngineeringControls {
    // Five named children are all placed at (10, 22), 100 by 82. Two of them are hidden, which is
    // the state the About box's switch moves them out of.
    EngineeringControls() {
        for (const char* name : {"LDPCReadEmptyThresholdGroupBox", "OtherSettingGroupBox", "DramTypeLabel",
                                 "DramTypeComboBox", "SWLThresholdLabeledEdit"}) {
            auto* w = new QWidget(&main);
            w->setObjectName(name);
            w->setGeometry(10, 22, 100, 82);
        }
        Find("LDPCReadEmptyThresholdGroupBox")->hide();
        Find("SWLThresholdLabeledEdit")->hide();
    }
    // findChild searches by object name through all descendants and returns null when no child
    // matches.
    QWidget* Find(const char* name) { return main.findChild<QWidget*>(name); }
    QWidget main;
};

TEST_F(SmallDialogs, AboutCornerSwitchesTheEngineeringControls) {
    EngineeringControls controls;
    TAboutForm about(&controls.main);
    // Updates are disabled so that showing the box never paints.
    about.setUpdatesEnabled(false);  // opened, never painted
    about.FormShow(&about);
    EXPECT_EQ(about.windowTitle(), "About Quorv TEV100x MP/Sorting Tool");
    EXPECT_EQ(about.InfoMemo->toPlainText(), "");
    EXPECT_FALSE(about.LogoImage->pixmap().isNull());
    EXPECT_EQ(about.BottomImage->pixmap().size(), QSize(457, 25));
    EXPECT_EQ(about.LogoImage->geometry(), QRect(22, 48, 110, 70));

    // The press in the bottom-left corner reaches the hidden shape through the disabled panel.
    QWidget* corner = about.childAt(5, 205);
    ASSERT_EQ(corner, about.GodModeShape);
    // Each press reopens the box with open(), which does not block. It then sends a left-button
    // press straight to the corner widget with the given modifiers.
    const auto press = [&](Qt::KeyboardModifiers modifiers) {
        about.open();
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 11), QPointF(5, 205), Qt::LeftButton, Qt::LeftButton,
                          modifiers);
        QApplication::sendEvent(corner, &event);
        EXPECT_FALSE(about.isVisible()) << "either press closes the box";
    };
    // With the switch off, a Ctrl press turns it on.
    press(Qt::ControlModifier);
    EXPECT_TRUE(about.GodMode());
    EXPECT_TRUE(trace_.Contains("######### - God Mode On!\n"));
    EXPECT_FALSE(controls.Find("LDPCReadEmptyThresholdGroupBox")->isHidden());
    EXPECT_FALSE(controls.Find("SWLThresholdLabeledEdit")->isHidden());
    // Turning the switch on grows the group box from 82 to 254 and moves the label to y 177 and
    // the combo box to y 199.
    EXPECT_EQ(controls.Find("OtherSettingGroupBox")->height(), 254);
    EXPECT_EQ(controls.Find("DramTypeLabel")->y(), 177);
    EXPECT_EQ(controls.Find("DramTypeComboBox")->y(), 199);
    // With the switch on, any press turns it off, Ctrl or not.
    press(Qt::ControlModifier);
    EXPECT_FALSE(about.GodMode());
    EXPECT_TRUE(trace_.Contains("######### - God Mode Off!\n"));
    EXPECT_TRUE(controls.Find("LDPCReadEmptyThresholdGroupBox")->isHidden());
    EXPECT_EQ(controls.Find("OtherSettingGroupBox")->height(), 82);
    // Turning the switch off sets fixed positions rather than undoing the move: the combo box
    // started at y 22 and ends at y 44.
    EXPECT_EQ(controls.Find("DramTypeLabel")->y(), 22);
    EXPECT_EQ(controls.Find("DramTypeComboBox")->y(), 44);
    // With the switch off, a press without Ctrl leaves it off.
    press(Qt::NoModifier);
    EXPECT_FALSE(about.GodMode());
}

// The openers the main window calls: members set, then the window shown; traced while none exists.
TEST_F(SmallDialogs, OpenersSetTheMembersOfTheRegisteredWindow) {
    // Each fake records the members as they are when ShowModal runs, which proves the openers set
    // them before showing.
    struct Log : app::ErrorLogWindow {
        void ShowModal() override { shown.push_back({m_nPort, m_nDeviceNum}); }
        std::vector<std::pair<int, int>> shown;
    } log;
    struct Info : app::DeviceInfoWindow {
        void ShowModal() override { shown.push_back({m_nPort, m_nDeviceNum}); }
        std::vector<std::pair<int, int>> shown;
    } info;
    struct Flash : app::CheckFlashToolWindow {
        void ShowModal() override { ++shown; }
        int shown = 0;
    } flash;
    struct About : app::AboutBox {
        void ShowModal() override { ++shown; }
        int shown = 0;
    } about;
    const std::uint8_t chSet[8] = {0, 1, 2, 3, 255, 255, 255, 255};
    const std::uint8_t bankSet[4] = {0, 1, 255, 255};
    // While nothing is registered, each opener only traces that its window is not available.
    app::ShowErrorLog(1, 2);
    app::ShowDeviceInfo(1, 2);
    app::ShowCheckFlashTool(1, 4, 2, chSet, bankSet);
    app::ShowAbout();
    for (const char* name : {"TErrorLogForm", "TDeviceInfoForm", "TCheckFlashToolForm", "TAboutForm"}) {
        EXPECT_TRUE(trace_.Contains(std::string("######### - ") + name + " is not available\n")) << name;
    }
    {
        // These registrations last until the closing brace, so all four openers below reach the
        // fakes.
        app::ScopedErrorLogWindow r1(log);
        app::ScopedDeviceInfoWindow r2(info);
        app::ScopedCheckFlashToolWindow r3(flash);
        app::ScopedAboutBox r4(about);
        app::ShowErrorLog(7, 3);
        app::ShowDeviceInfo(9, 4);
        app::ShowCheckFlashTool(11, 4, 2, chSet, bankSet);
        app::ShowAbout();
    }
    // Each fake was shown exactly once, holding the values passed to its opener.
    EXPECT_EQ(log.shown, (std::vector<std::pair<int, int>>{{7, 3}}));
    EXPECT_EQ(info.shown, (std::vector<std::pair<int, int>>{{9, 4}}));
    EXPECT_EQ(flash.shown, 1);
    EXPECT_EQ(flash.m_nPort, 11);
    EXPECT_EQ(flash.m_ucMPChannel, 4);
    // Index 3 of chSet and index 1 of bankSet were copied into the fake's own arrays.
    EXPECT_EQ(flash.m_ucChSet[3], 3);
    EXPECT_EQ(flash.m_ucBankSet[1], 1);
    EXPECT_EQ(about.shown, 1);
    // A window that goes unregisters itself, leaving another registered window alone.
    app::ScopedErrorLogWindow keep(log);
    { TErrorLogForm other; }
    trace_.Clear();
    app::ShowErrorLog(1, 1);
    EXPECT_EQ(log.shown.size(), 2u);
}

}  // namespace
