#include "NewParse.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "SysUtils.h"

namespace NewParse {

using SysUtils::CheckedAdd;
using SysUtils::CheckedInt32;
using SysUtils::CheckedMul;

namespace {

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
    Start['\''] = bcString;
    Start['#'] = bcString;
    Start['$'] = bcHex;
    Start['{'] = bcBrace;
    Start['/'] = bcSlash;
    Start['('] = bcParen;
  }
};

constexpr TByteTables Tables;

}  // namespace

TNewParser::TNewParser(Classes::TStream& Input)
    : FInput(&Input), FBuffer(new char[BufferSize + BufferPadding]()) {
  FBufStart = FBuffer.get();
  FBufStart[0] = 0;
  FDataEnd = FScanPos = FWindowEnd = FTokenStart = FValueEnd = FBufStart;
  FBufLimit = FBufStart + BufferSize;
  ReadNextToken();
}

TNewParser::~TNewParser() {
  try {
    FInput->Seek(FTokenStart - FDataEnd, Classes::soCurrent);
  } catch (...) {
    // A stream that cannot move back is left where it is.
  }
}

void TNewParser::RaiseParseError(std::string_view Message) const {
  throw EParserError(SysUtils::Format("%s on line %d", {Message, FLine}));
}

void TNewParser::RefillBuffer() {
  FBaseOffset = CheckedAdd(FBaseOffset, CheckedInt32(FScanPos - FBufStart));
  *FWindowEnd = FHeldByte;
  std::size_t unread = static_cast<std::size_t>(FDataEnd - FScanPos);
  if (unread > 0) std::memmove(FBufStart, FScanPos, unread);
  FDataEnd = FBufStart + unread;
  std::int64_t got = FInput->Read(FDataEnd, FBufLimit - FDataEnd);
  if (got > 0) FDataEnd += got;
  FScanPos = FTokenStart = FValueEnd = FBufStart;
  FWindowEnd = FDataEnd;
  if (FDataEnd == FBufLimit) {
    // A full buffer shows only whole lines; the partial last line waits for the next refill.
    void* lastLineFeed = ::memrchr(FBufStart + 1, '\n', BufferSize - 2);
    if (lastLineFeed == nullptr) RaiseParseError("Line too long");
    FWindowEnd = static_cast<char*>(lastLineFeed) + 1;
  }
  FHeldByte = *FWindowEnd;
  *FWindowEnd = 0;
}

// Inlined into ReadNextToken, its one caller: a call per token costs more than the work.
[[gnu::always_inline]] inline void TNewParser::SkipWhitespace() {
  char* p = FScanPos;
  for (;;) {
    unsigned char b = Byte(p);
    if (b > 32) break;
    if (b == 0) {
      FScanPos = p;
      RefillBuffer();
      p = FScanPos;
      if (*p == 0) break;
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
        do FLine = CheckedAdd(FLine, 1);
        while ((lineFeeds &= lineFeeds - 1) != 0);
      }
      p += run;
      if (run < 16) break;
    }
#else
    do {
      if (*p == 10) {
        FLine = CheckedAdd(FLine, 1);
        FLineStart = FBaseOffset + (p + 1 - FBufStart);
      }
      ++p;
    } while (Byte(p) <= 32 && *p != 0);
#endif
  }
  FScanPos = p;
}

char* TNewParser::ScanIdentifier(char* P) {
#ifdef __SSE2__
  for (;;) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    // Setting bit 5 turns A-Z into a-z and leaves the digits as they are; bytes above
    // 127 compare as negative and so fall outside both ranges.
    __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));
    __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                   _mm_cmplt_epi8(lower, _mm_set1_epi8('z' + 1)));
    __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
    __m128i part = _mm_or_si128(_mm_or_si128(letter, digit), _mm_cmpeq_epi8(v, _mm_set1_epi8('_')));
    unsigned parts = static_cast<unsigned>(_mm_movemask_epi8(part));
    if (parts != 0xFFFF) return P + __builtin_ctz(~parts);
    P += 16;
  }
