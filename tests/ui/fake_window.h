// Plain stand-ins for the window in the tests of the company list: a drop-down list kept in
// vectors, and a window port that answers message boxes from a script and records what the
// procedures show.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/window_port.h"
#include "ui/drop_down.h"

namespace ui_test {

class FakeDropDownList : public ui::DropDownList {
 public:
  std::function<void()> onSelect;  // the list's selection event

  void Clear() override {
    entries_.clear();
    index_ = -1;
  }
  void AddItem(const std::string& text) override { entries_.push_back({text, 0}); }
  int ListCount() const override { return static_cast<int>(entries_.size()); }
  std::string ItemText(int index) const override { return entries_.at(index).first; }
  void SetItemData(int index, int32_t itemNumber) override {
    entries_.at(index).second = itemNumber;
  }
  int32_t ItemData(int index) const override { return entries_.at(index).second; }
  int ListIndex() const override { return index_; }
  std::string Text() const override { return index_ < 0 ? std::string() : entries_[index_].first; }
  void SetText(const std::string& text) override {
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].first == text) {
        index_ = static_cast<int>(i);
        if (onSelect) onSelect();
        return;
      }
    }
  }
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  bool Enabled() const override { return enabled_; }

  std::vector<std::string> Entries() const {
    std::vector<std::string> texts;
    for (const auto& entry : entries_)
      texts.push_back(entry.first);
    return texts;
  }

 private:
  std::vector<std::pair<std::string, int32_t>> entries_;
  int index_ = -1;
  bool enabled_ = true;
};

struct Message {
  std::string text;
  int code;
  bool operator==(const Message&) const = default;
};

class ScriptedWindow : public app::WindowPort {
 public:
  std::deque<int> answers;        // returned in order; vbOK once they run out
  std::vector<Message> messages;  // every message box, in order
  std::map<int, std::string> panels;
  std::vector<app::MousePointer> pointers;

  int MsgBox(const std::string& text, int code) override {
    messages.push_back({text, code});
    if (answers.empty()) return app::vbOK;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void SetStatusPanel(int panel, const std::string& text) override { panels[panel] = text; }
  void SetMousePointer(app::MousePointer pointer) override { pointers.push_back(pointer); }
  bool TransferBalancesTicked() override { return false; }
  int GroupEntryCount() override { return 0; }
  std::optional<int32_t> SelectedGroupItem() override { return std::nullopt; }
  std::optional<int32_t> SelectedAccountItem() override { return std::nullopt; }
};

}  // namespace ui_test
