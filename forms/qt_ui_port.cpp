/*
 * Implements the UiPort with Qt message boxes, input dialogs and the file dialog, each parented to
 * the active window. Each method runs its dialog inside CallOnGui and writes the answer into a
 * local captured by reference. Unattended() is checked inside that call, so the decision is made
 * on the GUI thread, and an unattended call is forwarded to UnattendedUiPort(). Box texts pass
 * through platform::WithShownPaths before they are shown. QtNameFilters turns a '|' separated
 * filter into the dialog's name filters for OpenFile.
 */
#include "forms/qt_ui_port.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QString>

#include "forms/gui_call.h"
#include "platform/files.h"

namespace forms {

namespace {

QString Q(std::string_view s) {
    // The explicit length lets views that are not NUL-terminated convert correctly.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QMessageBox::Icon QtIcon(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::Information:
            return QMessageBox::Information;
        case BoxIcon::Warning:
            return QMessageBox::Warning;
        case BoxIcon::Error:
            return QMessageBox::Critical;
        case BoxIcon::Question:
            return QMessageBox::Question;
        case BoxIcon::None:
            // BoxIcon::None, and any value not listed, falls through to NoIcon.
            break;
    }
    return QMessageBox::NoIcon;
}

QWidget* Owner() {
    // With no active window this is null and the dialog has no parent.
    return QApplication::activeWindow();
}

void ShowBox(const QString& title, const QString& text, QMessageBox::Icon icon) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, Owner());
    box.exec();
}

std::optional<std::string> AskText(std::string_view caption, std::string_view prompt, std::string_view defaultText,
                                   QLineEdit::EchoMode echo) {
    std::optional<std::string> answer;
    // If the lambda never runs, `answer` stays empty, which reads as cancelled.
    CallOnGui([&] {
        if (Unattended()) {
            answer = echo == QLineEdit::Password ? UnattendedUiPort().PasswordBox(caption, prompt)
                                                 : UnattendedUiPort().InputBox(caption, prompt, defaultText);
            return;
        }
        QInputDialog dialog(Owner());
        dialog.setInputMode(QInputDialog::TextInput);
        dialog.setWindowTitle(Q(caption));
        dialog.setLabelText(Q(prompt));
        dialog.setTextEchoMode(echo);
        dialog.setTextValue(Q(defaultText));
        // A rejected dialog leaves nullopt, while an accepted empty field gives "".
        if (dialog.exec() == QDialog::Accepted) answer = dialog.textValue().toStdString();
    });
    return answer;
}

}  // namespace

// For "INI file(*.ini)|*.ini" the parts are "INI file(*.ini)" and "*.ini"; the trailing "(...)" is
// cut, giving "INI file (*.ini)". A description with no pattern after it gets "*", and an empty
// description leaves the patterns alone.
QStringList QtNameFilters(std::string_view filter) {
    QStringList parts = Q(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Without this check, splitting "" would give one empty part and a lone "*" filter.
    if (filter.empty()) return filters;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        QString patterns = i + 1 < parts.size() ? parts[i + 1].trimmed() : QStringLiteral("*");
        // ';' becomes a space because Qt separates the patterns of one filter with spaces.
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        if (description.endsWith(QLatin1Char(')'))) {
            const qsizetype open = description.lastIndexOf(QLatin1Char('('));
            if (open >= 0) description = description.left(open).trimmed();
        }
        filters << (description.isEmpty() ? patterns : description + QStringLiteral(" (") + patterns + u')');
    }
    return filters;
}

// Each box decides on the GUI thread whether it is shown: a worker's box carried there after the
// operator left goes to standard error too.
// A path in a box names the program folder as the operator knows it (platform::WithShownPaths).
void QtUiPort::MessageBox(std::string_view title, std::string_view shownText, BoxIcon icon) {
    // The text is converted before the call reaches the GUI thread.
    const std::string text = platform::WithShownPaths(shownText);
    CallOnGui([&] {
        if (Unattended()) return UnattendedUiPort().MessageBox(title, text, icon);
        ShowBox(Q(title), Q(text), QtIcon(icon));
    });
}

void QtUiPort::ShowMessage(std::string_view shownText) {
    const std::string text = platform::WithShownPaths(shownText);
    CallOnGui([&] {
        if (Unattended()) return UnattendedUiPort().ShowMessage(text);
        // The box is titled with the application's display name.
        ShowBox(QGuiApplication::applicationDisplayName(), Q(text), QMessageBox::NoIcon);
    });
}

bool QtUiPort::AskYesNo(std::string_view title, std::string_view shownText) {
    const std::string text = platform::WithShownPaths(shownText);
    bool yes = false;
    CallOnGui([&] {
        if (Unattended()) {
            yes = UnattendedUiPort().AskYesNo(title, text);
            return;
        }
        QMessageBox box(QMessageBox::Question, Q(title), Q(text), QMessageBox::Yes | QMessageBox::No, Owner());
        box.setDefaultButton(QMessageBox::Yes);
        // Any result other than Yes counts as No.
        yes = box.exec() == QMessageBox::Yes;
    });
    return yes;
}

std::optional<std::string> QtUiPort::InputBox(std::string_view caption, std::string_view prompt,
                                              std::string_view defaultText) {
    return AskText(caption, prompt, defaultText, QLineEdit::Normal);
}

std::optional<std::string> QtUiPort::PasswordBox(std::string_view caption, std::string_view prompt) {
    return AskText(caption, prompt, {}, QLineEdit::Password);
}

// The dialog starts in the folder as the operator knows it; a file chosen in the program folder is
// reached through the held folder (platform::ThroughHeldFolder), as every other file there.
std::optional<std::string> QtUiPort::OpenFile(const OpenFileRequest& request) {
    std::optional<std::string> path;
    CallOnGui([&] {
        if (Unattended()) {
            path = UnattendedUiPort().OpenFile(request);
            return;
        }
        // The dialog opens in the folder as ShownPath gives it.
        QFileDialog dialog(Owner(), Q(request.title), Q(platform::ShownPath(request.initialFolder).string()));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        const QStringList filters = QtNameFilters(request.filter);
        if (!filters.isEmpty()) dialog.setNameFilters(filters);
        QString suffix = Q(request.defaultExtension);
        while (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
        if (!suffix.isEmpty()) dialog.setDefaultSuffix(suffix);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            // encodeName gives the file name in the local file system's encoding before it is
            // mapped through the held folder.
            path = platform::ThroughHeldFolder(QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString())
                       .string();
        }
    });
    return path;
}

}  // namespace forms