#else
  while (Tables.IdentPart[Byte(P)]) ++P;
  return P;
#endif
}

char* TNewParser::ScanString(char* P) {
  char* w = P;
  for (;;) {
    if (*P == '#') {
      ++P;
      std::int32_t code = 0;
      while (Byte(P) >= '0' && Byte(P) <= '9') {
        code = CheckedAdd(CheckedMul(code, 10), *P - '0');
        ++P;
      }
      *w++ = static_cast<char>(code & 0xFF);
    } else if (*P == '\'') {
      ++P;
      for (;;) {
        char c = *P;
        if (c == 0 || c == 10 || c == 13) RaiseParseError("Invalid string constant");
        ++P;
        if (c == '\'') {
          if (*P != '\'') break;
          ++P;
        }
        *w++ = c;
      }
    } else {
      FValueEnd = w;
      return P;
    }
  }
}

char* TNewParser::ScanBraceBody(char* P) {
  P = ::strchrnul(P, '}');
  if (*P == '}') return P + 1;
  NoteOpenComment(P, ocBrace);
  return P;
}

char* TNewParser::ScanParenBody(char* P) {
  for (;;) {
    P = ::strchrnul(P, '*');
    if (*P == 0) {
      NoteOpenComment(P, ocParen);
      return P;
    }
    ++P;
    if (*P == ')') return P + 1;
  }
}

void TNewParser::NoteOpenComment(char* P, TOpenComment Kind) {
  // Only the window's terminator with more data held back behind it cuts a comment;
  // a zero byte in the data or the end of the data ends it.
  if (P == FWindowEnd && FWindowEnd != FDataEnd) FOpenComment = Kind;
}

std::uint8_t TNewParser::ReadNextToken() {
  if (FOpenComment != ocNone) {
    // The rest of a cut comment starts at the first byte of the next window, blanks and
    // all, so that the comment's text stays whole.
    TOpenComment open = FOpenComment;
    FOpenComment = ocNone;
    RefillBuffer();
    char* p = FScanPos;
    if (*p == 0) {
      FKind = tokEnd;
    } else {
      FScanPos = open == ocBrace ? ScanBraceBody(p) : ScanParenBody(p);
      FKind = tokComment;
    }
    return FKind;
  }

  if (Byte(FScanPos) <= 32) SkipWhitespace();
  char* p = FTokenStart = FScanPos;
  std::uint8_t kind;
  switch (Tables.Start[Byte(p)]) {
    case bcEnd:
      kind = tokEnd;
      break;
    case bcIdentifier:
      p = ScanIdentifier(p + 1);
      kind = tokIdentifier;
      break;
    case bcString:
      p = ScanString(p);
      kind = tokString;
      break;
    case bcHex:
      do ++p;
      while (Tables.HexDigit[Byte(p)]);
      kind = tokInteger;
      break;
    case bcNumber:
      ++p;
      while (Byte(p) >= '0' && Byte(p) <= '9') ++p;
      kind = tokInteger;
      while (Tables.RealPart[Byte(p)]) {
        ++p;
        kind = tokReal;
      }
      break;
    case bcBrace:
      p = ScanBraceBody(p + 1);
      kind = tokComment;
      break;
    case bcSlash:
      if (p[1] == '/') {
        p += 2;
        p += std::strcspn(p, "\r\n");
        kind = tokComment;
      } else {
        ++p;
        kind = '/';
      }
      break;
    case bcParen:
      if (p[1] == '*') {
        p = ScanParenBody(p + 2);
        kind = tokComment;
      } else {
        ++p;
        kind = '(';
      }
      break;
    case bcSingle:
    default:
      kind = Byte(p);
      ++p;
      break;
  }
  FScanPos = p;
  FKind = kind;
  return kind;
}

}  // namespace NewParse
