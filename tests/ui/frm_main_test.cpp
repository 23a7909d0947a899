// The main window under the offscreen platform: load step, exit question, initial states and
// positions of the controls, message-box codes and the routing of the commands.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "answering_window.h"
#include "app/errors.h"
#include "app/version.h"
#include "company_folders.h"
#include "tests/fixtures/command_table.h"
#include "ui/frm_main.h"
#include "ui/main_window_core.h"
#include "ui/telvar_button.h"
#include "yearchange/commands.h"

namespace {

// The testers' build offers every command; the release Transfer Masters only.
const bool kAllCommands = yearchange::AllCommandsEnabled();

struct Message {
  std::string text;
  int code;
};

// Records every message box and answers from a script (vbOK once the script runs out).
struct MessageScript {
  std::vector<Message> shown;
  std::vector<int> answers;

  ui_test::MessageAnswer Hook() {
    return [this](const std::string& text, int code) {
      shown.push_back({text, code});
      if (answers.empty()) return app::vbOK;
      const int answer = answers.front();
      answers.erase(answers.begin());
      return answer;
    };
  }
};

using Window = ui_test::AnsweringWindow<ui::frmMain>;

// The text colour a push button paints its caption in.
QColor ShownTextColour(const QPushButton& button) {
  return button.palette().color(QPalette::Active, QPalette::ButtonText);
}

// Notes the text a label shows each time it is painted.
class PaintSpy : public QObject {
 public:
  QStringList painted;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted << static_cast<QLabel*>(watched)->text();
    return false;
  }
};

}  // namespace

class FrmMainTest : public QObject {
  Q_OBJECT

 private:
  ui_test::TempFolder data_;
  app::ProgramState state_;
  MessageScript script_;

  std::unique_ptr<ui::frmMain> MakeWindow(std::vector<yearchange::Command> handlers = {}) {
    state_ = app::ProgramState{};
    state_.DatabasePath = data_.DataFolder();
    script_ = MessageScript{};
    return std::make_unique<Window>(script_.Hook(), state_, std::move(handlers));
  }

  template <typename T>
  static T* Control(QWidget& window, const char* name) {
    T* control = window.findChild<T*>(name);
    if (!control) qFatal("no control %s", name);
    return control;
  }

 private slots:
  void initTestCase() {
    data_.AddCompany("ABC", {"North Traders", "ABC"});
    data_.AddCompany("DEF", {"Delta Foods", "DEF"});
  }

  void loadStepFillsTheWindow() {
    auto window = MakeWindow();

    QCOMPARE(Control<QLabel>(*window, "lblHeading")->text(),
             QString("Vorda-5.2 YC 2019-20 _ 2020-21"));
    QCOMPARE(window->windowTitle(),
             QString("Vorda-5.2 Year Change 2019-20 _ 2020-21         Version : %1.%2.%3")
                 .arg(app::kVersionMajor)
                 .arg(app::kVersionMinor)
                 .arg(app::kVersionRevision));
    auto* txtPath = Control<QLineEdit>(*window, "txtPath");
    QCOMPARE(txtPath->text(), QString::fromStdString(data_.DataFolder()));
    QVERIFY(txtPath->isReadOnly());
    QCOMPARE(Control<QComboBox>(*window, "cmbCompany")->currentText(),
             QString("North Traders(ABC)"));
    QCOMPARE(Control<QComboBox>(*window, "cmbCompany")->count(), 2);
    QCOMPARE(window->StatusPanelText(1), QString("ABC"));
    QCOMPARE(Control<QComboBox>(*window, "cmbYear")->currentText(), QString("2019-2020"));
    QCOMPARE(Control<QComboBox>(*window, "cmbYearTo")->currentText(), QString("2020-2021"));
    QCOMPARE(state_.companyInfo.CompanyCode(), std::string("ABC"));
    QVERIFY(script_.shown.empty());
  }

