#include "FormBinary.h"

#include <cstring>
#include <limits>

namespace FormBinary {

using namespace FormData;

namespace {

// Reads from a block of memory and never past its end: every count is checked against
// what remains before anything is allocated for it.
class TReader {
public:
  TReader(std::string_view AData, std::size_t APos, std::int64_t AOffset) : FData(AData), FPos(APos), FOffset(AOffset) {}

  std::size_t Pos() const { return FPos; }

  TFormObject ReadObject(int Depth) {
    CheckDepth(Depth, FPos);
    TFormObject object;
    std::uint8_t first = PeekByte();
    if ((first & 0xF0) == 0xF0) {
      ++FPos;
      object.Flags = first & 0x0F;
      if (object.Flags & ffChildPos) {
        std::size_t at = FPos;
        object.Position = ReadValue(Depth);
        if (!IsSmallInteger(object.Position.Type)) Fail("Invalid child position", at);
      }
    }
    object.ClassName = ReadShortString();
    object.Name = ReadShortString();
    while (PeekByte() != 0) object.Properties.push_back(ReadProperty(Depth));
    ++FPos;
    while (PeekByte() != 0) object.Children.push_back(ReadObject(Depth + 1));
    ++FPos;
    return object;
  }

private:
  static bool IsSmallInteger(TValueType Type) { return Type == vaInt8 || Type == vaInt16 || Type == vaInt32; }

  [[noreturn]] void Fail(std::string_view What, std::size_t At) const {
    throw Classes::EReadError(SysUtils::Format("%s at offset %d", {What, FOffset + static_cast<std::int64_t>(At)}));
  }

  void CheckDepth(int Depth, std::size_t At) const {
    if (Depth > MaxDepth) Fail("Form data nested too deeply", At);
  }

  void Need(std::uint64_t Count) const {
    if (Count > FData.size() - FPos) throw Classes::EReadError();
  }

  std::uint8_t PeekByte() const {
    Need(1);
    return static_cast<std::uint8_t>(FData[FPos]);
  }

  std::uint8_t ReadByte() {
    std::uint8_t b = PeekByte();
    ++FPos;
    return b;
  }

