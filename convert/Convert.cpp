#include "Convert.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "SysUtils.h"

namespace Convert {

using NewParse::tokComment;
using NewParse::tokEnd;
using NewParse::tokIdentifier;
using NewParse::tokInteger;
using NewParse::tokReal;
using NewParse::tokString;

namespace {

Classes::TStringList MakeList(std::initializer_list<const char*> Words) {
  Classes::TStringList list;
  for (const char* word : Words) list.Add(word);
  return list;
}

}  // namespace

const Classes::TStringList PascalKeywords = MakeList({
    "absolute", "abstract", "and", "array", "as", "asm", "assembler", "at", "automated", "begin",
    "case", "cdecl", "class", "const", "constructor", "contains", "default", "destructor", "dispid",
    "dispinterface", "div", "do", "downto", "dynamic", "else", "end", "except", "exports",
    "external", "file", "finalization", "finally", "for", "forward", "function", "goto", "if",
    "implementation", "in", "index", "inherited", "initialization", "inline", "interface", "is",
    "label", "library", "message", "mod", "nil", "nodefault", "not", "object", "of", "on", "or",
    "override", "packed", "pascal", "private", "procedure", "program", "property", "protected",
    "public", "published", "raise", "read", "record", "register", "repeat", "requires", "resident",
    "set", "shl", "shr", "stdcall", "stored", "string", "then", "threadvar", "to", "try", "type",
    "unit", "until", "uses", "var", "virtual", "while", "with", "write", "xor",
});

const Classes::TStringList FormKeywords = MakeList({"object", "end"});

namespace {

const TKeywordIndex PascalKeywordIndex(PascalKeywords);
const TKeywordIndex FormKeywordIndex(FormKeywords);

}  // namespace

// The list's comparison folds the case of A-Z and of accented letters, but never maps a
// byte above 127 onto an ASCII letter; so a list of ASCII letters alone can be answered by
// the table, and any other list is asked directly.
TKeywordIndex::TKeywordIndex(const Classes::TStringList& AList) : FList(&AList), FCells{}, FEntries{} {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  bool fits = AList.Count() <= static_cast<int>(MaxEntries);
  for (const std::string& entry : AList) {
    fits = fits && !entry.empty() && entry.size() <= MaxLength && std::all_of(entry.begin(), entry.end(), letter);
    FLongest = std::max(FLongest, entry.size());
  }
  if (!fits || !Place(AList)) {
    FListOnly = true;
    FLongest = 0;
  }
}

// Tries multipliers until every entry has a cell of its own; with a few dozen entries in
// 4096 cells one in three or so succeeds.
bool TKeywordIndex::Place(const Classes::TStringList& AList) {
  std::uint64_t seed = 0x9E3779B97F4A7C15ull;
  for (int attempt = 0; attempt < 1000; ++attempt, seed += 0x3C6EF372FE94F82Aull) {
    FSeed = seed | 1;
    std::fill(std::begin(FCells), std::end(FCells), std::uint8_t{0});
    bool placed = true;
    std::uint8_t count = 0;
    for (const std::string& entry : AList) {
      char padded[16] = {};
      std::memcpy(padded, entry.data(), entry.size());
      TKey key = KeyOf(padded, entry.size());
      std::uint8_t& cell = FCells[CellOf(key)];
      const TKey& there = FEntries[cell];
      if (cell != 0 && there.K0 == key.K0 && there.K1 == key.K1) continue;  // the same word again
      if (cell != 0) {
        placed = false;
        break;
      }
      cell = ++count;
      FEntries[count] = key;
    }
    if (placed) return true;
  }
  return false;
}

bool TKeywordIndex::Contains(std::string_view Word) const {
  if (Word.size() > MaxLength) return FListOnly && FList->IndexOf(Word) >= 0;
  char padded[16] = {};
  std::memcpy(padded, Word.data(), Word.size());
  return ContainsPadded(std::string_view(padded, Word.size()));
}

namespace {

// The mapping of the last text a thread freed, kept for its next one: a thread converting
// many sources maps no new memory for each, and unmapping, which in a process with several
// threads interrupts every processor that runs one of them, happens once at the thread's end.
struct TSpareMapping {
  void* Data = nullptr;
  std::size_t Size = 0;
  static constexpr std::size_t Largest = std::size_t{64} << 20;
  ~TSpareMapping() {
    if (Data != nullptr) ::munmap(Data, Size);
  }
};
thread_local TSpareMapping SpareMapping;

}  // namespace

TOutputText::~TOutputText() {
  if (FData == nullptr) return;
  TSpareMapping& spare = SpareMapping;
  if (spare.Data == nullptr && FCapacity + Slack <= TSpareMapping::Largest) {
    spare.Data = FData;
    spare.Size = FCapacity + Slack;
  } else {
    ::munmap(FData, FCapacity + Slack);
  }
}

void TOutputText::Grow(std::size_t Needed) {
  // Anonymous pages that mremap can move: growing never copies the text, and pages
  // reserved but not yet written cost no memory. Huge pages, where the system offers
  // them, save most of the page faults of a large page.
  static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  if (Needed > SIZE_MAX / 4 - FSize) throw std::bad_alloc();
  if (FData == nullptr && SpareMapping.Data != nullptr) {
    FData = static_cast<TByte*>(std::exchange(SpareMapping.Data, nullptr));
    FCapacity = SpareMapping.Size - Slack;
    if (Needed <= FCapacity - FSize) return;
  }
  std::size_t mapped = std::max({FCapacity * 2, FSize + Needed, std::size_t{1} << 16}) + Slack;
  mapped = (mapped + page - 1) / page * page;
  void* data = FData == nullptr
                   ? ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                   : ::mremap(FData, FCapacity + Slack, mapped, MREMAP_MAYMOVE);
  if (data == MAP_FAILED) throw std::bad_alloc();
  if (mapped >= (std::size_t{2} << 20)) ::madvise(data, mapped, MADV_HUGEPAGE);
  FData = static_cast<TByte*>(data);
  FCapacity = mapped - Slack;
}

namespace {

struct TByteStrings {
  char Bytes[256];
  constexpr TByteStrings() : Bytes{} {
    for (int c = 0; c < 256; ++c) Bytes[c] = static_cast<char>(c);
  }
};
constexpr TByteStrings ByteStrings;

}  // namespace

TCodeParser::TCodeParser(Classes::TStream& Input, Classes::TStream& Output, NewParse::TParserOptions Options)
    : TNewParser(Input, Options), FOutput(&Output), FKeywordIndex(&PascalKeywordIndex) {}

void TCodeParser::SetKeywords(std::uint8_t N) {
  switch (N) {
    case 0:
      FKeywordIndex = &PascalKeywordIndex;
      break;
    case 1:
      FKeywordIndex = &FormKeywordIndex;
      break;
    default:
      throw SysUtils::Exception("Undefined keywords type");
  }
}

std::string_view TCodeParser::FormatChar(std::uint8_t C) { return std::string_view(&ByteStrings.Bytes[C], 1); }

namespace {

// A character code below 32 as the source writes it: # and one or two digits.
template <class TText>
void AppendCode(TText& Out, unsigned char C) {
  Out += '#';
  if (C >= 10) Out += static_cast<char>('0' + C / 10);
  Out += static_cast<char>('0' + C % 10);
}

// The default re-encoding of a literal, with the renderer's FormatChar, appended to Out.
template <class TText, class TRenderer>
void EncodeString(TText& Out, TRenderer& R, std::string_view Value) {
  std::size_t n = Value.size();
  if (n == 0) {
    Out += "''";
    return;
  }
  auto printable = [&](std::size_t i) { return static_cast<unsigned char>(Value[i]) >= 32; };
  if (printable(0)) Out += '\'';
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(Value[i]);
    if (c < 32) {
      if (i > 0 && printable(i - 1)) Out += '\'';
      AppendCode(Out, c);
      if (i + 1 < n && printable(i + 1)) Out += '\'';
    } else if (c == '\'') {
      Out += "''";
    } else {
      Out += R.FormatChar(c);
    }
  }
  if (printable(n - 1)) Out += '\'';
}

}  // namespace

