// Resources of modules, Windows-style: typed (RT_RCDATA, RT_BITMAP, ...), named (a name or
// an ordinal), tagged with a language, holding bytes. Read from a module in memory or from
// a library file on disk without loading it; language modules beside a library. Knows
// nothing of Qt.
//
// Where a module keeps them: the section "verr_rsrc" of its ELF file, allocated, so that
// the loaded module has it in memory (between the linker's __start_verr_rsrc and
// __stop_verr_rsrc) and the file on disk shows it in its section headers. The section is
// one or more blocks one after another (the linker joins those of several objects), each
// starting at a multiple of 8; all numbers little-endian:
//
//   offset  size  block header
//   0       4     signature "VRS1"
//   4       4     the block's size in bytes, header included, a multiple of 8
//   8       4     the number of entries, N
//   12      4     0
//   16      24*N  the entries:
//                   0  2  type ordinal      2  2  name ordinal
//                   4  2  language          6  2  0
//                   8  4  type name         12 4  name
//                   16 4  data offset       20 4  data size
//   then the names (each NUL-terminated) and the data, each datum at a multiple of 8.
//
// A type or name field is the offset, from the block's start, of an upper-case name, or 0
// when the ordinal beside it identifies the type or name instead. Data offsets count from
// the block's start too. Languages are Windows language ids: 0 neutral, 1033 US English,
// 1040 Italian, ... tools/resbuild makes a block from a resource description.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "SysUtils.h"
#include "System.h"

namespace Resources {

class EResourceError : public SysUtils::Exception {
public:
  using Exception::Exception;
};

// A resource type or name: an ordinal, or a name compared ignoring case.
struct TResourceId {
  std::uint16_t Ordinal = 0;
  std::string Name;  // empty for an ordinal

  constexpr TResourceId() = default;
  TResourceId(std::uint16_t AOrdinal) : Ordinal(AOrdinal) {}
  TResourceId(std::string_view AName) : Name(AName) {}
  TResourceId(const std::string& AName) : Name(AName) {}
  template <std::size_t N>
  TResourceId(const char (&AName)[N]) : Name(AName, N - 1) {}
  bool IsOrdinal() const { return Name.empty(); }
  // "#12" for an ordinal, as resource tools write them.
  std::string ToString() const;
  bool operator==(const TResourceId& Other) const;
};

inline const TResourceId RT_BITMAP{std::uint16_t{2}};
inline const TResourceId RT_ICON{std::uint16_t{3}};
inline const TResourceId RT_STRING{std::uint16_t{6}};
inline const TResourceId RT_RCDATA{std::uint16_t{10}};
inline const TResourceId RT_GROUP_ICON{std::uint16_t{14}};
inline const TResourceId RT_VERSION{std::uint16_t{16}};

constexpr std::uint16_t LANG_NEUTRAL = 0;

// One resource with its bytes.
struct TResourceData {
  TResourceId Type;
  TResourceId Name;
  std::uint16_t Language = LANG_NEUTRAL;
  std::string Data;
};

// A block of the format above holding the resources in their order.
std::string BuildResourceBlock(const std::vector<TResourceData>& Resources);
// Every resource of a section, in order. Damaged data raises EResourceError.
std::vector<TResourceData> ParseResourceSection(std::string_view Section);
// The bytes of the resource section of a library or program file on disk, read through
// its ELF section headers without loading it; empty for a file without one. Raises
// Classes' EFOpenError for a file that cannot be opened and EResourceError for one that is
// no ELF file or whose headers are damaged.
std::string ReadResourceSection(std::string_view FileName);
// The bytes of any section of an ELF file on disk by its name (".rodata", ".dynsym"), in
// the same way: empty when the file has no such section, or one without bytes in the file.
std::string ReadFileSection(std::string_view FileName, std::string_view Section);

// ---- Resources of loaded modules

// A resource found in a module: valid as long as the module stays loaded.
using HRSRC = const void*;

// The resource of that type and name in the module (a module's HInstance, or a language
// module from LoadResourceModule). Among several languages it takes the user's, then the
// neutral one, then US English, then the first: the lookup is by name, whatever the
// user's language. Null when the module has none of that type and name.
HRSRC FindResource(System::HINSTANCE Instance, const TResourceId& Name, const TResourceId& Type);
// Only the resource of exactly that language.
HRSRC FindResourceEx(System::HINSTANCE Instance, const TResourceId& Type, const TResourceId& Name,
                     std::uint16_t Language);
std::string_view LoadResource(System::HINSTANCE Instance, HRSRC ResInfo);
std::uint32_t SizeofResource(System::HINSTANCE Instance, HRSRC ResInfo);
// The language of a resource that FindResource found.
std::uint16_t ResourceLanguage(HRSRC ResInfo);

// The language module of a library (read as data only, never run): beside ModuleName, the
// file named ModuleName and the user's locale (LC_ALL, LC_MESSAGES or LANG without its code
// set: "libfoo.so.it_IT"), or else its language alone ("libfoo.so.it"). A locale name with
// anything but letters, digits, "_" and "-" is ignored. Returns 0 when there is none; the
// caller frees what it returns with FreeResourceModule.
System::HINSTANCE LoadResourceModule(std::string_view ModuleName);
void FreeResourceModule(System::HINSTANCE ResModule);
// The Windows language id of the user's locale (1040 for it_IT), 0 when unknown.
std::uint16_t UserLanguage();

}  // namespace Resources
