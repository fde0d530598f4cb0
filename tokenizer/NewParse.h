// Splits Pascal source into tokens through one fixed 4096-byte buffer, scanned in place.
// Knows nothing of keywords, syntax or output.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
// Bytes after the buffer that scanners may read past the window's end; never part of a
// window. TokenView's bytes may be read 16 bytes from their start, and a walker may read
// 128 bytes from a position in the window.
constexpr std::int32_t BufferPadding = 128;

// How much of a source the tokens cover. By default the tokens end at a zero byte, a line
// must fit the buffer and a literal left open is an error. WholeSource is for showing a
// source exactly as it is: every byte belongs to a token or to the blanks between them
// (zero bytes are blanks), the buffer grows for a line longer than it (and a window may end
// after a carriage return, for sources with no line feeds), and a literal left open ends
// at the end of its line.
struct TParserOptions {
  bool WholeSource = false;
};

class TNewParser {
public:
  // Reads the first token at once. Reading starts at the stream's current position and
  // every offset counts from there. The stream is borrowed and must outlive the parser.
  explicit TNewParser(Classes::TStream& Input, TParserOptions Options = {});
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
    if (FKind == tokString) return std::string_view(FValueStart, static_cast<std::size_t>(FValueEnd - FValueStart));
    return TokenSource();
  }
  // The token's source bytes, for a literal as written; valid until the next ReadNextToken.
  std::string_view TokenSource() const {
    return std::string_view(FTokenStart, static_cast<std::size_t>(FScanPos - FTokenStart));
  }
  // Whether the current literal holds a character code written in hexadecimal (#$0D).
  bool TokenHasHexCode() const { return FHexCode; }
  // The line on which the current token starts, counting every line feed of the source,
  // those inside comments too: the line that messages name.
  std::int32_t SourceLine() const { return SourceLineAt(FTokenStart); }
  // With WholeSource: the Count source bytes that come right before the current token (the
  // blanks since the previous token's end, which may lie in earlier windows).
  std::string TokenGap(std::size_t Count) const;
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
  // For a walker that renders the plain stretches of a window itself, between the tokens it
  // asks for: where the scan stands (one past the current token), the window's end (where a
  // zero byte stands), and the stream offset of a position in the window.
  char* ScanPosition() const { return FScanPos; }
  bool ReadsWholeSource() const { return FOptions.WholeSource; }
  const char* WindowEnd() const { return FWindowEnd; }
  std::int32_t OffsetAt(const char* P) const {
    return SysUtils::CheckedAdd(FBaseOffset, static_cast<std::int32_t>(P - FBufStart));
  }
  // Goes on from P, which such a walker has reached over LineFeeds line feeds between tokens;
  // LineStart is the byte after the last of them (null when there was none). The next
  // ReadNextToken scans from P.
  void ScanOnAt(char* P, std::int64_t LineFeeds, const char* LineStart) {
    FScanPos = FTokenStart = P;
    FLine = SysUtils::CheckedInt32(FLine + LineFeeds);
    if (LineStart != nullptr) FLineStart = FBaseOffset + (LineStart - FBufStart);
  }
  // Raises EParserError naming the source line of the current token.
  [[noreturn]] void RaiseParseError(std::string_view Message) const;

