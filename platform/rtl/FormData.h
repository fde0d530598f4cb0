// The form data of one component tree as form files store it: objects with their
// properties and children, and the typed values. The binary form data (signature TPF0),
// the resource header before it and the text form description all read into and write
// from this model. Knows nothing of components or Qt.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Classes.h"

namespace FormData {

// The type byte of a value in the binary form data.
enum TValueType : std::uint8_t {
  vaNull = 0,
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,
  vaString = 6,
  vaIdent = 7,
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,
  vaSet = 11,
  vaLString = 12,
  vaNil = 13,
  vaCollection = 14,
  vaSingle = 15,
  vaCurrency = 16,
  vaDate = 17,
  vaWString = 18,
  vaInt64 = 19,
  vaUTF8String = 20,
  vaDouble = 21,
};

struct TFormItem;

// One value. Which members carry it depends on Type; the others stay empty.
struct TFormValue {
  TValueType Type = vaNull;
  std::int64_t Integer = 0;              // vaInt8, vaInt16, vaInt32, vaInt64; vaCurrency in ten-thousandths
  std::array<std::uint8_t, 10> Extended{};  // vaExtended: the ten bytes exactly as stored
  double Double = 0;                     // vaDouble, vaDate (days since 1899-12-30)
  float Single = 0;                      // vaSingle
  std::string Bytes;                     // vaString, vaLString, vaIdent, vaBinary, vaUTF8String (its raw UTF-8)
  std::u16string Wide;                   // vaWString: UTF-16 code units
  std::vector<std::string> Elements;     // vaSet
  std::vector<TFormValue> List;          // vaList
  std::vector<TFormItem> Items;          // vaCollection

  bool operator==(const TFormValue&) const = default;
};

struct TFormProperty {
  std::string Name;  // dotted paths (Font.Name) are part of the name
  TFormValue Value;

  bool operator==(const TFormProperty&) const = default;
};

// One item of a collection, with its optional order value (an integer).
struct TFormItem {
  std::optional<TFormValue> Order;
  std::vector<TFormProperty> Properties;

  bool operator==(const TFormItem&) const = default;
};

// The flags of an object's prefix byte.
enum TFilerFlag : std::uint8_t { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

struct TFormObject {
  std::uint8_t Flags = 0;   // TFilerFlag bits
  TFormValue Position;      // with ffChildPos: the child position, an integer value
  std::string ClassName;
  std::string Name;         // may be empty
  std::vector<TFormProperty> Properties;
  std::vector<TFormObject> Children;

  bool operator==(const TFormObject&) const = default;
};

// Value makers, each with the type a writer chooses for the value.
TFormValue NullValue();
TFormValue NilValue();
TFormValue BooleanValue(bool Value);
// The smallest of vaInt8, vaInt16, vaInt32 and vaInt64 that holds the value.
TFormValue IntegerValue(std::int64_t Value);
// An 8-bit string: vaString up to 255 bytes, vaLString beyond.
TFormValue StringValue(std::string Value);
TFormValue WideStringValue(std::u16string Value);
TFormValue UTF8StringValue(std::string Value);
TFormValue IdentValue(std::string Name);
TFormValue ExtendedValue(double Value);  // exact: every double is an extended
TFormValue DoubleValue(double Value);
TFormValue SingleValue(float Value);
TFormValue CurrencyValue(std::int64_t TenThousandths);
TFormValue DateValue(double Days);
TFormValue BinaryValue(std::string Bytes);
TFormValue SetValue(std::vector<std::string> Elements);
TFormValue ListValue(std::vector<TFormValue> Elements);
TFormValue CollectionValue(std::vector<TFormItem> Items);

// Value readers for the component streaming.
bool IsIntegerValue(const TFormValue& Value);  // vaInt8, vaInt16, vaInt32, vaInt64
bool IsStringValue(const TFormValue& Value);   // vaString, vaLString, vaWString, vaUTF8String
// A number (any integer or float type; currency as its real value) as the nearest double;
// raises SysUtils::EConvertError for any other type.
double ValueAsDouble(const TFormValue& Value);
// The first property of that name, compared ignoring case, or null.
const TFormProperty* FindProperty(const TFormObject& Object, std::string_view Name);

// The codecs. Readers raise Classes::EInvalidImage ("Invalid stream format") for data
// that is not form data, and a clear error for damaged data; they never read past it.
// A reader takes what remains of its input and leaves a stream that can seek just
// after the form. Damaged binary data raises Classes::EReadError, a text syntax error
// Classes::EParserError naming its line; a model that the binary form cannot hold
// (a name longer than 255 bytes, a null inside a list) raises Classes::EWriteError.
TFormObject ReadBinary(Classes::TStream& Input);             // from the signature TPF0 on
void WriteBinary(const TFormObject& Root, Classes::TStream& Output);
TFormObject ReadText(Classes::TStream& Input);               // a syntax error names its line
void WriteText(const TFormObject& Root, Classes::TStream& Output);
// The resource header and then the binary form data. A size in the header that does not
// match the form data raises EReadError.
TFormObject ReadResource(Classes::TStream& Input);
void WriteResource(const TFormObject& Root, Classes::TStream& Output);

// The three forms a form file comes in, told apart by their first bytes.
enum TFormKind { fkText, fkBinary, fkResource };
TFormKind DetectFormKind(std::string_view Head);
// Reads a form in whichever of the three forms the input holds; the input must be able to
// seek back over the bytes that tell them apart.
TFormObject ReadForm(Classes::TStream& Input);

// The platform's conversions between the three forms of a form file.
void ObjectBinaryToText(Classes::TStream& Input, Classes::TStream& Output);
void ObjectTextToBinary(Classes::TStream& Input, Classes::TStream& Output);
void ObjectResourceToText(Classes::TStream& Input, Classes::TStream& Output);
void ObjectTextToResource(Classes::TStream& Input, Classes::TStream& Output);

}  // namespace FormData
