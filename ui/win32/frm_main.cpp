// frmMain on Win32 (see frm_main.h). Every place, text and decision comes from the shared layout
// and core; the check box's text colour is honoured only by the classic look (uxtheme).
#include "ui/win32/frm_main.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>
#include <cwctype>
#include <string>

#include "app/errors.h"
#include "ui/background_picture.h"
#include "ui/company_list.h"
#include "ui/main_window_core.h"
#include "ui/main_window_layout.h"
#include "ui/win32/message_box.h"
#include "ui/win32/text.h"

namespace ui::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"YearChange.frmMain";
constexpr UINT_PTR kClockTimer = 1;
constexpr DWORD kWindowStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
// The lists open this far below their field.
constexpr int kOpenListHeight = 200;

void RegisterWindowClass(WNDPROC procedure) {
  static const bool registered = [procedure] {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassExW(&windowClass) != 0;
  }();
  (void)registered;
}

std::function<RECT(int)> AtTwips(layout::Twips where, layout::Twips origin = {}) {
  return [where, origin](int dpi) {
    return TwipsRect(where, dpi,
                     {layout::Pixels(origin.left, dpi), layout::Pixels(origin.top, dpi)});
  };
}

// Where the hidden panel's frames lie: inside fraMain, in 96-dpi pixels.
std::function<RECT(int)> InHiddenPanel(layout::PixelsAt96 where, layout::PixelsAt96 inside = {}) {
  return [where, inside](int dpi) {
    const RECT panel = TwipsRect(layout::kFraMain.where, dpi);
    const POINT origin = {panel.left + layout::ScaledPixels(inside.left, dpi),
                          panel.top + layout::ScaledPixels(inside.top, dpi)};
    return PixelsRect(where, dpi, origin);
  };
}

// The access key of a caption: the character after its single '&', upper-cased; 0 for none.
wchar_t AccessKey(const std::wstring& caption) {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != L'&') continue;
    if (caption[i + 1] == L'&') {
      ++i;
      continue;
    }
    return static_cast<wchar_t>(std::towupper(caption[i + 1]));
  }
  return 0;
}

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

bool IsDroppedComboBox(HWND window) {
  wchar_t className[32] = {};
  GetClassNameW(window, className, 32);
  return lstrcmpiW(className, WC_COMBOBOXW) == 0 && SendMessageW(window, CB_GETDROPPEDSTATE, 0, 0);
}

}  // namespace

