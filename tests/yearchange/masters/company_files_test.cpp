// The company's files as Transfer Masters meets them in the field: year files named in another
// letter case (they come from Windows), the accounting product holding the old year open, no
// company chosen at all, and a password the settings file gets wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/text_codec.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/formats.h"
#include "tests/fixtures/scripted_window.h"
#include "tests/fixtures/verify_check.h"
#include "tests/yearchange/masters/masters_support.h"
#include "yearchange/common/company_years.h"
#include "yearchange/masters/masters.h"

namespace {

namespace fs = std::filesystem;
using fixtures::Message;
using masters_test::FilesIn;
using masters_test::kConfirm;
using masters_test::kCreated;
using masters_test::kNowTransfer;
using masters_test::kPassed;
using masters_test::kTransferred;

const Message kGeneral{"Please update exe 5.2.755 and run all the patches and then try again.", 16};

class CompanyFiles : public fixtures::OnEachFormat {
 protected:
  CompanyFiles() : folder_(format()) {
    oldPath_ = masters_test::AddFilledCompany(folder_);
    companyFolder_ = folder_.dataFolder() + "ABC";
  }

  std::vector<Message> Run(app::ProgramState& state, fixtures::ScriptedWindow& window) {
    window.AnswerYesToAll();
    yearchange::TransferMasters(state, window);
    state.sharedConnection.reset();
    return window.Messages();
  }

  fixtures::DataFolder folder_;
  std::string oldPath_;
  std::string companyFolder_;
};

INSTANTIATE_TEST_SUITE_P(Formats, CompanyFiles, fixtures::EachFormat(), fixtures::FormatTestName);

// The old year named as Windows may name it is found and rolled; the new year gets its own name
// as the program spells it. Where both spellings exist, the exact one is the old year.
TEST_P(CompanyFiles, YearFilesAreFoundWhateverTheirLetterCase) {
  const std::string upper = companyFolder_ + "/ABC_2019_2020.MDB";
  fs::rename(oldPath_, upper);
  app::ProgramState state = folder_.State("ABC");
  const yearchange::CompanyYears company = yearchange::CompanyYears::Of(state);
  EXPECT_TRUE(app::EqualsIgnoreAsciiCase(company.File(company.OldYear()), oldPath_));

  fixtures::ScriptedWindow window;
  EXPECT_EQ(Run(state, window),
            (std::vector<Message>{kConfirm, kPassed, kCreated, kNowTransfer, kTransferred}));
  EXPECT_TRUE(fs::exists(folder_.DatabasePath("ABC", 2020, 2021)));
  EXPECT_GT(masters_test::Count(*folder_.Open("ABC", 2020, 2021), "ACC_MASTER_2020_2021"), 0);
  EXPECT_TRUE(fixtures::Verifies(state));

  // A second run finds the new year in another spelling too.
  fs::rename(folder_.DatabasePath("ABC", 2020, 2021), companyFolder_ + "/abc_2020_2021.mdb");
  fixtures::ScriptedWindow again;
  EXPECT_EQ(
      Run(state, again),
      (std::vector<Message>{
          kConfirm, kPassed, {"Database for the year 2020_2021 has already been created...", 0}}));

  if (!fs::exists(oldPath_)) fs::copy_file(upper, oldPath_);  // one file where names ignore case
  EXPECT_EQ(company.File(company.OldYear()), oldPath_);
}

// The product keeps its lock file beside a database it has open: the old year is not copied
// then, and nothing is left in the folder.
TEST_P(CompanyFiles, RefusedWhileTheProductHasTheOldYearOpen) {
  std::ofstream(companyFolder_ + "/ABC_2019_2020.ldb").put('\0');
  const std::vector<std::string> before = FilesIn(companyFolder_);
  app::ProgramState state = folder_.State("ABC");
  fixtures::ScriptedWindow window;

  const std::vector<Message> messages = Run(state, window);

  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(
      messages[2],
      (Message{"Err_CreateDB : Error No : -2147467259 Error Desc : Could not use '" + oldPath_ +
                   "'; file already in use (the accounting program has it open: its lock "
                   "file ABC_2019_2020.ldb is present).",
               0}));
  EXPECT_EQ(FilesIn(companyFolder_), before);
}

// Without a chosen company every file name would start "\_2019_2020.mdb" under the data folder
// or at the root: no command runs, and the report says where the company list comes from.
TEST_P(CompanyFiles, NoCommandRunsWithoutAChosenCompany) {
  const std::vector<std::string> before = FilesIn(folder_.dataFolder());
  app::ProgramState state = folder_.State("ABC");
  state.companyInfo = {};
  const std::string reason =
      "No company is chosen. The company list comes from the data folder \"" +
      folder_.dataFolder() + "\" (DatabasePath in section Login of " + state.settingsFilePath +
      "), which must end with a separator and hold a folder for each company with its .zco file.";

  fixtures::ScriptedWindow window;
  // Transfer Masters says so before it asks anything.
  EXPECT_EQ(Run(state, window),
            (std::vector<Message>{
                {"Err_Validate_Exe_Version _ Error No : 53 Error Desc : " + reason, 0}}));
  fixtures::ScriptedWindow button;
  yearchange::CreateDatabase(state, button);
  EXPECT_EQ(button.Messages(),
            (std::vector<Message>{{"Err_CreateDB : Error No : 53 Error Desc : " + reason, 0}}));
  EXPECT_EQ(FilesIn(folder_.dataFolder()), before);
  EXPECT_EQ(FilesIn(companyFolder_), (std::vector<std::string>{"ABC.zco", "ABC_2019_2020.mdb"}));
}

// A refused password keeps the provider's words and the command's general message; status panel 2
// (and with it the console) says which file and which setting to check.
TEST_P(CompanyFiles, RefusedPasswordNamesTheFileAndTheSetting) {
  const struct {
    const char* name;
    std::string password;
    std::string hint;
  } cases[] = {
      {"wrong", "Not-the-password-1", "The database password does not open "},
      {"missing", "", "No database password for "},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    app::ProgramState state = folder_.State("ABC");
    state.databasePassword = test.password;
    const std::string setting = "DatabasePassword in section Login of " + state.settingsFilePath;
    fixtures::ScriptedWindow window;

    EXPECT_EQ(Run(state, window),
              (std::vector<Message>{kConfirm,
                                    {"Err_Validate_Exe_Version _ Error No : -2147217843 Error "
                                     "Desc : Not a valid password.",
                                     0},
                                    kGeneral}));
    EXPECT_EQ(
        window.StatusTexts(2),
        std::vector<std::string>{
            test.password.empty() ? test.hint + oldPath_ + ": " + setting + " is missing or empty"
                                  : test.hint + oldPath_ + ": check " + setting});
  }
}

}  // namespace
