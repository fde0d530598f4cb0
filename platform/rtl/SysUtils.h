// The run-time library's basics: the exception hierarchy, checked 32-bit arithmetic,
// text formatting, the file-name helpers of the platform and the little-endian numbers of
// its file formats. Knows nothing of Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace SysUtils {

// The root of every failure the platform and the system raise; carries a message.
class Exception : public std::exception {
public:
  explicit Exception(std::string AMessage) : FMessage(std::move(AMessage)) {}
  const std::string& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FMessage.c_str(); }

private:
  std::string FMessage;
};

class EIntOverflow : public Exception {
public:
  EIntOverflow() : Exception("Integer overflow") {}
};

class EConvertError : public Exception {
public:
  using Exception::Exception;
};

// Signed 32-bit arithmetic that raises EIntOverflow instead of wrapping.
[[noreturn]] void RaiseIntOverflow();

inline std::int32_t CheckedAdd(std::int32_t A, std::int32_t B) {
  std::int32_t result;
  if (__builtin_add_overflow(A, B, &result)) RaiseIntOverflow();
  return result;
}

inline std::int32_t CheckedSub(std::int32_t A, std::int32_t B) {
  std::int32_t result;
  if (__builtin_sub_overflow(A, B, &result)) RaiseIntOverflow();
  return result;
}

inline std::int32_t CheckedMul(std::int32_t A, std::int32_t B) {
  std::int32_t result;
  if (__builtin_mul_overflow(A, B, &result)) RaiseIntOverflow();
  return result;
}

// Narrows a wider count (a pointer difference, a file size) to the 32-bit range.
inline std::int32_t CheckedInt32(std::int64_t A) {
  if (A < INT32_MIN || A > INT32_MAX) RaiseIntOverflow();
  return static_cast<std::int32_t>(A);
}

// One argument of Format: a number or a text.
using TFormatArg = std::variant<std::int64_t, std::string_view>;

// The platform's Format for the directives %s, %d, %u, %x and %%; a directive that
// does not match its argument raises EConvertError.
std::string Format(std::string_view AFormat, std::initializer_list<TFormatArg> Args);

std::string IntToStr(std::int64_t Value);
// Letters a to z only; every other byte is left as it is.
std::string UpperCase(std::string_view S);
std::string LowerCase(std::string_view S);
// Compares ignoring the case of a to z; returns <0, 0 or >0.
int CompareText(std::string_view S1, std::string_view S2);
// Compares ignoring case as the code page defines it, accented letters too (in UTF-8 those of
// the Latin, Greek and Cyrillic alphabets).
int AnsiCompareText(std::string_view S1, std::string_view S2);
bool SameText(std::string_view S1, std::string_view S2);
// The value of a hexadecimal digit (0-9, A-F, a-f), or -1 for any other byte.
inline int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

// Windows-1252, the code page of the system's text. The five bytes it leaves undefined read
// as the control characters of the same value; no character maps back to them.
char32_t AnsiCharToUnicode(unsigned char Byte);
// The code page's byte for a character, or -1 when it has none.
int UnicodeToAnsiChar(char32_t Char);

// Both separators of the platform's paths count: the slash and the backslash.
bool IsPathDelimiter(char C);
// Everything after the last path separator.
std::string ExtractFileName(std::string_view FileName);
// Everything up to and including the last path separator.
std::string ExtractFilePath(std::string_view FileName);
// From the last dot after the last separator, dot included; empty without one.
std::string ExtractFileExt(std::string_view FileName);
bool FileExists(std::string_view FileName);

// ---- Little-endian numbers

// A read beyond the end of the bytes being read.
class ERangeError : public Exception {
public:
  ERangeError() : Exception("Read beyond the end of the data") {}
};

// The numbers of 2, 4 and 8 bytes at offset At of Data, the least significant byte first,
// as the platform's files store them (resources, package information, bitmaps, icons).
// Where the bytes do not all lie inside Data nothing is read: ERangeError.
std::uint16_t GetLE16(std::string_view Data, std::size_t At);
std::uint32_t GetLE32(std::string_view Data, std::size_t At);
std::uint64_t GetLE64(std::string_view Data, std::size_t At);
// Appends Value, the least significant byte first.
void PutLE16(std::string& Out, std::uint16_t Value);
void PutLE32(std::string& Out, std::uint32_t Value);

// Reads one thing after another from Position on, each checked as GetLE32 checks: what
// does not lie wholly inside the data raises ERangeError and leaves Position where it was.
class TLittleEndianReader {
public:
  explicit TLittleEndianReader(std::string_view AData, std::size_t APosition = 0) : FData(AData), FPosition(APosition) {}
  std::size_t Position() const { return FPosition; }
  std::size_t Remaining() const { return FPosition < FData.size() ? FData.size() - FPosition : 0; }
  std::uint8_t Read8();
  std::uint16_t Read16();
  std::uint32_t Read32();
  std::uint64_t Read64();
  std::string_view ReadBytes(std::size_t Count);
  // The bytes up to the next zero byte, which is read too.
  std::string_view ReadUntilZero();

private:
  std::string_view FData;
  std::size_t FPosition;
};

}  // namespace SysUtils
