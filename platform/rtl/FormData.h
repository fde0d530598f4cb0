// The form data of one component tree as form files store it: objects with their
// properties and children, and the typed values. The binary form data (signature TPF0),
// the resource header before it and the text form description all read into and write
// from this model. Knows nothing of components or Qt.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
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

struct TFormValue;
struct TFormProperty;
struct TFormItem;
struct TFormObject;

// Bytes of the form data, held once and shared by every copy of what reads them: a model
// of a form takes about the room of its binary form, whatever it holds. Appending to bytes
// that others share copies them first.
class TFormBytes {
public:
  std::string_view View() const { return FView; }
  void Append(std::string_view Bytes);
  bool operator==(const TFormBytes& Other) const { return FView == Other.FView; }
  // Bytes within the ones this holds, sharing them.
  TFormBytes Part(std::string_view Bytes) const;
  static TFormBytes Own(std::string Bytes);

private:
  std::shared_ptr<std::string> FOwner;
  std::string_view FView;
};

// A sequence of values, properties, items, objects or set elements, kept as the binary form
// writes them. Its elements are read out as they are reached: an iterator gives each one by
// value, and indexing walks from the start. Appending writes the element's bytes and raises
// Classes::EWriteError for what the binary form cannot hold (a name longer than 255 bytes, a
// null inside a list, an empty property name, an integer outside its type).
template <class T>
class TFormList {
public:
  class const_iterator {
  public:
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::input_iterator_tag;
    using reference = T;
    using pointer = void;
    const_iterator() = default;
    const_iterator(const TFormBytes* AOwner, std::size_t APos) : FOwner(AOwner), FPos(APos) {}
    T operator*() const;
    const_iterator& operator++();
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator& Other) const { return FPos == Other.FPos; }

  private:
    const TFormBytes* FOwner = nullptr;
    std::size_t FPos = 0;
  };

  TFormList() = default;
  TFormList(std::initializer_list<T> Elements) {
    for (const T& element : Elements) push_back(element);
  }
  explicit TFormList(TFormBytes ABytes) : FBytes(std::move(ABytes)) {}
  TFormList(const TFormList& Other) : FBytes(Other.Bytes()) {}
  TFormList(TFormList&&) noexcept = default;
  TFormList& operator=(const TFormList& Other) {
    if (this != &Other) {
      FBytes = Other.Bytes();
      FPending.reset();
    }
    return *this;
  }
  TFormList& operator=(TFormList&&) noexcept = default;

  const_iterator begin() const { return const_iterator(&Bytes(), 0); }
  const_iterator end() const { return const_iterator(&Bytes(), Bytes().View().size()); }
  bool empty() const { return Bytes().View().empty(); }
  std::size_t size() const {
    std::size_t n = 0;
    for (auto i = begin(); i != end(); ++i) ++n;
    return n;
  }
  T operator[](std::size_t Index) const {
    auto i = begin();
    for (; Index > 0 && i != end(); --Index) ++i;
    return *i;
  }
  T front() const { return *begin(); }
  void push_back(const T& Element);
  // An element to change in place: taken out of the list's bytes and written back when the
  // list is next read or changed otherwise, so the reference is valid until then.
  T& operator[](std::size_t Index) { return Edit(Index); }
  T& front() { return Edit(0); }
  T& back() { return Edit(static_cast<std::size_t>(-1)); }
  // An element built in place at the end, as a writer fills in an object and then its
  // children; valid like the reference of operator[].
  T& emplace_back() {
    Flush();
    FPending = std::make_unique<T>();
    FPendingStart = FPendingEnd = FBytes.View().size();
    return *FPending;
  }
  void clear() {
    FBytes = TFormBytes();
    FPending.reset();
  }
  const TFormBytes& Bytes() const {
    Flush();
    return FBytes;
  }
  bool operator==(const TFormList& Other) const { return Bytes() == Other.Bytes(); }

private:
  void Flush() const;
  T& Edit(std::size_t Index);  // the last element for an index past the end

  mutable TFormBytes FBytes;
  mutable std::unique_ptr<T> FPending;
  std::size_t FPendingStart = 0;  // the bytes of FBytes that FPending replaces
  std::size_t FPendingEnd = 0;
};

using TFormValues = TFormList<TFormValue>;
using TFormProperties = TFormList<TFormProperty>;
using TFormItems = TFormList<TFormItem>;
using TFormObjects = TFormList<TFormObject>;
using TFormNames = TFormList<std::string>;

// One value, as it is read out of a list or a property. Which members carry it depends on
// Type; the others stay empty.
struct TFormValue {
  TValueType Type = vaNull;
  std::int64_t Integer = 0;              // vaInt8, vaInt16, vaInt32, vaInt64; vaCurrency in ten-thousandths
  std::array<std::uint8_t, 10> Extended{};  // vaExtended: the ten bytes exactly as stored
  double Double = 0;                     // vaDouble, vaDate (days since 1899-12-30)
  float Single = 0;                      // vaSingle
  std::string Bytes;                     // vaString, vaLString, vaIdent, vaBinary, vaUTF8String (its raw UTF-8)
  std::u16string Wide;                   // vaWString: UTF-16 code units
  TFormNames Elements;                   // vaSet
  TFormValues List;                      // vaList
  TFormItems Items;                      // vaCollection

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
  TFormProperties Properties;

  bool operator==(const TFormItem&) const = default;
};

