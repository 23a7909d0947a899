#include "ui/frm_main.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

#include "ui/background_picture.h"
#include "ui/company_list.h"
#include "ui/key_locks.h"
#include "ui/main_window_core.h"
#include "ui/main_window_layout.h"
#include "ui/rounded_rect.h"
#include "ui/telvar_button.h"

namespace ui {

namespace {

QRect Twips(const layout::Twips& where) {
  return QRect(layout::Pixels(where.left), layout::Pixels(where.top), layout::Pixels(where.width),
               layout::Pixels(where.height));
}

QRect Pixels(const layout::PixelsAt96& where) {
  return QRect(where.left, where.top, where.width, where.height);
}

QColor Colour(const layout::Rgb& rgb) {
  return QColor(rgb.red, rgb.green, rgb.blue);
}

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A font of the layout: its family followed by the look-alikes for machines without it.
QFont WindowFont(const layout::Font& entry) {
  QStringList families;
  for (std::string_view family : entry.families) {
    if (!family.empty()) families << Text(family);
  }
  QFont font;
  font.setFamilies(families);
  font.setStyleHint(entry.serif ? QFont::Serif : QFont::SansSerif);
  font.setPointSizeF(entry.points);
  font.setBold(entry.bold);
  return font;
}

// Text colours are set for the active and inactive window only, so that a disabled control
// keeps the style's grey.
void SetTextColor(QWidget* widget, QPalette::ColorRole role, const QColor& color) {
  QPalette colors = widget->palette();
  colors.setColor(QPalette::Active, role, color);
  colors.setColor(QPalette::Inactive, role, color);
  widget->setPalette(colors);
}

void SetBackColor(QWidget* widget, const QColor& color) {
  QPalette colors = widget->palette();
  colors.setColor(QPalette::Window, color);
  colors.setColor(QPalette::Base, color);
  colors.setColor(QPalette::Button, color);
  widget->setPalette(colors);
  widget->setAutoFillBackground(true);
}

QComboBox* MakeList(const layout::Control& entry, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName(Text(entry.name));
  box->setGeometry(Twips(entry.where));
  box->setFont(WindowFont(layout::kVerdanaBold));
  SetBackColor(box, Qt::white);
  SetTextColor(box, QPalette::Text, Colour(layout::kListTextColor));
  SetTextColor(box, QPalette::ButtonText, Colour(layout::kListTextColor));
  box->setAutoFillBackground(false);
  // The open list is a window of its own and does not inherit the colours.
  box->view()->setPalette(box->palette());
  return box;
}

TelvarButton* MakeCommand(const layout::Control& entry, QWidget* parent) {
  auto* button = new TelvarButton(Text(entry.text), parent);
  button->setObjectName(Text(entry.name));
  button->setGeometry(Twips(entry.where));
  button->setFont(WindowFont(layout::kMsSansSerifBold));
  button->SetForeColor(Colour(layout::kCommandForeColor));
  button->SetHoverForeColor(Colour(layout::kCommandHoverForeColor));
  return button;
}

// A field label: transparent, right-aligned, beside the control it names.
QLabel* MakeFieldLabel(const layout::FieldLabel& entry, QWidget* parent) {
  auto* label = new QLabel(Text(entry.control.text), parent);
  label->setObjectName(Text(entry.control.name));
  label->setGeometry(Twips(entry.control.where));
  label->setFont(WindowFont(layout::kVerdanaBold));
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QPalette colors = label->palette();
  colors.setColor(QPalette::WindowText, Colour(entry.color));
  label->setPalette(colors);
  return label;
}

QLabel* MakeBanner(const layout::Control& entry, const layout::Rgb& textColor, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(Text(entry.name));
  label->setGeometry(Twips(entry.where));
  label->setFont(WindowFont(layout::kHeadingFont));
  label->setAlignment(Qt::AlignCenter);
  label->setFrameShape(QFrame::Box);
  label->setLineWidth(1);
  SetBackColor(label, Qt::white);
  QPalette colors = label->palette();
  colors.setColor(QPalette::WindowText, Colour(textColor));
  label->setPalette(colors);
  return label;
}

RoundedRect* MakeShape(const layout::Control& entry, const layout::Rgb& color, QWidget* parent) {
  auto* shape = new RoundedRect(Colour(color), parent);
  shape->setObjectName(Text(entry.name));
  shape->setGeometry(Twips(entry.where));
  return shape;
}

QImage MakeBackgroundPicture() {
  const Picture& picture = Background_Picture();
  return QImage(reinterpret_cast<const uchar*>(picture.pixels.data()), picture.width,
                picture.height, QImage::Format_RGB32)
      .copy();
}

}  // namespace

frmMain::frmMain(app::ProgramState& state, std::vector<yearchange::Command> commands,
                 QWidget* parent)
    : QWidget(parent),
      state_(state),
      commands_(std::move(commands)),
      background_(MakeBackgroundPicture()) {
  setObjectName("frmMain");
  BuildControls();
  BuildHiddenCommandPanel();
  BuildStatusBar();
  SetTabOrder();
  ApplyCommandStates();

  setFixedSize(layout::ClientWidthPixels(Hidden_Panel_Shown()),
               layout::Pixels(layout::kClientHeight));
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }

