// The Win32 main window, driven through its own controls on a real desktop (Wine on a virtual X
// display in CI): load step, exit question, states and places of the controls, message boxes,
// the routing of the commands, the status bar and pointer while an operation works, Transfer
// Masters on a company database, and a screenshot of what the window draws.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "answering_window.h"
#include "app/errors.h"
#include "app/state.h"
#include "company_folders.h"
#include "platform/os.h"
#include "png_file.h"
#include "tests/fixtures/command_table.h"
#include "tests/fixtures/data_folder.h"
#include "tools/demo/demo_data.h"
#include "ui/main_window_core.h"
#include "ui/main_window_layout.h"
#include "ui/win32/combo_box_list.h"
#include "ui/win32/frm_main.h"
#include "ui/win32/text.h"
#include "yearchange/commands.h"

namespace {

// The testers' build offers every command; the release Transfer Masters only.
const bool kAllCommands = yearchange::AllCommandsEnabled();

using ui::win32::frmMain;
using Window = ui_test::AnsweringWindow<frmMain>;
using ui::win32::Utf8;
using ui::win32::Wide;

struct Message {
  std::string text;
  int code;
  bool operator==(const Message&) const = default;
};

void PrintTo(const Message& message, std::ostream* out) {
  *out << '"' << message.text << "\" [" << message.code << ']';
}

// Records every message box and answers from a script: the next answer for a question (No once
// the script runs out), OK for the others.
struct MessageScript {
  std::vector<Message> shown;
  std::vector<int> answers;

  ui_test::MessageAnswer Hook() {
    return [this](const std::string& text, int code) {
      shown.push_back({text, code});
      if ((code & 7) != app::vbYesNo) return app::vbOK;
      if (answers.empty()) return app::vbNo;
      const int answer = answers.front();
      answers.erase(answers.begin());
      return answer;
    };
  }
};

std::string TextOf(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), int(text.size()))));
  return Utf8(text);
}

std::string StatusBarText(HWND statusBar, int part) {
  const LRESULT length = SendMessageW(statusBar, SB_GETTEXTLENGTHW, WPARAM(part), 0);
  std::wstring text(LOWORD(length) + 1, L'\0');
  SendMessageW(statusBar, SB_GETTEXTW, WPARAM(part), reinterpret_cast<LPARAM>(text.data()));
  text.resize(LOWORD(length));
  return Utf8(text);
}

std::string ComboText(HWND box) {
  const LRESULT index = SendMessageW(box, CB_GETCURSEL, 0, 0);
  if (index == CB_ERR) return {};
  std::wstring text(size_t(SendMessageW(box, CB_GETLBTEXTLEN, WPARAM(index), 0)) + 1, L'\0');
  text.resize(size_t(
      SendMessageW(box, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()))));
  return Utf8(text);
}

// Lets the window handle what is queued for it (painting, posted keys) for about `ms`.
void Pump(frmMain& window, int ms = 0) {
  const DWORD end = GetTickCount() + DWORD(ms);
  do {
    window.ProcessPendingMessages();
    if (ms > 0) Sleep(10);
  } while (int(end - GetTickCount()) > 0);
  window.ProcessPendingMessages();
}

// A key as the keyboard sends it to the focused control, through the window's message loop.
void PostKey(frmMain& window, HWND target, UINT key) {
  PostMessageW(target, WM_KEYDOWN, key, 1);
  PostMessageW(target, WM_KEYUP, key, 0xC0000001);
  Pump(window);
}

class FrmMainWin32 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    data_ = new ui_test::TempFolder;
    data_->AddCompany("ABC", {"North Traders", "ABC"});
    data_->AddCompany("DEF", {"Delta Foods", "DEF"});
  }
  static void TearDownTestSuite() {
    delete data_;
    data_ = nullptr;
  }

  std::unique_ptr<frmMain> MakeWindow(std::vector<yearchange::Command> commands = {}) {
    state_ = app::ProgramState{};
    state_.DatabasePath = data_->DataFolder();
    script_ = MessageScript{};
    return std::make_unique<Window>(script_.Hook(), state_, std::move(commands));
  }

  static HWND Control(const frmMain& window, std::string_view name) {
    const HWND control = window.ControlWindow(name);
    EXPECT_NE(control, nullptr) << "no control " << name;
    return control;
  }

  static ui_test::TempFolder* data_;
  app::ProgramState state_;
  MessageScript script_;
};

ui_test::TempFolder* FrmMainWin32::data_ = nullptr;

