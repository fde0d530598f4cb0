#include "FormFloat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace FormFloat {

namespace {

// An unsigned integer of any size, 32-bit limbs from the lowest up, without leading zeros.
// Exact conversion between binary and decimal needs numbers up to about 16,500 bits.
class TBig {
public:
  explicit TBig(std::uint64_t Value = 0) {
    while (Value != 0) {
      FLimbs.push_back(static_cast<std::uint32_t>(Value));
      Value >>= 32;
    }
  }

  std::int64_t BitLength() const {
    if (FLimbs.empty()) return 0;
    return static_cast<std::int64_t>(FLimbs.size() - 1) * 32 + (32 - __builtin_clz(FLimbs.back()));
  }

  void MulSmall(std::uint32_t Factor, std::uint32_t Addend = 0) {
    std::uint64_t carry = Addend;
    for (std::uint32_t& limb : FLimbs) {
      std::uint64_t product = static_cast<std::uint64_t>(limb) * Factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) FLimbs.push_back(static_cast<std::uint32_t>(carry));
    Trim();
  }

  // As 5^Count * 2^Count, the fives from a table of large powers: a float's exact decimal
  // value needs powers of up to 5^17000, which step by step would cost more than the rest.
  void MulPow10(std::int64_t Count) {
    if (Count <= 0) return;
    *this = Multiply(*this, Pow5(Count));
    ShiftLeft(Count);
  }

  // A * B, stepping over the zero limbs that shifted numbers have at their low end.
  friend TBig Multiply(const TBig& A, const TBig& B) {
    TBig product;
    if (A.FLimbs.empty() || B.FLimbs.empty()) return product;
    product.FLimbs.assign(A.FLimbs.size() + B.FLimbs.size(), 0);
    for (std::size_t i = 0; i < A.FLimbs.size(); ++i) {
      if (A.FLimbs[i] == 0) continue;
      std::uint64_t carry = 0;
      for (std::size_t j = 0; j < B.FLimbs.size(); ++j) {
        std::uint64_t t = static_cast<std::uint64_t>(A.FLimbs[i]) * B.FLimbs[j] + product.FLimbs[i + j] + carry;
        product.FLimbs[i + j] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
      }
      product.FLimbs[i + B.FLimbs.size()] = static_cast<std::uint32_t>(carry);
    }
    product.Trim();
    return product;
  }

  static TBig Pow5(std::int64_t Count);

  void ShiftLeft(std::int64_t Count) {
    if (FLimbs.empty() || Count <= 0) return;
    std::size_t words = static_cast<std::size_t>(Count / 32);
    unsigned bits = static_cast<unsigned>(Count % 32);
    if (bits != 0) {
      std::uint32_t carry = 0;
      for (std::uint32_t& limb : FLimbs) {
        std::uint32_t next = limb >> (32 - bits);
        limb = (limb << bits) | carry;
        carry = next;
      }
      if (carry != 0) FLimbs.push_back(carry);
    }
    FLimbs.insert(FLimbs.begin(), words, 0);
  }

  // *this -= Other, where Other is not larger.
  void Subtract(const TBig& Other) {
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < FLimbs.size(); ++i) {
      std::int64_t difference = static_cast<std::int64_t>(FLimbs[i]) - borrow -
                                (i < Other.FLimbs.size() ? static_cast<std::int64_t>(Other.FLimbs[i]) : 0);
      borrow = difference < 0;
      FLimbs[i] = static_cast<std::uint32_t>(difference + (borrow << 32));
    }
    Trim();
  }

  friend int Compare(const TBig& A, const TBig& B) {
    if (A.FLimbs.size() != B.FLimbs.size()) return A.FLimbs.size() < B.FLimbs.size() ? -1 : 1;
    for (std::size_t i = A.FLimbs.size(); i-- > 0;)
      if (A.FLimbs[i] != B.FLimbs[i]) return A.FLimbs[i] < B.FLimbs[i] ? -1 : 1;
    return 0;
  }

private:
  friend std::uint64_t Divide(TBig Numerator, const TBig& Denominator, TBig& Remainder);
  void Trim() {
    while (!FLimbs.empty() && FLimbs.back() == 0) FLimbs.pop_back();
  }
  std::vector<std::uint32_t> FLimbs;
};

