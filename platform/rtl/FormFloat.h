// The floating-point numbers of form files: the 10-byte extended float, single, double,
// currency and date values, their exact conversions to and from decimal text, and the
// short decimal form the form text is written in. Does its own arithmetic, so that the
// results are the same on every machine whatever its long double is.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace FormFloat {

// The ten bytes as stored: a 64-bit mantissa with an explicit integer bit, then a
// 16-bit word of sign and exponent biased by 16383; little-endian.
using TExtended = std::array<std::uint8_t, 10>;

// A decimal number as text gives it: Digits (ASCII, any leading zeros) times 10^Exponent.
struct TDecimal {
  bool Negative = false;
  std::string Digits;
  std::int64_t Exponent = 0;
};

// Reads a decimal number: digits, an optional fraction and an optional exponent
// ("12", "-1.5", "2.5E-3"). Returns false for anything else.
bool ParseDecimal(std::string_view Text, TDecimal& Result);

// The nearest value of each type, ties to even; beyond the range infinity, below it zero.
TExtended DecimalToExtended(const TDecimal& Value);
double DecimalToDouble(const TDecimal& Value);
float DecimalToSingle(const TDecimal& Value);

// Exact: every double is an extended.
TExtended DoubleToExtended(double Value);
// Rounded to the nearest double; NaNs stay NaN, unnormals become NaN.
double ExtendedToDouble(const TExtended& Value);

bool IsFinite(const TExtended& Value);

// The decimal form of the text: the fewest significant digits that read back as the same
// value, which is the designer's fifteen or fewer for all but the values that need more
// (up to 21 for an extended, 17 for a double, 9 for a single); an exponent only below 1E-4
// or from 1E15 on ("1.5", "0.1", "1E-5", "1.5E20"). A whole number in fixed notation keeps
// ".0" when KeepPoint is set, so that it reads back as a float. Infinities are "+Inf" and
// "-Inf", NaNs "Nan".
std::string ExtendedToText(const TExtended& Value, bool KeepPoint);
std::string DoubleToText(double Value, bool KeepPoint);
std::string SingleToText(float Value);
// A count of ten-thousandths as a decimal with the trailing zeros of its fraction dropped.
std::string CurrencyToText(std::int64_t TenThousandths);
// Rounded half to even to ten-thousandths; false beyond the 64-bit range.
bool DecimalToCurrency(const TDecimal& Value, std::int64_t& TenThousandths);

}  // namespace FormFloat
