// How closing a program's main window ends the program.
//
// The main window's close handler first closes the windows it owns (its dialogs and tool windows, made
// with it as their parent), each with its own close question: a question answered No keeps every
// window open. A termination signal closes only the windows nobody owns, so it takes the same road,
// but with nobody at the windows (ui_port.h SetUnattended): no window asks, each does what its Yes
// does, a box's text goes to standard error, a modal window that shows is closed at once; only the
// first signal begins that close, later ones change nothing.
// The program ends once its main window has closed, on the event loop's next pass, also when another
// window is shown between the two (Qt's own quit on the last window's close is a posted event that
// showing any window takes back, which would leave the process running with no window to close).
// GUI thread only.
#pragma once

class QWidget;

namespace forms {

// Closes every visible window that `owner` owns, the active modal one first; stops at the first that
// refuses. True when none is left visible.
bool CloseOwnedWindows(QWidget& owner);

// What a termination signal does: closes every visible window that no other window owns (the main
// window), as the operator's close button would, the active modal one first; stops at the first that
// refuses. True when none is left.
bool CloseApplicationWindows();

// What a termination signal does (the first one; later calls change nothing): nobody is at the
// windows from now on (SetUnattended); the modal boxes up are closed (each answers No or cancel, top
// one first) and every modal window that shows later is closed as it shows; then, once the boxes'
// loops have returned, CloseApplicationWindows. A signal before the main window was handed to
// EndLoopWhenClosed closes it there.
void CloseOnTerminationSignal();
// True once a termination signal has begun the close (CloseOnTerminationSignal): a wait on the GUI
// thread for something another program holds gives up then, so the close goes on at once.
bool TerminationSignalled();
// One pause of a wait for a lock another program holds, between two attempts: on the GUI thread it
// serves events for up to 10 ms (a termination signal arrives that way), on any other thread it sleeps
// 10 ms. False once a termination signal has begun the close (TerminationSignalled; asked on the GUI
// thread only): the wait then ends without the lock, so the close goes on at once.
bool PauseForAnotherProgram();

// From now on, once `mainWindow` has closed the application's event loop ends (exit code 0). Windows
// still open then (a box shown meanwhile) end with the loop. For the program entry: tests that close
// windows keep their loop.
void EndLoopWhenClosed(QWidget& mainWindow);

}  // namespace forms