// 5^Count: a power of 5^256 from a table made once, times the rest step by step.
TBig TBig::Pow5(std::int64_t Count) {
  static constexpr std::uint32_t powers[] = {1,       5,        25,        125,        625,        3125,      15625,
                                             78125,   390625,   1953125,   9765625,    48828125,   244140625, 1220703125};
  constexpr std::int64_t Step = 256, Steps = 80;
  static const std::vector<TBig> table = [] {
    TBig step(1);
    for (std::int64_t fives = Step; fives > 0; fives -= 13) step.MulSmall(powers[std::min<std::int64_t>(fives, 13)]);
    std::vector<TBig> made{TBig(1)};
    for (std::int64_t i = 1; i < Steps; ++i) made.push_back(Multiply(made.back(), step));
    return made;
  }();
  std::int64_t index = std::min(Count / Step, Steps - 1);
  TBig rest(1);
  for (std::int64_t fives = Count - index * Step; fives > 0; fives -= 13) rest.MulSmall(powers[std::min<std::int64_t>(fives, 13)]);
  return Multiply(table[static_cast<std::size_t>(index)], rest);
}

// Numerator / Denominator, where the caller knows the quotient is below 2^64: long
// division by limbs (Knuth's algorithm D), each quotient limb estimated from the top limbs.
std::uint64_t Divide(TBig Numerator, const TBig& Denominator, TBig& Remainder) {
  if (Compare(Numerator, Denominator) < 0) {
    Remainder = std::move(Numerator);
    return 0;
  }
  const std::size_t n = Denominator.FLimbs.size();
  std::vector<std::uint32_t>& u = Numerator.FLimbs;
  std::uint64_t quotient = 0;
  if (n == 1) {
    std::uint64_t divisor = Denominator.FLimbs[0], rest = 0;
    for (std::size_t i = u.size(); i-- > 0;) {
      std::uint64_t current = (rest << 32) | u[i];
      if (i < 2) quotient |= (current / divisor) << (32 * i);
      rest = current % divisor;
    }
    Remainder = TBig(rest);
    return quotient;
  }
  // Both shifted so that the divisor's top limb has its top bit set.
  const unsigned shift = static_cast<unsigned>(__builtin_clz(Denominator.FLimbs.back()));
  TBig divisor = Denominator;
  divisor.ShiftLeft(shift);
  const std::vector<std::uint32_t>& v = divisor.FLimbs;
  const std::size_t length = u.size();
  Numerator.ShiftLeft(shift);
  u.resize(length + 1, 0);
  constexpr std::uint64_t base = std::uint64_t{1} << 32;
  for (std::size_t j = length - n + 1; j-- > 0;) {
    std::uint64_t top = (static_cast<std::uint64_t>(u[j + n]) << 32) | u[j + n - 1];
    std::uint64_t estimate = top / v[n - 1], rest = top % v[n - 1];
    while (estimate >= base || estimate * v[n - 2] > ((rest << 32) | u[j + n - 2])) {
      --estimate;
      rest += v[n - 1];
      if (rest >= base) break;
    }
    std::int64_t borrow = 0, t = 0;
    for (std::size_t i = 0; i < n; ++i) {
      std::uint64_t product = estimate * v[i];
      t = static_cast<std::int64_t>(u[i + j]) - borrow - static_cast<std::int64_t>(product & 0xFFFFFFFFu);
      u[i + j] = static_cast<std::uint32_t>(t);
      borrow = static_cast<std::int64_t>(product >> 32) - (t >> 32);
    }
    t = static_cast<std::int64_t>(u[j + n]) - borrow;
    u[j + n] = static_cast<std::uint32_t>(t);
    if (t < 0) {  // the estimate was one too large: add the divisor back
      --estimate;
      std::uint64_t carry = 0;
      for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t sum = static_cast<std::uint64_t>(u[i + j]) + v[i] + carry;
        u[i + j] = static_cast<std::uint32_t>(sum);
        carry = sum >> 32;
      }
      u[j + n] = static_cast<std::uint32_t>(u[j + n] + carry);
    }
    if (j < 2) quotient |= estimate << (32 * j);
  }
  // The remainder is in the low n limbs, still shifted.
  u.resize(n);
  if (shift != 0) {
    for (std::size_t i = 0; i < n; ++i) {
      u[i] >>= shift;
      if (i + 1 < n) u[i] |= u[i + 1] << (32 - shift);
    }
  }
  Numerator.Trim();
  Remainder = std::move(Numerator);
  return quotient;
}

