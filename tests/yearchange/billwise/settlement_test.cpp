// Whether a bill is settled, and what is carried of it, by exact arithmetic on the amounts as they
// were typed: a table of bills and the rows that pay them, each case in either storage format. The
// amounts are stored as doubles; the expected outcome is worked out here on whole numbers of
// ten-thousandths from the typed texts, without the program's money type.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/fixtures/formats.h"
#include "tests/yearchange/billwise/billwise_company.h"
#include "yearchange/billwise/references.h"

namespace billwise_test {
namespace {

using fixtures::D;
using fixtures::I;
using fixtures::kNull;
using fixtures::T;

// A row that pays the bill: a receipt against a sales bill, a payment against a purchase bill.
struct Payment {
  const char* amount;
  int account = 101;
  bool cleared = false;
};

struct SettlementCase {
  const char* name;
  const char* type;  // "Sales" or "Purchase"
  const char* bill;
  std::vector<Payment> payments;
};

// "-1234.56" as ten-thousandths: a sign, digits and at most four decimals.
int64_t TenThousandths(const std::string& text) {
  const bool negative = text[0] == '-';
  const std::string digits = text.substr(negative ? 1 : 0);
  const size_t point = digits.find('.');
  std::string fraction = point == std::string::npos ? "" : digits.substr(point + 1);
  fraction.resize(4, '0');
  const int64_t units = std::stoll(digits.substr(0, point)) * 10000 + std::stoll(fraction);
  return negative ? -units : units;
}

std::string Decimal(int64_t units) {
  const int64_t magnitude = units < 0 ? -units : units;
  std::string fraction = std::to_string(magnitude % 10000);
  fraction.insert(0, 4 - fraction.size(), '0');
  return (units < 0 ? "-" : "") + std::to_string(magnitude / 10000) + "." + fraction;
}

double Stored(const std::string& text) {
  return std::strtod(text.c_str(), nullptr);
}

void PrintTo(const SettlementCase& c, std::ostream* out) {
  *out << c.name;
}

class Settlement : public fixtures::CasesOnEachFormat<SettlementCase> {};

TEST_P(Settlement, ABillIsCarriedWithWhatIsExactlyStillOpenOfIt) {
  const SettlementCase& c = testCase();
  const bool sales = std::string(c.type) == "Sales";
  Company company(format());
  // A sales bill is a debit and is paid by credits; a purchase bill the other way round.
  auto debitAndCredit = [&](const char* text, bool bill) -> std::pair<data::Value, data::Value> {
    const data::Value amount = D(Stored(text));
    if (sales == bill) return {amount, kNull};
    return {kNull, amount};
  };
  const auto [billDebit, billCredit] = debitAndCredit(c.bill, true);
  company.AddOldReference({10, c.type, 101, billDebit, billCredit});
  int64_t open = TenThousandths(c.bill);
  int voucher = 20;
  for (const Payment& payment : c.payments) {
    const auto [debit, credit] = debitAndCredit(payment.amount, false);
    company.AddOldReference({voucher++, sales ? "Receipt" : "Payment", payment.account, debit,
                             credit, 10, 101, payment.cleared});
    open -= TenThousandths(payment.amount);
  }

  yearchange::Transfer_Account_References(101, 101, 2019, 2020, company.oldYear(),
                                          company.newYear());

  if (open <= 0) {
    EXPECT_TRUE(company.CarriedRows().empty()) << "settled: " << Decimal(open);
    EXPECT_TRUE(company.VoucherMark(10).IsNull());
    return;
  }
  // What is open, as the double nearest it: 400.05, not 400.05000000000007.
  const data::Value carried = D(Stored(Decimal(open)));
  EXPECT_EQ(company.CarriedRows(), (std::vector<std::vector<data::Value>>{
                                       {I(-1), I(101), sales ? carried : kNull,
                                        sales ? kNull : carried, I(10), I(101), T("REF-10")}}));
  EXPECT_EQ(company.VoucherMark(10), T("-1"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Settlement,
    ::testing::Combine(
        ::testing::Values(
            SettlementCase{"PaidInFull", "Sales", "1000.10", {{"1000.10"}}},
            SettlementCase{"PaidInPart", "Sales", "1000.10", {{"600.05"}}},
            SettlementCase{"TenPaymentsOfTenPaise",
                           "Sales",
                           "1.00",
                           {{"0.10"},
                            {"0.10"},
                            {"0.10"},
                            {"0.10"},
                            {"0.10"},
                            {"0.10"},
                            {"0.10"},
                            {"0.10"},
                            {"0.10"},
                            {"0.10"}}},
            SettlementCase{"PaiseWhoseDoubleSumFallsShort",
                           "Sales",
                           "2803.85",
                           {{"651.66"}, {"892.81"}, {"697.93"}, {"561.45"}}},
            SettlementCase{
                "PurchasePaidInPaise", "Purchase", "1889.97", {{"749.30"}, {"405.33"}, {"735.34"}}},
            SettlementCase{"PurchasePaidInPart", "Purchase", "0.70", {{"0.10"}, {"0.20"}}},
            SettlementCase{"OverPaid", "Sales", "500", {{"300"}, {"200.01"}}},
            SettlementCase{
                "PaidFromAnotherAccountAndCleared", "Sales", "750.50", {{"250.25", 102, true}}},
            SettlementCase{"PaidInFullPartlyFromAnotherAccount",
                           "Purchase",
                           "750.50",
                           {{"250.25", 102, true}, {"500.25"}}},
            SettlementCase{"NegativeBill", "Sales", "-100", {}},
            SettlementCase{"PaymentReversed", "Sales", "100.10", {{"150.10"}, {"-50"}}},
            SettlementCase{"PaymentsReversedInPaise",
                           "Purchase",
                           "100",
                           {{"100.00"}, {"0.30"}, {"-0.20"}, {"-0.10"}}},
            SettlementCase{"BeyondTwoToThe31Paise", "Sales", "21474836.49", {{"21474836.48"}}},
            SettlementCase{"NearTenTrillionPaidInFull",
                           "Sales",
                           "10000000007656.33",
                           {{"10000000007648.78"}, {"4.60"}, {"2.95"}}},
            SettlementCase{
                "NearTenTrillionPaidInPart", "Purchase", "10000000000000.37", {{"0.07"}}},
            SettlementCase{"NearTenTrillionPaidInHalves",
                           "Sales",
                           "9999999999999.99",
                           {{"4999999999999.99"}, {"0.01"}}}),
        fixtures::EachFormat()),
    fixtures::CaseAndFormatName<SettlementCase>(
        [](const ::testing::TestParamInfo<SettlementCase>& settlement) {
          return settlement.param.name;
        }));

}  // namespace
}  // namespace billwise_test
