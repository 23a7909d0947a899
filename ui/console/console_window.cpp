#include "ui/console/console_window.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/os.h"

namespace console {

namespace {

// The icon of a message box, as the console marks its text.
std::string Marker(int code) {
  switch (code & 0x70) {
    case app::vbCritical:
      return "[Critical]";
    case app::vbQuestion:
      return "[Question]";
    case app::vbCritical + app::vbQuestion:
      return "[Exclamation]";
    case app::vbInformation:
      return "[Information]";
    default:
      return "[Message]";
  }
}

// The lines of a message text: a carriage return and line feed, or either alone, ends a line.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += text[i];
    }
  }
  return lines;
}

// The first `columns` characters of a UTF-8 text.
std::string FirstCharacters(const std::string& text, int columns) {
  int count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (count == columns) return text.substr(0, i);
      ++count;
    }
  }
  return text;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string Lowercase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Text that came from files (company names, the data folder, names read from the databases,
// error descriptions) as a terminal may receive it: a control character could move the cursor,
// retitle the window or rewrite what the user reads, so every one becomes U+FFFD, and so does
// every byte that is no part of UTF-8. Tabs, which the messages use for layout, stay.
std::string Printable(std::string_view text) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      if ((lead < 0x20 && lead != '\t') || lead == 0x7F) {
        out += kReplacement;
      } else {
        out += static_cast<char>(lead);
      }
      ++i;
      continue;
    }
    size_t length = 0;
    uint32_t codePoint = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      codePoint = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      codePoint = lead & 0x07u;
    }
    bool valid = length > 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    if (valid) {
      const bool overlong =
          (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
      valid = !overlong && codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
    }
    if (!valid) {
      out += kReplacement;
      ++i;
      continue;
    }
    // U+0080 to U+009F are the C1 controls; some terminals take U+009B as the start of a command.
    if (codePoint <= 0x9F) {
      out += kReplacement;
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

constexpr std::string_view kEraseLine = "\r\x1b[K";
constexpr char kSpinner[] = {'|', '/', '-', '\\'};

}  // namespace

Streams StandardStreams() {
  namespace terminal = platform::terminal;
  Streams streams;
  streams.in = stdin;
  streams.out = stdout;
  streams.err = stderr;
  streams.standard = true;
  streams.inIsTerminal = terminal::IsTerminal(0);
  // Overwriting a line needs a terminal that understands the erase sequence.
  streams.outIsTerminal = terminal::CanOverwriteLine(1);
  if (streams.outIsTerminal) {
    if (const std::optional<int> columns = terminal::Columns(1)) streams.terminalWidth = *columns;
  }
  return streams;
}

void WriteText(const Streams& streams, std::FILE* stream, std::string_view text) {
  if (streams.standard && (stream == streams.out || stream == streams.err)) {
    std::fflush(stream);  // whatever the C library still holds goes first
    platform::terminal::Write(stream == streams.out ? 1 : 2, text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

ConsoleWindow::ConsoleWindow(Streams streams, bool answerYes)
    : streams_(streams), answerYes_(answerYes) {}

void ConsoleWindow::Write(const std::string& bytes) {
  WriteText(streams_, streams_.out, bytes);
}

void ConsoleWindow::PrintLine(const std::string& text) {
  EndProgressLine();
  Write(Printable(text) + "\n");
}

void ConsoleWindow::PrintError(const std::string& text) {
  EndProgressLine();
  WriteText(streams_, streams_.err, Printable(text) + "\n");
}

void ConsoleWindow::PrintStatusAsLines(bool asLines) {
  EndProgressLine();
  statusAsLines_ = asLines;
}

std::optional<std::string> ConsoleWindow::ReadLine(const std::string& prompt) {
  EndProgressLine();
  Write(prompt);
  std::optional<std::string> line;
  for (int c = std::getc(streams_.in); c != EOF; c = std::getc(streams_.in)) {
    if (!line) line.emplace();
    if (c == '\n') break;
    line->push_back(static_cast<char>(c));
  }
  while (line && !line->empty() && (line->back() == '\n' || line->back() == '\r'))
    line->pop_back();
  // A typed line was echoed by the terminal together with its line end; anything else is not.
  if (!line) {
    Write("\n");
  } else if (!streams_.inIsTerminal) {
    Write(Printable(*line) + "\n");
  }
  return line;
}

void ConsoleWindow::EndProgressLine() {
  if (!progressShown_) return;
  if (progressText_.empty()) {
    Write(std::string(kEraseLine));
  } else {
    // Drawn once more without the spinner, then left on the screen.
    const bool hourglass = hourglass_;
    hourglass_ = false;
    DrawProgressLine();
    hourglass_ = hourglass;
    Write("\n");
  }
  progressShown_ = false;
  progressText_.clear();
}

std::vector<ShownMessage> ConsoleWindow::TakeMessages() {
  std::vector<ShownMessage> messages;
  messages.swap(messages_);
  return messages;
}

const std::string& ConsoleWindow::StatusPanel(int panel) const {
  static const std::string kNone;
  return panel == 1 || panel == 2 ? statusPanels_[panel - 1] : kNone;
}

int ConsoleWindow::MsgBox(const std::string& text, int code) {
  EndProgressLine();
  const std::string marker = Marker(code);
  const std::string indent(marker.size() + 1, ' ');
  std::string block;
  const std::vector<std::string> lines = TextLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    block += (i == 0 ? marker + " " : indent) + Printable(lines[i]) + "\n";
  }
  Write(block);
  const int answer = (code & 0x7) == app::vbYesNo ? AskYesNo() : (WaitForOk(), app::vbOK);
  messages_.push_back({text, code, answer});
  return answer;
}

int ConsoleWindow::AskYesNo() {
  const std::string prompt = "  Yes or No? [y/n] ";
  if (answerYes_) {
    Write(prompt + "y (--yes)\n");
    return app::vbYes;
  }
  for (;;) {
    const std::optional<std::string> line = ReadLine(prompt);
    if (!line) {
      Write("  No answer before the end of input: taken as No.\n");
      return app::vbNo;
    }
    const std::string answer = Lowercase(Trimmed(*line));
    if (answer == "y" || answer == "yes") return app::vbYes;
    if (answer == "n" || answer == "no") return app::vbNo;
    Write("  Please answer y or n.\n");
  }
}

void ConsoleWindow::WaitForOk() {
  // Only a person at a terminal needs time to read; piped input holds answers to questions only.
  if (answerYes_ || !streams_.inIsTerminal) return;
  ReadLine("  Press Enter for OK ");
}

void ConsoleWindow::SetStatusPanel(int panel, const std::string& text) {
  if (panel != 1 && panel != 2) return;  // the other panels show keys, date and time
  statusPanels_[panel - 1] = text;
  if (panel == 1) return;  // the company code: the console prints it with the company chosen
  if (!streams_.outIsTerminal || statusAsLines_) {
    if (!text.empty()) PrintLine("[Status] " + text);
    return;
  }
  progressText_ = text;
  ++spinnerStep_;
  DrawProgressLine();
}

void ConsoleWindow::SetMousePointer(app::MousePointer pointer) {
  const bool hourglass = pointer == app::MousePointer::Hourglass;
  if (hourglass == hourglass_) return;
  hourglass_ = hourglass;
  if (streams_.outIsTerminal && (hourglass || progressShown_)) DrawProgressLine();
}

void ConsoleWindow::DrawProgressLine() {
  std::string line;
  if (hourglass_) line += std::string(1, kSpinner[spinnerStep_ % 4]) + " ";
  if (!progressText_.empty()) line += "[Status] " + Printable(progressText_);
  if (line.empty()) {
    if (progressShown_) Write(std::string(kEraseLine));
    progressShown_ = false;
    return;
  }
  // A line longer than the terminal would wrap, and the next one could not overwrite it.
  Write(std::string(kEraseLine) + FirstCharacters(line, streams_.terminalWidth - 1));
  progressShown_ = true;
}

std::optional<int32_t> ConsoleWindow::SelectedGroupItem() {
  return app::SelectedItemData(cmbGroup);
}

std::optional<int32_t> ConsoleWindow::SelectedAccountItem() {
  return app::SelectedItemData(cmbAccount);
}

}  // namespace console
