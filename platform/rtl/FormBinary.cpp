/*
 * Turns binary form data into the model and back, and handles the resource header that may stand
 * before it. Reading takes two passes: TReader walks the whole input, checks it and copies it into
 * one buffer, and Decode then builds the root over that buffer without checks of its own. So
 * whatever TReader lets through must be something that Decode and Skip can walk. Writing leaves
 * the work to Encode and only adds the signature. For a resource, the header is read first, and
 * the form data starts at the position it leaves.
 */
#include "FormBinary.h"

#include <cstring>
#include <limits>

namespace FormBinary {

using namespace FormData;

namespace {

// Reads from a block of memory and never past its end: every count is checked against
// what remains before anything is taken for it. What it reads it writes to Out in the
// model's own bytes (the binary form, with each prefix as the writer makes it), so that
// the model of a form takes no more room than its binary form.
class TReader {
public:
  // AOffset serves only the messages; positions in FData count from its own start.
  TReader(std::string_view AData, std::size_t APos, std::int64_t AOffset) : FData(AData), FPos(APos), FOffset(AOffset) {}

  std::size_t Pos() const { return FPos; }
  std::string Out;

  // An object is an optional prefix, class name, name, properties up to a zero byte and children
  // up to another. This must stay in step with Encode, Decode and Skip for TFormObject.
  void ReadObject(int Depth) {
    CheckDepth(Depth, FPos);
    Count();
    std::uint8_t flags = 0;
    std::uint8_t first = PeekByte();
    // Where the prefix stands or would stand in Out, since whether it is needed is known only once
    // the class name has been read.
    std::size_t prefixAt = Out.size();
    if ((first & 0xF0) == 0xF0) {
      ++FPos;
      flags = first & 0x0F;
      Out += static_cast<char>(first);
      if (flags & ffChildPos) {
        std::size_t at = FPos;
        if (!IsSmallInteger(static_cast<TValueType>(PeekByte()))) Fail("Invalid child position", at);
        ReadValue(Depth);
      }
    }
    std::string_view className = ReadShortString();
    // The writer's prefix rule: without flags, a prefix only where the class name needs one.
    if ((first & 0xF0) == 0xF0 && flags == 0 && !className.empty() && className.size() < 0xF0) Out.erase(prefixAt, 1);
    // Only the root can come here: for a child, a zero first byte has already ended the list of
    // children.
    if ((first & 0xF0) != 0xF0 && className.empty()) Out.insert(prefixAt, 1, static_cast<char>(0xF0));
    ReadShortString();
    while (PeekByte() != 0) ReadProperty(Depth);
    Copy(1);
    while (PeekByte() != 0) ReadObject(Depth + 1);
    Copy(1);
  }

private:
  static bool IsSmallInteger(TValueType Type) { return Type == vaInt8 || Type == vaInt16 || Type == vaInt32; }

  [[noreturn]] void Fail(std::string_view What, std::size_t At) const {
    throw Classes::EReadError(SysUtils::Format("%s at offset %d", {What, FOffset + static_cast<std::int64_t>(At)}));
  }

  void CheckDepth(int Depth, std::size_t At) const {
    if (Depth > MaxDepth) Fail("Form data nested too deeply", At);
  }

  // Objects, values and set elements share one limit for the whole form, however they are nested.
  void Count() {
    if (++FValues > MaxFormValues)
      Fail(SysUtils::Format("Form data holds more than %d values", {MaxFormValues}), FPos);
  }

  // FPos never passes the end, so the subtraction cannot wrap, whereas FPos + Count could overflow
  // for a large count.
  void Need(std::uint64_t Count) const {
    if (Count > FData.size() - FPos) Fail("Stream read error", FData.size());
  }

  std::uint8_t PeekByte() const {
    Need(1);
    return static_cast<std::uint8_t>(FData[FPos]);
  }

  void Copy(std::uint64_t Count) {
    Need(Count);
    Out += FData.substr(FPos, static_cast<std::size_t>(Count));
    FPos += static_cast<std::size_t>(Count);
  }

