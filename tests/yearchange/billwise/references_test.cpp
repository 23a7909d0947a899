// The carry-forward of one account's outstanding bills, called directly with both years open, in
// either storage format. Each case runs twice: once learning the new references table on every
// call, once with one ReferenceCarry kept across the calls as a run keeps it; both must leave
// the same rows.
#include <gtest/gtest.h>

#include <optional>

#include "app/errors.h"
#include "tests/fixtures/formats.h"
#include "tests/yearchange/billwise/billwise_company.h"
#include "yearchange/billwise/references.h"

namespace billwise_test {
namespace {

using fixtures::D;
using fixtures::I;
using fixtures::kNull;
using fixtures::T;

enum class Knowledge { PerCall, RunLong };

// Carries an account as the chosen knowledge does.
class Carrier {
 public:
  Carrier(Knowledge knowledge, Company& company) : knowledge_(knowledge), company_(company) {}

  void operator()(int oldId, int newId) {
    const auto oldAccId = static_cast<int16_t>(oldId);
    const auto newAccId = static_cast<int16_t>(newId);
    if (knowledge_ == Knowledge::PerCall) {
      yearchange::Transfer_Account_References(oldAccId, newAccId, 2019, 2020, company_.oldYear(),
                                              company_.newYear());
      return;
    }
    if (!run_) run_.emplace(company_.oldYear(), company_.newYear(), 2019, 2020);
    yearchange::Transfer_Account_References(oldAccId, newAccId, *run_);
  }

