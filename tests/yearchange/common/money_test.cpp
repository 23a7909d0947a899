// Money: what a stored amount reads as, checked sums, the double and the text an amount is written
// as, and amounts written to a Double and a Currency column and read back, in either storage
// format.
#include "yearchange/common/money.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "app/errors.h"
#include "tests/fixtures/data_folder.h"
#include "tests/fixtures/formats.h"
#include "tests/fixtures/runtime_error.h"

namespace {

using yearchange::Money;

constexpr int64_t kMaxUnits = std::numeric_limits<int64_t>::max();
constexpr int64_t kMinUnits = std::numeric_limits<int64_t>::min();

TEST(Money, AStoredDoubleReadsAsTheDecimalItWasTypedAsAtFourPlaces) {
  struct Case {
    double stored;
    const char* amount;
  };
  const Case cases[] = {
      {0.1 + 0.2, "0.3"},  // 0.30000000000000004
      {100.10000000000001, "100.1"},
      {1.8e-12, "0"},  // what is left of a bill paid in full, added up in doubles
      {-5.8e-11, "0"},
      {-0.0, "0"},
      {0.00005, "0.0001"},  // ties away from zero
      {-0.00005, "-0.0001"},
      {0.03125, "0.0313"},  // an exact tie in binary, too
      {0.000049999, "0"},
      {21474836.49, "21474836.49"},  // beyond 2^31 paise
      {1234567890123.4568, "1234567890123.4568"},
      // Typed in paise near 1e13, where a double's binary value is 10000000000000.36914...
      {10000000000000.37, "10000000000000.37"},
      {-9999999999999.99, "-9999999999999.99"},
      {922337203685477.5, "922337203685477.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    EXPECT_EQ(Money::FromDouble(c.stored).ToText(), c.amount);
    EXPECT_EQ(Money::FromValue(data::Value::Double(c.stored)).ToText(), c.amount);
  }
}

TEST(Money, OtherStoredValuesAndWhatCannotBeAnAmount) {
  EXPECT_EQ(Money::FromValue(data::Value::Integer(-12)).ToText(), "-12");
  EXPECT_EQ(Money::FromValue(data::Value::Text(" 1.5e3 ")).ToText(), "1500");
  EXPECT_EQ(Money::FromValue(data::Value::Text("12.34565")).ToText(), "12.3457");
  EXPECT_EQ(Money::FromValue(data::Value::Text("-.00005")).ToText(), "-0.0001");
  EXPECT_EQ(Money::FromValue(data::Value::Text("922337203685477.5807")).tenThousandths(),
            kMaxUnits);
  EXPECT_EQ(Money::FromValue(data::Value::Text("-922337203685477.5808")).tenThousandths(),
            kMinUnits);
  EXPECT_EQ(Money::FromValue(data::Value::Boolean(true)).ToText(), "-1");
  EXPECT_EQ(Money::FromValueOrZero(data::Value::Null()), Money());

  struct Failure {
    const char* what;
    data::Value value;
    int32_t error;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  const Failure failures[] = {
      {"Null", data::Value::Null(), app::err::kInvalidUseOfNull},
      {"not a number", data::Value::Text("12 rupees"), app::err::kTypeMismatch},
      {"blank", data::Value::Text("  "), app::err::kTypeMismatch},
      {"infinity as text", data::Value::Text("inf"), app::err::kTypeMismatch},
      {"bytes", data::Value::Binary({1, 2}), app::err::kTypeMismatch},
      {"NaN", data::Value::Double(nan), app::err::kOverflow},
      {"infinity", data::Value::Double(-infinity), app::err::kOverflow},
      {"beyond the range", data::Value::Double(1e15), app::err::kOverflow},
      {"beyond the range as text", data::Value::Text("922337203685477.5808"), app::err::kOverflow},
      {"beyond the range by rounding", data::Value::Text("922337203685477.58075"),
       app::err::kOverflow},
      {"a whole number beyond the range", data::Value::Integer(922337203685478),
       app::err::kOverflow},
  };
  for (const Failure& f : failures) {
    EXPECT_EQ(fixtures::RuntimeErrorOf([&] { Money::FromValue(f.value); }).number(), f.error)
        << f.what;
  }
}

TEST(Money, SumsAndDifferencesAreExactAndRaiseOverflowInsteadOfWrapping) {
  Money ten;
  for (int i = 0; i < 10; ++i)
    ten += Money::FromDouble(0.1);
  EXPECT_EQ(ten, Money::FromDouble(1.0));
  EXPECT_EQ(Money::FromDouble(1000.1) - Money::FromDouble(600.05), Money::FromDouble(400.05));

  const Money max = Money::TenThousandths(kMaxUnits);
  const Money min = Money::TenThousandths(kMinUnits);
  const Money unit = Money::TenThousandths(1);
  EXPECT_EQ(fixtures::RuntimeErrorOf([&] { (void)(max + unit); }).number(), app::err::kOverflow);
  EXPECT_EQ(fixtures::RuntimeErrorOf([&] { (void)(min - unit); }).number(), app::err::kOverflow);
  EXPECT_EQ(fixtures::RuntimeErrorOf([&] { (void)(Money() - min); }).number(), app::err::kOverflow);
  EXPECT_EQ((max - unit) + unit, max);
}

TEST(Money, WrittenAsTheNearestDoubleAndInFullAsText) {
  struct Case {
    int64_t units;
    const char* text;
  };
  const Case cases[] = {
      {3000, "0.3"},
      {4000500, "400.05"},
      {-1, "-0.0001"},
      {6000000, "600"},
      {12345678901234568, "1234567890123.4568"},
      {(int64_t{1} << 53) + 1, "900719925474.0993"},  // beyond the integers a double holds
      {kMaxUnits, "922337203685477.5807"},
      {kMinUnits, "-922337203685477.5808"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Money money = Money::TenThousandths(c.units);
    EXPECT_EQ(money.ToText(), c.text);
    EXPECT_EQ(money.ToDouble(), std::strtod(c.text, nullptr));
    EXPECT_EQ(money.ToValue(), data::Value::Double(std::strtod(c.text, nullptr)));
  }
}

class MoneyStored : public fixtures::OnEachFormat {};
INSTANTIATE_TEST_SUITE_P(Formats, MoneyStored, fixtures::EachFormat(), fixtures::FormatTestName);

TEST_P(MoneyStored, ReadsBackAsTheSameAmountFromADoubleAndFromACurrencyColumn) {
  fixtures::DataFolder folder(format());
  folder.AddCompany("ABC", "Alpha Traders");
  folder.CreateDatabase("ABC", 2019, 2020);
  auto connection = folder.Open("ABC", 2019, 2020);
  // Up to 2^39, where a double still tells apart every amount of four places; 299999401925.4451
  // is one whose double times 10,000 rounds to ...4452.
  const char* const amounts[] = {"0.0001",           "-0.3",          "21474836.49",
                                 "98765432.1012",    "-5000000000.5", "299999401925.4451",
                                 "549755813887.9999"};
  int id = 1;
  for (const char* amount : amounts) {
    const Money money = Money::FromValue(data::Value::Text(amount));
    fixtures::InsertRow(*connection, "Vouchers_2019_2020", {"V_Id", "V_Amount"},
                        {fixtures::I(id), money.ToValue()});
    fixtures::InsertRow(*connection, "REFERENCE_2019_2020", {"R_VoucherId", "R_DrAmt"},
                        {fixtures::I(id), money.ToValue()});
    ++id;
  }
  id = 1;
  for (const char* amount : amounts) {
    SCOPED_TRACE(amount);
    const data::Value currency = fixtures::Scalar(
        *connection, "Select V_Amount from Vouchers_2019_2020 where V_Id=?", {fixtures::I(id)});
    const data::Value number =
        fixtures::Scalar(*connection, "Select R_DrAmt from REFERENCE_2019_2020 where R_VoucherId=?",
                         {fixtures::I(id)});
    EXPECT_EQ(Money::FromValue(currency).ToText(), amount);
    EXPECT_EQ(Money::FromValue(number).ToText(), amount);
    EXPECT_EQ(number.ToDouble(), std::strtod(amount, nullptr));
    ++id;
  }
}

}  // namespace
