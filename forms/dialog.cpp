#include "forms/dialog.h"

#include <QCloseEvent>

namespace forms {

namespace {

// Sets a flag for the lifetime of the guard.
class Raised {
  public:
    explicit Raised(bool& flag) : flag_(flag) { flag_ = true; }
    ~Raised() { flag_ = false; }
    Raised(const Raised&) = delete;
    Raised& operator=(const Raised&) = delete;

  private:
    bool& flag_;
};

}  // namespace

bool Dialog::MayClose() {
    if (answered_) return true;
    if (asking_) return false;
    const Raised asking(asking_);
    return CloseQuery();
}

void Dialog::reject() {
    if (!MayClose()) return;
    const Raised answered(answered_);
    QDialog::reject();
}

void Dialog::closeEvent(QCloseEvent* event) {
    if (!MayClose()) {
        event->ignore();
        return;
    }
    // QDialog's close rejects the dialog (through reject(), which then asks nothing more).
    const Raised answered(answered_);
    QDialog::closeEvent(event);
}

}  // namespace forms
