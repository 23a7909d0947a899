// The per-account step through the command, for one account (scope: one account of a group), in
// either storage format: every way of the three questions, with scripted answers, and where the
// bills and the opening balance land.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "tests/fixtures/formats.h"
#include "tests/yearchange/billwise/billwise_company.h"
#include "yearchange/billwise/transfer_opening.h"

namespace billwise_test {
namespace {

using fixtures::D;
using fixtures::I;
using fixtures::kNull;
using fixtures::Message;
using fixtures::T;

constexpr int kYes = app::vbYes;
constexpr int kNo = app::vbNo;

const std::string kOldLabel = "101 - #Cash Sales Party#";

Message NameDiffersQuestion(const std::string& newLabel) {
  return {
      "Account Name does not match in the Old Year and the New Year for the following Account "
      "ID : \r\n\tOld Account : \t" +
          kOldLabel + "\r\n\tNew Account : \t" + newLabel +
          "\r\nDo you want to still transfer entries in new account ?",
      4};
}
Message SimilarNameQuestion(const std::string& candidateLabel) {
  return {
      "Another Similar Account Name found in the new year at different Account ID : "
      "\r\n\tOld Account : \t" +
          kOldLabel + "\r\n\tNew Account : \t" + candidateLabel +
          "\r\nDo you want to transfer entries into this new account ?",
      4};
}
const Message kNotTransferred = {
    "Sorry!!! Account Balance for the Account Name : Cash Sales Party has not been transferred.",
    0};
const Message kCreateQuestion = {
    "Sorry!!! Account Name : Cash Sales Party does not exist in New Year.\r\nDo you want to create "
    "a similar new account in the New Year ?",
    4};
const Message kNotCreated = {
    "Sorry!!! Balance Transfer for Account Name : Cash Sales Party could not be transferred in the "
    "New Year ?",
    0};

// The bill-wise transfer of account 101 of group 10, the three opening questions answered Yes and
// then `answers`, as a user ticking the group and choosing the account does it.
void TransferAccount101(Company& company, fixtures::ScriptedWindow& window,
                        const std::vector<int>& answers) {
  app::ProgramState state = company.State();
  window.ticked = true;
  window.groupEntries = 3;
  window.selectedGroup = 10;
  window.selectedAccount = 101;
  window.Answer({kYes, kYes, kYes});
  for (int answer : answers)
    window.Answer({answer});
  yearchange::TransferOpeningBillWise(state, window);
}

struct MatchCase {
  const char* what = "";
  std::vector<fixtures::Account> newAccounts = {};
  std::vector<int> answers = {};  // after the three questions before the run
  std::vector<Message> shown = {};
  std::optional<int> target = std::nullopt;  // the account that receives bills and balance
  std::string oldType = "A";
  std::string differenceRow = "";  // appended to Difference.csv, if any
};

class AccountMatching : public fixtures::CasesOnEachFormat<MatchCase> {};

TEST_P(AccountMatching, PlacesTheAccountAsTheAnswersSay) {
  const MatchCase& c = testCase();
  Company company(format());
  fixtures::InsertAccount(company.oldYear(), 2019, 2020,
                          {101, "Cash Sales Party", "L", 10, 3, c.oldType, D(1500), T("D")});
  fixtures::InsertRow(company.oldYear(), "ACC_DETAILS_2019_2020", {"AD_AccId", "AD_Phone"},
                      {I(101), T("020-101")});
  for (const fixtures::Account& account : c.newAccounts)
    fixtures::InsertAccount(company.newYear(), 2020, 2021, account);
  company.AddOldReference({10, "Sales", 101, D(1500), kNull});
  const std::string differenceBefore = company.folder().ReadDifferenceFile();

  fixtures::ScriptedWindow window;
  TransferAccount101(company, window, c.answers);

  std::vector<Message> expected = {CheckBalancesQuestion(), ConfirmQuestion(), WarningQuestion()};
  expected.insert(expected.end(), c.shown.begin(), c.shown.end());
  expected.push_back(NotMatchedReport(c.differenceRow.empty() ? 0 : 1));
  expected.push_back(SuccessMessage());
  EXPECT_EQ(window.Messages(), expected);
  EXPECT_EQ(window.UnusedAnswers(), 0u);

  const auto carried = company.CarriedRows();
  if (c.target) {
    ASSERT_EQ(carried.size(), 1u);
    EXPECT_EQ(carried[0][1], I(*c.target));
    // The opening-balance write changes no row when the target has none.
    const bool targetHasRow =
        *c.target == 151 || std::any_of(c.newAccounts.begin(), c.newAccounts.end(),
                                        [&](const auto& a) { return a.id == *c.target; });
    const std::vector<data::Value> opening =
        targetHasRow ? std::vector<data::Value>{D(1500), T("D")} : std::vector<data::Value>{};
    EXPECT_EQ(company.NewOpening(*c.target), opening);
  } else {
    EXPECT_TRUE(carried.empty());
  }
  EXPECT_EQ(company.folder().ReadDifferenceFile(), differenceBefore + c.differenceRow);
}

const fixtures::Account kSame{101, "Cash Sales Party"};
const fixtures::Account kOtherCase{101, "cash sales party"};
const fixtures::Account kElsewhere{205, "Cash Sales Party"};
const fixtures::Account kRenamed{101, "Other Name"};
const fixtures::Account kHighest{150, "Highest"};

INSTANTIATE_TEST_SUITE_P(
    Answers, AccountMatching,
    testing::Combine(
        testing::Values(
            MatchCase{.what = "SameIdAndName", .newAccounts = {kSame}, .target = 101},
            MatchCase{.what = "CaseDiffersYes",
                      .newAccounts = {kOtherCase},
                      .answers = {kYes},
                      .shown = {NameDiffersQuestion("101 - #cash sales party#")},
                      .target = 101},
            // The lookup by name finds that very account, offered as if at another id.
            MatchCase{.what = "CaseDiffersNoThenSimilarYes",
                      .newAccounts = {kOtherCase},
                      .answers = {kNo, kYes},
                      .shown = {NameDiffersQuestion("101 - #cash sales party#"),
                                SimilarNameQuestion("101 - #cash sales party#")},
                      .target = 101},
            MatchCase{.what = "NoSuchIdYesCarriesToTheMissingId",
                      .newAccounts = {kElsewhere},
                      .answers = {kYes},
                      .shown = {NameDiffersQuestion("")},
                      .target = 101},
            MatchCase{
                .what = "SimilarNameElsewhereYes",
                .newAccounts = {kElsewhere},
                .answers = {kNo, kYes},
                .shown = {NameDiffersQuestion(""), SimilarNameQuestion("205 - #Cash Sales Party#")},
                .target = 205},
            MatchCase{
                .what = "SimilarNameElsewhereNo",
                .newAccounts = {kElsewhere},
                .answers = {kNo, kNo},
                .shown = {NameDiffersQuestion(""), SimilarNameQuestion("205 - #Cash Sales Party#"),
                          kNotTransferred},
                .differenceRow = "ABC,1,101,Cash Sales Party,1500,D,...Record Not Found...\r\n"},
            MatchCase{.what = "CreatedAfterTheHighestId",
                      .newAccounts = {kRenamed, kHighest},
                      .answers = {kNo, kYes},
                      .shown = {NameDiffersQuestion("101 - #Other Name#"), kCreateQuestion},
                      .target = 151},
            MatchCase{
                .what = "NotCreated",
                .newAccounts = {kRenamed, kHighest},
                .answers = {kNo, kNo},
                .shown = {NameDiffersQuestion("101 - #Other Name#"), kCreateQuestion, kNotCreated},
                .oldType = "L",
                .differenceRow = "ABC,1,101,Cash Sales Party,1500,D,Other Name\r\n"},
            // Neither asset nor liability: not counted and not written.
            MatchCase{
                .what = "NotCreatedExpenseAccount",
                .newAccounts = {kRenamed, kHighest},
                .answers = {kNo, kNo},
                .shown = {NameDiffersQuestion("101 - #Other Name#"), kCreateQuestion, kNotCreated},
                .oldType = "E"}),
        fixtures::EachFormat()),
    fixtures::CaseAndFormatName<MatchCase>([](const testing::TestParamInfo<MatchCase>& param) {
      return param.param.what;
    }));

// Names compare as Jet compares them, also beyond ASCII: the new year's "CAFÉ HIMALAYA" is the old
// year's "Café Himalaya", offered at its id, not a missing account to create again.
class AccountMatchingByName : public fixtures::OnEachFormat {};
INSTANTIATE_TEST_SUITE_P(Formats, AccountMatchingByName, fixtures::EachFormat(),
                         fixtures::FormatTestName);

TEST_P(AccountMatchingByName, AccentedLettersMatchWithoutRegardToCase) {
  Company company(format());
  fixtures::InsertAccount(company.oldYear(), 2019, 2020,
                          {101, "Café Himalaya", "L", 10, 3, "A", D(1500), T("D")});
  fixtures::InsertAccount(company.newYear(), 2020, 2021, {205, "CAFÉ HIMALAYA", "L", 10, 3});
  company.AddOldReference({10, "Sales", 101, D(1500), kNull});

  fixtures::ScriptedWindow window;
  TransferAccount101(company, window, {kNo, kYes});

  const std::string oldLabel = "101 - #Café Himalaya#";
  const std::vector<Message> expected = {
      CheckBalancesQuestion(),
      ConfirmQuestion(),
      WarningQuestion(),
      {"Account Name does not match in the Old Year and the New Year for the following Account "
       "ID : \r\n\tOld Account : \t" +
           oldLabel +
           "\r\n\tNew Account : \t\r\nDo you want to still transfer entries in new "
           "account ?",
       4},
      {"Another Similar Account Name found in the new year at different Account ID : \r\n\tOld "
       "Account : \t" +
           oldLabel +
           "\r\n\tNew Account : \t205 - #CAFÉ HIMALAYA#\r\nDo you want to transfer entries into "
           "this new account ?",
       4},
      NotMatchedReport(0),
      SuccessMessage(),
  };
  EXPECT_EQ(window.Messages(), expected);
  const auto carried = company.CarriedRows();
  ASSERT_EQ(carried.size(), 1u);
  EXPECT_EQ(carried[0][1], I(205));
  EXPECT_EQ(company.NewOpening(205), (std::vector<data::Value>{D(1500), T("D")}));
}

class AccountMatchingCreated : public fixtures::OnEachFormat {};
INSTANTIATE_TEST_SUITE_P(Formats, AccountMatchingCreated, fixtures::EachFormat(),
                         fixtures::FormatTestName);

TEST_P(AccountMatchingCreated, TheCreatedAccountIsTheOldOneWithTheOldClosingAsOpening) {
  Company company(format());
  fixtures::InsertAccount(company.oldYear(), 2019, 2020,
                          {101, "Cash Sales Party", "L", 10, 3, "A", D(1500), T("C")});
  fixtures::InsertRow(company.oldYear(), "ACC_DETAILS_2019_2020", {"AD_AccId", "AD_Phone"},
                      {I(101), T("020-101")});
  fixtures::InsertAccount(company.newYear(), 2020, 2021, {40, "Highest"});
  fixtures::ScriptedWindow window;
  TransferAccount101(company, window, {kNo, kYes});

  EXPECT_EQ(fixtures::Query(company.newYear(),
                            "Select AM_AccId, AM_AccName, AM_GrpNo, AM_AccType, AM_OpeningBal, "
                            "AM_OpeningBalSign, AM_ClosingBal from ACC_MASTER_2020_2021 "
                            "where AM_AccId=41"),
            (std::vector<std::vector<data::Value>>{
                {I(41), T("Cash Sales Party"), I(10), T("A"), D(1500), T("C"), D(1500)}}));
  EXPECT_EQ(
      fixtures::Query(company.newYear(), "Select AD_AccId, AD_Phone from ACC_DETAILS_2020_2021"),
      (std::vector<std::vector<data::Value>>{{I(41), T("020-101")}}));
}

}  // namespace
}  // namespace billwise_test
