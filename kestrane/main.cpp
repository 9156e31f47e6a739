// Kestrane: the application object, the program folder held open and its guard (one Kestrane per folder), the
// bay of emulated drives when KESTRANE_BAY names one, the forms in their order, and the message loop.
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/folder_guard.h"
#include "app/main_form.h"
#include "app/program.h"
#include "dialogs/dialog_makers.h"
#include "emu/bay.h"
#include "fixture/ruzeve_form.h"
#include "forms/application.h"
#include "forms/message_pump.h"
#include "forms/qt_ui_port.h"
#include "forms/ui_port.h"
#include "forms/window_close.h"
#include "forms/window_font.h"
#include "platform/files.h"
#include "platform/named_lock.h"
#include "platform/trace_sink.h"
#include "procedures/V_Proc_Pattern.h"
#include "procedures/V_Proc_Programs.h"
#include "sorting/sort_main_form.h"
#include "transport/usb_disks.h"

int main(int argc, char** argv) {
    platform::TraceToTerminalWhenAsked();
    forms::Application application(argc, argv);
    forms::UseWindowFont();
    forms::CloseWindowsOnTerminationSignals();
    forms::QtUiPort uiPort;
    forms::InstallUiPort(&uiPort);
    // The station folder is held open from here on and every file below it is reached through it, so a
    // rename, copy or link of the folder's name never makes this copy's files another copy's. A folder
    // that cannot be opened ends the program before it reads or writes a file.
    if (!platform::HoldProgramFolder()) {
        const std::string text =
            "Kestrane cannot open its folder\n" + platform::ProgramFolder().string() + "\n\n" + std::strerror(errno);
        std::fprintf(stderr, "%s\n", text.c_str());
        forms::Ui().ErrorBox(text);
        forms::InstallUiPort(nullptr);
        return 1;
    }
    // A second copy in this folder, or a guard that could not be taken, says so and ends before it
    // reads or writes a file. The guard is keyed by the held folder itself.
    const app::ProgramFolderGuard folderGuard(platform::ProgramFolder());
    if (!folderGuard.Held()) {
        const std::string text =
            folderGuard.Error().empty()
                ? app::SecondCopyText(folderGuard.Folder())
                : app::GuardNotTakenText(folderGuard.Folder(), platform::LockFolder(), folderGuard.Error());
        std::fprintf(stderr, "%s\n", text.c_str());
        forms::Ui().ErrorBox(text);
        forms::InstallUiPort(nullptr);
        return 1;
    }
    // The library's hooks: its polls serve the GUI thread's messages (nothing on a worker), and its
    // message boxes go to the operator.
    procedures::SetMessagePump(forms::ProcessMessages);
    // The disk listing's wait for another program serves the GUI thread's events and ends on a
    // termination signal.
    SetListingWait(forms::PauseForAnotherProgram);
    procedures::SetErrorBox([](const std::string& text, const std::string& title) {
        forms::Ui().MessageBox(title, text, forms::BoxIcon::Error);
    });

    std::string error;
    const auto bay = emu::InstallBayFromEnvironment(&error);
    if (!bay && !error.empty()) forms::Ui().ErrorBox(error);

    app::RegisterFormMaker(app::FormPlace::SortMain, sorting::MakeSortMainForm);
    app::RegisterFormMaker(app::FormPlace::RuzeVE, fixture::MakeRuzeVEForm);
    dialogs::RegisterDialogMakers();
    std::unique_ptr<TMainForm> form = app::CreateForms();
    // The main window could not be made (its exception was shown): the program fails.
    const bool made = form != nullptr;
    if (form) {
        form->show();
        forms::EndLoopWhenClosed(*form);
        // A settings file that could not be read ends the program once the loop starts.
        if (form->TerminateRequested()) QTimer::singleShot(0, &application, &QApplication::quit);
        application.exec();
        form->FormDestroy(form.get());
        form.reset();
    }
    // A bay that keeps its drives' state writes it now, for the next program to find.
    if (bay) bay->Release();
    procedures::SetErrorBox({});
    procedures::SetMessagePump({});
    SetListingWait({});
    forms::InstallUiPort(nullptr);
    return made ? 0 : 1;
}
