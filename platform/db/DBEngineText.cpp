// Text between the system's Windows-1252 and the engines' UTF-8.
#include "DBEngine.h"

namespace DBEngine {

using DB::EDatabaseError;

bool TryUtf8ToAnsi(std::string_view Utf8, std::string& Ansi) {
  Ansi.clear();
  Ansi.reserve(Utf8.size());
  const auto* p = reinterpret_cast<const unsigned char*>(Utf8.data());
  const auto* end = p + Utf8.size();
  while (p < end) {
    unsigned char c = *p;
    if (c < 0x80) {
      Ansi += static_cast<char>(c);
      ++p;
      continue;
    }
    int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (length == 0 || end - p < length) return false;
    char32_t code = c & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      code = code << 6 | (p[i] & 0x3F);
    }
    static const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    int byte = SysUtils::UnicodeToAnsiChar(code);
    if (byte < 0) return false;
    Ansi += static_cast<char>(byte);
    p += length;
  }
  return true;
}

bool TryAnsiToUtf8(std::string_view Ansi, std::string& Utf8) {
  Utf8.clear();
  Utf8.reserve(Ansi.size());
  for (char ch : Ansi) {
    auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x80) {
      Utf8 += ch;
      continue;
    }
    char32_t code = SysUtils::AnsiCharToUnicode(byte);
    // The five undefined bytes read as control characters that map back to nothing.
    if (SysUtils::UnicodeToAnsiChar(code) != byte) return false;
    if (code < 0x800) {
      Utf8 += static_cast<char>(0xC0 | code >> 6);
    } else {
      Utf8 += static_cast<char>(0xE0 | code >> 12);
      Utf8 += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    }
    Utf8 += static_cast<char>(0x80 | (code & 0x3F));
  }
  return true;
}

std::string AnsiToUtf8(std::string_view Ansi, std::string_view What, std::string_view Tail) {
  std::string utf8;
  if (!TryAnsiToUtf8(Ansi, utf8))
    throw EDatabaseError(SysUtils::Format("%s holds a byte that has no character in Windows-1252%s", {What, Tail}));
  return utf8;
}

}  // namespace DBEngine
