#include "NewParse.h"

#include <cstring>

#include "SysUtils.h"

namespace NewParse {

using SysUtils::CheckedAdd;
using SysUtils::CheckedInt32;
using SysUtils::CheckedMul;
using Detail::Byte;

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
