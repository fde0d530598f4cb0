// The root of the platform's class tree and its method pointers: an event handler is an
// (object, method) pair, as the component library stores it. The unit sections of modules
// (what each unit does when its module starts and stops) and the process's list of loaded
// modules. Knows nothing of Qt.
#pragma once

#include <cassert>
#include <cstdint>
#include <initializer_list>
#include <span>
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

// ---- The code page

// The code page of every string of the platform: Windows-1252 (1252, the default) or UTF-8
// (CP_UTF8; any other value counts as 1252). A program that wants UTF-8 sets it as it
// starts, before any text is made: the same bytes are other characters in the other.
// (A constant without storage: the packages' read-only data starts with their description.)
enum : int { CP_UTF8 = 65001 };
int DefaultSystemCodePage();
void SetDefaultSystemCodePage(int CodePage);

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

// A set of the values of enumeration E, as the platform's sets are: value n is bit n, for
// the values 0 to 31 (a grid's Options, a font's Style).
//   TGridOptions options{goFixedVertLine, goRowSizing};  options.Contains(goRowSizing)
template <class E>
class TSet {
public:
  using TElement = E;
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> Elements) {
    for (E e : Elements) Include(e);
  }
  static constexpr TSet FromBits(std::uint32_t Bits) {
    TSet s;
    s.FBits = Bits;
    return s;
  }
  constexpr std::uint32_t Bits() const { return FBits; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr bool Contains(E Element) const { return (FBits & Bit(Element)) != 0; }
  constexpr TSet& Include(E Element) {
    FBits |= Bit(Element);
    return *this;
  }
  constexpr TSet& Exclude(E Element) {
    FBits &= ~Bit(Element);
    return *this;
  }
  friend constexpr TSet operator+(TSet A, TSet B) { return FromBits(A.FBits | B.FBits); }  // union
  friend constexpr TSet operator*(TSet A, TSet B) { return FromBits(A.FBits & B.FBits); }  // intersection
  friend constexpr TSet operator-(TSet A, TSet B) { return FromBits(A.FBits & ~B.FBits); } // difference
  constexpr bool operator==(const TSet&) const = default;

private:
  static constexpr std::uint32_t Bit(E Element) {
    assert(static_cast<int>(Element) >= 0 && static_cast<int>(Element) < 32);
    return std::uint32_t{1} << static_cast<int>(Element);
  }
  std::uint32_t FBits = 0;
};

// ---- Scope guards

// Gives Place a value for the life of the guard and its old value back as the guard goes,
// on every path: TRestore<bool> building(FBuildingColumns, true);
template <class T>
class TRestore {
public:
  TRestore(T& APlace, T Value) : FPlace(APlace), FOld(std::exchange(APlace, std::move(Value))) {}
  ~TRestore() { FPlace = std::move(FOld); }
  TRestore(const TRestore&) = delete;
  TRestore& operator=(const TRestore&) = delete;

private:
  T& FPlace;
  T FOld;
};

// Runs Cleanup as the scope ends, on every path: the finally part of the platform's
// try/finally. Guards made one after another run in reverse order, the last made first.
//   DataSet.DisableControls();
//   System::TScopeExit enable([&] { DataSet.EnableControls(); });
// Cleanup must not throw: it runs in a destructor.
template <class F>
class TScopeExit {
public:
  explicit TScopeExit(F Cleanup) : FCleanup(std::move(Cleanup)) {}
  ~TScopeExit() {
    if (FArmed) FCleanup();
  }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;
  // The cleanup is not wanted any more (what it would undo is kept).
  void Dismiss() { FArmed = false; }

private:
  F FCleanup;
  bool FArmed = true;
};

// ---- Unit sections

// A unit's start-up work (its initialization section) and shut-down work (its
// finalization section); a unit without one leaves it null.
using TUnitProc = void (*)();
struct TUnitSection {
  const char* Name;
  TUnitProc Initialization = nullptr;
  TUnitProc Finalization = nullptr;
};

struct TPackageInfoTable;
// A module's package-information entry: the table of its unit sections.
using TPackageInfoProc = const TPackageInfoTable& (*)();

// What a module (a program, a shared library, a package) runs when it starts: the tables
// of the modules it requires, then its own units, each list in dependency order.
struct TPackageInfoTable {
  const char* Name;
  std::span<const TPackageInfoProc> Requires;
  std::span<const TUnitSection> Units;
};

// Counts a load of the module. The first load runs the modules it requires, then its
// initializations in order; later loads run nothing. An initialization that fails undoes
// the module's load (the finalizations of the units before it run, in reverse) and
// passes the failure on.
void PackageLoad(const TPackageInfoTable& Table);
// Counts an unload; the last one runs the finalizations in reverse order, then unloads the
// modules it requires, in reverse. A module that is not loaded is left alone.
void PackageUnload(const TPackageInfoTable& Table);
// How many loads of the module are not yet unloaded.
int PackageLoadCount(const TPackageInfoTable& Table);
// Told of each unit of a module as its turn comes at start-up (Initializing true) and at
// shut-down, whether it has work to do or not: for tracing a module's start-up and for
// tests. Null by default.
using TUnitSectionTrace = void (*)(const TPackageInfoTable& Table, const TUnitSection& Unit, bool Initializing);
extern TUnitSectionTrace UnitSectionTrace;

// ---- Modules

// A module's handle: the address it is mapped at (0 for none). A language module that
// LoadResourceModule read has a handle of its own.
using HINSTANCE = std::uintptr_t;
using HMODULE = HINSTANCE;

// A module in the process's list of loaded modules. A library's entry point (SysInit)
// enters it when the library is mapped and removes it when the library goes; the record
// owns nothing, so that it may live in static storage of the library itself.
struct TLibModule {
  TLibModule* Next = nullptr;
  HINSTANCE Instance = 0;
  // Where the module's resources are read: its language module, or the module itself.
  HINSTANCE ResInstance = 0;
  const char* FileName = "";
  // The module's package-information entry; null for a module without one.
  TPackageInfoProc PackageInfo = nullptr;
  // The module's own resource section in memory (Resources.h); empty without one.
  std::string_view ResourceSection;
};

void RegisterModule(TLibModule* LibModule);
void UnregisterModule(TLibModule* LibModule);
// The most recently registered module first.
TLibModule* LibModuleList();
TLibModule* FindLibModule(HINSTANCE Instance);
// The module that holds the address (code or data), registered or not; 0 for none.
HINSTANCE FindHInstance(const void* Address);
// Where the resources of that module are read; the module itself when it is not registered.
HINSTANCE FindResourceHInstance(HINSTANCE Instance);

// A program's units for the life of its main:
//   int main() { System::TInitialization units(ProgramInfo()); ... }
// loads the program's table at once and unloads it when main ends.
class TInitialization {
public:
  explicit TInitialization(const TPackageInfoTable& Table) : FTable(Table) { PackageLoad(FTable); }
  ~TInitialization() { PackageUnload(FTable); }
  TInitialization(const TInitialization&) = delete;
  TInitialization& operator=(const TInitialization&) = delete;

private:
  const TPackageInfoTable& FTable;
};

}  // namespace System
