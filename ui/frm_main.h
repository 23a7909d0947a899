// frmMain: the program's one window. It shows the data folder, the company list and the year
// pair, offers the commands, holds the group and account filters and reports progress in its
// status bar. It implements the window port for the operations it runs; its buttons and filter
// controls raise the commands of the table given to its constructor, by name.
#pragma once

#include <QImage>
#include <QWidget>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/state.h"
#include "app/window_port.h"
#include "ui/combo_box_list.h"
#include "yearchange/commands.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QStatusBar;
class QTimer;

namespace ui {

class TelvarButton;

class frmMain : public QWidget, public app::WindowPort {
  Q_OBJECT

 public:
  // Builds the controls and runs the load step: heading, data folder, company list with its first
  // entry chosen, caption. The state and the commands' captures must outlive the window; a
  // command missing from the table makes its control do nothing.
  frmMain(app::ProgramState& state, std::vector<yearchange::Command> commands,
          QWidget* parent = nullptr);
  ~frmMain() override;

  // The window port. MsgBox asks with a modal QMessageBox and returns the button pressed (vbOK,
  // vbYes or vbNo).
  int MsgBox(const std::string& text, int code) override;
  void SetStatusPanel(int panel, const std::string& text) override;
  void SetMousePointer(app::MousePointer pointer) override;
  bool TransferBalancesTicked() override;
  int GroupEntryCount() override;
  std::optional<int32_t> SelectedGroupItem() override;
  std::optional<int32_t> SelectedAccountItem() override;

  // Text of status-bar panel 1 to 6.
  QString StatusPanelText(int panel) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void BuildControls();
  void BuildHiddenCommandPanel();
  void BuildStatusBar();
  void SetTabOrder();
  void ApplyCommandStates();
  void Form_Load();
  void Exit_Confirmation();
  void RaiseCommand(std::string_view name);
  void RefreshClockPanels();

  app::ProgramState& state_;
  std::vector<yearchange::Command> commands_;
  bool hourglassShown_ = false;
  QImage background_;

  QLabel* lblHeading_ = nullptr;
  QLineEdit* txtPath_ = nullptr;
  QComboBox* cmbCompany_ = nullptr;
  QComboBox* cmbYear_ = nullptr;
  QComboBox* cmbYearTo_ = nullptr;
  TelvarButton* cmdTransferMasters_ = nullptr;
  QCheckBox* chkTransferBal_ = nullptr;
  QComboBox* cmbGroup_ = nullptr;
  TelvarButton* cmdTrsfrBalances_ = nullptr;
  QComboBox* cmbAccount_ = nullptr;
  TelvarButton* cmdTrsfOpngBills_ = nullptr;
  TelvarButton* cmdTrsfrStock_ = nullptr;
  TelvarButton* cmdCancel_ = nullptr;
  QStatusBar* sbrYearChange_ = nullptr;
  QLabel* statusPanels_[6] = {};
  QTimer* clock_ = nullptr;

  std::unique_ptr<ComboBoxList> companyList_;
  std::unique_ptr<ComboBoxList> yearList_;
  std::unique_ptr<ComboBoxList> yearToList_;
  std::unique_ptr<ComboBoxList> groupList_;
  std::unique_ptr<ComboBoxList> accountList_;
};

}  // namespace ui
