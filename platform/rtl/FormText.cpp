/*
 * Turns a form model into its text and parses such text back into a model. Writing goes through
 * one writer that appends to a string; the text is returned whole, handed on in pieces at line
 * ends, or made step by step by a stream that keeps a stack of objects in place of recursion.
 * Reading is a recursive descent over a string view, with one position and one line number as
 * shared state, and the first error ends it with an exception. The two halves have to agree on the
 * notation, so a change to one usually needs its counterpart in the other.
 */
#include "FormText.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "FormFloat.h"

namespace FormText {

using namespace FormData;

namespace {

// ---------------------------------------------------------------------------------------
// Writing

// The characters of a string value as the text shows them: bytes for the 8-bit strings,
// UTF-16 code units for the others.
std::u16string UnitsOf8Bit(std::string_view Bytes) {
  std::u16string units;
  units.reserve(Bytes.size());
  // The step through uint8_t stops sign extension: byte 0xE9 becomes 0x00E9, where a signed char
  // would give 0xFFE9.
  for (char c : Bytes) units += static_cast<char16_t>(static_cast<std::uint8_t>(c));
  return units;
}

// A character beyond the BMP takes two UTF-16 code units.
void AppendCode(std::u16string& Units, char32_t Code) {
  if (Code > 0xFFFF) {
    // The 20 bits above 0x10000 are split ten and ten: 0x1F600 leaves 0xF600, whose upper bits
    // 0x3D give 0xD83D and whose lower bits 0x200 give 0xDE00.
    Units += static_cast<char16_t>(0xD800 + ((Code - 0x10000) >> 10));
    Units += static_cast<char16_t>(0xDC00 + ((Code - 0x10000) & 0x3FF));
  } else {
    Units += static_cast<char16_t>(Code);
  }
}

// A byte that is not part of a well-formed sequence stands for itself, so nothing is lost.
std::u16string UnitsOfUTF8(std::string_view Bytes) {
  std::u16string units;
  std::size_t i = 0;
  // Includes the bounds check, so a sequence cut off by the end of the string counts as malformed
  // and nothing is read past it.
  auto continuation = [&](std::size_t k) {
    return k < Bytes.size() && (static_cast<std::uint8_t>(Bytes[k]) & 0xC0) == 0x80;
  };
  while (i < Bytes.size()) {
    std::uint8_t lead = static_cast<std::uint8_t>(Bytes[i]);
    // The 0 is only a filler at the end of the string: second is used only after continuation(i +
    // 1) has held.
    std::uint8_t second = i + 1 < Bytes.size() ? static_cast<std::uint8_t>(Bytes[i + 1]) : 0;
    int length = 1;
    char32_t code = lead;
    // Leads 0xC0 and 0xC1 are left out because they could only spell ASCII in two bytes. C3 A9
    // gives 3 << 6 | 0x29, which is 0xE9.
    if (lead >= 0xC2 && lead <= 0xDF && continuation(i + 1)) {
      length = 2;
      code = (lead & 0x1Fu) << 6 | (second & 0x3Fu);
    } else if (lead >= 0xE0 && lead <= 0xEF && continuation(i + 1) && continuation(i + 2) &&
               !(lead == 0xE0 && second < 0xA0) && !(lead == 0xED && second >= 0xA0)) {
      // The condition has refused E0 followed by less than A0, an overlong form, and ED followed
      // by A0 or more, which would spell a surrogate.
      length = 3;
      code = (lead & 0x0Fu) << 12 | (second & 0x3Fu) << 6 | (static_cast<std::uint8_t>(Bytes[i + 2]) & 0x3Fu);
    } else if (lead >= 0xF0 && lead <= 0xF4 && continuation(i + 1) && continuation(i + 2) && continuation(i + 3) &&
               !(lead == 0xF0 && second < 0x90) && !(lead == 0xF4 && second >= 0x90)) {
      // Likewise F0 followed by less than 90 is overlong, and F4 followed by 90 or more lies
      // beyond 0x10FFFF.
      length = 4;
      code = (lead & 0x07u) << 18 | (second & 0x3Fu) << 12 | (static_cast<std::uint8_t>(Bytes[i + 2]) & 0x3Fu) << 6 |
             (static_cast<std::uint8_t>(Bytes[i + 3]) & 0x3Fu);
    }
    // With no match, length is still 1 and code is still the lead byte, so decoding starts afresh
    // at the very next byte.
    AppendCode(units, code);
    i += static_cast<std::size_t>(length);
  }
  return units;
}

// Longer strings are cut into pieces of this many characters, one piece a line.
constexpr std::size_t PieceLength = 64;

// What the text writer holds before it hands a piece to its output.
constexpr std::size_t OutputPiece = std::size_t{1} << 20;

// Every method appends to Result. An Indent argument is the column, in spaces, of the line on
// which the element starts; what is nested in it goes two further.
class TTextWriter {
public:
  std::string Result;
  // Where the pieces go; without one the whole text stays in Result.
  Classes::TStream* Output = nullptr;

