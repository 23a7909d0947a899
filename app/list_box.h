// A drop-down list kept in memory: entries with their item numbers in a vector, a selection, an
// enabled flag and a selection event. The console front-end's lists are these (it prints them and
// the user chooses entries by their position); so are the lists of the tests.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/drop_down.h"

namespace app {

class ListBox final : public DropDownList {
 public:
  // The selection event, raised by Choose and by SetText; an empty handler does nothing.
  void SetSelectionHandler(std::function<void()> handler) {
    selectionHandler_ = std::move(handler);
  }

  // The user's choice of the entry at index, which raises the selection event. An index that is
  // no entry raises "Invalid property array index" (381).
  void Choose(int index);

  void Clear() override;
  void AddItem(const std::string& text) override;
  int ListCount() const override { return static_cast<int>(entries_.size()); }
  std::string ItemText(int index) const override;
  void SetItemData(int index, int32_t itemNumber) override;
  int32_t ItemData(int index) const override;
  int ListIndex() const override { return index_; }
  std::string Text() const override;
  void SetText(const std::string& text) override;
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  bool Enabled() const override { return enabled_; }

 private:
  void CheckIndex(int index) const;

  std::vector<std::pair<std::string, int32_t>> entries_;
  int index_ = -1;
  bool enabled_ = true;
  std::function<void()> selectionHandler_;
};

}  // namespace app
