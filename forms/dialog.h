// The windows' dialog: every way of ending it other than its own OK passes one close question.
// Escape (QDialog's reject), the title bar's close, Cancel buttons that reject, and the close of the
// windows at the program's end or on a termination signal each ask CloseQuery() once; a dialog that
// asks nothing ends as QDialog ends it (rejected, hidden). A window whose closing does something
// (asks, stops its work) does it in CloseQuery, never in closeEvent or reject alone, so no way round
// it is left: Escape on a window with a close question asks as its close does.
// While the question is up a second close (Escape again, the title bar) is refused: it waits for the
// answer. GUI thread only.
#pragma once

#include <QDialog>

class QCloseEvent;

namespace forms {

class Dialog : public QDialog {
  public:
    using QDialog::QDialog;

    // Escape and Cancel: the close question, then QDialog's rejection when it lets the window go.
    void reject() override;

  protected:
    // The window's close question: true when the window may close now (the default). Asked once for
    // each close, from Escape, the title bar or a programmatic close.
    virtual bool CloseQuery() { return true; }
    void closeEvent(QCloseEvent* event) override;

  private:
    // True when the window may go: asked at most once per close.
    bool MayClose();

    bool asking_ = false;    // the question is up
    bool answered_ = false;  // the question let it go: QDialog's own close rejects without asking again
};

}  // namespace forms
