/*
 * Builds the About dialog from plain widgets, refreshes its caption and pictures each time the
 * program shows it, and turns a press on a small corner shape into the engineering switch. The
 * shape lies under a full-size disabled panel that lets presses through, so a press in the
 * bottom-left corner reaches it. PressShape emits the press's keyboard modifiers, and
 * GodModeShapeMouseDown decides on or off from Ctrl and the current flag. It then applies the
 * kEngineering table to the main window through ApplyEngineeringLayout and closes the dialog.
 */
#include "dialogs/about_form.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QShowEvent>

#include "dialogs/dialog_common.h"
#include "transport/trace.h"

namespace dialogs {

namespace {

// The engineering controls and their two layouts; a field of -1 is not changed.
struct EngineeringControl {
    // The objectName looked up among the main window's children.
    const char* name;
    bool showOn;  // shown when on, hidden when off
    // A height or top is applied only when its On value is 0 or more, and the Off value is then
    // used for the off layout.
    int heightOn, heightOff;
    int topOn, topOff;
};
// Each entry is applied on its own, so order does not matter; entries with showOn false keep
// whatever visibility they already had.
constexpr EngineeringControl kEngineering[] = {
    {"LDPCReadEmptyThresholdGroupBox", true, -1, -1, -1, -1},
    {"OtherSettingGroupBox", false, 254, 82, -1, -1},
    {"DramTypeLabel", false, -1, -1, 177, 22},
    {"DramTypeComboBox", false, -1, -1, 199, 44},
    {"CloseBlockRefreshThresholdLabeledEdit", true, -1, -1, -1, -1},
    {"HeaderBlockRefreshThresholdLabeledEdit", true, -1, -1, -1, -1},
    {"CodeBlockThresholdLabeledEdit", true, -1, -1, -1, -1},
    {"SWLThresholdLabeledEdit", true, -1, -1, -1, -1},
    {"SwitchECThresholdLabeledEdit", true, -1, -1, -1, -1},
};

}  // namespace

QString AboutCaption() {
    QString caption = "About Quorvane Tamrel MP/Sorting Tool";
    caption.replace("Quorvane", "Quorv");
    caption.replace("Tamrel", "TEV100x");
    return caption;
}

void ApplyEngineeringLayout(QWidget& mainWindow, bool on) {
    for (const EngineeringControl& c : kEngineering) {
        QWidget* w = mainWindow.findChild<QWidget*>(QString::fromLatin1(c.name));
        if (w == nullptr) continue;
        if (c.showOn) w->setVisible(on);
        // Width and left edge are kept. OtherSettingGroupBox, for example, gets a height of 254
        // when on and 82 when off.
        if (c.heightOn >= 0) w->resize(w->width(), on ? c.heightOn : c.heightOff);
        if (c.topOn >= 0) w->move(w->x(), on ? c.topOn : c.topOff);
    }
}

// Accepting stops the press from travelling on to the dialog beneath the shape.
void PressShape::mousePressEvent(QMouseEvent* event) {
    emit Pressed(event->modifiers());
    event->accept();
}

}  // namespace dialogs

TAboutForm::TAboutForm(QWidget* mainWindow, QWidget* parent) : forms::Dialog(parent), main_(mainWindow) {
    // Registers the dialogs resource bundle, so the ":/PngImage_1" and ":/PngImage_2" pixmaps
    // loaded in FormShow can be found.
    Q_INIT_RESOURCE(dialogs);
    setObjectName("AboutForm");
    setWindowTitle("About");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    setFixedSize(454, 211);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    // The shape first, under the panel.
    GodModeShape = new dialogs::PressShape(this);
    GodModeShape->setObjectName("GodModeShape");
    // 17 by 17 at top 194 ends at 211, the dialog's fixed height, so the shape fills the
    // bottom-left corner.
    GodModeShape->setGeometry(0, 194, 17, 17);
    InfoPanel = new QFrame(this);
    InfoPanel->setObjectName("InfoPanel");
    InfoPanel->setGeometry(0, 0, 454, 211);
    InfoPanel->setEnabled(false);
    // A press on the disabled panel goes to what lies under it, as on the desktop the tool came from.
    InfoPanel->setAttribute(Qt::WA_TransparentForMouseEvents);
    InfoMemo = new QPlainTextEdit(InfoPanel);
    InfoMemo->setObjectName("InfoMemo");
    InfoMemo->setReadOnly(true);
    InfoMemo->setFrameShape(QFrame::NoFrame);
    InfoMemo->setGeometry(150, 60, 290, 100);
    InfoMemo->setPlainText("Quorvane Tamrel MP Tool");
    InfoMemo->setStyleSheet("background: transparent;");
    // The images lie over the panel as its own would, drawn in full colour (a disabled label greys
    // its picture) and, like the panel, letting presses through to what lies under them.
    LogoImage = new QLabel(this);
    LogoImage->setObjectName("LogoImage");
    LogoImage->setGeometry(36, 48, 79, 79);
    LogoImage->setScaledContents(true);
    BottomImage = new QLabel(this);
    BottomImage->setObjectName("BottomImage");
    BottomImage->setGeometry(0, 189, 457, 25);
    for (QLabel* image : {LogoImage, BottomImage}) image->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(GodModeShape, &dialogs::PressShape::Pressed, this,
            [this](Qt::KeyboardModifiers modifiers) { GodModeShapeMouseDown(modifiers); });
    dialogs::CentreOnScreen(*this);
}

TAboutForm::~TAboutForm() {
    app::UnregisterIfCurrent<app::AboutBox, app::RegisterAboutBox>(this);
}

void TAboutForm::ShowModal() {
    exec();
}

void TAboutForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only a show the program asks for, as exec does, refreshes the contents; a spontaneous one
    // from the window system, such as a restore, does not.
    if (!event->spontaneous()) FormShow(this);
}

void TAboutForm::FormShow(QObject*) {
    InfoMemo->clear();
    setWindowTitle(dialogs::AboutCaption());
    // Left 22 and a size of 110 by 70 replace the 36 and 79 by 79 set at construction; the top of
    // 48 stays.
    LogoImage->setGeometry(22, LogoImage->y(), 110, 70);
    LogoImage->setPixmap(QPixmap(":/PngImage_1"));
    BottomImage->setPixmap(QPixmap(":/PngImage_2"));
}

void TAboutForm::GodModeShapeMouseDown(Qt::KeyboardModifiers modifiers) {
    // Turns on only from off with Ctrl held. Any other press, including Ctrl when already on,
    // turns the flag off and lays the controls out in their off positions.
    if ((modifiers & Qt::ControlModifier) && m_ucGodMode == 0) {
        TraceOut("######### - God Mode On!\n");
        m_ucGodMode = 1;
        if (main_ != nullptr) dialogs::ApplyEngineeringLayout(*main_, true);
    } else {
        m_ucGodMode = 0;
        if (main_ != nullptr) dialogs::ApplyEngineeringLayout(*main_, false);
        TraceOut("######### - God Mode Off!\n");
    }
    // Both branches close the box as Rejected, so ShowModal returns right after the press.
    done(QDialog::Rejected);
}

TAccessNandForm::TAccessNandForm(QWidget* parent) : forms::Dialog(parent) {
    setObjectName("AccessNandForm");
}