// A binary float format: significant bits, the exponent of the lowest denormal bit and
// the exponent of the highest bit of the largest finite value.
struct TFormat {
  int Bits;
  std::int64_t MinExponent;
  std::int64_t MaxExponent;
  std::int64_t MaxDecade;  // 10^MaxDecade is beyond the range
  std::int64_t MinDecade;  // 10^MinDecade is below half the smallest denormal
};
constexpr TFormat ExtendedFormat{64, -16445, 16383, 4933, -4952};
constexpr TFormat DoubleFormat{53, -1074, 1023, 309, -324};
constexpr TFormat SingleFormat{24, -149, 127, 39, -46};

// Mantissa * 2^Exponent, the mantissa below 2^Bits; a denormal has the top bit clear.
struct TRounded {
  std::uint64_t Mantissa = 0;
  std::int64_t Exponent = 0;
  bool Infinite = false;
};

// The nearest value of the format to the positive Numerator / Denominator, ties to even.
TRounded RoundRational(const TBig& Numerator, const TBig& Denominator, const TFormat& Format) {
  std::int64_t magnitude = Numerator.BitLength() - Denominator.BitLength();
  // The quotient times 2^shift lies in (2^(Bits-2), 2^Bits); no further down than denormals go.
  std::int64_t shift = std::min<std::int64_t>(Format.Bits - 1 - magnitude, -Format.MinExponent);
  const std::uint64_t topBit = std::uint64_t{1} << (Format.Bits - 1);
  TBig remainder, divisor;
  auto quotientAt = [&](std::int64_t s) {
    TBig numerator = Numerator;
    divisor = Denominator;
    if (s >= 0)
      numerator.ShiftLeft(s);
    else
      divisor.ShiftLeft(-s);
    return Divide(std::move(numerator), divisor, remainder);
  };
  std::uint64_t quotient = quotientAt(shift);
  if (quotient < topBit && shift < -Format.MinExponent) quotient = quotientAt(++shift);

  remainder.ShiftLeft(1);
  int half = Compare(remainder, divisor);
  if (half > 0 || (half == 0 && (quotient & 1) != 0)) {
    ++quotient;
    if (Format.Bits == 64 ? quotient == 0 : quotient == topBit << 1) {
      quotient = topBit;
      --shift;
    }
  }
  TRounded result{quotient, -shift, false};
  if (quotient >= topBit && result.Exponent + Format.Bits - 1 > Format.MaxExponent) result.Infinite = true;
  return result;
}

// Digits * 10^Exponent as a fraction, or a verdict of zero or infinity for values far
// outside the format, so that the numbers stay small.
enum TMagnitude { mgZero, mgInfinite, mgFinite };
TMagnitude DecimalToRational(const TDecimal& Value, const TFormat& Format, TBig& Numerator, TBig& Denominator) {
  std::size_t first = Value.Digits.find_first_not_of('0');
  if (first == std::string::npos) return mgZero;
  std::size_t last = Value.Digits.find_last_not_of('0');
  std::string_view digits(Value.Digits.data() + first, last + 1 - first);
  std::int64_t exponent = Value.Exponent + static_cast<std::int64_t>(Value.Digits.size() - 1 - last);
  std::int64_t count = static_cast<std::int64_t>(digits.size());
  if (count - 1 + exponent >= Format.MaxDecade) return mgInfinite;
  if (count + exponent <= Format.MinDecade) return mgZero;
  // No value half-way between two floats has more significant digits than this, so the
  // digits after it only tell that the value lies above the kept ones: one more digit 1
  // says as much and keeps the rounding exact, and the arithmetic stays bounded.
  constexpr std::size_t MaxDigits = 12000;
  std::string kept;
  if (digits.size() > MaxDigits) {
    kept = std::string(digits.substr(0, MaxDigits)) + "1";
    exponent += static_cast<std::int64_t>(digits.size() - kept.size());
    digits = kept;
  }
  Numerator = TBig(0);
  for (std::size_t i = 0; i < digits.size(); i += 9) {
    std::uint32_t chunk = 0, scale = 1;
    for (std::size_t j = i; j < digits.size() && j < i + 9; ++j) {
      chunk = chunk * 10 + static_cast<std::uint32_t>(digits[j] - '0');
      scale *= 10;
    }
    Numerator.MulSmall(scale, chunk);
  }
  Denominator = TBig(1);
  if (exponent >= 0)
    Numerator.MulPow10(exponent);
  else
    Denominator.MulPow10(-exponent);
  return mgFinite;
}

