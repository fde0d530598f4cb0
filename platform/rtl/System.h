// The root of the platform's class tree and its method pointers: an event handler is an
// (object, method) pair, as the component library stores it. Knows nothing of Qt.
#pragma once

#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

namespace TypInfo {
struct TClassInfo;
}

namespace System {

class TObject;

// A moment as days since 30 December 1899, the time of day as the fraction.
using TDateTime = double;

// The code part of a method pointer: the address of a thunk that calls one member
// function, unique per (class, member), so that it can be looked up by name.
using TMethodCode = void (*)();

struct TMethod {
  TMethodCode Code = nullptr;
  TObject* Data = nullptr;
  bool operator==(const TMethod&) const = default;
};

class TObject {
public:
  virtual ~TObject() = default;
  static const TypInfo::TClassInfo& StaticClassInfo();
  virtual const TypInfo::TClassInfo& ClassInfo() const { return StaticClassInfo(); }
  const std::string& ClassName() const;
  bool InheritsFrom(const TypInfo::TClassInfo& Ancestor) const;
  // The published methods of this object's class and its ancestors.
  TMethodCode MethodAddress(std::string_view Name) const;
  std::string MethodName(TMethodCode Code) const;
};

template <class Sig>
class TMethodPointer;

// A typed event handler: calls its code with its object. Empty when Code is null.
template <class R, class... A>
class TMethodPointer<R(A...)> {
public:
  using TSignature = R(A...);
  using TCode = R (*)(TObject*, A...);
  TMethodPointer() = default;
  explicit TMethodPointer(TMethod AMethod) : FMethod(AMethod) {}
  explicit operator bool() const { return FMethod.Code != nullptr; }
  R operator()(A... Args) const {
    return reinterpret_cast<TCode>(FMethod.Code)(FMethod.Data, std::forward<A>(Args)...);
  }
  const TMethod& Method() const { return FMethod; }
  TObject* Data() const { return FMethod.Data; }
  bool operator==(const TMethodPointer&) const = default;

private:
  TMethod FMethod;
};

template <class T>
struct TMemberTraits;
template <class C, class R, class... A>
struct TMemberTraits<R (C::*)(A...)> {
  using TClass = C;
  using TSignature = R(A...);
  template <auto M>
  static R Call(TObject* Self, A... Args) {
    return (static_cast<C*>(Self)->*M)(std::forward<A>(Args)...);
  }
};

// The code part of member function M, as form files and method tables know it.
template <auto M>
TMethodCode MethodCode() {
  using Traits = TMemberTraits<decltype(M)>;
  return reinterpret_cast<TMethodCode>(&Traits::template Call<M>);
}

// An event handler that calls member function M on Self: MakeEvent<&TForm1::Click>(this).
template <auto M>
TMethodPointer<typename TMemberTraits<decltype(M)>::TSignature> MakeEvent(
    typename TMemberTraits<decltype(M)>::TClass* Self) {
  return TMethodPointer<typename TMemberTraits<decltype(M)>::TSignature>(
      TMethod{MethodCode<M>(), static_cast<TObject*>(Self)});
}

using TNotifyEvent = TMethodPointer<void(TObject* Sender)>;

}  // namespace System
