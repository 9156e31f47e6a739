/*
 * An in-memory ControlStore that keeps one State per control name in a map. Readers go through
 * Get, which never adds entries, and setters go through At, which creates a default State on first
 * use. Changing the text, item index or check mark clears the holding flag.
 */
#include "app/control_store.h"

namespace app {

// Unknown names read a shared default State (enabled, visible, index -1) instead of creating an
// entry.
const MemoryControlStore::State& MemoryControlStore::Get(const std::string& name) const {
    static const State kNone{};
    const auto it = controls_.find(name);
    return it != controls_.end() ? it->second : kNone;
}

void MemoryControlStore::SetText(const std::string& name, const std::string& text) {
    State& s = At(name);
    if (s.text != text) s.holding = false;
    s.text = text;
}

void MemoryControlStore::SetItemIndex(const std::string& name, int index) {
    State& s = At(name);
    // An index outside the items becomes -1; e.g. 5 with three items clears the selection.
    const int now = index >= 0 && index < static_cast<int>(s.items.size()) ? index : -1;
    if (s.itemIndex != now) s.holding = false;
    s.itemIndex = now;
}

void MemoryControlStore::SetChecked(const std::string& name, bool checked) {
    State& s = At(name);
    if (s.checked != checked) s.holding = false;
    s.checked = checked;
}

void MemoryControlStore::SetItems(const std::string& name, const std::vector<std::string>& items) {
    State& s = At(name);
    s.items = items;
    // Replacing the items leaves the holding flag as it is.
    s.itemChecked.assign(items.size(), false);
    s.itemIndex = -1;
}

bool MemoryControlStore::ItemChecked(const std::string& name, int index) const {
    const State& s = Get(name);
    return index >= 0 && index < static_cast<int>(s.itemChecked.size()) && s.itemChecked[static_cast<std::size_t>(index)];
}

void MemoryControlStore::SetItemChecked(const std::string& name, int index, bool checked) {
    State& s = At(name);
    if (index >= 0 && index < static_cast<int>(s.itemChecked.size())) s.itemChecked[static_cast<std::size_t>(index)] = checked;
}

}  // namespace app