struct TUnpacked {
  bool Negative = false;
  std::uint64_t Mantissa = 0;
  std::uint16_t Exponent = 0;  // biased, without the sign
};

TUnpacked Unpack(const TExtended& Value) {
  TUnpacked result;
  for (int i = 7; i >= 0; --i) result.Mantissa = (result.Mantissa << 8) | Value[i];
  std::uint16_t word = static_cast<std::uint16_t>(Value[8] | (Value[9] << 8));
  result.Negative = (word & 0x8000) != 0;
  result.Exponent = word & 0x7FFF;
  return result;
}

TExtended Pack(bool Negative, std::uint64_t Mantissa, unsigned Exponent) {
  TExtended result{};
  for (int i = 0; i < 8; ++i) result[i] = static_cast<std::uint8_t>(Mantissa >> (8 * i));
  unsigned word = (Exponent & 0x7FFF) | (Negative ? 0x8000u : 0u);
  result[8] = static_cast<std::uint8_t>(word);
  result[9] = static_cast<std::uint8_t>(word >> 8);
  return result;
}

constexpr std::uint64_t IntegerBit = std::uint64_t{1} << 63;

bool IsNaN(const TUnpacked& Value) {
  if (Value.Exponent == 0x7FFF) return Value.Mantissa != IntegerBit;
  return Value.Exponent != 0 && (Value.Mantissa & IntegerBit) == 0;  // an unnormal
}

double FromBits(std::uint64_t Bits) {
  double result;
  std::memcpy(&result, &Bits, sizeof result);
  return result;
}

std::uint64_t ToBits(double Value) {
  std::uint64_t bits;
  std::memcpy(&bits, &Value, sizeof bits);
  return bits;
}

// Packs a rounded value into an IEEE format of Bits significant bits (double or single).
std::uint64_t PackIeee(bool Negative, const TRounded& Rounded, const TFormat& Format, int ExponentBits) {
  int fractionBits = Format.Bits - 1;
  std::uint64_t sign = Negative ? std::uint64_t{1} << (fractionBits + ExponentBits) : 0;
  std::uint64_t maxExponent = (std::uint64_t{1} << ExponentBits) - 1;
  if (Rounded.Infinite) return sign | (maxExponent << fractionBits);
  std::uint64_t topBit = std::uint64_t{1} << fractionBits;
  if (Rounded.Mantissa < topBit) return sign | Rounded.Mantissa;  // denormal or zero
  std::uint64_t biased = static_cast<std::uint64_t>(Rounded.Exponent + fractionBits + static_cast<std::int64_t>(maxExponent >> 1));
  return sign | (biased << fractionBits) | (Rounded.Mantissa - topBit);
}

std::uint64_t DecimalToIeee(const TDecimal& Value, const TFormat& Format, int ExponentBits) {
  TBig numerator, denominator;
  TRounded rounded;
  switch (DecimalToRational(Value, Format, numerator, denominator)) {
    case mgZero: break;
    case mgInfinite: rounded.Infinite = true; break;
    case mgFinite: rounded = RoundRational(numerator, denominator, Format); break;
  }
  return PackIeee(Value.Negative, rounded, Format, ExponentBits);
}

