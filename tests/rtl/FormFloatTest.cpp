/*
 * Checks the conversions between decimal text and the number types of forms: 80-bit extended,
 * double, single and fixed-point currency. ParseDecimal turns text into a TDecimal, which the
 * DecimalTo functions round to a type; the ToText functions go the other way. Fixed cases pin the
 * results at ties, limits and special values. Random values check that text reads back to the same
 * bits and that rounding agrees with the standard library. The generators have fixed seeds, so a
 * failing value comes up again on the next run.
 */
#include "FormFloat.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace FormFloat;

namespace {

// Ten bytes in file order, written as hex pairs with spaces.
TExtended Bytes(const char* Hex) {
  // Each byte takes two digits and a space, so byte i starts at 3 * i. Bytes 0 to 7 are the
  // mantissa, low byte first, with the integer bit at the top; bytes 8 and 9 are the exponent with
  // the sign as highest bit. C0 FF 3F is mantissa 1.5 with exponent 3FFFh, the bias, so 1.5.
  TExtended result{};
  for (std::size_t i = 0; i < result.size(); ++i) result[i] = static_cast<std::uint8_t>(std::stoi(std::string(Hex + 3 * i, 2), nullptr, 16));
  return result;
}

// A failed parse is recorded but does not stop the test, so a wrong value reported next may come
// from it.
TDecimal Decimal(std::string_view Text) {
  TDecimal decimal;
  EXPECT_TRUE(ParseDecimal(Text, decimal)) << Text;
  return decimal;
}

// Comparing bits tells -0.0 from 0.0, which == does not.
std::uint64_t Bits(double Value) {
  std::uint64_t bits;
  std::memcpy(&bits, &Value, sizeof bits);
  return bits;
}

}  // namespace

// The text has up to fifteen significant digits where these read back as the same value, and more
// where they do not. The smallest denormal keeps all fifteen although 4E-4951 would read back too,
// so this is not the shortest text.
TEST(FormFloat, ExtendedToShortText) {
  struct Case {
    const char* bytes;
    const char* text;
  } cases[] = {
      {"00 00 00 00 00 00 00 C0 FF 3F", "1.5"},
      {"00 00 00 00 00 00 00 80 FE BF", "-0.5"},
      {"00 00 00 00 00 00 00 C8 05 40", "100.0"},
      {"CD CC CC CC CC CC CC CC FB 3F", "0.1"},   // the nearest extended
      {"00 D0 CC CC CC CC CC CC FB 3F", "0.10000000000000000555"},  // a double's 0.1, widened: "0.1" reads back as the other
      {"00 00 00 00 00 00 00 00 00 00", "0.0"},
      {"00 00 00 00 00 00 00 00 00 80", "-0.0"},
      {"00 00 00 00 00 00 00 80 FF 7F", "+Inf"},
      {"00 00 00 00 00 00 00 80 FF FF", "-Inf"},
      {"00 00 00 00 00 00 00 C0 FF 7F", "Nan"},
      {"00 00 00 00 00 00 00 40 FF 3F", "Nan"},   // an unnormal: exponent set, integer bit clear
      {"FF FF FF FF FF FF FF FF FE 7F", "1.189731495357231765E4932"},
      {"01 00 00 00 00 00 00 00 00 00", "3.64519953188247E-4951"},  // the smallest denormal
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(ExtendedToText(Bytes(c.bytes), true), c.text);
  }
}

// 0.0001 and a number with fifteen digits before the point are still written plainly, while 1E-5
// and 1E15 take an exponent. The flag true adds .0 to a whole number in plain notation, but not to
// 1E15.
TEST(FormFloat, ShortTextChoosesNotation) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1e-5, "1E-5"},
      {0.0001, "0.0001"},
      {1.5e20, "1.5E20"},
      {1e15, "1E15"},
      {123456789012345.0, "123456789012345.0"},
      {123456789012345.5, "123456789012345.5"},  // fifteen digits would not bring it back
      {36526.939192129629, "36526.93919212963"},
      {36526.9391921296, "36526.9391921296"},
      {-2.5e-10, "-2.5E-10"},
      {1.0 / 3, "0.3333333333333333"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DoubleToText(c.value, true), c.text);
  }
  EXPECT_EQ(DoubleToText(29221, false), "29221");
}