  // A damaged or crafted company folder costs the user no box to dismiss at every start: the
  // other companies are listed, the first is chosen, and status panel 2 names what was left out.
  void skippedCompaniesAreNamedInStatusPanel2() {
    ui_test::TempFolder data;
    data.AddFolder("AAA/AAA.zco");  // cannot be read
    data.AddCompany("ABC", {"North Traders", "ABC"});
    data.AddCompany("EVL", {"Escaper", "../ABC"});
    state_ = app::ProgramState{};
    state_.DatabasePath = data.DataFolder();
    script_ = MessageScript{};
    Window window(script_.Hook(), state_, std::vector<yearchange::Command>{});

    QVERIFY(script_.shown.empty());
    auto* cmbCompany = Control<QComboBox>(window, "cmbCompany");
    QCOMPARE(cmbCompany->count(), 1);
    QCOMPARE(cmbCompany->currentText(), QString("North Traders(ABC)"));
    QCOMPARE(window.StatusPanelText(1), QString("ABC"));
    QCOMPARE(window.StatusPanelText(2),
             QString("Company folders not listed: AAA (its company information file cannot be "
                     "read); EVL (its company code is a path, not a name)"));
  }

  void choosingACompanyLoadsIt() {
    auto window = MakeWindow();
    window->show();
    auto* cmbCompany = Control<QComboBox>(*window, "cmbCompany");
    // The user's choice: the list's popup reports the entry as activated.
    cmbCompany->setCurrentIndex(1);
    emit cmbCompany->activated(1);

    QCOMPARE(state_.companyInfo.CompanyName(), std::string("Delta Foods"));
    QCOMPARE(window->StatusPanelText(1), QString("DEF"));
  }

  void exitQuestion_data() {
    QTest::addColumn<bool>("byEscape");
    QTest::addColumn<int>("answer");
    QTest::newRow("Escape, No") << true << app::vbNo;
    QTest::newRow("Escape, Yes") << true << app::vbYes;
    QTest::newRow("Close, No") << false << app::vbNo;
    QTest::newRow("Close, Yes") << false << app::vbYes;
  }

  void exitQuestion() {
    QFETCH(bool, byEscape);
    QFETCH(int, answer);
    auto window = MakeWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto* cmbCompany = Control<QComboBox>(*window, "cmbCompany");
    cmbCompany->setFocus();
    script_.answers = {answer};

    if (byEscape) {
      QTest::keyClick(cmbCompany, Qt::Key_Escape);
    } else {
      QTest::mouseClick(Control<ui::TelvarButton>(*window, "cmdCancel"), Qt::LeftButton);
    }

    QCOMPARE(script_.shown.size(), size_t{1});
    QCOMPARE(script_.shown[0].text, std::string("Are you sure you want to exit ?"));
    QCOMPARE(script_.shown[0].code, 36);
    QCOMPARE(window->isVisible(), answer == app::vbNo);
    if (answer == app::vbNo) {
      QCOMPARE(cmbCompany->currentText(), QString("North Traders(ABC)"));
      QCOMPARE(window->StatusPanelText(1), QString("ABC"));
      QCOMPARE(state_.companyInfo.CompanyCode(), std::string("ABC"));
    }
  }

  void closingOtherwiseAsksNothing() {
    auto window = MakeWindow();
    window->show();
    QVERIFY(window->close());
    QVERIFY(script_.shown.empty());
  }

