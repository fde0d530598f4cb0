// Package libraries loaded at run time. A package's information resource is read from the
// file before the library is opened (opening it runs its code), so that a library that is
// no package is refused before any of it runs; then its units' initializations run through
// its entry point Initialize. Unloading it the last time runs its finalizations, forgets
// its classes and palette entries, and is refused while instances of its classes live.
// Only a program on the shared run-time library (vcl40) loads packages. Knows nothing of Qt.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "SysUtils.h"
#include "System.h"

namespace Packages {

class EPackageError : public SysUtils::Exception {
public:
  using Exception::Exception;
};

// The package information resource (RT_RCDATA "PACKAGEINFO", language neutral), all numbers
// little-endian: flags (32 bits); the count of required packages (32 bits) and each as its
// name hash (8 bits), name and a zero byte; the count of contained units (32 bits) and each
// as its unit flags (8 bits), name hash (8 bits), name and a zero byte; a zero byte.
constexpr std::uint32_t pfNeverBuild = 0x00000001;
constexpr std::uint32_t pfDesignOnly = 0x00000002;
constexpr std::uint32_t pfRunOnly = 0x00000004;
constexpr std::uint32_t pfProducerVersion4 = 0x0C000000;
constexpr std::uint32_t pfPackageModule = 0x40000000;
constexpr std::uint8_t ufMainUnit = 0x01;
constexpr std::uint8_t ufPackageUnit = 0x02;

struct TPackageUnit {
  std::uint8_t Flags = 0;
  std::string Name;
  bool operator==(const TPackageUnit&) const = default;
};

struct TPackageInfo {
  std::uint32_t Flags = 0;
  std::vector<std::string> Requires;
  std::vector<TPackageUnit> Contains;
  bool operator==(const TPackageInfo&) const = default;
};

// The one-byte hash of a package or unit name that the resource stores beside it: the
// 32-bit FNV-1a hash of the name in upper case, its four bytes joined by exclusive or.
std::uint8_t PackageNameHash(std::string_view Name);
std::string BuildPackageInfo(const TPackageInfo& Info);
// Raises EPackageError for damaged data or a name whose hash does not match.
TPackageInfo ParsePackageInfo(std::string_view Data);
// The package information of a library file, read without opening the library. Raises
// EPackageError for a file that cannot be read or holds none.
TPackageInfo GetPackageInfo(std::string_view FileName);

// Loads the package library FileName: a path, or a bare file name looked for in the folders
// of LD_LIBRARY_PATH, then in the program's folder and the library folder beside it.
// Loading a package that is loaded already runs nothing again. Returns the module's handle
// (its HInstance). Raises EPackageError, saying why, and leaves nothing loaded.
System::HMODULE LoadPackage(std::string_view FileName);
// The last unload of a package runs its finalizations in reverse order, unregisters its
// classes and palette entries and closes the library; it raises EPackageError, leaving the
// package as it was, while a component of one of its classes exists.
void UnloadPackage(System::HMODULE Module);

// The address of what a loaded module exports under that symbol name (a function or a
// variable, by its name as the compiler gives it); null when it exports nothing of that name.
void* GetProcAddress(System::HMODULE Module, std::string_view Name);
// The Register procedure of one of a package's units (UnitName::Register(), which puts the
// unit's components on the palette), as the designer calls it; null for a unit without one.
using TRegisterProc = void (*)();
TRegisterProc GetRegisterProc(System::HMODULE Module, std::string_view UnitName);

}  // namespace Packages
