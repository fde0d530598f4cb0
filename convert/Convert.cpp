#include "Convert.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cpuid.h>
#include <immintrin.h>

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
TKeywordIndex::TKeywordIndex(const Classes::TStringList& AList) : FList(&AList), FSlots{}, FNumbers{} {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  bool fits = AList.Count() <= static_cast<int>(MaxEntries);
  for (const std::string& entry : AList) {
    fits = fits && !entry.empty() && entry.size() <= MaxLength && std::all_of(entry.begin(), entry.end(), letter);
    FLongest = std::max(FLongest, entry.size());
  }
  // The Pascal keywords fit the first multiplier tried; other lists find theirs among more
  // (for a few dozen entries in 512 slots, about one multiplier in a thousand fits).
  bool placed = false;
  std::uint64_t multiplier = 0xC8D8BCB5CEDC1643ull;
  for (int attempt = 0; fits && !placed && attempt < 20000; ++attempt) {
    placed = Place(AList, multiplier);
    multiplier = (multiplier * 6364136223846793005ull + 1442695040888963407ull) | 1;
  }
  if (!placed) {
    FListOnly = true;
    FLongest = 0;
  }
}

bool TKeywordIndex::Place(const Classes::TStringList& AList, std::uint64_t Multiplier) {
  FMultiplier = Multiplier;
  std::uint64_t used[(1u << SlotBits) / 64] = {};
  std::vector<TKey> keys;
  keys.reserve(static_cast<std::size_t>(AList.Count()));
  for (const std::string& entry : AList) {
    char padded[16] = {};
    std::memcpy(padded, entry.data(), entry.size());
    TKey key = KeyOf(padded, entry.size());
    unsigned slot = SlotOf(key);
    keys.push_back(key);
    if (used[slot / 64] >> (slot % 64) & 1) {
      // The same word again takes no slot of its own; any other word that lands here does not fit.
      bool again = false;
      for (std::size_t k = 0; k + 1 < keys.size() && !again; ++k) again = Same(keys[k], key);
      if (!again) return false;
    }
    used[slot / 64] |= std::uint64_t{1} << (slot % 64);
  }
  std::fill(std::begin(FSlots), std::end(FSlots), TKey{~std::uint64_t{0}, 0});
  std::fill(std::begin(FNumbers), std::end(FNumbers), std::uint8_t{0});
  std::uint8_t number = 0;
  for (const TKey& key : keys) {
    ++number;
    unsigned slot = SlotOf(key);
    if (FNumbers[slot] != 0) continue;  // a word listed twice is its first entry
    FSlots[slot] = key;
    FNumbers[slot] = number;
  }
  return true;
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

const TKeywordIndex& KeywordIndexOf(std::uint8_t N) {
  switch (N) {
    case 0:
      return PascalKeywordIndex;
    case 1:
      return FormKeywordIndex;
    default:
      throw SysUtils::Exception("Undefined keywords type");
  }
}

void TCodeParser::SetKeywords(std::uint8_t N) { FKeywordIndex = &KeywordIndexOf(N); }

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
void TCodeParser::WalkToken(TRenderer& R, std::uint8_t Kind, std::size_t PieceLimit, const TPageMark* Mark,
                            std::size_t* Start) {
  // Lines and columns come from the true source offsets: a token that starts a line is
  // indented by the bytes before it on its source line, any other by the gap since the
  // previous token's source ended, whatever the line ends and literals looked like.
  auto layout = [&R, PieceLimit, Mark, Start] {
    if (R.FText.Size() >= PieceLimit) [[unlikely]]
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
    if (Mark) [[unlikely]]
      R.FText += Mark->Before;
    if (Start) *Start = R.FText.Size();
  };
  // Each kind lays out its own token, so that the compiler can join the walker's choice of
  // kind to the tokenizer's: one hard branch a token instead of two.
  // Token bytes lie in the tokenizer's padded buffer.
  switch (Kind) {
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
      R.FText += R.FormatChar(Kind);
      break;
  }
  if (Mark) [[unlikely]]
    R.FText += Mark->After;
  R.FOutPos = R.TokenEndOffset();
}

template <class TRenderer>
void TCodeParser::Walk(TRenderer& R) {
  R.BeginDocument();
  R.FOutLine = 1;
  R.FOutPos = 0;
  // A renderer that writes its text itself (re-encoded, say) gets it whole.
  constexpr bool inPieces = !requires { R.WriteText(); };
  std::size_t pieceLimit = inPieces && R.PieceSize > 0 ? R.PieceSize : SIZE_MAX;
  for (std::uint8_t kind = R.TokenKind(); kind != tokEnd; kind = R.ReadNextToken()) WalkToken(R, kind, pieceLimit);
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

void THtmlParser::ConvertSource() { WalkHtml(*this); }

namespace {

// What the walk's own stretches read of 64 bytes of the window, one bit a byte.
struct TChunk {
  std::uint64_t Stop;      // what the stretch leaves to the tokenizer, or renders apart (see Stops)
  std::uint64_t Blank;     // bytes 1 to 32
  std::uint64_t Ident;     // A-Z a-z 0-9 _
  std::uint64_t Digit;
  std::uint64_t LineFeed;
  std::uint64_t BareLineFeed;  // a line feed without a carriage return before it
  std::uint64_t Reserved;  // " & < >
};

#define VERR_WIDE [[gnu::target("avx2,bmi,bmi2,lzcnt,popcnt")]]

VERR_WIDE inline std::uint64_t Bits(__m256i Lo, __m256i Hi) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(Lo)) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(Hi))) << 32;
}

