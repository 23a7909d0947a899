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
#include <QLinearGradient>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

#include "app/version.h"
#include "ui/company_list.h"
#include "ui/event_guard.h"
#include "ui/key_locks.h"
#include "ui/rounded_rect.h"
#include "ui/telvar_button.h"

namespace ui {

namespace {

#if defined(YC_ENABLE_ALL_COMMANDS)
// Testers' build: every command can be run, the hidden command panel included.
constexpr bool kAllCommands = true;
#else
// The release: the user can run Transfer Masters and Close only.
constexpr bool kAllCommands = false;
#endif

// The window is laid out in twips, fifteen to a pixel on a 96-dpi screen.
constexpr int kTwipsPerPixel = 15;

constexpr int Px(int twips) {
  return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

QRect Twips(int left, int top, int width, int height) {
  return QRect(Px(left), Px(top), Px(width), Px(height));
}

const QColor kBackColor(128, 128, 255);
const QColor kListTextColor(192, 0, 0);
const QColor kRed(255, 0, 0);
const QColor kYellow(255, 255, 0);
const QColor kOlive(64, 64, 0);
const QColor kOrange(255, 128, 0);
const QColor kOrangeBrown(192, 64, 0);
const QColor kGreen(0, 128, 0);

// The fonts of the window, each followed by look-alikes for machines without it.
QFont WindowFont(const QStringList& families, QFont::StyleHint hint, qreal points) {
  QFont font;
  font.setFamilies(families);
  font.setStyleHint(hint);
  font.setPointSizeF(points);
  font.setBold(true);
  return font;
}

QFont VerdanaBold() {
  return WindowFont({"Verdana", "DejaVu Sans", "Liberation Sans"}, QFont::SansSerif, 9.75);
}

QFont MsSansSerifBold() {
  return WindowFont({"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans", "DejaVu Sans"},
                    QFont::SansSerif, 9.75);
}

QFont HeadingFont() {
  return WindowFont({"Copperplate Gothic Light", "Copperplate", "DejaVu Serif", "Liberation Serif"},
                    QFont::Serif, 18);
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

QComboBox* MakeList(const char* name, const QRect& geometry, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  box->setGeometry(geometry);
  box->setFont(VerdanaBold());
  SetBackColor(box, Qt::white);
  SetTextColor(box, QPalette::Text, kListTextColor);
  SetTextColor(box, QPalette::ButtonText, kListTextColor);
  box->setAutoFillBackground(false);
  // The open list is a window of its own and does not inherit the colours.
  box->view()->setPalette(box->palette());
  return box;
}

TelvarButton* MakeCommand(const char* name, const QString& caption, const QRect& geometry,
                          QWidget* parent) {
  auto* button = new TelvarButton(caption, parent);
  button->setObjectName(name);
  button->setGeometry(geometry);
  button->setFont(MsSansSerifBold());
  button->SetForeColor(Qt::blue);
  button->SetHoverForeColor(Qt::red);
  return button;
}

// A field label: transparent, right-aligned, beside the control it names.
QLabel* MakeFieldLabel(const char* name, const QString& text, const QRect& geometry,
                       const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setGeometry(geometry);
  label->setFont(VerdanaBold());
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QPalette colors = label->palette();
  colors.setColor(QPalette::WindowText, color);
  label->setPalette(colors);
  return label;
}

QLabel* MakeBanner(const char* name, const QRect& geometry, const QColor& textColor,
                   QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setGeometry(geometry);
  label->setFont(HeadingFont());
  label->setAlignment(Qt::AlignCenter);
  label->setFrameShape(QFrame::Box);
  label->setLineWidth(1);
  SetBackColor(label, Qt::white);
  QPalette colors = label->palette();
  colors.setColor(QPalette::WindowText, textColor);
  label->setPalette(colors);
  return label;
}

RoundedRect* MakeShape(const char* name, const QColor& color, const QRect& geometry,
                       QWidget* parent) {
  auto* shape = new RoundedRect(color, parent);
  shape->setObjectName(name);
  shape->setGeometry(geometry);
  return shape;
}

// The decorative picture drawn from the window's top-left corner, 690 by 491 pixels: a soft light
// from the upper left and wide arcs, quiet enough that the yellow labels stay readable.
QImage MakeBackgroundPicture() {
  QImage picture(690, 491, QImage::Format_RGB32);
  picture.fill(kBackColor);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);

  QRadialGradient light(QPointF(120, 60), 520);
  light.setColorAt(0.0, QColor(255, 255, 255, 70));
  light.setColorAt(1.0, QColor(255, 255, 255, 0));
  painter.fillRect(picture.rect(), light);

  QLinearGradient shade(QPointF(0, 0), QPointF(0, picture.height()));
  shade.setColorAt(0.0, QColor(0, 0, 64, 0));
  shade.setColorAt(1.0, QColor(0, 0, 64, 45));
  painter.fillRect(picture.rect(), shade);

  painter.setBrush(Qt::NoBrush);
  for (int ring = 0; ring < 9; ++ring) {
    const qreal radius = 140 + ring * 70;
    painter.setPen(QPen(QColor(255, 255, 255, 26 - ring * 2), 2));
    painter.drawEllipse(QPointF(picture.width() + 40, picture.height() + 60), radius, radius);
  }
  for (int band = 0; band < 3; ++band) {
    QPainterPath wave;
    const qreal y = 200 + band * 28;
    wave.moveTo(0, y);
    wave.cubicTo(200, y - 70, 430, y + 80, picture.width(), y - 20);
    painter.setPen(QPen(QColor(255, 255, 255, 22), 10 - band * 3));
    painter.drawPath(wave);
  }
  return picture;
}

}  // namespace

frmMain::frmMain(app::ProgramState& state, std::vector<yearchange::Command> commands,
                 MsgBoxHook msgBoxHook, QWidget* parent)
    : QWidget(parent),
      state_(state),
      commands_(std::move(commands)),
      msgBoxHook_(std::move(msgBoxHook)),
      background_(MakeBackgroundPicture()) {
  setObjectName("frmMain");
  BuildControls();
  BuildHiddenCommandPanel();
  BuildStatusBar();
  SetTabOrder();
  ApplyCommandStates();

  const int clientWidth = kAllCommands ? Px(9720 + 8415) + 8 : Px(10050);
  setFixedSize(clientWidth, Px(7920));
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
  MakeShape("shpMasters", kOrangeBrown, Twips(360, 600, 9255, 2175), this);
  MakeShape("shpBalances", kGreen, Twips(360, 4080, 9255, 2775), this);
  shpStock_ = MakeShape("shpStock", Qt::white, Twips(8160, 4920, 1575, 855), this);

  MakeFieldLabel("lblDBPath", "DB Path :", Twips(1080, 720, 1995, 375), kYellow, this);
  MakeFieldLabel("lblMIName", "Company Name :", Twips(1080, 1200, 1995, 360), kYellow, this);
  MakeFieldLabel("lblFromYear", "From Year :", Twips(1080, 1680, 1995, 360), kYellow, this);
  MakeFieldLabel("lblTo", "To :", Twips(4200, 1680, 1875, 360), kYellow, this);
  MakeFieldLabel("lblGroupName", "Group Name :", Twips(1080, 4680, 1995, 360), kOlive, this);
  MakeFieldLabel("lblAccountName", "Account Name :", Twips(1080, 5760, 1995, 360), kOlive, this);

  lblHeading_ = MakeBanner("lblHeading", Twips(0, 0, 10095, 495), kOrange, this);

  txtPath_ = new QLineEdit(this);
  txtPath_->setObjectName("txtPath");
  txtPath_->setGeometry(Twips(3120, 720, 5175, 375));
  txtPath_->setFont(MsSansSerifBold());
  SetTextColor(txtPath_, QPalette::Text, kRed);

  cmbCompany_ = MakeList("cmbCompany", Twips(3120, 1200, 5175, 360), this);
  cmbYear_ = MakeList("cmbYear", Twips(3120, 1680, 2175, 360), this);
  cmbYearTo_ = MakeList("cmbYearTo", Twips(6120, 1680, 2175, 360), this);

  cmdTransferMasters_ = MakeCommand("cmdTransferMasters", "&1 - Transfer Masters",
                                    Twips(3120, 2160, 5175, 495), this);

  chkTransferBal_ = new QCheckBox("Transfer Account Balances", this);
  chkTransferBal_->setObjectName("chkTransferBal");
  chkTransferBal_->setGeometry(Twips(3120, 4200, 5175, 375));
  chkTransferBal_->setFont(VerdanaBold());
  SetBackColor(chkTransferBal_, Qt::white);
  SetTextColor(chkTransferBal_, QPalette::WindowText, kOlive);

  cmbGroup_ = MakeList("cmbGroup", Twips(3120, 4680, 5175, 360), this);
  cmdTrsfrBalances_ =
      MakeCommand("cmdTrsfrBalances", "&2 - Transfer Balances", Twips(3120, 5160, 5175, 495), this);
  cmbAccount_ = MakeList("cmbAccount", Twips(3120, 5760, 5175, 360), this);
  cmdTrsfOpngBills_ = MakeCommand("cmdTrsfOpngBills", "&3 - Transfer Opening (Bill-Wise)",
                                  Twips(3120, 6240, 5175, 495), this);
  cmdTrsfrStock_ =
      MakeCommand("cmdTrsfrStock", "&4 - Transfer Stock", Twips(8400, 5040, 1215, 615), this);

  MakeBanner("lblFooter", Twips(0, 6840, 10035, 735), kRed, this);

  auto* fraButtons = new QGroupBox(this);
  fraButtons->setObjectName("fraButtons");
  fraButtons->setGeometry(Twips(3840, 6960, 1215, 495));
  cmdCancel_ = MakeCommand("cmdCancel", "&Close", Twips(0, 0, 1215, 495), fraButtons);

  companyList_ = std::make_unique<ComboBoxList>(cmbCompany_);
  yearList_ = std::make_unique<ComboBoxList>(cmbYear_);
  yearToList_ = std::make_unique<ComboBoxList>(cmbYearTo_);
  groupList_ = std::make_unique<ComboBoxList>(cmbGroup_);
  accountList_ = std::make_unique<ComboBoxList>(cmbAccount_);

  companyList_->SetSelectionHandler([this] {
    cmbCompany_Click(state_, *this, CompanyLists{*companyList_, *yearList_, *yearToList_});
  });
  groupList_->SetSelectionHandler([this] { RaiseCommand(yearchange::kGroupChosen); });

  const std::pair<TelvarButton*, std::string_view> buttons[] = {
      {cmdTransferMasters_, yearchange::kTransferMasters},
      {cmdTrsfrBalances_, yearchange::kTransferBalances},
      {cmdTrsfOpngBills_, yearchange::kTransferOpeningBillWise},
      {cmdTrsfrStock_, yearchange::kTransferStock},
  };
  for (const auto& [button, name] : buttons) {
    connect(button, &TelvarButton::Press, this, [this, command = name] { RaiseCommand(command); });
  }
  connect(cmdCancel_, &TelvarButton::Press, this, [this] { Exit_Confirmation(); });
  connect(chkTransferBal_, &QCheckBox::clicked, this,
          [this] { RaiseCommand(yearchange::kTransferBalancesTicked); });
}

void frmMain::BuildHiddenCommandPanel() {
  // The older command panel, right of the client area. The program runs the actions of Create
  // Database and Transfer Accounts as procedures; the user reaches these buttons only in the
  // testers' build.
  auto* fraMain = new QGroupBox(this);
  fraMain->setObjectName("fraMain");
  fraMain->setGeometry(Twips(9720, 480, 8415, 6135));
  fraMain_ = fraMain;

  auto* fraTrsfrBalance = new QGroupBox("Transfer Balances", fraMain);
  fraTrsfrBalance->setObjectName("fraTrsfrBalance");
  fraTrsfrBalance->setGeometry(8, 16, 268, 385);

  auto* fraContainer = new QGroupBox("Transfer Accounts", fraMain);
  fraContainer->setObjectName("fraContainer");
  fraContainer->setGeometry(284, 16, 268, 385);

  int row = 0;
  auto makeButton = [&](const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, fraTrsfrBalance);
    button->setObjectName(name);
    button->setGeometry(12, 28 + row * 58, 244, 41);
    ++row;
    return button;
  };
  cmdCreateDB_ = makeButton("cmdCreateDB", "&1 - Create Database");
  cmdTrsfrAcct_ = makeButton("cmdTrsfrAcct", "&2 - Transfer Accounts");
  cmdTrsfrBalances1_ = makeButton("cmdTrsfrBalances1", "&3 - Transfer Balances");
  cmdTrsfrStock1_ = makeButton("cmdTrsfrStock1", "&4 - Transfer Stock");
  cmdEmptyTrans_ = makeButton("cmdEmptyTrans", "&5 - Delete Transaction Data");
  cmdTrsfOpngBills1_ = makeButton("cmdTrsfOpngBills1", "&6 - Transfer Opening (Bill-Wise)");

