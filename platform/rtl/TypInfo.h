// The published-property tables of the platform's classes: per class, in declaration
// order, the name, kind, default, storage rule and accessors of each property, and the
// published methods that form files name as event handlers; the names of enumerations.
// Each class writes its table once, with TPublish. Knows nothing of Qt.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "System.h"

namespace Classes {
class TComponent;
}

namespace TypInfo {

enum TTypeKind { tkInteger, tkEnumeration, tkFloat, tkString, tkSet, tkClass, tkMethod };

// Names for ordinal values, as form files store colours (clInfoBk).
using TIntToIdent = bool (*)(std::int32_t Value, std::string& Ident);
using TIdentToInt = bool (*)(std::string_view Ident, std::int32_t& Value);

// The names of an enumeration's values, value n at index n, as form files write them and
// the elements of its sets. An enumeration E has them when its unit declares
//   const TypInfo::TEnumInfo& EnumInfo(E);
// beside it (found by argument-dependent lookup); others are stored as numbers.
struct TEnumInfo {
  const char* Name;
  std::span<const char* const> Names;
  // The value of that name, ignoring case; -1 for none.
  int ValueOf(std::string_view Ident) const;
};

template <class E>
concept TNamedEnum = std::is_enum_v<E> && requires(E e) {
  { EnumInfo(e) } -> std::same_as<const TEnumInfo&>;
};

struct TClassInfo;

struct TPropInfo {
  std::string Name;
  TTypeKind Kind = tkInteger;
  bool IsBoolean = false;              // tkEnumeration of False and True
  // Ordinals, sets (their bits) and floats: the value that is not stored.
  std::optional<std::int64_t> Default;
  // Whether the form file stores the property now; always when null.
  std::function<bool(System::TObject&)> IsStored;
  TIntToIdent IntToIdent = nullptr;
  TIdentToInt IdentToInt = nullptr;
  const TEnumInfo* Enum = nullptr;     // tkEnumeration with names; tkSet: its elements
  // The setters are null for a read-only property, which form files never hold.
  std::function<std::int64_t(System::TObject&)> GetOrd;  // tkSet: the bits
  std::function<void(System::TObject&, std::int64_t)> SetOrd;
  std::function<double(System::TObject&)> GetFloat;
  std::function<void(System::TObject&, double)> SetFloat;
  std::function<std::string(System::TObject&)> GetStr;
  std::function<void(System::TObject&, const std::string&)> SetStr;
  // tkClass: the declared class of the value, asked for late, since a class may have
  // properties of its own type.
  const TClassInfo& (*PropClass)() = nullptr;
  std::function<System::TObject*(System::TObject&)> GetObj;
  std::function<void(System::TObject&, System::TObject*)> SetObj;  // given a value of PropClass
  const std::type_info* Signature = nullptr;  // tkMethod: the handler's signature
  std::function<System::TMethod(System::TObject&)> GetMethod;
  std::function<void(System::TObject&, const System::TMethod&)> SetMethod;

  bool Writable() const { return SetOrd || SetFloat || SetStr || SetObj || SetMethod; }
};

struct TMethodEntry {
  std::string Name;
  System::TMethodCode Code = nullptr;
  const std::type_info* Signature = nullptr;
};

using TComponentConstructor = Classes::TComponent* (*)(Classes::TComponent* AOwner);

struct TClassInfo {
  std::string ClassName;
  const TClassInfo* Parent = nullptr;
  std::vector<TPropInfo> Properties;  // the ancestors' first; a re-published one keeps its place
  std::vector<TMethodEntry> Methods;  // this class's own published methods
  TComponentConstructor Create = nullptr;  // components only

