// Creating a missing account in the new year, in either storage format: next id after the
// highest, columns copied by position, the first details row only, and nothing written when the
// old details row is missing.
#include <gtest/gtest.h>

#include <optional>

#include "app/errors.h"
#include "tests/fixtures/formats.h"
#include "tests/yearchange/billwise/billwise_company.h"
#include "yearchange/billwise/create_account.h"

namespace billwise_test {
namespace {

using fixtures::D;
using fixtures::I;
using fixtures::kNull;
using fixtures::T;

int16_t Create(Company& company, int oldId) {
  return yearchange::Create_Account_In_New_Year(static_cast<int16_t>(oldId), 2019, 2020,
                                                company.oldYear(), company.newYear());
}

class CreateAccountInNewYear : public fixtures::OnEachFormat {};
INSTANTIATE_TEST_SUITE_P(Formats, CreateAccountInNewYear, fixtures::EachFormat(),
                         fixtures::FormatTestName);

TEST_P(CreateAccountInNewYear, CopiesTheOldRowAndFirstDetailsRowUnderTheNextIds) {
  Company company(format());
  fixtures::InsertAccount(company.newYear(), 2020, 2021, {40, "Highest"});
  fixtures::InsertAccount(company.newYear(), 2020, 2021, {7, "Low"});
  for (int id : {12, 13}) {
    fixtures::InsertRow(
        company.oldYear(), "ACC_MASTER_2019_2020",
        {"AM_AccId", "AM_AccName", "AM_GrpFlag", "AM_GrpNo", "AM_LevelNo", "AM_AccType",
         "AM_OpeningBal", "AM_OpeningBalSign", "AM_ClosingBal", "AM_ClosingBalSign", "AM_Address",
         "AM_CreditLimit", "AM_Active", "AM_CreatedOn"},
        {I(id), T("Party " + std::to_string(id)), T("L"), I(10), I(3), T("A"), D(5), T("C"),
         D(750.5), T("D"), T("Line 1\r\nLine 2"), D(25000), fixtures::B(true),
         data::Value::Date(43000.25)});
    fixtures::InsertRow(company.oldYear(), "ACC_DETAILS_2019_2020",
                        {"AD_AccId", "AD_Phone", "AD_Email", "AD_Notes"},
                        {I(id), T("020-" + std::to_string(id)), kNull, T("first")});
    fixtures::InsertRow(company.oldYear(), "ACC_DETAILS_2019_2020", {"AD_AccId", "AD_Notes"},
                        {I(id), T("second")});
  }

  EXPECT_EQ(Create(company, 12), 41);
  EXPECT_EQ(Create(company, 13), 42);  // computed after the first was saved

  // Every column of the old row, under the new id.
  for (const auto& [oldId, newId] : {std::pair{12, 41}, std::pair{13, 42}}) {
    auto expected = fixtures::Query(
        company.oldYear(), "Select * from ACC_MASTER_2019_2020 where AM_AccId=?", {I(oldId)});
    ASSERT_EQ(expected.size(), 1u);
    expected[0][0] = I(newId);
    EXPECT_EQ(fixtures::Query(company.newYear(),
                              "Select * from ACC_MASTER_2020_2021 where AM_AccId=?", {I(newId)}),
              expected);
  }
  EXPECT_EQ(
      fixtures::Query(company.newYear(), "Select * from ACC_DETAILS_2020_2021 order by AD_AccId"),
      (std::vector<std::vector<data::Value>>{{I(41), T("020-12"), kNull, T("first")},
                                             {I(42), T("020-13"), kNull, T("first")}}));
}

TEST_P(CreateAccountInNewYear, AnAccountWithoutDetailsLeavesTheNewYearUnchanged) {
  Company company(format());
  fixtures::InsertAccount(company.newYear(), 2020, 2021, {40, "Highest"});
  fixtures::InsertAccount(company.oldYear(), 2019, 2020, {12, "No Details"});
  try {
    Create(company, 12);
    FAIL() << "no error";
  } catch (const app::RuntimeError& error) {
    EXPECT_EQ(error.number(), app::err::kNoCurrentRecord);
  }
  EXPECT_EQ(fixtures::Scalar(company.newYear(), "Select Count(*) from ACC_MASTER_2020_2021"), I(1));
  EXPECT_EQ(fixtures::Scalar(company.newYear(), "Select Count(*) from ACC_DETAILS_2020_2021"),
            I(0));
}

TEST_P(CreateAccountInNewYear, NoNextIdFromAnEmptyTableOrPast32767) {
  struct Case {
    std::optional<int> highest;
    int32_t error;
  };
  for (const Case& c :
       {Case{std::nullopt, app::err::kInvalidUseOfNull}, Case{32767, app::err::kOverflow}}) {
    Company company(format());
    if (c.highest) fixtures::InsertAccount(company.newYear(), 2020, 2021, {*c.highest, "Top"});
    fixtures::InsertAccount(company.oldYear(), 2019, 2020, {12, "Party"});
    fixtures::InsertRow(company.oldYear(), "ACC_DETAILS_2019_2020", {"AD_AccId"}, {I(12)});
    try {
      Create(company, 12);
      ADD_FAILURE() << "no error";
    } catch (const app::RuntimeError& error) {
      EXPECT_EQ(error.number(), c.error);
    }
    EXPECT_EQ(fixtures::Scalar(company.newYear(), "Select Count(*) from ACC_DETAILS_2020_2021"),
              I(0));
  }
}

}  // namespace
}  // namespace billwise_test
