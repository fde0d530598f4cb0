// pkginfo: what a package library says of itself, read from its file without loading it:
// its description, flags, required packages, contained units, resources and exports.
//   pkginfo [--all-exports] [--images DIR] PACKAGE...
// --images writes the package's bitmaps (DIR/NAME.bmp) and icons (DIR/NAME.ico) out as
// image files. Exports are listed under the names the compiler gave them, demangled: those
// of the package's own units and its entry points; --all-exports adds the copies of inline
// code and templates of other units that the library exports as well. "(weak)" marks what
// other modules may hold copies of (inline code, templates, virtual tables).
// A file that is no package is named on standard error with the reason (exit status 1).
#include <cxxabi.h>
#include <elf.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Classes.h"
#include "CodePage.h"
#include "PackageListing.h"
#include "Packages.h"
#include "Resources.h"
#include "SysUtils.h"
#include "System.h"

namespace {

using SysUtils::GetLE16;
using SysUtils::GetLE32;
using SysUtils::GetLE64;
using PackageListing::Describe;
using PackageListing::FromUtf16;
using PackageListing::BitmapFile;
using PackageListing::IconFile;

// Digits is a minimum width: 0x2A with 8 digits gives "0x0000002A", and a larger value is not cut.
std::string Hex(std::uint32_t V, int Digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", Digits, V);
  return text;
}

// Bits without a name here are left out, so the caller prints the number beside the names. No
// known flag gives an empty string.
std::string FlagNames(std::uint32_t Flags) {
  std::vector<std::string> names;
  if (Flags & Packages::pfPackageModule) names.push_back("package module");
  // The producer is a number in a four-bit field, so the whole field is compared; testing single
  // bits would also match other producers.
  if ((Flags & 0x0F000000) == Packages::pfProducerVersion4) names.push_back("version-4 package compiler");
  if (Flags & Packages::pfNeverBuild) names.push_back("never rebuilt implicitly");
  if (Flags & Packages::pfDesignOnly) names.push_back("design time only");
  if (Flags & Packages::pfRunOnly) names.push_back("run time only");
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
  return text;
}

std::string TypeName(const Resources::TResourceId& Type) {
  static const std::pair<const Resources::TResourceId*, const char*> names[] = {
      {&Resources::RT_BITMAP, "BITMAP"}, {&Resources::RT_ICON, "ICON"}, {&Resources::RT_STRING, "STRING"},
      {&Resources::RT_RCDATA, "RCDATA"}, {&Resources::RT_GROUP_ICON, "GROUP_ICON"}, {&Resources::RT_VERSION, "VERSION"}};
  // A type outside the table, numbered or named, falls through to its own text.
  for (const auto& [id, name] : names)
    if (Type == *id) return name;
  return Type.ToString();
}

std::string LanguageName(std::uint16_t Language) {
  switch (Language) {
    case 0: return "neutral";
    case 1033: return "1033 (US English)";
    case 1040: return "1040 (Italian)";
    default: return std::to_string(Language);
  }
}

// ---- Exports

struct TExport {
  std::string Name;  // demangled
  bool Weak;
};

// The symbols the library defines and exports, from its dynamic symbol table.
std::vector<TExport> ReadExports(const std::string& FileName) {
  char ident[EI_NIDENT] = {};
  std::ifstream(FileName, std::ios::binary).read(ident, sizeof ident);
  bool wide = ident[EI_CLASS] == ELFCLASS64;
  std::string symbols = Resources::ReadFileSection(FileName, ".dynsym");
  std::string names = Resources::ReadFileSection(FileName, ".dynstr");
  std::size_t size = wide ? sizeof(Elf64_Sym) : sizeof(Elf32_Sym);
  std::vector<TExport> exports;
  for (std::size_t at = size; at + size <= symbols.size(); at += size) {  // entry 0 is null
    std::uint32_t name = GetLE32(symbols, at);
    auto info = static_cast<unsigned char>(symbols[at + (wide ? 4 : 12)]);
    auto other = static_cast<unsigned char>(symbols[at + (wide ? 5 : 13)]);
    std::uint32_t section = GetLE16(symbols, at + (wide ? 6 : 14));
    std::uint64_t value = wide ? GetLE64(symbols, at + 8) : GetLE32(symbols, at + 4);
    unsigned binding = ELF64_ST_BIND(info);
    // Symbols without a type are the linker's own (_end, __bss_start).
    if (section == SHN_UNDEF || value == 0 || name >= names.size() || ELF64_ST_TYPE(info) == STT_NOTYPE ||
        (binding != STB_GLOBAL && binding != STB_WEAK && binding != STB_GNU_UNIQUE) ||
        (ELF64_ST_VISIBILITY(other) != STV_DEFAULT && ELF64_ST_VISIBILITY(other) != STV_PROTECTED))
      continue;
    const char* mangled = names.c_str() + name;
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    exports.push_back({status == 0 && demangled ? demangled.get() : mangled, binding != STB_GLOBAL});
  }
  std::sort(exports.begin(), exports.end(), [](const TExport& A, const TExport& B) { return A.Name < B.Name; });
  exports.erase(std::unique(exports.begin(), exports.end(),
                            [](const TExport& A, const TExport& B) { return A.Name == B.Name; }),
                exports.end());
  return exports;
}

// Whether an export belongs to one of the units (their namespaces, named as the units are,
// in any case), or is a plain entry point of the library.
bool OwnExport(const std::string& Name, const std::vector<Packages::TPackageUnit>& Units) {
  // A name with no scope, space, parenthesis or template bracket is taken for an entry point. A
  // demangled function has its parameter list, so "Run(int)" goes on to the unit test, while "Run"
  // is accepted here.
  if (Name.find("::") == std::string::npos && Name.find_first_of(" (<") == std::string::npos) return true;
  // Virtual tables and type information belong to the unit of their class: "vtable for
  // Forms::TForm" is tested as "Forms::TForm".
  std::string_view rest = Name;
  for (std::string_view prefix : {"vtable for ", "typeinfo for ", "typeinfo name for ", "VTT for "})
    if (rest.starts_with(prefix)) rest.remove_prefix(prefix.size());
  // The "::" must follow the unit name directly, so unit Forms does not claim "FormsEx::TItem".
  // The size test comes first and keeps both substr calls within the name.
  for (const Packages::TPackageUnit& unit : Units)
    if (rest.size() > unit.Name.size() + 2 && SysUtils::SameText(rest.substr(0, unit.Name.size()), unit.Name) &&
        rest.substr(unit.Name.size(), 2) == "::")
      return true;
  return false;
}

// ---- Images

std::string FileNameFor(const Resources::TResourceId& Name, std::string_view Extension) {
  // An ordinal becomes its decimal number. In a name, separators would lead to another directory
  // and a zero character would cut the path short, so "a/b" becomes "a_b".
  std::string base = Name.IsOrdinal() ? std::to_string(Name.Ordinal) : Name.Name;
  for (char& c : base)
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  return base + std::string(Extension);
}

// The system's reason for what just failed, after the message.
std::string Reason(int Error) { return Error ? std::string(": ") + std::strerror(Error) : std::string(); }

void WriteFile(const std::string& FileName, const std::string& Data) {
  std::FILE* out = std::fopen(FileName.c_str(), "wb");
  if (!out) throw SysUtils::Exception("Cannot create file " + FileName + Reason(errno));
  bool written = std::fwrite(Data.data(), 1, Data.size(), out) == Data.size();
  int error = written ? 0 : errno;
  if (std::fclose(out) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) throw SysUtils::Exception("Cannot write file " + FileName + Reason(error));
}

// The folder for the pictures, made with its parents where it is missing.
void MakeFolder(const std::string& Folder) {
  std::error_code error;
  std::filesystem::create_directories(Folder, error);
  if (error || !std::filesystem::is_directory(Folder))
    throw SysUtils::Exception("Cannot create folder " + Folder + ": " + (error ? error.message() : std::strerror(ENOTDIR)));
}

void List(const std::string& FileName, bool AllExports, const std::string& ImageFolder) {
  Packages::TPackageInfo info = Packages::GetPackageInfo(FileName);
  std::vector<Resources::TResourceData> resources = Resources::ParseResourceSection(Resources::ReadResourceSection(FileName));
  auto find = [&](const char* Name) -> const Resources::TResourceData* {
    for (const Resources::TResourceData& r : resources)
      if (r.Type == Resources::RT_RCDATA && r.Name == Resources::TResourceId(std::string_view(Name))) return &r;
    return nullptr;
  };
  std::cout << FileName << '\n';
  const Resources::TResourceData* description = find("DESCRIPTION");
  std::cout << "  Description: " << (description ? CodePage::TextToConsole(FromUtf16(description->Data)) : "(none)")
            << '\n';
  std::cout << "  Flags: " << Hex(info.Flags, 8) << " (" << FlagNames(info.Flags) << ")\n";
  std::cout << "  Requires:";
  for (const std::string& name : info.Requires) std::cout << ' ' << name;
  std::cout << (info.Requires.empty() ? " nothing\n" : "\n");
  std::cout << "  Contains:";
  for (const Packages::TPackageUnit& unit : info.Contains) {
    std::cout << ' ' << unit.Name;
    if (unit.Flags) {
      std::vector<std::string> flags;
      if (unit.Flags & Packages::ufMainUnit) flags.push_back("main unit");
      if (unit.Flags & Packages::ufPackageUnit) flags.push_back("package unit");
      if (unit.Flags & ~(Packages::ufMainUnit | Packages::ufPackageUnit)) flags.push_back(Hex(unit.Flags, 2));
      std::cout << " (";
      for (std::size_t i = 0; i < flags.size(); ++i) std::cout << (i ? ", " : "") << flags[i];
      std::cout << ')';
    }
  }
  std::cout << '\n';

  std::cout << "  Resources (" << resources.size() << "):\n";
  for (const Resources::TResourceData& r : resources)
    std::cout << "    " << TypeName(r.Type) << ' ' << r.Name.ToString() << ", " << LanguageName(r.Language) << ", "
              << Describe(r) << '\n';

  std::vector<TExport> exports = ReadExports(FileName);
  std::size_t others = 0;
  std::vector<const TExport*> shown;
  for (const TExport& e : exports)
    if (AllExports || OwnExport(e.Name, info.Contains))
      shown.push_back(&e);
    else
      ++others;
  std::cout << "  Exports (" << shown.size() << (AllExports ? "" : " of its units, " + std::to_string(others) +
                                                               " more with --all-exports") << "):\n";
  for (const TExport* e : shown) std::cout << "    " << e->Name << (e->Weak ? "  (weak)" : "") << '\n';

  if (ImageFolder.empty()) return;
  MakeFolder(ImageFolder);
  for (const Resources::TResourceData& r : resources) {
    std::string out;
    if (r.Type == Resources::RT_BITMAP && r.Data.size() >= 40)
      out = ImageFolder + "/" + FileNameFor(r.Name, ".bmp"), WriteFile(out, BitmapFile(r.Data));
    else if (r.Type == Resources::RT_GROUP_ICON && r.Data.size() >= 6)
      out = ImageFolder + "/" + FileNameFor(r.Name, ".ico"), WriteFile(out, IconFile(r, resources));
    if (!out.empty()) std::cout << "  Wrote " << out << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A lister of files: any character of theirs can be shown.
  System::SetDefaultSystemCodePage(System::CP_UTF8);
  bool allExports = false;
  std::string imageFolder;
  std::vector<std::string> files;
  bool usage = argc < 2;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--all-exports")
      allExports = true;
    else if ((arg == "--images" || arg == "-x") && i + 1 < argc)
      imageFolder = argv[++i];
    else if (arg.starts_with("--images="))
      imageFolder = arg.substr(9);
    else if (arg == "--help" || arg == "-h") {
      std::cout << "usage: pkginfo [--all-exports] [--images DIR] PACKAGE...\n";
      return 0;
    } else if (arg.starts_with('-') && arg != "-")
      usage = true;
    else
      files.push_back(arg);
  }
  if (usage || files.empty()) {
    std::cerr << "usage: pkginfo [--all-exports] [--images DIR] PACKAGE...\n";
    return 2;
  }
  int status = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i) std::cout << '\n';
    try {
      List(files[i], allExports, imageFolder);
    } catch (const std::exception& e) {
      std::cout.flush();
      std::cerr << "pkginfo: " << CodePage::TextToConsole(e.what()) << '\n';
      status = 1;
    }
  }
  return status;
}
