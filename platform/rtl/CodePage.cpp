/*
 * Converts text one character at a time, with the code point as the common middle: one set of
 * helpers takes a character out of an encoding and another puts it into the next. NextChar and
 * AppendChar ask for the system's code page at each call, and most public conversions are loops
 * over them or over DecodeUtf8. Where a character has no counterpart, the Try functions stop and
 * return false, while the functions for showing text put a replacement in its place. Console
 * output goes through UTF-8 to iconv, for a character set that is looked up once and kept.
 */
#include "CodePage.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>

#include "SysUtils.h"
#include "System.h"

namespace CodePage {

namespace {

constexpr char32_t Replacement = 0xFFFD;

// A UTF-8 sequence at At: the character and its length, or 0 where none starts there
// (overlong forms, surrogates and what lies beyond U+10FFFF start none).
std::size_t DecodeUtf8(std::string_view Text, std::size_t At, char32_t& Char) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(Text[At + i]); };
  unsigned char c = byte(0);
  if (c < 0x80) {
    Char = c;
    return 1;
  }
  // The lead byte alone gives the length; a continuation byte (0x80 to 0xBF) or one from 0xF8 up
  // gives 0. The size is checked against what remains, so the loop below cannot read past the end.
  std::size_t length = c >= 0xF8 ? 0 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  if (length == 0 || Text.size() - At < length) return 0;
  // The mask keeps the lead byte's own bits: 0x1F for two bytes, 0x0F for three, 0x07 for four. So
  // C5 81 gives 5, then 5 << 6 | 1 = U+0141.
  char32_t code = c & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i) & 0x3F);
  }
  // Indexed by length: the smallest code that needs so many bytes. C0 80 decodes to 0, which is
  // below 0x80, and so is refused as overlong.
  static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  Char = code;
  return length;
}

// Encodes whatever it is given, a surrogate too, so callers must sort those out first, as
// AppendChar and WideToUtf8 do.
void AppendUtf8(std::string& Out, char32_t Char) {
  if (Char < 0x80) {
    Out += static_cast<char>(Char);
  } else if (Char < 0x800) {
    Out += static_cast<char>(0xC0 | Char >> 6);
    Out += static_cast<char>(0x80 | (Char & 0x3F));
  } else if (Char < 0x10000) {
    Out += static_cast<char>(0xE0 | Char >> 12);
    Out += static_cast<char>(0x80 | (Char >> 6 & 0x3F));
    Out += static_cast<char>(0x80 | (Char & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | Char >> 18);
    Out += static_cast<char>(0x80 | (Char >> 12 & 0x3F));
    Out += static_cast<char>(0x80 | (Char >> 6 & 0x3F));
    Out += static_cast<char>(0x80 | (Char & 0x3F));
  }
}

// Beyond U+FFFF a character takes two units: U+1F600 less 0x10000 is 0xF600, whose upper ten bits
// make D83D and lower ten DE00.
void AppendWide(std::u16string& Out, char32_t Char) {
  if (Char >= 0x10000) {
    Out += static_cast<char16_t>(0xD800 + ((Char - 0x10000) >> 10));
    Out += static_cast<char16_t>(0xDC00 + ((Char - 0x10000) & 0x3FF));
  } else {
    Out += static_cast<char16_t>(Char);
  }
}

// The character of UTF-16 at At, moving At past it; a lone surrogate is returned as it is.
char32_t NextWide(std::u16string_view Wide, std::size_t& At) {
  char32_t c = Wide[At++];
  // The second unit is taken only when it completes a pair. A high surrogate at the end or before
  // an ordinary character comes back alone, and the next call starts at the unit after it.
  if (c >= 0xD800 && c <= 0xDBFF && At < Wide.size() && Wide[At] >= 0xDC00 && Wide[At] <= 0xDFFF)
    c = 0x10000 + ((c - 0xD800) << 10) + (Wide[At++] - 0xDC00);
  return c;
}

bool IsSurrogate(char32_t Char) { return Char >= 0xD800 && Char <= 0xDFFF; }

}  // namespace

