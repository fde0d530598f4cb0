/*
 * Holds a form as a model whose lists (properties, children, items, elements) stay in encoded form
 * within shared blocks of bytes. Encode turns one element into bytes, Decode opens one and leaves
 * the lists in it encoded, and Skip steps over one to find where it ends. Encode checks what it is
 * given, while Decode and Skip check nothing and need bytes that Encode or the binary reader made.
 * The makers build single values. The stream functions at the end take in the input, tell its kind
 * and pass it to FormBinary or FormText.
 */
#include "FormData.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>

#include "FormBinary.h"
#include "FormFloat.h"
#include "FormText.h"

namespace FormData {

// ---- The bytes of the model

TFormBytes TFormBytes::Own(std::string Bytes) {
  TFormBytes bytes;
  bytes.FOwner = std::make_shared<std::string>(std::move(Bytes));
  // Taken from the string in its final place: a view of the parameter would be left dangling by
  // the move when the text is short.
  bytes.FView = *bytes.FOwner;
  return bytes;
}

// The part shares the owner, so the block lives as long as any part of it. Bytes must lie inside
// that block or be empty.
TFormBytes TFormBytes::Part(std::string_view Bytes) const {
  assert(Bytes.empty() || (FOwner && Bytes.data() >= FOwner->data() && Bytes.data() + Bytes.size() <= FOwner->data() + FOwner->size()));
  TFormBytes part;
  part.FOwner = FOwner;
  part.FView = Bytes;
  return part;
}

void TFormBytes::Append(std::string_view Bytes) {
  // Bytes of our own that end where the owner's end grow in place; shared ones are copied.
  bool alone = FOwner && FOwner.use_count() == 1 && FView.data() + FView.size() == FOwner->data() + FOwner->size();
  // Growing may move the block, which would break the views that other holders have of it, so a
  // shared block is never grown. A view that ends before the block does is copied too, as new
  // bytes would not follow on from it.
  if (!alone) {
    // The copy is complete before FOwner is replaced, because FView still points into the old
    // block.
    std::string copy;
    copy.reserve(FView.size() + Bytes.size());
    copy += FView;
    FOwner = std::make_shared<std::string>(std::move(copy));
  }
  // Kept as an offset, since the append may move the block. A view of 5 bytes at offset 3 that
  // takes 4 more becomes the 9 bytes from offset 3.
  std::size_t start = alone ? static_cast<std::size_t>(FView.data() - FOwner->data()) : 0;
  std::size_t length = FView.size() + Bytes.size();
  *FOwner += Bytes;
  FView = std::string_view(*FOwner).substr(start, length);
}

namespace {

// Leaves out vaInt64: a child's position and an item's order may only be one of these three, and
// the binary reader has the same rule.
bool IsSmallIntegerType(TValueType Type) { return Type == vaInt8 || Type == vaInt16 || Type == vaInt32; }

// Low byte first whatever the machine's own order: 0x0102 in two bytes is written 02 01.
void PutLittleEndian(std::string& Out, std::uint64_t Value, int Width) {
  for (int i = 0; i < Width; ++i) Out += static_cast<char>(Value >> (8 * i));
}

// The length takes one byte, hence the limit of 255. What names the text in the message.
void PutShortString(std::string& Out, std::string_view Text, std::string_view What) {
  if (Text.size() > 255) throw Classes::EWriteError(SysUtils::Format("%s longer than 255 bytes", {What}));
  Out += static_cast<char>(Text.size());
  Out += Text;
}

void PutCounted(std::string& Out, std::string_view Bytes) {
  // The limit is that of a signed 32-bit count, though the four bytes could hold twice as much.
  if (Bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw Classes::EWriteError("Value too large for a form file");
  PutLittleEndian(Out, Bytes.size(), 4);
  Out += Bytes;
}

// Type and Integer are separate fields and may disagree: vaInt8 with 200 raises here instead of
// being cut to one byte. A negative number keeps its two's complement, so -2 is written FE.
void PutInteger(std::string& Out, const TFormValue& Value, std::int64_t Low, std::int64_t High, int Width) {
  if (Value.Integer < Low || Value.Integer > High)
    throw Classes::EWriteError(SysUtils::Format("Integer %d does not fit its value type", {Value.Integer}));
  PutLittleEndian(Out, static_cast<std::uint64_t>(Value.Integer), Width);
}

// The result is not sign-extended; the casts in Decode do that, so FE comes out as 254 and then
// becomes -2 as an int8_t.
std::uint64_t GetLittleEndian(std::string_view Data, std::size_t& Pos, int Width) {
  std::uint64_t value = 0;
  for (int i = Width - 1; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(Data[Pos + static_cast<std::size_t>(i)]);
  Pos += static_cast<std::size_t>(Width);
  return value;
}

std::string_view GetShortString(std::string_view Data, std::size_t& Pos) {
  std::size_t length = static_cast<std::uint8_t>(Data[Pos]);
  std::string_view text = Data.substr(Pos + 1, length);
  Pos += 1 + length;
  return text;
}

// The elements of a list-like part from Pos up to its end marker, which Pos then passes.
template <class T>
TFormBytes ElementsUpToEnd(const TFormBytes& Owner, std::size_t& Pos) {
  std::string_view data = Owner.View();
  // The null pointer given to Skip only picks the overload for T. An element that began with a
  // zero byte would end the part early, which is why Encode refuses empty names and gives an empty
  // class name a prefix.
  std::size_t start = Pos;
  while (data[Pos] != 0) Skip(Owner, Pos, static_cast<const T*>(nullptr));
  // The end marker is left out of the part; Encode adds it again when it writes the list.
  TFormBytes part = Owner.Part(data.substr(start, Pos - start));
  ++Pos;
  return part;
}

}  // namespace

// Writes the type byte and then what the type needs; for null, false, true and nil the type says
// it all. If this raises, Out keeps what was appended so far.
void Encode(const TFormValue& Value, std::string& Out) {
  Out += static_cast<char>(Value.Type);
  switch (Value.Type) {
    case vaNull:
    case vaFalse:
    case vaTrue:
    case vaNil:
      break;
    case vaInt8: PutInteger(Out, Value, INT8_MIN, INT8_MAX, 1); break;
    case vaInt16: PutInteger(Out, Value, INT16_MIN, INT16_MAX, 2); break;
    case vaInt32: PutInteger(Out, Value, INT32_MIN, INT32_MAX, 4); break;
    case vaInt64:
    case vaCurrency:
      PutLittleEndian(Out, static_cast<std::uint64_t>(Value.Integer), 8);
      break;
    case vaExtended: Out.append(reinterpret_cast<const char*>(Value.Extended.data()), 10); break;
    case vaSingle: {
      std::uint32_t bits;
      // Copies the bit pattern, so that the number passes through PutLittleEndian unrounded and in
      // a fixed byte order.
      std::memcpy(&bits, &Value.Single, 4);
      PutLittleEndian(Out, bits, 4);
      break;
    }
    case vaDouble:
    case vaDate: {
      std::uint64_t bits;
      std::memcpy(&bits, &Value.Double, 8);
      PutLittleEndian(Out, bits, 8);
      break;
    }
    case vaString: PutShortString(Out, Value.Bytes, "String"); break;
    case vaIdent: PutShortString(Out, Value.Bytes, "Identifier"); break;
    case vaLString:
    case vaBinary:
    case vaUTF8String:
      PutCounted(Out, Value.Bytes);
      break;
    case vaWString:
      // Half the usual limit, as the count is in units of two bytes each.
      if (Value.Wide.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 2))
        throw Classes::EWriteError("Value too large for a form file");
      PutLittleEndian(Out, Value.Wide.size(), 4);
      for (char16_t unit : Value.Wide) PutLittleEndian(Out, unit, 2);
      break;
    // The elements were checked as they were added.
    case vaSet: Out += Value.Elements.Bytes().View(); Out += '\0'; break;
    case vaList: Out += Value.List.Bytes().View(); Out += '\0'; break;
    case vaCollection: Out += Value.Items.Bytes().View(); Out += '\0'; break;
    default:
      throw Classes::EWriteError(SysUtils::Format("Unknown value type %d", {std::int64_t{Value.Type}}));
  }
}

void Encode(const std::string& Element, std::string& Out) {
  // Its length byte would be zero, which ends the set.
  if (Element.empty()) throw Classes::EWriteError("Empty set element");
  PutShortString(Out, Element, "Set element");
}

void Encode(const TFormProperty& Property, std::string& Out) {
  // As with a set's element, an empty name would read as the end of the properties.
  if (Property.Name.empty()) throw Classes::EWriteError("Property without a name");
  PutShortString(Out, Property.Name, "Property name");
  Encode(Property.Value, Out);
}

void Encode(const TFormItem& Item, std::string& Out) {
  // The order is optional. An item without one starts with vaList at once, and that is how Decode
  // and Skip tell the two apart.
  if (Item.Order) {
    if (!IsSmallIntegerType(Item.Order->Type)) throw Classes::EWriteError("Invalid collection item order");
    Encode(*Item.Order, Out);
  }
  Out += static_cast<char>(vaList);
  // The properties are encoded already, so they are copied as one block and closed with a zero.
  Out += Item.Properties.Bytes().View();
  Out += '\0';
}

void Encode(const TFormObject& Object, std::string& Out) {
  // A class name that could pass for a prefix byte, or an empty one that would end a list
  // of children, takes a prefix without flags.
  if (Object.Flags != 0 || Object.ClassName.empty() || Object.ClassName.size() >= 0xF0)
    Out += static_cast<char>(0xF0 | (Object.Flags & 0x0F));
  // Position is written only under its flag, because readers look for it only when the flag is
  // set.
  if (Object.Flags & ffChildPos) {
    if (!IsSmallIntegerType(Object.Position.Type)) throw Classes::EWriteError("Invalid child position");
    Encode(Object.Position, Out);
  }
  // The order here, class name, name, properties and children, is the one in which Decode and Skip
  // take them.
  PutShortString(Out, Object.ClassName, "Class name");
  PutShortString(Out, Object.Name, "Object name");
  Out += Object.Properties.Bytes().View();
  Out += '\0';
  Out += Object.Children.Bytes().View();
  Out += '\0';
}

// Pos must stand on a type byte and ends just after the value. Only the fields that belong to the
// type are set, so Value should be a fresh one.
void Decode(const TFormBytes& Owner, std::size_t& Pos, TFormValue& Value) {
  std::string_view data = Owner.View();
  Value.Type = static_cast<TValueType>(static_cast<std::uint8_t>(data[Pos++]));
  switch (Value.Type) {
    case vaNull:
    case vaFalse:
    case vaTrue:
    case vaNil:
      break;
    // The cast to the narrow signed type restores the sign before the number widens to Integer.
    case vaInt8: Value.Integer = static_cast<std::int8_t>(GetLittleEndian(data, Pos, 1)); break;
    case vaInt16: Value.Integer = static_cast<std::int16_t>(GetLittleEndian(data, Pos, 2)); break;
    case vaInt32: Value.Integer = static_cast<std::int32_t>(GetLittleEndian(data, Pos, 4)); break;
    case vaInt64:
    case vaCurrency:
      Value.Integer = static_cast<std::int64_t>(GetLittleEndian(data, Pos, 8));
      break;
    case vaExtended:
      std::memcpy(Value.Extended.data(), data.data() + Pos, 10);
      Pos += 10;
      break;
    case vaSingle: {
      std::uint32_t bits = static_cast<std::uint32_t>(GetLittleEndian(data, Pos, 4));
      std::memcpy(&Value.Single, &bits, 4);
      break;
    }
    case vaDouble:
    case vaDate: {
      std::uint64_t bits = GetLittleEndian(data, Pos, 8);
      std::memcpy(&Value.Double, &bits, 8);
      break;
    }
    case vaString:
    case vaIdent:
      Value.Bytes = GetShortString(data, Pos);
      break;
    case vaLString:
    case vaBinary:
    case vaUTF8String: {
      std::size_t count = static_cast<std::size_t>(GetLittleEndian(data, Pos, 4));
      Value.Bytes = data.substr(Pos, count);
      Pos += count;
      break;
    }
    case vaWString: {
      std::size_t count = static_cast<std::size_t>(GetLittleEndian(data, Pos, 4));
      Value.Wide.resize(count);
      // Read unit by unit, so that the result does not depend on the machine's byte order.
      for (char16_t& unit : Value.Wide) unit = static_cast<char16_t>(GetLittleEndian(data, Pos, 2));
      break;
    }
    // The elements are walked only to find the end marker; they stay encoded in a part that shares
    // Owner.
    case vaSet: Value.Elements = TFormNames(ElementsUpToEnd<std::string>(Owner, Pos)); break;
    case vaList: Value.List = TFormValues(ElementsUpToEnd<TFormValue>(Owner, Pos)); break;
    case vaCollection: Value.Items = TFormItems(ElementsUpToEnd<TFormItem>(Owner, Pos)); break;
    // TReader refuses unknown types and Encode raises on them, so none should arrive here.
    default: assert(!"a value type that no reader lets in");
  }
}

void Decode(const TFormBytes& Owner, std::size_t& Pos, std::string& Element) {
  Element = GetShortString(Owner.View(), Pos);
}

void Decode(const TFormBytes& Owner, std::size_t& Pos, TFormProperty& Property) {
  Property.Name = GetShortString(Owner.View(), Pos);
  Decode(Owner, Pos, Property.Value);
}

void Decode(const TFormBytes& Owner, std::size_t& Pos, TFormItem& Item) {
  // Anything but vaList in first place is the item's order.
  if (static_cast<std::uint8_t>(Owner.View()[Pos]) != vaList) {
    Item.Order.emplace();
    Decode(Owner, Pos, *Item.Order);
  }
  // Passes the vaList byte, which stands there with or without an order.
  ++Pos;
  Item.Properties = TFormProperties(ElementsUpToEnd<TFormProperty>(Owner, Pos));
}

void Decode(const TFormBytes& Owner, std::size_t& Pos, TFormObject& Object) {
  std::string_view data = Owner.View();
  std::uint8_t first = static_cast<std::uint8_t>(data[Pos]);
  // The same test as in the binary reader: a high half of F marks a prefix and the low half holds
  // the flags. A class name's length never looks like this, since Encode puts a prefix before
  // names of 240 bytes or more.
  if ((first & 0xF0) == 0xF0) {
    ++Pos;
    Object.Flags = first & 0x0F;
    if (Object.Flags & ffChildPos) Decode(Owner, Pos, Object.Position);
  }
  // Each call moves Pos on to the next field, so these four lines must keep their order.
  Object.ClassName = GetShortString(data, Pos);
  Object.Name = GetShortString(data, Pos);
  Object.Properties = TFormProperties(ElementsUpToEnd<TFormProperty>(Owner, Pos));
  Object.Children = TFormObjects(ElementsUpToEnd<TFormObject>(Owner, Pos));
}

// Moves Pos past one value without building it. Each case must move exactly as far as Decode does
// for the same type, or the elements after it are misread.
void Skip(const TFormBytes& Owner, std::size_t& Pos, const TFormValue*) {
  std::string_view data = Owner.View();
  TValueType type = static_cast<TValueType>(static_cast<std::uint8_t>(data[Pos++]));
  switch (type) {
    case vaInt8: Pos += 1; break;
    case vaInt16: Pos += 2; break;
    case vaInt32:
    case vaSingle:
      Pos += 4;
      break;
    case vaInt64:
    case vaCurrency:
    case vaDouble:
    case vaDate:
      Pos += 8;
      break;
    case vaExtended: Pos += 10; break;
    case vaString:
    case vaIdent:
      Pos += 1 + static_cast<std::uint8_t>(data[Pos]);
      break;
    case vaLString:
    case vaBinary:
    case vaUTF8String:
      // GetLittleEndian moves Pos past the count before the count is added, as the right side is
      // evaluated first: from 10, a count of 5 leads to 14 and then to 19.
      Pos += static_cast<std::size_t>(GetLittleEndian(data, Pos, 4));
      break;
    case vaWString: Pos += 2 * static_cast<std::size_t>(GetLittleEndian(data, Pos, 4)); break;
    // The part returned is dropped; only the move of Pos past the end marker matters. Nested lists
    // are walked to the bottom in this way.
    case vaSet: ElementsUpToEnd<std::string>(Owner, Pos); break;
    case vaList: ElementsUpToEnd<TFormValue>(Owner, Pos); break;
    case vaCollection: ElementsUpToEnd<TFormItem>(Owner, Pos); break;
    // Null, the booleans and nil have nothing after their type byte.
    default: break;
  }
}

void Skip(const TFormBytes& Owner, std::size_t& Pos, const std::string*) { Pos += 1 + static_cast<std::uint8_t>(Owner.View()[Pos]); }

void Skip(const TFormBytes& Owner, std::size_t& Pos, const TFormProperty*) {
  Pos += 1 + static_cast<std::uint8_t>(Owner.View()[Pos]);
  Skip(Owner, Pos, static_cast<const TFormValue*>(nullptr));
}

void Skip(const TFormBytes& Owner, std::size_t& Pos, const TFormItem*) {
  // Steps over the order if there is one, then over the vaList byte and the properties.
  if (static_cast<std::uint8_t>(Owner.View()[Pos]) != vaList) Skip(Owner, Pos, static_cast<const TFormValue*>(nullptr));
  ++Pos;
  ElementsUpToEnd<TFormProperty>(Owner, Pos);
}

void Skip(const TFormBytes& Owner, std::size_t& Pos, const TFormObject*) {
  std::string_view data = Owner.View();
  std::uint8_t first = static_cast<std::uint8_t>(data[Pos]);
  if ((first & 0xF0) == 0xF0) {
    ++Pos;
    if (first & ffChildPos) Skip(Owner, Pos, static_cast<const TFormValue*>(nullptr));
  }
  // Two short strings, the class name and the name, each a length byte and that many bytes.
  Pos += 1 + static_cast<std::uint8_t>(data[Pos]);
  Pos += 1 + static_cast<std::uint8_t>(data[Pos]);
  ElementsUpToEnd<TFormProperty>(Owner, Pos);
  ElementsUpToEnd<TFormObject>(Owner, Pos);
}

// ---- Value makers

TFormValue NullValue() { return TFormValue{}; }

TFormValue NilValue() {
  TFormValue value;
  value.Type = vaNil;
  return value;
}

// The type alone carries the value; Integer is not set.
TFormValue BooleanValue(bool Value) {
  TFormValue value;
  value.Type = Value ? vaTrue : vaFalse;
  return value;
}

// Picks the smallest type that holds the number: 127 is vaInt8, 128 vaInt16, 40000 vaInt32 and
// 2147483648 vaInt64.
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
  // One length byte reaches 255, so a string of 256 bytes is the first that needs the four-byte
  // count.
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

// The length is not checked here; Encode raises for a name longer than 255 bytes.
TFormValue IdentValue(std::string Name) {
  TFormValue value;
  value.Type = vaIdent;
  value.Bytes = std::move(Name);
  return value;
}

TFormValue ExtendedValue(double Value) {
  TFormValue value;
  value.Type = vaExtended;
  // Converted to the ten-byte form at once, so that Encode only has to copy it; ValueAsDouble
  // converts it back.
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

// Takes the amount as a whole number of ten-thousandths: 12.5 is passed as 125000.
TFormValue CurrencyValue(std::int64_t TenThousandths) {
  TFormValue value;
  value.Type = vaCurrency;
  value.Integer = TenThousandths;
  return value;
}

// Shares the Double field with vaDouble; only the type tells a date from a number.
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

// Takes a list already in the model's own form. The overloads for vectors and braced lists further
// down build one and end here.
TFormValue SetValue(TFormNames Elements) {
  TFormValue value;
  value.Type = vaSet;
  value.Elements = std::move(Elements);
  return value;
}

TFormValue ListValue(TFormValues Elements) {
  TFormValue value;
  value.Type = vaList;
  value.List = std::move(Elements);
  return value;
}

TFormValue CollectionValue(TFormItems Items) {
  TFormValue value;
  value.Type = vaCollection;
  value.Items = std::move(Items);
  return value;
}

namespace {
template <class T, class TRange>
TFormList<T> ListOf(const TRange& Elements) {
  // Adds the elements in the order given, which is also the order in which they are written.
  TFormList<T> list;
  for (const T& element : Elements) list.push_back(element);
  return list;
}
}  // namespace

TFormValue SetValue(const std::vector<std::string>& Elements) { return SetValue(ListOf<std::string>(Elements)); }
TFormValue SetValue(std::initializer_list<std::string> Elements) { return SetValue(ListOf<std::string>(Elements)); }
TFormValue ListValue(const std::vector<TFormValue>& Elements) { return ListValue(ListOf<TFormValue>(Elements)); }
TFormValue ListValue(std::initializer_list<TFormValue> Elements) { return ListValue(ListOf<TFormValue>(Elements)); }
TFormValue CollectionValue(const std::vector<TFormItem>& Items) { return CollectionValue(ListOf<TFormItem>(Items)); }
TFormValue CollectionValue(std::initializer_list<TFormItem> Items) { return CollectionValue(ListOf<TFormItem>(Items)); }


// Includes vaInt64, unlike IsSmallIntegerType above.
bool IsIntegerValue(const TFormValue& Value) {
  return Value.Type == vaInt8 || Value.Type == vaInt16 || Value.Type == vaInt32 || Value.Type == vaInt64;
}

// Identifiers and binary data use the same Bytes field but do not count as strings.
bool IsStringValue(const TFormValue& Value) {
  return Value.Type == vaString || Value.Type == vaLString || Value.Type == vaWString || Value.Type == vaUTF8String;
}

// Integers beyond 2^53 may be rounded. A value that is no number, a null or a string for instance,
// raises EConvertError.
double ValueAsDouble(const TFormValue& Value) {
  if (IsIntegerValue(Value)) return static_cast<double>(Value.Integer);
  switch (Value.Type) {
    case vaExtended: return FormFloat::ExtendedToDouble(Value.Extended);
    case vaDouble:
    case vaDate:
      return Value.Double;
    case vaSingle: return Value.Single;
    // The inverse of CurrencyValue: 125000 gives 12.5.
    case vaCurrency: return static_cast<double>(Value.Integer) / 10000;
    default: throw SysUtils::EConvertError("Invalid property value");
  }
}

// Compares names without regard to case and returns the first match as a copy, so changing the
// result does not change Object.
std::optional<TFormProperty> FindProperty(const TFormObject& Object, std::string_view Name) {
  for (const TFormProperty& property : Object.Properties)
    if (SysUtils::CompareText(property.Name, Name) == 0) return property;
  return std::nullopt;
}

namespace {

// What remains of the input, and where it started when the stream can tell. Head checks
// the first block before more is read, so that data which is no form (a device of endless
// zero bytes) is refused at once; a form larger than MaxFormSize is refused at that size.
std::string_view ReadRest(Classes::TStream& Input, std::int64_t& Start, std::string& Storage,
                          void (*Head)(std::string_view) = nullptr) {
  // Negative when the stream cannot tell its position. The result is a view into the memory
  // stream's data or into Storage, so the caller must keep both while using it.
  Start = Input.Position();
  // What a memory stream holds is read where it lies.
  if (auto* memory = dynamic_cast<Classes::TMemoryStream*>(&Input); memory && Start >= 0) {
    // A position beyond the end is brought back to it, which gives an empty rest; substr would
    // throw otherwise.
    std::string_view rest = memory->DataString().substr(std::min<std::size_t>(static_cast<std::size_t>(Start), memory->DataString().size()));
    // Head is never given an empty view, as ResourceHead reads the first byte unasked. Empty
    // binary or resource input is refused later, by the reader itself.
    if (Head && !rest.empty()) Head(rest);
    if (static_cast<std::int64_t>(rest.size()) > MaxFormSize)
      throw Classes::EReadError(SysUtils::Format("Form file larger than %d MiB", {MaxFormSize >> 20}));
    // Leaves the stream at its end, as reading it all would have done; Consumed then moves it back
    // to where the form ended.
    Input.Seek(0, Classes::soEnd);
    return rest;
  }
  char block[65536];
  // A stream returns fewer bytes than asked only at the end of its data.
  for (std::int64_t got = sizeof block; got == static_cast<std::int64_t>(sizeof block);) {
    got = Input.Read(block, sizeof block);
    if (got > 0) Storage.append(block, static_cast<std::size_t>(got));
    if (Head && !Storage.empty()) {
      Head(Storage);
      // Head runs once, on the first block that holds data.
      Head = nullptr;
    }
    // Tested after each block, so an endless stream is stopped at most one block beyond the limit.
    if (static_cast<std::int64_t>(Storage.size()) > MaxFormSize)
      throw Classes::EReadError(SysUtils::Format("Form file larger than %d MiB", {MaxFormSize >> 20}));
  }
  return Storage;
}

void BinaryHead(std::string_view Head) {
  // Compares only as many bytes as have arrived: "TP" passes here and is refused later for its
  // size, while "TPX" is refused at once.
  if (Head.substr(0, 4) != std::string_view("TPF0").substr(0, std::min<std::size_t>(Head.size(), 4)))
    throw Classes::EInvalidImage();
}

void ResourceHead(std::string_view Head) {
  if (static_cast<std::uint8_t>(Head[0]) != 0xFF) throw Classes::EInvalidImage();
}

// Leaves a stream that can seek just after what was read of it.
void Consumed(Classes::TStream& Input, std::int64_t Start, std::size_t Count) {
  // Start is negative for a stream that could not tell its position, and such a stream is left
  // where it is.
  if (Start >= 0) Input.Seek(Start + static_cast<std::int64_t>(Count), Classes::soBeginning);
}

TFormObject ReadResourceData(std::string_view Data, std::size_t& Pos) {
  FormBinary::TResourceHeader header = FormBinary::ReadResourceHeader(Data, Pos);
  std::size_t start = Pos;
  TFormObject root = FormBinary::Read(Data, Pos);
  std::size_t size = Pos - start;
  // The header's size does not bound the read, so a wrong one shows only now, against the bytes
  // the root object really took.
  if (size != header.DataSize)
    throw Classes::EReadError(SysUtils::Format("Resource size %u does not match the form data size %u",
                                               {std::int64_t{header.DataSize}, static_cast<std::int64_t>(size)}));
  return root;
}

}  // namespace

TFormObject ReadBinary(Classes::TStream& Input) {
  std::int64_t start;
  // Holds the bytes that data views unless the input is a memory stream, so it must outlive the
  // read.
  std::string storage;
  std::string_view data = ReadRest(Input, start, storage, BinaryHead);
  std::size_t pos = 0;
  TFormObject root = FormBinary::Read(data, pos);
  // The input was read to its end; this gives back what follows the root object, so that another
  // read can start there.
  Consumed(Input, start, pos);
  return root;
}

namespace {

// An empty memory stream takes the made text or data as it is, so that a large form's text
// is held once, not twice.
void WriteMade(std::string Made, Classes::TStream& Output) {
  auto* memory = dynamic_cast<Classes::TMemoryStream*>(&Output);
  if (memory && memory->Size() == 0 && memory->Position() == 0)
    memory->TakeData(std::move(Made));
  else
    Output.WriteBuffer(Made);
}

}  // namespace

void WriteBinary(const TFormObject& Root, Classes::TStream& Output) { WriteMade(FormBinary::Write(Root), Output); }

TFormObject ReadText(Classes::TStream& Input) {
  std::int64_t start;
  std::string storage;
  // No head check, since text has no signature, and no call of Consumed: text takes all the rest
  // of the stream.
  std::string_view text = ReadRest(Input, start, storage);
  return FormText::Read(text);
}

void WriteText(const TFormObject& Root, Classes::TStream& Output) {
  auto* memory = dynamic_cast<Classes::TMemoryStream*>(&Output);
  if (memory && memory->Size() == 0 && memory->Position() == 0)
    memory->TakeData(FormText::Write(Root));
  else
    FormText::Write(Root, Output);
}

TFormObject ReadResource(Classes::TStream& Input) {
  std::int64_t start;
  std::string storage;
  std::string_view data = ReadRest(Input, start, storage, ResourceHead);
  std::size_t pos = 0;
  TFormObject root = ReadResourceData(data, pos);
  Consumed(Input, start, pos);
  return root;
}

void WriteResource(const TFormObject& Root, Classes::TStream& Output) {
  std::string data = FormBinary::Write(Root);
  // The size field of the resource header has 32 bits.
  if (data.size() > std::numeric_limits<std::uint32_t>::max()) throw Classes::EWriteError("Form data too large for a resource");
  // The name is the class name in capitals; it must not pass for a number or end early.
  std::string name = SysUtils::UpperCase(Root.ClassName);
  // A zero byte would end the name in the header, and a leading 0xFF would mark a resource named
  // by number.
  name.erase(std::remove(name.begin(), name.end(), '\0'), name.end());
  // When nothing but 0xFF is left, the search finds no position, and the minimum turns that into
  // the whole length, which empties the name.
  name.erase(0, std::min(name.find_first_not_of('\xFF'), name.size()));
  // The size is taken before the header goes in front, so it counts the form data alone.
  data.insert(0, FormBinary::ResourceHeader(name, static_cast<std::uint32_t>(data.size())));
  WriteMade(std::move(data), Output);
}

// Whatever has neither mark, empty input included, counts as text, and it is left to the text
// reader to accept or refuse it.
TFormKind DetectFormKind(std::string_view Head) {
  if (!Head.empty() && static_cast<std::uint8_t>(Head[0]) == 0xFF) return fkResource;
  if (Head.substr(0, 4) == "TPF0") return fkBinary;
  return fkText;
}

TFormObject ReadForm(Classes::TStream& Input) {
  std::int64_t start = Input.Position();
  char head[4] = {};
  std::int64_t got = Input.Read(head, sizeof head);
  // Goes back to the start, because each reader checks the signature again for itself. The input
  // must therefore be able to seek.
  Input.SetPosition(start);
  // Only the bytes really read are looked at, so a file shorter than four bytes is not judged by
  // the zeros that fill head.
  switch (DetectFormKind(std::string_view(head, static_cast<std::size_t>(got)))) {
    case fkResource: return ReadResource(Input);
    case fkBinary: return ReadBinary(Input);
    case fkText: break;
  }
  return ReadText(Input);
}

// In each of these four the input is read completely before writing begins, so input that cannot
// be read leaves Output untouched.
void ObjectBinaryToText(Classes::TStream& Input, Classes::TStream& Output) { WriteText(ReadBinary(Input), Output); }
void ObjectTextToBinary(Classes::TStream& Input, Classes::TStream& Output) { WriteBinary(ReadText(Input), Output); }
void ObjectResourceToText(Classes::TStream& Input, Classes::TStream& Output) { WriteText(ReadResource(Input), Output); }
void ObjectTextToResource(Classes::TStream& Input, Classes::TStream& Output) { WriteResource(ReadText(Input), Output); }

}  // namespace FormData
