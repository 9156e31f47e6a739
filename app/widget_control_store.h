// The window's ControlStore: each name is found among the window's children by objectName (an
// unknown name throws std::out_of_range, a fault the tests catch) and one control is written at a
// time, so its own events run as the form library would run them: a check box's handler on every
// change (toggled), a combo box's only on the operator's pick (activated). An edit's text is the
// record's bytes as they are, one character per byte, each way; its character limit is for typing:
// a text put there is shown whole.
#pragma once

#include "app/control_store.h"

class QWidget;

namespace app {

class WidgetControlStore : public ControlStore {
  public:
    explicit WidgetControlStore(QWidget& root) : root_(root) {}

    std::string Text(const std::string& name) const override;
    void SetText(const std::string& name, const std::string& text) override;
    int ItemIndex(const std::string& name) const override;
    void SetItemIndex(const std::string& name, int index) override;
    std::vector<std::string> Items(const std::string& name) const override;
    void SetItems(const std::string& name, const std::vector<std::string>& items) override;
    bool ItemChecked(const std::string& name, int index) const override;
    void SetItemChecked(const std::string& name, int index, bool checked) override;
    bool Checked(const std::string& name) const override;
    void SetChecked(const std::string& name, bool checked) override;
    // The control's own switch, not its parents': a box in a disabled group keeps its state.
    bool Enabled(const std::string& name) const override;
    void SetEnabled(const std::string& name, bool enabled) override;
    bool Visible(const std::string& name) const override;
    void SetVisible(const std::string& name, bool visible) override;
    int Left(const std::string& name) const override;
    void SetLeft(const std::string& name, int left) override;
    void SetHint(const std::string& name, const std::string& hint) override;
    std::uint32_t Colour(const std::string& name) const override;
    void SetColour(const std::string& name, std::uint32_t colour) override;
    // Kept on the control itself (a property), so it outlives this store; the control's next change
    // of value (a spin edit's, a combo box's index, a check box's or an edit's, an operator's pick in
    // a radio group) lets it go.
    void SetHolding(const std::string& name, bool holding) override;
    bool Holding(const std::string& name) const override;

  private:
    QWidget* Find(const std::string& name) const;
    QWidget& root_;
};

}  // namespace app
