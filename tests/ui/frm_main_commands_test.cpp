// The main window wired to the real operations, under the offscreen platform, on Jet company files:
// pressing "&1 - Transfer Masters" on a company makes its new year, and the group and account
// filters fill from the old year as the user ticks and chooses. Every Jet file a test leaves passes
// jetcheck and mdb-export.
#include <QCheckBox>
#include <QComboBox>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <vector>

#include "data/connection.h"
#include "data/recordset.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/jet_file_check.h"
#include "tests/ui/answering_window.h"
#include "tools/demo/demo_data.h"
#include "ui/frm_main.h"
#include "ui/telvar_button.h"
#include "yearchange/commands.h"

namespace {

struct Shown {
  std::string text;
  int code;
  bool operator==(const Shown&) const = default;
};

QStringList Texts(const std::vector<Shown>& shown) {
  QStringList texts;
  for (const Shown& message : shown) {
    texts << QString("%1 [%2]").arg(QString::fromStdString(message.text)).arg(message.code);
  }
  return texts;
}

int64_t Count(data::Connection& connection, const std::string& sql) {
  return fixtures::Scalar(connection, sql).integer();
}

}  // namespace

class FrmMainCommandsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<fixtures::DataFolder> folder_;
  app::ProgramState state_;
  std::vector<Shown> shown_;
  std::vector<int> answers_;

  std::unique_ptr<ui::frmMain> MakeWindow(const std::string& companyCode = "NTR",
                                          const std::string& name = "North Traders",
                                          const std::string& password = fixtures::kPassword) {
    state_ = folder_->State(companyCode, name);
    state_.databasePassword = password;
    shown_.clear();
    return std::make_unique<ui_test::AnsweringWindow<ui::frmMain>>(
        [this](const std::string& text, int code) {
          shown_.push_back({text, code});
          if ((code & 7) != app::vbYesNo) return app::vbOK;
          if (answers_.empty()) return app::vbNo;
          const int answer = answers_.front();
          answers_.erase(answers_.begin());
          return answer;
        },
        state_, yearchange::ProgramCommands());
  }

  template <typename T>
  static T* Control(QWidget& window, const char* name) {
    T* control = window.findChild<T*>(name);
    if (!control) qFatal("no control %s", name);
    return control;
  }

 private slots:
  void init() {
    folder_ = std::make_unique<fixtures::DataFolder>();
    folder_->AddCompany("NTR", "North Traders");
    folder_->CreateDatabase("NTR", 2019, 2020);
    auto oldYear = folder_->Open("NTR", 2019, 2020);
    demo::CompanySize size;
    size.ledgers = 30;
    demo::FillCompany(*oldYear, 2019, 2020, size, 11);
  }

  // The data folder's own check reports to GoogleTest, so the files are checked here.
  void cleanup() {
    if (state_.sharedConnection) state_.sharedConnection->Close();
    for (const auto& [path, password] : folder_->JetFiles()) {
      std::string listed;
      for (const std::string& problem : fixtures::JetFileProblems(path, password))
        listed += "\n" + problem;
      QVERIFY2(listed.empty(), (path + listed).c_str());
    }
    folder_.reset();
  }

  void transferMastersButtonMakesTheNewYear() {
    const std::string oldPath = folder_->DatabasePath("NTR", 2019, 2020);
    const std::string before = fixtures::ReadFileBytes(oldPath);
    auto window = MakeWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    answers_ = {app::vbYes};
    QTest::mouseClick(Control<ui::TelvarButton>(*window, "cmdTransferMasters"), Qt::LeftButton);

    const std::vector<Shown> expected = {
        {"Are you sure you want to run this utility ?", 36},
        {"Exe is successfully updated to 5.2.755 or higher", 64},
        {"Database successfully created...", 0},
        {"Now System will transfer the Master Accounts in the New Year....\r\nPress OK to continue",
         0},
        {"Accounts Successfully Transferred...", 0},
    };
    QCOMPARE(Texts(shown_), Texts(expected));
    QCOMPARE(window->StatusPanelText(2), QString("Accounts successfully transferred."));
    QVERIFY(QApplication::overrideCursor() == nullptr);

    auto newYear = folder_->Open("NTR", 2020, 2021);
    const auto tables = newYear->ListTables();
    QVERIFY(std::find(tables.begin(), tables.end(), "Cheque_Register_2020_2021") != tables.end());
    QVERIFY(std::find(tables.begin(), tables.end(), "ACC_MASTER_2019_2020") == tables.end());
    const int64_t ledgers =
        Count(*newYear, "Select Count(*) from ACC_MASTER_2020_2021 where AM_GrpFlag='L'");
    QCOMPARE(ledgers, int64_t{30});
    QCOMPARE(Count(*newYear, "Select Count(*) from ACC_BALANCE_2020_2021"), 12 * ledgers);
    QCOMPARE(Count(*newYear, "Select Count(*) from REFERENCE_2020_2021"), int64_t{0});
    QCOMPARE(Count(*newYear,
                   "Select Count(*) from ACC_MASTER_2020_2021 where AM_OpeningBal<>0 "
                   "or AM_ClosingBal<>0"),
             int64_t{0});
    newYear->Close();
    QVERIFY(fixtures::ReadFileBytes(oldPath) == before);

    // A second press stops at the file that is there now.
    answers_ = {app::vbYes};
    shown_.clear();
    QTest::mouseClick(Control<ui::TelvarButton>(*window, "cmdTransferMasters"), Qt::LeftButton);
    QCOMPARE(shown_.back(),
             (Shown{"Database for the year 2020_2021 has already been created...", 0}));
  }

  // The user's own Jet company file, through the real button.
  void transferMastersButtonOnAUsersJetFile() {
    folder_ = std::make_unique<fixtures::DataFolder>();
    folder_->AddCompany("VRD", "Vorda Retail");
    const std::string oldPath =
        folder_->AddJetDatabase("VRD", 2019, 2020, "company-pw.mdb", fixtures::kJetCompanyPassword);
    const std::string before = fixtures::ReadFileBytes(oldPath);
    auto window = MakeWindow("VRD", "Vorda Retail", fixtures::kJetCompanyPassword);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    answers_ = {app::vbYes};
    QTest::mouseClick(Control<ui::TelvarButton>(*window, "cmdTransferMasters"), Qt::LeftButton);
    QCOMPARE(shown_.back(), (Shown{"Accounts Successfully Transferred...", 0}));
    QVERIFY(fixtures::ReadFileBytes(oldPath) == before);
    QVERIFY(std::filesystem::exists(folder_->DatabasePath("VRD", 2020, 2021)));
  }

  void noAtTheConfirmationDoesNothing() {
    auto window = MakeWindow();
    window->show();
    answers_ = {app::vbNo};
    QTest::mouseClick(Control<ui::TelvarButton>(*window, "cmdTransferMasters"), Qt::LeftButton);
    QCOMPARE(shown_.size(), size_t{1});
    QVERIFY(!std::filesystem::exists(folder_->DatabasePath("NTR", 2020, 2021)));
  }

  void filtersFillFromTheOldYear() {
    auto window = MakeWindow();
    window->show();
    auto* tick = Control<QCheckBox>(*window, "chkTransferBal");
    auto* groups = Control<QComboBox>(*window, "cmbGroup");
    auto* accounts = Control<QComboBox>(*window, "cmbAccount");
    // The release keeps the check box disabled; the filters work the same whenever it is clicked.
    tick->setEnabled(true);
    QTest::mouseClick(tick, Qt::LeftButton, {}, QPoint(8, tick->height() / 2));
    QVERIFY(tick->isChecked());

    // Groups of asset and liability type above level 0, by name, after "----- All -----".
    QStringList groupTexts;
    for (int i = 0; i < groups->count(); ++i)
      groupTexts << groups->itemText(i);
    QCOMPARE(groupTexts,
             (QStringList{"----- All -----", "Bank Accounts", "Capital Account", "Cash-in-hand",
                          "Current Assets", "Current Liabilities", "Duties & Taxes", "Fixed Assets",
                          "Loans (Liability)", "Sundry Creditors", "Sundry Debtors"}));
    QCOMPARE(groups->currentIndex(), 0);
    QCOMPARE(window->SelectedGroupItem(), std::optional<int32_t>(0));
    QCOMPARE(window->GroupEntryCount(), 11);
    QVERIFY(!accounts->isEnabled());
    const int allAccounts = accounts->count();
    QVERIFY(allAccounts > 10);

    // The user chooses Sundry Debtors (id 10): its accounts, by name, and the list opens.
    groups->setCurrentIndex(10);
    emit groups->activated(10);
    QCOMPARE(window->SelectedGroupItem(), std::optional<int32_t>(10));
    QVERIFY(accounts->isEnabled());
    QVERIFY(accounts->count() > 1 && accounts->count() < allAccounts);
    QCOMPARE(accounts->itemText(0), QString("----- All -----"));
    for (int i = 2; i < accounts->count(); ++i) {
      QVERIFY(accounts->itemText(i - 1).compare(accounts->itemText(i), Qt::CaseInsensitive) <= 0);
    }
    QCOMPARE(window->SelectedAccountItem(), std::optional<int32_t>(0));

    // Unticking empties the group list; the account list keeps what it shows.
    const int debtors = accounts->count();
    QTest::mouseClick(tick, Qt::LeftButton, {}, QPoint(8, tick->height() / 2));
    QCOMPARE(groups->count(), 0);
    QCOMPARE(accounts->count(), debtors);
    QVERIFY(shown_.empty());
  }
};

QTEST_MAIN(FrmMainCommandsTest)
#include "frm_main_commands_test.moc"