std::string TCodeParser::FormatString(std::string_view Value) {
  std::string result;
  result.reserve(Value.size() + 8);
  EncodeString(result, *this, Value);
  return result;
}

void TCodeParser::AppendComment(std::string_view Text) { FText += FormatComment(Text); }

std::string TCodeParser::FormatComment(std::string_view Text) {
  std::string result;
  result.reserve(Text.size());
  for (char c : Text) result += FormatChar(static_cast<std::uint8_t>(c));
  return result;
}

template <class TRenderer>
void TCodeParser::Walk(TRenderer& R) {
  R.BeginDocument();
  R.FOutLine = 1;
  R.FOutPos = 0;
  // A renderer that writes its text itself (re-encoded, say) gets it whole.
  constexpr bool inPieces = !requires { R.WriteText(); };
  std::size_t pieceLimit = inPieces && R.PieceSize > 0 ? R.PieceSize : SIZE_MAX;
  // Lines and columns come from the true source offsets: a token that starts a line is
  // indented by the bytes before it on its source line, any other by the gap since the
  // previous token's source ended, whatever the line ends and literals looked like.
  auto layout = [&R, pieceLimit] {
    if (R.FText.Size() >= pieceLimit) [[unlikely]]
      R.WritePiece();
    std::int32_t line = R.CurrentLine();
    if (line > R.FOutLine) {
      for (; R.FOutLine < line; ++R.FOutLine) {
        if constexpr (requires { R.BreakLine(); })
          R.BreakLine();
        else
          R.FText += "\r\n";
      }
      R.FOutPos = R.LineStartOffset();
    }
    R.FText.AppendRepeated(static_cast<std::size_t>(R.TokenOffset() - R.FOutPos), ' ');
  };
  // Each kind lays out its own token, so that the compiler can join the walker's choice of
  // kind to the tokenizer's: one hard branch a token instead of two.
  // Token bytes lie in the tokenizer's padded buffer.
  for (std::uint8_t kind = R.TokenKind(); kind != tokEnd; kind = R.ReadNextToken()) {
    switch (kind) {
      case tokIdentifier: {
        layout();
        std::string_view text = R.TokenView();
        if (R.FKeywordIndex->ContainsPadded(text)) {
          R.BeginKeyword();
          R.FText.AppendPadded(text.data(), text.size());
          R.EndKeyword();
        } else {
          R.FText.AppendPadded(text.data(), text.size());
        }
        break;
      }
      case tokString: {
        layout();
        std::string_view text = R.TokenView();
        R.BeginString();
        if (R.TokenHasHexCode()) [[unlikely]] {
          // Written back in decimal it would be other code than the source's: shown as written.
          for (char c : R.TokenSource()) R.FText += R.FormatChar(static_cast<std::uint8_t>(c));
        } else if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 32) {
          AppendCode(R.FText, static_cast<unsigned char>(text[0]));
        } else {
          // A final renderer that keeps the default encoding gets it with its FormatChar bound in.
          if constexpr (std::is_final_v<TRenderer> &&
                        std::is_same_v<decltype(&TRenderer::FormatString), std::string (TCodeParser::*)(std::string_view)>)
            EncodeString(R.FText, R, text);
          else
            R.FText += R.FormatString(text);
        }
        R.EndString();
        break;
      }
      case tokInteger:
      case tokReal: {
        layout();
        std::string_view text = R.TokenView();
        if constexpr (requires { R.BeginNumber(); }) R.BeginNumber();
        R.FText.AppendPadded(text.data(), text.size());
        if constexpr (requires { R.EndNumber(); }) R.EndNumber();
        break;
      }
      case tokComment:
        layout();
        R.BeginComment();
        R.AppendComment(R.TokenView());
        R.EndComment();
        break;
      default:
        layout();
        R.FText += R.FormatChar(kind);
        break;
    }
    R.FOutPos = R.TokenEndOffset();
  }
  R.EndDocument();
  // A renderer may write the text itself (re-encoded, say); the default is one write of it all.
  if constexpr (requires { R.WriteText(); })
    R.WriteText();
  else
    R.FOutput->WriteBuffer(R.FText.Data(), static_cast<std::int64_t>(R.FText.Size()));
}