  // Hands what was written so far to the output, once it makes a piece.
  void Spill(bool Final = false) {
    // Without an Output this does nothing, and the text gathers in Result. Final hands over the
    // rest even when it is smaller than a piece.
    if (!Output || (!Final && Result.size() < OutputPiece)) return;
    Output->WriteBuffer(Result);
    Result.clear();
  }

  // Properties come before children whatever their order was when read. TTextStream::TState::Step
  // walks an object in the same order without recursion, so a change here has to be made there
  // too.
  void WriteObject(const TFormObject& Object, int Indent) {
    WriteHead(Object, Indent);
    for (const TFormProperty& property : Object.Properties) WriteProperty(property, Indent + 2);
    for (const TFormObject& child : Object.Children) WriteObject(child, Indent + 2);
    WriteEnd(Indent);
  }

  // An object's first line, and its last.
  void WriteHead(const TFormObject& Object, int Indent) {
    Spaces(Indent);
    // Inherited wins where both flags are set, since the text has room for one keyword only.
    Result += (Object.Flags & ffInherited) ? "inherited " : (Object.Flags & ffInline) ? "inline " : "object ";
    // An object without a name is written as its class alone; the reader tells the two forms apart
    // by the colon.
    if (!Object.Name.empty()) {
      Result += Object.Name;
      Result += ": ";
    }
    Result += Object.ClassName;
    if (Object.Flags & ffChildPos) {
      Result += " [";
      Result += SysUtils::IntToStr(Object.Position.Integer);
      Result += ']';
    }
    NewLine();
  }
  void WriteEnd(int Indent) {
    Spaces(Indent);
    Result += "end";
    NewLine();
  }

  void WriteProperty(const TFormProperty& Property, int Indent) {
    Spaces(Indent);
    Result += Property.Name;
    Result += " = ";
    WriteValue(Property.Value, Indent);
    NewLine();
  }

private:
  // Count must not be negative: the cast would turn it into an enormous length.
  void Spaces(int Count) { Result.append(static_cast<std::size_t>(Count), ' '); }
  // Nothing written is looked at again: any line end may hand the text on.
  void NewLine() {
    Result += "\r\n";
    Spill();
  }

  // Printable characters go inside apostrophes, every other one (the apostrophe too)
  // as #code outside them.
  void WritePiece(std::u16string_view Units) {
    // An empty string still needs its two apostrophes, or the reader would find no value after the
    // '='.
    if (Units.empty()) {
      Result += "''";
      return;
    }
    // Tracks whether an apostrophe is open, so that quotes are written only where the kind of
    // character changes: it's becomes 'it'#39's'.
    bool quoted = false;
    for (char16_t unit : Units) {
      bool plain = unit >= 32 && unit <= 126 && unit != '\'';
      if (plain != quoted) {
        Result += '\'';
        quoted = plain;
      }
      if (plain) {
        Result += static_cast<char>(unit);
      } else {
        Result += '#';
        // The code is decimal, one for each UTF-16 unit. A surrogate pair becomes two codes, such
        // as #55357#56832, and the reader puts the units side by side again.
        Result += std::to_string(unit);
      }
    }
    if (quoted) Result += '\'';
  }

  void WriteString(std::u16string_view Units, int Indent) {
    // Exactly 64 characters still fit on the property's own line.
    if (Units.size() <= PieceLength) {
      WritePiece(Units);
      return;
    }
    // 130 characters make lines of 64, 64 and 2, the first two ending in " +". A cut may fall
    // inside a surrogate pair, which changes nothing, as each half is a code of its own anyway.
    for (std::size_t at = 0; at < Units.size(); at += PieceLength) {
      NewLine();
      Spaces(Indent + 2);
      WritePiece(Units.substr(at, PieceLength));
      if (at + PieceLength < Units.size()) Result += " +";
    }
  }

  // Suffixed numbers carry their type; the text has no number for a NaN to carry it.
  void WriteSuffixed(std::string Text, char Suffix) {
    if (Text != "Nan") Text += Suffix;
    Result += Text;
  }

