// A main window's close: the windows it owns close first, and the program's loop ends with it.
#include "forms/window_close.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include "forms/qt_ui_port.h"
#include "forms/ui_port.h"

namespace {

// A window that counts its close requests and refuses them while told to.
class Window : public QWidget {
  public:
    explicit Window(QWidget* owner = nullptr) : QWidget(owner, owner != nullptr ? Qt::Dialog : Qt::Window) {}
    int requests = 0;
    bool refuse = false;

  protected:
    void closeEvent(QCloseEvent* event) override {
        ++requests;
        event->setAccepted(!refuse);
    }
};

TEST(WindowClose, TheOwnedVisibleWindowsCloseAndOneThatRefusesFailsTheClose) {
    Window main;
    Window shown(&main), refusing(&main), hidden(&main);
    Window ownedByShown(&shown);
    Window stranger;
    for (Window* w : {&main, &shown, &refusing, &ownedByShown, &stranger}) w->show();
    refusing.refuse = true;
    EXPECT_FALSE(forms::CloseOwnedWindows(main));
    EXPECT_TRUE(refusing.isVisible());
    EXPECT_EQ(refusing.requests, 1);

    refusing.refuse = false;
    EXPECT_TRUE(forms::CloseOwnedWindows(main));
    for (Window* w : {&shown, &refusing, &ownedByShown}) EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(hidden.requests, 0) << "a hidden window is not asked";
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(stranger.isVisible());
    EXPECT_EQ(stranger.requests, 0);
}

// Qt ends the loop on the last window's close through a posted event that showing any window takes
// back: a box shown right after the main window closed would keep the process running with no window
// to close. Run in a child process, as the loop's end is the process's.
TEST(WindowCloseDeathTest, TheLoopEndsWhenTheMainWindowHasClosedEvenIfAWindowShowsAfterIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Window main;
            forms::EndLoopWhenClosed(main);
            main.show();
            QDialog box(&main);
            QTimer::singleShot(0, [&] {
                main.close();
                box.show();
            });
            QTimer::singleShot(10'000, [] { std::_Exit(3); });  // the loop never ended
            std::_Exit(QApplication::exec() == 0 && !main.isVisible() ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

// A main window whose close handler asks through the port and then shows a dialog of its own, as the
// program's windows do.
class AskingWindow : public Window {
  public:
    bool asked = true;
    bool dialogWaited = true;

  protected:
    void closeEvent(QCloseEvent* event) override {
        ++requests;
        asked = forms::Ui().AskYesNo("YES/NO", "Exit Auto MP ?");
        QDialog dialog(this);
        dialogWaited = dialog.exec() != QDialog::Rejected;
        event->accept();
    }
};

// A termination signal's close with nobody at the windows: the dialog up is closed (rejected), the
// main window's close handler asks through the Qt port and gets No at once with the question on
// standard error, a dialog it shows is closed as it shows, and the loop ends. A second signal begins
// nothing. Run in a child process: nobody at the windows stays so for good.
TEST(WindowCloseDeathTest, ASignalClosesEveryWindowWithNobodyAsked) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            forms::QtUiPort port;
            forms::ScopedUiPort installed(port);
            AskingWindow main;
            QDialog up(&main);
            int upAnswer = -1;
            main.show();
            forms::EndLoopWhenClosed(main);
            QTimer::singleShot(0, [&] {
                QTimer::singleShot(0, [] {
                    forms::CloseOnTerminationSignal();
                    forms::CloseOnTerminationSignal();  // the second signal
                });
                upAnswer = up.exec();
            });
            QTimer::singleShot(10'000, [] { std::_Exit(3); });  // something waited
            const int code = QApplication::exec();
            std::fprintf(stderr, "box %d, closes %d, asked %d, waited %d\n", upAnswer, main.requests, main.asked,
                         main.dialogWaited);
            std::_Exit(code == 0 && !main.isVisible() ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "YES/NO: Exit Auto MP \\? -> No\nbox 0, closes 1, asked 0, waited 0\n");
}

// A signal before the main window is handed over (the program still starting) closes it once it is.
TEST(WindowCloseDeathTest, ASignalBeforeTheMainWindowShowsClosesItOnceShown) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            forms::CloseOnTerminationSignal();
            QApplication::processEvents();  // its close finds no window yet
            Window main;
            main.show();
            forms::EndLoopWhenClosed(main);
            QTimer::singleShot(10'000, [] { std::_Exit(3); });
            std::_Exit(QApplication::exec() == 0 && !main.isVisible() && main.requests == 1 ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