  // Key preview: the window sees every key before the focused control does.
  qApp->installEventFilter(this);

  Form_Load();
  cmbCompany_->setFocus();
}

frmMain::~frmMain() {
  qApp->removeEventFilter(this);
  if (hourglassShown_) QApplication::restoreOverrideCursor();
}

void frmMain::BuildControls() {
  // Created from the back to the front: the shapes lie under the labels and lists.
  MakeShape(layout::kShpMasters, layout::kShpMastersColor, this);
  MakeShape(layout::kShpBalances, layout::kShpBalancesColor, this);
  MakeShape(layout::kShpStock, layout::kShpStockColor, this);

  for (const layout::FieldLabel& label : layout::kFieldLabels)
    MakeFieldLabel(label, this);

  lblHeading_ = MakeBanner(layout::kLblHeading, layout::kHeadingColor, this);

  txtPath_ = new QLineEdit(this);
  txtPath_->setObjectName(Text(layout::kTxtPath.name));
  txtPath_->setGeometry(Twips(layout::kTxtPath.where));
  txtPath_->setFont(WindowFont(layout::kMsSansSerifBold));
  SetTextColor(txtPath_, QPalette::Text, Colour(layout::kPathTextColor));

  cmbCompany_ = MakeList(layout::kCmbCompany, this);
  cmbYear_ = MakeList(layout::kCmbYear, this);
  cmbYearTo_ = MakeList(layout::kCmbYearTo, this);

  cmdTransferMasters_ = MakeCommand(layout::kCmdTransferMasters, this);

  chkTransferBal_ = new QCheckBox(Text(layout::kChkTransferBal.text), this);
  chkTransferBal_->setObjectName(Text(layout::kChkTransferBal.name));
  chkTransferBal_->setGeometry(Twips(layout::kChkTransferBal.where));
  chkTransferBal_->setFont(WindowFont(layout::kVerdanaBold));
  SetBackColor(chkTransferBal_, Qt::white);
  SetTextColor(chkTransferBal_, QPalette::WindowText, Colour(layout::kCheckBoxTextColor));

  cmbGroup_ = MakeList(layout::kCmbGroup, this);
  cmdTrsfrBalances_ = MakeCommand(layout::kCmdTrsfrBalances, this);
  cmbAccount_ = MakeList(layout::kCmbAccount, this);
  cmdTrsfOpngBills_ = MakeCommand(layout::kCmdTrsfOpngBills, this);
  cmdTrsfrStock_ = MakeCommand(layout::kCmdTrsfrStock, this);

  MakeBanner(layout::kLblFooter, layout::kFooterColor, this);

  auto* fraButtons = new QGroupBox(this);
  fraButtons->setObjectName(Text(layout::kFraButtons.name));
  fraButtons->setGeometry(Twips(layout::kFraButtons.where));
  cmdCancel_ = MakeCommand(layout::kCmdCancel, fraButtons);

  companyList_ = std::make_unique<ComboBoxList>(cmbCompany_);
  yearList_ = std::make_unique<ComboBoxList>(cmbYear_);
  yearToList_ = std::make_unique<ComboBoxList>(cmbYearTo_);
  groupList_ = std::make_unique<ComboBoxList>(cmbGroup_);
  accountList_ = std::make_unique<ComboBoxList>(cmbAccount_);

  companyList_->SetSelectionHandler([this] {
    cmbCompany_Click(state_, *this, CompanyLists{*companyList_, *yearList_, *yearToList_});
  });
  groupList_->SetSelectionHandler([this] { RaiseCommand(layout::kCmbGroup.command); });

  const std::pair<TelvarButton*, const layout::Control*> buttons[] = {
      {cmdTransferMasters_, &layout::kCmdTransferMasters},
      {cmdTrsfrBalances_, &layout::kCmdTrsfrBalances},
      {cmdTrsfOpngBills_, &layout::kCmdTrsfOpngBills},
      {cmdTrsfrStock_, &layout::kCmdTrsfrStock},
  };
  for (const auto& [button, entry] : buttons) {
    connect(button, &TelvarButton::Press, this,
            [this, command = entry->command] { RaiseCommand(command); });
  }
  connect(cmdCancel_, &TelvarButton::Press, this, [this] { Exit_Confirmation(); });
  connect(chkTransferBal_, &QCheckBox::clicked, this,
          [this] { RaiseCommand(layout::kChkTransferBal.command); });
}