void TCodeParser::ConvertSource() { Walk(*this); }

void TCodeParser::WritePiece() {
  FOutput->WriteBuffer(FText.Data(), static_cast<std::int64_t>(FText.Size()));
  FText.Clear();
}

namespace {

struct THtmlChars {
  std::string_view Text[256];
  constexpr THtmlChars() : Text{} {
    for (int c = 0; c < 256; ++c) Text[c] = std::string_view(&ByteStrings.Bytes[c], 1);
    Text[static_cast<unsigned char>('"')] = "&quot;";
    Text[static_cast<unsigned char>('&')] = "&amp;";
    Text[static_cast<unsigned char>('<')] = "&lt;";
    Text[static_cast<unsigned char>('>')] = "&gt;";
  }
};
constexpr THtmlChars HtmlChars;

constexpr std::string_view CRLF = "\r\n";

}  // namespace

std::string_view THtmlParser::FormatChar(std::uint8_t C) { return HtmlChars.Text[C]; }

namespace {

bool IsReserved(char C) { return C == '"' || C == '&' || C == '<' || C == '>'; }

// The first of the four reserved characters at or after P, or End.
const char* FindReserved(const char* P, const char* End) {
#ifdef __SSE2__
  for (; End - P >= 16; P += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('&'))),
                               _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')), _mm_cmpeq_epi8(v, _mm_set1_epi8('>'))));
    if (int mask = _mm_movemask_epi8(hit)) return P + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  while (P != End && !IsReserved(*P)) ++P;
  return P;
}

