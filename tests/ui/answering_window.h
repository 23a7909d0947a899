// A main window whose message boxes the test answers: every MsgBox, the window's own and those of
// the commands it runs, goes to the test's answer instead of a modal box. The load step runs in
// the window's constructor, before this override takes effect, so a test's data folder must let
// the load step run without a message.
#pragma once

#include <functional>
#include <string>
#include <utility>

namespace ui_test {

// Gets the text and the code of a message box and returns the button pressed (vbOK, vbYes or
// vbNo).
using MessageAnswer = std::function<int(const std::string& text, int code)>;

template <typename Window>
class AnsweringWindow final : public Window {
 public:
  template <typename... WindowArguments>
  explicit AnsweringWindow(MessageAnswer answer, WindowArguments&&... arguments)
      : Window(std::forward<WindowArguments>(arguments)...), answer_(std::move(answer)) {}

  int MsgBox(const std::string& text, int code) override { return answer_(text, code); }

 private:
  MessageAnswer answer_;
};

}  // namespace ui_test