TEST(FormFloat, TextReadsBackAsTheSameValue) {
  std::mt19937_64 random(7);
  // A failed ASSERT leaves the lambda and not the test, so the loop goes on to other values.
  auto check = [](const TExtended& value) {
    std::string text = ExtendedToText(value, true);
    ASSERT_EQ(DecimalToExtended(Decimal(text)), value) << text;
  };
  for (int i = 0; i < 400; ++i) {
    // Normal values over the whole range, denormals, and values widened from doubles,
    // which fifteen digits do not carry back.
    std::uint64_t mantissa = random() | (std::uint64_t{1} << 63);
    // The remainder is 0 to 7FFDh, so the exponent is 1 to 7FFEh. That leaves out 0, which belongs
    // to denormals, and 7FFFh, which belongs to infinities and NaNs.
    unsigned exponent = static_cast<unsigned>(random() % 0x7FFE) + 1;
    unsigned sign = (random() & 1) << 15;
    TExtended normal{}, denormal{};
    for (int b = 0; b < 8; ++b) {
      normal[b] = static_cast<std::uint8_t>(mantissa >> (8 * b));
      // The shift clears the integer bit, as a denormal needs. The bit set at 63 moves to 62, so
      // the value cannot be zero.
      denormal[b] = static_cast<std::uint8_t>((mantissa >> 1) >> (8 * b));
    }
    normal[8] = static_cast<std::uint8_t>(exponent);
    normal[9] = static_cast<std::uint8_t>((exponent | sign) >> 8);
    denormal[9] = static_cast<std::uint8_t>(sign >> 8);
    check(normal);
    check(denormal);

    std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    // Random bits can also form an infinity or a NaN, which has no digits to parse.
    if (!std::isfinite(value)) continue;
    check(DoubleToExtended(value));
    std::string text = DoubleToText(value, false);
    ASSERT_EQ(Bits(DecimalToDouble(Decimal(text))), Bits(value)) << text;
    float single = static_cast<float>(value);
    // A double beyond the range of a single is no longer finite after the cast.
    if (std::isfinite(single)) {
      ASSERT_EQ(DecimalToSingle(Decimal(SingleToText(single))), single);
    }
  }
}

// 1 + 3 * 2^-64 is a tie between the mantissas ending in 01 and 02 and goes up to the even 02,
// whereas 1 + 2^-64 goes down. 1E-4952 is less than half the smallest denormal, about 1.8E-4951,
// so it becomes zero. The exponents of twelve digits do not fit 32 bits and must end in infinity
// or zero, not wrap round.
TEST(FormFloat, DecimalToExtendedRoundsToNearestEven) {
  struct Case {
    const char* text;
    const char* bytes;
  } cases[] = {
      {"0.1", "CD CC CC CC CC CC CC CC FB 3F"},
      {"1.5", "00 00 00 00 00 00 00 C0 FF 3F"},
      {"-0.5", "00 00 00 00 00 00 00 80 FE BF"},
      {"100", "00 00 00 00 00 00 00 C8 05 40"},
      {"-0", "00 00 00 00 00 00 00 00 00 80"},
      // 1 + 2^-64 lies half-way between 1 and the next extended: it goes to the even one.
      {"1.0000000000000000000542101086242752217003726400434970855712890625", "00 00 00 00 00 00 00 80 FF 3F"},
      {"1.000000000000000000162630325872825665101117920130491256713867187500", "02 00 00 00 00 00 00 80 FF 3F"},
      {"1.0000000000000000000542101086242752217003726400434970855712890626", "01 00 00 00 00 00 00 80 FF 3F"},
      {"3.6451995318824746E-4951", "01 00 00 00 00 00 00 00 00 00"},
      {"1.18973149535723176502E4932", "FF FF FF FF FF FF FF FF FE 7F"},
      {"1.2E4932", "00 00 00 00 00 00 00 80 FF 7F"},
      {"1E999999999999", "00 00 00 00 00 00 00 80 FF 7F"},
      {"1E-4952", "00 00 00 00 00 00 00 00 00 00"},
      {"1E-999999999999", "00 00 00 00 00 00 00 00 00 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DecimalToExtended(Decimal(c.text)), Bytes(c.bytes));
  }
}

TEST(FormFloat, ParseDecimalRefusesWhatIsNoNumber) {
  TDecimal decimal;
  // The point needs digits on both sides and E needs digits after it. The whole text must be used
  // up, so a trailing space is refused like a letter.
  for (const char* text : {"", "-", ".5", "1.", "1E", "1E+", "1.5x", "$10", "1 "}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseDecimal(text, decimal));
  }
}

