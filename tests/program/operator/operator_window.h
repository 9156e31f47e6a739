// What the scripted operators (operator_script.cpp for Kestrane, vellumin_operator.cpp for Vellumin)
// share: finding the program's windows and controls, saying a line to the parent test, and acting
// once the windows reach a state.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <utility>

namespace operator_window {

// The program's main window, or null.
inline QWidget* MainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(w) != nullptr) return w;
    }
    return nullptr;
}

// The control named `name` in `window` (null window: null).
template <class W>
W* Child(QWidget* window, const char* name) {
    return window != nullptr ? window->findChild<W*>(QLatin1String(name)) : nullptr;
}

// A line on standard output, at once.
inline void Say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Polls `done` from the event loop every 20 ms, then runs `next` once.
inline void When(std::function<bool()> done, std::function<void()> next) {
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [timer, done = std::move(done), next = std::move(next)] {
        if (!done()) return;
        timer->stop();
        timer->deleteLater();
        next();
    });
    timer->start(20);
}

}  // namespace operator_window
