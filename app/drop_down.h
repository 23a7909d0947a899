// A drop-down list as the window's procedures see it: entries with an item number beside their
// text, a selection, and a selection event. The Qt window wraps a QComboBox in it; the console
// front-end and the tests keep plain lists behind the same interface. It lives beside the
// window port because operations fill lists too (the company list, the filters).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace app {

class DropDownList {
 public:
  virtual ~DropDownList() = default;

  virtual void Clear() = 0;                           // no entries, no selection
  virtual void AddItem(const std::string& text) = 0;  // appended at the end
  virtual int ListCount() const = 0;
  virtual std::string ItemText(int index) const = 0;
  virtual void SetItemData(int index, int32_t itemNumber) = 0;
  virtual int32_t ItemData(int index) const = 0;
  virtual int ListIndex() const = 0;     // -1 when nothing is selected
  virtual std::string Text() const = 0;  // text of the selected entry, or ""
  // Selects the first entry with exactly this text and raises the list's selection event, as a
  // user's choice does. A text that is no entry selects nothing.
  virtual void SetText(const std::string& text) = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() const = 0;
};

// The item number of the selected entry; nullopt when the list has no selection. What the window
// port's filter reads give.
inline std::optional<int32_t> SelectedItemData(const DropDownList& list) {
  const int index = list.ListIndex();
  if (index < 0) return std::nullopt;
  return list.ItemData(index);
}

}  // namespace app
