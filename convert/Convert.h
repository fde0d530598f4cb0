// Turns the tokens of one Pascal source or form description into one highlighted text:
// the code walker with its keyword sets, and the HTML renderer that fills its hooks.
// Knows nothing of files, windows or the command line.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Classes.h"
#include "NewParse.h"
#include "SysUtils.h"

namespace Convert {

// The reserved words and directives of Pascal source (93, lower case, in alphabetical order)
// and the two words that open and close an object block of a form description.
// Built when the program starts and never changed.
extern const Classes::TStringList PascalKeywords;
extern const Classes::TStringList FormKeywords;

// Which bytes of the two machine words of a keyword index belong to a word of each length.
struct TKeywordMasks {
  static constexpr std::size_t MaxLength = 15;
  std::uint64_t Low[MaxLength + 1];
  std::uint64_t High[MaxLength + 1];
  constexpr TKeywordMasks() : Low{}, High{} {
    for (std::size_t n = 0; n <= MaxLength; ++n) {
      Low[n] = n >= 8 ? ~0ull : (1ull << (8 * n)) - 1;
      High[n] = n <= 8 ? 0 : (1ull << (8 * (n - 8))) - 1;
    }
  }
};
inline constexpr TKeywordMasks KeywordMasks{};

// Answers IndexOf(word) >= 0 for one keyword list without scanning it: a table in which each
// entry has a slot of its own, found from the word's first bytes and length by one multiply,
// and one comparison of the word with what the slot holds.
class TKeywordIndex {
public:
  explicit TKeywordIndex(const Classes::TStringList& AList);
  bool Contains(std::string_view Word) const;
  // The same answer for a word that may be read 16 bytes from its start, as a token in
  // the tokenizer's buffer may (NewParse::BufferPadding).
  bool ContainsPadded(std::string_view Word) const {
    std::size_t n = Word.size();
    // Empty, longer than every entry, or a list the table cannot hold (FLongest is 0).
    if (n - 1 >= FLongest) [[unlikely]]
      return FListOnly && FList->IndexOf(Word) >= 0;
    return Matches(KeyOf(Word.data(), n));
  }

  // For a tabled index: the number of the entry that Word (read as by ContainsPadded) is,
  // from 1 in the order of the list, or 0 for a word that is none.
  std::uint8_t EntryPadded(std::string_view Word) const {
    std::size_t n = Word.size();
    if (n - 1 >= FLongest) return 0;
    TKey key = KeyOf(Word.data(), n);
    unsigned slot = SlotOf(key);
    return Same(FSlots[slot], key) ? FNumbers[slot] : 0;
  }

  const Classes::TStringList& List() const { return *FList; }

  // Whether the table answers alone, so that WordPadded may be asked.
  bool Tabled() const { return !FListOnly; }
  // For a tabled index: ContainsPadded without a branch on the length, for a word of any
  // length (an empty one is none; a longer one compares as its first bytes with its length,
  // which no entry has).
  bool WordPadded(const char* P, std::size_t N) const {
    std::size_t masked = N < MaxLength ? N : MaxLength;
    std::uint64_t length = N < 255 ? N : 255;
    return Matches(TKey{(Load8(P) | CaseBit) & KeywordMasks.Low[masked],
                        ((Load8(P + 8) | CaseBit) & KeywordMasks.High[masked]) | length << 56});
  }

private:
  static constexpr std::size_t MaxLength = TKeywordMasks::MaxLength;
  static constexpr unsigned SlotBits = 9;
  static constexpr std::size_t MaxEntries = 255;
  // Setting bit 5 turns A-Z into a-z, and only A-Z and a-z themselves become a-z; so for
  // entries made of letters alone it is an exact case-insensitive comparison.
  static constexpr std::uint64_t CaseBit = 0x2020202020202020ull;
  // A word is its bytes with bit 5 set: 0 to 7 in K0, 8 to 14 in K1 with the length in
  // K1's top byte. A free slot holds K0 all ones and K1 zero, which no word's key is: an
  // empty word's K0 is zero, and any other's length byte is not.
  struct TKey {
    std::uint64_t K0;
    std::uint64_t K1;
  };
  static std::uint64_t Load8(const char* P) {
    std::uint64_t value;
    std::memcpy(&value, P, 8);
    return value;
  }
  static TKey KeyOf(const char* P, std::size_t N) {
    return TKey{(Load8(P) | CaseBit) & KeywordMasks.Low[N],
                ((Load8(P + 8) | CaseBit) & KeywordMasks.High[N]) | std::uint64_t{N} << 56};
  }
  static bool Same(const TKey& A, const TKey& B) { return ((A.K0 ^ B.K0) | (A.K1 ^ B.K1)) == 0; }
  unsigned SlotOf(const TKey& Key) const {
    return static_cast<unsigned>(((Key.K0 + Key.K1) * FMultiplier) >> (64 - SlotBits));
  }
  bool Matches(const TKey& Key) const { return Same(FSlots[SlotOf(Key)], Key); }
  bool Place(const Classes::TStringList& AList, std::uint64_t Multiplier);

