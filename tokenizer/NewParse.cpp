#include "NewParse.h"

#include <algorithm>
#include <cstring>

#include "SysUtils.h"

namespace NewParse {

using SysUtils::CheckedAdd;
using SysUtils::CheckedInt32;
using SysUtils::CheckedMul;
using Detail::Byte;

TNewParser::TNewParser(Classes::TStream& Input, TParserOptions Options)
    : FInput(&Input), FOptions(Options), FBuffer(new char[BufferSize + BufferPadding]()),
      FValues(new char[BufferSize + BufferPadding]()) {
  FBufStart = FBuffer.get();
  FBufStart[0] = 0;
  FDataEnd = FScanPos = FWindowEnd = FTokenStart = FBufStart;
  FValueStart = FValueEnd = FValues.get();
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

namespace {

// The line feeds among Count bytes, sixteen at a time.
std::int64_t CountLineFeeds(const char* P, std::size_t Count) {
  std::int64_t count = 0;
  std::size_t i = 0;
#ifdef __SSE2__
  // Each line feed subtracts one (0xFF) from its lane; the lanes are summed before they wrap.
  while (i + 16 <= Count) {
    __m128i lanes = _mm_setzero_si128();
    for (int step = 0; step < 255 && i + 16 <= Count; ++step, i += 16)
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(P + i)),
                                                 _mm_set1_epi8('\n')));
    __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
  }
#endif
  for (; i < Count; ++i) count += P[i] == '\n';
  return count;
}

}  // namespace

std::int32_t TNewParser::SourceLineAt(const char* P) const {
  // Counted on from the place last asked about in this window, when that lies before P.
  if (FLinesWindow != FRefills || P < FLinesAt) {
    FLinesWindow = FRefills;
    FLinesAt = FBufStart;
    FLinesInWindow = 0;
  }
  FLinesInWindow += CountLineFeeds(FLinesAt, static_cast<std::size_t>(P - FLinesAt));
  FLinesAt = P;
  return CheckedInt32(1 + FLineFeedsBefore + FLinesInWindow);
}

void TNewParser::RaiseParseError(std::string_view Message) const {
  // Counted over the whole source, so that a multi-line comment before it does not shift it.
  throw EParserError(SysUtils::Format("%s on line %d", {Message, SourceLine()}));
}

bool TNewParser::SkipZeroByte(char*& P) {
  // Inside the window a zero byte is the source's own; at its end it is the terminator.
  if (P >= FWindowEnd) return false;
  ++P;
  return true;
}

void TNewParser::GrowBuffer() {
  // Every position is at the buffer's start when a refill grows it.
  std::size_t size = static_cast<std::size_t>(FBufLimit - FBufStart) * 2;
  if (size > std::size_t{1} << 30) RaiseParseError("Line too long");
  std::unique_ptr<char[]> buffer(new char[size + BufferPadding]());
  std::memcpy(buffer.get(), FBufStart, static_cast<std::size_t>(FDataEnd - FBufStart));
  FDataEnd = buffer.get() + (FDataEnd - FBufStart);
  FBuffer = std::move(buffer);
  FBufStart = FScanPos = FTokenStart = FWindowEnd = FBuffer.get();
  FBufLimit = FBufStart + size;
  FValues.reset(new char[size + BufferPadding]());
  FValueStart = FValueEnd = FValues.get();
}

void TNewParser::RefillBuffer() {
  ++FRefills;  // a new window, whatever becomes of it
  if (FOptions.WholeSource) {
    // The blanks that end the window may be the start of the gap before the next token.
    const char* run = FScanPos;
    while (run > FBufStart && Byte(run - 1) <= 32) --run;
    if (run > FBufStart) FGapCarry.clear();
    FGapCarry.append(run, static_cast<std::size_t>(FScanPos - run));
  }
  FLineFeedsBefore += CountLineFeeds(FBufStart, static_cast<std::size_t>(FScanPos - FBufStart));
  FBaseOffset = CheckedAdd(FBaseOffset, CheckedInt32(FScanPos - FBufStart));
  *FWindowEnd = FHeldByte;
  std::size_t unread = static_cast<std::size_t>(FDataEnd - FScanPos);
  if (unread > 0) std::memmove(FBufStart, FScanPos, unread);
  FDataEnd = FBufStart + unread;
  FScanPos = FTokenStart = FBufStart;
  FValueEnd = FValueStart;
  for (;;) {
    std::int64_t got = FInput->Read(FDataEnd, FBufLimit - FDataEnd);
    if (got > 0) FDataEnd += got;
    FWindowEnd = FDataEnd;
    if (FDataEnd != FBufLimit) break;
    // A full buffer shows only whole lines; the partial last line waits for the next refill.
    std::size_t size = static_cast<std::size_t>(FBufLimit - FBufStart);
    void* lastLineFeed = ::memrchr(FBufStart + 1, '\n', size - 2);
    if (lastLineFeed == nullptr && FOptions.WholeSource) lastLineFeed = ::memrchr(FBufStart + 1, '\r', size - 2);
    if (lastLineFeed != nullptr) {
      FWindowEnd = static_cast<char*>(lastLineFeed) + 1;
      break;
    }
    if (!FOptions.WholeSource) RaiseParseError("Line too long");
    GrowBuffer();
  }
  FHeldByte = *FWindowEnd;
  *FWindowEnd = 0;
}

std::string TNewParser::TokenGap(std::size_t Count) const {
  std::size_t here = std::min(Count, static_cast<std::size_t>(FTokenStart - FBufStart));
  std::string gap;
  if (Count > here) {
    std::size_t before = std::min(Count - here, FGapCarry.size());
    gap.assign(FGapCarry, FGapCarry.size() - before, before);
  }
  gap.append(FTokenStart - here, here);
  return gap;
}

char* TNewParser::ScanString(char* P) {
  // The value goes to a buffer of its own, at most as long as the source it comes from.
  char* w = FValueStart;
  FHexCode = false;
  for (;;) {
    if (*P == '#') {
      ++P;
      if (*P == '$' && Detail::ByteTables.HexDigit[Byte(P + 1)]) {
        // A code in hexadecimal keeps its low eight bits, however many digits it has.
        ++P;
        unsigned code = 0;
        for (; Detail::ByteTables.HexDigit[Byte(P)]; ++P)
          code = (code << 4 | static_cast<unsigned>(Byte(P) <= '9' ? Byte(P) - '0' : (Byte(P) | 0x20) - 'a' + 10)) & 0xFF;
        *w++ = static_cast<char>(code);
        FHexCode = true;
        continue;
      }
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
        if (c == 0 || c == 10 || c == 13) {
          // Shown as it is, a literal left open ends with its line.
          if (FOptions.WholeSource) {
            FValueEnd = w;
            return P;
          }
          RaiseParseError("Invalid string constant");
        }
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
  while (*P == 0 && FOptions.WholeSource && P < FWindowEnd) P = ::strchrnul(P + 1, '}');
  if (*P == '}') return P + 1;
  NoteOpenComment(P, ocBrace);
  return P;
}

char* TNewParser::ScanParenBody(char* P) {
  for (;;) {
    P = ::strchrnul(P, '*');
    if (*P == 0) {
      if (FOptions.WholeSource && P < FWindowEnd) {
        ++P;
        continue;
      }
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

std::uint8_t TNewParser::ContinueComment() {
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

}  // namespace NewParse
