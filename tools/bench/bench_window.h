// The window of the benchmarks: answers Yes to every question and leaves the filters on "all
// accounts"; keeps every message, counts the status texts and notes when each was shown.
#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/window_port.h"

namespace bench {

using Clock = std::chrono::steady_clock;

class AutoYesWindow : public app::WindowPort {
 public:
  bool printMessages = false;  // print each message with its code as it is shown
  std::vector<std::string> messages;
  std::vector<std::pair<std::string, Clock::time_point>> statusTexts;

  int MsgBox(const std::string& text, int code) override {
    messages.push_back(text);
    if (printMessages) std::printf("  message (%d): %s\n", code, text.c_str());
    return (code & 7) == app::vbYesNo ? app::vbYes : app::vbOK;
  }
  void SetStatusPanel(int, const std::string& text) override {
    statusTexts.emplace_back(text, Clock::now());
  }
  void SetMousePointer(app::MousePointer) override {}
  bool TransferBalancesTicked() override { return true; }
  int GroupEntryCount() override { return 1; }
  std::optional<int32_t> SelectedGroupItem() override { return 0; }
  std::optional<int32_t> SelectedAccountItem() override { return 0; }
};

}  // namespace bench