  const Classes::TStringList* FList;
  bool FListOnly = false;     // an entry the table cannot hold: ask the list itself
  std::size_t FLongest = 0;   // the longest entry's length; 0 when FListOnly
  std::uint64_t FMultiplier = 0;  // chosen so that no two entries share a slot
  TKey FSlots[1u << SlotBits];
  std::uint8_t FNumbers[1u << SlotBits];  // each slot's entry, from 1 in the list's order
};

// The output text: a byte string that grows in place, without copying what it already holds,
// so that the page never needs twice its size in memory.
class TOutputText {
public:
  TOutputText() = default;
  ~TOutputText();
  TOutputText(const TOutputText&) = delete;
  TOutputText& operator=(const TOutputText&) = delete;

  void Append(const char* Data, std::size_t Count) {
    if (Count > FCapacity - FSize) [[unlikely]]
      Grow(Count);
    TByte* out = FData + FSize;
    if (Count == 1)
      *out = static_cast<TByte>(*Data);
    else if (Count <= 16)
      for (std::size_t i = 0; i < Count; ++i) out[i] = static_cast<TByte>(Data[i]);
    else
      std::memcpy(out, Data, Count);
    FSize += Count;
  }
  // Room for Count more bytes, so that PutPadded may follow without a check.
  void Reserve(std::size_t Count) {
    if (Count > FCapacity - FSize) [[unlikely]]
      Grow(Count);
  }
  // For text that may be read 16 bytes from its start (NewParse::BufferPadding): a short
  // piece goes in one fixed-width move, whatever its length.
  void AppendPadded(const char* Data, std::size_t Count) {
    Reserve(Count);
    PutPadded(Data, Count);
  }
  void PutPadded(const char* Data, std::size_t Count) {
    if (Count <= 16) {
      TChunk chunk;
      std::memcpy(&chunk, Data, 16);
      *reinterpret_cast<TChunk*>(FData + FSize) = chunk;
    } else {
      std::memcpy(FData + FSize, Data, Count);
    }
    FSize += Count;
  }
  void AppendRepeated(std::size_t Count, char C) {
    if (Count > FCapacity - FSize) [[unlikely]]
      Grow(Count);
    if (Count <= 16)
      *reinterpret_cast<TChunk*>(FData + FSize) = static_cast<TByte>(C) - TChunk{};
    else
      std::memset(FData + FSize, C, Count);
    FSize += Count;
  }
  TOutputText& operator+=(std::string_view S) {
    Append(S.data(), S.size());
    return *this;
  }
  TOutputText& operator+=(char C) {
    if (FSize == FCapacity) [[unlikely]]
      Grow(1);
    FData[FSize++] = static_cast<TByte>(C);
    return *this;
  }
  // Puts Text at At, moving what follows; for the few pieces placed after the text they precede.
  void Insert(std::size_t At, std::string_view Text) {
    Reserve(Text.size());
    std::memmove(FData + At + Text.size(), FData + At, FSize - At);
    std::memcpy(FData + At, Text.data(), Text.size());
    FSize += Text.size();
  }
  std::size_t Size() const { return FSize; }
  const char* Data() const { return reinterpret_cast<const char*>(FData); }
  // For a writer that puts bytes itself: the end of the text, with room for Count more
  // bytes; SetEnd then says where the text now ends.
  char8_t* End(std::size_t Count) {
    Reserve(Count);
    return FData + FSize;
  }
  void SetEnd(char8_t* P) { FSize = static_cast<std::size_t>(P - FData); }
  // Empties the text and keeps its room, already in memory, for what follows.
  void Clear() { FSize = 0; }

private:
  // The text is stored as char8_t, which unlike char cannot stand for other objects: the
  // compiler then knows that writing the text changes no counter or position of the walker,
  // and keeps them in registers. The fixed-width moves go through a vector of the same type.
  using TByte = char8_t;
  typedef TByte TChunk __attribute__((vector_size(16), aligned(1)));
  // Room past the capacity for the fixed-width moves above.
  static constexpr std::size_t Slack = 16;
  [[gnu::cold]] void Grow(std::size_t Needed);
  TByte* FData = nullptr;
  std::size_t FSize = 0;
  std::size_t FCapacity = 0;  // the mapping holds Slack bytes more
};

class THtmlParser;

// What cross-references add to a page: links on the units that uses clauses name, anchors on
// the lines where routines and types are declared, and an outline of those. Read from the
// tokens before the page is made, so that the page's walk need only put them in.
struct TPageMark {
  std::int32_t Offset;  // the source offset of the token the mark is on
  std::string Before;   // put in after the token's blanks, before its markup
  std::string After;    // put in after the token
};
struct TCrossReferences {
  std::vector<TPageMark> Marks;  // by offset
  std::string Outline;           // the outline's markup, or empty
  // The mark on the token at Offset, or null; Next is the first mark not yet met, and moves on.
  const TPageMark* MarkAt(std::size_t& Next, std::int32_t Offset) const {
    if (Next >= Marks.size() || Marks[Next].Offset != Offset) return nullptr;
    return &Marks[Next++];
  }
  // The offset of the first mark not yet met, or -1.
  std::int32_t NextOffset(std::size_t Next) const { return Next < Marks.size() ? Marks[Next].Offset : -1; }
};
// Reads the tokens of Input with the keyword set Keywords (as SetKeywords takes it), as the
// page reads them (Reading), for the cross-references of its page: UnitLink gives the link of
// each unit named ("" for none); without Anchors (a page whose every line has its anchor) no
// line is anchored.
TCrossReferences ReadCrossReferences(Classes::TStream& Input, std::uint8_t Keywords,
                                     const std::function<std::string(std::string_view)>& UnitLink,
                                     NewParse::TParserOptions Reading, bool Anchors);
// The keyword index of a keyword set, as SetKeywords takes it.
const TKeywordIndex& KeywordIndexOf(std::uint8_t N);

// The rules by which a page's tokens give its cross-references: the units a uses clause
// names, the routines declared outside type bodies and the types a type section declares.
// Every token but comments goes through NoteToken in order, with its place (where its markup
// begins, in units of the hooks' choosing); what the rules find goes to the hooks.
class TReferenceRules {
public:
  // What the rules look at in a token: the keywords and punctuation they name, any other
  // keyword, an identifier that is none, or anything else.
  enum TWord : std::uint8_t {
    wOther, wIdentifier, wDot, wComma, wSemicolon, wEquals, wColon, wLess, wOpen, wClose,
    wKeyword,  // from here on keywords
    wUses, wClass, wObject, wRecord, wInterface, wDispinterface, wEnd, wType, wImplementation,
    wSection,  // var, const, threadvar, begin, initialization, finalization, label, exports
    wProcedure, wFunction, wConstructor, wDestructor, wPacked, wOf, wTo
  };
  // UnitLink gives the link of each unit named ("" for none); without Anchors (a page whose
  // every line has its anchor) no line is anchored.
  TReferenceRules(const TKeywordIndex& Keywords, const std::function<std::string(std::string_view)>& UnitLink,
                  bool Anchors);
  virtual ~TReferenceRules() = default;
  TReferenceRules(const TReferenceRules&) = delete;
  TReferenceRules& operator=(const TReferenceRules&) = delete;