  std::uint64_t ReadLittleEndian(int Width) {
    Need(static_cast<std::uint64_t>(Width));
    std::uint64_t value = 0;
    for (int i = Width - 1; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(FData[FPos + static_cast<std::size_t>(i)]);
    FPos += static_cast<std::size_t>(Width);
    return value;
  }

  std::string ReadBytes(std::uint64_t Count) {
    Need(Count);
    std::string bytes(FData.substr(FPos, static_cast<std::size_t>(Count)));
    FPos += static_cast<std::size_t>(Count);
    return bytes;
  }

  std::string ReadShortString() { return ReadBytes(ReadByte()); }

  TFormProperty ReadProperty(int Depth) {
    TFormProperty property;
    property.Name = ReadShortString();
    property.Value = ReadValue(Depth);
    return property;
  }

  TFormValue ReadValue(int Depth) {
    std::size_t at = FPos;
    TFormValue value;
    std::uint8_t type = ReadByte();
    value.Type = static_cast<TValueType>(type);
    switch (type) {
      case vaNull:
      case vaFalse:
      case vaTrue:
      case vaNil:
        break;
      case vaInt8: value.Integer = static_cast<std::int8_t>(ReadLittleEndian(1)); break;
      case vaInt16: value.Integer = static_cast<std::int16_t>(ReadLittleEndian(2)); break;
      case vaInt32: value.Integer = static_cast<std::int32_t>(ReadLittleEndian(4)); break;
      case vaInt64:
      case vaCurrency:
        value.Integer = static_cast<std::int64_t>(ReadLittleEndian(8));
        break;
      case vaExtended:
        Need(10);
        std::memcpy(value.Extended.data(), FData.data() + FPos, 10);
        FPos += 10;
        break;
      case vaSingle: {
        std::uint32_t bits = static_cast<std::uint32_t>(ReadLittleEndian(4));
        std::memcpy(&value.Single, &bits, 4);
        break;
      }
      case vaDouble:
      case vaDate: {
        std::uint64_t bits = ReadLittleEndian(8);
        std::memcpy(&value.Double, &bits, 8);
        break;
      }
      case vaString:
      case vaIdent:
        value.Bytes = ReadShortString();
        break;
      case vaLString:
      case vaBinary:
      case vaUTF8String:
        value.Bytes = ReadBytes(ReadLittleEndian(4));
        break;
      case vaWString: {
        std::uint64_t count = ReadLittleEndian(4);
        Need(count * 2);
        value.Wide.resize(static_cast<std::size_t>(count));
        for (char16_t& unit : value.Wide) unit = static_cast<char16_t>(ReadLittleEndian(2));
        break;
      }
      case vaSet:
        for (std::string element = ReadShortString(); !element.empty(); element = ReadShortString())
          value.Elements.push_back(std::move(element));
        break;
      case vaList:
        CheckDepth(Depth + 1, at);
        while (PeekByte() != vaNull) value.List.push_back(ReadValue(Depth + 1));
        ++FPos;
        break;
      case vaCollection:
        CheckDepth(Depth + 1, at);
        for (;;) {
          std::size_t itemAt = FPos;
          std::uint8_t next = PeekByte();
          if (next == vaNull) break;
          TFormItem item;
          if (IsSmallInteger(static_cast<TValueType>(next))) item.Order = ReadValue(Depth + 1);
          if (ReadByte() != vaList) Fail("Invalid collection item", itemAt);
          while (PeekByte() != 0) item.Properties.push_back(ReadProperty(Depth + 1));
          ++FPos;
          value.Items.push_back(std::move(item));
        }
        ++FPos;
        break;
      default:
        Fail(SysUtils::Format("Unknown value type %d", {std::int64_t{type}}), at);
    }
    return value;
  }

  std::string_view FData;
  std::size_t FPos;
  std::int64_t FOffset;
};

// Collects the bytes of the form data, refusing what the binary form cannot say.
class TWriter {
public:
  std::string Result;

  void WriteObject(const TFormObject& Object) {
    // A class name that could pass for a prefix byte, or an empty one that would end a
    // list of children, takes a prefix without flags.
    if (Object.Flags != 0 || Object.ClassName.empty() || Object.ClassName.size() >= 0xF0)
      Result += static_cast<char>(0xF0 | (Object.Flags & 0x0F));
    if (Object.Flags & ffChildPos) {
      if (!IsSmallInteger(Object.Position)) throw Classes::EWriteError("Invalid child position");
      WriteValue(Object.Position);
    }
    WriteShortString(Object.ClassName, "Class name");
    WriteShortString(Object.Name, "Object name");
    for (const TFormProperty& property : Object.Properties) WriteProperty(property);
    Result += '\0';
    for (const TFormObject& child : Object.Children) WriteObject(child);
    Result += '\0';
  }

private:
  static bool IsSmallInteger(const TFormValue& Value) {
    return Value.Type == vaInt8 || Value.Type == vaInt16 || Value.Type == vaInt32;
  }

  void WriteLittleEndian(std::uint64_t Value, int Width) {
    for (int i = 0; i < Width; ++i) Result += static_cast<char>(Value >> (8 * i));
  }

  void WriteShortString(std::string_view Text, std::string_view What) {
    if (Text.size() > 255) throw Classes::EWriteError(SysUtils::Format("%s longer than 255 bytes", {What}));
    Result += static_cast<char>(Text.size());
    Result += Text;
  }