TEST(FormFloat, DoubleAndSingleMatchTheStandardConversions) {
  std::mt19937_64 random(42);
  for (int i = 0; i < 20000; ++i) {
    // Random bit patterns cover denormals and extreme exponents as often as ordinary values.
    std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    char buffer[64];
    // The digits are the shortest that give the value back, so a slip in rounding shows at once.
    // No closing zero is written, hence the length taken from end.
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    ASSERT_EQ(Bits(DecimalToDouble(Decimal(std::string_view(buffer, static_cast<std::size_t>(end - buffer))))), Bits(value)) << buffer;
    ASSERT_EQ(Bits(ExtendedToDouble(DoubleToExtended(value))), Bits(value));

    // A 20-digit decimal lies between doubles: the rounding must agree with the library's.
    std::string digits = std::to_string(random() % 9 + 1) + std::to_string(random() % 10000000000000000000ULL);
    int exponent = static_cast<int>(random() % 700) - 350;
    std::string text = digits + "E" + std::to_string(exponent);
    double expected = 0;
    // The library leaves values beyond the range unconverted; those are checked below.
    if (std::from_chars(text.data(), text.data() + text.size(), expected).ec == std::errc()) {
      ASSERT_EQ(Bits(DecimalToDouble(Decimal(text))), Bits(expected)) << text;
    }

    float single = 0;
    // A single has a much smaller range, so the exponent is cut to -35 to 34 to keep many values
    // inside it.
    std::string shortText = digits.substr(0, 12) + "E" + std::to_string(exponent / 10);
    if (std::from_chars(shortText.data(), shortText.data() + shortText.size(), single).ec == std::errc()) {
      ASSERT_EQ(DecimalToSingle(Decimal(shortText)), single) << shortText;
    }
  }
  EXPECT_EQ(DecimalToDouble(Decimal("1E400")), std::numeric_limits<double>::infinity());
  // The smallest double is about 4.94E-324. The two texts lie on either side of half of it, so
  // their last digit decides between zero and that value.
  EXPECT_EQ(DecimalToDouble(Decimal("2.4703282292062327E-324")), 0.0);
  EXPECT_EQ(DecimalToDouble(Decimal("2.4703282292062328E-324")), std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(DecimalToSingle(Decimal("1E39")), std::numeric_limits<float>::infinity());
}

TEST(FormFloat, ExtendedToDoubleRoundsAndKeepsSpecials) {
  EXPECT_EQ(ExtendedToDouble(Bytes("CD CC CC CC CC CC CC CC FB 3F")), 0.1);
  // The range of an extended is far wider, so its extremes become infinity and zero. Below, isnan
  // and signbit are needed because a NaN equals nothing and -0.0 equals 0.0.
  EXPECT_EQ(ExtendedToDouble(Bytes("FF FF FF FF FF FF FF FF FE 7F")), std::numeric_limits<double>::infinity());
  EXPECT_EQ(ExtendedToDouble(Bytes("01 00 00 00 00 00 00 00 00 00")), 0.0);
  EXPECT_TRUE(std::isnan(ExtendedToDouble(Bytes("00 00 00 00 00 00 00 40 FF 3F"))));
  EXPECT_TRUE(std::signbit(ExtendedToDouble(Bytes("00 00 00 00 00 00 00 00 00 80"))));
  EXPECT_FALSE(IsFinite(Bytes("00 00 00 00 00 00 00 80 FF 7F")));
  EXPECT_TRUE(IsFinite(Bytes("01 00 00 00 00 00 00 00 00 00")));
}

TEST(FormFloat, SingleTextIsShortest) {
  EXPECT_EQ(SingleToText(0.1f), "0.1");
  EXPECT_EQ(SingleToText(1e-10f), "1E-10");
  // This is 2^24, a whole number, and a single gets no .0.
  EXPECT_EQ(SingleToText(16777216.0f), "16777216");
  EXPECT_EQ(SingleToText(std::numeric_limits<float>::max()), "3.4028235E38");
  EXPECT_EQ(SingleToText(-0.0f), "-0");
}

TEST(FormFloat, CurrencyIsExact) {
  EXPECT_EQ(CurrencyToText(250000000), "25000");
  EXPECT_EQ(CurrencyToText(15000), "1.5");
  EXPECT_EQ(CurrencyToText(-1), "-0.0001");
  // The lowest value has no positive counterpart in 64 bits, so plain negation before printing
  // would overflow.
  EXPECT_EQ(CurrencyToText(std::numeric_limits<std::int64_t>::min()), "-922337203685477.5808");

  // In ten-thousandths 1.23455 is 12345.5 and goes to 12346, 1.23445 is 12344.5 and goes to 12344,
  // and -0.00015 is -1.5 and goes to -2.
  struct Case {
    const char* text;
    std::int64_t value;
  } cases[] = {
      {"25000", 250000000}, {"1.5", 15000},        {"1.23455", 12346},  // ties go to even
      {"1.23445", 12344},   {"0.00005", 0},         {"0.000051", 1},     {"-0.00015", -2},
      {"1E-9", 0},          {"922337203685477.5807", std::numeric_limits<std::int64_t>::max()},
      {"-922337203685477.5808", std::numeric_limits<std::int64_t>::min()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // No case expects -42, so a result of zero shows that the value was really written.
    std::int64_t value = -42;
    ASSERT_TRUE(DecimalToCurrency(Decimal(c.text), value));
    EXPECT_EQ(value, c.value);
  }
  std::int64_t value;
  // This is 2^63 ten-thousandths, one above the maximum. With a minus sign it fits, as the last
  // case shows.
  EXPECT_FALSE(DecimalToCurrency(Decimal("922337203685477.5808"), value));
  EXPECT_FALSE(DecimalToCurrency(Decimal("1E30"), value));
}

TEST(FormFloat, VeryLongNumbersStillRoundExactly) {
  // 1 + 2^-64 is a tie that goes down to 1; any digit far beyond it tips it up.
  std::string tie = "1.0000000000000000000542101086242752217003726400434970855712890625";
  EXPECT_EQ(DecimalToExtended(Decimal(tie + std::string(20000, '0'))), Bytes("00 00 00 00 00 00 00 80 FF 3F"));
  // Dropping the digits beyond some length would lose the final 1 and leave a tie. What is dropped
  // must still count as more than nothing.
  EXPECT_EQ(DecimalToExtended(Decimal(tie + std::string(20000, '0') + "1")), Bytes("01 00 00 00 00 00 00 80 FF 3F"));
  // The threes stay below one third, but by so little that the nearest double is the same one.
  EXPECT_EQ(DecimalToDouble(Decimal("0." + std::string(200000, '3'))), 1.0 / 3);
}
