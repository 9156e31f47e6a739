/*
 * Implements ControlStore over a live Qt widget tree. Each call finds its control by objectName
 * under the root, or takes the root itself, then branches on the control's concrete type with
 * qobject_cast. A name of the wrong kind therefore makes a read give an empty value, -1 or false,
 * and makes a write do nothing. Edits carry Latin-1 bytes and keep their typing limit in a
 * property. The holding flag is also a property, and a one-shot connection clears it on the
 * control's next value change. Colours reach only forms::Shape controls.
 */
#include "app/widget_control_store.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <stdexcept>

#include "forms/controls.h"

namespace app {

namespace {

// Converts as UTF-8, unlike edits, which take the record's bytes as Latin-1.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// An edit's own character limit, kept while a longer value from the records is shown.
constexpr const char* kTypingLimit = "typingLimit";
// The control holds a record's value it cannot show (ControlStore::SetHolding).
constexpr const char* kHolding = "holdsRecordValue";

// An edit holds a record's bytes as they are, one character per byte.
QString EditText(const std::string& bytes) {
    // Latin-1 maps each byte 0–255 to the character of the same value, so Text's toLatin1 gives
    // the same bytes back.
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The edit's limit is for typing: a value the program puts there is shown whole, the limit raised
// to its length while it is shown.
void SetEditText(QLineEdit& edit, const QString& text) {
    // The first call stores the edit's own maxLength in the property, and later calls read that
    // value back, so a raised limit is never mistaken for the typing limit. Example: limit 8 and a
    // 12-character text give limit 12; a later 5-character text brings it back to 8.
    const QVariant kept = edit.property(kTypingLimit);
    const int typing = kept.isValid() ? kept.toInt() : edit.maxLength();
    if (!kept.isValid()) edit.setProperty(kTypingLimit, typing);
    const int limit = std::max<int>(typing, static_cast<int>(text.size()));
    if (edit.maxLength() != limit) edit.setMaxLength(limit);
    if (edit.text() != text) edit.setText(text);
}

}  // namespace

QWidget* WidgetControlStore::Find(const std::string& name) const {
    // The root matches by its own name before its children are searched; findChild searches all
    // descendants.
    if (root_.objectName().toStdString() == name) return &root_;
    auto* w = root_.findChild<QWidget*>(Q(name));
    // Throwing instead of returning null lets every method below use the result without a check.
    if (w == nullptr) throw std::out_of_range("no control named " + name);
    return w;
}

std::string WidgetControlStore::Text(const std::string& name) const {
    QWidget* w = Find(name);
    // Latin-1 pairs with EditText, so an edit's bytes come back as they were put in.
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toLatin1().toStdString();
    if (auto* s = qobject_cast<QSpinBox*>(w)) return std::to_string(s->value());
    if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->toPlainText().toStdString();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText().toStdString();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().toStdString();
    // Any other kind of control, such as a radio group or check list, reads as empty text.
    return {};
}

// A combo box is not written here; only its items and index are set, through the item methods.
void WidgetControlStore::SetText(const std::string& name, const std::string& text) {
    QWidget* w = Find(name);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        SetEditText(*e, EditText(text));
    } else if (auto* s = qobject_cast<QSpinBox*>(w)) {
        // As the form library's spin edit: a value outside its limits is brought within them.
        s->setValue(Q(text).toInt());
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
        m->setPlainText(Q(text));
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(Q(text));
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(Q(text));
    }
}

int WidgetControlStore::ItemIndex(const std::string& name) const {
    QWidget* w = Find(name);
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentIndex();
    if (auto* r = qobject_cast<forms::RadioGroup*>(w)) return r->ItemIndex();
    if (auto* l = qobject_cast<forms::CheckListBox*>(w)) return l->currentRow();
    return -1;
}

void WidgetControlStore::SetItemIndex(const std::string& name, int index) {
    QWidget* w = Find(name);
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        // An index outside 0..count-1 clears the selection; for example, 5 in a three-item box
        // gives no current item.
        c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
    } else if (auto* r = qobject_cast<forms::RadioGroup*>(w)) {
        r->SetItemIndex(index);
    } else if (auto* l = qobject_cast<forms::CheckListBox*>(w)) {
        l->setCurrentRow(index);
    }
}

std::vector<std::string> WidgetControlStore::Items(const std::string& name) const {
    QWidget* w = Find(name);
    std::vector<std::string> items;
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        for (int i = 0; i < c->count(); ++i) items.push_back(c->itemText(i).toStdString());
    } else if (auto* r = qobject_cast<forms::RadioGroup*>(w)) {
        for (int i = 0; i < r->Count(); ++i) items.push_back(r->ItemText(i).toStdString());
    } else if (auto* l = qobject_cast<forms::CheckListBox*>(w)) {
        for (int i = 0; i < l->Count(); ++i) items.push_back(l->ItemText(i).toStdString());
    }
    return items;
}