VERR_WIDE inline __m256i Equal(__m256i V, char C) { return _mm256_cmpeq_epi8(V, _mm256_set1_epi8(C)); }

// Byte classes by the two halves of a byte: a byte is in a class when the tables of both its
// halves have the class's bit. Bytes from 128 on are in none.
struct TNibbleClasses {
  // Stops: 0 to 31 but line feed and carriage return (bits 0 and 1), # $ ' - (2), { (3).
  // Reserved: " & (4), < > (5).
  std::uint8_t Low[16];
  std::uint8_t High[16];
  constexpr TNibbleClasses() : Low{}, High{} {
    auto in = [](int c) {
      int bits = 0;
      if (c < 32 && c != '\n' && c != '\r') bits |= c < 16 ? 1 : 2;
      if (c == '#' || c == '$' || c == '\'' || c == '-') bits |= 4;
      if (c == '{') bits |= 8;
      if (c == '"' || c == '&') bits |= 16;
      if (c == '<' || c == '>') bits |= 32;
      return bits;
    };
    // Each class is one set of high halves by one set of low halves.
    for (int c = 0; c < 128; ++c) {
      Low[c & 15] |= static_cast<std::uint8_t>(in(c));
      High[c >> 4] |= static_cast<std::uint8_t>(in(c));
    }
  }
};
constexpr TNibbleClasses NibbleClasses;