bool IsUtf8() { return System::DefaultSystemCodePage() == System::CP_UTF8; }

std::string_view Name() { return IsUtf8() ? "UTF-8" : "Windows-1252"; }

// Text must have a byte at At, which is not checked here. At moves by at least one byte on every
// path, valid or not, and that is what ends the callers' loops.
char32_t NextChar(std::string_view Text, std::size_t& At, bool& Valid) {
  if (!IsUtf8()) {
    auto byte = static_cast<unsigned char>(Text[At++]);
    char32_t c = SysUtils::AnsiCharToUnicode(byte);
    // An undefined byte is known by its failed round trip: it reads as a C1 control, which does
    // not map back to the byte.
    Valid = SysUtils::UnicodeToAnsiChar(c) == byte;
    return c;
  }
  char32_t c;
  std::size_t length = DecodeUtf8(Text, At, c);
  Valid = length != 0;
  At += Valid ? length : 1;
  return Valid ? c : Replacement;
}

// Text is unchanged when this returns false. The surrogate test has to come before AppendUtf8,
// which would encode one without complaint.
bool AppendChar(std::string& Text, char32_t Char) {
  if (IsSurrogate(Char) || Char > 0x10FFFF) return false;
  if (IsUtf8()) {
    AppendUtf8(Text, Char);
    return true;
  }
  int byte = SysUtils::UnicodeToAnsiChar(Char);
  if (byte < 0) return false;
  Text += static_cast<char>(byte);
  return true;
}

bool IsValidText(std::string_view Text) {
  bool valid = true;
  // Stops at the first byte that is no character; empty text is valid.
  for (std::size_t at = 0; at < Text.size() && valid;) NextChar(Text, at, valid);
  return valid;
}

std::size_t CharacterCount(std::string_view Text) {
  if (!IsUtf8()) return Text.size();
  std::size_t count = 0;
  bool valid;
  for (std::size_t at = 0; at < Text.size(); ++count) NextChar(Text, at, valid);
  return count;
}

std::size_t WholeCharacters(std::string_view Text, std::size_t Limit) {
  if (Text.size() <= Limit) return Text.size();
  std::size_t end = 0;
  bool valid;
  // The end moves only after a whole character has fitted. In UTF-8, "aé" is three bytes: with a
  // limit of 2, "a" ends at 1 and "é" at 3, so the result is 1.
  for (std::size_t at = 0; at < Text.size();) {
    NextChar(Text, at, valid);
    if (at > Limit) break;
    end = at;
  }
  return end;
}

std::u16string TextToWide(std::string_view Text) {
  std::u16string wide;
  // An upper bound: no UTF-8 sequence gives more UTF-16 units than it has bytes (four bytes make
  // two units).
  wide.reserve(Text.size());
  bool valid;
  for (std::size_t at = 0; at < Text.size();) AppendWide(wide, NextChar(Text, at, valid));
  return wide;
}

bool TryWideToText(std::u16string_view Wide, std::string& Text, char32_t* Missing) {
  Text.clear();
  Text.reserve(Wide.size());
  for (std::size_t at = 0; at < Wide.size();) {
    char32_t c = NextWide(Wide, at);
    // A lone surrogate fails here in either code page, so Missing may hold one.
    if (!AppendChar(Text, c)) {
      if (Missing) *Missing = c;
      return false;
    }
  }
  return true;
}

bool TryUtf8ToText(std::string_view Utf8, std::string& Text) {
  // Cleared before Utf8 is read, so Utf8 must not be a view of Text.
  Text.clear();
  if (IsUtf8()) {
    if (!IsValidText(Utf8)) return false;
    Text = Utf8;
    return true;
  }
  Text.reserve(Utf8.size());
  for (std::size_t at = 0; at < Utf8.size();) {
    char32_t c;
    // Decoded directly and not through NextChar, because this input is UTF-8 whatever the code
    // page is.
    std::size_t length = DecodeUtf8(Utf8, at, c);
    if (length == 0 || !AppendChar(Text, c)) return false;
    at += length;
  }
  return true;
}