frmMain::frmMain(app::ProgramState& state, std::vector<yearchange::Command> commands)
    : state_(state), commands_(std::move(commands)) {
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  RegisterWindowClass(&frmMain::WindowProc);
  window_ = CreateWindowExW(0, kWindowClass, L"", kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0,
                            nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (!window_) {
    throw app::RuntimeError(app::err::kInternal, "The window cannot be created (error " +
                                                     std::to_string(GetLastError()) + ")");
  }
  dpi_ = WindowDpi(window_);
  whiteBrush_.reset(CreateSolidBrush(Ref(layout::kWhite)));

  BuildControls();
  BuildHiddenCommandPanel();
  BuildStatusBar();
  ApplyCommandStates();
  ApplyDpi(dpi_);
  PlaceWindow();

  Form_Load();
  focusBeforeDeactivate_ = companyList_->Box();
  RefreshClockPanels();
  SetTimer(window_, kClockTimer, 1000, nullptr);
}

frmMain::~frmMain() {
  if (window_) {
    KillTimer(window_, kClockTimer);
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    makersButtons_.clear();  // before their windows go
    DestroyWindow(window_);
  }
  if (hourglassShown_) SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

// ---- Building -------------------------------------------------------------------------------

HWND frmMain::AddChild(std::string_view name, const wchar_t* windowClass, std::string_view text,
                       DWORD style, DWORD exStyle, std::function<RECT(int)> place,
                       std::function<void(int code)> onCommand) {
  const int id = nextControlId_++;
  const std::wstring caption = Wide(text);
  HWND child = CreateWindowExW(exStyle, windowClass, caption.c_str(), WS_CHILD | style, 0, 0, 0, 0,
                               window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               GetModuleHandleW(nullptr), nullptr);
  controls_.push_back({name, child, std::move(place)});
  if (onCommand) commandHandlers_.emplace_back(id, std::move(onCommand));
  return child;
}

void frmMain::AddPainted(std::string_view name, std::function<RECT(int)> place) {
  controls_.push_back({name, nullptr, std::move(place)});
}

TelvarButton& frmMain::AddMakersButton(const layout::Control& entry, POINT originTwips,
                                       std::function<void()> onPress) {
  const int id = nextControlId_++;
  auto button = std::make_unique<TelvarButton>(window_, id, std::string(entry.text));
  button->SetForeColor(Ref(layout::kCommandForeColor));
  button->SetHoverForeColor(Ref(layout::kCommandHoverForeColor));
  controls_.push_back(
      {entry.name, button->Handle(),
       AtTwips(entry.where, {static_cast<int>(originTwips.x), static_cast<int>(originTwips.y)})});
  commandHandlers_.emplace_back(id, [onPress = std::move(onPress)](int code) {
    if (code == BN_CLICKED) onPress();
  });
  makersButtons_.emplace_back(entry.name, std::move(button));
  return *makersButtons_.back().second;
}

void frmMain::BuildControls() {
  // Painted under the children, from the back to the front: the shapes, the labels, the heading,
  // the footer and the frame round the Close button.
  AddPainted(layout::kShpMasters.name, AtTwips(layout::kShpMasters.where));
  AddPainted(layout::kShpBalances.name, AtTwips(layout::kShpBalances.where));
  AddPainted(layout::kShpStock.name, AtTwips(layout::kShpStock.where));
  for (const layout::FieldLabel& label : layout::kFieldLabels)
    AddPainted(label.control.name, AtTwips(label.control.where));
  AddPainted(layout::kLblHeading.name, AtTwips(layout::kLblHeading.where));
  AddPainted(layout::kLblFooter.name, AtTwips(layout::kLblFooter.where));
  AddPainted(layout::kFraButtons.name, AtTwips(layout::kFraButtons.where));

  // The children in tab order (layout::kTabOrder): Tab follows the order they are made in.
  const auto makeList = [this](const layout::Control& entry) {
    const HWND box = AddChild(entry.name, WC_COMBOBOXW, "",
                              WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST |
                                  CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                              0, AtTwips(entry.where));
    auto list = std::make_unique<ComboBoxList>(box);
    commandHandlers_.emplace_back(GetDlgCtrlID(box),
                                  [adapter = list.get()](int code) { adapter->Notify(code); });
    return list;
  };
  companyList_ = makeList(layout::kCmbCompany);
  yearList_ = makeList(layout::kCmbYear);
  yearToList_ = makeList(layout::kCmbYearTo);
  AddMakersButton(layout::kCmdTransferMasters, {},
                  [this] { RaiseCommand(layout::kCmdTransferMasters.command); });
  chkTransferBal_ = AddChild(layout::kChkTransferBal.name, WC_BUTTONW, layout::kChkTransferBal.text,
                             WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0,
                             AtTwips(layout::kChkTransferBal.where), [this](int code) {
                               if (code == BN_CLICKED)
                                 RaiseCommand(layout::kChkTransferBal.command);
                             });
  // The visual styles draw a check box's text in their own colour; the classic look takes the
  // window's.
  SetWindowTheme(chkTransferBal_, L"", L"");
  groupList_ = makeList(layout::kCmbGroup);
  AddMakersButton(layout::kCmdTrsfrBalances, {},
                  [this] { RaiseCommand(layout::kCmdTrsfrBalances.command); });
  accountList_ = makeList(layout::kCmbAccount);
  AddMakersButton(layout::kCmdTrsfOpngBills, {},
                  [this] { RaiseCommand(layout::kCmdTrsfOpngBills.command); });
  AddMakersButton(layout::kCmdTrsfrStock, {},
                  [this] { RaiseCommand(layout::kCmdTrsfrStock.command); });
  AddMakersButton(layout::kCmdCancel,
                  {layout::kFraButtons.where.left, layout::kFraButtons.where.top},
                  [this] { Exit_Confirmation(); });
  txtPath_ = AddChild(layout::kTxtPath.name, WC_EDITW, "", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                      WS_EX_CLIENTEDGE, AtTwips(layout::kTxtPath.where));

  companyList_->SetSelectionHandler([this] {
    cmbCompany_Click(state_, *this, CompanyLists{*companyList_, *yearList_, *yearToList_});
  });
  groupList_->SetSelectionHandler([this] { RaiseCommand(layout::kCmbGroup.command); });
}

void frmMain::BuildHiddenCommandPanel() {
  // The older command panel, right of the client area. The program runs the actions of Create
  // Database and Transfer Accounts as procedures; the user reaches these buttons only in the
  // testers' build.
  AddPainted(layout::kFraMain.name, AtTwips(layout::kFraMain.where));
  AddPainted(layout::kFraTrsfrBalance.name, InHiddenPanel(layout::kFraTrsfrBalance.where));
  AddPainted(layout::kFraContainer.name, InHiddenPanel(layout::kFraContainer.where));
  int row = 0;
  for (const layout::PanelButton& entry : layout::kHiddenPanelButtons) {
    std::function<void(int)> onCommand;
    if (!entry.command.empty()) {
      onCommand = [this, command = entry.command](int code) {
        if (code == BN_CLICKED) RaiseCommand(command);
      };
    }
    AddChild(entry.name, WC_BUTTONW, entry.text, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0,
             InHiddenPanel(layout::HiddenPanelButtonPlace(row++), layout::kFraTrsfrBalance.where),
             std::move(onCommand));
  }
}

void frmMain::BuildStatusBar() {
  sbrYearChange_ = AddChild(layout::kSbrYearChange.name, STATUSCLASSNAMEW, "",
                            WS_VISIBLE | CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER, 0,
                            AtTwips(layout::kSbrYearChange.where));
  panelTexts_[2] = layout::kNumLockText;
  panelTexts_[3] = layout::kCapsLockText;
}

void frmMain::ApplyCommandStates() {
  for (const ControlState& state : Control_States()) {
    for (Placed& control : controls_) {
      if (control.name != state.name) continue;
      if (control.window) {
        ShowWindow(control.window, state.visible ? SW_SHOWNA : SW_HIDE);
        EnableWindow(control.window, state.enabled ? TRUE : FALSE);
      } else {
        control.visible = state.visible;
      }
    }
  }
  // What lies inside the hidden panel is hidden with it.
  const Placed* panel = Find(layout::kFraMain.name);
  for (Placed& control : controls_) {
    if (control.name == layout::kFraTrsfrBalance.name || control.name == layout::kFraContainer.name)
      control.visible = panel->visible;
  }
}

// Fonts, places and sizes for `dpi`: at the start and whenever the window moves to a screen of
// another density.
void frmMain::ApplyDpi(int dpi) {
  dpi_ = dpi;
  // The fonts of the old density go once the controls have the new ones.
  Font oldFonts[] = {std::move(listFont_), std::move(commandFont_), std::move(headingFont_),
                     std::move(statusBarFont_), std::move(panelFont_)};
  listFont_ = MakeFont(layout::kVerdanaBold, dpi);
  commandFont_ = MakeFont(layout::kMsSansSerifBold, dpi);
  headingFont_ = MakeFont(layout::kHeadingFont, dpi);
  statusBarFont_ = MakeFont(layout::kStatusBarFont, dpi);
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  metrics.lfMessageFont.lfHeight = -layout::ScaledPixels(12, dpi);
  panelFont_.reset(CreateFontIndirectW(&metrics.lfMessageFont));

  const auto setFont = [](HWND window, HFONT font) {
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  };
  for (const auto& [name, button] : makersButtons_)
    button->SetFont(commandFont_.get());
  for (const layout::PanelButton& entry : layout::kHiddenPanelButtons)
    setFont(ControlWindow(entry.name), panelFont_.get());
  setFont(txtPath_, commandFont_.get());
  setFont(chkTransferBal_, listFont_.get());
  setFont(sbrYearChange_, statusBarFont_.get());

  const ComboBoxList* lists[] = {companyList_.get(), yearList_.get(), yearToList_.get(),
                                 groupList_.get(), accountList_.get()};
  for (const Placed& control : controls_) {
    if (!control.window) continue;
    const RECT place = control.place(dpi);
    const bool isList =
        std::any_of(std::begin(lists), std::end(lists),
                    [&](const ComboBoxList* list) { return list->Box() == control.window; });
    const int height = place.bottom - place.top;
    // A drop-down list's window reaches down over its open list.
    SetWindowPos(control.window, nullptr, place.left, place.top, place.right - place.left,
                 isList ? height + layout::ScaledPixels(kOpenListHeight, dpi) : height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    if (!isList) continue;

    // The closed box is as tall as its field, whose height is its item's: set so that the box
    // has the layout's height.
    const HWND box = control.window;
    setFont(box, listFont_.get());
    const int wanted = height;
    // The box adds its border to the field's height: measured once, then the field is set so
    // that both make the layout's height. (The height the box reports back for its field is not
    // the one it was given on every system, so it is not read.)
    const auto closedHeight = [box](int fieldHeight) {
      SendMessageW(box, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), fieldHeight);
      RECT shown;
      GetWindowRect(box, &shown);
      return static_cast<int>(shown.bottom - shown.top);
    };
    const int probe = wanted;
    const int border = closedHeight(probe) - probe;
    closedHeight(std::max(1, wanted - border));
    const HDC dc = GetDC(box);
    TEXTMETRICW text = {};
    {
      const Selected font(dc, listFont_.get());
      GetTextMetricsW(dc, &text);
    }
    ReleaseDC(box, dc);
    SendMessageW(box, CB_SETITEMHEIGHT, 0, text.tmHeight + layout::ScaledPixels(4, dpi));
  }

  // The status bar's panels, each as wide as the layout gives it, and nothing after the last.
  std::array<int, 7> edges = {};
  int right = 0;
  for (size_t i = 0; i < layout::kStatusPanelWidths.size(); ++i) {
    right += layout::Pixels(layout::kStatusPanelWidths[i], dpi);
    edges[i] = right;
  }
  edges[6] = -1;
  SendMessageW(sbrYearChange_, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
  SendMessageW(sbrYearChange_, SB_SETTEXTW, 6 | SBT_NOBORDERS, reinterpret_cast<LPARAM>(L""));
  for (int panel = 1; panel <= 6; ++panel)
    ShowPanelText(panel);

  InvalidateRect(window_, nullptr, TRUE);
}

// The window's size for its client area and dpi, centred on the primary screen's work area.
void frmMain::PlaceWindow() {
  const RECT client = {0, 0, layout::ClientWidthPixels(Hidden_Panel_Shown(), dpi_),
                       layout::Pixels(layout::kClientHeight, dpi_)};
  const RECT outer = OuterRect(client, kWindowStyle, 0, dpi_);
  RECT work = {};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  SetWindowPos(window_, nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- The load step and the events -----------------------------------------------------------

void frmMain::Form_Load() {
  ui::Form_Load(
      state_, *this, *companyList_,
      LoadedForm{
          [this](const std::string& text) {
            heading_ = text;
            const RECT heading = Find(layout::kLblHeading.name)->place(dpi_);
            InvalidateRect(window_, &heading, FALSE);
          },
          [this](const std::string& text) { SetWindowTextW(txtPath_, Wide(text).c_str()); },
          [this] { SendMessageW(txtPath_, EM_SETREADONLY, TRUE, 0); },
          [this](const std::string& text) { SetWindowTextW(window_, Wide(text).c_str()); },
      });
}

void frmMain::Exit_Confirmation() {
  if (Confirm_Exit(*this)) Unload();
}

// The window goes from the screen and the program's message loop ends; closing the window by
// any other means does the same without asking.
void frmMain::Unload() {
  ShowWindow(window_, SW_HIDE);
  if (quitOnUnload_) PostQuitMessage(0);
}

void frmMain::RaiseCommand(std::string_view name) {
  // The window shows the outcome through the command's own messages.
  Raise_Command(commands_, name,
                yearchange::CommandContext{state_, *this, *groupList_, *accountList_});
}

void frmMain::Show() {
  ShowWindow(window_, SW_SHOW);
  SendMessageW(window_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_INITIALIZE, 0), 0);
  SetForegroundWindow(window_);
  SetFocus(focusBeforeDeactivate_ ? focusBeforeDeactivate_ : companyList_->Box());
  UpdateWindow(window_);
}

bool frmMain::IsVisible() const {
  return IsWindowVisible(window_) != FALSE;
}

int frmMain::RunMessageLoop() {
  quitOnUnload_ = true;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (!PreviewMessage(message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  quitOnUnload_ = false;
  return static_cast<int>(message.wParam);
}

void frmMain::ProcessPendingMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) break;
    if (!PreviewMessage(message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

// Key preview: the window sees the keys meant for it and its controls before they do. Escape asks
// the exit question (unless it closes an open list), Tab moves through the controls, Alt with an
// access key presses its button, and the lock keys show at once in the status bar.
bool frmMain::PreviewMessage(const MSG& message) {
  if (message.hwnd != window_ && !IsChild(window_, message.hwnd)) return false;
  switch (message.message) {
    case WM_KEYDOWN:
      if (message.wParam == VK_ESCAPE) {
        if (IsDroppedComboBox(message.hwnd)) return false;
        Exit_Confirmation();
        return true;
      }
      if (message.wParam == VK_TAB && GetKeyState(VK_CONTROL) >= 0) {
        const bool back = GetKeyState(VK_SHIFT) < 0;
        if (HWND next = GetNextDlgTabItem(window_, GetFocus(), back ? TRUE : FALSE)) {
          SendMessageW(window_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
          SetFocus(next);
        }
        return true;
      }
      if (message.wParam == VK_NUMLOCK || message.wParam == VK_CAPITAL) RefreshClockPanels();
      return false;
    case WM_KEYUP:
      if (message.wParam == VK_NUMLOCK || message.wParam == VK_CAPITAL) RefreshClockPanels();
      return false;
    case WM_SYSKEYDOWN:
      if (message.wParam == VK_MENU) {
        SendMessageW(window_, WM_CHANGEUISTATE,
                     MAKEWPARAM(UIS_CLEAR, UISF_HIDEACCEL | UISF_HIDEFOCUS), 0);
      }
      return false;
    case WM_SYSCHAR:
      if (message.wParam == L' ') return false;  // the window menu
      PressMnemonic(static_cast<wchar_t>(message.wParam));
      return true;
    default:
      return false;
  }
}

// Alt and an access key: the one enabled, visible button with that key is pressed, the focus
// staying where it is; where several have it, the focus moves to the next of them and none is
// pressed.
bool frmMain::PressMnemonic(wchar_t key) {
  const wchar_t wanted = static_cast<wchar_t>(std::towupper(key));
  std::vector<HWND> matches;
  for (const Placed& control : controls_) {
    if (!control.window || !IsWindowVisible(control.window) || !IsWindowEnabled(control.window))
      continue;
    if (AccessKey(WindowText(control.window)) == wanted) matches.push_back(control.window);
  }
  if (matches.empty()) return false;
  if (matches.size() == 1) {
    // Pressed in while its command runs, as a click shows it; a click itself would take the
    // focus.
    const HWND button = matches.front();
    SendMessageW(button, BM_SETSTATE, TRUE, 0);
    UpdateWindow(button);
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
    SendMessageW(button, BM_SETSTATE, FALSE, 0);
    return true;
  }
  const auto focused = std::find(matches.begin(), matches.end(), GetFocus());
  SetFocus(focused == matches.end() || focused + 1 == matches.end() ? matches.front()
                                                                    : *(focused + 1));
  return true;
}

// ---- The window port ------------------------------------------------------------------------

int frmMain::MsgBox(const std::string& text, int code) {
  // The hourglass belongs to the window; the question itself shows the ordinary pointer.
  messageBoxOpen_ = true;
  if (hourglassShown_) SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  const int result = MessageBoxW(window_, Wide(text).c_str(), Wide(kApplicationTitle).c_str(),
                                 MessageBoxStyle(code));
  messageBoxOpen_ = false;
  if (hourglassShown_) SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  return ButtonPressed(result, code);
}

void frmMain::SetStatusPanel(int panel, const std::string& text) {
  if (panel < 1 || panel > 6) return;
  panelTexts_[static_cast<size_t>(panel - 1)] = text;
  ShowPanelText(panel);
  // The operation does not return to the message loop while it works: paint the status bar now.
  // Only painting happens here; no input is processed.
  UpdateWindow(sbrYearChange_);
}

void frmMain::ShowPanelText(int panel) {
  const WPARAM part = static_cast<WPARAM>(panel - 1);
  if (panel == 3 || panel == 4) {
    // The key-state panels are drawn by the window, greyed while their key is off.
    SendMessageW(sbrYearChange_, SB_SETTEXTW, part | SBT_OWNERDRAW, static_cast<LPARAM>(panel));
    return;
  }
  // A tab before the text centres it: the date and the time are centred like the key states.
  const std::wstring text =
      (panel >= 5 ? L"\t" : L"") + Wide(panelTexts_[static_cast<size_t>(panel - 1)]);
  SendMessageW(sbrYearChange_, SB_SETTEXTW, part, reinterpret_cast<LPARAM>(text.c_str()));
}

void frmMain::SetMousePointer(app::MousePointer pointer) {
  const bool hourglass = pointer == app::MousePointer::Hourglass;
  if (hourglass == hourglassShown_) return;
  hourglassShown_ = hourglass;
  SetCursor(LoadCursorW(nullptr, hourglass ? IDC_WAIT : IDC_ARROW));
}

bool frmMain::TransferBalancesTicked() {
  return SendMessageW(chkTransferBal_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

int frmMain::GroupEntryCount() {
  return groupList_->ListCount();
}

std::optional<int32_t> frmMain::SelectedGroupItem() {
  return app::SelectedItemData(*groupList_);
}

std::optional<int32_t> frmMain::SelectedAccountItem() {
  return app::SelectedItemData(*accountList_);
}

// ---- What the tests and the program read ----------------------------------------------------

const frmMain::Placed* frmMain::Find(std::string_view name) const {
  for (const Placed& control : controls_) {
    if (control.name == name) return &control;
  }
  return nullptr;
}

HWND frmMain::ControlWindow(std::string_view name) const {
  const Placed* control = Find(name);
  return control ? control->window : nullptr;
}

std::optional<frmMain::ControlView> frmMain::FindControl(std::string_view name) const {
  const Placed* control = Find(name);
  if (!control) return std::nullopt;
  ControlView view;
  if (control->window) {
    GetWindowRect(control->window, &view.rect);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&view.rect), 2);
    view.visible = IsWindowVisible(control->window) != FALSE;
    view.enabled = IsWindowEnabled(control->window) != FALSE;
  } else {
    view.rect = control->place(dpi_);
    view.visible = control->visible && IsWindowVisible(window_);
    view.enabled = true;
  }
  return view;
}

TelvarButton* frmMain::MakersButton(std::string_view name) const {
  for (const auto& [buttonName, button] : makersButtons_) {
    if (buttonName == name) return button.get();
  }
  return nullptr;
}

std::string frmMain::StatusPanelText(int panel) const {
  if (panel < 1 || panel > 6) return {};
  return panelTexts_[static_cast<size_t>(panel - 1)];
}

std::string frmMain::Caption() const {
  return Utf8(WindowText(window_));
}

// ---- The clock and the key states -----------------------------------------------------------

void frmMain::RefreshClockPanels() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  // The short numeric date and the user's short time of day, as the date and time panels show
  // them.
  const std::string date = Date_Panel_Text(now.wYear, now.wMonth, now.wDay);
  wchar_t format[80] = {};
  wchar_t time[80] = {};
  if (!GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SSHORTTIME, format, 80)) format[0] = 0;
  GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, format[0] ? 0 : TIME_NOSECONDS, &now,
                  format[0] ? format : nullptr, time, 80);
  if (date != panelTexts_[4]) {
    panelTexts_[4] = date;
    ShowPanelText(5);
  }
  if (Utf8(time) != panelTexts_[5]) {
    panelTexts_[5] = Utf8(time);
    ShowPanelText(6);
  }
  // A key that is off shows its name greyed, as the key-state panels always have.
  const bool numLock = (GetKeyState(VK_NUMLOCK) & 1) != 0;
  const bool capsLock = (GetKeyState(VK_CAPITAL) & 1) != 0;
  if (numLock != numLock_ || capsLock != capsLock_) {
    numLock_ = numLock;
    capsLock_ = capsLock;
    ShowPanelText(3);
    ShowPanelText(4);
  }
}

void frmMain::DrawStatusPanel(const DRAWITEMSTRUCT& item) {
  const int panel = static_cast<int>(item.itemData);
  if (panel != 3 && panel != 4) return;
  const bool on = panel == 3 ? numLock_ : capsLock_;
  const std::wstring text = Wide(panelTexts_[static_cast<size_t>(panel - 1)]);
  RECT area = item.rcItem;
  const Selected font(item.hDC, statusBarFont_.get());
  const int previousMode = SetBkMode(item.hDC, TRANSPARENT);
  const COLORREF previousColor =
      SetTextColor(item.hDC, GetSysColor(on ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &area,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SetTextColor(item.hDC, previousColor);
  SetBkMode(item.hDC, previousMode);
}

// ---- Painting -------------------------------------------------------------------------------

void frmMain::Paint(HDC dc) {
  RECT client;
  GetClientRect(window_, &client);
  const Brush back(CreateSolidBrush(Ref(layout::kBackColor)));
  FillRect(dc, &client, back.get());
  DrawPicture(dc, Background_Picture(), dpi_);

  // The rounded rectangles: an outline two pixels wide, its corners rounded by an eighth of its
  // shorter side.
  const std::pair<const layout::Control*, layout::Rgb> shapes[] = {
      {&layout::kShpMasters, layout::kShpMastersColor},
      {&layout::kShpBalances, layout::kShpBalancesColor},
      {&layout::kShpStock, layout::kShpStockColor},
  };
  const int border = layout::ScaledPixels(layout::kShapeBorderPixels, dpi_);
  for (const auto& [entry, color] : shapes) {
    const Placed* shape = Find(entry->name);
    if (!shape->visible) continue;
    const RECT rect = shape->place(dpi_);
    const Pen pen(CreatePen(PS_INSIDEFRAME, border, Ref(color)));
    const Selected usePen(dc, pen.get());
    const Selected noFill(dc, GetStockObject(NULL_BRUSH));
    const int radius =
        std::min(rect.right - rect.left - border, rect.bottom - rect.top - border) / 8;
    RoundRect(dc, rect.left, rect.top, rect.right, rect.bottom, 2 * radius, 2 * radius);
  }

  SetBkMode(dc, TRANSPARENT);
  {
    const Selected font(dc, listFont_.get());
    for (const layout::FieldLabel& label : layout::kFieldLabels) {
      RECT rect = Find(label.control.name)->place(dpi_);
      const std::wstring text = Wide(label.control.text);
      SetTextColor(dc, Ref(label.color));
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect,
                DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
  }

  // The heading and the footer: white, bordered in their text colour, the text centred.
  const std::pair<const layout::Control*, layout::Rgb> banners[] = {
      {&layout::kLblHeading, layout::kHeadingColor},
      {&layout::kLblFooter, layout::kFooterColor},
  };
  for (const auto& [entry, color] : banners) {
    RECT rect = Find(entry->name)->place(dpi_);
    FillRect(dc, &rect, whiteBrush_.get());
    const Brush frame(CreateSolidBrush(Ref(color)));
    FrameRect(dc, &rect, frame.get());
    const std::wstring text = Wide(entry == &layout::kLblHeading ? heading_ : std::string());
    const Selected font(dc, headingFont_.get());
    SetTextColor(dc, Ref(color));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }

  PaintFrame(dc, Find(layout::kFraButtons.name)->place(dpi_), "");
  if (Find(layout::kFraMain.name)->visible) {
    PaintFrame(dc, Find(layout::kFraMain.name)->place(dpi_), "");
    PaintFrame(dc, Find(layout::kFraTrsfrBalance.name)->place(dpi_), layout::kFraTrsfrBalance.text);
    PaintFrame(dc, Find(layout::kFraContainer.name)->place(dpi_), layout::kFraContainer.text);
  }
}

// A frame: an etched line round `rect`, broken at the top for its caption.
void frmMain::PaintFrame(HDC dc, const RECT& rect, std::string_view caption) {
  const std::wstring text = Wide(caption);
  const Selected font(dc, panelFont_.get());
  RECT frame = rect;
  RECT captionRect = {};
  if (!text.empty()) {
    SIZE size = {};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    frame.top += size.cy / 2;
    const int indent = layout::ScaledPixels(8, dpi_);
    captionRect = {rect.left + indent, rect.top, rect.left + indent + size.cx + 4,
                   rect.top + size.cy};
  }
  const int saved = SaveDC(dc);
  if (!text.empty()) {
    ExcludeClipRect(dc, captionRect.left, captionRect.top, captionRect.right, captionRect.bottom);
  }
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  RestoreDC(dc, saved);
  if (!text.empty()) {
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &captionRect,
              DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
}

// ---- Messages -------------------------------------------------------------------------------

LRESULT CALLBACK frmMain::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    auto* self = static_cast<frmMain*>(create->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<frmMain*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  return self->HandleMessage(message, wParam, lParam);
}

LRESULT frmMain::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      const HWND control = reinterpret_cast<HWND>(lParam);
      // A disabled or hidden control raises nothing, whoever sends its notification.
      const LONG_PTR style = control ? GetWindowLongPtrW(control, GWL_STYLE) : 0;
      if (!(style & WS_VISIBLE) || (style & WS_DISABLED)) return 0;
      for (const auto& [controlId, handler] : commandHandlers_) {
        if (controlId == id) {
          handler(code);
          break;
        }
      }
      return 0;
    }
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item.hwndItem == sbrYearChange_) {
        DrawStatusPanel(item);
        return TRUE;
      }
      if (item.CtlType == ODT_COMBOBOX) {
        ComboBoxList::DrawItem(item, listFont_.get(), Ref(layout::kListTextColor));
        return TRUE;
      }
      for (const auto& [name, button] : makersButtons_) {
        if (button->Handle() == item.hwndItem) {
          button->Draw(item);
          return TRUE;
        }
      }
      break;
    }
    case WM_MEASUREITEM: {
      auto& item = *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (item.CtlType == ODT_COMBOBOX) {
        item.itemHeight = static_cast<UINT>(layout::ScaledPixels(18, dpi_));
        return TRUE;
      }
      break;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT: {
      const HWND control = reinterpret_cast<HWND>(lParam);
      const HDC dc = reinterpret_cast<HDC>(wParam);
      if (control == txtPath_ || control == chkTransferBal_) {
        SetTextColor(
            dc, Ref(control == txtPath_ ? layout::kPathTextColor : layout::kCheckBoxTextColor));
        SetBkColor(dc, Ref(layout::kWhite));
        return reinterpret_cast<LRESULT>(whiteBrush_.get());
      }
      break;
    }
    case WM_CTLCOLORLISTBOX:
      SetBkColor(reinterpret_cast<HDC>(wParam), Ref(layout::kWhite));
      return reinterpret_cast<LRESULT>(whiteBrush_.get());
    case WM_ERASEBKGND:
      return TRUE;  // WM_PAINT covers the whole client area
    case WM_PAINT: {
      PAINTSTRUCT paint;
      const HDC dc = BeginPaint(window_, &paint);
      RECT client;
      GetClientRect(window_, &client);
      // Drawn off the screen first, so that the layers do not flicker.
      const HDC buffer = CreateCompatibleDC(dc);
      const HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
      {
        const Selected useBitmap(buffer, bitmap);
        Paint(buffer);
        BitBlt(dc, 0, 0, client.right, client.bottom, buffer, 0, 0, SRCCOPY);
      }
      DeleteObject(bitmap);
      DeleteDC(buffer);
      EndPaint(window_, &paint);
      return 0;
    }
    case WM_PRINTCLIENT:
      Paint(reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_SETCURSOR:
      if (hourglassShown_ && !messageBoxOpen_) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_TIMER:
      if (wParam == kClockTimer) RefreshClockPanels();
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (focus && IsChild(window_, focus)) focusBeforeDeactivate_ = focus;
      } else if (!HIWORD(wParam)) {
        SetFocus(focusBeforeDeactivate_ ? focusBeforeDeactivate_ : companyList_->Box());
      }
      return 0;
    case WM_SETFOCUS:
      if (focusBeforeDeactivate_) SetFocus(focusBeforeDeactivate_);
      return 0;
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      ApplyDpi(HIWORD(wParam));
      return 0;
    }
    case WM_CLOSE:
      // No question: only Close and Escape ask before the window goes.
      Unload();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace ui::win32
