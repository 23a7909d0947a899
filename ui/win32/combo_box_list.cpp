// The Win32 drop-down list (see combo_box_list.h).
#include "ui/win32/combo_box_list.h"

#include <string>

#include "app/errors.h"
#include "ui/win32/text.h"

namespace ui::win32 {

namespace {

std::wstring EntryText(HWND box, int index) {
  const LRESULT length = SendMessageW(box, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == CB_ERR) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const LRESULT copied = SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(index),
                                      reinterpret_cast<LPARAM>(text.data()));
  text.resize(copied == CB_ERR ? 0 : static_cast<size_t>(copied));
  return text;
}

}  // namespace

void ComboBoxList::Notify(int code) {
  switch (code) {
    case CBN_DROPDOWN:
      choiceRaised_ = false;
      break;
    case CBN_SELENDOK:
      choiceRaised_ = true;
      RaiseSelection();
      break;
    case CBN_SELCHANGE:
      // While the list is open the selection follows the arrow keys; only closing on it chooses.
      if (SendMessageW(box_, CB_GETDROPPEDSTATE, 0, 0)) break;
      if (choiceRaised_) {
        choiceRaised_ = false;
        break;
      }
      RaiseSelection();
      break;
    default:
      break;
  }
}

void ComboBoxList::DrawItem(const DRAWITEMSTRUCT& item, HFONT font, COLORREF textColor) {
  const HDC dc = item.hDC;
  const HGDIOBJ previousFont = SelectObject(dc, font);
  RECT area = item.rcItem;
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  COLORREF back = RGB(255, 255, 255);
  COLORREF fore = textColor;
  if (disabled) {
    fore = GetSysColor(COLOR_GRAYTEXT);
  } else if (selected) {
    back = GetSysColor(COLOR_HIGHLIGHT);
    fore = GetSysColor(COLOR_HIGHLIGHTTEXT);
  }
  const COLORREF previousBack = SetBkColor(dc, back);
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &area, nullptr, 0, nullptr);
  if (item.itemID != static_cast<UINT>(-1)) {
    const std::wstring text = EntryText(item.hwndItem, static_cast<int>(item.itemID));
    const COLORREF previousFore = SetTextColor(dc, fore);
    const int previousMode = SetBkMode(dc, TRANSPARENT);
    area.left += 3;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    area.left -= 3;
    SetBkMode(dc, previousMode);
    SetTextColor(dc, previousFore);
  }
  if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT)) {
    DrawFocusRect(dc, &area);
  }
  SetBkColor(dc, previousBack);
  SelectObject(dc, previousFont);
}

void ComboBoxList::Clear() {
  SendMessageW(box_, CB_RESETCONTENT, 0, 0);
}

void ComboBoxList::AddItem(const std::string& text) {
  const std::wstring entry = Wide(text);
  SendMessageW(box_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
}

int ComboBoxList::ListCount() const {
  return static_cast<int>(SendMessageW(box_, CB_GETCOUNT, 0, 0));
}

std::string ComboBoxList::ItemText(int index) const {
  CheckIndex(index);
  return Utf8(EntryText(box_, index));
}

void ComboBoxList::SetItemData(int index, int32_t itemNumber) {
  CheckIndex(index);
  SendMessageW(box_, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(itemNumber));
}

int32_t ComboBoxList::ItemData(int index) const {
  CheckIndex(index);
  // An entry without item number carries 0, as a new entry's item data is.
  return static_cast<int32_t>(SendMessageW(box_, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

int ComboBoxList::ListIndex() const {
  const LRESULT index = SendMessageW(box_, CB_GETCURSEL, 0, 0);
  return index == CB_ERR ? -1 : static_cast<int>(index);
}

std::string ComboBoxList::Text() const {
  const int index = ListIndex();
  return index < 0 ? std::string() : Utf8(EntryText(box_, index));
}

void ComboBoxList::SetText(const std::string& text) {
  // CB_FINDSTRINGEXACT ignores letter case; an entry is found by its exact text.
  const std::wstring wanted = Wide(text);
  const int count = ListCount();
  for (int index = 0; index < count; ++index) {
    if (EntryText(box_, index) == wanted) {
      SendMessageW(box_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
      RaiseSelection();
      return;
    }
  }
}

void ComboBoxList::SetEnabled(bool enabled) {
  EnableWindow(box_, enabled ? TRUE : FALSE);
}

bool ComboBoxList::Enabled() const {
  return (GetWindowLongPtrW(box_, GWL_STYLE) & WS_DISABLED) == 0;
}

void ComboBoxList::RaiseSelection() {
  if (selectionHandler_) selectionHandler_();
}

void ComboBoxList::CheckIndex(int index) const {
  if (index < 0 || index >= ListCount()) {
    throw app::RuntimeError(app::err::kInvalidPropertyArrayIndex, "Invalid property array index");
  }
}

}  // namespace ui::win32
