/*
 * Tests the dialog port that code reaches through forms::Ui(). The scripted port answers from
 * queued replies and records every box it is asked to show. With no port installed, boxes go to
 * the trace and questions answer No. The Qt port shows real modal dialogs, which the Operator
 * helper finds and answers on the GUI thread, so a blocking call such as ErrorBox or AskYesNo
 * returns inside a single-threaded test. A worker's question is shown on the GUI thread while the
 * test thread pumps events until the answer is stored.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "forms/gui_call.h"
#include "forms/message_pump.h"
#include "forms/qt_ui_port.h"
#include "forms/scripted_ui_port.h"
#include "platform/files.h"
#include "platform/trace_sink.h"

namespace {

constexpr long long kPatienceMs = 60000;  // how long a state may take on a loaded machine; met states return at once

// The scripted port as code under test sees it: through forms::Ui().
TEST(ScriptedUiPort, AnswersFromItsQueuesAndRecordsEveryBox) {
    forms::ScriptedUiPort port;
    // The port is installed only for this scope; the next test depends on no port being installed.
    forms::ScopedUiPort installed(port);
    // Answers are queued per kind of box and used in order: one yes/no, one text, one file choice
    // (nullopt, a cancelled dialog).
    port.AnswerYesNo(true);
    port.AnswerText(std::string("plirk"));
    port.AnswerFile(std::nullopt);

    EXPECT_TRUE(forms::Ui().AskYesNo("Device 3 - Execute Selected MP Flow\n",
                                     "Are you sure to execute selected MP flow with Device 3!\n"));
    // The single yes/no answer was used by the first question, so this one gets No and counts as
    // unanswered, giving the 1 checked below.
    EXPECT_FALSE(forms::Ui().AskYesNo("Erase Code Block", "Are you sure to Erase Code Block?"));  // queue empty
    EXPECT_EQ(forms::Ui().PasswordBox("Please Input the Password", "Password"), "plirk");
    // The four fields are the filter, default extension, initial folder and a last empty one; the
    // box is recorded with the filter as its text and the folder as its last field.
    EXPECT_EQ(forms::Ui().OpenFile({"INI file(*.ini)|*.ini", ".ini", "/opt/k", ""}), std::nullopt);
    forms::Ui().ErrorBox("[0]Fail to open/create log file!");
    forms::Ui().ShowMessage("Please select a valid Flash Vendor!");

    using forms::BoxIcon;
    using forms::BoxKind;
    // ErrorBox is recorded as a Message captioned "Error" with the Error icon, while ShowMessage
    // becomes a PlainMessage with no caption.
    const std::vector<forms::ShownBox> expected{
        {BoxKind::YesNo, "Device 3 - Execute Selected MP Flow\n",
         "Are you sure to execute selected MP flow with Device 3!\n", BoxIcon::Question, ""},
        {BoxKind::YesNo, "Erase Code Block", "Are you sure to Erase Code Block?", BoxIcon::Question, ""},
        {BoxKind::Password, "Please Input the Password", "Password", BoxIcon::None, ""},
        {BoxKind::OpenFile, "", "INI file(*.ini)|*.ini", BoxIcon::None, "/opt/k"},
        {BoxKind::Message, "Error", "[0]Fail to open/create log file!", BoxIcon::Error, ""},
        {BoxKind::PlainMessage, "", "Please select a valid Flash Vendor!", BoxIcon::None, ""},
    };
    EXPECT_EQ(port.Shown(), expected);
    EXPECT_EQ(port.Unanswered(), 1u);
    // All three queued answers were consumed, including the nullopt file answer.
    EXPECT_EQ(port.PendingAnswers(), 0u);
}

// With no port installed, a question is traced as "caption: text -> No" and an InputBox gives
// nullopt.
TEST(UiPort, WithoutAnInstalledPortBoxesAreTracedAndQuestionsAnswerNo) {
    platform::TraceCapture capture;
    EXPECT_FALSE(forms::Ui().AskYesNo("Auto Port Mapping", "Remove all devices"));
    EXPECT_EQ(forms::Ui().InputBox("Caption", "Prompt", "x"), std::nullopt);
    forms::Ui().ErrorBox("No Nep ID code file!");
    EXPECT_TRUE(capture.Contains("Error: No Nep ID code file!\n"));
    EXPECT_TRUE(capture.Contains("Auto Port Mapping: Remove all devices -> No\n"));
}

// Each "description|pattern" pair becomes "description (patterns)", with a space inserted before
// the parenthesis. Semicolons between patterns become spaces, so "Images|*.png;*.bmp" gives
// "Images (*.png *.bmp)". An empty string gives no filter.
TEST(QtUiPort, NameFiltersFromDescriptionPatternPairs) {
    EXPECT_EQ(forms::QtNameFilters("INI file(*.ini)|*.ini"), QStringList{"INI file (*.ini)"});
    EXPECT_EQ(forms::QtNameFilters("BIN file(*.bin)|*.bin|All|*.*"), (QStringList{"BIN file (*.bin)", "All (*.*)"}));
    EXPECT_EQ(forms::QtNameFilters("Images|*.png;*.bmp"), QStringList{"Images (*.png *.bmp)"});
    EXPECT_TRUE(forms::QtNameFilters("").isEmpty());
}

// Answers the next modal dialog of type T on the GUI thread with `act`, as an operator would.
template <class T>
class Operator {
  public:
    // The timer fires in the nested event loop that a modal dialog's exec runs, so the act is
    // applied while the port's call is still blocked.
    explicit Operator(std::function<void(T&)> act) : act_(std::move(act)) {
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
                // Stopped before acting so that a dialog opened later is left for the next
                // Operator.
                timer_.stop();
                act_(*dialog);
                done_ = true;
            }
        });
        timer_.start();
    }
    bool Done() const { return done_; }

  private:
    std::function<void(T&)> act_;
    QTimer timer_;
    bool done_ = false;
};

TEST(QtUiPort, ErrorBoxIsTitledErrorWithTheErrorIcon) {
    forms::QtUiPort port;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Operator<QMessageBox> op([&](QMessageBox& box) {
        title = box.windowTitle();
        text = box.text();
        icon = box.icon();
        box.accept();
    });
    port.ErrorBox("The \"GDP.bin\" file cann't be found!\n");
    // The box's call returned only after the Operator accepted it, so Done is already true here.
    EXPECT_TRUE(op.Done());
    EXPECT_EQ(title, "Error");
    EXPECT_EQ(text, "The \"GDP.bin\" file cann't be found!\n");
    EXPECT_EQ(icon, QMessageBox::Critical);
}

TEST(QtUiPort, AWorkersYesNoQuestionIsShownOnTheGuiThreadAndItsAnswerRead) {
    forms::QtUiPort port;
    bool shownOnGui = false;
    Operator<QMessageBox> op([&](QMessageBox& box) {
        shownOnGui = forms::IsGuiThread();
        box.button(QMessageBox::Yes)->click();
    });
    std::atomic<int> answer{-1};
    std::thread worker([&] {
        answer = port.AskYesNo("YES/NO", "Exit Auto MP ?") ? 1 : 0;
        // Posts an empty call after the answer is stored, so the pumping GUI thread gets an event
        // once the answer changes.
        forms::PostToGui([] {});
    });
    // The test thread must pump so that the worker's question can be shown and the Operator's
    // timer can run.
    ASSERT_TRUE(forms::PumpUntil([&] { return answer.load() >= 0; }, kPatienceMs));
    worker.join();
    EXPECT_EQ(answer, 1);
    EXPECT_TRUE(shownOnGui);
}

TEST(QtUiPort, InputBoxReturnsTheTypedTextAndPasswordBoxMasksAndCancels) {
    forms::QtUiPort port;
    QString defaultSeen;
    Operator<QInputDialog> typing([&](QInputDialog& dialog) {
        defaultSeen = dialog.textValue();
        dialog.setTextValue("SN0001");
        dialog.accept();
    });
    EXPECT_EQ(port.InputBox("Please input the SN(Port3", "SN", "old"), "SN0001");
    EXPECT_EQ(defaultSeen, "old");

    QLineEdit::EchoMode echo = QLineEdit::Normal;
    // The first Operator stopped its timer when it answered, so only this one sees the password
    // dialog.
    Operator<QInputDialog> cancelling([&](QInputDialog& dialog) {
        echo = dialog.textEchoMode();
        dialog.reject();
    });
    EXPECT_EQ(port.PasswordBox("Please Input the Password", "Password"), std::nullopt);
    EXPECT_EQ(echo, QLineEdit::Password);
}

TEST(QtUiPort, OpenFileReturnsTheChosenPath) {
    // The process id keeps parallel test runs from sharing the folder.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qv_open_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(platform::WriteWholeFile(dir / "Other.ini", "[Setting]\r\n"));
    forms::QtUiPort port;
    QStringList filters;
    Operator<QFileDialog> choosing([&](QFileDialog& dialog) {
        filters = dialog.nameFilters();
        dialog.selectFile(QString::fromStdString((dir / "Other.ini").string()));
        static_cast<QDialog&>(dialog).accept();  // the dialog's own accept, as the Open button does
    });
    const auto chosen = port.OpenFile({"INI file(*.ini)|*.ini", ".ini", dir.string(), ""});
    EXPECT_EQ(chosen, (dir / "Other.ini").string());
    EXPECT_EQ(filters, QStringList{"INI file (*.ini)"});
    std::filesystem::remove_all(dir);
}

}  // namespace