bool TryTextToUtf8(std::string_view Text, std::string& Utf8) {
  Utf8.clear();
  Utf8.reserve(Text.size());
  bool valid = true;
  for (std::size_t at = 0; at < Text.size();) {
    char32_t c = NextChar(Text, at, valid);
    if (!valid) return false;
    AppendUtf8(Utf8, c);
  }
  return true;
}

std::u16string Utf8ToWide(std::string_view Utf8) {
  std::u16string wide;
  wide.reserve(Utf8.size());
  for (std::size_t at = 0; at < Utf8.size();) {
    char32_t c;
    std::size_t length = DecodeUtf8(Utf8, at, c);
    AppendWide(wide, length ? c : Replacement);
    at += length ? length : 1;
  }
  return wide;
}

std::string Utf8ToDisplayText(std::string_view Utf8) {
  std::string text;
  text.reserve(Utf8.size());
  for (std::size_t at = 0; at < Utf8.size();) {
    char32_t c;
    std::size_t length = DecodeUtf8(Utf8, at, c);
    // Each bad byte gives one "?", but a character that the code page lacks gives a single one for
    // its whole sequence.
    if (length == 0 || !AppendChar(text, c)) text += '?';
    at += length ? length : 1;
  }
  return text;
}

std::string WideToUtf8(std::u16string_view Wide) {
  std::string utf8;
  utf8.reserve(Wide.size());
  for (std::size_t at = 0; at < Wide.size();) {
    char32_t c = NextWide(Wide, at);
    AppendUtf8(utf8, IsSurrogate(c) ? Replacement : c);
  }
  return utf8;
}

std::string AnsiToText(std::string_view Ansi) {
  if (!IsUtf8()) return std::string(Ansi);
  std::string text;
  text.reserve(Ansi.size());
  for (char c : Ansi) AppendUtf8(text, SysUtils::AnsiCharToUnicode(static_cast<unsigned char>(c)));
  return text;
}

bool TryTextToAnsi(std::string_view Text, std::string& Ansi) {
  // The text is already in the form file's encoding, so it is taken unchecked and this cannot
  // fail.
  if (!IsUtf8()) {
    Ansi = Text;
    return true;
  }
  Ansi.clear();
  Ansi.reserve(Text.size());
  for (std::size_t at = 0; at < Text.size();) {
    char32_t c;
    std::size_t length = DecodeUtf8(Text, at, c);
    if (length == 0) return false;
    at += length;
    // Negative where Windows-1252 lacks the character, as for U+0141; the form writer then falls
    // back to a wide string.
    int byte = SysUtils::UnicodeToAnsiChar(c);
    // The C1 controls that stand for the five undefined bytes go back to them.
    if (byte < 0 && c >= 0x80 && c < 0xA0 && SysUtils::AnsiCharToUnicode(static_cast<unsigned char>(c)) == c)
      byte = static_cast<int>(c);
    if (byte < 0) return false;
    Ansi += static_cast<char>(byte);
  }
  return true;
}

std::string CharacterName(char32_t Char) {
  // At least four digits: U+E9 becomes "U+00E9", while 1F600 keeps its five.
  std::string digits = SysUtils::UpperCase(SysUtils::Format("%x", {std::int64_t{Char}}));
  while (digits.size() < 4) digits.insert(digits.begin(), '0');
  return "U+" + digits;
}

