// Splits Pascal source into tokens through one fixed 4096-byte buffer, scanned in place.
// Knows nothing of keywords, syntax or output.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Classes.h"
#include "SysUtils.h"

namespace NewParse {

using Classes::EParserError;

// Token kinds. Any other kind is the single byte (33 to 255) that forms the token.
constexpr std::uint8_t tokEnd = 0;         // end of the data, or a zero byte in it
constexpr std::uint8_t tokIdentifier = 1;
constexpr std::uint8_t tokString = 2;      // quoted runs and # codes that touch; the text is the value
constexpr std::uint8_t tokInteger = 3;     // decimal, $ hexadecimal, or a lone minus
constexpr std::uint8_t tokReal = 4;        // digits followed directly by + - . E e
constexpr std::uint8_t tokComment = 5;     // { }, (* *) or //, delimiters included

constexpr std::int32_t BufferSize = 4096;
// Bytes after the buffer that scanners may read 16 at a time; never part of a window.
// TokenView's bytes may be read this far past its start.
constexpr std::int32_t BufferPadding = 16;

class TNewParser {
public:
  // Reads the first token at once. Reading starts at the stream's current position and
  // every offset counts from there. The stream is borrowed and must outlive the parser.
  explicit TNewParser(Classes::TStream& Input);
  // Leaves the stream on the first source byte of the current token.
  virtual ~TNewParser();
  TNewParser(const TNewParser&) = delete;
  TNewParser& operator=(const TNewParser&) = delete;

  std::uint8_t ReadNextToken();
  std::uint8_t TokenKind() const { return FKind; }
  // 1 plus the line feeds between tokens so far; those inside comments are not counted.
  std::int32_t CurrentLine() const { return FLine; }
  // For a string literal its decoded value, otherwise the token's source text.
  std::string TokenText() const { return std::string(TokenView()); }
  // The bytes of TokenText without a copy; valid until the next ReadNextToken.
  std::string_view TokenView() const {
    const char* end = FKind == tokString ? FValueEnd : FScanPos;
    return std::string_view(FTokenStart, static_cast<std::size_t>(end - FTokenStart));
  }
  // Stream offset of the token's first source byte.
  std::int32_t TokenOffset() const {
    return SysUtils::CheckedAdd(FBaseOffset, static_cast<std::int32_t>(FTokenStart - FBufStart));
  }
  // Stream offset one past the token's last source byte (a literal's source is longer
  // than its value).
  std::int32_t TokenEndOffset() const {
    return SysUtils::CheckedAdd(FBaseOffset, static_cast<std::int32_t>(FScanPos - FBufStart));
  }
  // Stream offset of the byte after the last line feed counted by CurrentLine (0 on line 1).
  std::int32_t LineStartOffset() const { return SysUtils::CheckedInt32(FLineStart); }

protected:
  void SkipWhitespace();
  void RefillBuffer();
  [[noreturn]] void RaiseParseError(std::string_view Message) const;

private:
  // A comment cut by the end of a window continues in the next one as a token of its own.
  enum TOpenComment : std::uint8_t { ocNone, ocBrace, ocParen };

  char* ScanIdentifier(char* P);
  char* ScanString(char* P);
  char* ScanBraceBody(char* P);
  char* ScanParenBody(char* P);
  void NoteOpenComment(char* P, TOpenComment Kind);

  Classes::TStream* FInput;
  std::int32_t FBaseOffset = 0;
  std::unique_ptr<char[]> FBuffer;
  char* FBufStart;
  char* FDataEnd;
  char* FBufLimit;
  char* FScanPos;
  char* FWindowEnd;
  char* FTokenStart;
  char* FValueEnd;
  std::int32_t FLine = 1;
  char FHeldByte = 0;
  std::uint8_t FKind = tokEnd;
  TOpenComment FOpenComment = ocNone;
  std::int64_t FLineStart = 0;
};

}  // namespace NewParse