  bool InheritsFrom(const TClassInfo& Ancestor) const;
  const TPropInfo* FindProperty(std::string_view Name) const;  // ignoring case
  const TMethodEntry* FindMethod(std::string_view Name) const; // here or in an ancestor
  const TMethodEntry* FindMethod(System::TMethodCode Code) const;
};

template <class T>
struct TIsMethodPointer : std::false_type {};
template <class Sig>
struct TIsMethodPointer<System::TMethodPointer<Sig>> : std::true_type {};
template <class T>
struct TIsSet : std::false_type {};
template <class E>
struct TIsSet<System::TSet<E>> : std::true_type {};

// Writes the table of class C once, starting from its parent's:
//   TPublish<TFoo>("TFoo", &TComponent::StaticClassInfo())
//       .Property("Count", &TFoo::Count, &TFoo::SetCount).Default(0)
//       .Property("Color", &TFoo::Color, &TFoo::SetColor).Stored(&TFoo::IsColorStored)
//       .Property("Options", &TFoo::Options, &TFoo::SetOptions).Default(TFooOptions{foA})
//       .Property("Count", &TFoo::Count)  // read-only: never stored
//       .Method<&TFoo::ButtonClick>("ButtonClick");
// A property's kind follows from its getter's type: bool, integers and enumerations are
// ordinals, double and float floats, std::string a string, System::TSet a set, a pointer
// an object (a component is stored by name, any other persistent object as its own
// properties, Font.Name, Font.Style ...) and a method pointer an event.
template <class C>
class TPublish {
public:
  TPublish(std::string ClassName, const TClassInfo* Parent) {
    if (Parent) FInfo.Properties = Parent->Properties;
    FInfo.ClassName = std::move(ClassName);
    FInfo.Parent = Parent;
    if constexpr (std::is_constructible_v<C, Classes::TComponent*> && !std::is_abstract_v<C>)
      FInfo.Create = [](Classes::TComponent* AOwner) -> Classes::TComponent* { return new C(AOwner); };
  }

  // Getter: a member function returning the value. Setter: a member function taking it.
  template <class G, class S>
  TPublish& Property(std::string Name, G Getter, S Setter) {
    return Add(MakeProperty(std::move(Name), Getter, Setter));
  }
  // A read-only property: published, but never stored.
  template <class G>
  TPublish& Property(std::string Name, G Getter) {
    return Add(MakeProperty(std::move(Name), Getter, nullptr));
  }

  // The value of the last property that the form file does not store.
  TPublish& Default(std::int64_t Value) {
    FInfo.Properties[FLast].Default = Value;
    return *this;
  }
  template <class E>
  TPublish& Default(System::TSet<E> Value) {
    return Default(static_cast<std::int64_t>(Value.Bits()));
  }
  // The rule that says whether the form file stores the last property: a member function
  // (ParentColor off for a control's Color), or false for never.
  TPublish& Stored(bool (C::*Rule)() const) {
    FInfo.Properties[FLast].IsStored = [Rule](System::TObject& o) { return (static_cast<C&>(o).*Rule)(); };
    return *this;
  }
  TPublish& Stored(bool Value) {
    FInfo.Properties[FLast].IsStored = [Value](System::TObject&) { return Value; };
    return *this;
  }
  TPublish& Idents(TIntToIdent ToIdent, TIdentToInt ToInt) {
    FInfo.Properties[FLast].IntToIdent = ToIdent;
    FInfo.Properties[FLast].IdentToInt = ToInt;
    return *this;
  }

  template <auto M>
  TPublish& Method(std::string Name) {
    using Traits = System::TMemberTraits<decltype(M)>;
    FInfo.Methods.push_back({std::move(Name), System::MethodCode<M>(), &typeid(typename Traits::TSignature)});
    return *this;
  }