  TWord WordOf(std::uint8_t Kind, std::string_view Text) const;
  bool IsKeyword(std::string_view Word) const { return FKeywords.ContainsPadded(Word); }
  void NoteToken(std::uint8_t Kind, std::string_view Text, std::int64_t Start);
  // After the last token; End is the place after it.
  void Finish(std::int64_t End);
  // Outside uses clauses, routine headings and type declarations, where only a keyword that
  // Wakes them can change what they look for, and any other token is only the last one.
  bool Idle() const {
    return !FInUses && FRoutineKind == nullptr && FTypeCandidate.empty() && !FBodyPending && !(FInTypes && FBodyDepth == 0);
  }
  bool Wakes(TWord Word) const {
    return Word == wUses || Word == wClass || Word == wObject || Word == wRecord || Word == wInterface ||
           Word == wDispinterface || (Word == wEnd && FBodyDepth > 0) || Word == wType || Word == wImplementation ||
           ((Word == wProcedure || Word == wFunction || Word == wConstructor || Word == wDestructor) && FBodyDepth == 0);
  }
  // For a token that was not noted (one that cannot change what the rules look for).
  void SetLastWord(TWord Word) { FLastWord = Word; }
  // The outline of the declarations found, linked to their lines, or "".
  std::string Outline() const;

protected:
  // A link around a unit's name: Start is the place of its first token, Last that of its
  // last, End the place after that (Last plus its length); Opening the opening tag.
  virtual void Link(std::int64_t Start, std::int64_t Last, std::int64_t End, std::string Opening) = 0;
  // An anchor at a token's place.
  virtual void Anchor(std::int64_t At, std::string Text) = 0;
  // The source line of the token being noted.
  virtual std::int32_t TokenLine() = 0;

private:
  static bool IsGeneric(const std::string& Name) { return Name.size() == 7 && SysUtils::SameText(Name, "generic"); }
  static TWord KeywordWord(std::string_view Keyword);
  void EndUnitName();
  void AnchorLine(std::int32_t Line, std::int64_t At);