 private:
  Knowledge knowledge_;
  Company& company_;
  std::optional<yearchange::ReferenceCarry> run_;
};

class CarryReferences : public fixtures::CasesOnEachFormat<Knowledge> {
 protected:
  Knowledge knowledge() const { return testCase(); }
};

INSTANTIATE_TEST_SUITE_P(Knowledge, CarryReferences,
                         ::testing::Combine(::testing::Values(Knowledge::PerCall,
                                                              Knowledge::RunLong),
                                            fixtures::EachFormat()),
                         fixtures::CaseAndFormatName<Knowledge>(
                             [](const ::testing::TestParamInfo<Knowledge>& knowledge) {
                               return knowledge.param == Knowledge::PerCall ? "PerCall" : "RunLong";
                             }));

TEST_P(CarryReferences, CarriesWhatIsStillOutstandingOfUnsettledSalesAndPurchaseBills) {
  // Sales bill 1000, settled 300 by the account and 100 by a cleared row of another account.
  Company company(format());
  Carrier carry(knowledge(), company);
  company.AddOldReference({10, "Sales", 101, D(1000), kNull});
  company.AddOldReference({20, "Receipt", 101, kNull, D(300), 10});
  company.AddOldReference({21, "Receipt", 102, kNull, D(100), 10, 101, true});
  // Fully settled and over-settled bills.
  company.AddOldReference({11, "Sales", 101, D(500), kNull});
  company.AddOldReference({22, "Receipt", 101, kNull, D(500), 11});
  company.AddOldReference({12, "Sales", 101, D(300), kNull});
  company.AddOldReference({23, "Receipt", 101, kNull, D(400), 12});
  // Purchase bill 800 with a payment of 200.
  company.AddOldReference({13, "Purchase", 101, kNull, D(800)});
  company.AddOldReference({24, "Payment", 101, D(200), kNull, 13});
  // Never carried: other letter case, a Null amount, a cleared bill, another account's bill.
  company.AddOldReference({14, "sales", 101, D(700), kNull});
  company.AddOldReference({18, "PURCHASE", 101, kNull, D(50)});
  company.AddOldReference({15, "Sales", 101, kNull, D(0)});
  company.AddOldReference({16, "Sales", 101, D(900), kNull, 0, 0, true});
  company.AddOldReference({17, "Sales", 102, D(400), kNull});

  carry(101, 301);

  EXPECT_EQ(company.CarriedRows(),
            (std::vector<std::vector<data::Value>>{
                {I(-1), I(301), D(600), kNull, I(10), I(101), T("REF-10")},
                {I(-2), I(301), kNull, D(600), I(13), I(101), T("REF-13")}}));
  // Nothing else reached the new year, and the rest of the bill's columns came with it.
  EXPECT_EQ(fixtures::Scalar(company.newYear(), "Select Count(*) from REFERENCE_2020_2021"), I(2));
  EXPECT_EQ(fixtures::Query(company.newYear(),
                            "Select R_VoucherType, R_RefDate, R_RefType, R_Cleared, R_NetFlag "
                            "from REFERENCE_2020_2021 where R_VoucherId=-1"),
            (std::vector<std::vector<data::Value>>{
                {T("Sales"), data::Value::Date(43610), T("New Ref"), fixtures::B(false), T("D")}}));
  // The old year's vouchers of the carried bills carry the new ids; no other voucher is marked.
  EXPECT_EQ(company.VoucherMark(10), T("-1"));
  EXPECT_EQ(company.VoucherMark(13), T("-2"));
  for (int unmarked : {11, 12, 14, 15, 16, 17, 18, 20, 24}) {
    EXPECT_TRUE(company.VoucherMark(unmarked).IsNull()) << unmarked;
  }
}

TEST_P(CarryReferences, NewIdsRunDownAcrossAccountsFromBelowTheLowestId) {
  struct Case {
    std::vector<int> existing;  // voucher ids already in the new year (of another account)
    int first;
  };
  for (const Case& c : {Case{{}, -1}, Case{{0, 7}, -1}, Case{{3, -5}, -6}}) {
    SCOPED_TRACE(c.first);
    Company company(format());
    Carrier carry(knowledge(), company);
    for (int id : c.existing)
      company.AddNewReference({id, "Sales", 300, D(5), kNull, 1, 300});
    company.AddOldReference({10, "Sales", 101, D(100), kNull});
    company.AddOldReference({11, "Purchase", 102, kNull, D(200)});

    carry(101, 101);
    carry(102, 102);

    const auto rows = company.CarriedRows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[rows.size() - 2][0], I(c.first));
    EXPECT_EQ(rows[rows.size() - 2][1], I(101));
    EXPECT_EQ(rows[rows.size() - 1][0], I(c.first - 1));
    EXPECT_EQ(rows[rows.size() - 1][1], I(102));
  }
}

TEST_P(CarryReferences, CarryingAgainReplacesTheEarlierCarryWithNewIds) {
  // Left by an earlier run: the carried bills of 101 (-1) and 102 (-2), and a receipt of the new
  // year against each of them.
  Company company(format());
  Carrier carry(knowledge(), company);
  company.AddNewReference({-1, "Sales", 101, D(999), kNull, 10, 101});
  company.AddNewReference({-2, "Sales", 102, D(50), kNull, 11, 102});
  company.AddNewReference({40, "Receipt", 101, kNull, D(100), -1, 101});
  company.AddNewReference({41, "Receipt", 102, kNull, D(10), -2, 102});
  company.AddOldReference({10, "Sales", 101, D(1000), kNull});
  company.AddOldReference({11, "Sales", 102, D(50), kNull});

  carry(101, 101);  // -1 and receipt 40 go; below -2 comes -3
  EXPECT_EQ(company.VoucherMark(10), T("-3"));
  carry(101, 101);  // -3 goes, so the lowest is -2 again: -3
  EXPECT_EQ(company.CarriedRows(),
            (std::vector<std::vector<data::Value>>{
                {I(-2), I(102), D(50), kNull, I(11), I(102), T("REF--2")},
                {I(-3), I(101), D(1000), kNull, I(10), I(101), T("REF-10")}}));
  carry(102, 102);  // -2 and receipt 41 go; -4
  carry(101, 101);  // -3 goes; -5

  EXPECT_EQ(company.CarriedRows(),
            (std::vector<std::vector<data::Value>>{
                {I(-4), I(102), D(50), kNull, I(11), I(102), T("REF-11")},
                {I(-5), I(101), D(1000), kNull, I(10), I(101), T("REF-10")}}));
  EXPECT_EQ(fixtures::Scalar(company.newYear(), "Select Count(*) from REFERENCE_2020_2021"), I(2));
  EXPECT_EQ(company.VoucherMark(10), T("-5"));
  EXPECT_EQ(company.VoucherMark(11), T("-4"));
}

class CarryReferencesNetFlag : public fixtures::OnEachFormat {};
INSTANTIATE_TEST_SUITE_P(Formats, CarryReferencesNetFlag, fixtures::EachFormat(),
                         fixtures::FormatTestName);

TEST_P(CarryReferencesNetFlag, CopiedOnlyWhenBothYearsHaveTheColumn) {
  struct Case {
    bool oldHas;
    bool newHas;
  };
  for (const Case& c : {Case{true, true}, Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(std::to_string(c.oldHas) + std::to_string(c.newHas));
    Company company(format(), {.referenceNetFlag = c.oldHas}, {.referenceNetFlag = c.newHas});
    company.AddOldReference({10, "Sales", 101, D(100), kNull, 0, 0, false, "", T("X")});

    yearchange::Transfer_Account_References(101, 101, 2019, 2020, company.oldYear(),
                                            company.newYear());

    ASSERT_EQ(company.CarriedRows().size(), 1u);
    if (c.newHas) {
      EXPECT_EQ(fixtures::Scalar(company.newYear(), "Select R_NetFlag from REFERENCE_2020_2021"),
                c.oldHas ? T("X") : kNull);
    }
  }
}

class IsExistingFieldByConn : public fixtures::OnEachFormat {};
INSTANTIATE_TEST_SUITE_P(Formats, IsExistingFieldByConn, fixtures::EachFormat(),
                         fixtures::FormatTestName);

TEST_P(IsExistingFieldByConn, FindsAColumnWhateverTheCaseAndFailsForAMissingTable) {
  Company company(format());
  EXPECT_TRUE(yearchange::IsExistingFieldByConn(kNewReferences, "r_netflag", company.newYear()));
  EXPECT_FALSE(yearchange::IsExistingFieldByConn(kNewReferences, "R_Missing", company.newYear()));
  try {
    yearchange::IsExistingFieldByConn("REFERENCE_1999_2000", "R_NetFlag", company.newYear());
    FAIL() << "no error for a missing table";
  } catch (const app::RuntimeError& error) {
    EXPECT_EQ(error.number(), app::err::kDbNoSuchTable);
  }
}

}  // namespace
}  // namespace billwise_test
