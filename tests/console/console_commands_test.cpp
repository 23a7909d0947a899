// The console with the program's own command table, as the testers' build offers it: the check
// box and the group chosen by its number reach Transfer Balances, which carries the closing
// balances of that group only. On Jet company files only: the console does not depend on the
// format, and the command itself runs on both formats in its own tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/console/console_test_support.h"
#include "tests/fixtures/data_folder.h"
#include "tools/demo/demo_data.h"
#include "ui/console/outcome.h"
#include "ui/console/session.h"
#include "yearchange/commands.h"

namespace {

using fixtures::I;

std::string Contents(std::FILE* file) {
  std::rewind(file);
  std::string bytes;
  char buffer[4096];
  for (size_t read; (read = std::fread(buffer, 1, sizeof(buffer), file)) > 0;) {
    bytes.append(buffer, read);
  }
  return bytes;
}

TEST(ConsoleCommands, TheGroupChosenInTheConsoleScopesTransferBalances) {
  fixtures::DataFolder folder;
  folder.AddCompany("ABC", "Abacus Traders");
  folder.CreateDatabase("ABC", 2019, 2020);
  {
    auto connection = folder.Open("ABC", 2019, 2020);
    demo::CompanySize size;
    size.ledgers = 30;
    size.items = 5;
    size.bills = 10;
    size.settlements = 5;
    demo::FillCompany(*connection, 2019, 2020, size, 3);
  }
  folder.WriteDifferenceFile();
  console_test::WriteSettings(folder);

  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const console::CommandSet commands(yearchange::ProgramCommands(), /*allCommands=*/true);
  const int status = console::ConsoleMain(
      {"--console", "--company", "ABC", "--yes", "--run", "transfer-masters", "--run",
       "tick-transfer-balances", "--run", "choose-group 1", "--run", "transfer-balances"},
      commands, folder.programFolder(), {in, out, err, false, false, 80});
  const std::string output = Contents(out);
  const std::string errors = Contents(err);
  std::fclose(in);
  std::fclose(out);
  std::fclose(err);

  ASSERT_EQ(status, console::kExitSucceeded) << output << errors;
  EXPECT_NE(output.find("[Message] Balances Successfully Transferred...\n"), std::string::npos);

  // Entry 1 of the group list: the first group of asset or liability type by name.
  auto old = folder.Open("ABC", 2019, 2020);
  const int64_t group =
      fixtures::Scalar(*old,
                       "Select AM_AccId from ACC_MASTER_2019_2020 where AM_GrpFlag='G' and "
                       "AM_AccType in ('A','L') and AM_LevelNo>0 order by AM_AccName")
          .integer();
  auto fresh = folder.Open("ABC", 2020, 2021);
  int carried = 0;
  int leftAlone = 0;
  for (const auto& row : fixtures::Query(*old,
                                         "Select AM_AccId, AM_GrpNo, AM_ClosingBal, "
                                         "AM_ClosingBalSign from ACC_MASTER_2019_2020 where "
                                         "AM_GrpFlag='L' and AM_AccType in ('A','L') and "
                                         "AM_AccId>0 and AM_ClosingBal>0")) {
    const auto opening = fixtures::Query(
        *fresh,
        "Select AM_OpeningBal, AM_OpeningBalSign from ACC_MASTER_2020_2021 where AM_AccId=?",
        {row[0]});
    ASSERT_EQ(opening.size(), 1u);
    SCOPED_TRACE("account " + std::to_string(row[0].integer()));
    if (row[1] == I(group)) {
      EXPECT_EQ(opening[0][0], row[2]);
      EXPECT_EQ(opening[0][1], row[3]);
      ++carried;
    } else {
      EXPECT_TRUE(opening[0][0] == fixtures::D(0) || opening[0][0] == I(0));
      ++leftAlone;
    }
  }
  EXPECT_GT(carried, 0);
  EXPECT_GT(leftAlone, 0);
}

}  // namespace