  const TKeywordIndex& FKeywords;
  const std::function<std::string(std::string_view)>& FUnitLink;
  const bool FAnchors;
  TWord FEntryWords[256] = {};  // for a tabled index: each entry's word, by its number
  struct TDeclaration {
    std::string Kind;  // procedure, function, constructor, destructor or type
    std::string Name;
    std::int32_t Line;
  };
  std::vector<TDeclaration> FDeclarations;
  std::unordered_map<std::string, std::size_t> FRoutines;  // kind and name -> the declaration
  std::set<std::int32_t> FAnchoredLines;
  TWord FLastWord = wOther;  // of the last token that is no comment
  bool FInUses = false, FUnitExpected = false, FInTypes = false;
  std::string FUnitName;     // the (dotted) unit name being read
  std::int64_t FUnitStart = 0, FUnitLast = 0, FUnitEnd = 0;
  const char* FRoutineKind = nullptr;  // a routine's heading whose name comes next
  std::string FTypeCandidate;  // an identifier that may begin a type declaration
  std::int32_t FTypeLine = 0;
  std::int64_t FTypeStart = 0;
  int FBodyDepth = 0;         // inside the body of a class, record or interface type
  bool FBodyPending = false;  // a class, record ... keyword whose body may follow
  int FParenDepth = 0;
};

// Walks the tokens, rebuilds the source's lines and columns and hands every token to the
// hook of its class. The whole text is written to the output in one write at the end, or in
// pieces as it grows (PieceSize).
class TCodeParser : public NewParse::TNewParser {
public:
  // Both streams are borrowed. Reads the first token at once; Pascal keywords until
  // SetKeywords says otherwise.
  TCodeParser(Classes::TStream& Input, Classes::TStream& Output, NewParse::TParserOptions Options = {});

  // 0: PascalKeywords, 1: FormKeywords.
  void SetKeywords(std::uint8_t N);
  // Converts the whole input; once per object.
  void ConvertSource();

  // Above zero: the text goes to the output in pieces of about this many bytes as it grows,
  // so that memory stays bounded and no fresh memory is taken for a large page. Zero (the
  // default): one write of the whole text at the end, which a stream that must never hold
  // part of a page (standard output, a page written in place) relies on.
  std::size_t PieceSize = 0;
  // If set, the cross-references that the page puts in (ReadCrossReferences, over the same
  // source); borrowed.
  const TCrossReferences* References = nullptr;

