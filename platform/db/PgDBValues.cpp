// PostgreSQL: values between the server's text and the engine's values, both ways.
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "PgDBInternal.h"

namespace PgDB {

using DBEngine::TSQLValue;

std::string NumberText(std::int64_t Value) {
  char text[24];
  auto [end, error] = std::to_chars(text, text + sizeof text, Value);
  return std::string(text, end);
}

std::string FloatText(double Value) {
  if (std::isnan(Value)) return "NaN";
  if (std::isinf(Value)) return Value > 0 ? "Infinity" : "-Infinity";
  char text[32];
  auto [end, error] = std::to_chars(text, text + sizeof text, Value);
  return std::string(text, end);
}

namespace {

// A bytea in the server's hex output ("\x4142"); anything else is handed over as it came.
std::string DecodeBytea(std::string_view Text) {
  if (Text.size() % 2 != 0 || !Text.starts_with("\\x")) return std::string(Text);
  std::string bytes;
  bytes.resize(Text.size() / 2 - 1);
  for (std::size_t i = 2, o = 0; i < Text.size(); i += 2, ++o) {
    int high = SysUtils::HexDigit(Text[i]), low = SysUtils::HexDigit(Text[i + 1]);
    if (high < 0 || low < 0) return std::string(Text);
    bytes[o] = static_cast<char>(high << 4 | low);
  }
  return bytes;
}

// A numeric as a double where that keeps every digit (at most 15 significant ones),
// otherwise as the text the server wrote, which the field then shows read-only.
TSQLValue NumericValue(std::string_view Text) {
  std::string_view digits = Text;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
  std::size_t point = digits.find('.');
  if (point != std::string_view::npos)
    while (digits.size() > point + 1 && digits.back() == '0') digits.remove_suffix(1);
  int significant = 0;
  bool leading = true;
  for (char c : digits) {
    if (c == '.') continue;
    if (c < '0' || c > '9') {
      significant = 99;  // NaN, Infinity, an exponent: the text decides below
      break;
    }
    if (c != '0') leading = false;
    if (!leading) ++significant;
  }
  double value = 0;
  if (significant > 15) {
    if (Text == "NaN" || Text == "Infinity" || Text == "-Infinity") return TSQLValue::Real(std::strtod(Text.data(), nullptr));
    return TSQLValue::Text(std::string(Text));
  }
  auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
  if (error != std::errc() || end != Text.data() + Text.size()) return TSQLValue::Text(std::string(Text));
  return TSQLValue::Real(value);
}

}  // namespace

TSQLValue ValueOf(Oid Type, std::string_view Text, bool Utf8) {
  std::string_view text = Text;
  switch (Type) {
    case BoolOid: return TSQLValue::Int(text == "t" ? 1 : 0);
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
    case OidOid: {
      std::int64_t value = 0;
      auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (error == std::errc() && end == text.data() + text.size()) return TSQLValue::Int(value);
      return TSQLValue::Text(std::string(text));
    }
    case Float4Oid:
    case Float8Oid: {
      double value = 0;
      auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (error == std::errc() && end == text.data() + text.size()) return TSQLValue::Real(value);
      return TSQLValue::Text(std::string(text));
    }
    case NumericOid: return NumericValue(text);
    case ByteaOid: return TSQLValue::Blob(DecodeBytea(text));
    case TimestampTzOid: {
      // The moment in the session's time zone, as a time without zone: written back, the
      // server reads it in the same zone.
      std::size_t zone = text.find_last_of("+-");
      if (zone != std::string_view::npos && zone > 10 && !text.ends_with(" BC")) text = text.substr(0, zone);
      return TSQLValue::Text(std::string(text));
    }
    default: {
      if (Utf8) return TSQLValue::Text(std::string(text));
      std::string utf8;
      // Bytes the code page leaves undefined (a database in SQL_ASCII) are handed over as
      // they are: the field shows them read-only.
      if (!DBEngine::TryAnsiToUtf8(text, utf8)) return TSQLValue::Blob(std::string(text));
      return TSQLValue::Text(std::move(utf8));
    }
  }
}

std::string ParamText(const TSQLValue& Value, bool Utf8) {
  switch (Value.Type) {
    case DBEngine::stInteger: return NumberText(Value.Integer);
    case DBEngine::stFloat: return FloatText(Value.Float);
    case DBEngine::stText: {
      std::string ansi;
      if (Utf8 || !DBEngine::TryUtf8ToAnsi(Value.Bytes, ansi)) return Value.Bytes;
      return ansi;
    }
    case DBEngine::stNull:
    case DBEngine::stBlob: break;
  }
  return {};
}

}  // namespace PgDB
