// The console front-end's window: the window port of the operations over a terminal, a pipe or a
// file. Message boxes print their text marked by their icon kind and ask for their buttons;
// status panel 2 is a progress line that overwrites itself on a terminal and a plain line
// elsewhere; the hourglass is a spinner on that line. It holds the window's five lists and the
// check box, and keeps a record of the messages shown, from which the console judges how a
// command ended.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/list_box.h"
#include "app/window_port.h"

namespace console {

// Where the console reads and writes. The streams stay owned by the caller.
struct Streams {
  std::FILE* in = nullptr;
  std::FILE* out = nullptr;
  std::FILE* err = nullptr;
  bool inIsTerminal = false;   // answers are typed, and OK boxes wait for Enter
  bool outIsTerminal = false;  // progress lines overwrite each other
  int terminalWidth = 80;      // columns; a progress line is cut to fit
  // out and err are the process's standard output and error: written through the platform's
  // terminal writer, which a Windows console needs to show text beyond ASCII.
  bool standard = false;
};

// The process's standard streams, with what they are connected to.
Streams StandardStreams();

// Writes `text` as it is to `stream`, streams.out or streams.err, and flushes it.
void WriteText(const Streams& streams, std::FILE* stream, std::string_view text);

// A message box as the user saw it, and the button the answer pressed.
struct ShownMessage {
  std::string text;
  int code = 0;
  int answer = app::vbOK;
  bool operator==(const ShownMessage&) const = default;
};

class ConsoleWindow final : public app::WindowPort {
 public:
  // answerYes: every Yes/No question is answered Yes, and OK boxes do not wait.
  ConsoleWindow(Streams streams, bool answerYes);
  ConsoleWindow(const ConsoleWindow&) = delete;
  ConsoleWindow& operator=(const ConsoleWindow&) = delete;

  // The window's lists and its check box "Transfer Account Balances".
  app::ListBox cmbCompany;
  app::ListBox cmbYear;
  app::ListBox cmbYearTo;
  app::ListBox cmbGroup;
  app::ListBox cmbAccount;
  bool chkTransferBal = false;

  // A line of the console's own (headings, lists, results) on the output, after the progress
  // line has been ended. Control characters in it, which names read from files may hold, are
  // shown as U+FFFD: only the console itself drives the terminal. Message boxes, status texts
  // and echoed input are printed the same way.
  void PrintLine(const std::string& text);
  // A line on the error stream: what the console itself refuses (usage, unknown entries).
  void PrintError(const std::string& text);
  // While on, status panel 2 prints each text as a line of its own, whole, as in a file: for
  // texts that report something rather than show progress (the load step's).
  void PrintStatusAsLines(bool asLines);
  // Shows the prompt and reads one line of input without its line end; nullopt at the end of
  // input. A line that did not come from a terminal is echoed after the prompt, so that the
  // output reads as a dialogue.
  std::optional<std::string> ReadLine(const std::string& prompt);
  // Ends the progress line: its last text stays on the screen and output goes on below it.
  void EndProgressLine();

  // The messages shown since the last call, in order.
  std::vector<ShownMessage> TakeMessages();
  const std::string& StatusPanel(int panel) const;

  // The window port.
  int MsgBox(const std::string& text, int code) override;
  void SetStatusPanel(int panel, const std::string& text) override;
  void SetMousePointer(app::MousePointer pointer) override;
  bool TransferBalancesTicked() override { return chkTransferBal; }
  int GroupEntryCount() override { return cmbGroup.ListCount(); }
  std::optional<int32_t> SelectedGroupItem() override;
  std::optional<int32_t> SelectedAccountItem() override;

 private:
  int AskYesNo();
  void WaitForOk();
  void DrawProgressLine();
  void Write(const std::string& bytes);

  Streams streams_;
  bool answerYes_;
  std::string statusPanels_[2];
  bool hourglass_ = false;
  std::string progressText_;  // the text of the progress line not yet ended
  bool progressShown_ = false;
  bool statusAsLines_ = false;
  unsigned spinnerStep_ = 0;
  std::vector<ShownMessage> messages_;
};

}  // namespace console
