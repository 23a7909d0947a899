#include <gtest/gtest.h>

#include "app/errors.h"
#include "data/value.h"
#include "tests/fixtures/runtime_error.h"

namespace {

using data::Value;

TEST(Value, CheckedConversions) {
  EXPECT_EQ(fixtures::RuntimeErrorOf([] { Value::Null().ToText(); }).number(),
            app::err::kInvalidUseOfNull);
  EXPECT_EQ(fixtures::RuntimeErrorOf([] { Value::Null().ToInt16(); }).number(),
            app::err::kInvalidUseOfNull);
  EXPECT_EQ(fixtures::RuntimeErrorOf([] { Value::Null().ToDouble(); }).number(),
            app::err::kInvalidUseOfNull);
  EXPECT_EQ(fixtures::RuntimeErrorOf([] { Value::Integer(32768).ToInt16(); }).number(),
            app::err::kOverflow);
  EXPECT_EQ(fixtures::RuntimeErrorOf([] { Value::Integer(-32769).ToInt16(); }).number(),
            app::err::kOverflow);
  EXPECT_EQ(fixtures::RuntimeErrorOf([] { Value::Text("12a").ToDouble(); }).number(),
            app::err::kTypeMismatch);
  EXPECT_EQ(Value::Integer(32767).ToInt16(), 32767);
  EXPECT_EQ(Value::Text(" 42 ").ToInt16(), 42);
  EXPECT_EQ(Value::Double(2019.0).ToInt32(), 2019);
  EXPECT_EQ(Value::Null().DoubleOrZero(), 0.0);
  EXPECT_EQ(Value::Null().TextOrEmpty(), "");
  EXPECT_TRUE(Value::Boolean(true).ToBool());
}

TEST(Value, NumbersAsText) {
  const std::pair<double, const char*> cases[] = {{600, "600"},
                                                  {0.1, "0.1"},
                                                  {-1234.5, "-1234.5"},
                                                  {0, "0"},
                                                  {1e20, "1E+20"},
                                                  {-12.25, "-12.25"},
                                                  {1.0 / 3, "0.333333333333333"},
                                                  {1e-7, "1E-07"},
                                                  {922337203685477.0, "922337203685477"}};
  for (const auto& [number, text] : cases) {
    EXPECT_EQ(Value::Double(number).ToText(), text) << number;
  }
  EXPECT_EQ(Value::Integer(-3).ToText(), "-3");
}

TEST(Value, DatesAsText) {
  EXPECT_EQ(data::FormatOleDate(43556.0), "2019-04-01 00:00:00");
  EXPECT_EQ(data::FormatOleDate(43921.5), "2020-03-31 12:00:00");
  EXPECT_EQ(data::FormatOleDate(-1.25), "1899-12-29 06:00:00");
}

}  // namespace