VERR_WIDE inline TChunk ReadChunk(const char* P) {
  const __m256i low = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(NibbleClasses.Low)));
  const __m256i high = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(NibbleClasses.High)));
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  __m256i notStop[2], blank[2], ident[2], digit[2], lineFeed[2], bare[2], notReserved[2];
  for (int h = 0; h < 2; ++h) {
    const char* at = P + 32 * h;
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
    __m256i previous = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - 1));
    __m256i classes = _mm256_and_si256(_mm256_shuffle_epi8(low, _mm256_and_si256(x, nibble)),
                                       _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble)));
    __m256i zero = _mm256_setzero_si256();
    __m256i ret = Equal(x, '\r'), feed = Equal(x, '\n'), space = Equal(x, ' ');
    __m256i nextRet = Equal(next, '\r'), nextFeed = Equal(next, '\n');
    // A comment opening, a carriage return without its line feed, a blank before a line end.
    __m256i pairs = _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(Equal(x, '('), Equal(next, '*')), _mm256_and_si256(Equal(x, '/'), Equal(next, '/'))),
        _mm256_or_si256(_mm256_andnot_si256(nextFeed, ret), _mm256_and_si256(space, _mm256_or_si256(nextRet, nextFeed))));
    __m256i isZero = _mm256_cmpeq_epi8(x, zero);
    notStop[h] = _mm256_andnot_si256(pairs,
                                     _mm256_cmpeq_epi8(_mm256_and_si256(classes, _mm256_set1_epi8(0x0F)), zero));
    notReserved[h] = _mm256_cmpeq_epi8(_mm256_and_si256(classes, _mm256_set1_epi8(0x30)), zero);
    blank[h] = _mm256_andnot_si256(isZero, _mm256_cmpeq_epi8(_mm256_min_epu8(x, _mm256_set1_epi8(32)), x));
    // Setting bit 5 turns A-Z into a-z; bytes above 127 compare as negative and fall outside.
    __m256i lower = _mm256_or_si256(x, _mm256_set1_epi8(0x20));
    __m256i letter = _mm256_and_si256(_mm256_cmpgt_epi8(lower, _mm256_set1_epi8('a' - 1)),
                                      _mm256_cmpgt_epi8(_mm256_set1_epi8('z' + 1), lower));
    digit[h] = _mm256_and_si256(_mm256_cmpgt_epi8(x, _mm256_set1_epi8('0' - 1)), _mm256_cmpgt_epi8(_mm256_set1_epi8('9' + 1), x));
    ident[h] = _mm256_or_si256(_mm256_or_si256(letter, digit[h]), Equal(x, '_'));
    lineFeed[h] = feed;
    bare[h] = _mm256_andnot_si256(Equal(previous, '\r'), feed);
  }
  return TChunk{~Bits(notStop[0], notStop[1]), Bits(blank[0], blank[1]), Bits(ident[0], ident[1]),
                Bits(digit[0], digit[1]), Bits(lineFeed[0], lineFeed[1]), Bits(bare[0], bare[1]),
                ~Bits(notReserved[0], notReserved[1])};
}

VERR_WIDE inline void Copy64(char8_t* Out, const char* From) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(From)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + 32), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(From + 32)));
}

constexpr std::string_view KeywordOpen = "<B>";
constexpr std::string_view KeywordClose = "</B>";
constexpr std::string_view CommentOpen = "<FONT COLOR=\"#000080\"><I>";
constexpr std::string_view CommentClose = "</I></FONT>";

// Each byte's entity, eight bytes wide, with its length: 0 for a byte that stands for itself.
struct TEntities {
  char Text[256][8];
  std::uint8_t Length[256];
  constexpr TEntities() : Text{}, Length{} {
    for (int c = 0; c < 256; ++c) {
      std::string_view entity = c == '"' ? "&quot;" : c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : "";
      for (std::size_t i = 0; i < entity.size(); ++i) Text[c][i] = entity[i];
      Length[c] = static_cast<std::uint8_t>(entity.size());
    }
  }
};
constexpr TEntities Entities;

// Text with the four reserved characters as their entities, 32 bytes a step; the moves reach
// up to 32 bytes past the text on both sides.
VERR_WIDE inline char8_t* PutEscaped(char8_t* Out, const char* P, std::size_t Count) {
  const char* end = P + Count;
  while (P < end) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P));
    unsigned hits = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(
        _mm256_or_si256(Equal(v, '"'), Equal(v, '&')), _mm256_or_si256(Equal(v, '<'), Equal(v, '>')))));
    std::size_t run = hits != 0 ? _tzcnt_u32(hits) : 32;
    std::size_t left = static_cast<std::size_t>(end - P);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out), v);
    if (run >= left) return Out + left;
    Out += run;
    P += run;
    if (run < 32) {
      unsigned char byte = static_cast<unsigned char>(*P++);
      std::memcpy(Out, Entities.Text[byte], 8);
      Out += Entities.Length[byte];
    }
  }
  return Out;
}