  // A single-character token, each byte of a comment, each printable byte of a literal.
  // The default is the byte itself. The result stays valid until the next call.
  virtual std::string_view FormatChar(std::uint8_t C);
  // A literal's value written back as quoted runs and # codes: It's as 'It''s'.
  virtual std::string FormatString(std::string_view Value);
  // FormatChar of every byte.
  virtual std::string FormatComment(std::string_view Text);

protected:
  // The walk of ConvertSource for a renderer of type TRenderer. Given a final renderer, the
  // hooks are bound without a virtual call on each token; the walk is the same.
  template <class TRenderer>
  static void Walk(TRenderer& R);
  // One token of the walk: its layout, then the token through the renderer's hooks.
  template <class TRenderer>
  static void WalkToken(TRenderer& R, std::uint8_t Kind, std::size_t PieceLimit, const TPageMark* Mark = nullptr,
                        std::size_t* Start = nullptr);
  // The HTML renderer's walk: the plain stretches of each window (blanks, identifiers and
  // single bytes) rendered straight from the window, every other token through WalkToken.
  static void WalkHtml(THtmlParser& R);
  // Renders the plain tokens from the scan position on and stops before any other, before
  // the token at Mark (a position in the window, or null), and with Rules before a keyword
  // that may change what they look for (telling them the last word gone by).
  static void RenderPlain(THtmlParser& R, const char* Mark, TReferenceRules* Rules);
  // Whether the processor has what RenderPlain needs (AVX2 and the bit instructions).
  static bool HasWideScan();
  // Writes what the text holds and empties it.
  void WritePiece();
  // Appends FormatComment(Text) to FText.
  void AppendComment(std::string_view Text);
  // Whether Word is in the keyword set in use.
  bool IsKeyword(std::string_view Word) const { return FKeywordIndex->ContainsPadded(Word); }

  // Each hook appends its markup to FText.
  virtual void BeginString() = 0;
  virtual void EndString() = 0;
  virtual void BeginKeyword() = 0;
  virtual void EndKeyword() = 0;
  virtual void BeginComment() = 0;
  virtual void EndComment() = 0;
  virtual void BeginDocument() = 0;
  virtual void EndDocument() = 0;

  Classes::TStream* FOutput;
  TOutputText FText;
  std::int32_t FOutLine = 1;  // the source line the output has reached
  std::int32_t FOutPos = 0;   // the source offset the output has reached

private:
  const TKeywordIndex* FKeywordIndex;
};

// Renders the code as HTML: bold keywords, navy italic comments, the reserved characters
// escaped, inside one preformatted block framed by a page or, as a fragment, by a rule.
class THtmlParser final : public TCodeParser {
public:
  using TCodeParser::TCodeParser;

  std::string FFileName;   // as the user gave it: titles the page and its heading
  std::string FNotice;     // the footer's notice, inserted as markup
  bool FFullPage = false;  // false: heading, code block and a separating rule only
  // If set, the page has cross-references (as TPageOptions::UnitLink), found as it is made;
  // it is then written whole.
  std::function<std::string(std::string_view Unit)> UnitLink;

  // The walk of TCodeParser, with this class's hooks bound in.
  void ConvertSource();
  std::string_view FormatChar(std::uint8_t C) override;
  std::string FormatComment(std::string_view Text) override;

  // The page head titled with the file name part of FileName.
  static std::string PageHead(std::string_view FileName);
  // The footer with the generator line and the notice; no line break after the last tag.
  static std::string PageTail(std::string_view Notice);
  // The anchored heading with the upper-cased file name part.
  static std::string FileAnchor(std::string_view FileName);
  // &, <, > and " as their entities; everything else as it is.
  static std::string EscapeHtml(std::string_view Text);