  // Type decides which field of Value is read. Values of several lines indent from Indent and
  // leave the last line open, because the caller ends it.
  void WriteValue(const TFormValue& Value, int Indent) {
    switch (Value.Type) {
      case vaNull: Result += "Null"; break;
      case vaNil: Result += "nil"; break;
      case vaFalse: Result += "False"; break;
      case vaTrue: Result += "True"; break;
      case vaInt8:
      case vaInt16:
      case vaInt32:
      case vaInt64:
        // The width is not written, so the reader has to choose the integer type anew from the
        // number.
        Result += SysUtils::IntToStr(Value.Integer);
        break;
      case vaExtended: Result += FormFloat::ExtendedToText(Value.Extended, true); break;
      // The text has no notation for a double: it is written as the extended it reads back as.
      case vaDouble: Result += FormFloat::ExtendedToText(FormFloat::DoubleToExtended(Value.Double), true); break;
      case vaSingle: WriteSuffixed(FormFloat::SingleToText(Value.Single), 's'); break;
      case vaDate: WriteSuffixed(FormFloat::DoubleToText(Value.Double, false), 'd'); break;
      // A currency is held in Integer as ten-thousandths: 1.5 is 15000.
      case vaCurrency: WriteSuffixed(FormFloat::CurrencyToText(Value.Integer), 'c'); break;
      case vaIdent: Result += Value.Bytes; break;
      case vaString:
      case vaLString:
        // The two 8-bit kinds look the same in the text, so which of them a value was is not kept.
        WriteString(UnitsOf8Bit(Value.Bytes), Indent);
        break;
      case vaWString: WriteString(Value.Wide, Indent); break;
      // The text does not show that this was UTF-8: it reads back as a wide string if a code
      // exceeds 255, otherwise as an 8-bit one.
      case vaUTF8String: WriteString(UnitsOfUTF8(Value.Bytes), Indent); break;
      case vaSet:
        Result += '[';
        for (bool first = true; const std::string& element : Value.Elements) {
          if (!first) Result += ", ";
          first = false;
          Result += element;
        }
        Result += ']';
        break;
      case vaList:
        Result += '(';
        // Each element gets a line of its own, and the closing parenthesis follows the last one
        // directly; an empty list is "()".
        for (const TFormValue& element : Value.List) {
          NewLine();
          Spaces(Indent + 2);
          WriteValue(element, Indent + 2);
        }
        Result += ')';
        break;
      case vaBinary: {
        static constexpr char hex[] = "0123456789ABCDEF";
        Result += '{';
        // As the designer writes it: data of less than one line stays on the property's line.
        bool ownLines = Value.Bytes.size() >= 32;
        // 31 bytes give 62 digits right after the brace. From 32 bytes on, a new line starts
        // before every 32nd byte, the first included: 70 bytes make rows of 32, 32 and 6.
        for (std::size_t i = 0; i < Value.Bytes.size(); ++i) {
          if (ownLines && i % 32 == 0) {
            NewLine();
            Spaces(Indent + 2);
          }
          // Unsigned, so that both table indexes stay within 0 to 15: 0xA7 gives hex[10] and
          // hex[7], "A7".
          std::uint8_t b = static_cast<std::uint8_t>(Value.Bytes[i]);
          Result += hex[b >> 4];
          Result += hex[b & 15];
        }
        Result += '}';
        break;
      }
      case vaCollection:
        Result += '<';
        for (const TFormItem& item : Value.Items) {
          NewLine();
          Spaces(Indent + 2);
          Result += "item";
          // The order in brackets is optional and is written only for an item that carries one.
          if (item.Order) {
            Result += " [";
            Result += SysUtils::IntToStr(item.Order->Integer);
            Result += ']';
          }
          NewLine();
          // Four deeper, because the "item" line already stands two deeper than the property that
          // holds the collection.
          for (const TFormProperty& property : item.Properties) WriteProperty(property, Indent + 4);
          Spaces(Indent + 2);
          Result += "end";
        }
        Result += '>';
        break;
      default:
        // Pieces spilled before this point have already gone to the output when the exception is
        // raised.
        throw Classes::EWriteError(SysUtils::Format("Unknown value type %d", {std::int64_t{Value.Type}}));
    }
  }
};

// ---------------------------------------------------------------------------------------
// Reading

bool IsNameStart(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_'; }
// The dot counts as a name character, so a qualified name such as Font.Size is read as one word.
bool IsNameChar(char C) { return IsNameStart(C) || (C >= '0' && C <= '9') || C == '.'; }
bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// The Peek methods look without moving, while the Read methods leave FPos just behind what they
// took. Only a view of the text is kept, so the text must outlive the reader.
class TTextReader {
public:
  explicit TTextReader(std::string_view AText) : FText(AText) {}

  TFormObject ReadForm() {
    SkipBlanks();
    std::string keyword = PeekName();
    // ReadObject takes its first word without checking it, so whoever calls it has to make sure
    // that it is an object keyword.
    if (!IsObjectKeyword(keyword)) Fail("'object', 'inherited' or 'inline' expected");
    TFormObject root = ReadObject(0);
    SkipBlanks();
    if (FPos < FText.size()) Fail("Text after the end of the form");
    return root;
  }

private:
  static bool IsObjectKeyword(std::string_view Word) {
    return SysUtils::SameText(Word, "object") || SysUtils::SameText(Word, "inherited") ||
           SysUtils::SameText(Word, "inline");
  }

  // Past the end this gives a zero character, which matches no token, so scanning loops stop there
  // without a bounds check of their own.
  char Peek(std::size_t Ahead = 0) const { return FPos + Ahead < FText.size() ? FText[FPos + Ahead] : '\0'; }
  bool AtEnd() const { return FPos >= FText.size(); }

  // What stands at the current position, for the messages.
  std::string Found() const {
    // Tested first, because Peek gives zero both at the end and for a zero byte in the text.
    if (AtEnd()) return "end of text";
    if (IsNameStart(Peek())) return "'" + PeekName() + "'";
    std::uint8_t c = static_cast<std::uint8_t>(Peek());
    if (c > 32 && c < 127) return std::string("'") + static_cast<char>(c) + "'";
    return "#" + std::to_string(c);
  }

  // FLine is the line of the current position. After SkipBlanks that is the line of the next
  // token, not of the one before it.
  [[noreturn]] void Fail(std::string_view What) const {
    throw Classes::EParserError(SysUtils::Format("%s on line %d", {What, static_cast<std::int64_t>(FLine)}));
  }
  // Names what stands at FPos, so a caller has to leave the position on the offending text.
  [[noreturn]] void Expected(std::string_view What) const {
    Fail(std::string(What) + " expected but " + Found() + " found");
  }

  // The root has depth 0, so depth 100 passes and 101 fails. This bounds the recursion of objects,
  // lists and collections, and with it the stack they use.
  void CheckDepth(int Depth) const {
    if (Depth > MaxDepth) Fail("Form nested too deeply");
  }

  // Objects, values and set elements draw on one common allowance for the whole form.
  void Count() {
    if (++FValues > MaxFormValues) Fail(SysUtils::Format("Form holds more than %d values", {MaxFormValues}));
  }

  // The only place that counts lines. Code that moves FPos over a line end in another way would
  // put the line numbers of later messages out.
  void SkipBlanks() {
    while (!AtEnd()) {
      char c = Peek();
      if (c == '\n')
        ++FLine;
      else if (c != ' ' && c != '\t' && c != '\r')
        break;
      ++FPos;
    }
  }

  // Returns an empty string where no name starts, which callers use as their test for one.
  std::string PeekName() const {
    std::size_t end = FPos;
    if (end < FText.size() && IsNameStart(FText[end]))
      while (end < FText.size() && IsNameChar(FText[end])) ++end;
    return std::string(FText.substr(FPos, end - FPos));
  }

  std::string ReadName(std::string_view What = "Identifier") {
    SkipBlanks();
    std::string name = PeekName();
    if (name.empty()) Expected(What);
    // Names are short strings in the binary form.
    if (name.size() > 255) Fail("Name longer than 255 characters");
    FPos += name.size();
    return name;
  }

  void Expect(char C) {
    SkipBlanks();
    if (Peek() != C) Expected(std::string("'") + C + "'");
    ++FPos;
  }

  // Is the name at the current position followed by '=', and so a property's?
  bool NameIsProperty(std::size_t NameLength) const {
    // Moves neither FPos nor FLine. It lets a property have the name of a keyword: "end = 1" is an
    // assignment, a bare "end" closes the object.
    std::size_t at = FPos + NameLength;
    while (at < FText.size() && (FText[at] == ' ' || FText[at] == '\t' || FText[at] == '\r' || FText[at] == '\n')) ++at;
    return at < FText.size() && FText[at] == '=';
  }

  TFormValue ReadSmallInteger(std::string_view What) {
    SkipBlanks();
    // Checked before ReadNumber, which expects a number to start here, and so that the message
    // names the wanted thing.
    if (!IsDigit(Peek()) && Peek() != '$' && !((Peek() == '-' || Peek() == '+') && (IsDigit(Peek(1)) || Peek(1) == '$')))
      Expected(What);
    TFormValue value = ReadNumber();
    // Refuses 64-bit integers and also every number with a fraction or a type suffix, since those
    // get other types.
    if (value.Type != vaInt8 && value.Type != vaInt16 && value.Type != vaInt32) Fail(std::string(What) + " out of range");
    return value;
  }

  TFormObject ReadObject(int Depth) {
    CheckDepth(Depth);
    Count();
    TFormObject object;
    std::string keyword = ReadName();
    if (SysUtils::SameText(keyword, "inherited"))
      object.Flags = ffInherited;
    else if (SysUtils::SameText(keyword, "inline"))
      object.Flags = ffInline;
    // May be the object's name or its class; only a following colon tells, as in "object Button1:
    // TButton" against "object TButton".
    std::string first = ReadName("Class name");
    SkipBlanks();
    if (Peek() == ':') {
      ++FPos;
      object.Name = std::move(first);
      object.ClassName = ReadName("Class name");
    } else {
      object.ClassName = std::move(first);
    }
    SkipBlanks();
    if (Peek() == '[') {
      ++FPos;
      object.Flags |= ffChildPos;
      object.Position = ReadSmallInteger("Child position");
      Expect(']');
    }
    for (;;) {
      SkipBlanks();
      if (AtEnd()) Expected("'end'");
      std::string word = PeekName();
      if (word.empty()) Expected("Property name");
      // This test comes before the keywords, so that a property called End or Object is not taken
      // for the end or for a child.
      if (NameIsProperty(word.size())) {
        object.Properties.push_back(ReadProperty(Depth));
      } else if (SysUtils::SameText(word, "end")) {
        FPos += word.size();
        break;
      } else if (IsObjectKeyword(word)) {
        // Children may stand between properties here, but the model holds the two apart and does
        // not keep how they were mixed.
        object.Children.push_back(ReadObject(Depth + 1));
      } else {
        // Steps over the word, so that the message names what stands where the '=' should be.
        FPos += word.size();
        SkipBlanks();
        Expected("'='");
      }
    }
    return object;
  }

  TFormProperty ReadProperty(int Depth) {
    TFormProperty property;
    property.Name = ReadName("Property name");
    Expect('=');
    property.Value = ReadValue(Depth, false);
    return property;
  }

  // The first character decides the kind of value. Depth is that of the enclosing object, list or
  // collection, and InList tells whether a list holds the value directly.
  TFormValue ReadValue(int Depth, bool InList) {
    Count();
    SkipBlanks();
    char c = Peek();
    if (c == '\'' || c == '#') return ReadString();
    if (IsDigit(c) || c == '$') return ReadNumber();
    // A sign counts only with a number behind it; alone it ends as an error below. Inf needs its
    // sign and this exact case, as a bare Inf is read as an identifier.
    if ((c == '-' || c == '+') && (IsDigit(Peek(1)) || Peek(1) == '$' || FText.substr(FPos + 1, 3) == "Inf"))
      return ReadNumber();
    if (IsNameStart(c)) {
      std::string name = ReadName();
      if (SysUtils::SameText(name, "True")) return BooleanValue(true);
      if (SysUtils::SameText(name, "False")) return BooleanValue(false);
      if (SysUtils::SameText(name, "nil")) return NilValue();
      // The binary form cannot hold a null inside a list, where it would end the list.
      if (!InList && SysUtils::SameText(name, "Null")) return NullValue();
      // Null inside a list ends up here as well, as an identifier.
      return IdentValue(std::move(name));
    }
    switch (c) {
      case '[': return ReadSet();
      case '(': return ReadList(Depth + 1);
      case '{': return ReadBinary();
      case '<': return ReadCollection(Depth + 1);
      default: Expected("Property value");
    }
  }

  TFormValue ReadSet() {
    ++FPos;
    TFormNames elements;
    SkipBlanks();
    // The empty set is handled apart, because the loop wants a name after every comma and after
    // the bracket: "[a,]" is refused.
    if (Peek() == ']') {
      ++FPos;
      return SetValue({});
    }
    for (;;) {
      Count();
      elements.push_back(ReadName("Set element"));
      SkipBlanks();
      if (Peek() == ']') break;
      if (Peek() != ',') Expected("',' or ']'");
      ++FPos;
    }
    ++FPos;
    return SetValue(std::move(elements));
  }

  TFormValue ReadList(int Depth) {
    CheckDepth(Depth);
    ++FPos;
    TFormValues elements;
    for (;;) {
      SkipBlanks();
      if (Peek() == ')') break;
      if (AtEnd()) Expected("')'");
      // Elements have no separator but blanks, so each value has to find its own end: (1 2 'a')
      // holds three.
      elements.push_back(ReadValue(Depth, true));
    }
    ++FPos;
    return ListValue(std::move(elements));
  }

  TFormValue ReadCollection(int Depth) {
    CheckDepth(Depth);
    ++FPos;
    TFormItems items;
    for (;;) {
      SkipBlanks();
      if (Peek() == '>') break;
      std::string word = ReadName("'item' or '>'");
      if (!SysUtils::SameText(word, "item")) {
        // Goes back to the start of the word, so that the message names it and not what follows.
        // No line end was crossed, so FLine still fits.
        FPos -= word.size();
        Expected("'item' or '>'");
      }
      TFormItem item;
      SkipBlanks();
      if (Peek() == '[') {
        ++FPos;
        item.Order = ReadSmallInteger("Item order");
        Expect(']');
      }
      for (;;) {
        SkipBlanks();
        if (AtEnd()) Expected("'end'");
        std::string name = PeekName();
        if (name.empty()) Expected("Property name");
        // As in an object, "end" closes the item only when no '=' follows it. Any other word goes
        // to ReadProperty, which reports a missing '='.
        if (!NameIsProperty(name.size()) && SysUtils::SameText(name, "end")) {
          FPos += name.size();
          break;
        }
        // The collection's own depth is passed on; only a further list or collection inside the
        // value adds to it.
        item.Properties.push_back(ReadProperty(Depth));
      }
      items.push_back(std::move(item));
    }
    ++FPos;
    return CollectionValue(std::move(items));
  }

  TFormValue ReadBinary() {
    ++FPos;
    std::string bytes;
    // The upper half of a byte waiting for its lower half, or -1 for none. It outlives blanks, so
    // a pair may even be split across lines: 4 and then F give 0x4F.
    int high = -1;
    for (;;) {
      SkipBlanks();
      if (AtEnd()) Expected("'}'");
      char c = Peek();
      if (c == '}') break;
      int digit = SysUtils::HexDigit(c);
      if (digit < 0) Fail("Invalid binary data: " + Found() + " is not a hexadecimal digit");
      ++FPos;
      if (high < 0) {
        high = digit;
      } else {
        bytes += static_cast<char>(high << 4 | digit);
        high = -1;
      }
    }
    // A digit left over would be half a byte, so the data is refused and not padded.
    if (high >= 0) Fail("Invalid binary data: odd number of hexadecimal digits");
    ++FPos;
    return BinaryValue(std::move(bytes));
  }

  // Quoted pieces and #codes, joined directly or by '+' across lines.
  TFormValue ReadString() {
    std::u16string units;
    bool wide = false;
    for (;;) {
      while (Peek() == '\'' || Peek() == '#') {
        if (Peek() == '\'') {
          ++FPos;
          for (;;) {
            // A quoted piece has to end on its line. This also keeps FLine right, as this loop
            // counts no lines.
            if (AtEnd() || Peek() == '\n' || Peek() == '\r') Fail("Unterminated string");
            char c = FText[FPos++];
            if (c == '\'') {
              // A doubled apostrophe stands for one: 'it''s' gives it's. Any other character after
              // the apostrophe means that the piece is closed.
              if (Peek() != '\'') break;
              ++FPos;
            }
            // Quoted bytes are taken one character each and never decoded as UTF-8, so they cannot
            // make the string wide; only a code above 255 can.
            units += static_cast<char16_t>(static_cast<std::uint8_t>(c));
          }
        } else {
          ++FPos;
          char32_t code = ReadCharacterCode();
          if (code > 255) wide = true;
          AppendCode(units, code);
        }
      }
      // A '+' joins the next piece; one that is followed by no string belongs to the next value.
      std::size_t pos = FPos, line = FLine;
      SkipBlanks();
      if (Peek() == '+') {
        ++FPos;
        SkipBlanks();
        if (Peek() == '\'' || Peek() == '#') continue;
      }
      // In ('a' +2) the plus belongs to the number. The line goes back together with the position,
      // or the blanks skipped here would be counted twice.
      FPos = pos;
      FLine = line;
      break;
    }
    if (wide) return WideStringValue(std::move(units));
    std::string bytes;
    bytes.reserve(units.size());
    // Every unit is at most 255 here, so the narrowing loses nothing.
    for (char16_t unit : units) bytes += static_cast<char>(unit);
    return StringValue(std::move(bytes));
  }

  char32_t ReadCharacterCode() {
    bool hex = Peek() == '$';
    if (hex) ++FPos;
    std::uint32_t code = 0;
    std::size_t digits = 0;
    for (;; ++digits, ++FPos) {
      // #65 and #$41 give the same character.
      int digit = hex ? SysUtils::HexDigit(Peek()) : (IsDigit(Peek()) ? Peek() - '0' : -1);
      if (digit < 0) break;
      code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
      // Testing after each digit also keeps the sum from overflowing: the largest value let
      // through, times 16 plus 15, still fits in 32 bits.
      if (code > 0x10FFFF) Fail("Character code out of range");
    }
    if (digits == 0) Expected("Character code");
    return code;
  }

  // Scans the longest run that forms a number and then lets suffix, fraction or exponent choose
  // the type. FPos must stand on a digit, a '$' or a sign.
  TFormValue ReadNumber() {
    std::size_t start = FPos;
    bool negative = false;
    // Steps over either sign, but only a minus makes the number negative.
    if (Peek() == '-' || Peek() == '+') negative = FText[FPos++] == '-';
    TFormValue value;
    if (Peek() == '$') {
      ++FPos;
      std::uint64_t magnitude = 0;
      std::size_t digits = 0;
      // Hexadecimal numbers are integers only and take no suffix, as C and D are digits here.
      // Overflow of 64 bits is caught digit by digit.
      for (; SysUtils::HexDigit(Peek()) >= 0; ++FPos, ++digits)
        if (__builtin_mul_overflow(magnitude, 16, &magnitude) ||
            __builtin_add_overflow(magnitude, static_cast<unsigned>(SysUtils::HexDigit(Peek())), &magnitude))
          Fail("Integer out of range");
      if (digits == 0) Expected("Hexadecimal digit");
      value = MakeInteger(negative, magnitude);
    } else {
      FormFloat::TDecimal decimal;
      bool isFloat = false;
      if (FPos > start && FText.substr(FPos, 3) == "Inf") {
        // Beyond the range of every type, whichever the suffix gives.
        FPos += 3;
        decimal = {negative, "1", 100000};
        isFloat = true;
      } else {
        while (IsDigit(Peek())) ++FPos;
        // The dot is taken only with a digit behind it. In "1." it stays unread, and the check at
        // the end refuses the number.
        if (Peek() == '.' && IsDigit(Peek(1))) {
          isFloat = true;
          for (++FPos; IsDigit(Peek());) ++FPos;
        }
        // Looks past the sign before moving, so that an E without digits is not half consumed; it
        // too is refused at the end.
        if ((Peek() == 'E' || Peek() == 'e') && (IsDigit(Peek(1)) || ((Peek(1) == '-' || Peek(1) == '+') && IsDigit(Peek(2))))) {
          isFloat = true;
          for (FPos += 2; IsDigit(Peek());) ++FPos;
        }
        FormFloat::ParseDecimal(FText.substr(start, FPos - start), decimal);
      }
      char suffix = 0;
      // A letter is a suffix only when the word ends with it: 1.5s is a single, while 1.5sx is an
      // error. Setting bit 0x20 makes the letter lower case.
      if ((Peek() == 's' || Peek() == 'S' || Peek() == 'c' || Peek() == 'C' || Peek() == 'd' || Peek() == 'D') &&
          !IsNameChar(Peek(1)))
        suffix = static_cast<char>(Peek() | 0x20);
      if (suffix) ++FPos;
      if (suffix == 's') {
        value = SingleValue(FormFloat::DecimalToSingle(decimal));
      } else if (suffix == 'd') {
        value = DateValue(FormFloat::DecimalToDouble(decimal));
      } else if (suffix == 'c') {
        std::int64_t tenThousandths;
        if (!FormFloat::DecimalToCurrency(decimal, tenThousandths)) Fail("Currency value out of range");
        value = CurrencyValue(tenThousandths);
      } else if (isFloat) {
        // A fraction or exponent without a suffix means extended, the type that the writer leaves
        // unmarked.
        value.Type = vaExtended;
        value.Extended = FormFloat::DecimalToExtended(decimal);
      } else {
        std::uint64_t magnitude = 0;
        for (char c : decimal.Digits)
          if (__builtin_mul_overflow(magnitude, 10, &magnitude) ||
              __builtin_add_overflow(magnitude, static_cast<unsigned>(c - '0'), &magnitude))
            Fail("Integer out of range");
        value = MakeInteger(negative, magnitude);
      }
    }
    // A number must not run into a word, a dot or a string, so 12ab is an error and not 12
    // followed by ab. The message includes the first character that does not fit.
    if (IsNameChar(Peek()) || Peek() == '\'' || Peek() == '#') Fail("Invalid number " + std::string(FText.substr(start, FPos + 1 - start)));
    return value;
  }

  TFormValue MakeInteger(bool Negative, std::uint64_t Magnitude) {
    constexpr std::uint64_t limit = std::uint64_t{1} << 63;
    // The negative side reaches one further: -9223372036854775808 is accepted,
    // +9223372036854775808 is not.
    if (Magnitude > (Negative ? limit : limit - 1)) Fail("Integer out of range");
    // Negated while still unsigned, where it wraps by definition; negating the signed value would
    // overflow for the lowest number.
    return IntegerValue(Negative ? static_cast<std::int64_t>(0 - Magnitude) : static_cast<std::int64_t>(Magnitude));
  }

  std::string_view FText;
  std::size_t FPos = 0;
  std::size_t FLine = 1;
  std::int64_t FValues = 0;
};

}  // namespace

TFormObject Read(std::string_view Text) { return TTextReader(Text).ReadForm(); }

std::string Write(const TFormObject& Root) {
  TTextWriter writer;
  // Room for the text of most forms, so that it is not copied as it grows: three times the
  // model's bytes (pictures take 2.3 as hexadecimal lines, other values less). Room that
  // the text does not reach is never touched, and costs no memory.
  std::size_t model = Root.Properties.Bytes().View().size() + Root.Children.Bytes().View().size();
  // A model of 10000 bytes reserves 34096. The cap limits only the first request; a longer text
  // still grows beyond it.
  writer.Result.reserve(std::min<std::size_t>(3 * model + 4096, std::size_t{1} << 31));
  writer.WriteObject(Root, 0);
  // Result is a member, which a plain return would copy, so the move has to be spelled out.
  return std::move(writer.Result);
}

void Write(const TFormObject& Root, Classes::TStream& Output) {
  TTextWriter writer;
  writer.Output = &Output;
  // The size is tested only at line ends, so the text passes the mark by its last line; the extra
  // quarter leaves room for that without growing.
  writer.Result.reserve(OutputPiece + (OutputPiece >> 2));
  writer.WriteObject(Root, 0);
  // Sends the last part, which is usually smaller than a piece and would otherwise stay behind in
  // the writer.
  writer.Spill(true);
}

// One object being written: where its text has got to.
struct TTextStream::TState {
  // Takes the place of one level of WriteObject's recursion. Property is set when the head is
  // written and Child when the properties run out; before that neither may be used.
  struct TFrame {
    TFormObject Object;
    int Indent = 0;
    enum { fsHead, fsProperties, fsChildren, fsEnd } Phase = fsHead;
    TFormProperties::const_iterator Property;
    TFormObjects::const_iterator Child;
  };
  // Frames stay where they are made: the iterators point into their objects.
  std::vector<std::unique_ptr<TFrame>> Stack;
  // Has no Output, so its line ends spill nothing and the text waits in Result for Read to take
  // it.
  TTextWriter Writer;
  std::size_t Taken = 0;  // of Writer.Result
  std::int64_t Position = 0;

