// An operator for the program under test: linked beside the program's own entry (kestrane/main.cpp) into
// a test copy of the program, it acts only through the windows, as a person at the station would.
//
// Once the main window is up it opens Tools > Auto MP and, as --fixture=WHAT says:
//   test (the default)  ticks "Elec detect" alone and presses "test", and goes on when the check has
//                       ended (its lines in the memo, the fixture window unlocked again);
//   open                leaves the fixture window idle and goes on at once;
// then it closes the program the way --then=WAY names:
//   signal        prints "ready" and leaves the closing to the parent's signal;
//   close         closes the main window, as the window manager's close button does;
//   fixture-exit  closes the fixture window, then the main window;
//   fixture-ask   closes the fixture window and, once its question is up, prints "asked" and leaves the
//                 rest to the parent's signal;
//   run           presses the main window's START once the drives are mapped, prints "running" once
//                 the run has locked the window (START greyed) and leaves the closing to the parent's
//                 signal.
// With --start it presses START on the main window instead, as soon as START is enabled (the first
// enumeration found drives), prints "run ended" when the run is over and closes the same way. With
// --start-when=FILE as well it prints "mapped" once START is enabled and presses START only once FILE
// exists.
//
// Each box's text is printed as "box: <text>" when it shows, so the parent can tell what the operator
// saw. With --answers=all (the default) every message box is answered: "Exit Auto MP ?" with Yes, any
// other with its default button, at once or --answer-after=MS milliseconds after it shows. With
// --answers=none no box is answered, so a box that waits for an operator waits for good.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <functional>

#include "operator_window.h"

namespace {

using operator_window::Child;
using operator_window::MainWindow;
using operator_window::Say;
using operator_window::When;

QWidget* TopLevel(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String(name)) return w;
    }
    return nullptr;
}

QString Argument(const char* name, const char* fallback) {
    const QString prefix = QLatin1String(name) + u'=';
    for (const QString& arg : QCoreApplication::arguments()) {
        if (arg.startsWith(prefix)) return arg.mid(prefix.size());
    }
    return QLatin1String(fallback);
}

int AnswerDelayMs() {
    return Argument("--answer-after", "0").toInt();
}

bool AnswersNone() {
    return Argument("--answers", "all") == QLatin1String("none");
}

// Reports the box that is up, if any, and answers it unless told to answer none.
void AnswerBoxes() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible() || box->property("answered").toBool()) return;
    box->setProperty("answered", true);
    Say("box: " + box->text());
    if (AnswersNone()) return;
    QAbstractButton* button = box->button(QMessageBox::Yes);
    if (box->text() != QLatin1String("Exit Auto MP ?") || button == nullptr) button = box->defaultButton();
    if (button == nullptr && !box->buttons().isEmpty()) button = box->buttons().constFirst();
    // Pressed from the loop, not from inside this poll.
    QTimer::singleShot(AnswerDelayMs(), button, &QAbstractButton::click);
}

// START once the first enumeration has mapped the drives (START enabled, the first device's "?" button
// too); "running" once the run has greyed START, "run ended" when START's click has returned (the run
// serves the events meanwhile), then `afterRun`.
void PressStart(std::function<void()> afterRun) {
    QWidget* main = MainWindow();
    auto* start = Child<QPushButton>(main, "ExecuteButton");
    auto* firstDevice = Child<QPushButton>(main, "DeviceInfoBitBtn1");
    if (start == nullptr || firstDevice == nullptr) {
        Say("no START button");
        return;
    }
    const QString startWhen = Argument("--start-when", "");
    When([start, firstDevice] { return start->isEnabled() && firstDevice->isEnabled(); },
         [start, afterRun, startWhen] {
             if (!startWhen.isEmpty()) Say("mapped");
             When([startWhen] { return startWhen.isEmpty() || QFileInfo::exists(startWhen); },
                  [start, afterRun] {
                      When([start] { return !start->isEnabled(); }, [] { Say("running"); });
                      QTimer::singleShot(0, start, [start, afterRun] {
                          start->click();
                          Say("run ended");
                          if (afterRun) afterRun();
                      });
                  });
         });
}

void CloseTheProgram() {
    const QString way = Argument("--then", "signal");
    if (way == QLatin1String("signal")) {
        Say("ready");
    } else if (way == QLatin1String("close")) {
        if (QWidget* main = MainWindow()) main->close();
    } else if (way == QLatin1String("fixture-ask")) {
        // Closed from the loop: the question waits in the close's own loop.
        if (QWidget* fixture = TopLevel("RuzeVEForm")) QTimer::singleShot(0, fixture, &QWidget::close);
        When(
            [] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                return box != nullptr && box->isVisible() && box->text() == QLatin1String("Exit Auto MP ?");
            },
            [] { Say("asked"); });
    } else if (way == QLatin1String("run")) {
        PressStart(nullptr);
    } else if (way == QLatin1String("fixture-exit")) {
        if (QWidget* fixture = TopLevel("RuzeVEForm")) fixture->close();
        When(
            [] {
                QWidget* f = TopLevel("RuzeVEForm");
                return f == nullptr || !f->isVisible();
            },
            [] {
                if (QWidget* main = MainWindow()) main->close();
            });
    }
}

void RunFixtureTest() {
    QWidget* main = MainWindow();
    auto* autoMp = main != nullptr ? main->findChild<QAction*>(QStringLiteral("RuzeVE1")) : nullptr;
    if (autoMp == nullptr) {
        Say("no Auto MP menu item");
        return;
    }
    autoMp->trigger();
    QWidget* fixture = TopLevel("RuzeVEForm");
    auto* elec = Child<QCheckBox>(fixture, "RuzeVEElecDetectBox");
    auto* loopBack = Child<QCheckBox>(fixture, "RuzeVEPcieLoopBackBox");
    auto* test = Child<QPushButton>(fixture, "RuzeVETestButton");
    auto* memo = Child<QPlainTextEdit>(fixture, "ReadStatusMemo");
    if (elec == nullptr || loopBack == nullptr || test == nullptr || memo == nullptr) {
        Say("no fixture window");
        return;
    }
    if (Argument("--fixture", "test") == QLatin1String("open")) {
        CloseTheProgram();
        return;
    }
    elec->setChecked(true);
    loopBack->setChecked(false);
    QTimer::singleShot(0, test, &QPushButton::click);
    // The check has ended when its lines are in the memo and the window is unlocked again.
    When([memo, test] { return memo->toPlainText().contains(QLatin1String("M.2 is")) && test->isEnabled(); },
         [memo] {
             Say("fixture memo: " + memo->toPlainText().replace('\n', " | "));
             CloseTheProgram();
         });
}

void Start() {
    auto* boxes = new QTimer(QCoreApplication::instance());
    QObject::connect(boxes, &QTimer::timeout, &AnswerBoxes);
    boxes->start(20);
    const bool pressStart = QCoreApplication::arguments().contains(QLatin1String("--start"));
    When(
        [] {
            QWidget* main = MainWindow();
            return main != nullptr && main->isVisible();
        },
        [pressStart] {
            if (pressStart) {
                PressStart(&CloseTheProgram);
            } else {
                RunFixtureTest();
            }
        });
}

// Runs when the program makes its application object, before its windows exist.
void Install() {
    QTimer::singleShot(0, &Start);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Install)