  void WriteCounted(std::string_view Bytes) {
    if (Bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
      throw Classes::EWriteError("Value too large for a form file");
    WriteLittleEndian(Bytes.size(), 4);
    Result += Bytes;
  }

  void WriteProperty(const TFormProperty& Property) {
    if (Property.Name.empty()) throw Classes::EWriteError("Property without a name");
    WriteShortString(Property.Name, "Property name");
    WriteValue(Property.Value);
  }

  void WriteInteger(const TFormValue& Value, std::int64_t Low, std::int64_t High, int Width) {
    if (Value.Integer < Low || Value.Integer > High)
      throw Classes::EWriteError(SysUtils::Format("Integer %d does not fit its value type", {Value.Integer}));
    WriteLittleEndian(static_cast<std::uint64_t>(Value.Integer), Width);
  }

  void WriteValue(const TFormValue& Value) {
    Result += static_cast<char>(Value.Type);
    switch (Value.Type) {
      case vaNull:
      case vaFalse:
      case vaTrue:
      case vaNil:
        break;
      case vaInt8: WriteInteger(Value, INT8_MIN, INT8_MAX, 1); break;
      case vaInt16: WriteInteger(Value, INT16_MIN, INT16_MAX, 2); break;
      case vaInt32: WriteInteger(Value, INT32_MIN, INT32_MAX, 4); break;
      case vaInt64:
      case vaCurrency:
        WriteLittleEndian(static_cast<std::uint64_t>(Value.Integer), 8);
        break;
      case vaExtended: Result.append(reinterpret_cast<const char*>(Value.Extended.data()), 10); break;
      case vaSingle: {
        std::uint32_t bits;
        std::memcpy(&bits, &Value.Single, 4);
        WriteLittleEndian(bits, 4);
        break;
      }
      case vaDouble:
      case vaDate: {
        std::uint64_t bits;
        std::memcpy(&bits, &Value.Double, 8);
        WriteLittleEndian(bits, 8);
        break;
      }
      case vaString: WriteShortString(Value.Bytes, "String"); break;
      case vaIdent: WriteShortString(Value.Bytes, "Identifier"); break;
      case vaLString:
      case vaBinary:
      case vaUTF8String:
        WriteCounted(Value.Bytes);
        break;
      case vaWString:
        if (Value.Wide.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 2))
          throw Classes::EWriteError("Value too large for a form file");
        WriteLittleEndian(Value.Wide.size(), 4);
        for (char16_t unit : Value.Wide) WriteLittleEndian(unit, 2);
        break;
      case vaSet:
        for (const std::string& element : Value.Elements) {
          if (element.empty()) throw Classes::EWriteError("Empty set element");
          WriteShortString(element, "Set element");
        }
        Result += '\0';
        break;
      case vaList:
        for (const TFormValue& element : Value.List) {
          if (element.Type == vaNull) throw Classes::EWriteError("A list cannot hold the null value");
          WriteValue(element);
        }
        Result += '\0';
        break;
      case vaCollection:
        for (const TFormItem& item : Value.Items) {
          if (item.Order) {
            if (!IsSmallInteger(*item.Order)) throw Classes::EWriteError("Invalid collection item order");
            WriteValue(*item.Order);
          }
          Result += static_cast<char>(vaList);
          for (const TFormProperty& property : item.Properties) WriteProperty(property);
          Result += '\0';
        }
        Result += '\0';
        break;
      default:
        throw Classes::EWriteError(SysUtils::Format("Unknown value type %d", {std::int64_t{Value.Type}}));
    }
  }
};

}  // namespace

TFormObject Read(std::string_view Data, std::size_t& Pos, std::int64_t Offset) {
  if (Data.size() < Pos || Data.size() - Pos < 4 || Data.substr(Pos, 4) != "TPF0") throw Classes::EInvalidImage();
  TReader reader(Data, Pos + 4, Offset);
  TFormObject root = reader.ReadObject(0);
  Pos = reader.Pos();
  return root;
}

std::string Write(const TFormObject& Root) {
  TWriter writer;
  writer.Result = "TPF0";
  writer.WriteObject(Root);
  return std::move(writer.Result);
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
  header.DataSize = static_cast<std::uint32_t>(word(at + 2)) | static_cast<std::uint32_t>(word(at + 4)) << 16;
  Pos = at + 6;
  return header;
}

std::string ResourceHeader(std::string_view Name, std::uint32_t DataSize) {
  std::string header = "\xFF\x0A";
  header += '\0';
  header += Name;
  header += '\0';
  header += "\x30\x10";
  for (int i = 0; i < 4; ++i) header += static_cast<char>(DataSize >> (8 * i));
  return header;
}

}  // namespace FormBinary