  // The object is moved into its frame before Step takes any iterator, so the iterators refer to
  // the object at its final place.
  void Push(TFormObject Object, int Indent) {
    auto frame = std::make_unique<TFrame>();
    frame->Object = std::move(Object);
    frame->Indent = Indent;
    Stack.push_back(std::move(frame));
  }

  // One line or property more; false once the text is complete.
  bool Step() {
    if (Stack.empty()) return false;
    TFrame& frame = *Stack.back();
    switch (frame.Phase) {
      case TFrame::fsHead:
        Writer.WriteHead(frame.Object, frame.Indent);
        frame.Property = frame.Object.Properties.begin();
        frame.Phase = TFrame::fsProperties;
        break;
      case TFrame::fsProperties:
        // At the end of the properties, as at the end of the children, only the phase changes and
        // no text is added, so a true result does not promise new text.
        if (frame.Property != frame.Object.Properties.end()) {
          Writer.WriteProperty(*frame.Property, frame.Indent + 2);
          ++frame.Property;
        } else {
          frame.Child = frame.Object.Children.begin();
          frame.Phase = TFrame::fsChildren;
        }
        break;
      case TFrame::fsChildren:
        if (frame.Child != frame.Object.Children.end()) {
          TFormObject child = *frame.Child;
          // Advanced before the child goes on the stack, so that this frame goes on with the next
          // sibling once the child is popped.
          ++frame.Child;
          Push(std::move(child), frame.Indent + 2);
        } else {
          frame.Phase = TFrame::fsEnd;
        }
        break;
      case TFrame::fsEnd:
        Writer.WriteEnd(frame.Indent);
        // Destroys the frame, so the reference to it must not be used from here on.
        Stack.pop_back();
        break;
    }
    return true;
  }
};

TTextStream::TTextStream(TFormObject Root) : FState(std::make_unique<TState>()) {
  // 64 KiB, four times the 16 KiB at which Read stops filling, so that ordinary lines and
  // properties need no growth.
  FState->Writer.Result.reserve(OutputPiece >> 4);
  FState->Push(std::move(Root), 0);
}

TTextStream::~TTextStream() = default;

// Gives fewer bytes than asked for only at the end of the text. With 40 bytes left over and 100
// wanted, it copies 40, makes more text and copies 60.
std::int64_t TTextStream::Read(void* Buffer, std::int64_t Count) {
  TState& state = *FState;
  std::string& text = state.Writer.Result;
  char* target = static_cast<char*>(Buffer);
  std::int64_t done = 0;
  while (done < Count) {
    if (state.Taken == text.size()) {
      // Text and Taken are reset together, as Taken counts from the start of the text.
      text.clear();
      state.Taken = 0;
      // A few lines at a time, so that a reader's small reads cost no step each.
      while (text.size() < (OutputPiece >> 6) && state.Step()) {
      }
      // Filling goes on over steps that write nothing, so an empty text here means that the stack
      // is empty; each later read gives 0 too.
      if (text.empty()) break;
    }
    std::size_t n = std::min(static_cast<std::size_t>(Count - done), text.size() - state.Taken);
    std::memcpy(target + done, text.data() + state.Taken, n);
    state.Taken += n;
    done += static_cast<std::int64_t>(n);
  }
  state.Position += done;
  return done;
}

// Takes no bytes, since the text comes from the model alone.
std::int64_t TTextStream::Write(const void*, std::int64_t) { return 0; }

std::int64_t TTextStream::Seek(std::int64_t Offset, Classes::TSeekOrigin Origin) {
  // Answers only the question for the current position, as the bytes handed out so far; any other
  // seek gives -1 and changes nothing.
  if (Offset == 0 && Origin == Classes::soCurrent) return FState->Position;
  return -1;
}

}  // namespace FormText