private:
  // A comment cut by the end of a window continues in the next one as a token of its own.
  enum TOpenComment : std::uint8_t { ocNone, ocBrace, ocParen };

  char* ScanIdentifier(char* P);
  char* ScanString(char* P);
  std::int32_t SourceLineAt(const char* P) const;
  [[gnu::cold]] bool SkipZeroByte(char*& P);
  [[gnu::cold]] void GrowBuffer();
  char* ScanBraceBody(char* P);
  char* ScanParenBody(char* P);
  void NoteOpenComment(char* P, TOpenComment Kind);
  std::uint8_t ContinueComment();

  Classes::TStream* FInput;
  TParserOptions FOptions;
  std::int32_t FBaseOffset = 0;
  std::unique_ptr<char[]> FBuffer;
  // A literal's value goes here rather than over its source, so that the source stays as written.
  std::unique_ptr<char[]> FValues;
  char* FValueStart;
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
  bool FHexCode = false;
  std::int64_t FLineStart = 0;
  std::int64_t FLineFeedsBefore = 0;  // the line feeds in the bytes before the window
  std::string FGapCarry;              // with WholeSource: the blanks that ended the last window
  std::uint64_t FRefills = 0;
  // The line feeds counted from the window's start up to a place in it, for SourceLineAt.
  mutable std::uint64_t FLinesWindow = ~std::uint64_t{0};
  mutable const char* FLinesAt = nullptr;
  mutable std::int64_t FLinesInWindow = 0;
};

// The scanner's hot path is inline, so that a walker's loop holds the whole of it.
namespace Detail {

inline unsigned char Byte(const char* P) { return static_cast<unsigned char>(*P); }

enum TByteClass : std::uint8_t {
  bcSingle,      // a token of one byte
  bcEnd,         // the zero byte
  bcIdentifier,  // A-Z a-z _
  bcString,      // apostrophe #
  bcHex,         // $
  bcNumber,      // - 0-9
  bcBrace,       // {
  bcSlash,       // /
  bcParen,       // (
};

struct TByteTables {
  TByteClass Start[256];
  bool IdentPart[256];
  bool HexDigit[256];
  bool RealPart[256];

  constexpr TByteTables() : Start{}, IdentPart{}, HexDigit{}, RealPart{} {
    for (int c = 0; c < 256; ++c) {
      bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      bool digit = c >= '0' && c <= '9';
      IdentPart[c] = letter || digit || c == '_';
      HexDigit[c] = digit || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
      RealPart[c] = digit || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
      Start[c] = bcSingle;
      if (letter || c == '_') Start[c] = bcIdentifier;
      if (digit || c == '-') Start[c] = bcNumber;
    }
    Start[0] = bcEnd;
    Start[static_cast<unsigned char>('\'')] = bcString;
    Start[static_cast<unsigned char>('#')] = bcString;
    Start[static_cast<unsigned char>('$')] = bcHex;
    Start[static_cast<unsigned char>('{')] = bcBrace;
    Start[static_cast<unsigned char>('/')] = bcSlash;
    Start[static_cast<unsigned char>('(')] = bcParen;
  }
};

inline constexpr TByteTables ByteTables;

}  // namespace Detail

[[gnu::always_inline]] inline void TNewParser::SkipWhitespace() {
  char* p = FScanPos;
  for (;;) {
    unsigned char b = Detail::Byte(p);
    if (b > 32) break;
    if (b == 0) {
      if (FOptions.WholeSource && SkipZeroByte(p)) continue;
      FScanPos = p;
      RefillBuffer();
      p = FScanPos;
      if (*p == 0 && !(FOptions.WholeSource && SkipZeroByte(p))) break;
      continue;
    }
#ifdef __SSE2__
    // Sixteen bytes a step: indentation and line breaks are most of the blanks.
    for (;;) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      __m128i blank = _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()),
                                       _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(32)), v));
      unsigned blanks = static_cast<unsigned>(_mm_movemask_epi8(blank));
      unsigned run = static_cast<unsigned>(__builtin_ctz(~blanks));  // 16 when all are blanks
      unsigned lineFeeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(10)))) &
                           ((1u << run) - 1);
      if (lineFeeds != 0) {
        FLineStart = FBaseOffset + (p - FBufStart) + (32 - __builtin_clz(lineFeeds));
        do FLine = SysUtils::CheckedAdd(FLine, 1);
        while ((lineFeeds &= lineFeeds - 1) != 0);
      }
      p += run;
      if (run < 16) break;
    }