  // Puts Text in the page's text at At, for the cross-references.
  void PutIn(std::size_t At, std::string_view Text);

protected:
  friend class TCodeParser;
  // FormatComment(Text) appended to FText without a string in between.
  void AppendComment(std::string_view Text);
  std::size_t FOutlineAt = 0;  // where the outline goes: before the code block
  void BeginString() override;
  void EndString() override;
  void BeginKeyword() override;
  void EndKeyword() override;
  void BeginComment() override;
  void EndComment() override;
  void BeginDocument() override;
  void EndDocument() override;
};

// What a page may add to the original's markup. Everything off gives THtmlParser's page.
struct TPageOptions {
  bool Directives = false;   // comments that begin with {$ or (*$ marked apart from comments
  bool LineNumbers = false;  // a margin of line numbers that copying leaves out, each line anchored as #L12
  bool Css = false;          // class-based markup with a stylesheet instead of font tags
  std::string StyleSheetHref;  // with Css: a stylesheet to link; empty embeds it in the page
  std::string Charset;       // declared in a meta tag; nothing is re-encoded
  bool Utf8 = false;         // the page re-encoded from Windows-1252 to UTF-8, and declared so
  // The page's text is the source's exactly: blanks, line ends, literals and zero bytes (as a
  // mark) as written. The reading must be NewParse::TParserOptions::WholeSource.
  bool Verbatim = false;
  int TabSize = 0;           // with Verbatim: tabs expanded to stops this far apart; 0 keeps them
  // Cross-references: the link to the page of a unit named in a uses clause, or "" where
  // there is none. Set, each page also gets an outline of the routines and types it declares
  // (ReadCrossReferences reads them; the renderer puts in References).
  std::function<std::string(std::string_view Unit)> UnitLink;
  bool Any() const { return Directives || LineNumbers || Css || !Charset.empty() || Utf8 || Verbatim || UnitLink; }
};

// The HTML renderer with the page options: the same page as THtmlParser's, plus what the
// options ask for. A class of its own, so that the original's page and speed stay untouched.
class TStyledHtmlParser final : public TCodeParser {
public:
  using TCodeParser::TCodeParser;
  // The reading the options need: Options.Verbatim reads the whole source.
  TStyledHtmlParser(Classes::TStream& Input, Classes::TStream& Output, const TPageOptions& Options)
      : TCodeParser(Input, Output, NewParse::TParserOptions{Options.Verbatim}), FOptions(Options) {}

  std::string FFileName;
  std::string FNotice;
  bool FFullPage = false;
  TPageOptions FOptions;

  void ConvertSource();
  std::string_view FormatChar(std::uint8_t C) override;
  std::string FormatComment(std::string_view Text) override;

  // The stylesheet that class-based pages use, complete whatever the options.
  static std::string StyleSheet();
  // A character set name that may stand in a meta tag: letters, digits and - _ . : only.
  static bool IsCharsetName(std::string_view Name);
  // Windows-1252 bytes as UTF-8, by the web's table (the five undefined bytes as C1 controls).
  static std::string AnsiToUtf8(std::string_view Text);

protected:
  friend class TCodeParser;
  void AppendComment(std::string_view Text);
  void BeginString() override;
  void EndString() override;
  void BeginKeyword() override;
  void EndKeyword() override;
  void BeginComment() override;
  void EndComment() override;
  void BeginDocument() override;
  void EndDocument() override;
  void BeginNumber();
  void EndNumber();
  void BreakLine();
  void WriteText();

private:
  void AppendLineMarker();
  void AppendVerbatimComment(std::string_view Text);
  // Source text as it stands, for a verbatim page: escaped, line ends marked, tabs expanded
  // where asked, zero bytes as a mark.
  void AppendVerbatim(std::string_view Text);
  void AppendLineEnd(std::string_view Bytes);
  std::string FixedText(std::string Text) const;
  // Appends Text, noting it as text that --utf8 leaves as it is when it already is UTF-8.
  void AppendKept(std::string_view Text, std::string_view Piece);

  bool FDirective = false;    // the comment being written is a directive
  std::int32_t FLineNumber = 0;
  std::int64_t FColumn = 0;   // with Verbatim: characters since the last line end
  std::string FFinalGap;      // with Verbatim: the blanks before the current token
  // Ranges of FText that are already UTF-8 (names and the notice as the user gave them).
  std::vector<std::pair<std::size_t, std::size_t>> FKept;
};

}  // namespace Convert