  operator TClassInfo() { return std::move(FInfo); }

private:
  template <class G, class S>
  static TPropInfo MakeProperty(std::string Name, G Getter, S Setter) {
    using V = std::decay_t<std::invoke_result_t<G, C&>>;
    constexpr bool writable = !std::is_null_pointer_v<S>;
    TPropInfo p;
    p.Name = std::move(Name);
    if constexpr (std::is_same_v<V, bool>) {
      p.Kind = tkEnumeration;
      p.IsBoolean = true;
      p.GetOrd = [Getter](System::TObject& o) -> std::int64_t { return (static_cast<C&>(o).*Getter)() ? 1 : 0; };
      if constexpr (writable)
        p.SetOrd = [Setter](System::TObject& o, std::int64_t v) { (static_cast<C&>(o).*Setter)(v != 0); };
    } else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>) {
      p.Kind = std::is_enum_v<V> ? tkEnumeration : tkInteger;
      if constexpr (TNamedEnum<V>) p.Enum = &EnumInfo(V{});
      p.GetOrd = [Getter](System::TObject& o) -> std::int64_t { return static_cast<std::int64_t>((static_cast<C&>(o).*Getter)()); };
      if constexpr (writable)
        p.SetOrd = [Setter](System::TObject& o, std::int64_t v) { (static_cast<C&>(o).*Setter)(static_cast<V>(v)); };
    } else if constexpr (std::is_floating_point_v<V>) {
      p.Kind = tkFloat;
      p.GetFloat = [Getter](System::TObject& o) -> double { return (static_cast<C&>(o).*Getter)(); };
      if constexpr (writable)
        p.SetFloat = [Setter](System::TObject& o, double v) { (static_cast<C&>(o).*Setter)(static_cast<V>(v)); };
    } else if constexpr (TIsSet<V>::value) {
      static_assert(TNamedEnum<typename V::TElement>, "a published set's elements need the names of EnumInfo");
      p.Kind = tkSet;
      p.Enum = &EnumInfo(typename V::TElement{});
      p.GetOrd = [Getter](System::TObject& o) -> std::int64_t { return (static_cast<C&>(o).*Getter)().Bits(); };
      if constexpr (writable)
        p.SetOrd = [Setter](System::TObject& o, std::int64_t v) {
          (static_cast<C&>(o).*Setter)(V::FromBits(static_cast<std::uint32_t>(v)));
        };
    } else if constexpr (std::is_same_v<V, std::string>) {
      p.Kind = tkString;
      p.GetStr = [Getter](System::TObject& o) -> std::string { return (static_cast<C&>(o).*Getter)(); };
      if constexpr (writable)
        p.SetStr = [Setter](System::TObject& o, const std::string& v) { (static_cast<C&>(o).*Setter)(v); };
    } else if constexpr (std::is_pointer_v<V>) {
      using T = std::remove_cv_t<std::remove_pointer_t<V>>;
      p.Kind = tkClass;
      p.PropClass = &T::StaticClassInfo;
      p.GetObj = [Getter](System::TObject& o) -> System::TObject* { return (static_cast<C&>(o).*Getter)(); };
      if constexpr (writable)
        p.SetObj = [Setter](System::TObject& o, System::TObject* v) { (static_cast<C&>(o).*Setter)(static_cast<T*>(v)); };
    } else {
      static_assert(TIsMethodPointer<V>::value,
                    "a published property is an ordinal, a float, a string, a set, an object or an event");
      p.Kind = tkMethod;
      p.Signature = &typeid(typename V::TSignature);
      p.GetMethod = [Getter](System::TObject& o) -> System::TMethod { return (static_cast<C&>(o).*Getter)().Method(); };
      if constexpr (writable)
        p.SetMethod = [Setter](System::TObject& o, const System::TMethod& m) { (static_cast<C&>(o).*Setter)(V(m)); };
    }
    return p;
  }

  TPublish& Add(TPropInfo p) {
    for (TPropInfo& existing : FInfo.Properties)
      if (existing.Name == p.Name) {  // re-published: new accessors, default and rule, same place
        existing = std::move(p);
        FLast = &existing - FInfo.Properties.data();
        return *this;
      }
    FInfo.Properties.push_back(std::move(p));
    FLast = FInfo.Properties.size() - 1;
    return *this;
  }

  TClassInfo FInfo;
  std::size_t FLast = 0;
};

}  // namespace TypInfo