// The first apostrophe or byte below 32 (the window's end among them) from P on.
VERR_WIDE inline const char* FindQuoteOrControl(const char* P) {
  for (;; P += 32) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P));
    __m256i control = _mm256_cmpeq_epi8(_mm256_min_epu8(v, _mm256_set1_epi8(31)), v);
    unsigned hits = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(control, Equal(v, '\''))));
    if (hits != 0) return P + _tzcnt_u32(hits);
  }
}

}  // namespace

bool TCodeParser::HasWideScan() {
  static const bool wide = [] {
    // The count of leading zeros is bit 5 of ECX in the processor's extended features.
    unsigned eax, ebx, ecx = 0, edx;
    bool leadingZeros = __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) && (ecx >> 5 & 1);
    return leadingZeros && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  }();
  return wide;
}

namespace {

// The rules of cross-references over the page being made: a place is a position in its text,
// and what they find is put in there at once (at most a few tokens back).
class TPageRules final : public TReferenceRules {
public:
  TPageRules(THtmlParser& Parser, const TKeywordIndex& Keywords, const std::function<std::string(std::string_view)>& UnitLink)
      : TReferenceRules(Keywords, UnitLink, true), FParser(Parser) {}

protected:
  void Link(std::int64_t Start, std::int64_t, std::int64_t End, std::string Opening) override {
    // The closing tag first, so that the opening one's place stays where it was noted.
    FParser.PutIn(static_cast<std::size_t>(End), "</A>");
    FParser.PutIn(static_cast<std::size_t>(Start), Opening);
  }
  void Anchor(std::int64_t At, std::string Text) override { FParser.PutIn(static_cast<std::size_t>(At), Text); }
  std::int32_t TokenLine() override { return FParser.SourceLine(); }

private:
  THtmlParser& FParser;
};

}  // namespace

void THtmlParser::PutIn(std::size_t At, std::string_view Text) { FText.Insert(At, Text); }

void TCodeParser::WalkHtml(THtmlParser& R) {
  const bool wide = R.FKeywordIndex->Tabled() && !R.ReadsWholeSource() && HasWideScan();
  if (!wide && !R.UnitLink) {
    Walk(R);
    return;
  }
  R.BeginDocument();
  R.FOutLine = 1;
  R.FOutPos = 0;
  // Cross-references found as the page is made put their markup in a few tokens back: such a
  // page is written whole.
  std::unique_ptr<TPageRules> rules;
  if (R.UnitLink) rules = std::make_unique<TPageRules>(R, *R.FKeywordIndex, R.UnitLink);
  std::size_t pieceLimit = R.PieceSize > 0 && !rules ? R.PieceSize : SIZE_MAX;
  // A token with a mark of the cross-references is walked here, with the mark put in.
  const TCrossReferences* references = R.References;
  std::size_t nextMark = 0;
  for (std::uint8_t kind = R.TokenKind(); kind != tokEnd; kind = R.ReadNextToken()) {
    const TPageMark* mark = references ? references->MarkAt(nextMark, R.TokenOffset()) : nullptr;
    if (rules) {
      std::size_t start = 0;
      WalkToken(R, kind, pieceLimit, mark, &start);
      if (kind != tokComment) rules->NoteToken(kind, R.TokenView(), static_cast<std::int64_t>(start));
      // Only where the rules look at keywords alone may a stretch go by without them.
      if (!rules->Idle()) continue;
    } else if (mark) [[unlikely]] {
      WalkToken(R, kind, pieceLimit, mark);
    } else {
      WalkToken(R, kind, pieceLimit);
    }
    if (R.FText.Size() >= pieceLimit) [[unlikely]]
      R.WritePiece();
    if (!wide) continue;
    const char* markAt = nullptr;
    if (std::int32_t offset = references ? references->NextOffset(nextMark) : -1; offset >= 0) {
      char* p = R.ScanPosition();
      std::int64_t ahead = std::int64_t{offset} - R.OffsetAt(p);
      if (ahead >= 0 && ahead < R.WindowEnd() - p) markAt = p + ahead;
    }
    RenderPlain(R, markAt, rules.get());
  }
  if (rules) {
    rules->Finish(static_cast<std::int64_t>(R.FText.Size()));
    R.FText.Insert(R.FOutlineAt, rules->Outline());
  }
  R.EndDocument();
  R.FOutput->WriteBuffer(R.FText.Data(), static_cast<std::int64_t>(R.FText.Size()));
}

