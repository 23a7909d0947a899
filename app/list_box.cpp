#include "app/list_box.h"

#include "app/errors.h"

namespace app {

void ListBox::Choose(int index) {
  CheckIndex(index);
  index_ = index;
  if (selectionHandler_) selectionHandler_();
}

void ListBox::Clear() {
  entries_.clear();
  index_ = -1;
}

void ListBox::AddItem(const std::string& text) {
  entries_.emplace_back(text, 0);  // an entry without item number carries 0
}

std::string ListBox::ItemText(int index) const {
  CheckIndex(index);
  return entries_[index].first;
}

void ListBox::SetItemData(int index, int32_t itemNumber) {
  CheckIndex(index);
  entries_[index].second = itemNumber;
}

int32_t ListBox::ItemData(int index) const {
  CheckIndex(index);
  return entries_[index].second;
}

std::string ListBox::Text() const {
  return index_ < 0 ? std::string() : entries_[index_].first;
}

void ListBox::SetText(const std::string& text) {
  for (int index = 0; index < ListCount(); ++index) {
    if (entries_[index].first == text) {
      Choose(index);
      return;
    }
  }
}

void ListBox::CheckIndex(int index) const {
  if (index < 0 || index >= ListCount()) {
    throw RuntimeError(err::kInvalidPropertyArrayIndex, "Invalid property array index");
  }
}

}  // namespace app
