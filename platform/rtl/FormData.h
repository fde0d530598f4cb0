// The form data of one component tree as form files store it: objects with their
// properties and children, and the typed values. The binary form data (signature TPF0),
// the resource header before it and the text form description all read into and write
// from this model. Knows nothing of components or Qt.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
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
};

struct TFormProperty {
  std::string Name;  // dotted paths (Font.Name) are part of the name
  TFormValue Value;
};

// One item of a collection, with its optional order value (an integer).
struct TFormItem {
  std::optional<TFormValue> Order;
  std::vector<TFormProperty> Properties;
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
};

// The codecs. Readers raise Classes::EInvalidImage ("Invalid stream format") for data
// that is not form data, and a clear error for damaged data; they never read past it.
TFormObject ReadBinary(Classes::TStream& Input);             // from the signature TPF0 on
void WriteBinary(const TFormObject& Root, Classes::TStream& Output);
TFormObject ReadText(Classes::TStream& Input);               // a syntax error names its line
void WriteText(const TFormObject& Root, Classes::TStream& Output);

// The platform's conversions between the three forms of a form file.
void ObjectBinaryToText(Classes::TStream& Input, Classes::TStream& Output);
void ObjectTextToBinary(Classes::TStream& Input, Classes::TStream& Output);
void ObjectResourceToText(Classes::TStream& Input, Classes::TStream& Output);
void ObjectTextToResource(Classes::TStream& Input, Classes::TStream& Output);

}  // namespace FormData
