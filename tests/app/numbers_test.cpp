#include <gtest/gtest.h>

#include "app/errors.h"
#include "app/int16.h"
#include "tests/fixtures/runtime_error.h"

namespace {

TEST(Int16, StepsAndConversionsRaiseOverflowOutsideTheRange) {
  EXPECT_EQ(app::Inc16(2019), 2020);
  EXPECT_EQ(app::Dec16(-32767), -32768);
  EXPECT_EQ(fixtures::RuntimeErrorOf([] { app::Inc16(32767); }).number(), app::err::kOverflow);
  EXPECT_EQ(fixtures::RuntimeErrorOf([] { app::Dec16(-32768); }).number(), app::err::kOverflow);
  EXPECT_EQ(fixtures::RuntimeErrorOf([] { app::ToInt16Checked(int64_t{32768}); }).number(),
            app::err::kOverflow);
  EXPECT_EQ(fixtures::RuntimeErrorOf([] { app::ToInt16Checked(40000.0); }).number(),
            app::err::kOverflow);
  // Conversion of a fraction rounds half to even.
  EXPECT_EQ(app::ToInt16Checked(2.5), 2);
  EXPECT_EQ(app::ToInt16Checked(3.5), 4);
  EXPECT_EQ(app::ToInt16Checked(-0.4), 0);
}

TEST(ErrorReport, JoinsLabelNumberAndDescription) {
  const app::RuntimeError error(94, "Invalid use of Null");
  EXPECT_EQ(app::ErrorReportText("Err_CreateDB : Error No : ", error),
            "Err_CreateDB : Error No : 94 Error Desc : Invalid use of Null");
  const app::RuntimeError internal =
      app::CurrentErrorAsRuntimeError(std::make_exception_ptr(std::runtime_error("boom")));
  EXPECT_EQ(internal.number(), app::err::kInternal);
}

}  // namespace
