/*
 * Formats text, compares it ignoring case, converts Windows-1252 characters, splits file names,
 * and reads and appends little-endian numbers. The comparisons share one loop that takes the
 * folding function as a template parameter, except for UTF-8 text, which is decoded character by
 * character; CodePage decides which of the two AnsiCompareText uses. Multi-byte numbers are read
 * through GetLittleEndian, which checks the range, and TLittleEndianReader adds a position that
 * moves only after a successful read. Bad input raises an exception: EConvertError for a format,
 * ERangeError for a read past the end.
 */
#include "SysUtils.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <vector>

#include "CodePage.h"

namespace SysUtils {

void RaiseIntOverflow() { throw EIntOverflow(); }

namespace {

[[noreturn]] void RaiseFormatError(std::string_view AFormat) {
  throw EConvertError("Format '" + std::string(AFormat) + "' invalid or incompatible with argument");
}

// 24 characters hold any 64-bit value in the bases used here (20 digits in decimal, 16 in
// hexadecimal), so the error code needs no check. Hexadecimal letters come out in upper case: 255
// gives "FF".
void AppendNumber(std::string& Out, std::uint64_t Value, int Base) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, Value, Base);
  for (char* p = digits; p != end; ++p)
    Out += (*p >= 'a' && *p <= 'f') ? static_cast<char>(*p - 'a' + 'A') : *p;
}

// Windows-1252 letters that have a case partner outside a to z.
unsigned char FoldAnsi(unsigned char C) {
  if (C >= 'A' && C <= 'Z') return static_cast<unsigned char>(C + 32);
  // 0xD7 is the multiplication sign, which stands among the capitals but has no partner. 0xC9
  // becomes 0xE9.
  if (C >= 0xC0 && C <= 0xDE && C != 0xD7) return static_cast<unsigned char>(C + 32);
  switch (C) {
    case 0x8A: return 0x9A;  // S caron
    case 0x8C: return 0x9C;  // OE
    case 0x8E: return 0x9E;  // Z caron
    case 0x9F: return 0xFF;  // Y diaeresis
    default: return C;
  }
}

unsigned char FoldAscii(unsigned char C) {
  return (C >= 'A' && C <= 'Z') ? static_cast<unsigned char>(C + 32) : C;
}

// Returns the difference of the first unequal bytes, so only its sign has a meaning. Folding to
// lower case affects the order: "_" (95) sorts before the letters (97 and up). When one text
// begins with the other, the shorter comes first.
template <unsigned char (*Fold)(unsigned char)>
int CompareFolded(std::string_view S1, std::string_view S2) {
  std::size_t n = std::min(S1.size(), S2.size());
  for (std::size_t i = 0; i < n; ++i) {
    int d = Fold(static_cast<unsigned char>(S1[i])) - Fold(static_cast<unsigned char>(S2[i]));
    if (d != 0) return d;
  }
  return S1.size() < S2.size() ? -1 : (S1.size() > S2.size() ? 1 : 0);
}

// Letters of the Latin, Greek and Cyrillic alphabets that have a case partner, for text in UTF-8.
char32_t FoldUnicode(char32_t C) {
  if (C < 0x80) return FoldAscii(static_cast<unsigned char>(C));
  if (C >= 0xC0 && C <= 0xDE && C != 0xD7) return C + 32;
  // Here capitals are even and their small letters follow them: 0x100 becomes 0x101, which itself
  // stays.
  if ((C >= 0x100 && C <= 0x137) || (C >= 0x14A && C <= 0x177)) return C | 1;
  // Here capitals are the odd ones, so only an odd value moves up: 0x139 becomes 0x13A.
  if ((C >= 0x139 && C <= 0x148) || (C >= 0x179 && C <= 0x17E)) return C + (C & 1);
  if (C == 0x178) return 0xFF;
  if (C >= 0x391 && C <= 0x3A9 && C != 0x3A2) return C + 32;
  if (C >= 0x410 && C <= 0x42F) return C + 32;
  // These Cyrillic capitals lie 80 below their small letters, not 32: 0x401 becomes 0x451.
  if (C >= 0x400 && C <= 0x40F) return C + 80;
  return C;
}

