// A QComboBox seen as the window's drop-down list: entries carry their item number as item data,
// and choosing an entry, by the user or by setting the list's text from code, raises the list's
// selection event once.
#pragma once

#include <functional>

#include "ui/drop_down.h"

class QComboBox;

namespace ui {

class ComboBoxList final : public DropDownList {
 public:
  // The combo box stays owned by its parent widget and must outlive this adapter's use.
  explicit ComboBoxList(QComboBox* box);

  // The selection event; an empty handler does nothing.
  void SetSelectionHandler(std::function<void()> handler);

  void Clear() override;
  void AddItem(const std::string& text) override;
  int ListCount() const override;
  std::string ItemText(int index) const override;
  void SetItemData(int index, int32_t itemNumber) override;
  int32_t ItemData(int index) const override;
  int ListIndex() const override;
  std::string Text() const override;
  void SetText(const std::string& text) override;
  void SetEnabled(bool enabled) override;
  bool Enabled() const override;

  QComboBox* Box() const { return box_; }

 private:
  void RaiseSelection();
  void CheckIndex(int index) const;

  QComboBox* box_;
  std::function<void()> selectionHandler_;
};

}  // namespace ui
