/*
 * Routes any exception that escapes an event handler into an error box, and notify returns false
 * for that event. Termination signals reach the GUI thread through a self-pipe. The handler only
 * writes one byte, which is async-signal-safe. A socket notifier on the read end drains the pipe
 * and calls CloseOnTerminationSignal in the event loop.
 */
#include "forms/application.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <clocale>
#include <csignal>
#include <exception>
#include <string>

#include "forms/ui_port.h"
#include "forms/window_close.h"

namespace forms {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    RestoreNumericLocale();
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}

void ShowException(std::string_view message) {
    Ui().MessageBox(QGuiApplication::applicationDisplayName().toStdString(), message, BoxIcon::Error);
}

void ShowCurrentException() {
    try {
        // Rethrows the exception in flight so it can be matched by type; outside a catch block
        // this throw calls std::terminate.
        throw;
    } catch (const std::exception& e) {
        ShowException(e.what());
    } catch (...) {
        ShowException("");
    }
}

namespace {

int g_signalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
    const char byte = 1;
    // The pipe is non-blocking, so a full pipe drops the byte instead of stalling the handler; the
    // bytes already waiting still wake the notifier.
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

}  // namespace

void CloseWindowsOnTerminationSignals() {
    // A second call, or a call before the application exists, does nothing.
    if (g_signalPipe[0] >= 0 || QApplication::instance() == nullptr) return;
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char buffer[16];
        // Drains every pending byte, so several signals lead to one close and the notifier is not
        // triggered again by stale bytes.
        while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        CloseOnTerminationSignal();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by the signal are restarted rather than failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // A signal the program was started with ignored stays ignored (`nohup kestrane &` outlives its
        // terminal), as long-running programs do.
        struct sigaction started {};
        if (::sigaction(signal, nullptr, &started) == 0 && started.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

void RestoreNumericLocale() {
    std::setlocale(LC_NUMERIC, "C");
}

}  // namespace forms