int CompareFoldedUnicode(std::string_view S1, std::string_view S2) {
  std::size_t i = 0, j = 0;
  bool valid;
  while (i < S1.size() && j < S2.size()) {
    // A byte on its own compares as itself, below every character.
    auto next = [&valid](std::string_view S, std::size_t& At) {
      // The start is kept because NextChar moves At, and an invalid byte is read again from there.
      std::size_t start = At;
      char32_t c = CodePage::NextChar(S, At, valid);
      // An invalid byte becomes negative, from -256 to -1: 0xE9 gives -23. That is why the values
      // are signed.
      return valid ? std::int64_t{FoldUnicode(c)} : std::int64_t{static_cast<unsigned char>(S[start])} - 0x100;
    };
    std::int64_t c1 = next(S1, i), c2 = next(S2, j);
    if (c1 != c2) return c1 < c2 ? -1 : 1;
  }
  return i < S1.size() ? 1 : (j < S2.size() ? -1 : 0);
}

}  // namespace

// Knows %s, %d, %u, %x and %%, without widths or precisions. A missing argument or one of the
// wrong kind raises EConvertError; arguments left over are ignored.
std::string Format(std::string_view AFormat, std::initializer_list<TFormatArg> Args) {
  std::string out;
  out.reserve(AFormat.size() + 16);
  auto arg = Args.begin();
  for (std::size_t i = 0; i < AFormat.size(); ++i) {
    char c = AFormat[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (++i == AFormat.size()) RaiseFormatError(AFormat);
    char directive = AFormat[i];
    if (directive == '%') {
      out += '%';
      continue;
    }
    if (arg == Args.end()) RaiseFormatError(AFormat);
    const TFormatArg& value = *arg++;
    if (directive == 's') {
      if (!std::holds_alternative<std::string_view>(value)) RaiseFormatError(AFormat);
      out += std::get<std::string_view>(value);
      continue;
    }
    if (!std::holds_alternative<std::int64_t>(value)) RaiseFormatError(AFormat);
    std::int64_t number = std::get<std::int64_t>(value);
    switch (directive) {
      case 'd':
        if (number < 0) out += '-';
        // Negated as an unsigned number, so that the lowest 64-bit value, whose positive
        // counterpart does not fit the signed type, still prints correctly.
        AppendNumber(out, number < 0 ? 0 - static_cast<std::uint64_t>(number) : number, 10);
        break;
      // Cut to 32 bits, unlike %x: -1 prints as 4294967295 here and as sixteen F's there.
      case 'u': AppendNumber(out, static_cast<std::uint32_t>(number), 10); break;
      case 'x': AppendNumber(out, static_cast<std::uint64_t>(number), 16); break;
      default: RaiseFormatError(AFormat);
    }
  }
  return out;
}

std::string IntToStr(std::int64_t Value) { return Format("%d", {Value}); }

// Changes only a to z, so the bytes of a UTF-8 character outside ASCII stay as they are.
std::string UpperCase(std::string_view S) {
  std::string out(S);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::string LowerCase(std::string_view S) {
  std::string out(S);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// Folds ASCII letters only, so the result is the same under every code page; AnsiCompareText is
// the one that depends on it.
int CompareText(std::string_view S1, std::string_view S2) { return CompareFolded<FoldAscii>(S1, S2); }

int AnsiCompareText(std::string_view S1, std::string_view S2) {
  return CodePage::IsUtf8() ? CompareFoldedUnicode(S1, S2) : CompareFolded<FoldAnsi>(S1, S2);
}

bool SameText(std::string_view S1, std::string_view S2) { return CompareText(S1, S2) == 0; }

namespace {
// The characters of the bytes 128 to 159; 0 where the code page defines none.
constexpr char32_t AnsiHighChars[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
}  // namespace

// Bytes 0x80 to 0x9F go through the table: 0x80 gives 0x20AC. A byte with no character there, such
// as 0x81, is returned as its own value.
char32_t AnsiCharToUnicode(unsigned char Byte) {
  if (Byte < 0x80 || Byte >= 0xA0) return Byte;
  char32_t c = AnsiHighChars[Byte - 0x80];
  return c != 0 ? c : Byte;
}

// Returns -1 for a character without a byte, which includes 0x80 to 0x9F: the 0x81 that
// AnsiCharToUnicode passes through does not convert back.
int UnicodeToAnsiChar(char32_t Char) {
  if (Char < 0x80 || (Char >= 0xA0 && Char <= 0xFF)) return static_cast<int>(Char);
  for (int i = 0; i < 32; ++i)
    if (AnsiHighChars[i] != 0 && AnsiHighChars[i] == Char) return 0x80 + i;
  return -1;
}

bool IsPathDelimiter(char C) { return C == '/' || C == '\\'; }

namespace {
// The index just after the last delimiter: 0 without one, the full length when the text ends in
// one. ExtractFilePath therefore keeps the delimiter, and path and name joined give the input
// again.
std::size_t NameStart(std::string_view FileName) {
  std::size_t i = FileName.size();
  while (i > 0 && !IsPathDelimiter(FileName[i - 1])) --i;
  return i;
}
}  // namespace

std::string ExtractFileName(std::string_view FileName) { return std::string(FileName.substr(NameStart(FileName))); }

std::string ExtractFilePath(std::string_view FileName) { return std::string(FileName.substr(0, NameStart(FileName))); }

std::string ExtractFileExt(std::string_view FileName) {
  std::size_t start = NameStart(FileName);
  std::size_t dot = FileName.rfind('.');
  // A dot before the name belongs to a folder: "a.b/c" has no extension. The dot is part of the
  // result, and ".profile" is all extension.
  if (dot == std::string_view::npos || dot < start) return {};
  return std::string(FileName.substr(dot));
}

// Follows links, so a link to nothing does not count, while a device or a pipe does. A file that
// stat cannot reach for any other reason also counts as missing.
bool FileExists(std::string_view FileName) {
  struct stat info;
  return ::stat(std::string(FileName).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// ---- Little-endian numbers

namespace {

template <class T>
T GetLittleEndian(std::string_view Data, std::size_t At) {
  // The position is tested first, so that the subtraction cannot wrap.
  if (At > Data.size() || Data.size() - At < sizeof(T)) throw ERangeError();
  T value = 0;
  // Goes from the last byte to the first: 34 12 (hexadecimal) gives 0x12, then 0x1234. The cast to
  // unsigned char keeps bytes from 0x80 up from being sign-extended.
  for (std::size_t i = sizeof(T); i-- > 0;) value = static_cast<T>(value << 8 | static_cast<unsigned char>(Data[At + i]));
  return value;
}

}  // namespace

std::uint16_t GetLE16(std::string_view Data, std::size_t At) { return GetLittleEndian<std::uint16_t>(Data, At); }
std::uint32_t GetLE32(std::string_view Data, std::size_t At) { return GetLittleEndian<std::uint32_t>(Data, At); }
std::uint64_t GetLE64(std::string_view Data, std::size_t At) { return GetLittleEndian<std::uint64_t>(Data, At); }

void PutLE16(std::string& Out, std::uint16_t Value) {
  Out += static_cast<char>(Value & 0xFF);
  Out += static_cast<char>(Value >> 8);
}

void PutLE32(std::string& Out, std::uint32_t Value) {
  PutLE16(Out, static_cast<std::uint16_t>(Value & 0xFFFF));
  PutLE16(Out, static_cast<std::uint16_t>(Value >> 16));
}

std::uint8_t TLittleEndianReader::Read8() { return static_cast<std::uint8_t>(ReadBytes(1)[0]); }

std::uint16_t TLittleEndianReader::Read16() {
  // Throws before the position moves, so a failed read can be followed by a shorter one from the
  // same place.
  std::uint16_t value = GetLE16(FData, FPosition);
  FPosition += 2;
  return value;
}

std::uint32_t TLittleEndianReader::Read32() {
  std::uint32_t value = GetLE32(FData, FPosition);
  FPosition += 4;
  return value;
}

std::uint64_t TLittleEndianReader::Read64() {
  std::uint64_t value = GetLE64(FData, FPosition);
  FPosition += 8;
  return value;
}

// The result is a view into the reader's data, not a copy, and must not outlive it.
std::string_view TLittleEndianReader::ReadBytes(std::size_t Count) {
  if (Count > Remaining()) throw ERangeError();
  std::string_view bytes = FData.substr(FPosition, Count);
  FPosition += Count;
  return bytes;
}

// Steps over the zero but leaves it out of the result, so a zero at the current position gives an
// empty text. Without a zero ahead it raises ERangeError and stays where it is.
std::string_view TLittleEndianReader::ReadUntilZero() {
  std::size_t end = FPosition < FData.size() ? FData.find('\0', FPosition) : std::string_view::npos;
  if (end == std::string_view::npos) throw ERangeError();
  std::string_view text = FData.substr(FPosition, end - FPosition);
  FPosition = end + 1;
  return text;
}

}  // namespace SysUtils