namespace {

// The character set of the user's locale (LC_ALL, LC_CTYPE, LANG), empty for UTF-8, read
// once and without changing the program's own locale.
const std::string& ConsoleCharset() {
  static const std::string charset = [] {
    std::string name;
    if (locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
      // Copied into name before the locale is freed, since the returned text may go with it.
      name = nl_langinfo_l(CODESET, locale);
      freelocale(locale);
    } else {
      // A locale that is not installed still says what it wants.
      for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* value = std::getenv(variable); value && *value) {
          std::string lower = SysUtils::LowerCase(value);
          name = lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos ? "UTF-8" : "";
          break;
        }
    }
    // The C locale names only ASCII, which nothing beyond it fits: UTF-8, as terminals are.
    std::string upper = SysUtils::UpperCase(name);
    // ANSI_X3.4-1968 is how glibc names ASCII. The empty result makes TextToCharset open no
    // converter.
    if (upper.empty() || upper == "UTF-8" || upper == "UTF8" || upper == "ANSI_X3.4-1968" || upper == "ASCII")
      return std::string();
    return name;
  }();
  return charset;
}

void AppendEscaped(std::string& Out, unsigned char Byte) {
  static constexpr char digits[] = "0123456789ABCDEF";
  Out += "\\x";
  Out += digits[Byte >> 4];
  Out += digits[Byte & 15];
}

}  // namespace

std::string TextToConsole(std::string_view Text) { return TextToCharset(Text, ConsoleCharset()); }

std::string TextToCharset(std::string_view Text, const std::string& Charset) {
  const std::string& charset = Charset;
  iconv_t converter = reinterpret_cast<iconv_t>(-1);
  // TRANSLIT lets iconv choose a similar character before it gives up. The value -1 stands both
  // for a failed open and for no converter wanted.
  if (!charset.empty()) converter = iconv_open((charset + "//TRANSLIT").c_str(), "UTF-8");
  std::string out;
  out.reserve(Text.size());
  bool valid;
  for (std::size_t at = 0; at < Text.size();) {
    std::size_t start = at;
    char32_t c = NextChar(Text, at, valid);
    // NextChar has already moved past the bad byte, so the bytes from start to at are the ones to
    // escape.
    if (!valid) {
      for (std::size_t i = start; i < at; ++i) AppendEscaped(out, static_cast<unsigned char>(Text[i]));
      continue;
    }
    std::string utf8;
    AppendUtf8(utf8, c);
    if (converter == reinterpret_cast<iconv_t>(-1) || c < 0x80) {
      // Without a converter for the locale's set (one iconv does not know), UTF-8.
      out += utf8;
      continue;
    }
    char converted[16];
    char* in = utf8.data();
    std::size_t inLeft = utf8.size();
    char* to = converted;
    std::size_t toLeft = sizeof converted;
    // One character is converted at a time, so a failure costs only that character. A result too
    // long for the buffer counts as a failure too.
    if (iconv(converter, &in, &inLeft, &to, &toLeft) == static_cast<std::size_t>(-1) || inLeft != 0) {
      // Puts the converter back in its initial state, so that a failed character does not affect
      // the next.
      iconv(converter, nullptr, nullptr, nullptr, nullptr);
      out += '?';
    } else {
      out.append(converted, static_cast<std::size_t>(to - converted));
    }
  }
  if (converter != reinterpret_cast<iconv_t>(-1)) iconv_close(converter);
  return out;
}

bool ReadCodePageOption(std::string_view Argument) {
  constexpr std::string_view option = "--codepage=";
  // An argument shorter than the option merely compares unequal, as substr cuts at the end.
  if (Argument.substr(0, option.size()) != option) return false;
  std::string value = SysUtils::LowerCase(Argument.substr(option.size()));
  if (value == "utf-8" || value == "utf8" || value == "65001")
    System::SetDefaultSystemCodePage(System::CP_UTF8);
  else if (value == "1252" || value == "windows-1252" || value == "cp1252")
    System::SetDefaultSystemCodePage(1252);
  else
    return false;
  return true;
}

}  // namespace CodePage