// The first Count decimal digits of the positive Mantissa * 2^Exponent2, cut off
// rather than rounded; Decade is the power of ten of the first.
std::string LeadingDigits(std::uint64_t Mantissa, std::int64_t Exponent2, int Count, std::int64_t& Decade) {
  TBig numerator(Mantissa), denominator(1), remainder;
  if (Exponent2 >= 0)
    numerator.ShiftLeft(Exponent2);
  else
    denominator.ShiftLeft(-Exponent2);
  std::int64_t bits = 64 - __builtin_clzll(Mantissa);
  Decade = static_cast<std::int64_t>(std::floor(static_cast<double>(Exponent2 + bits - 1) * 0.30102999566398119521));
  if (Decade >= 0)
    denominator.MulPow10(Decade);
  else
    numerator.MulPow10(-Decade);
  // The estimate from the bit length can be one decade off either way.
  TBig tenfold = denominator;
  tenfold.MulSmall(10);
  if (Compare(numerator, tenfold) >= 0) {
    denominator = std::move(tenfold);
    ++Decade;
  } else if (Compare(numerator, denominator) < 0) {
    numerator.MulSmall(10);
    --Decade;
  }
  // The first digit, then nine at a time.
  std::string digits(1, static_cast<char>('0' + Divide(std::move(numerator), denominator, remainder)));
  while (digits.size() < static_cast<std::size_t>(Count)) {
    numerator = std::move(remainder);
    numerator.MulSmall(1000000000);
    std::uint64_t nine = Divide(std::move(numerator), denominator, remainder);
    char text[10];
    for (int i = 8; i >= 0; --i, nine /= 10) text[i] = static_cast<char>('0' + nine % 10);
    digits.append(text, 9);
  }
  digits.resize(static_cast<std::size_t>(Count));
  return digits;
}

// The first Count of Digits rounded half away from zero (by the digit after them),
// trailing zeros dropped.
std::string RoundedDigits(const std::string& Digits, std::size_t Count, std::int64_t& Decade) {
  std::string rounded = Digits.substr(0, Count);
  if (Digits[Count] >= '5') {
    std::size_t i = Count;
    while (i > 0 && rounded[i - 1] == '9') rounded[--i] = '0';
    if (i == 0) {
      rounded.insert(0, 1, '1');
      ++Decade;
    } else {
      ++rounded[i - 1];
    }
  }
  rounded.erase(rounded.find_last_not_of('0') + 1);
  return rounded;
}

// Digits with the first one at 10^Decade, in fixed notation where that stays short.
std::string GeneralText(bool Negative, const std::string& Digits, std::int64_t Decade, bool KeepPoint) {
  std::string text = Negative ? "-" : "";
  if (Decade < -4 || Decade >= 15) {
    text += Digits[0];
    if (Digits.size() > 1) text += "." + Digits.substr(1);
    text += "E" + std::to_string(Decade);
  } else if (Decade < 0) {
    text += "0." + std::string(static_cast<std::size_t>(-Decade - 1), '0') + Digits;
  } else {
    std::size_t whole = static_cast<std::size_t>(Decade + 1);
    if (Digits.size() > whole)
      text += Digits.substr(0, whole) + "." + Digits.substr(whole);
    else
      text += Digits + std::string(whole - Digits.size(), '0') + (KeepPoint ? ".0" : "");
  }
  return text;
}

}  // namespace

bool ParseDecimal(std::string_view Text, TDecimal& Result) {
  Result = TDecimal{};
  std::size_t i = 0;
  auto digitAt = [&](std::size_t k) { return k < Text.size() && Text[k] >= '0' && Text[k] <= '9'; };
  if (i < Text.size() && (Text[i] == '-' || Text[i] == '+')) Result.Negative = Text[i++] == '-';
  if (!digitAt(i)) return false;
  while (digitAt(i)) Result.Digits += Text[i++];
  if (i < Text.size() && Text[i] == '.') {
    if (!digitAt(++i)) return false;
    while (digitAt(i)) {
      Result.Digits += Text[i++];
      --Result.Exponent;
    }
  }
  if (i < Text.size() && (Text[i] == 'E' || Text[i] == 'e')) {
    ++i;
    bool negative = false;
    if (i < Text.size() && (Text[i] == '-' || Text[i] == '+')) negative = Text[i++] == '-';
    if (!digitAt(i)) return false;
    std::int64_t exponent = 0;
    while (digitAt(i)) {
      // Far beyond any range: keep counting digits but stop growing.
      if (exponent < (std::int64_t{1} << 40)) exponent = exponent * 10 + (Text[i] - '0');
      ++i;
    }
    Result.Exponent += negative ? -exponent : exponent;
  }
  return i == Text.size();
}