// Runs of bytes that stand for themselves go in one piece.
template <class TText>
void AppendEscaped(TText& Out, std::string_view Text) {
  const char* p = Text.data();
  const char* end = p + Text.size();
  while (p != end) {
    const char* run = p;
    p = FindReserved(p, end);
    Out += std::string_view(run, static_cast<std::size_t>(p - run));
    if (p != end) Out += HtmlChars.Text[static_cast<unsigned char>(*p++)];
  }
}

// The same for text in the tokenizer's padded buffer, sixteen bytes a step: each step moves
// sixteen bytes and keeps those before the first reserved character.
void AppendEscapedPadded(TOutputText& Out, std::string_view Text) {
#ifdef __SSE2__
  constexpr std::size_t longestEntity = 6;
  const char* p = Text.data();
  const char* end = p + Text.size();
  Out.Reserve(Text.size() * longestEntity);
  while (p != end) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('&'))),
                               _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')), _mm_cmpeq_epi8(v, _mm_set1_epi8('>'))));
    unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(hit));
    std::size_t run = hits != 0 ? static_cast<std::size_t>(__builtin_ctz(hits)) : 16;
    std::size_t left = static_cast<std::size_t>(end - p);
    if (run >= left) {
      Out.PutPadded(p, left);
      return;
    }
    Out.PutPadded(p, run);
    p += run;
    if (run < 16) Out += HtmlChars.Text[static_cast<unsigned char>(*p++)];
  }
#else
  AppendEscaped(Out, Text);
#endif
}

}  // namespace

std::string THtmlParser::EscapeHtml(std::string_view Text) {
  std::string result;
  result.reserve(Text.size());
  AppendEscaped(result, Text);
  return result;
}

void THtmlParser::AppendComment(std::string_view Text) { AppendEscapedPadded(FText, Text); }

// The text that FormatChar of every byte gives, without a call per byte.
std::string THtmlParser::FormatComment(std::string_view Text) { return EscapeHtml(Text); }

