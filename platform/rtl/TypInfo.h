// The published-property tables of the platform's classes: per class, in declaration
// order, the name, kind, default and accessors of each property, and the published
// methods that form files name as event handlers. Each class writes its table once, with
// TPublish. Knows nothing of Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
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

enum TTypeKind { tkInteger, tkEnumeration, tkString, tkClass, tkMethod };

// Names for ordinal values, as form files store colours (clInfoBk) and enumerations.
using TIntToIdent = bool (*)(std::int32_t Value, std::string& Ident);
using TIdentToInt = bool (*)(std::string_view Ident, std::int32_t& Value);

struct TClassInfo;

struct TPropInfo {
  std::string Name;
  TTypeKind Kind = tkInteger;
  bool IsBoolean = false;              // tkEnumeration of False and True
  std::optional<std::int64_t> Default; // ordinals: the value that is not stored
  TIntToIdent IntToIdent = nullptr;
  TIdentToInt IdentToInt = nullptr;
  std::function<std::int64_t(System::TObject&)> GetOrd;
  std::function<void(System::TObject&, std::int64_t)> SetOrd;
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

// Writes the table of class C once, starting from its parent's:
//   TPublish<TFoo>("TFoo", &TComponent::StaticClassInfo())
//       .Property("Count", &TFoo::Count, &TFoo::SetCount).Default(0)
//       .Method<&TFoo::ButtonClick>("ButtonClick");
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
    using V = std::decay_t<std::invoke_result_t<G, C&>>;
    TPropInfo p;
    p.Name = std::move(Name);
    if constexpr (std::is_same_v<V, bool>) {
      p.Kind = tkEnumeration;
      p.IsBoolean = true;
      p.GetOrd = [Getter](System::TObject& o) -> std::int64_t { return (static_cast<C&>(o).*Getter)() ? 1 : 0; };
      p.SetOrd = [Setter](System::TObject& o, std::int64_t v) { (static_cast<C&>(o).*Setter)(v != 0); };
    } else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>) {
      p.Kind = std::is_enum_v<V> ? tkEnumeration : tkInteger;
      p.GetOrd = [Getter](System::TObject& o) -> std::int64_t { return static_cast<std::int64_t>((static_cast<C&>(o).*Getter)()); };
      p.SetOrd = [Setter](System::TObject& o, std::int64_t v) { (static_cast<C&>(o).*Setter)(static_cast<V>(v)); };
    } else if constexpr (std::is_same_v<V, std::string>) {
      p.Kind = tkString;
      p.GetStr = [Getter](System::TObject& o) -> std::string { return (static_cast<C&>(o).*Getter)(); };
      p.SetStr = [Setter](System::TObject& o, const std::string& v) { (static_cast<C&>(o).*Setter)(v); };
    } else if constexpr (std::is_pointer_v<V>) {
      using T = std::remove_cv_t<std::remove_pointer_t<V>>;
      p.Kind = tkClass;
      p.PropClass = &T::StaticClassInfo;
      p.GetObj = [Getter](System::TObject& o) -> System::TObject* { return (static_cast<C&>(o).*Getter)(); };
      p.SetObj = [Setter](System::TObject& o, System::TObject* v) { (static_cast<C&>(o).*Setter)(static_cast<T*>(v)); };
    } else {
      static_assert(TIsMethodPointer<V>::value, "a published property is an ordinal, a string, an object or an event");
      p.Kind = tkMethod;
      p.Signature = &typeid(typename V::TSignature);
      p.GetMethod = [Getter](System::TObject& o) -> System::TMethod { return (static_cast<C&>(o).*Getter)().Method(); };
      p.SetMethod = [Setter](System::TObject& o, const System::TMethod& m) { (static_cast<C&>(o).*Setter)(V(m)); };
    }
    for (TPropInfo& existing : FInfo.Properties)
      if (existing.Name == p.Name) {  // re-published: new accessors and default, same place
        existing = std::move(p);
        FLast = &existing - FInfo.Properties.data();
        return *this;
      }
    FInfo.Properties.push_back(std::move(p));
    FLast = FInfo.Properties.size() - 1;
    return *this;
  }

  // The value of the last property that the form file does not store.
  TPublish& Default(std::int64_t Value) {
    FInfo.Properties[FLast].Default = Value;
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
  TClassInfo FInfo;
  std::size_t FLast = 0;
};

}  // namespace TypInfo