void frmMain::BuildHiddenCommandPanel() {
  // The older command panel, right of the client area. The program runs the actions of Create
  // Database and Transfer Accounts as procedures; the user reaches these buttons only in the
  // testers' build.
  auto* fraMain = new QGroupBox(this);
  fraMain->setObjectName(Text(layout::kFraMain.name));
  fraMain->setGeometry(Twips(layout::kFraMain.where));

  auto* fraTrsfrBalance = new QGroupBox(Text(layout::kFraTrsfrBalance.text), fraMain);
  fraTrsfrBalance->setObjectName(Text(layout::kFraTrsfrBalance.name));
  fraTrsfrBalance->setGeometry(Pixels(layout::kFraTrsfrBalance.where));

  auto* fraContainer = new QGroupBox(Text(layout::kFraContainer.text), fraMain);
  fraContainer->setObjectName(Text(layout::kFraContainer.name));
  fraContainer->setGeometry(Pixels(layout::kFraContainer.where));

  int row = 0;
  for (const layout::PanelButton& entry : layout::kHiddenPanelButtons) {
    auto* button = new QPushButton(Text(entry.text), fraTrsfrBalance);
    button->setObjectName(Text(entry.name));
    button->setGeometry(Pixels(layout::HiddenPanelButtonPlace(row++)));
    if (!entry.command.empty()) {
      connect(button, &QPushButton::clicked, this,
              [this, command = entry.command] { RaiseCommand(command); });
    }
  }
}

void frmMain::BuildStatusBar() {
  sbrYearChange_ = new QStatusBar(this);
  sbrYearChange_->setObjectName(Text(layout::kSbrYearChange.name));
  sbrYearChange_->setGeometry(Twips(layout::kSbrYearChange.where));
  sbrYearChange_->setSizeGripEnabled(false);
  sbrYearChange_->setPalette(QApplication::palette());
  sbrYearChange_->setAutoFillBackground(true);
  sbrYearChange_->setFont(WindowFont(layout::kStatusBarFont));

  // Company code, progress text, Num Lock, Caps Lock, date, time.
  for (int i = 0; i < 6; ++i) {
    auto* panel = new QLabel(sbrYearChange_);
    panel->setObjectName(QString("sbrPanel%1").arg(i + 1));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setFixedWidth(layout::Pixels(layout::kStatusPanelWidths[size_t(i)]));
    if (i >= 2) panel->setAlignment(Qt::AlignCenter);
    sbrYearChange_->addWidget(panel);
    statusPanels_[i] = panel;
  }
  statusPanels_[2]->setText(Text(layout::kNumLockText));
  statusPanels_[3]->setText(Text(layout::kCapsLockText));

  clock_ = new QTimer(this);
  connect(clock_, &QTimer::timeout, this, &frmMain::RefreshClockPanels);
  clock_->start(1000);
  RefreshClockPanels();
}

void frmMain::SetTabOrder() {
  QWidget* previous = nullptr;
  for (std::string_view name : layout::kTabOrder) {
    auto* control = findChild<QWidget*>(Text(name));
    if (previous) setTabOrder(previous, control);
    previous = control;
  }
}