TExtended DecimalToExtended(const TDecimal& Value) {
  TBig numerator, denominator;
  switch (DecimalToRational(Value, ExtendedFormat, numerator, denominator)) {
    case mgZero: return Pack(Value.Negative, 0, 0);
    case mgInfinite: return Pack(Value.Negative, IntegerBit, 0x7FFF);
    case mgFinite: break;
  }
  TRounded rounded = RoundRational(numerator, denominator, ExtendedFormat);
  if (rounded.Infinite) return Pack(Value.Negative, IntegerBit, 0x7FFF);
  if (rounded.Mantissa < IntegerBit) return Pack(Value.Negative, rounded.Mantissa, 0);
  return Pack(Value.Negative, rounded.Mantissa, static_cast<unsigned>(rounded.Exponent + 63 + 16383));
}

double DecimalToDouble(const TDecimal& Value) {
  return FromBits(DecimalToIeee(Value, DoubleFormat, 11));
}

float DecimalToSingle(const TDecimal& Value) {
  std::uint32_t bits = static_cast<std::uint32_t>(DecimalToIeee(Value, SingleFormat, 8));
  float result;
  std::memcpy(&result, &bits, sizeof result);
  return result;
}

TExtended DoubleToExtended(double Value) {
  std::uint64_t bits = ToBits(Value);
  bool negative = (bits >> 63) != 0;
  unsigned exponent = static_cast<unsigned>((bits >> 52) & 0x7FF);
  std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (exponent == 0x7FF) return Pack(negative, IntegerBit | (fraction << 11), 0x7FFF);
  if (exponent == 0) {
    if (fraction == 0) return Pack(negative, 0, 0);
    int length = 64 - __builtin_clzll(fraction);
    return Pack(negative, fraction << (64 - length), static_cast<unsigned>(15308 + length));
  }
  return Pack(negative, (IntegerBit | (fraction << 11)), exponent - 1023 + 16383);
}

double ExtendedToDouble(const TExtended& Value) {
  TUnpacked unpacked = Unpack(Value);
  std::uint64_t sign = unpacked.Negative ? std::uint64_t{1} << 63 : 0;
  if (IsNaN(unpacked))
    return FromBits(sign | (std::uint64_t{0x7FF} << 52) | (std::uint64_t{1} << 51) | ((unpacked.Mantissa >> 11) & ((std::uint64_t{1} << 52) - 1)));
  if (unpacked.Exponent == 0x7FFF) return FromBits(sign | (std::uint64_t{0x7FF} << 52));
  if (unpacked.Mantissa == 0) return FromBits(sign);
  std::int64_t exponent2 = unpacked.Exponent == 0 ? -16445 : unpacked.Exponent - 16383 - 63;
  TBig numerator(unpacked.Mantissa), denominator(1);
  if (exponent2 >= 0)
    numerator.ShiftLeft(exponent2);
  else
    denominator.ShiftLeft(-exponent2);
  TRounded rounded = RoundRational(numerator, denominator, DoubleFormat);
  return FromBits(PackIeee(unpacked.Negative, rounded, DoubleFormat, 11));
}

bool IsFinite(const TExtended& Value) {
  TUnpacked unpacked = Unpack(Value);
  return unpacked.Exponent != 0x7FFF && !IsNaN(unpacked);
}

