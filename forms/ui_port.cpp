/*
 * Holds the process-wide choice of UiPort. Ui() returns the installed port or, while none is
 * installed, a port that writes each box to the trace and answers No or cancelled. InstallUiPort
 * swaps the port atomically and returns the previous one, so a caller can put it back.
 * SetUnattended sets a flag that nothing here clears, and Unattended() reads it;
 * UnattendedUiPort() gives the standard-error port. Acquire and release ordering lets a port
 * installed on one thread be used on another.
 */
#include "forms/ui_port.h"

#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/trace_sink.h"

namespace forms {

namespace {

// Nobody to ask: every box goes to the trace and every question gets the answer that changes nothing.
class TracingUiPort : public UiPort {
  public:
    void MessageBox(std::string_view title, std::string_view text, BoxIcon) override {
        Trace(std::string(title) + ": " + std::string(text));
    }
    void ShowMessage(std::string_view text) override { Trace(std::string(text)); }
    bool AskYesNo(std::string_view title, std::string_view text) override {
        Trace(std::string(title) + ": " + std::string(text) + " -> No");
        return false;
    }
    std::optional<std::string> InputBox(std::string_view caption, std::string_view, std::string_view) override {
        Trace(std::string(caption) + " -> cancelled");
        return std::nullopt;
    }
    std::optional<std::string> PasswordBox(std::string_view caption, std::string_view) override {
        Trace(std::string(caption) + " -> cancelled");
        return std::nullopt;
    }
    std::optional<std::string> OpenFile(const OpenFileRequest&) override {
        Trace("open file -> cancelled");
        return std::nullopt;
    }

  private:
    static void Trace(const std::string& text) {
        std::string line = "######### - [box] " + text;
        // The prefix makes `line` non-empty, so this only adds a final newline when the text lacks
        // one.
        if (line.empty() || line.back() != '\n') line += '\n';
        platform::WriteTrace(line);
    }
};

// Nobody at the windows while the program closes: each box's text is one line on standard error,
// the same answers as above.
class StandardErrorUiPort : public UiPort {
  public:
    void MessageBox(std::string_view title, std::string_view text, BoxIcon) override { Line(title, text); }
    void ShowMessage(std::string_view text) override { Line({}, text); }
    bool AskYesNo(std::string_view title, std::string_view text) override {
        Line(title, std::string(text) + " -> No");
        return false;
    }
    std::optional<std::string> InputBox(std::string_view caption, std::string_view prompt, std::string_view) override {
        Line(caption, std::string(prompt) + " -> cancelled");
        return std::nullopt;
    }
    std::optional<std::string> PasswordBox(std::string_view caption, std::string_view prompt) override {
        Line(caption, std::string(prompt) + " -> cancelled");
        return std::nullopt;
    }
    std::optional<std::string> OpenFile(const OpenFileRequest& request) override {
        Line(request.title, "open file -> cancelled");
        return std::nullopt;
    }

  private:
    static void Line(std::string_view title, std::string_view text) {
        std::string line(title);
        if (!line.empty()) line += ": ";
        line += text;
        while (!line.empty() && line.back() == '\n') line.pop_back();
        for (char& c : line) {
            if (c == '\n' || c == '\r') c = ' ';
        }
        line += '\n';
        // One write a line, so lines of two threads never mix.
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
    }
};

TracingUiPort g_tracingPort;
StandardErrorUiPort g_standardErrorPort;
// Null means no port is installed; it is a plain pointer, so the installer keeps the port alive
// while it is installed.
std::atomic<UiPort*> g_port{nullptr};
std::atomic<bool> g_unattended{false};

}  // namespace

UiPort& Ui() {
    UiPort* port = g_port.load(std::memory_order_acquire);
    // Before any install, or after null is installed, boxes go to the trace port.
    return port != nullptr ? *port : g_tracingPort;
}

void SetUnattended() {
    // The flag is only ever set, never cleared.
    g_unattended.store(true, std::memory_order_release);
}

bool Unattended() {
    return g_unattended.load(std::memory_order_acquire);
}

UiPort& UnattendedUiPort() {
    return g_standardErrorPort;
}

UiPort* InstallUiPort(UiPort* port) {
    // The previous port is returned so the caller can reinstall it later.
    return g_port.exchange(port, std::memory_order_acq_rel);
}

}  // namespace forms
