// frmMain on Windows: the program's one window, native Win32 and common controls, with the
// controls, places, colours, texts and events of the Qt window (ui/frm_main.h), both built from
// the shared layout and core (ui/main_window_layout.h, ui/main_window_core.h). It implements the
// window port for the operations it runs; its buttons and filter controls raise the commands of
// the table given to its constructor, by name.
//
// The interactive controls are child windows (owner-drawn combo boxes and maker's buttons, the
// check box, the read-only path box, the status bar, the plain buttons of the hidden panel); the
// background picture, the rounded rectangles, the field labels, the heading, the footer and the
// frames are painted by the window itself, under its children.
#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/state.h"
#include "app/window_port.h"
#include "ui/win32/combo_box_list.h"
#include "ui/win32/drawing.h"
#include "ui/win32/telvar_button.h"
#include "yearchange/commands.h"

namespace ui::win32 {

class frmMain : public app::WindowPort {
 public:
  // Creates the window (not yet shown) with its controls and runs the load step: heading, data
  // folder, company list with its first entry chosen, caption. The state and the commands'
  // captures must outlive the window; a command missing from the table makes its control do
  // nothing.
  frmMain(app::ProgramState& state, std::vector<yearchange::Command> commands);
  ~frmMain() override;
  frmMain(const frmMain&) = delete;
  frmMain& operator=(const frmMain&) = delete;

  // Shows the window, centred on the screen as it was placed, with the company list focused.
  void Show();
  bool IsVisible() const;
  // The program's message loop, until the window is unloaded (Yes at the exit question) or
  // closed; returns the program's exit status.
  int RunMessageLoop();
  // Handles the messages waiting in the thread's queue as the message loop does, then returns.
  void ProcessPendingMessages();

  // The window port. MsgBox asks with MessageBoxW and returns the button pressed (vbOK, vbYes or
  // vbNo).
  int MsgBox(const std::string& text, int code) override;
  void SetStatusPanel(int panel, const std::string& text) override;
  void SetMousePointer(app::MousePointer pointer) override;
  bool TransferBalancesTicked() override;
  int GroupEntryCount() override;
  std::optional<int32_t> SelectedGroupItem() override;
  std::optional<int32_t> SelectedAccountItem() override;

  HWND Handle() const { return window_; }
  int Dpi() const { return dpi_; }
  // The child window of a control by its name ("cmbCompany", "cmdTransferMasters"...); nullptr
  // for the painted ones and for names the window does not know.
  HWND ControlWindow(std::string_view name) const;
  // A control by its name, painted ones included: where it lies in the client area, whether it
  // is visible and enabled.
  struct ControlView {
    RECT rect{};
    bool visible = false;
    bool enabled = false;
  };
  std::optional<ControlView> FindControl(std::string_view name) const;
  // The maker's button of this name; nullptr for any other name.
  TelvarButton* MakersButton(std::string_view name) const;
  // Text of status-bar panel 1 to 6.
  std::string StatusPanelText(int panel) const;
  std::string HeadingText() const { return heading_; }
  std::string Caption() const;

 private:
  // A control of the layout and where it lies at a given dpi; window is nullptr for a painted one.
  struct Placed {
    std::string_view name;
    HWND window = nullptr;
    std::function<RECT(int dpi)> place;
    bool visible = true;  // of a painted control
  };

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  void BuildControls();
  void BuildHiddenCommandPanel();
  void BuildStatusBar();
  HWND AddChild(std::string_view name, const wchar_t* windowClass, std::string_view text,
                DWORD style, DWORD exStyle, std::function<RECT(int)> place,
                std::function<void(int code)> onCommand = {});
  void AddPainted(std::string_view name, std::function<RECT(int)> place);
  TelvarButton& AddMakersButton(const layout::Control& entry, POINT originTwips,
                                std::function<void()> onPress);
  ComboBoxList& AddList(const layout::Control& entry);
  void ApplyCommandStates();
  void ApplyDpi(int dpi);
  void PlaceWindow();
  void Form_Load();
  void Exit_Confirmation();
  void Unload();
  void RaiseCommand(std::string_view name);
  bool PreviewMessage(const MSG& message);
  bool PressMnemonic(wchar_t key);
  void RefreshClockPanels();
  void ShowPanelText(int panel);

  void Paint(HDC dc);
  void PaintFrame(HDC dc, const RECT& rect, std::string_view caption);
  void DrawStatusPanel(const DRAWITEMSTRUCT& item);
  const Placed* Find(std::string_view name) const;

  app::ProgramState& state_;
  std::vector<yearchange::Command> commands_;
  HWND window_ = nullptr;
  int dpi_ = 96;
  bool hourglassShown_ = false;
  bool messageBoxOpen_ = false;
  bool quitOnUnload_ = false;
  HWND focusBeforeDeactivate_ = nullptr;
  std::string heading_;
  std::array<std::string, 6> panelTexts_;
  bool numLock_ = false;
  bool capsLock_ = false;

  Font listFont_;       // Verdana bold: lists, check box, field labels
  Font commandFont_;    // MS Sans Serif bold: the maker's buttons and the path box
  Font headingFont_;    // the heading and the footer
  Font statusBarFont_;  // the status bar
  Font panelFont_;      // the plain buttons of the hidden panel: the system's message font
  Brush whiteBrush_;

  std::vector<Placed> controls_;
  std::vector<std::pair<int, std::function<void(int)>>> commandHandlers_;  // by control id
  std::vector<std::pair<std::string_view, std::unique_ptr<TelvarButton>>> makersButtons_;
  HWND txtPath_ = nullptr;
  HWND chkTransferBal_ = nullptr;
  HWND sbrYearChange_ = nullptr;
  int nextControlId_ = 100;  // clear of IDOK, IDCANCEL and the other dialog ids

  std::unique_ptr<ComboBoxList> companyList_;
  std::unique_ptr<ComboBoxList> yearList_;
  std::unique_ptr<ComboBoxList> yearToList_;
  std::unique_ptr<ComboBoxList> groupList_;
  std::unique_ptr<ComboBoxList> accountList_;
};

}  // namespace ui::win32