  const std::pair<QPushButton*, std::string_view> buttons[] = {
      {cmdCreateDB_, yearchange::kCreateDatabase},
      {cmdTrsfrAcct_, yearchange::kTransferAccounts},
      {cmdEmptyTrans_, yearchange::kDeleteTransactionData},
  };
  for (const auto& [button, name] : buttons) {
    connect(button, &QPushButton::clicked, this, [this, command = name] { RaiseCommand(command); });
  }
}

void frmMain::BuildStatusBar() {
  sbrYearChange_ = new QStatusBar(this);
  sbrYearChange_->setObjectName("sbrYearChange");
  sbrYearChange_->setGeometry(Twips(0, 7545, 10050, 375));
  sbrYearChange_->setSizeGripEnabled(false);
  sbrYearChange_->setPalette(QApplication::palette());
  sbrYearChange_->setAutoFillBackground(true);
  QFont panelFont =
      WindowFont({"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans", "DejaVu Sans"},
                 QFont::SansSerif, 8);
  panelFont.setBold(false);
  sbrYearChange_->setFont(panelFont);

  // Company code, progress text, Num Lock, Caps Lock, date, time.
  const int widthsInTwips[6] = {900, 4000, 600, 600, 1000, 1000};
  for (int i = 0; i < 6; ++i) {
    auto* panel = new QLabel(sbrYearChange_);
    panel->setObjectName(QString("sbrPanel%1").arg(i + 1));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setFixedWidth(Px(widthsInTwips[i]));
    if (i >= 2) panel->setAlignment(Qt::AlignCenter);
    sbrYearChange_->addWidget(panel);
    statusPanels_[i] = panel;
  }
  statusPanels_[2]->setText("NUM");
  statusPanels_[3]->setText("CAPS");

  clock_ = new QTimer(this);
  connect(clock_, &QTimer::timeout, this, &frmMain::RefreshClockPanels);
  clock_->start(1000);
  RefreshClockPanels();
}

void frmMain::SetTabOrder() {
  QWidget* order[] = {cmbCompany_,       cmbYear_,       cmbYearTo_,        cmdTransferMasters_,
                      chkTransferBal_,   cmbGroup_,      cmdTrsfrBalances_, cmbAccount_,
                      cmdTrsfOpngBills_, cmdTrsfrStock_, cmdCancel_,        txtPath_};
  for (size_t i = 1; i < std::size(order); ++i)
    setTabOrder(order[i - 1], order[i]);
}

void frmMain::ApplyCommandStates() {
  // In the release these states hold for the whole run; nothing in the program changes them.
  cmdTransferMasters_->setEnabled(true);
  chkTransferBal_->setEnabled(kAllCommands);
  cmdTrsfrBalances_->setEnabled(kAllCommands);
  cmdTrsfOpngBills_->setEnabled(kAllCommands);
  cmdTrsfrStock_->setEnabled(kAllCommands);
  cmdTrsfrStock_->setVisible(kAllCommands);
  shpStock_->setVisible(kAllCommands);
  cmdCancel_->setEnabled(true);

  fraMain_->setVisible(kAllCommands);
  for (QPushButton* button : {cmdCreateDB_, cmdTrsfrAcct_, cmdTrsfrBalances1_, cmdTrsfrStock1_,
                              cmdEmptyTrans_, cmdTrsfOpngBills1_}) {
    button->setVisible(kAllCommands);
  }
  cmdEmptyTrans_->setEnabled(kAllCommands);
}

void frmMain::Form_Load() {
  lblHeading_->setText("Vorda-5.2 YC 2019-20 _ 2020-21");
  txtPath_->setText(QString::fromStdString(state_.DatabasePath));
  Load_Company_List(state_, *this, *companyList_);
  txtPath_->setReadOnly(true);
  setWindowTitle(QString("Vorda-5.2 Year Change 2019-20 _ 2020-21         Version : %1.%2.%3")
                     .arg(app::kVersionMajor)
                     .arg(app::kVersionMinor)
                     .arg(app::kVersionRevision));
}

void frmMain::Exit_Confirmation() {
  if (MsgBox("Are you sure you want to exit ?", app::vbYesNo + app::vbQuestion) == app::vbYes) {
    close();
  }
}

void frmMain::RaiseCommand(std::string_view name) {
  const yearchange::Command* command = yearchange::FindCommand(commands_, name);
  if (!command || !command->run) return;
  // The window shows the outcome through the command's own messages.
  Run_Guarded(*this, [&] {
    return command->run(yearchange::CommandContext{state_, *this, *groupList_, *accountList_});
  });
}

int frmMain::MsgBox(const std::string& text, int code) {
  if (msgBoxHook_) return msgBoxHook_(text, code);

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
  const int index = groupList_->ListIndex();
  if (index < 0) return std::nullopt;
  return groupList_->ItemData(index);
}

std::optional<int32_t> frmMain::SelectedAccountItem() {
  const int index = accountList_->ListIndex();
  if (index < 0) return std::nullopt;
  return accountList_->ItemData(index);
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
  painter.fillRect(rect(), kBackColor);
  painter.drawImage(0, 0, background_);
}

void frmMain::RefreshClockPanels() {
  const QDateTime now = QDateTime::currentDateTime();
  // The short numeric date and the time of day, as the date and time panels show them.
  statusPanels_[4]->setText(now.toString("dd/MM/yyyy"));
  statusPanels_[5]->setText(QLocale().toString(now.time(), QLocale::ShortFormat));
  // A key that is off shows its name greyed, as the key-state panels always have.
  const std::optional<KeyLocks> locks = ReadKeyLocks();
  statusPanels_[2]->setEnabled(locks && locks->numLock);
  statusPanels_[3]->setEnabled(locks && locks->capsLock);
}

}  // namespace ui
