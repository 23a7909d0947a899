// Where frmMain's controls lie and how they look, for both windows that draw it (Qt on Linux,
// Win32 on Windows): positions in twips as the window was laid out, colours, fonts with their
// look-alikes, captions and the command each control raises. A window turns twips into pixels for
// its screen's dots per inch; nothing here knows a window system.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "yearchange/commands.h"

namespace ui::layout {

struct Twips {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

// Twips to pixels at `dpi` dots per inch, to the nearest pixel: fifteen twips to a pixel at 96.
constexpr int Pixels(int twips, int dpi = 96) {
  return (twips * dpi + 720) / 1440;
}

// A length given in pixels of a 96-dpi screen, at `dpi`.
constexpr int ScaledPixels(int pixelsAt96, int dpi) {
  return (pixelsAt96 * dpi + 48) / 96;
}

// A control: its name (as the program and the tests know it), its caption or label text ("" where
// the program sets it), its place, and the command its press or choice raises ("" for none).
struct Control {
  std::string_view name;
  std::string_view text;
  Twips where;
  std::string_view command = {};
};

inline constexpr Rgb kBackColor{128, 128, 255};
inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kListTextColor{192, 0, 0};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kBlue{0, 0, 255};
inline constexpr Rgb kYellow{255, 255, 0};
inline constexpr Rgb kOlive{64, 64, 0};
inline constexpr Rgb kOrange{255, 128, 0};
inline constexpr Rgb kOrangeBrown{192, 64, 0};
inline constexpr Rgb kGreen{0, 128, 0};

// The maker's buttons show their caption in this colour, and in the other under the mouse.
inline constexpr Rgb kCommandForeColor = kBlue;
inline constexpr Rgb kCommandHoverForeColor = kRed;

// A font by its family, each followed by look-alikes for machines without it.
struct Font {
  std::array<std::string_view, 4> families;  // in order of preference; "" after the last
  double points = 0;
  bool bold = false;
  bool serif = false;  // the kind of look-alike a window picks when none of the families is there
};

inline constexpr Font kVerdanaBold{{"Verdana", "DejaVu Sans", "Liberation Sans"}, 9.75, true};
inline constexpr Font kMsSansSerifBold{
    {"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans", "DejaVu Sans"}, 9.75, true};
inline constexpr Font kHeadingFont{
    {"Copperplate Gothic Light", "Copperplate", "DejaVu Serif", "Liberation Serif"},
    18,
    true,
    true};
inline constexpr Font kStatusBarFont{
    {"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans", "DejaVu Sans"}, 8, false};

// The client area of the release; the testers' build widens it to show the hidden command panel.
inline constexpr int kClientWidth = 10050;
inline constexpr int kClientHeight = 7920;

// Client width in pixels at `dpi`: the release's, or in the testers' build wide enough for the
// hidden command panel right of it.
constexpr int ClientWidthPixels(bool hiddenPanelShown, int dpi = 96) {
  return hiddenPanelShown ? Pixels(9720 + 8415, dpi) + ScaledPixels(8, dpi)
                          : Pixels(kClientWidth, dpi);
}

// The rounded rectangles, drawn under everything else, back to front.
inline constexpr Control kShpMasters{"shpMasters", "", {360, 600, 9255, 2175}};
inline constexpr Control kShpBalances{"shpBalances", "", {360, 4080, 9255, 2775}};
inline constexpr Control kShpStock{"shpStock", "", {8160, 4920, 1575, 855}};
inline constexpr Rgb kShpMastersColor = kOrangeBrown;
inline constexpr Rgb kShpBalancesColor = kGreen;
inline constexpr Rgb kShpStockColor = kWhite;
inline constexpr int kShapeBorderPixels = 2;

// The field labels: transparent, Verdana bold, right-aligned beside the control they name.
struct FieldLabel {
  Control control;
  Rgb color;
};
inline constexpr FieldLabel kFieldLabels[] = {
    {{"lblDBPath", "DB Path :", {1080, 720, 1995, 375}}, kYellow},
    {{"lblMIName", "Company Name :", {1080, 1200, 1995, 360}}, kYellow},
    {{"lblFromYear", "From Year :", {1080, 1680, 1995, 360}}, kYellow},
    {{"lblTo", "To :", {4200, 1680, 1875, 360}}, kYellow},
    {{"lblGroupName", "Group Name :", {1080, 4680, 1995, 360}}, kOlive},
    {{"lblAccountName", "Account Name :", {1080, 5760, 1995, 360}}, kOlive},
};

// The heading and the footer: white, single border, the heading font centred; the load step
// writes the heading, the footer stays empty.
inline constexpr Control kLblHeading{"lblHeading", "", {0, 0, 10095, 495}};
inline constexpr Rgb kHeadingColor = kOrange;
inline constexpr Control kLblFooter{"lblFooter", "", {0, 6840, 10035, 735}};
inline constexpr Rgb kFooterColor = kRed;

// The data folder, MS Sans Serif bold, red text, read-only from the load on.
inline constexpr Control kTxtPath{"txtPath", "", {3120, 720, 5175, 375}};
inline constexpr Rgb kPathTextColor = kRed;

// The drop-down lists: Verdana bold, kListTextColor on white.
inline constexpr Control kCmbCompany{"cmbCompany", "", {3120, 1200, 5175, 360}};
inline constexpr Control kCmbYear{"cmbYear", "", {3120, 1680, 2175, 360}};
inline constexpr Control kCmbYearTo{"cmbYearTo", "", {6120, 1680, 2175, 360}};
inline constexpr Control kCmbGroup{
    "cmbGroup", "", {3120, 4680, 5175, 360}, yearchange::kGroupChosen};
inline constexpr Control kCmbAccount{"cmbAccount", "", {3120, 5760, 5175, 360}};

// The check box: Verdana bold, olive on white; its click raises the group filter's filling.
inline constexpr Control kChkTransferBal{"chkTransferBal",
                                         "Transfer Account Balances",
                                         {3120, 4200, 5175, 375},
                                         yearchange::kTransferBalancesTicked};
inline constexpr Rgb kCheckBoxTextColor = kOlive;

// The maker's buttons: MS Sans Serif bold, kCommandForeColor, kCommandHoverForeColor under the
// mouse. cmdCancel lies inside fraButtons and asks the exit question.
inline constexpr Control kCmdTransferMasters{"cmdTransferMasters",
                                             "&1 - Transfer Masters",
                                             {3120, 2160, 5175, 495},
                                             yearchange::kTransferMasters};
inline constexpr Control kCmdTrsfrBalances{"cmdTrsfrBalances",
                                           "&2 - Transfer Balances",
                                           {3120, 5160, 5175, 495},
                                           yearchange::kTransferBalances};
inline constexpr Control kCmdTrsfOpngBills{"cmdTrsfOpngBills",
                                           "&3 - Transfer Opening (Bill-Wise)",
                                           {3120, 6240, 5175, 495},
                                           yearchange::kTransferOpeningBillWise};
inline constexpr Control kCmdTrsfrStock{
    "cmdTrsfrStock", "&4 - Transfer Stock", {8400, 5040, 1215, 615}, yearchange::kTransferStock};
inline constexpr Control kFraButtons{"fraButtons", "", {3840, 6960, 1215, 495}};
inline constexpr Control kCmdCancel{"cmdCancel", "&Close", {0, 0, 1215, 495}};  // in fraButtons

// The status bar and its panels: company code, progress text, Num Lock, Caps Lock, date, time.
inline constexpr Control kSbrYearChange{"sbrYearChange", "", {0, 7545, 10050, 375}};
inline constexpr std::array<int, 6> kStatusPanelWidths = {900, 4000, 600, 600, 1000, 1000};
inline constexpr std::string_view kNumLockText = "NUM";
inline constexpr std::string_view kCapsLockText = "CAPS";

// The hidden command panel, right of the client area. Its two frames lie inside it and its
// buttons inside fraTrsfrBalance, placed in pixels of a 96-dpi screen.
inline constexpr Control kFraMain{"fraMain", "", {9720, 480, 8415, 6135}};

struct PixelsAt96 {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};
struct PanelFrame {
  std::string_view name;
  std::string_view text;
  PixelsAt96 where;  // inside fraMain
};
inline constexpr PanelFrame kFraTrsfrBalance{
    "fraTrsfrBalance", "Transfer Balances", {8, 16, 268, 385}};
inline constexpr PanelFrame kFraContainer{"fraContainer", "Transfer Accounts", {284, 16, 268, 385}};

// Plain command buttons; the program runs the actions of the first two as procedures.
struct PanelButton {
  std::string_view name;
  std::string_view text;
  std::string_view command;  // "" for a button without an action
};
inline constexpr PanelButton kHiddenPanelButtons[] = {
    {"cmdCreateDB", "&1 - Create Database", yearchange::kCreateDatabase},
    {"cmdTrsfrAcct", "&2 - Transfer Accounts", yearchange::kTransferAccounts},
    {"cmdTrsfrBalances1", "&3 - Transfer Balances", ""},
    {"cmdTrsfrStock1", "&4 - Transfer Stock", ""},
    {"cmdEmptyTrans", "&5 - Delete Transaction Data", yearchange::kDeleteTransactionData},
    {"cmdTrsfOpngBills1", "&6 - Transfer Opening (Bill-Wise)", ""},
};
// Button `row` of kHiddenPanelButtons, inside fraTrsfrBalance.
constexpr PixelsAt96 HiddenPanelButtonPlace(int row) {
  return {12, 28 + row * 58, 244, 41};
}

// The order in which Tab moves through the controls.
inline constexpr std::string_view kTabOrder[] = {
    "cmbCompany",       "cmbYear",       "cmbYearTo",        "cmdTransferMasters",
    "chkTransferBal",   "cmbGroup",      "cmdTrsfrBalances", "cmbAccount",
    "cmdTrsfOpngBills", "cmdTrsfrStock", "cmdCancel",        "txtPath"};

// The decorative picture drawn from the window's top-left corner.
inline constexpr int kPictureWidth = 690;
inline constexpr int kPictureHeight = 491;

}  // namespace ui::layout
