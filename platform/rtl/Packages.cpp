#include "Packages.h"

#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

#include "Classes.h"
#include "Resources.h"

namespace Packages {

namespace {

// A name as the information stores it: its hash, the name and a zero byte.
std::string GetName(SysUtils::TLittleEndianReader& Reader) {
  std::uint8_t hash = Reader.Read8();
  std::string name(Reader.ReadUntilZero());
  if (name.empty() || PackageNameHash(name) != hash) throw EPackageError("Damaged package information");
  return name;
}

// The zero byte ends the name for GetName, so Name must not be empty or contain one.
void PutName(std::string& S, const std::string& Name) {
  S += static_cast<char>(PackageNameHash(Name));
  S += Name;
  S += '\0';
}

// A package that LoadPackage opened, with the number of its loads not yet unloaded.
struct TLoadedPackage {
  void* Library = nullptr;
  std::string Name;
  // Points into the library's code, so it may be called only while Library is open.
  void (*Finalize)() = nullptr;
  int Loads = 0;
};

// The map is allocated once and never freed, so it stays usable while static objects are being
// destroyed at exit.
std::map<System::HMODULE, TLoadedPackage>& LoadedPackages() {
  static auto* packages = new std::map<System::HMODULE, TLoadedPackage>;
  return *packages;
}

// readlink adds no terminating zero, hence the explicit length. When it fails the result is empty,
// and FindPackageFile then searches only LD_LIBRARY_PATH.
std::string ProgramFolder() {
  char path[4096];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? SysUtils::ExtractFilePath(std::string_view(path, static_cast<std::size_t>(n))) : std::string();
}

// Where a package given by a bare name is looked for: the folders of LD_LIBRARY_PATH, then
// the program's folder and the library folder beside it.
std::vector<std::string> LibraryFolders() {
  std::vector<std::string> folders;
  if (const char* path = std::getenv("LD_LIBRARY_PATH")) {
    std::string_view rest = path;
    for (std::size_t colon; !rest.empty(); rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1)) {
      colon = rest.find(':');
      std::string_view folder = rest.substr(0, colon);
      if (!folder.empty()) folders.emplace_back(folder);
    }
  }
  std::string program = ProgramFolder();
  if (!program.empty()) {
    folders.push_back(program);
    folders.push_back(program + "../lib");
  }
  return folders;
}

std::string FindPackageFile(std::string_view FileName) {
  if (FileName.find('/') != std::string_view::npos) return std::string(FileName);
  for (const std::string& folder : LibraryFolders()) {
    std::string candidate = folder + (folder.ends_with('/') ? "" : "/") + std::string(FileName);
    if (SysUtils::FileExists(candidate)) return candidate;
  }
  throw EPackageError(SysUtils::Format("Cannot load package %s: file not found", {FileName}));
}

// The library of a package by its name beside Folder: libNAME.so, or a version of it
// (libNAME.so.1); empty where there is none.
std::string PackageFileIn(const std::string& Folder, const std::string& Name) {
  std::string prefix = "lib" + Name + ".so";
  std::string exact = Folder + (Folder.ends_with('/') ? "" : "/") + prefix;
  if (SysUtils::FileExists(exact)) return exact;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(Folder.c_str()), ::closedir);
  if (!dir) return {};
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (name.starts_with(prefix + ".")) return Folder + (Folder.ends_with('/') ? "" : "/") + std::string(name);
  }
  return {};
}

// The folders that a library's own search path names (DT_RUNPATH, else DT_RPATH), with
// $ORIGIN its own folder; read from the file, as the dynamic linker reads them.
std::vector<std::string> RunPath(const std::string& File) {
  std::vector<std::string> folders;
  try {
    std::string dynamic = Resources::ReadFileSection(File, ".dynamic");
    std::string strings = Resources::ReadFileSection(File, ".dynstr");
    // The entries are two numbers of the file's width.
    char ident[EI_NIDENT] = {};
    Classes::TFileStream(File, Classes::fmOpenRead).ReadBuffer(ident, sizeof ident);
    bool wide = ident[EI_CLASS] == ELFCLASS64;
    std::size_t size = wide ? 16 : 8;
    std::uint64_t runpath = 0, rpath = 0;
    for (std::size_t at = 0; at + size <= dynamic.size(); at += size) {
      std::uint64_t tag = wide ? SysUtils::GetLE64(dynamic, at) : SysUtils::GetLE32(dynamic, at);
      std::uint64_t value = wide ? SysUtils::GetLE64(dynamic, at + 8) : SysUtils::GetLE32(dynamic, at + 4);
      if (tag == DT_NULL) break;
      // Offsets in the strings, one more so that zero says none.
      if (tag == DT_RUNPATH) runpath = value + 1;
      if (tag == DT_RPATH) rpath = value + 1;
    }
    std::uint64_t offset = runpath ? runpath - 1 : rpath ? rpath - 1 : strings.size();
    if (offset >= strings.size()) return folders;
    std::string_view path(strings.c_str() + offset);
    std::string origin = SysUtils::ExtractFilePath(File);
    while (!path.empty()) {
      std::size_t colon = path.find(':');
      std::string folder(path.substr(0, colon));
      path.remove_prefix(colon == std::string_view::npos ? path.size() : colon + 1);
      for (std::string_view name : {"${ORIGIN}", "$ORIGIN"})
        for (std::size_t at; (at = folder.find(name)) != std::string::npos;) folder.replace(at, name.size(), origin);
      if (!folder.empty()) folders.push_back(folder);
    }
  } catch (const SysUtils::Exception&) {
    // No dynamic section to read: no search path of its own.
  }
  return folders;
}