void frmMain::ApplyCommandStates() {
  for (const ControlState& control : Control_States()) {
    auto* widget = findChild<QWidget*>(Text(control.name));
    widget->setVisible(control.visible);
    widget->setEnabled(control.enabled);
  }
}

void frmMain::Form_Load() {
  ui::Form_Load(
      state_, *this, *companyList_,
      LoadedForm{
          [this](const std::string& text) { lblHeading_->setText(QString::fromStdString(text)); },
          [this](const std::string& text) { txtPath_->setText(QString::fromStdString(text)); },
          [this] { txtPath_->setReadOnly(true); },
          [this](const std::string& text) { setWindowTitle(QString::fromStdString(text)); },
      });
}

void frmMain::Exit_Confirmation() {
  if (Confirm_Exit(*this)) close();
}

void frmMain::RaiseCommand(std::string_view name) {
  // The window shows the outcome through the command's own messages.
  Raise_Command(commands_, name,
                yearchange::CommandContext{state_, *this, *groupList_, *accountList_});
}

int frmMain::MsgBox(const std::string& text, int code) {
  const bool yesNo = (code & 0x7) == app::vbYesNo;
  QMessageBox box(this);
  box.setWindowTitle(QGuiApplication::applicationDisplayName());
  box.setTextFormat(Qt::PlainText);
  box.setText(QString::fromStdString(text).replace("\r\n", "\n"));
  switch (code & 0x70) {
    case app::vbCritical:
      box.setIcon(QMessageBox::Critical);
      break;
    case app::vbQuestion:
      box.setIcon(QMessageBox::Question);
      break;
    case app::vbCritical + app::vbQuestion:  // the exclamation mark
      box.setIcon(QMessageBox::Warning);
      break;
    case app::vbInformation:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      box.setIcon(QMessageBox::NoIcon);
      break;
  }
  if (yesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
  }
  // The hourglass belongs to the window; the question itself shows the ordinary pointer.
  if (hourglassShown_) QApplication::setOverrideCursor(Qt::ArrowCursor);
  box.exec();
  if (hourglassShown_) QApplication::restoreOverrideCursor();

  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Yes:
      return app::vbYes;
    case QMessageBox::No:
      return app::vbNo;
    case QMessageBox::Ok:
      return app::vbOK;
    default:
      return yesNo ? app::vbNo : app::vbOK;  // closed without a button
  }
}

void frmMain::SetStatusPanel(int panel, const std::string& text) {
  if (panel < 1 || panel > 6) return;
  QLabel* label = statusPanels_[panel - 1];
  label->setText(QString::fromStdString(text));
  // The operation does not return to the event loop while it works: paint the panel now. Only
  // painting happens here; no input is processed.
  label->repaint();
}

void frmMain::SetMousePointer(app::MousePointer pointer) {
  const bool hourglass = pointer == app::MousePointer::Hourglass;
  if (hourglass == hourglassShown_) return;
  if (hourglass) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
  hourglassShown_ = hourglass;
}

bool frmMain::TransferBalancesTicked() {
  return chkTransferBal_->isChecked();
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

QString frmMain::StatusPanelText(int panel) const {
  if (panel < 1 || panel > 6) return {};
  return statusPanels_[panel - 1]->text();
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && widget->window() == this) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (event->type() == QEvent::KeyPress && key == Qt::Key_Escape) {
        Exit_Confirmation();
        return true;
      }
      if (key == Qt::Key_NumLock || key == Qt::Key_CapsLock) RefreshClockPanels();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void frmMain::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Colour(layout::kBackColor));
  painter.drawImage(0, 0, background_);
}

void frmMain::RefreshClockPanels() {
  const QDateTime now = QDateTime::currentDateTime();
  // The short numeric date and the time of day, as the date and time panels show them.
  const QDate today = now.date();
  statusPanels_[4]->setText(
      QString::fromStdString(Date_Panel_Text(today.year(), today.month(), today.day())));
  statusPanels_[5]->setText(QLocale().toString(now.time(), QLocale::ShortFormat));
  // A key that is off shows its name greyed, as the key-state panels always have.
  const std::optional<KeyLocks> locks = ReadKeyLocks();
  statusPanels_[2]->setEnabled(locks && locks->numLock);
  statusPanels_[3]->setEnabled(locks && locks->capsLock);
}

}  // namespace ui
