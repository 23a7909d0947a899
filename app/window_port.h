// The window port: everything an operation may ask of the window it runs under. The Qt window,
// the console front-end and the scripted window of the tests implement it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace app {

// Message-box codes (buttons + icon) and the buttons a box returns.
inline constexpr int vbOKOnly = 0;
inline constexpr int vbYesNo = 4;
inline constexpr int vbCritical = 16;
inline constexpr int vbQuestion = 32;
inline constexpr int vbInformation = 64;

inline constexpr int vbOK = 1;
inline constexpr int vbYes = 6;
inline constexpr int vbNo = 7;

enum class MousePointer { Default, Hourglass };

class WindowPort {
 public:
  virtual ~WindowPort() = default;

  // Modal message box; code combines the buttons and the icon (0, 4, 16, 20, 36, 64 in use).
  // Returns the button pressed: vbOK, vbYes or vbNo.
  virtual int MsgBox(const std::string& text, int code) = 0;

  // Status-bar text panels: 1 holds the company code, 2 progress and result texts. The text must be
  // on the screen when this returns, although the operation does not return to the event loop.
  virtual void SetStatusPanel(int panel, const std::string& text) = 0;

  virtual void SetMousePointer(MousePointer pointer) = 0;

  // The filters the balance transfers read.
  virtual bool TransferBalancesTicked() = 0;
  virtual int GroupEntryCount() = 0;
  // Item number of the selected entry; nullopt when the list has no selection.
  virtual std::optional<int32_t> SelectedGroupItem() = 0;
  virtual std::optional<int32_t> SelectedAccountItem() = 0;
};

}  // namespace app