// The folders a required package is looked for in, as the dynamic linker would look for the
// library: the requiring package's own search path and folder, those of a bare name, and the
// folders of the packages loaded already.
std::vector<std::string> PackageFolders(const std::string& Beside) {
  std::vector<std::string> folders = RunPath(Beside);
  folders.push_back(SysUtils::ExtractFilePath(Beside));
  for (std::string& folder : LibraryFolders()) folders.push_back(std::move(folder));
  for (System::TLibModule* m = System::LibModuleList(); m; m = m->Next)
    if (m->PackageInfo && *m->FileName) folders.push_back(SysUtils::ExtractFilePath(m->FileName));
  return folders;
}

bool PackageLoaded(const std::string& Name) {
  for (System::TLibModule* m = System::LibModuleList(); m; m = m->Next)
    if (m->PackageInfo && SysUtils::SameText(m->PackageInfo().Name, Name)) return true;
  return false;
}

// Whether the package Name is loaded, or a package library of that name can be found (for
// the package at Beside) whose own requirements can be met in turn. Reads files only.
bool PackageAvailable(const std::string& Name, const std::string& Beside, std::vector<std::string>& Visiting) {
  if (PackageLoaded(Name)) return true;
  for (const std::string& seen : Visiting)
    if (SysUtils::SameText(seen, Name)) return true;  // a cycle is the dynamic linker's to refuse
  for (const std::string& folder : PackageFolders(Beside)) {
    std::string file = folder.empty() ? std::string() : PackageFileIn(folder, Name);
    if (file.empty()) continue;
    TPackageInfo info;
    try {
      info = GetPackageInfo(file);
    } catch (const EPackageError&) {
      continue;
    }
    Visiting.push_back(Name);
    bool available = std::all_of(info.Requires.begin(), info.Requires.end(),
                                 [&](const std::string& R) { return PackageAvailable(R, file, Visiting); });
    Visiting.pop_back();
    if (available) return true;
  }
  return false;
}