// The flags of an object's prefix byte.
enum TFilerFlag : std::uint8_t { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

struct TFormObject {
  std::uint8_t Flags = 0;   // TFilerFlag bits
  TFormValue Position;      // with ffChildPos: the child position, an integer value
  std::string ClassName;
  std::string Name;         // may be empty
  TFormProperties Properties;
  TFormObjects Children;

  bool operator==(const TFormObject&) const = default;
};

// The bytes of one element in the binary form data, and the element they stand for.
// Decoding trusts its bytes: they were checked when they were read, or written by Encode.
void Encode(const TFormValue& Value, std::string& Out);
void Encode(const TFormProperty& Property, std::string& Out);
void Encode(const TFormItem& Item, std::string& Out);
void Encode(const TFormObject& Object, std::string& Out);
void Encode(const std::string& Element, std::string& Out);
void Decode(const TFormBytes& Owner, std::size_t& Pos, TFormValue& Value);
void Decode(const TFormBytes& Owner, std::size_t& Pos, TFormProperty& Property);
void Decode(const TFormBytes& Owner, std::size_t& Pos, TFormItem& Item);
void Decode(const TFormBytes& Owner, std::size_t& Pos, TFormObject& Object);
void Decode(const TFormBytes& Owner, std::size_t& Pos, std::string& Element);
// Steps over one element without reading it out.
void Skip(const TFormBytes& Owner, std::size_t& Pos, const TFormValue*);
void Skip(const TFormBytes& Owner, std::size_t& Pos, const TFormProperty*);
void Skip(const TFormBytes& Owner, std::size_t& Pos, const TFormItem*);
void Skip(const TFormBytes& Owner, std::size_t& Pos, const TFormObject*);
void Skip(const TFormBytes& Owner, std::size_t& Pos, const std::string*);

template <class T>
T TFormList<T>::const_iterator::operator*() const {
  T element;
  std::size_t pos = FPos;
  Decode(*FOwner, pos, element);
  return element;
}

template <class T>
typename TFormList<T>::const_iterator& TFormList<T>::const_iterator::operator++() {
  Skip(*FOwner, FPos, static_cast<const T*>(nullptr));
  return *this;
}

template <class T>
void TFormList<T>::Flush() const {
  if (!FPending) return;
  std::unique_ptr<T> pending = std::move(FPending);
  std::string_view bytes = FBytes.View();
  if (FPendingStart == bytes.size()) {
    std::string element;
    Encode(*pending, element);
    FBytes.Append(element);
    return;
  }
  std::string rebuilt(bytes.substr(0, FPendingStart));
  Encode(*pending, rebuilt);
  rebuilt += bytes.substr(FPendingEnd);
  FBytes = TFormBytes::Own(std::move(rebuilt));
}

template <class T>
T& TFormList<T>::Edit(std::size_t Index) {
  Flush();
  std::size_t start = 0, at = 0, size = FBytes.View().size();
  for (std::size_t i = 0; at < size; ++i) {
    start = at;
    Skip(FBytes, at, static_cast<const T*>(nullptr));
    if (i == Index) break;
  }
  assert(size > 0 && "an element of an empty list");
  auto element = std::make_unique<T>();
  std::size_t end = start;
  Decode(FBytes, end, *element);
  FPending = std::move(element);
  FPendingStart = start;
  FPendingEnd = end;
  return *FPending;
}

template <class T>
void TFormList<T>::push_back(const T& Element) {
  Flush();
  // The null value's type byte is the end of a list.
  if constexpr (std::is_same_v<T, TFormValue>)
    if (Element.Type == vaNull) throw Classes::EWriteError("A list cannot hold the null value");
  std::string bytes;
  Encode(Element, bytes);
  FBytes.Append(bytes);
}

// Limits that no real form reaches, so that crafted data is refused before it takes the
// machine: the size of a form file, and the values it holds (objects, properties, list
// and set elements; the bytes of binary data are not counted).
constexpr std::int64_t MaxFormSize = std::int64_t{256} << 20;
constexpr std::int64_t MaxFormValues = 5000000;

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
TFormValue SetValue(TFormNames Elements);
TFormValue SetValue(const std::vector<std::string>& Elements);
TFormValue SetValue(std::initializer_list<std::string> Elements);
TFormValue ListValue(TFormValues Elements);
TFormValue ListValue(const std::vector<TFormValue>& Elements);
TFormValue ListValue(std::initializer_list<TFormValue> Elements);
TFormValue CollectionValue(TFormItems Items);
TFormValue CollectionValue(const std::vector<TFormItem>& Items);
TFormValue CollectionValue(std::initializer_list<TFormItem> Items);

// Value readers for the component streaming.
bool IsIntegerValue(const TFormValue& Value);  // vaInt8, vaInt16, vaInt32, vaInt64
bool IsStringValue(const TFormValue& Value);   // vaString, vaLString, vaWString, vaUTF8String
// A number (any integer or float type; currency as its real value) as the nearest double;
// raises SysUtils::EConvertError for any other type.
double ValueAsDouble(const TFormValue& Value);
// The first property of that name, compared ignoring case, if there is one.
std::optional<TFormProperty> FindProperty(const TFormObject& Object, std::string_view Name);

// The codecs. Readers raise Classes::EInvalidImage ("Invalid stream format") for data
// that is not form data, and a clear error for damaged data; they never read past it.
// A reader takes what remains of its input and leaves a stream that can seek just
// after the form. Damaged binary data raises Classes::EReadError, a text syntax error
// Classes::EParserError naming its line; so does a form past MaxFormSize or MaxFormValues.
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
