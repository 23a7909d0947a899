// A Win32 drop-down list combo box seen as the window's drop-down list: entries carry their item
// number as item data, and choosing an entry, by the user or by setting the list's text from code,
// raises the list's selection event once. The box is drawn by its owner (DrawItem), so that its
// text keeps the window's colour whatever the visual style.
#pragma once

#include <windows.h>

#include <functional>

#include "ui/drop_down.h"

namespace ui::win32 {

class ComboBoxList final : public DropDownList {
 public:
  // The combo box (CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS) stays owned by its
  // parent window and must outlive this adapter's use.
  explicit ComboBoxList(HWND box) : box_(box) {}

  // The selection event; an empty handler does nothing.
  void SetSelectionHandler(std::function<void()> handler) {
    selectionHandler_ = std::move(handler);
  }

  // A notification of the box (the high word of WM_COMMAND's wParam), passed on by its parent.
  // The user's choice arrives as CBN_SELENDOK when the list closes on it, and as CBN_SELCHANGE
  // alone when the arrow keys move through the closed box; either raises the event once.
  void Notify(int code);

  // Draws an entry or the box's own field for WM_DRAWITEM, in `font` and `textColor` on white.
  static void DrawItem(const DRAWITEMSTRUCT& item, HFONT font, COLORREF textColor);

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

  HWND Box() const { return box_; }

 private:
  void RaiseSelection();
  void CheckIndex(int index) const;

  HWND box_;
  std::function<void()> selectionHandler_;
  bool choiceRaised_ = false;  // CBN_SELENDOK raised the event; its CBN_SELCHANGE must not
};

}  // namespace ui::win32