  void initialStates_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("enabled");
    const bool all = kAllCommands;
    QTest::newRow("cmbCompany") << "cmbCompany" << true << true;
    QTest::newRow("cmbYear") << "cmbYear" << true << true;
    QTest::newRow("cmbYearTo") << "cmbYearTo" << true << true;
    QTest::newRow("cmdTransferMasters") << "cmdTransferMasters" << true << true;
    QTest::newRow("chkTransferBal") << "chkTransferBal" << true << all;
    QTest::newRow("cmbGroup") << "cmbGroup" << true << true;
    QTest::newRow("cmdTrsfrBalances") << "cmdTrsfrBalances" << true << all;
    QTest::newRow("cmbAccount") << "cmbAccount" << true << true;
    QTest::newRow("cmdTrsfOpngBills") << "cmdTrsfOpngBills" << true << all;
    QTest::newRow("cmdTrsfrStock") << "cmdTrsfrStock" << all << all;
    QTest::newRow("shpStock") << "shpStock" << all << true;
    QTest::newRow("cmdCancel") << "cmdCancel" << true << true;
    QTest::newRow("txtPath") << "txtPath" << true << true;
    QTest::newRow("lblHeading") << "lblHeading" << true << true;
    QTest::newRow("lblFooter") << "lblFooter" << true << true;
    QTest::newRow("sbrYearChange") << "sbrYearChange" << true << true;
    QTest::newRow("shpMasters") << "shpMasters" << true << true;
    QTest::newRow("shpBalances") << "shpBalances" << true << true;
    QTest::newRow("fraMain") << "fraMain" << all << true;
    QTest::newRow("cmdCreateDB") << "cmdCreateDB" << all << true;
    QTest::newRow("cmdTrsfrAcct") << "cmdTrsfrAcct" << all << true;
    QTest::newRow("cmdTrsfrBalances1") << "cmdTrsfrBalances1" << all << true;
    QTest::newRow("cmdTrsfrStock1") << "cmdTrsfrStock1" << all << true;
    QTest::newRow("cmdEmptyTrans") << "cmdEmptyTrans" << all << all;
    QTest::newRow("cmdTrsfOpngBills1") << "cmdTrsfOpngBills1" << all << true;
  }

  void initialStates() {
    QFETCH(QString, name);
    QFETCH(bool, visible);
    QFETCH(bool, enabled);
    auto window = MakeWindow();
    window->show();
    auto* control = Control<QWidget>(*window, name.toLatin1().constData());
    QCOMPARE(control->isVisible(), visible);
    QCOMPARE(control->isEnabled(), enabled);
  }

  void initialLists() {
    auto window = MakeWindow();
    QCOMPARE(Control<QComboBox>(*window, "cmbGroup")->count(), 0);
    QCOMPARE(Control<QComboBox>(*window, "cmbAccount")->count(), 0);
    QVERIFY(!Control<QCheckBox>(*window, "chkTransferBal")->isChecked());
    QVERIFY(!window->SelectedGroupItem());
    QVERIFY(!window->SelectedAccountItem());
    QCOMPARE(window->GroupEntryCount(), 0);
  }

  void positionsInPixels_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    // Fifteen twips to a pixel.
    QTest::newRow("cmbCompany") << "cmbCompany" << QRect(208, 80, 345, 24);
    QTest::newRow("cmbYearTo") << "cmbYearTo" << QRect(408, 112, 145, 24);
    QTest::newRow("cmdTransferMasters") << "cmdTransferMasters" << QRect(208, 144, 345, 33);
    QTest::newRow("cmdTrsfOpngBills") << "cmdTrsfOpngBills" << QRect(208, 416, 345, 33);
    QTest::newRow("lblHeading") << "lblHeading" << QRect(0, 0, 673, 33);
    QTest::newRow("fraButtons") << "fraButtons" << QRect(256, 464, 81, 33);
    QTest::newRow("sbrYearChange") << "sbrYearChange" << QRect(0, 503, 670, 25);
    QTest::newRow("shpBalances") << "shpBalances" << QRect(24, 272, 617, 185);
    QTest::newRow("lblMIName") << "lblMIName" << QRect(72, 80, 133, 24);
  }

  void positionsInPixels() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    auto window = MakeWindow();
    QCOMPARE(Control<QWidget>(*window, name.toLatin1().constData())->geometry(), geometry);
  }

  void clientArea() {
    auto window = MakeWindow();
    QCOMPARE(window->height(), 528);
    if (!kAllCommands) QCOMPARE(window->width(), 670);
  }

  void messageBoxCodes_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("press");
    QTest::addColumn<int>("result");
    const int ok = QMessageBox::Ok;
    const int yesNo = QMessageBox::Yes | QMessageBox::No;
    QTest::newRow("0") << 0 << ok << int(QMessageBox::NoIcon) << ok << app::vbOK;
    QTest::newRow("4 Yes") << 4 << yesNo << int(QMessageBox::NoIcon) << int(QMessageBox::Yes)
                           << app::vbYes;
    QTest::newRow("16") << 16 << ok << int(QMessageBox::Critical) << ok << app::vbOK;
    QTest::newRow("20 No") << 20 << yesNo << int(QMessageBox::Critical) << int(QMessageBox::No)
                           << app::vbNo;
    QTest::newRow("36 Yes") << 36 << yesNo << int(QMessageBox::Question) << int(QMessageBox::Yes)
                            << app::vbYes;
    QTest::newRow("36 No") << 36 << yesNo << int(QMessageBox::Question) << int(QMessageBox::No)
                           << app::vbNo;
    QTest::newRow("64") << 64 << ok << int(QMessageBox::Information) << ok << app::vbOK;
  }

  void messageBoxCodes() {
    QFETCH(int, code);
    QFETCH(int, buttons);
    QFETCH(int, icon);
    QFETCH(int, press);
    QFETCH(int, result);
    state_ = app::ProgramState{};
    state_.DatabasePath = data_.DataFolder();
    auto window = std::make_unique<ui::frmMain>(state_, std::vector<yearchange::Command>{});

    int shownButtons = -1;
    int shownIcon = -1;
    QString shownTitle;
    QString shownText;
    QTimer answer;
    answer.setInterval(10);
    connect(&answer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      answer.stop();
      shownButtons = int(box->standardButtons());
      shownIcon = int(box->icon());
      shownTitle = box->windowTitle();
      shownText = box->text();
      box->button(QMessageBox::StandardButton(press))->click();
    });
    answer.start();

    QCOMPARE(window->MsgBox("Line one\r\nLine two", code), result);
    QCOMPARE(shownButtons, buttons);
    QCOMPARE(shownIcon, icon);
    QCOMPARE(shownTitle, QApplication::applicationDisplayName());
    QCOMPARE(shownText, QString("Line one\nLine two"));
  }

  void commandsReachTheirHandlers() {
    std::vector<std::string> raised;
    ui::frmMain* seenWindow = nullptr;
    app::ProgramState* seenState = nullptr;
    ui::DropDownList* seenGroups = nullptr;
    auto window = MakeWindow(fixtures::CommandTable(
        {{"transfer-masters",
          [&](const yearchange::CommandContext& context) {
            raised.push_back("Transfer Masters");
            seenWindow = dynamic_cast<ui::frmMain*>(&context.window);
            seenState = &context.state;
            seenGroups = &context.cmbGroup;
          }},
         {yearchange::kGroupChosen, [&](const yearchange::CommandContext& context) {
            raised.push_back("group " + context.cmbGroup.Text());
          }}}));
    window->show();

    QTest::mouseClick(Control<ui::TelvarButton>(*window, "cmdTransferMasters"), Qt::LeftButton);
    QCOMPARE(raised, std::vector<std::string>{"Transfer Masters"});
    QCOMPARE(seenWindow, window.get());
    QCOMPARE(seenState, &state_);

    // The filters fill the group list from code, the list a command is given; choosing an entry
    // raises its event and the entry's item number is what the transfers read.
    QVERIFY(seenGroups);
    ui::DropDownList& groups = *seenGroups;
    groups.AddItem("----- All -----");
    groups.SetItemData(0, 0);
    groups.AddItem("Assets");
    groups.SetItemData(1, 5);
    QVERIFY(!window->SelectedGroupItem());
    groups.SetText("Assets");
    QCOMPARE(raised.back(), std::string("group Assets"));
    QCOMPARE(window->SelectedGroupItem(), std::optional<int32_t>(5));
    QCOMPARE(window->GroupEntryCount(), 2);
  }

  // verify is the console's, offered by name only: no control of the window names it, pressing
  // every button (each enabled for the press) raises every other command but never verify, and
  // raising it through the window's command path runs nothing.
  void verifyHasNoControl() {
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
    window->show();

    for (const QWidget* control : window->findChildren<QWidget*>()) {
      for (const char* property : {"objectName", "text", "title", "currentText"}) {
        const QString text = control->property(property).toString();
        QVERIFY2(!text.contains("verify", Qt::CaseInsensitive), qPrintable(text));
      }
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
      if (button->objectName() == "cmdCancel") continue;  // asks the exit question
      button->setEnabled(true);
      button->click();
    }
    const std::set<std::string> everyOther = {std::string(yearchange::kTransferMasters),
                                              std::string(yearchange::kTransferBalancesTicked),
                                              std::string(yearchange::kTransferBalances),
                                              std::string(yearchange::kTransferOpeningBillWise),
                                              std::string(yearchange::kTransferStock),
                                              std::string(yearchange::kCreateDatabase),
                                              std::string(yearchange::kTransferAccounts),
                                              std::string(yearchange::kDeleteTransactionData)};
    QCOMPARE(raised, everyOther);

    QVERIFY(groups && accounts);
    QVERIFY(ui::Raise_Command(table, yearchange::kVerify, {state_, *window, *groups, *accounts}) ==
            app::Outcome::Done);
    QCOMPARE(raised, everyOther);
    QVERIFY(script_.shown.empty());
  }

  void escapedErrorIsReportedAndTheWindowStays() {
    auto window = MakeWindow(fixtures::CommandTable(
        {{"transfer-masters", [](const yearchange::CommandContext&) {
            throw app::RuntimeError(app::err::kFileNotFound, "File not found");
          }}}));
    window->show();
    QTest::mouseClick(Control<ui::TelvarButton>(*window, "cmdTransferMasters"), Qt::LeftButton);
    QCOMPARE(script_.shown.size(), size_t{1});
    QCOMPARE(script_.shown[0].text, std::string("Error No : 53 Error Desc : File not found"));
    QVERIFY(window->isVisible());
  }

  void statusTextIsPaintedWhileTheOperationRuns() {
    PaintSpy spy;
    QStringList paintedDuringTheOperation;
    auto window = MakeWindow(fixtures::CommandTable(
        {{"transfer-masters", [&](const yearchange::CommandContext& context) {
            context.window.SetStatusPanel(2, "Creating Database...");
            paintedDuringTheOperation = spy.painted;
          }}}));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->findChild<QLabel*>("sbrPanel2")->installEventFilter(&spy);

    QTest::mouseClick(Control<ui::TelvarButton>(*window, "cmdTransferMasters"), Qt::LeftButton);

    QVERIFY(paintedDuringTheOperation.contains("Creating Database..."));
    QCOMPARE(window->StatusPanelText(2), QString("Creating Database..."));
  }

  void hourglassWhileTheOperationWorks() {
    auto window = MakeWindow();
    window->SetMousePointer(app::MousePointer::Hourglass);
    window->SetMousePointer(app::MousePointer::Hourglass);
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    window->SetMousePointer(app::MousePointer::Default);
    QVERIFY(!QApplication::overrideCursor());
  }

  void makersButtonColours() {
    auto window = MakeWindow();
    auto* button = Control<ui::TelvarButton>(*window, "cmdTransferMasters");
    QCOMPARE(ShownTextColour(*button), QColor(Qt::blue));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(button, &enter);
    QCOMPARE(ShownTextColour(*button), QColor(Qt::red));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    QCOMPARE(ShownTextColour(*button), QColor(Qt::blue));
  }
};

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("Year Change");
  FrmMainTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "frm_main_test.moc"