  // Copies the number to Out and returns it as well: 05 01 00 00 gives 0x105 = 261. Need comes
  // first because the loop indexes FData directly.
  std::uint64_t CopyLittleEndian(int Width) {
    Need(static_cast<std::uint64_t>(Width));
    std::uint64_t value = 0;
    for (int i = Width - 1; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(FData[FPos + static_cast<std::size_t>(i)]);
    Copy(static_cast<std::uint64_t>(Width));
    return value;
  }

  // The view points into the input and not into Out, so it stays good while Out grows.
  std::string_view ReadShortString() {
    std::size_t length = PeekByte();
    Need(1 + length);
    std::string_view text = FData.substr(FPos + 1, length);
    Copy(1 + length);
    return text;
  }

  void ReadProperty(int Depth) {
    ReadShortString();
    ReadValue(Depth);
  }

  void ReadValue(int Depth) {
    std::size_t at = FPos;
    Count();
    std::uint8_t type = PeekByte();
    Copy(1);
    switch (type) {
      case vaNull:
      case vaFalse:
      case vaTrue:
      case vaNil:
        break;
      case vaInt8: Copy(1); break;
      case vaInt16: Copy(2); break;
      case vaInt32:
      case vaSingle:
        Copy(4);
        break;
      case vaInt64:
      case vaCurrency:
      case vaDouble:
      case vaDate:
        Copy(8);
        break;
      case vaExtended: Copy(10); break;
      case vaString:
      case vaIdent:
        ReadShortString();
        break;
      case vaLString:
      case vaBinary:
      case vaUTF8String:
        // The count is copied first, then as many bytes; a count larger than the rest fails in
        // Need before anything is copied.
        Copy(CopyLittleEndian(4));
        break;
      // Counted in units of two bytes. The product is made in 64 bits, so that a 32-bit count
      // cannot overflow.
      case vaWString: Copy(CopyLittleEndian(4) * 2); break;
      case vaSet:
        // An element of length zero is the end marker, so a set cannot hold an empty name.
        while (PeekByte() != 0) {
          Count();
          ReadShortString();
        }
        Copy(1);
        break;
      case vaList:
        CheckDepth(Depth + 1, at);
        while (PeekByte() != vaNull) ReadValue(Depth + 1);
        Copy(1);
        break;
      case vaCollection:
        CheckDepth(Depth + 1, at);
        for (;;) {
          std::size_t itemAt = FPos;
          std::uint8_t next = PeekByte();
          if (next == vaNull) break;
          // An item may start with a small integer, its order; after it the vaList byte must
          // follow, which opens the item's properties.
          if (IsSmallInteger(static_cast<TValueType>(next))) ReadValue(Depth + 1);
          if (PeekByte() != vaList) Fail("Invalid collection item", itemAt);
          Copy(1);
          while (PeekByte() != 0) ReadProperty(Depth + 1);
          Copy(1);
        }
        Copy(1);
        break;
      default:
        // The length of an unknown value cannot be known, so there is no way to step over it and
        // go on.
        Fail(SysUtils::Format("Unknown value type %d", {std::int64_t{type}}), at);
    }
  }

  std::string_view FData;
  std::size_t FPos;
  std::int64_t FOffset;
  std::int64_t FValues = 0;
};

}  // namespace

TFormObject Read(std::string_view Data, std::size_t& Pos, std::int64_t Offset) {
  // The first test keeps the subtraction in the second from wrapping when Pos lies beyond the
  // data.
  if (Data.size() < Pos || Data.size() - Pos < 4 || Data.substr(Pos, 4) != "TPF0") throw Classes::EInvalidImage();
  TReader reader(Data, Pos + 4, Offset);
  // The model's bytes are about those of the input: room for them at once, so that they
  // are not copied as they grow (room not reached is never touched).
  reader.Out.reserve(Data.size() - Pos + 4096);
  reader.ReadObject(0);
  // Set only after a complete read; when reading raises, the caller's Pos is unchanged.
  Pos = reader.Pos();
  TFormBytes bytes = TFormBytes::Own(std::move(reader.Out));
  TFormObject root;
  std::size_t at = 0;
  Decode(bytes, at, root);
  return root;
}

std::string Write(const TFormObject& Root) {
  std::string result;
  // Enough for the signature, a prefix with its position, both names with their lengths, the parts
  // already encoded and the end markers, so the string need not grow.
  result.reserve(4 + 3 + Root.ClassName.size() + Root.Name.size() + 3 + Root.Properties.Bytes().View().size() +
                 Root.Children.Bytes().View().size() + 16);
  result = "TPF0";
  Encode(Root, result);
  return result;
}

TResourceHeader ReadResourceHeader(std::string_view Data, std::size_t& Pos) {
  std::size_t at = Pos;
  auto need = [&](std::size_t count) {
    if (Data.size() < at || Data.size() - at < count) throw Classes::EInvalidImage();
  };
  auto word = [&](std::size_t offset) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(Data[offset]) | static_cast<std::uint8_t>(Data[offset + 1]) << 8);
  };
  TResourceHeader header;
  need(3);
  // The resource type must be given by number, which 0xFF announces, and the number must be 10.
  if (static_cast<std::uint8_t>(Data[at]) != 0xFF || word(at + 1) != 10) throw Classes::EInvalidImage();
  at += 3;
  need(1);
  if (static_cast<std::uint8_t>(Data[at]) == 0xFF) {  // a resource named by number
    need(3);
    header.Ordinal = word(at + 1);
    at += 3;
  } else {
    std::size_t end = Data.find('\0', at);
    if (end == std::string_view::npos) throw Classes::EInvalidImage();
    header.Name = Data.substr(at, end - at);
    at = end + 1;
  }
  need(6);
  header.MemoryFlags = word(at);
  // Two words, the low one first: 0x1234 and 0x0001 make 0x00011234.
  header.DataSize = static_cast<std::uint32_t>(word(at + 2)) | static_cast<std::uint32_t>(word(at + 4)) << 16;
  Pos = at + 6;
  return header;
}

// Name must hold no zero byte and not begin with 0xFF, or ReadResourceHeader would misread it;
// WriteResource sees to both.
std::string ResourceHeader(std::string_view Name, std::uint32_t DataSize) {
  std::string header = "\xFF\x0A";
  // Zeros are appended singly, because adding a literal stops at its first zero.
  header += '\0';
  header += Name;
  header += '\0';
  header += "\x30\x10";
  // Low byte first: a size of 300 (0x12C) is written 2C 01 00 00.
  for (int i = 0; i < 4; ++i) header += static_cast<char>(DataSize >> (8 * i));
  return header;
}

}  // namespace FormBinary