std::string ExtendedToText(const TExtended& Value, bool KeepPoint) {
  TUnpacked unpacked = Unpack(Value);
  if (IsNaN(unpacked)) return "Nan";
  if (unpacked.Exponent == 0x7FFF) return unpacked.Negative ? "-Inf" : "+Inf";
  if (unpacked.Mantissa == 0) return GeneralText(unpacked.Negative, "0", 0, KeepPoint);
  std::int64_t exponent2 = unpacked.Exponent == 0 ? -16445 : unpacked.Exponent - 16383 - 63;
  std::int64_t decade;
  std::string digits = LeadingDigits(unpacked.Mantissa, exponent2, 22, decade);
  auto rounded = [&](std::size_t Count, std::int64_t& First) {
    First = decade;
    return RoundedDigits(digits, Count, First);
  };
  auto readsBack = [&](std::size_t Count) {
    std::int64_t first;
    std::string kept = rounded(Count, first);
    return DecimalToExtended({unpacked.Negative, kept, first - static_cast<std::int64_t>(kept.size()) + 1}) == Value;
  };
  // Fifteen digits, as the designer writes, where they bring the same ten bytes back;
  // otherwise the fewest that do, and 21 always do. More digits never come farther from
  // the value, so the fewest can be searched for.
  std::size_t count = 15;
  if (!readsBack(count)) {
    std::size_t low = 16, high = 21;
    while (low < high) {
      std::size_t middle = (low + high) / 2;
      if (readsBack(middle))
        high = middle;
      else
        low = middle + 1;
    }
    count = high;
  }
  std::int64_t first;
  std::string kept = rounded(count, first);
  return GeneralText(unpacked.Negative, kept, first, KeepPoint);
}

namespace {

// The fewest digits that read back as the same float or double.
template <typename TFloat>
std::string ShortestText(TFloat Value, bool KeepPoint) {
  if (std::isnan(Value)) return "Nan";
  if (std::isinf(Value)) return Value < 0 ? "-Inf" : "+Inf";
  if (Value == 0) return GeneralText(std::signbit(Value), "0", 0, KeepPoint);
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, Value, std::chars_format::scientific);
  (void)error;  // 64 characters always hold a double
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  bool negative = text[0] == '-';
  if (negative) text.remove_prefix(1);
  std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e))
    if (c != '.') digits += c;
  digits.erase(digits.find_last_not_of('0') + 1);
  std::int64_t decade = 0;
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), decade);
  return GeneralText(negative, digits, decade, KeepPoint);
}

}  // namespace

std::string DoubleToText(double Value, bool KeepPoint) { return ShortestText(Value, KeepPoint); }

std::string SingleToText(float Value) { return ShortestText(Value, false); }

std::string CurrencyToText(std::int64_t TenThousandths) {
  std::uint64_t magnitude = TenThousandths < 0 ? 0 - static_cast<std::uint64_t>(TenThousandths)
                                               : static_cast<std::uint64_t>(TenThousandths);
  std::string text = (TenThousandths < 0 ? "-" : "") + std::to_string(magnitude / 10000);
  std::string fraction = std::to_string(magnitude % 10000 + 10000).substr(1);
  fraction.erase(fraction.find_last_not_of('0') + 1);
  if (!fraction.empty()) text += "." + fraction;
  return text;
}

bool DecimalToCurrency(const TDecimal& Value, std::int64_t& TenThousandths) {
  std::size_t first = Value.Digits.find_first_not_of('0');
  if (first == std::string::npos) {
    TenThousandths = 0;
    return true;
  }
  std::string_view digits(Value.Digits.data() + first, Value.Digits.size() - first);
  std::int64_t shift = Value.Exponent + 4;
  std::int64_t kept = static_cast<std::int64_t>(digits.size()) + shift;  // digits left of the point
  if (kept > 20) return false;
  std::uint64_t magnitude = 0;
  for (std::int64_t i = 0; i < kept; ++i) {
    unsigned digit = i < static_cast<std::int64_t>(digits.size()) ? static_cast<unsigned>(digits[static_cast<std::size_t>(i)] - '0') : 0;
    if (__builtin_mul_overflow(magnitude, 10, &magnitude) || __builtin_add_overflow(magnitude, digit, &magnitude)) return false;
  }
  if (kept < static_cast<std::int64_t>(digits.size())) {
    std::size_t from = static_cast<std::size_t>(std::max<std::int64_t>(kept, 0));
    bool before = kept >= 0;  // the first dropped digit is digits[from] only when nothing is missing before it
    char firstDropped = before ? digits[from] : '0';
    bool restNonZero = digits.find_first_not_of('0', before ? from + 1 : from) != std::string_view::npos;
    if (firstDropped > '5' || (firstDropped == '5' && (restNonZero || (magnitude & 1) != 0)))
      if (__builtin_add_overflow(magnitude, 1, &magnitude)) return false;
  }
  std::uint64_t limit = Value.Negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  if (magnitude > limit) return false;
  TenThousandths = Value.Negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

}  // namespace FormFloat