void WidgetControlStore::SetItems(const std::string& name, const std::vector<std::string>& items) {
    QWidget* w = Find(name);
    QStringList list;
    for (const std::string& s : items) list << Q(s);
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        c->clear();
        c->addItems(list);
        // Without this, Qt would pick the first item added to an empty box; here nothing is picked
        // until SetItemIndex.
        c->setCurrentIndex(-1);
    } else if (auto* r = qobject_cast<forms::RadioGroup*>(w)) {
        r->SetItems(list);
    } else if (auto* l = qobject_cast<forms::CheckListBox*>(w)) {
        l->Clear();
        for (const QString& s : list) l->AddItem(s);
    }
}

bool WidgetControlStore::ItemChecked(const std::string& name, int index) const {
    auto* l = qobject_cast<forms::CheckListBox*>(Find(name));
    // False both for a control that is not a check list and for an unchecked item.
    return l != nullptr && l->Checked(index);
}

void WidgetControlStore::SetItemChecked(const std::string& name, int index, bool checked) {
    if (auto* l = qobject_cast<forms::CheckListBox*>(Find(name))) l->SetChecked(index, checked);
}

bool WidgetControlStore::Checked(const std::string& name) const {
    auto* b = qobject_cast<QAbstractButton*>(Find(name));
    return b != nullptr && b->isChecked();
}

void WidgetControlStore::SetChecked(const std::string& name, bool checked) {
    if (auto* b = qobject_cast<QAbstractButton*>(Find(name))) b->setChecked(checked);
}

bool WidgetControlStore::Enabled(const std::string& name) const {
    // Only the control's own setEnabled(false) sets this attribute, whereas isEnabled also turns
    // false under a disabled parent.
    return !Find(name)->testAttribute(Qt::WA_ForceDisabled);  // its own switch, as Visible
}

void WidgetControlStore::SetEnabled(const std::string& name, bool enabled) {
    Find(name)->setEnabled(enabled);
}

bool WidgetControlStore::Visible(const std::string& name) const {
    // isHidden follows the control's own hide, so a control on a window not yet shown still reads
    // as visible.
    return !Find(name)->isHidden();
}

void WidgetControlStore::SetVisible(const std::string& name, bool visible) {
    QWidget* w = Find(name);
    // isHidden() == visible means the control is in the opposite state, so setVisible runs only
    // when something changes.
    if (w->isHidden() == visible) w->setVisible(visible);
}

int WidgetControlStore::Left(const std::string& name) const {
    return Find(name)->x();
}

void WidgetControlStore::SetLeft(const std::string& name, int left) {
    QWidget* w = Find(name);
    // x() and move() are relative to the parent, and the top is kept.
    w->move(left, w->y());
}

void WidgetControlStore::SetHint(const std::string& name, const std::string& hint) {
    Find(name)->setToolTip(Q(hint));
}

void WidgetControlStore::SetHolding(const std::string& name, bool holding) {
    QWidget* w = Find(name);
    if (!holding) {
        // An invalid QVariant removes the property, so Holding reads false; a connection still
        // waiting only clears an already clear flag when it fires.
        w->setProperty(kHolding, QVariant());
        return;
    }
    // Already holding: returning here keeps a second call from adding a second connection.
    if (w->property(kHolding).toBool()) return;
    w->setProperty(kHolding, true);
    auto release = [w] { w->setProperty(kHolding, QVariant()); };
    // A single-shot connection drops itself after its first emission, so the flag is released on
    // the first change and connections do not pile up.
    constexpr auto once = Qt::SingleShotConnection;
    // Labels, plain text edits and check lists get no connection and hold until SetHolding(false).
    if (auto* s = qobject_cast<QSpinBox*>(w)) {
        QObject::connect(s, &QSpinBox::valueChanged, w, release, once);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        QObject::connect(c, &QComboBox::currentIndexChanged, w, release, once);
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        QObject::connect(b, &QAbstractButton::toggled, w, release, once);
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        QObject::connect(e, &QLineEdit::textChanged, w, release, once);
    } else if (auto* r = qobject_cast<forms::RadioGroup*>(w)) {
        QObject::connect(r, &forms::RadioGroup::Click, w, release, once);
    }
}

bool WidgetControlStore::Holding(const std::string& name) const {
    return Find(name)->property(kHolding).toBool();
}

}  // namespace app

namespace app {

std::uint32_t WidgetControlStore::Colour(const std::string& name) const {
    auto* shape = qobject_cast<forms::Shape*>(Find(name));
    // A control that is not a forms::Shape reads colour 0, and SetColour leaves it alone.
    return shape != nullptr ? shape->BrushColour() : 0;
}

void WidgetControlStore::SetColour(const std::string& name, std::uint32_t colour) {
    if (auto* shape = qobject_cast<forms::Shape*>(Find(name))) shape->SetBrushColour(colour);
}

}  // namespace app