#else
    do {
      if (*p == 10) {
        FLine = SysUtils::CheckedAdd(FLine, 1);
        FLineStart = FBaseOffset + (p + 1 - FBufStart);
      }
      ++p;
    } while (Detail::Byte(p) <= 32 && *p != 0);
#endif
  }
  FScanPos = p;
}

namespace Detail {

// The identifier bytes (A-Z a-z 0-9 _) from P on, up to the first other byte.
inline std::size_t IdentifierRun(const char* P) {
#ifdef __SSE2__
  for (const char* start = P;; P += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    // Setting bit 5 turns A-Z into a-z and leaves the digits as they are; bytes above
    // 127 compare as negative and so fall outside both ranges.
    __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));
    __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                   _mm_cmplt_epi8(lower, _mm_set1_epi8('z' + 1)));
    __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
    __m128i part = _mm_or_si128(_mm_or_si128(letter, digit), _mm_cmpeq_epi8(v, _mm_set1_epi8('_')));
    unsigned parts = static_cast<unsigned>(_mm_movemask_epi8(part));
    if (parts != 0xFFFF) return static_cast<std::size_t>(P - start) + static_cast<unsigned>(__builtin_ctz(~parts));
  }
#else
  const char* start = P;
  while (ByteTables.IdentPart[Byte(P)]) ++P;
  return static_cast<std::size_t>(P - start);
#endif
}

}  // namespace Detail

inline char* TNewParser::ScanIdentifier(char* P) { return P + Detail::IdentifierRun(P); }

[[gnu::always_inline]] inline std::uint8_t TNewParser::ReadNextToken() {
  if (Detail::Byte(FScanPos) <= 32) {
    // A comment cut by the window's end left the scan on its terminator.
    if (FOpenComment != ocNone) [[unlikely]]
      return ContinueComment();
    SkipWhitespace();
  }
  char* p = FTokenStart = FScanPos;
  std::uint8_t kind = Detail::Byte(p);  // the kind of a single byte, and of the end
  // The two commonest kinds first: a branch on each predicts better than a jump through a
  // table of all of them.
  Detail::TByteClass start = Detail::ByteTables.Start[kind];
  if (start == Detail::bcIdentifier) {
    p = ScanIdentifier(p + 1);
    kind = tokIdentifier;
  } else if (start == Detail::bcSingle) {
    ++p;
  } else {
    switch (start) {
      case Detail::bcEnd:
        break;
      case Detail::bcString:
        p = ScanString(p);
        kind = tokString;
        break;
      case Detail::bcHex:
        do ++p;
        while (Detail::ByteTables.HexDigit[Detail::Byte(p)]);
        kind = tokInteger;
        break;
      case Detail::bcNumber:
        ++p;
        while (Detail::Byte(p) >= '0' && Detail::Byte(p) <= '9') ++p;
        kind = tokInteger;
        while (Detail::ByteTables.RealPart[Detail::Byte(p)]) {
          ++p;
          kind = tokReal;
        }
        break;
      case Detail::bcBrace:
        p = ScanBraceBody(p + 1);
        kind = tokComment;
        break;
      case Detail::bcSlash:
        if (p[1] == '/') {
          p += 2;
          p += std::strcspn(p, "\r\n");
          while (*p == 0 && FOptions.WholeSource && p != FWindowEnd) [[unlikely]] {
            ++p;
            p += std::strcspn(p, "\r\n");
          }
          kind = tokComment;
        } else {
          ++p;
          kind = '/';
        }
        break;
      case Detail::bcParen:
        if (p[1] == '*') {
          p = ScanParenBody(p + 2);
          kind = tokComment;
        } else {
          ++p;
          kind = '(';
        }
        break;
      case Detail::bcIdentifier:
      case Detail::bcSingle:
        __builtin_unreachable();
    }
  }
  FScanPos = p;
  FKind = kind;
  return kind;
}

}  // namespace NewParse
