// An operator for Vellumin under test: linked beside the program's own entry (utility/main.cpp) into a
// test copy of the program, it acts only through the windows, as a person at the station would.
//
// Once the main window is up and lists its drives it presses "Save" and prints "saving". When the save
// has ended (Save enabled again and the UART page no longer "Loading......": the last drive's report
// thread has run its last step) it prints "saved" and closes the program the way --then=WAY names:
//   signal (the default)  leaves the closing to the parent's signal (which may come at any time);
//   close                 closes the main window, as the window manager's close button does.
// Each box's text is printed as "box: <text>" when it shows, and the box is answered with its default
// button; with --boxes=leave it is left up (the parent's signal closes it).
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <memory>

#include "operator_window.h"

namespace {

using operator_window::Child;
using operator_window::MainWindow;
using operator_window::Say;
using operator_window::When;

bool Given(const char* option) {
    for (const QString& arg : QCoreApplication::arguments()) {
        if (arg == QLatin1String(option)) return true;
    }
    return false;
}

bool CloseWhenSaved() {
    return Given("--then=close");
}

void AnswerBoxes() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible() || box->property("answered").toBool()) return;
    box->setProperty("answered", true);
    Say("box: " + box->text());
    if (Given("--boxes=leave")) return;
    QAbstractButton* button = box->defaultButton();
    if (button == nullptr && !box->buttons().isEmpty()) button = box->buttons().constFirst();
    if (button != nullptr) QTimer::singleShot(0, button, &QAbstractButton::click);
}

void Save() {
    QWidget* main = MainWindow();
    auto* save = Child<QPushButton>(main, "Button3");
    auto* uart = Child<QPlainTextEdit>(main, "UartLogMemo");
    if (save == nullptr || uart == nullptr) {
        Say("no Save button");
        return;
    }
    // The save greys Save while it runs; it has ended once Save is back and the last log is shown.
    auto started = std::make_shared<bool>(false);
    When([save, started] { return *started && save->isEnabled(); },
         [uart] {
             When([uart] { return uart->toPlainText() != QLatin1String("Loading......"); },
                  [] {
                      Say("saved");
                      if (!CloseWhenSaved()) return;
                      if (QWidget* window = MainWindow()) window->close();
                  });
         });
    QTimer::singleShot(0, save, [save, started] {
        Say("saving");
        *started = true;
        save->click();  // returns when the save has refreshed every drive (it serves the events meanwhile)
    });
}

void Start() {
    auto* boxes = new QTimer(QCoreApplication::instance());
    QObject::connect(boxes, &QTimer::timeout, &AnswerBoxes);
    boxes->start(20);
    When(
        [] {
            QWidget* main = MainWindow();
            auto* list = Child<QTreeWidget>(main, "DeviceListView");
            return main != nullptr && main->isVisible() && list != nullptr && list->topLevelItemCount() > 0;
        },
        &Save);
}

// Runs when the program makes its application object, before its windows exist.
void Install() {
    QTimer::singleShot(0, &Start);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Install)
