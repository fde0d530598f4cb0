#include "FormData.h"

#include <algorithm>
#include <limits>

#include "FormBinary.h"
#include "FormFloat.h"
#include "FormText.h"

namespace FormData {

TFormValue NullValue() { return TFormValue{}; }

TFormValue NilValue() {
  TFormValue value;
  value.Type = vaNil;
  return value;
}

TFormValue BooleanValue(bool Value) {
  TFormValue value;
  value.Type = Value ? vaTrue : vaFalse;
  return value;
}

TFormValue IntegerValue(std::int64_t Value) {
  TFormValue value;
  value.Integer = Value;
  if (Value >= INT8_MIN && Value <= INT8_MAX)
    value.Type = vaInt8;
  else if (Value >= INT16_MIN && Value <= INT16_MAX)
    value.Type = vaInt16;
  else if (Value >= INT32_MIN && Value <= INT32_MAX)
    value.Type = vaInt32;
  else
    value.Type = vaInt64;
  return value;
}

TFormValue StringValue(std::string Value) {
  TFormValue value;
  value.Type = Value.size() > 255 ? vaLString : vaString;
  value.Bytes = std::move(Value);
  return value;
}

TFormValue WideStringValue(std::u16string Value) {
  TFormValue value;
  value.Type = vaWString;
  value.Wide = std::move(Value);
  return value;
}

TFormValue UTF8StringValue(std::string Value) {
  TFormValue value;
  value.Type = vaUTF8String;
  value.Bytes = std::move(Value);
  return value;
}

TFormValue IdentValue(std::string Name) {
  TFormValue value;
  value.Type = vaIdent;
  value.Bytes = std::move(Name);
  return value;
}

TFormValue ExtendedValue(double Value) {
  TFormValue value;
  value.Type = vaExtended;
  value.Extended = FormFloat::DoubleToExtended(Value);
  return value;
}

TFormValue DoubleValue(double Value) {
  TFormValue value;
  value.Type = vaDouble;
  value.Double = Value;
  return value;
}

TFormValue SingleValue(float Value) {
  TFormValue value;
  value.Type = vaSingle;
  value.Single = Value;
  return value;
}

TFormValue CurrencyValue(std::int64_t TenThousandths) {
  TFormValue value;
  value.Type = vaCurrency;
  value.Integer = TenThousandths;
  return value;
}

TFormValue DateValue(double Days) {
  TFormValue value;
  value.Type = vaDate;
  value.Double = Days;
  return value;
}

TFormValue BinaryValue(std::string Bytes) {
  TFormValue value;
  value.Type = vaBinary;
  value.Bytes = std::move(Bytes);
  return value;
}

TFormValue SetValue(std::vector<std::string> Elements) {
  TFormValue value;
  value.Type = vaSet;
  value.Elements = std::move(Elements);
  return value;
}

TFormValue ListValue(std::vector<TFormValue> Elements) {
  TFormValue value;
  value.Type = vaList;
  value.List = std::move(Elements);
  return value;
}

TFormValue CollectionValue(std::vector<TFormItem> Items) {
  TFormValue value;
  value.Type = vaCollection;
  value.Items = std::move(Items);
  return value;
}

bool IsIntegerValue(const TFormValue& Value) {
  return Value.Type == vaInt8 || Value.Type == vaInt16 || Value.Type == vaInt32 || Value.Type == vaInt64;
}

bool IsStringValue(const TFormValue& Value) {
  return Value.Type == vaString || Value.Type == vaLString || Value.Type == vaWString || Value.Type == vaUTF8String;
}

double ValueAsDouble(const TFormValue& Value) {
  if (IsIntegerValue(Value)) return static_cast<double>(Value.Integer);
  switch (Value.Type) {
    case vaExtended: return FormFloat::ExtendedToDouble(Value.Extended);
    case vaDouble:
    case vaDate:
      return Value.Double;
    case vaSingle: return Value.Single;
    case vaCurrency: return static_cast<double>(Value.Integer) / 10000;
    default: throw SysUtils::EConvertError("Invalid property value");
  }
}

const TFormProperty* FindProperty(const TFormObject& Object, std::string_view Name) {
  for (const TFormProperty& property : Object.Properties)
    if (SysUtils::CompareText(property.Name, Name) == 0) return &property;
  return nullptr;
}

namespace {

// What remains of the input, and where it started when the stream can tell.
std::string ReadRest(Classes::TStream& Input, std::int64_t& Start) {
  Start = Input.Position();
  std::string data;
  char block[65536];
  // A stream returns fewer bytes than asked only at the end of its data.
  for (std::int64_t got = sizeof block; got == static_cast<std::int64_t>(sizeof block);) {
    got = Input.Read(block, sizeof block);
    if (got > 0) data.append(block, static_cast<std::size_t>(got));
  }
  return data;
}

// Leaves a stream that can seek just after what was read of it.
void Consumed(Classes::TStream& Input, std::int64_t Start, std::size_t Count) {
  if (Start >= 0) Input.Seek(Start + static_cast<std::int64_t>(Count), Classes::soBeginning);
}

TFormObject ReadResourceData(std::string_view Data, std::size_t& Pos) {
  FormBinary::TResourceHeader header = FormBinary::ReadResourceHeader(Data, Pos);
  std::size_t start = Pos;
  TFormObject root = FormBinary::Read(Data, Pos);
  std::size_t size = Pos - start;
  if (size != header.DataSize)
    throw Classes::EReadError(SysUtils::Format("Resource size %u does not match the form data size %u",
                                               {std::int64_t{header.DataSize}, static_cast<std::int64_t>(size)}));
  return root;
}

}  // namespace

TFormObject ReadBinary(Classes::TStream& Input) {
  std::int64_t start;
  std::string data = ReadRest(Input, start);
  std::size_t pos = 0;
  TFormObject root = FormBinary::Read(data, pos);
  Consumed(Input, start, pos);
  return root;
}

void WriteBinary(const TFormObject& Root, Classes::TStream& Output) { Output.WriteBuffer(FormBinary::Write(Root)); }

TFormObject ReadText(Classes::TStream& Input) {
  std::int64_t start;
  std::string text = ReadRest(Input, start);
  return FormText::Read(text);
}

void WriteText(const TFormObject& Root, Classes::TStream& Output) { Output.WriteBuffer(FormText::Write(Root)); }

TFormObject ReadResource(Classes::TStream& Input) {
  std::int64_t start;
  std::string data = ReadRest(Input, start);
  std::size_t pos = 0;
  TFormObject root = ReadResourceData(data, pos);
  Consumed(Input, start, pos);
  return root;
}

void WriteResource(const TFormObject& Root, Classes::TStream& Output) {
  std::string data = FormBinary::Write(Root);
  if (data.size() > std::numeric_limits<std::uint32_t>::max()) throw Classes::EWriteError("Form data too large for a resource");
  // The name is the class name in capitals; it must not pass for a number or end early.
  std::string name = SysUtils::UpperCase(Root.ClassName);
  name.erase(std::remove(name.begin(), name.end(), '\0'), name.end());
  name.erase(0, std::min(name.find_first_not_of('\xFF'), name.size()));
  Output.WriteBuffer(FormBinary::ResourceHeader(name, static_cast<std::uint32_t>(data.size())) + data);
}

TFormKind DetectFormKind(std::string_view Head) {
  if (!Head.empty() && static_cast<std::uint8_t>(Head[0]) == 0xFF) return fkResource;
  if (Head.substr(0, 4) == "TPF0") return fkBinary;
  return fkText;
}

TFormObject ReadForm(Classes::TStream& Input) {
  std::int64_t start = Input.Position();
  char head[4] = {};
  std::int64_t got = Input.Read(head, sizeof head);
  Input.SetPosition(start);
  switch (DetectFormKind(std::string_view(head, static_cast<std::size_t>(got)))) {
    case fkResource: return ReadResource(Input);
    case fkBinary: return ReadBinary(Input);
    case fkText: break;
  }
  return ReadText(Input);
}

void ObjectBinaryToText(Classes::TStream& Input, Classes::TStream& Output) { WriteText(ReadBinary(Input), Output); }
void ObjectTextToBinary(Classes::TStream& Input, Classes::TStream& Output) { WriteBinary(ReadText(Input), Output); }
void ObjectResourceToText(Classes::TStream& Input, Classes::TStream& Output) { WriteText(ReadResource(Input), Output); }
void ObjectTextToResource(Classes::TStream& Input, Classes::TStream& Output) { WriteResource(ReadText(Input), Output); }

}  // namespace FormData
