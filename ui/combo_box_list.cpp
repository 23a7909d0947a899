#include "ui/combo_box_list.h"

#include <QComboBox>

#include "app/errors.h"

namespace ui {

ComboBoxList::ComboBoxList(QComboBox* box) : box_(box) {
  // activated is raised by the user's choice only; a choice made from code raises the event in
  // SetText, so that every selection raises it exactly once.
  QObject::connect(box_, &QComboBox::activated, box_, [this](int) { RaiseSelection(); });
}

void ComboBoxList::SetSelectionHandler(std::function<void()> handler) {
  selectionHandler_ = std::move(handler);
}

void ComboBoxList::Clear() {
  box_->clear();
}

void ComboBoxList::AddItem(const std::string& text) {
  const bool wasEmpty = box_->count() == 0;
  box_->addItem(QString::fromStdString(text));
  // QComboBox selects the first entry added to an empty list; the program's lists have no
  // selection until one is made.
  if (wasEmpty) box_->setCurrentIndex(-1);
}

int ComboBoxList::ListCount() const {
  return box_->count();
}

std::string ComboBoxList::ItemText(int index) const {
  CheckIndex(index);
  return box_->itemText(index).toStdString();
}

void ComboBoxList::SetItemData(int index, int32_t itemNumber) {
  CheckIndex(index);
  box_->setItemData(index, itemNumber);
}

int32_t ComboBoxList::ItemData(int index) const {
  CheckIndex(index);
  const QVariant data = box_->itemData(index);
  return data.isValid() ? data.toInt() : 0;  // an entry without item number carries 0
}

int ComboBoxList::ListIndex() const {
  return box_->currentIndex();
}

std::string ComboBoxList::Text() const {
  const int index = box_->currentIndex();
  return index < 0 ? std::string() : box_->itemText(index).toStdString();
}

void ComboBoxList::SetText(const std::string& text) {
  const QString wanted = QString::fromStdString(text);
  for (int index = 0; index < box_->count(); ++index) {
    if (box_->itemText(index) == wanted) {
      box_->setCurrentIndex(index);
      RaiseSelection();
      return;
    }
  }
}

void ComboBoxList::SetEnabled(bool enabled) {
  box_->setEnabled(enabled);
}

bool ComboBoxList::Enabled() const {
  return box_->isEnabledTo(box_->window());
}

void ComboBoxList::RaiseSelection() {
  if (selectionHandler_) selectionHandler_();
}

void ComboBoxList::CheckIndex(int index) const {
  if (index < 0 || index >= box_->count()) {
    throw app::RuntimeError(app::err::kInvalidPropertyArrayIndex, "Invalid property array index");
  }
}

}  // namespace ui
