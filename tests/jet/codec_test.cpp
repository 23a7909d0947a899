// Value codecs the fixtures do not reach: Jet text with switches between its compressed and
// UTF-16 forms, broken UTF-16, and decimals with a scale.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <string>
#include <vector>

#include "data/jet/text.h"
#include "data/jet/value.h"

namespace {

struct TextCase {
  std::vector<uint8_t> stored;
  std::string utf8;
};

TEST(TextCodecTest, DecodesEveryStoredForm) {
  const TextCase cases[] = {
      {{}, ""},
      {{'a', 0, 'b', 0}, "ab"},
      {{0xFF, 0xFE}, ""},
      {{0xFF, 0xFE, 'a', 'b', 'c'}, "abc"},
      {{0xFF, 0xFE, 0xE9, 't', 0xE9}, "\xC3\xA9t\xC3\xA9"},  // Latin-1 in compressed form
      // compressed "a", switch to UTF-16 for Greek alpha and beta, switch back for "z"
      {{0xFF, 0xFE, 'a', 0x00, 0xB1, 0x03, 0xB2, 0x03, 0x00, 'z'}, "a\xCE\xB1\xCE\xB2z"},
      {{0xFF, 0xFE, 0x00, 0x3D, 0xD8, 0x03, 0xDE}, "\xF0\x9F\x98\x83"},  // surrogate pair
      {{0x3D, 0xD8, 'x', 0}, "\xEF\xBF\xBDx"},                           // lone surrogate
      {{'a', 0, 'b'}, "a"},                                              // odd trailing byte
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(jet::DecodeJetText(c.stored), c.utf8) << c.utf8;
  }
}

TEST(TextCodecTest, EncodesCompressedOnlyWhereJetWould) {
  EXPECT_EQ(jet::EncodeJetText("abc", true), (std::vector<uint8_t>{0xFF, 0xFE, 'a', 'b', 'c'}));
  EXPECT_EQ(jet::EncodeJetText("ab", true), (std::vector<uint8_t>{'a', 0, 'b', 0}));
  EXPECT_EQ(jet::EncodeJetText("abc", false), (std::vector<uint8_t>{'a', 0, 'b', 0, 'c', 0}));
  EXPECT_EQ(jet::EncodeJetText("ab\xE2\x82\xAC", true),  // the euro sign is not Latin-1
            (std::vector<uint8_t>{'a', 0, 'b', 0, 0xAC, 0x20}));
  EXPECT_EQ(jet::EncodeJetText(std::string(1025, 'x'), true).size(), 2050u);
  EXPECT_THROW(jet::EncodeJetText("\xC3", true), jet::Error);
  for (const char* text : {"",
                           "Stra\xC3\x9F"
                           "e",
                           "\xF0\x9F\x98\x80 ok", "\xE4\xB8\xAD\xE6\x96\x87"}) {
    EXPECT_EQ(jet::DecodeJetText(jet::EncodeJetText(text, true)), text);
  }
}

// Text read into a Decimal: past 64 bits, rounded half to even at the scale, refused beyond the
// precision; written back as the same text.
TEST(DecimalTest, FromTextKeepsEveryDigitWithinThePrecision) {
  struct Case {
    const char* text;
    uint8_t precision, scale;
    std::optional<std::string> stored;  // nullopt: refused
  };
  const Case cases[] = {
      {"1234567890123456789012345678", 28, 0, "1234567890123456789012345678"},  // 91 bits
      {"-9999999999999999999999999999", 28, 0, "-9999999999999999999999999999"},
      {"10000000000000000000000000000", 28, 0, std::nullopt},  // 29 digits
      {"123456789012345678901234.56785", 28, 4, "123456789012345678901234.5678"},
      {"0.00005", 18, 4, "0.0000"},   // half to even: down
      {"0.00015", 18, 4, "0.0002"},   // half to even: up
      {"-0.00001", 18, 4, "0.0000"},  // no negative zero
      {"1.5e3", 18, 2, "1500.00"},
      {"99.995", 4, 2, std::nullopt},  // rounds to 100.00: five digits
      {"12a", 18, 0, std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.text);
    const std::optional<jet::Decimal> d =
        jet::Decimal::FromText(test.text, test.precision, test.scale);
    ASSERT_EQ(d.has_value(), test.stored.has_value());
    if (d) {
      EXPECT_EQ(d->ToString(), *test.stored);
    }
  }
}

TEST(DecimalTest, ExactTextAndCorrectlyRoundedDouble) {
  auto make = [](bool negative, uint64_t magnitude, uint8_t scale) {
    jet::Decimal d;
    d.negative = negative;
    d.words = {0, 0, static_cast<uint32_t>(magnitude >> 32), static_cast<uint32_t>(magnitude)};
    d.scale = scale;
    return d;
  };
  EXPECT_EQ(make(false, 12345, 2).ToString(), "123.45");
  EXPECT_EQ(make(true, 5, 4).ToString(), "-0.0005");
  EXPECT_EQ(make(true, 0, 2).ToString(), "0.00");
  EXPECT_EQ(make(false, 7, 0).ToString(), "7");
  EXPECT_EQ(make(false, 12345, 2).ToDouble(), 123.45);
  EXPECT_EQ(make(true, 1, 1).ToDouble(), -0.1);
  jet::Decimal big;
  big.words = {0x0785EE10u, 0xD5DA46D9u, 0x00F436A0u, 0x00000000u};  // 10^37
  big.scale = 10;
  EXPECT_EQ(big.ToString(), "1000000000000000000000000000.0000000000");
  EXPECT_EQ(big.ToDouble(), 1e27);
  EXPECT_EQ((jet::Currency{-1}).ToString(), "-0.0001");
  EXPECT_EQ((jet::Currency{INT64_MIN}).ToString(), "-922337203685477.5808");
  EXPECT_EQ((jet::Currency{INT64_MAX}).ToDouble(), 922337203685477.5807);
}

}  // namespace