TEST_F(FrmMainWin32, LoadStepFillsTheWindow) {
  auto window = MakeWindow();

  EXPECT_EQ(window->HeadingText(), "Vorda-5.2 YC 2019-20 _ 2020-21");
  EXPECT_EQ(window->Caption(), ui::Caption_Text());
  EXPECT_EQ(TextOf(window->Handle()),
            "Vorda-5.2 Year Change 2019-20 _ 2020-21         Version : 5.2.797");
  const HWND txtPath = Control(*window, "txtPath");
  EXPECT_EQ(TextOf(txtPath), data_->DataFolder());
  EXPECT_TRUE(GetWindowLongPtrW(txtPath, GWL_STYLE) & ES_READONLY);
  const HWND cmbCompany = Control(*window, "cmbCompany");
  EXPECT_EQ(SendMessageW(cmbCompany, CB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(ComboText(cmbCompany), "North Traders(ABC)");
  EXPECT_EQ(ComboText(Control(*window, "cmbYear")), "2019-2020");
  EXPECT_EQ(ComboText(Control(*window, "cmbYearTo")), "2020-2021");
  EXPECT_EQ(window->StatusPanelText(1), "ABC");
  EXPECT_EQ(StatusBarText(Control(*window, "sbrYearChange"), 0), "ABC");
  EXPECT_EQ(state_.companyInfo.CompanyCode(), "ABC");
  EXPECT_TRUE(script_.shown.empty());
}

// The user's choices in the lists, by the keyboard on the closed box and in the open list: each
// raises the list's selection event once.
TEST_F(FrmMainWin32, ChoosingFromAListRaisesItsEventOnce) {
  std::vector<std::string> groupsChosen;
  auto window = MakeWindow(fixtures::CommandTable(
      {{yearchange::kGroupChosen, [&](const yearchange::CommandContext& context) {
          groupsChosen.push_back(context.cmbGroup.Text());
        }}}));
  window->Show();
  Pump(*window, 50);

  const HWND cmbCompany = Control(*window, "cmbCompany");
  SetFocus(cmbCompany);
  SendMessageW(cmbCompany, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(ComboText(cmbCompany), "Delta Foods(DEF)");
  EXPECT_EQ(state_.companyInfo.CompanyName(), "Delta Foods");
  EXPECT_EQ(window->StatusPanelText(1), "DEF");

  const HWND cmbGroup = Control(*window, "cmbGroup");
  ui::win32::ComboBoxList groups(cmbGroup);
  for (const char* group : {"----- All -----", "Assets", "Liabilities"})
    groups.AddItem(group);
  SetFocus(cmbGroup);
  SendMessageW(cmbGroup, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(groupsChosen, std::vector<std::string>{"----- All -----"});

  SendMessageW(cmbGroup, CB_SHOWDROPDOWN, TRUE, 0);
  SendMessageW(cmbGroup, WM_KEYDOWN, VK_DOWN, 0);
  SendMessageW(cmbGroup, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(groupsChosen.size(), 1u) << "moving through the open list chooses nothing";
  SendMessageW(cmbGroup, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(groupsChosen, (std::vector<std::string>{"----- All -----", "Liabilities"}));
  EXPECT_EQ(window->SelectedGroupItem(), std::optional<int32_t>(0));
}

TEST_F(FrmMainWin32, ExitQuestion) {
  struct Case {
    const char* name;
    bool byEscape;
    int answer;
  };
  for (const Case& c :
       {Case{"Escape, No", true, app::vbNo}, Case{"Escape, Yes", true, app::vbYes},
        Case{"Close, No", false, app::vbNo}, Case{"Close, Yes", false, app::vbYes}}) {
    SCOPED_TRACE(c.name);
    auto window = MakeWindow();
    window->Show();
    Pump(*window, 50);
    const HWND cmbCompany = Control(*window, "cmbCompany");
    SetFocus(cmbCompany);
    script_.answers = {c.answer};

    if (c.byEscape) {
      PostKey(*window, cmbCompany, VK_ESCAPE);
    } else {
      SendMessageW(Control(*window, "cmdCancel"), BM_CLICK, 0, 0);
    }

    ASSERT_EQ(script_.shown.size(), 1u);
    EXPECT_EQ(script_.shown[0], (Message{"Are you sure you want to exit ?", 36}));
    EXPECT_EQ(window->IsVisible(), c.answer == app::vbNo);
    if (c.answer == app::vbNo) {
      EXPECT_EQ(ComboText(cmbCompany), "North Traders(ABC)");
      EXPECT_EQ(window->StatusPanelText(1), "ABC");
      EXPECT_EQ(state_.companyInfo.CompanyCode(), "ABC");
    }
  }
}

void CALLBACK EndTheLoop(HWND, UINT, UINT_PTR, DWORD) {
  PostQuitMessage(99);
}

// Yes at the exit question unloads the window, and with it the program's message loop ends.
TEST_F(FrmMainWin32, YesAtTheExitQuestionEndsTheProgram) {
  auto window = MakeWindow();
  window->Show();
  const HWND cmbCompany = Control(*window, "cmbCompany");
  SetFocus(cmbCompany);
  script_.answers = {app::vbYes};
  PostMessageW(cmbCompany, WM_KEYDOWN, VK_ESCAPE, 1);
  // Should the loop not end, this ends it with another status.
  const UINT_PTR timer = SetTimer(nullptr, 0, 10000, EndTheLoop);
  EXPECT_EQ(window->RunMessageLoop(), 0);
  KillTimer(nullptr, timer);
  EXPECT_EQ(script_.shown, (std::vector<Message>{{"Are you sure you want to exit ?", 36}}));
  EXPECT_FALSE(window->IsVisible());
}

// Escape in an open list closes the list, as it does in any list; the question waits for the
// next Escape.
TEST_F(FrmMainWin32, EscapeClosesAnOpenListFirst) {
  auto window = MakeWindow();
  window->Show();
  Pump(*window, 50);
  const HWND cmbCompany = Control(*window, "cmbCompany");
  SetFocus(cmbCompany);
  SendMessageW(cmbCompany, CB_SHOWDROPDOWN, TRUE, 0);
  PostKey(*window, cmbCompany, VK_ESCAPE);
  EXPECT_TRUE(script_.shown.empty());
  EXPECT_FALSE(SendMessageW(cmbCompany, CB_GETDROPPEDSTATE, 0, 0));
  PostKey(*window, cmbCompany, VK_ESCAPE);
  EXPECT_EQ(script_.shown.size(), 1u);
}

TEST_F(FrmMainWin32, ClosingOtherwiseAsksNothing) {
  auto window = MakeWindow();
  window->Show();
  SendMessageW(window->Handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(window->IsVisible());
  EXPECT_TRUE(script_.shown.empty());
}

TEST_F(FrmMainWin32, InitialStates) {
  struct Row {
    const char* name;
    bool visible;
    bool enabled;
  };
  const bool all = kAllCommands;
  const Row rows[] = {
      {"cmbCompany", true, true},       {"cmbYear", true, true},
      {"cmbYearTo", true, true},        {"cmdTransferMasters", true, true},
      {"chkTransferBal", true, all},    {"cmbGroup", true, true},
      {"cmdTrsfrBalances", true, all},  {"cmbAccount", true, true},
      {"cmdTrsfOpngBills", true, all},  {"cmdTrsfrStock", all, all},
      {"shpStock", all, true},          {"cmdCancel", true, true},
      {"txtPath", true, true},          {"lblHeading", true, true},
      {"lblFooter", true, true},        {"sbrYearChange", true, true},
      {"shpMasters", true, true},       {"shpBalances", true, true},
      {"fraMain", all, true},           {"cmdCreateDB", all, true},
      {"cmdTrsfrAcct", all, true},      {"cmdTrsfrBalances1", all, true},
      {"cmdTrsfrStock1", all, true},    {"cmdEmptyTrans", all, all},
      {"cmdTrsfOpngBills1", all, true},
  };
  auto window = MakeWindow();
  window->Show();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<frmMain::ControlView> control = window->FindControl(row.name);
    ASSERT_TRUE(control);
    EXPECT_EQ(control->visible, row.visible);
    EXPECT_EQ(control->enabled, row.enabled);
  }
  EXPECT_EQ(SendMessageW(Control(*window, "chkTransferBal"), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(Control(*window, "cmbGroup"), CB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessageW(Control(*window, "cmbAccount"), CB_GETCOUNT, 0, 0), 0);
  EXPECT_FALSE(window->SelectedGroupItem());
  EXPECT_FALSE(window->SelectedAccountItem());
  EXPECT_EQ(window->GroupEntryCount(), 0);
}

// Fifteen twips to a pixel on a 96-dpi screen, as the Qt window places them.
TEST_F(FrmMainWin32, PositionsInPixels) {
  auto window = MakeWindow();
  if (window->Dpi() != 96) GTEST_SKIP() << "the screen has " << window->Dpi() << " dpi";
  const std::map<std::string, RECT> expected = {
      {"cmbCompany", {208, 80, 208 + 345, 80 + 24}},
      {"cmbYearTo", {408, 112, 408 + 145, 112 + 24}},
      {"cmdTransferMasters", {208, 144, 208 + 345, 144 + 33}},
      {"cmdTrsfOpngBills", {208, 416, 208 + 345, 416 + 33}},
      {"cmdCancel", {256, 464, 256 + 81, 464 + 33}},
      {"txtPath", {208, 48, 208 + 345, 48 + 25}},
      {"lblHeading", {0, 0, 673, 33}},
      {"fraButtons", {256, 464, 256 + 81, 464 + 33}},
      {"sbrYearChange", {0, 503, 670, 528}},
      {"shpBalances", {24, 272, 24 + 617, 272 + 185}},
      {"lblMIName", {72, 80, 72 + 133, 80 + 24}},
  };
  for (const auto& [name, rect] : expected) {
    SCOPED_TRACE(name);
    const RECT shown = window->FindControl(name)->rect;
    EXPECT_EQ(shown.left, rect.left);
    EXPECT_EQ(shown.top, rect.top);
    EXPECT_EQ(shown.right, rect.right);
    EXPECT_EQ(shown.bottom, rect.bottom);
  }
  RECT client;
  GetClientRect(window->Handle(), &client);
  EXPECT_EQ(client.bottom, 528);
  if (!kAllCommands) {
    EXPECT_EQ(client.right, 670);
  }
}

// Tab moves through the controls in the window's tab order, past those that are disabled or
// hidden; Alt with an access key presses its button.
TEST_F(FrmMainWin32, KeyboardMovesAndPresses) {
  int masters = 0;
  auto window = MakeWindow(fixtures::CommandTable(
      {{yearchange::kTransferMasters, [&](const yearchange::CommandContext&) { ++masters; }}}));
  window->Show();
  Pump(*window, 50);
  SetFocus(Control(*window, "cmbCompany"));

  std::vector<std::string> reached;
  for (std::string_view name : ui::layout::kTabOrder) {
    const HWND control = window->ControlWindow(name);
    if (IsWindowVisible(control) && IsWindowEnabled(control)) reached.emplace_back(name);
  }
  for (size_t step = 1; step < reached.size(); ++step) {
    PostKey(*window, GetFocus(), VK_TAB);
    EXPECT_EQ(GetFocus(), window->ControlWindow(reached[step])) << "step " << step;
  }
  if (!kAllCommands) {
    EXPECT_EQ(reached,
              (std::vector<std::string>{"cmbCompany", "cmbYear", "cmbYearTo", "cmdTransferMasters",
                                        "cmbGroup", "cmbAccount", "cmdCancel", "txtPath"}));
  }

  // Alt+1: in the release only Transfer Masters has the key, and it is pressed; in the testers'
  // build Create Database has it too, and the key moves the focus between the two instead.
  const HWND cmbCompany = Control(*window, "cmbCompany");
  SetFocus(cmbCompany);
  PostMessageW(cmbCompany, WM_SYSCHAR, L'1', 1 << 29);
  Pump(*window);
  if (kAllCommands) {
    EXPECT_EQ(masters, 0);
    EXPECT_EQ(GetFocus(), Control(*window, "cmdTransferMasters"));
    PostMessageW(GetFocus(), WM_SYSCHAR, L'1', 1 << 29);
    Pump(*window);
    EXPECT_EQ(GetFocus(), Control(*window, "cmdCreateDB"));
  } else {
    EXPECT_EQ(masters, 1);
    EXPECT_EQ(GetFocus(), cmbCompany);
  }
  PostMessageW(GetFocus(), WM_SYSCHAR, L'c', 1 << 29);
  Pump(*window);
  EXPECT_EQ(script_.shown, (std::vector<Message>{{"Are you sure you want to exit ?", 36}}));
}

// What a message box showed, read by a timer that runs inside the box's own message loop, and
// the button the timer pressed.
struct SeenBox {
  int press = IDOK;
  bool found = false;
  std::set<int> buttons;
  bool iconShown = false;
  HICON icon = nullptr;
  std::string title;
  std::string text;
};
SeenBox seen;

BOOL CALLBACK FindMessageBox(HWND candidate, LPARAM found) {
  wchar_t name[16] = {};
  GetClassNameW(candidate, name, 16);
  if (lstrcmpW(name, L"#32770") != 0 || !IsWindowVisible(candidate)) return TRUE;
  *reinterpret_cast<HWND*>(found) = candidate;
  return FALSE;
}

void CALLBACK ReadAndAnswerBox(HWND, UINT, UINT_PTR, DWORD) {
  HWND box = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindMessageBox, reinterpret_cast<LPARAM>(&box));
  if (!box || seen.found) return;
  seen.found = true;
  seen.title = TextOf(box);
  seen.text = TextOf(GetDlgItem(box, 0xFFFF));
  for (int id : {IDOK, IDCANCEL, IDYES, IDNO}) {
    if (const HWND button = GetDlgItem(box, id); button && IsWindowVisible(button))
      seen.buttons.insert(id);
  }
  // The icon is the box's visible static control that holds one.
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const auto icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
    if (IsWindowVisible(child) && icon) {
      seen.iconShown = true;
      seen.icon = icon;
    }
  }
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(seen.press, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, seen.press)));
}

// The real message box: its buttons, icon, title and text for each code in use, and the button
// pressed as the window port returns it.
TEST_F(FrmMainWin32, MessageBoxCodes) {
  struct Row {
    int code;
    std::set<int> buttons;
    LPCWSTR icon;  // nullptr: no icon
    int press;
    int result;
  };
  const Row rows[] = {
      {0, {IDOK}, nullptr, IDOK, app::vbOK},
      {4, {IDYES, IDNO}, nullptr, IDYES, app::vbYes},
      {16, {IDOK}, IDI_HAND, IDOK, app::vbOK},
      {20, {IDYES, IDNO}, IDI_HAND, IDNO, app::vbNo},
      {36, {IDYES, IDNO}, IDI_QUESTION, IDYES, app::vbYes},
      {36, {IDYES, IDNO}, IDI_QUESTION, IDNO, app::vbNo},
      {64, {IDOK}, IDI_ASTERISK, IDOK, app::vbOK},
  };
  state_ = app::ProgramState{};
  state_.DatabasePath = data_->DataFolder();
  auto window = std::make_unique<frmMain>(state_, std::vector<yearchange::Command>{});
  window->Show();

  for (const Row& row : rows) {
    SCOPED_TRACE("code " + std::to_string(row.code));
    seen = SeenBox{};
    seen.press = row.press;
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, ReadAndAnswerBox);
    const int result = window->MsgBox("Line one\r\nLine two", row.code);
    KillTimer(nullptr, timer);

    ASSERT_TRUE(seen.found);
    EXPECT_EQ(result, row.result);
    EXPECT_EQ(seen.buttons, row.buttons);
    EXPECT_EQ(seen.iconShown, row.icon != nullptr);
    if (row.icon) {
      EXPECT_EQ(seen.icon, LoadIconW(nullptr, row.icon));
    }
    EXPECT_EQ(seen.title, "Year Change");
    EXPECT_EQ(seen.text, "Line one\r\nLine two");
  }
}

TEST_F(FrmMainWin32, CommandsReachTheirHandlers) {
  std::vector<std::string> raised;
  app::WindowPort* seenWindow = nullptr;
  app::ProgramState* seenState = nullptr;
  ui::DropDownList* seenGroups = nullptr;
  auto window = MakeWindow(fixtures::CommandTable(
      {{yearchange::kTransferMasters,
        [&](const yearchange::CommandContext& context) {
          raised.push_back("Transfer Masters");
          seenWindow = &context.window;
          seenState = &context.state;
          seenGroups = &context.cmbGroup;
        }},
       {yearchange::kTransferStock,
        [&](const yearchange::CommandContext&) { raised.push_back("Transfer Stock"); }},
       {yearchange::kGroupChosen, [&](const yearchange::CommandContext& context) {
          raised.push_back("group " + context.cmbGroup.Text());
        }}}));
  window->Show();

  // Hidden in the release, Transfer Stock's button raises nothing even when clicked from code.
  SendMessageW(Control(*window, "cmdTrsfrStock"), BM_CLICK, 0, 0);
  if (kAllCommands) {
    EXPECT_EQ(raised, std::vector<std::string>{"Transfer Stock"});
    raised.clear();
  }
  SendMessageW(Control(*window, "cmdTransferMasters"), BM_CLICK, 0, 0);
  EXPECT_EQ(raised, std::vector<std::string>{"Transfer Masters"});
  EXPECT_EQ(seenWindow, window.get());
  EXPECT_EQ(seenState, &state_);

  // The filters fill the group list from code, the list a command is given; choosing an entry
  // raises its event and the entry's item number is what the transfers read.
  ASSERT_NE(seenGroups, nullptr);
  ui::DropDownList& groups = *seenGroups;
  groups.AddItem("----- All -----");
  groups.SetItemData(0, 0);
  groups.AddItem("Assets");
  groups.SetItemData(1, 5);
  EXPECT_FALSE(window->SelectedGroupItem());
  groups.SetText("assets");  // the text of an entry, letter case included
  EXPECT_EQ(raised.size(), 1u);
  groups.SetText("Assets");
  EXPECT_EQ(raised.back(), "group Assets");
  EXPECT_EQ(window->SelectedGroupItem(), std::optional<int32_t>(5));
  EXPECT_EQ(window->GroupEntryCount(), 2);
  EXPECT_THROW(groups.ItemData(2), app::RuntimeError);

  // Disabled, a button raises nothing.
  EnableWindow(Control(*window, "cmdTransferMasters"), FALSE);
  SendMessageW(Control(*window, "cmdTransferMasters"), BM_CLICK, 0, 0);
  EXPECT_EQ(std::count(raised.begin(), raised.end(), "Transfer Masters"), 1);
}

// verify is the console's, offered by name only: no control of the window names it, every button
// (each shown and enabled for the press) raises every other command but never verify, and raising
// it through the window's command path runs nothing.
TEST_F(FrmMainWin32, VerifyHasNoControl) {
  const std::vector<yearchange::Command> program = yearchange::ProgramCommands();
  std::set<std::string> raised;
  // The window's filter lists, as the commands are given them.
  app::DropDownList* groups = nullptr;
  app::DropDownList* accounts = nullptr;
  std::vector<std::pair<std::string_view, fixtures::CommandBody>> bodies;
  for (const yearchange::Command& command : program) {
    bodies.push_back(
        {command.name, [&, name = command.name](const yearchange::CommandContext& context) {
           raised.insert(name);
           groups = &context.cmbGroup;
           accounts = &context.cmbAccount;
         }});
  }
  const std::vector<yearchange::Command> table = fixtures::CommandTable(bodies);
  auto window = MakeWindow(table);
  window->Show();

  std::vector<HWND> children;
  EnumChildWindows(
      window->Handle(),
      [](HWND child, LPARAM list) {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&children));
  ASSERT_FALSE(children.empty());
  const HWND cancel = Control(*window, "cmdCancel");
  for (const HWND child : children) {
    std::string text = TextOf(child);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    EXPECT_EQ(text.find("verify"), std::string::npos) << text;
    wchar_t windowClass[32] = {};
    GetClassNameW(child, windowClass, 32);
    if (child == cancel || std::wstring(windowClass) != WC_BUTTONW) continue;
    ShowWindow(child, SW_SHOWNA);
    EnableWindow(child, TRUE);
    SendMessageW(window->Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(child), BN_CLICKED),
                 reinterpret_cast<LPARAM>(child));
  }
  const std::set<std::string> everyOther = {
      std::string(yearchange::kTransferMasters),  std::string(yearchange::kTransferBalancesTicked),
      std::string(yearchange::kTransferBalances), std::string(yearchange::kTransferOpeningBillWise),
      std::string(yearchange::kTransferStock),    std::string(yearchange::kCreateDatabase),
      std::string(yearchange::kTransferAccounts), std::string(yearchange::kDeleteTransactionData)};
  EXPECT_EQ(raised, everyOther);

  ASSERT_TRUE(groups && accounts);
  EXPECT_EQ(ui::Raise_Command(table, yearchange::kVerify, {state_, *window, *groups, *accounts}),
            app::Outcome::Done);
  EXPECT_EQ(raised, everyOther);
  EXPECT_TRUE(script_.shown.empty());
}

TEST_F(FrmMainWin32, EscapedErrorIsReportedAndTheWindowStays) {
  auto window = MakeWindow(
      fixtures::CommandTable({{yearchange::kTransferMasters, [](const yearchange::CommandContext&) {
                                 throw app::RuntimeError(app::err::kFileNotFound, "File not found");
                               }}}));
  window->Show();
  SendMessageW(Control(*window, "cmdTransferMasters"), BM_CLICK, 0, 0);
  EXPECT_EQ(script_.shown,
            (std::vector<Message>{{"Error No : 53 Error Desc : File not found", 0}}));
  EXPECT_TRUE(window->IsVisible());
}

// Notes the text of status panel 2 each time the status bar is painted.
std::vector<std::string> paintedPanelTexts;

LRESULT CALLBACK NotePaint(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                           DWORD_PTR) {
  if (message == WM_PAINT) paintedPanelTexts.push_back(StatusBarText(window, 1));
  return DefSubclassProc(window, message, wParam, lParam);
}

// The operation never returns to the message loop while it works, yet the status bar shows its
// text: it is painted before SetStatusPanel returns.
TEST_F(FrmMainWin32, StatusTextIsPaintedWhileTheOperationRuns) {
  std::vector<std::string> paintedDuringTheOperation;
  auto window = MakeWindow(fixtures::CommandTable(
      {{yearchange::kTransferMasters, [&](const yearchange::CommandContext& context) {
          context.window.SetStatusPanel(2, "Creating Database...");
          paintedDuringTheOperation = paintedPanelTexts;
        }}}));
  window->Show();
  Pump(*window, 100);
  const HWND statusBar = Control(*window, "sbrYearChange");
  paintedPanelTexts.clear();
  SetWindowSubclass(statusBar, NotePaint, 1, 0);

  SendMessageW(Control(*window, "cmdTransferMasters"), BM_CLICK, 0, 0);
  RemoveWindowSubclass(statusBar, NotePaint, 1);

  EXPECT_EQ(paintedDuringTheOperation, std::vector<std::string>{"Creating Database..."});
  EXPECT_EQ(StatusBarText(statusBar, 1), "Creating Database...");
  EXPECT_EQ(window->StatusPanelText(2), "Creating Database...");
}

TEST_F(FrmMainWin32, HourglassWhileTheOperationWorks) {
  auto window = MakeWindow();
  window->SetMousePointer(app::MousePointer::Hourglass);
  window->SetMousePointer(app::MousePointer::Hourglass);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
  window->SetMousePointer(app::MousePointer::Default);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
}

TEST_F(FrmMainWin32, MakersButtonColours) {
  auto window = MakeWindow();
  window->Show();
  ui::win32::TelvarButton* button = window->MakersButton("cmdTransferMasters");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->ShownForeColor(), RGB(0, 0, 255));
  SendMessageW(button->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(button->ShownForeColor(), RGB(255, 0, 0));
  SendMessageW(button->Handle(), WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(button->ShownForeColor(), RGB(0, 0, 255));
}

// Pressing "&1 - Transfer Masters" on a company makes its new year.
TEST(FrmMainWin32Commands, TransferMastersButtonMakesTheNewYear) {
  fixtures::DataFolder folder;
  folder.AddCompany("NTR", "North Traders");
  folder.CreateDatabase("NTR", 2019, 2020);
  {
    auto oldYear = folder.Open("NTR", 2019, 2020);
    demo::CompanySize size;
    size.ledgers = 30;
    demo::FillCompany(*oldYear, 2019, 2020, size, 11);
  }
  app::ProgramState state = folder.State("NTR", "North Traders");
  MessageScript script;
  script.answers = {app::vbYes};
  {
    Window window(script.Hook(), state, yearchange::ProgramCommands());
    window.Show();
    SendMessageW(window.ControlWindow("cmdTransferMasters"), BM_CLICK, 0, 0);

    const std::vector<Message> expected = {
        {"Are you sure you want to run this utility ?", 36},
        {"Exe is successfully updated to 5.2.755 or higher", 64},
        {"Database successfully created...", 0},
        {"Now System will transfer the Master Accounts in the New Year....\r\nPress OK to continue",
         0},
        {"Accounts Successfully Transferred...", 0},
    };
    EXPECT_EQ(script.shown, expected);
    EXPECT_EQ(window.StatusPanelText(2), "Accounts successfully transferred.");
    EXPECT_NE(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
    platform::FileInfo newYear;
    EXPECT_FALSE(platform::Env::Get().Stat(folder.DatabasePath("NTR", 2020, 2021), &newYear));
    EXPECT_EQ(newYear.kind, platform::FileKind::kRegular);

    // A second press stops at the file that is there now.
    script.shown.clear();
    script.answers = {app::vbYes};
    SendMessageW(window.ControlWindow("cmdTransferMasters"), BM_CLICK, 0, 0);
    ASSERT_FALSE(script.shown.empty());
    EXPECT_EQ(script.shown.back(),
              (Message{"Database for the year 2020_2021 has already been created...", 0}));
  }
  if (state.sharedConnection) state.sharedConnection->Close();
}

// A picture of the client area as the screen shows it: 0x00RRGGBB, row by row from the top.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

Screenshot CaptureClientArea(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  Screenshot shot{client.right, client.bottom, {}};
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = shot.width;
  info.bmiHeader.biHeight = -shot.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const HDC screen = GetDC(window);
  void* bits = nullptr;
  const HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HDC memory = CreateCompatibleDC(screen);
  const HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, shot.width, shot.height, screen, 0, 0, SRCCOPY);
  GdiFlush();
  const auto* first = static_cast<const uint32_t*>(bits);
  shot.pixels.assign(first, first + size_t(shot.width) * size_t(shot.height));
  for (uint32_t& pixel : shot.pixels)
    pixel &= 0xFFFFFF;
  SelectObject(memory, previous);
  DeleteDC(memory);
  DeleteObject(bitmap);
  ReleaseDC(window, screen);
  return shot;
}

bool Near(uint32_t pixel, ui::layout::Rgb colour, int tolerance) {
  const int red = int(pixel >> 16 & 0xFF);
  const int green = int(pixel >> 8 & 0xFF);
  const int blue = int(pixel & 0xFF);
  return std::abs(red - colour.red) <= tolerance && std::abs(green - colour.green) <= tolerance &&
         std::abs(blue - colour.blue) <= tolerance;
}

// How many pixels of the rectangle are within `tolerance` of the colour in every channel.
int CountNear(const Screenshot& shot, RECT area, ui::layout::Rgb colour, int tolerance) {
  int count = 0;
  for (int y = std::max(0, int(area.top)); y < std::min(shot.height, int(area.bottom)); ++y) {
    for (int x = std::max(0, int(area.left)); x < std::min(shot.width, int(area.right)); ++x) {
      if (Near(shot.At(x, y), colour, tolerance)) ++count;
    }
  }
  return count;
}

// What the window draws, as the screen shows it: the back colour under the picture, the heading
// in orange on white, the two frames in their colours, the lists' and buttons' texts. The picture
// is left beside the test program as frm_main_win32.png.
TEST_F(FrmMainWin32, ScreenshotShowsTheWindow) {
  auto window = MakeWindow();
  window->Show();
  Pump(*window, 300);
  const Screenshot shot = CaptureClientArea(window->Handle());

  const std::string file = platform::JoinPath(app::ExecutableFolder(), "frm_main_win32.png");
  EXPECT_TRUE(ui_test::WritePng(file, shot.width, shot.height, shot.pixels));
  std::printf("screenshot: %s\n", file.c_str());

  ASSERT_GT(shot.width, 0);
  std::set<uint32_t> colours(shot.pixels.begin(), shot.pixels.end());
  EXPECT_GT(colours.size(), 50u) << "a blank window";

  const RECT whole = {0, 0, shot.width, shot.height};
  // The back colour, lightened and shaded by the picture, fills much of the window.
  EXPECT_GT(CountNear(shot, whole, ui::layout::kBackColor, 40), shot.width * shot.height / 5);
  EXPECT_GT(CountNear(shot, whole, ui::layout::kBackColor, 0), 0);

  const RECT heading = window->FindControl("lblHeading")->rect;
  const int headingArea = (heading.right - heading.left) * (heading.bottom - heading.top);
  EXPECT_GT(CountNear(shot, heading, ui::layout::kWhite, 0), headingArea / 2);
  EXPECT_GT(CountNear(shot, heading, ui::layout::kOrange, 60), 100) << "no heading text";

  EXPECT_GT(CountNear(shot, window->FindControl("shpMasters")->rect, ui::layout::kOrangeBrown, 0),
            500);
  EXPECT_GT(CountNear(shot, window->FindControl("shpBalances")->rect, ui::layout::kGreen, 0), 500);
  EXPECT_GT(CountNear(shot, window->FindControl("lblMIName")->rect, ui::layout::kYellow, 60), 20)
      << "no field label";
  EXPECT_GT(CountNear(shot, window->FindControl("cmbYear")->rect, ui::layout::kListTextColor, 60),
            20)
      << "no year in the list";
  EXPECT_GT(CountNear(shot, window->FindControl("cmdTransferMasters")->rect, ui::layout::kBlue, 60),
            20)
      << "no caption on Transfer Masters";
}

// Whether this process can open windows: under Wine, only with an X display.
bool CanOpenWindows() {
  const HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
  if (!probe) return false;
  DestroyWindow(probe);
  return GetSystemMetrics(SM_CXSCREEN) > 0;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!CanOpenWindows()) {
    std::fprintf(stderr,
                 "frm_main_win32_tests: skipped, no display to open the window on.\n"
                 "Under Wine, run it on a virtual X display:\n"
                 "  xvfb-run -a scripts/wine-run.sh %s\n",
                 argv[0]);
    return 77;  // CTest's skip status for this test
  }
  return RUN_ALL_TESTS();
}
