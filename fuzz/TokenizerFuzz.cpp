// Every source byte belongs to exactly one token or to the blanks between tokens; offsets,
// lines and texts agree with the source, across any number of windows.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Classes.h"
#include "NewParse.h"
#include "SysUtils.h"

using namespace NewParse;

namespace {

// Aborts instead of throwing, so the handlers around the parser loop cannot swallow a failed
// check.
void Check(bool Condition) {
  if (!Condition) std::abort();
}

bool IsIdentifierByte(unsigned char C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '_';
}

// A literal's value, decoded from its source independently of the tokenizer.
std::string Decode(std::string_view Source) {
  std::string value;
  std::size_t i = 0;
  // Adjacent pieces join into one value: 'a'#66'c' gives aBc.
  while (i < Source.size()) {
    auto hex = [&](std::size_t k) { return k < Source.size() && std::isxdigit(static_cast<unsigned char>(Source[k])); };
    // Without a digit after "#$" the decimal branch takes the '#' and stops at the '$', which the
    // quote check then rejects.
    if (Source[i] == '#' && i + 1 < Source.size() && Source[i + 1] == '$' && hex(i + 2)) {
      // A code in hexadecimal: its last two digits are the byte.
      std::size_t first = i + 2;
      for (i = first; hex(i); ++i) {
      }
      // For #$1F41 four digits were passed, so the last two, 41, give 'A'; a single digit, as in
      // #$9, is taken alone.
      std::string digits(Source.substr(i - std::min<std::size_t>(2, i - first), std::min<std::size_t>(2, i - first)));
      value += static_cast<char>(std::strtoul(digits.c_str(), nullptr, 16));
    } else if (Source[i] == '#') {
      std::uint32_t code = 0;
      // Overflow is harmless: unsigned arithmetic wraps modulo 2^32, which leaves the low byte
      // exact. #321 gives 321 & 0xFF = 65, 'A'.
      for (++i; i < Source.size() && Source[i] >= '0' && Source[i] <= '9'; ++i) code = code * 10 + (Source[i] - '0');
      value += static_cast<char>(code & 0xFF);
    } else {
      Check(Source[i] == '\'');
      // Only a closing quote ends this loop; a doubled one stands for a single quote, and running
      // out of source aborts.
      for (++i;; ++i) {
        Check(i < Source.size());
        if (Source[i] == '\'') {
          if (i + 1 < Source.size() && Source[i + 1] == '\'') {
            value += '\'';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        value += Source[i];
      }
    }
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::string_view source(reinterpret_cast<const char*>(Data), Size);
  std::size_t zero = source.find('\0');
  // The first zero byte ends the text, so the end token is expected there even when more input
  // follows.
  std::int64_t limit = static_cast<std::int64_t>(zero == std::string_view::npos ? Size : zero);
  Classes::TMemoryStream stream;
  stream.WriteBuffer(source);
  stream.SetPosition(0);
  // A source the parser refuses ends the run normally, but the tokens before the error have been
  // checked by then.
  try {
    TNewParser parser(stream);
    std::int64_t previousEnd = 0, lineStart = 0;
    std::int32_t line = 1;
    bool previousWasComment = false;
    for (;;) {
      std::int64_t offset = parser.TokenOffset(), end = parser.TokenEndOffset();
      // Must come first: it keeps the indexing and the substr below within the source.
      Check(offset >= previousEnd && end >= offset && end <= limit);
      for (std::int64_t i = previousEnd; i < offset; ++i) {
        unsigned char c = static_cast<unsigned char>(source[i]);
        Check(c >= 1 && c <= 32);
        if (c == '\n') {
          ++line;
          lineStart = i + 1;
        }
      }
      Check(parser.CurrentLine() == line);
      Check(parser.LineStartOffset() == lineStart);
      std::uint8_t kind = parser.TokenKind();
      if (kind == tokEnd) {
        Check(offset == limit && end == offset && parser.TokenText().empty());
        // Reading on at the end must keep giving the end token.
        Check(parser.ReadNextToken() == tokEnd);
        break;
      }
      std::string_view own = source.substr(offset, end - offset);
      std::string text = parser.TokenText();
      Check(!own.empty());
      unsigned char first = static_cast<unsigned char>(own[0]);
      switch (kind) {
        case tokIdentifier:
          Check(text == own && !(first >= '0' && first <= '9'));
          for (char c : own) Check(IsIdentifierByte(static_cast<unsigned char>(c)));
          // The token must be as long as possible; testing the limit first keeps source[end] in
          // range.
          Check(end == limit || !IsIdentifierByte(static_cast<unsigned char>(source[end])));
          break;
        case tokString:
          Check(text == Decode(own) && parser.TokenSource() == own);
          // Checked one way only, since "#$" may also stand inside quotes, where it is plain text.
          Check(!parser.TokenHasHexCode() || own.find("#$") != std::string_view::npos);
          break;
        case tokInteger:
        case tokReal:
          Check(text == own && (first == '-' || first == '$' || (first >= '0' && first <= '9')));
          break;
        case tokComment:
          // A comment continued from the previous window starts where that one ended.
          Check(text == own && (own[0] == '{' || own.substr(0, 2) == "(*" || own.substr(0, 2) == "//" ||
                                (previousWasComment && offset == previousEnd)));
          break;
        default:
          // A symbol's kind is its own byte value.
          Check(kind > 32 && text == own && own.size() == 1 && first == kind);
          Check(!IsIdentifierByte(first) && first != '\'' && first != '#' && first != '$' && first != '-' &&
                first != '{');
          // A lone '/' is a symbol, but "//" must have come as a comment; likewise "(*" below.
          Check(!(first == '/' && end < limit && source[end] == '/'));
          Check(!(first == '(' && end < limit && source[end] == '*'));
          break;
      }
      // Set after the switch, because the comment case needs the previous token's value.
      previousWasComment = kind == tokComment;
      previousEnd = end;
      parser.ReadNextToken();
    }
  } catch (const Classes::EParserError&) {
  } catch (const SysUtils::EIntOverflow&) {
  }
  return 0;
}