std::string THtmlParser::PageHead(std::string_view FileName) {
  // The file name is outside input: escaped, it cannot add markup to the page.
  std::string head = "<HTML><HEAD>\r\n<TITLE>File: ";
  head += EscapeHtml(SysUtils::ExtractFileName(FileName));
  head += "</TITLE>\r\n";
  head += "<META NAME=\"GENERATOR\" CONTENT=\"Codeprism[Tomas Verr\xE8]\">\r\n";
  head += "</HEAD>\r\n";
  head += "<BODY BGCOLOR=\"#FFFFFF\">\r\n";
  return head;
}

std::string THtmlParser::PageTail(std::string_view Notice) {
  std::string tail = "<HR><CENTER><I>Generated by Codeprism, a tool by Tomas Verr&egrave;.<P>\r\n";
  tail += Notice;
  tail += "</CENTER></I>\r\n</BODY> </HTML>";
  return tail;
}

std::string THtmlParser::FileAnchor(std::string_view FileName) {
  std::string name = EscapeHtml(SysUtils::UpperCase(SysUtils::ExtractFileName(FileName)));
  // Unquoted, a blank, an apostrophe, = or ` would end the value or start an attribute of
  // the file name's choosing; the escaped name holds no double quote to end a quoted one.
  bool quote = name.find_first_of(std::string_view("\t\n\f\r '=`", 9)) != std::string::npos;
  std::string value = quote ? '"' + name + '"' : name;
  return SysUtils::Format("<A NAME=%s><H3>%s</H3></A>", {value, name}) + "\r\n\r\n";
}

void THtmlParser::ConvertSource() { Walk(*this); }

// The page with options has a walk of its own, in ConvertPage.cpp.
namespace {

// A control character, which an HTML5 page may not hold, as its picture (U+2400 and on).
struct TControlPictures {
  char Text[34][9];
  constexpr TControlPictures() : Text{} {
    for (int c = 0; c < 34; ++c) {
      int code = c < 32 ? 0x2400 + c : 0x2421;  // the last for DEL
      const char digits[] = "0123456789";
      char* out = Text[c];
      *out++ = '&';
      *out++ = '#';
      for (int divisor = 1000; divisor > 0; divisor /= 10) *out++ = digits[code / divisor % 10];
      *out++ = ';';
    }
  }
};
constexpr TControlPictures ControlPictures;

bool IsControl(unsigned char C) { return (C < 32 && C != '\t' && C != '\n' && C != '\f' && C != '\r') || C == 127; }

}  // namespace

std::string_view TStyledHtmlParser::FormatChar(std::uint8_t C) {
  if (FOptions.Css && IsControl(C)) [[unlikely]]
    return ControlPictures.Text[C == 127 ? 33 : C];
  return HtmlChars.Text[C];
}

std::string TStyledHtmlParser::FormatComment(std::string_view Text) {
  if (!FOptions.Css || std::none_of(Text.begin(), Text.end(), [](char c) { return IsControl(static_cast<unsigned char>(c)); }))
    return THtmlParser::EscapeHtml(Text);
  std::string result;
  for (char c : Text) result += FormatChar(static_cast<std::uint8_t>(c));
  return result;
}

void THtmlParser::BeginString() {}
void THtmlParser::EndString() {}
void THtmlParser::BeginKeyword() { FText += "<B>"; }
void THtmlParser::EndKeyword() { FText += "</B>"; }
void THtmlParser::BeginComment() { FText += "<FONT COLOR=\"#000080\"><I>"; }
void THtmlParser::EndComment() { FText += "</I></FONT>"; }

void THtmlParser::BeginDocument() {
  if (FFullPage) FText += PageHead(FFileName);
  FText += FileAnchor(FFileName);
  FText += "<PRE>";
  FText += CRLF;
}

void THtmlParser::EndDocument() {
  FText += "</PRE>";
  if (FFullPage) {
    FText += PageTail(FNotice);
  } else {
    FText += CRLF;
    FText += "<HR>";
    FText += CRLF;
    FText += CRLF;
  }
}

}  // namespace Convert
