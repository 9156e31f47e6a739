#include "forms/window_close.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <thread>

#include "forms/message_pump.h"
#include "forms/ui_port.h"

namespace forms {

namespace {

bool Owns(const QWidget& owner, const QWidget* window) {
    for (const QWidget* w = window->parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (w == &owner) return true;
    }
    return false;
}

// The next visible window of `owner` not tried yet: the active modal one first, so a dialog that
// waits in its own loop ends before the windows under it.
QWidget* NextOwnedWindow(QWidget& owner, const QSet<QWidget*>& tried) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal->isVisible() && !tried.contains(modal) && Owns(owner, modal)) return modal;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != &owner && w->isVisible() && !tried.contains(w) && Owns(owner, w)) return w;
    }
    return nullptr;
}

class EndOnClose : public QObject {
  public:
    explicit EndOnClose(QWidget& window) : QObject(&window), window_(&window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The close event comes before the window decides; whether it closed is seen once it has.
        if (watched == window_ && event->type() == QEvent::Close) {
            QTimer::singleShot(0, this, [this] {
                if (window_ != nullptr && !window_->isVisible()) QCoreApplication::exit(0);
            });
        }
        return false;
    }

  private:
    QPointer<QWidget> window_;
};

// After a termination signal: a modal window that shows is closed on the loop's next pass, as its
// close button would close it, so no dialog waits for an operator who is not there.
class CloseModalWindowsAsTheyShow : public QObject {
  public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* window = static_cast<QWidget*>(watched);
            if (window->isWindow() && window->isModal()) {
                QTimer::singleShot(0, window, [window] { window->close(); });
            }
        }
        return false;
    }
};

// The windows' close of a signal once the loop runs (posted: it runs after the loops of the boxes
// it closed have returned), and again when the main window is handed over later.
void CloseWindowsOfSignal() {
    QTimer::singleShot(0, QApplication::instance(), [] { CloseApplicationWindows(); });
}

bool g_closeOfSignal = false;  // the first signal has begun the close (GUI thread)

}  // namespace

bool CloseOwnedWindows(QWidget& owner) {
    QSet<QWidget*> tried;
    while (QWidget* window = NextOwnedWindow(owner, tried)) {
        tried.insert(window);
        if (!window->close()) return false;
    }
    return true;
}

bool CloseApplicationWindows() {
    QSet<QWidget*> tried;
    auto untried = [&tried](QWidget* w) { return w != nullptr && w->isVisible() && !tried.contains(w); };
    for (;;) {
        // A modal window waiting in its own loop goes first, as the operator would answer it first.
        QWidget* next = QApplication::activeModalWidget();
        if (!untried(next)) {
            next = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->parentWidget() == nullptr && w->windowType() != Qt::Desktop && untried(w)) {
                    next = w;
                    break;
                }
            }
        }
        if (next == nullptr) return true;
        tried.insert(next);
        if (!next->close()) return false;
    }
}

void EndLoopWhenClosed(QWidget& mainWindow) {
    mainWindow.installEventFilter(new EndOnClose(mainWindow));
    // A signal that came while the program started (no window to close then) closes it now.
    if (g_closeOfSignal) CloseWindowsOfSignal();
}

bool TerminationSignalled() {
    return g_closeOfSignal;
}

bool PauseForAnotherProgram() {
    constexpr int kPauseMs = 10;
    if (!IsGuiThread()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs));
        return true;
    }
    if (TerminationSignalled()) return false;
    PumpUntil([] { return TerminationSignalled(); }, kPauseMs);
    return !TerminationSignalled();
}

void CloseOnTerminationSignal() {
    if (g_closeOfSignal || QApplication::instance() == nullptr) return;
    g_closeOfSignal = true;
    SetUnattended();
    QApplication::instance()->installEventFilter(new CloseModalWindowsAsTheyShow(QApplication::instance()));
    // The boxes up now are closed first (each answers No or cancel), top one first.
    QSet<QWidget*> tried;
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (tried.contains(modal) || !modal->isVisible()) break;
        tried.insert(modal);
        modal->close();
    }
    CloseWindowsOfSignal();
}

}  // namespace forms