// The walk of WalkToken for the plain stretches of source, with the same result, 64 bytes
// at a time: identifiers, single bytes other than those that open a comment, and the blanks
// between them where their line breaks and spaces are the source's own (CR LF or LF line
// ends, spaces; no blank before a line end). The page is the source copied, with the keyword
// markup, a carriage return before each bare line feed and the entities put in. Anything
// else (a literal, a number, a comment, a tab, the window's end) is left to the tokenizer,
// with the blanks before it.
VERR_WIDE void TCodeParser::RenderPlain(THtmlParser& R, const char* Mark, TReferenceRules* Rules) {
  char* p = R.ScanPosition();
  // A byte of source gives at most 24 of the page (an empty comment with its markup), and the
  // copies reach up to 64 bytes past the end.
  char8_t* out = R.FText.End(24 * static_cast<std::size_t>(R.WindowEnd() - p) + 128);
  const TKeywordIndex& keywords = *R.FKeywordIndex;
  std::int64_t lineFeeds = 0;
  const char* lineStart = nullptr;
  // With cross-references: the last token gone by, if one went (empty for a literal or a
  // number).
  std::string_view lastToken(nullptr, 0);
  for (;;) {
    TChunk c = ReadChunk(p);
    // The last byte's neighbour is not known here: a stretch ends before it, and before a
    // token with a mark.
    std::uint64_t marked = Mark != nullptr && Mark >= p && Mark - p < 63 ? std::uint64_t{1} << (Mark - p) : 0;
    const std::uint64_t stops = c.Stop | (c.Digit & ~(c.Ident << 1)) | marked | std::uint64_t{1} << 63;
    char* const base = p;
    // Where the next token or its blanks start in the chunk: after a token rendered here, the
    // rest of the chunk goes on from its end.
    unsigned from = 0;
    for (;;) {
      const std::uint64_t after = ~std::uint64_t{0} << from;
      unsigned first = static_cast<unsigned>(_tzcnt_u64(stops & after));
      // At the stop, a number, a plain literal or a comment that ends in the window is
      // rendered here too, after the blanks before it; anything else is the tokenizer's,
      // with those blanks.
      char* token = base + first;
      char* tokenEnd = nullptr;
      bool copied = false;  // the token goes out as it is, else escaped (and as a comment)
      bool comment = false;
      if (first < 63) {
        unsigned char b = static_cast<unsigned char>(*token);
        if ((c.Digit >> first & 1) || b == '-') {
          tokenEnd = token + 1;
          while (static_cast<unsigned char>(*tokenEnd - '0') < 10) ++tokenEnd;
          while (NewParse::Detail::ByteTables.RealPart[static_cast<unsigned char>(*tokenEnd)]) ++tokenEnd;
          copied = true;
        } else if (b == '$') {
          tokenEnd = token + 1;
          while (NewParse::Detail::ByteTables.HexDigit[static_cast<unsigned char>(*tokenEnd)]) ++tokenEnd;
          copied = true;
        } else if (b == '\'') {
          // One quoted run of printable bytes, which the page writes as the source does.
          const char* close = FindQuoteOrControl(token + 1);
          if (*close == '\'' && close[1] != '\'' && close[1] != '#') tokenEnd = const_cast<char*>(close) + 1;
        } else if (b == '{') {
          char* close = ::strchrnul(token + 1, '}');
          if (*close == '}') tokenEnd = close + 1;
          comment = true;
        } else if (b == '/') {
          tokenEnd = token + 2 + std::strcspn(token + 2, "\r\n");
          comment = true;
        }
      }
      unsigned end = first;
      std::uint64_t before = _bzhi_u64(~std::uint64_t{0}, end) & after;
      if (tokenEnd == nullptr) {
        // An identifier that may go on past the chunk, and the blanks before the stop, wait.
        if (first == 63) {
          std::uint64_t notIdent = ~c.Ident & before;
          before &= _bzhi_u64(~std::uint64_t{0}, 64 - static_cast<unsigned>(_lzcnt_u64(notIdent)));
        }
        std::uint64_t tokens = ~c.Blank & before;
        end = 64 - static_cast<unsigned>(_lzcnt_u64(tokens));  // 0 when there are none
        if (end == 0) {
          p = base + from;
          if (first < 63 || from == 0) goto done;
          break;
        }
        before = _bzhi_u64(~std::uint64_t{0}, end) & after;
      }
      // The page is the source copied, with markup put in: keyword markup around the keywords
      // among the identifiers (one may start where a token rendered here ended), a carriage
      // return before each bare line feed, the entity in place of a reserved character.
      // Keywords have 2 to 14 letters: other identifiers are not looked up.
      std::uint64_t ident = c.Ident & before;
      std::uint64_t run2 = ident & ident >> 1, run4 = run2 & run2 >> 2, run8 = run4 & run4 >> 4;
      std::uint64_t run15 = run8 & run8 >> 7;  // 15 identifier bytes from here on
      std::uint64_t starts = ident & (~(ident << 1) | std::uint64_t{1} << from);
      std::uint64_t keywordStart = 0, keywordEnd = 0;
      for (std::uint64_t candidates = starts & run2 & ~run15; candidates != 0; candidates = _blsr_u64(candidates)) {
        unsigned at = static_cast<unsigned>(_tzcnt_u64(candidates));
        unsigned length = static_cast<unsigned>(_tzcnt_u64(~(ident >> at)));
        std::uint64_t keyword = -static_cast<std::uint64_t>(keywords.WordPadded(base + at, length));
        keywordStart |= (std::uint64_t{1} << at) & keyword;
        keywordEnd |= (std::uint64_t{1} << (at + length)) & keyword;
      }
      if (Rules != nullptr && keywordStart != 0) [[unlikely]] {
        // A keyword that may change what the rules look for is theirs, with the blanks before it.
        for (std::uint64_t starts = keywordStart; starts != 0; starts = _blsr_u64(starts)) {
          unsigned at = static_cast<unsigned>(_tzcnt_u64(starts));
          unsigned length = static_cast<unsigned>(_tzcnt_u64(~(ident >> at)));
          if (!Rules->Wakes(Rules->WordOf(tokIdentifier, std::string_view(base + at, length)))) continue;
          std::uint64_t tokens = ~c.Blank & _bzhi_u64(~std::uint64_t{0}, at) & after;
          end = tokens != 0 ? 64 - static_cast<unsigned>(_lzcnt_u64(tokens)) : from;
          before = _bzhi_u64(~std::uint64_t{0}, end) & after;
          keywordStart &= before;
          keywordEnd &= _bzhi_u64(~std::uint64_t{0}, end + 1);
          ident &= before;
          tokenEnd = nullptr;
          first = 0;  // a stop: the walk goes on at the keyword
          break;
        }
      }
      std::uint64_t bare = c.BareLineFeed & before;
      std::uint64_t reserved = c.Reserved & before;
      unsigned copiedTo = from;
      for (std::uint64_t marks = keywordStart | keywordEnd | bare | reserved; marks != 0; marks = _blsr_u64(marks)) {
        unsigned at = static_cast<unsigned>(_tzcnt_u64(marks));
        Copy64(out, base + copiedTo);
        out += at - copiedTo;
        std::memcpy(out, KeywordClose.data(), 4);
        out += KeywordClose.size() * (keywordEnd >> at & 1);
        *out = u8'\r';
        out += bare >> at & 1;
        unsigned char byte = static_cast<unsigned char>(base[at]);
        std::memcpy(out, Entities.Text[byte], 8);
        std::size_t entity = (reserved >> at & 1) * Entities.Length[byte];
        out += entity;
        copiedTo = at + (entity != 0);
        std::memcpy(out, KeywordOpen.data(), 4);
        out += KeywordOpen.size() * (keywordStart >> at & 1);
      }
      Copy64(out, base + copiedTo);
      out += end - copiedTo;
      if (std::uint64_t tokens = ~c.Blank & before; Rules != nullptr && tokens != 0) {
        // The last token of the stretch: an identifier (or keyword) or a single byte, whose
        // word the rules are told at the end.
        unsigned last = 63 - static_cast<unsigned>(_lzcnt_u64(tokens));
        if (c.Ident >> last & 1) {
          std::uint64_t notIdent = ~c.Ident & _bzhi_u64(~std::uint64_t{0}, last);
          unsigned start = std::max(notIdent != 0 ? 64 - static_cast<unsigned>(_lzcnt_u64(notIdent)) : 0u, from);
          lastToken = std::string_view(base + start, last + 1 - start);
        } else {
          lastToken = std::string_view(base + last, 1);
        }
      }
      std::uint64_t feeds = c.LineFeed & before;
      lineFeeds += _mm_popcnt_u64(feeds);
      // The byte after the last line feed, without a branch on whether there is one.
      std::uintptr_t lastFeed = reinterpret_cast<std::uintptr_t>(base + 64 - _lzcnt_u64(feeds));
      std::uintptr_t any = -static_cast<std::uintptr_t>(feeds != 0);
      lineStart = reinterpret_cast<const char*>((lastFeed & any) | (reinterpret_cast<std::uintptr_t>(lineStart) & ~any));
      if (tokenEnd == nullptr) {
        p = base + end;
        if (first < 63) goto done;
        break;
      }
      std::size_t length = static_cast<std::size_t>(tokenEnd - token);
      if (!comment) lastToken = std::string_view(token, 0);  // a number or a literal
      if (copied) {
        Copy64(out, token);
        if (length > 64) std::memcpy(out, token, length);
        out += length;
      } else if (comment) {
        std::memcpy(out, CommentOpen.data(), CommentOpen.size());
        out = PutEscaped(out + CommentOpen.size(), token, length);
        std::memcpy(out, CommentClose.data(), CommentClose.size());
        out += CommentClose.size();
      } else {
        out = PutEscaped(out, token, length);
      }
      p = tokenEnd;
      if (tokenEnd - base >= 63) break;
      from = static_cast<unsigned>(tokenEnd - base);
    }
  }
done:
  if (Rules != nullptr && lastToken.data() != nullptr)
    Rules->SetLastWord(lastToken.empty() ? TReferenceRules::wOther
                       : NewParse::Detail::ByteTables.IdentPart[static_cast<unsigned char>(lastToken[0])]
                           ? Rules->WordOf(tokIdentifier, lastToken)
                           : Rules->WordOf(static_cast<unsigned char>(lastToken[0]), {}));
  R.FText.SetEnd(out);
  R.ScanOnAt(p, lineFeeds, lineStart);
  R.FOutLine = R.CurrentLine();
  R.FOutPos = R.OffsetAt(p);
}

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
void THtmlParser::BeginKeyword() { FText += KeywordOpen; }
void THtmlParser::EndKeyword() { FText += KeywordClose; }
void THtmlParser::BeginComment() { FText += CommentOpen; }
void THtmlParser::EndComment() { FText += CommentClose; }

void THtmlParser::BeginDocument() {
  if (FFullPage) FText += PageHead(FFileName);
  FText += FileAnchor(FFileName);
  FOutlineAt = FText.Size();
  if (References) FText += References->Outline;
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