// Compares device and inode, so a symbolic link or another spelling of the path still counts as
// the same file. If either file cannot be examined, the answer is false.
bool SameFile(const char* A, const std::string& B) {
  struct stat a, b;
  return ::stat(A, &a) == 0 && ::stat(B.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::uint8_t PackageNameHash(std::string_view Name) {
  std::uint32_t hash = 2166136261u;
  for (char c : Name) {
    // Only ASCII letters are folded, whatever the locale. The cast to unsigned char keeps bytes
    // above 127 from being sign-extended into the upper bits.
    hash ^= static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    hash *= 16777619u;
  }
  // The cast keeps the low byte of the combined value. For an empty name the start value
  // 0x811C9DC5 folds as 81 ^ 1C ^ 9D ^ C5, which is C5.
  return static_cast<std::uint8_t>(hash ^ hash >> 8 ^ hash >> 16 ^ hash >> 24);
}

std::string BuildPackageInfo(const TPackageInfo& Info) {
  std::string data;
  SysUtils::PutLE32(data, Info.Flags);
  SysUtils::PutLE32(data, static_cast<std::uint32_t>(Info.Requires.size()));
  for (const std::string& name : Info.Requires) PutName(data, name);
  SysUtils::PutLE32(data, static_cast<std::uint32_t>(Info.Contains.size()));
  for (const TPackageUnit& unit : Info.Contains) {
    data += static_cast<char>(unit.Flags);
    PutName(data, unit.Name);
  }
  data += '\0';
  return data;
}

TPackageInfo ParsePackageInfo(std::string_view Data) {
  TPackageInfo info;
  SysUtils::TLittleEndianReader reader(Data);
  try {
    info.Flags = reader.Read32();
    // Each entry takes at least three bytes: no count may promise more than the data holds.
    std::uint32_t required = reader.Read32();
    if (required > Data.size() / 3) throw EPackageError("Damaged package information");
    for (std::uint32_t i = 0; i < required; ++i) info.Requires.push_back(GetName(reader));
    std::uint32_t contains = reader.Read32();
    if (contains > Data.size() / 4) throw EPackageError("Damaged package information");
    for (std::uint32_t i = 0; i < contains; ++i) {
      TPackageUnit unit;
      unit.Flags = reader.Read8();
      unit.Name = GetName(reader);
      info.Contains.push_back(std::move(unit));
    }
    if (reader.Read8() != 0) throw EPackageError("Damaged package information");
  } catch (const SysUtils::ERangeError&) {
    throw EPackageError("Damaged package information");
  }
  return info;
}

// The first PACKAGEINFO resource decides, whatever its language. The lambda builds the exception
// and leaves the throwing to its caller, so errors from the section and from its contents carry
// the same wording.
TPackageInfo GetPackageInfo(std::string_view FileName) {
  auto fail = [&](std::string_view Why) {
    return EPackageError(SysUtils::Format("%s is not a package: %s", {SysUtils::ExtractFileName(FileName), Why}));
  };
  std::string section;
  try {
    section = Resources::ReadResourceSection(FileName);
  } catch (const Classes::EStreamError&) {
    throw EPackageError(SysUtils::Format("Cannot read package %s", {FileName}));
  } catch (const Resources::EResourceError& e) {
    throw fail(e.Message());
  }
  for (const Resources::TResourceData& r : Resources::ParseResourceSection(section))
    if (r.Type == Resources::RT_RCDATA && r.Name == Resources::TResourceId("PACKAGEINFO")) {
      TPackageInfo info;
      try {
        info = ParsePackageInfo(r.Data);
      } catch (const EPackageError& e) {
        throw fail(e.Message());
      }
      if (!(info.Flags & pfPackageModule)) throw fail("its package information says it is no package module");
      return info;
    }
  throw fail("it holds no package information");
}

System::HMODULE LoadPackage(std::string_view FileName) {
  // Packages link vcl40: a program with the run-time library built in would get a second one.
  if (!System::FindLibModule(System::FindHInstance(reinterpret_cast<const void*>(&LoadPackage))))
    throw EPackageError(SysUtils::Format("Cannot load package %s: the program does not run on the shared run-time "
                                         "library vcl40", {FileName}));
  std::string path = FindPackageFile(FileName);
  std::string name = SysUtils::ExtractFileName(path);
  TPackageInfo info = GetPackageInfo(path);
  auto fail = [&](std::string_view Why) {
    return EPackageError(SysUtils::Format("Cannot load package %s: %s", {name, Why}));
  };

  // What it requires must be there before it runs: loaded, or a package to be found.
  std::vector<std::string> missing;
  for (const std::string& required : info.Requires) {
    std::vector<std::string> visiting;
    if (!PackageAvailable(required, path, visiting)) missing.push_back(required);
  }
  if (!missing.empty()) {
    std::string names = missing[0];
    for (std::size_t i = 1; i < missing.size(); ++i) names += (i + 1 == missing.size() ? " and " : ", ") + missing[i];
    throw fail(SysUtils::Format(missing.size() == 1 ? "it requires package %s, which is neither loaded nor loadable"
                                                    : "it requires packages %s, which are neither loaded nor loadable",
                                {names}));
  }

  // A unit lives in one module: the same unit in another package would be a second copy.
  for (System::TLibModule* m = System::LibModuleList(); m; m = m->Next) {
    if (!m->PackageInfo || SameFile(m->FileName, path)) continue;
    for (const System::TUnitSection& unit : m->PackageInfo().Units)
      for (const TPackageUnit& own : info.Contains)
        if (own.Name != "SysInit" && SysUtils::SameText(own.Name, unit.Name))
          throw fail(SysUtils::Format("it contains unit %s, which package %s contains too",
                                      {own.Name, SysUtils::ExtractFileName(m->FileName)}));
  }

  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = ::dlerror();
    throw fail(why ? why : "the library cannot be opened");
  }
  System::TScopeExit close([&] {
    if (library) ::dlclose(library);
  });
  auto table = reinterpret_cast<const System::TPackageInfoTable* (*)()>(::dlsym(library, "GetPackageInfoTable"));
  auto initialize = reinterpret_cast<void (*)()>(::dlsym(library, "Initialize"));
  auto finalize = reinterpret_cast<void (*)()>(::dlsym(library, "Finalize"));
  if (!table || !initialize || !finalize) throw fail("it has no package entry points");
  System::HMODULE module = System::FindHInstance(reinterpret_cast<const void*>(table));
  const System::TPackageInfoTable& units = *table();
  // The resource lists the units as the package tools wrote them, the table in the order
  // they start: the same units, in any order.
  bool same = units.Units.size() == info.Contains.size();
  for (std::size_t i = 0; same && i < units.Units.size(); ++i)
    same = std::any_of(info.Contains.begin(), info.Contains.end(),
                       [&](const TPackageUnit& u) { return u.Name == units.Units[i].Name; });
  if (!same) throw fail("its package information does not match its units");

  try {
    initialize();
  } catch (const std::exception& e) {
    // The units that had run are finalized; what they registered goes with the library.
    if (System::PackageLoadCount(units) == 0) Classes::UnregisterModuleClasses(module);
    throw fail(e.what());
  }
  TLoadedPackage& loaded = LoadedPackages()[module];
  if (loaded.Loads == 0) loaded = {library, name, finalize, 0};
  ++loaded.Loads;
  library = nullptr;  // kept open
  return module;
}

// Accepts only handles that LoadPackage recorded; a module that is present for another reason is
// refused.
void UnloadPackage(System::HMODULE Module) {
  auto it = LoadedPackages().find(Module);
  if (it == LoadedPackages().end()) throw EPackageError("Invalid package handle");
  TLoadedPackage& package = it->second;
  System::TLibModule* module = System::FindLibModule(Module);
  // Decided by the module's own load count rather than by Loads, and read before Finalize runs.
  // The instance check then throws while nothing has changed yet.
  bool last = module && module->PackageInfo && System::PackageLoadCount(module->PackageInfo()) == 1;
  if (last)
    if (Classes::TComponent* instance = Classes::FindModuleInstance(Module))
      throw EPackageError(SysUtils::Format("Cannot unload package %s: a component of its class %s exists (%s)",
                                           {package.Name, instance->ClassName(),
                                            instance->Name().empty() ? std::string("unnamed") : instance->Name()}));
  // The packages that only it kept running stop with it and forget their classes too, as
  // it does: the libraries it alone brought go when it is closed.
  std::vector<System::HINSTANCE> running;
  // Must be taken before Finalize: a module above zero here and at zero afterwards is one that
  // this unload stopped, the package itself included. Handles are kept rather than list pointers,
  // and each is looked up again afterwards.
  if (last)
    for (System::TLibModule* m = System::LibModuleList(); m; m = m->Next)
      if (m->PackageInfo && System::PackageLoadCount(m->PackageInfo()) > 0) running.push_back(m->Instance);
  package.Finalize();
  for (System::HINSTANCE instance : running)
    if (System::TLibModule* m = System::FindLibModule(instance); m && System::PackageLoadCount(m->PackageInfo()) == 0)
      Classes::UnregisterModuleClasses(instance);
  // Copied out first because package refers into the map entry that the next line may erase.
  // Closing comes last, after the classes are unregistered.
  void* library = package.Library;
  if (--package.Loads == 0) LoadedPackages().erase(it);
  ::dlclose(library);
}

// The handle opened here is closed again before returning, so the address stays valid only as long
// as the module is loaded otherwise.
void* GetProcAddress(System::HMODULE Module, std::string_view Name) {
  System::TLibModule* module = System::FindLibModule(Module);
  if (!module) return nullptr;
  // A second handle on a library that is loaded already, which loads nothing.
  void* library = ::dlopen(module->FileName, RTLD_NOW | RTLD_NOLOAD);
  if (!library) return nullptr;
  // The copy supplies the terminating zero that a string_view need not have.
  void* address = ::dlsym(library, std::string(Name).c_str());
  ::dlclose(library);
  // dlsym looks in the libraries that the module requires as well: only its own count.
  return address && System::FindHInstance(address) == Module ? address : nullptr;
}

// For the unit Forms the symbol is "_ZN5Forms8RegisterEv": each name follows its length, E ends
// the nested name and v means no parameters. The spelling of UnitName must match the namespace
// exactly, case included.
TRegisterProc GetRegisterProc(System::HMODULE Module, std::string_view UnitName) {
  // The compiler's name for a function Register() without parameters in namespace UnitName.
  std::string symbol = "_ZN" + std::to_string(UnitName.size()) + std::string(UnitName) + "8RegisterEv";
  return reinterpret_cast<TRegisterProc>(GetProcAddress(Module, symbol));
}

}  // namespace Packages
