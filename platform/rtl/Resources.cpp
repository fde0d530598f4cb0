/*
 * Builds and parses resource blocks, fetches a section from an ELF file, and looks resources up in
 * loaded modules. Reading entries goes through ForEachEntry, which checks a block's bounds and
 * hands out views into the section's own bytes; an HRSRC is the address of an entry in those
 * bytes, so it dies with them. Lookups get their bytes from SectionOf: a registered library's
 * section, or one that LoadResourceModule read from disk and keeps in a process-wide map until
 * FreeResourceModule. The user's locale picks both the language file to load and the language
 * FindResource prefers.
 */
#include "Resources.h"

#include <elf.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "Classes.h"

namespace Resources {

namespace {

constexpr char Signature[4] = {'V', 'R', 'S', '1'};
constexpr std::size_t HeaderSize = 16;
constexpr std::size_t EntrySize = 24;
constexpr char SectionName[] = "verr_rsrc";

using SysUtils::GetLE16;
using SysUtils::GetLE32;
using SysUtils::GetLE64;

// Overwrites bytes already in the string rather than appending, so S must reach at least At + 2.
// BuildResourceBlock uses this to fill in fields it first reserved as zeros.
void Put16(std::string& S, std::size_t At, std::uint32_t V) {
  S[At] = static_cast<char>(V & 0xFF);
  S[At + 1] = static_cast<char>((V >> 8) & 0xFF);
}
void Put32(std::string& S, std::size_t At, std::uint32_t V) {
  Put16(S, At, V & 0xFFFF);
  Put16(S, At + 2, V >> 16);
}
// Rounds up to a multiple of 8: 13 gives 16, and 16 stays 16.
std::size_t Align8(std::size_t N) { return (N + 7) & ~std::size_t{7}; }

[[noreturn]] void Damaged() { throw EResourceError("Damaged resource data"); }

char UpperAscii(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; }

// Only a to z are folded, so the result does not depend on the locale; bytes of 128 and above must
// match exactly.
bool SameName(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i)
    if (UpperAscii(A[i]) != UpperAscii(B[i])) return false;
  return true;
}

// One entry of a block, read in place.
struct TEntryView {
  std::uint16_t TypeOrdinal;
  std::uint16_t NameOrdinal;
  std::uint16_t Language;
  std::string_view TypeName;
  std::string_view Name;
  std::string_view Data;
  const char* Entry;  // what an HRSRC points at

  // An ordinal matches only an entry without a name text. An entry that has a name is found by
  // that name alone, whatever its ordinal field holds.
  bool Is(const TResourceId& AType, const TResourceId& AName) const {
    auto matches = [](std::uint16_t Ordinal, std::string_view Text, const TResourceId& Id) {
      return Id.IsOrdinal() ? Text.empty() && Ordinal == Id.Ordinal : SameName(Text, Id.Name);
    };
    return matches(TypeOrdinal, TypeName, AType) && matches(NameOrdinal, Name, AName);
  }
};

// The NUL-terminated name at Offset of the block; empty for offset 0.
std::string_view NameAt(std::string_view Block, std::uint32_t Offset) {
  // Offset 0 is the block's signature and can never be a name, so it is free to mean "identified
  // by the ordinal".
  if (Offset == 0) return {};
  if (Offset >= Block.size()) Damaged();
  std::size_t end = Block.find('\0', Offset);
  // An empty name is refused as well as an unterminated one: to Is and IdOf an empty text means an
  // ordinal.
  if (end == std::string_view::npos || end == Offset) Damaged();
  return Block.substr(Offset, end - Offset);
}

// Calls Visit for each entry of each block of the section until it returns true.
template <class F>
bool ForEachEntry(std::string_view Section, F Visit) {
  std::size_t at = 0;
  while (at < Section.size()) {
    // The linker pads between the blocks of several objects with zeros.
    if (Section[at] == 0) {
      // A block starts at a multiple of 8 and its first byte is 'V', so a zero here is padding.
      // From 40 this goes straight to 48.
      at = Align8(at + 1);
      continue;
    }
    if (Section.size() - at < HeaderSize || std::memcmp(Section.data() + at, Signature, 4) != 0) Damaged();
    std::uint32_t size = GetLE32(Section, at + 4);
    std::uint32_t count = GetLE32(Section, at + 8);
    // The room for entries is divided rather than the count multiplied, so a huge count cannot
    // overflow. A block of 64 bytes has room for (64 - 16) / 24 = 2 entries.
    if (size < HeaderSize || size > Section.size() - at || (size - HeaderSize) / EntrySize < count) Damaged();
    std::string_view block = Section.substr(at, size);
    // The data of a block lie apart from each other: together they fit in it. Entries that
    // all name the whole block would make whoever copies them out hold its size squared.
    std::size_t allData = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      // A view into the section itself, not a copy: its address becomes the HRSRC by which
      // WithEntry finds the entry again.
      std::string_view e = block.substr(HeaderSize + i * EntrySize, EntrySize);
      std::uint32_t offset = GetLE32(e, 16);
      std::uint32_t length = GetLE32(e, 20);
      // The length is compared with what remains after the offset, because the sum of two 32-bit
      // numbers could wrap. Empty data at the very end of the block passes.
      if (offset > block.size() || length > block.size() - offset) Damaged();
      allData += length;
      if (allData > block.size()) Damaged();
      TEntryView entry{GetLE16(e, 0), GetLE16(e, 2), GetLE16(e, 4), NameAt(block, GetLE32(e, 8)),
                       NameAt(block, GetLE32(e, 12)), block.substr(offset, length), e.data()};
      // Stopping here leaves the later entries and blocks unchecked, so a successful lookup says
      // nothing about the rest of the section.
      if (Visit(entry)) return true;
    }
    at += Align8(size);
  }
  return false;
}

TResourceId IdOf(std::uint16_t Ordinal, std::string_view Name) {
  return Name.empty() ? TResourceId(Ordinal) : TResourceId(Name);
}

}  // namespace

std::string TResourceId::ToString() const { return IsOrdinal() ? "#" + std::to_string(Ordinal) : Name; }

bool TResourceId::operator==(const TResourceId& Other) const {
  return IsOrdinal() ? Other.IsOrdinal() && Ordinal == Other.Ordinal : SameName(Name, Other.Name);
}

// Works in passes over one growing string: header and entry table first, as zeros, then the names,
// then the data, and the total size last. With two resources the table ends at 16 + 2 * 24 = 64,
// where the first name goes. Positions are kept as offsets because appending may move the string's
// bytes.
std::string BuildResourceBlock(const std::vector<TResourceData>& Resources) {
  std::string block(HeaderSize + EntrySize * Resources.size(), '\0');
  std::memcpy(block.data(), Signature, 4);
  Put32(block, 8, static_cast<std::uint32_t>(Resources.size()));
  // Appends the name and returns where it starts, which is never 0 because the header comes first.
  // A name used twice is stored twice.
  auto addName = [&](const TResourceId& Id) -> std::uint32_t {
    if (Id.IsOrdinal()) return 0;
    std::uint32_t offset = static_cast<std::uint32_t>(block.size());
    for (char c : Id.Name) block += UpperAscii(c);
    block += '\0';
    return offset;
  };
  for (std::size_t i = 0; i < Resources.size(); ++i) {
    const TResourceData& r = Resources[i];
    std::size_t e = HeaderSize + i * EntrySize;
    Put16(block, e, r.Type.Ordinal);
    Put16(block, e + 2, r.Name.Ordinal);
    Put16(block, e + 4, r.Language);
    Put32(block, e + 8, addName(r.Type));
    Put32(block, e + 12, addName(r.Name));
  }
  for (std::size_t i = 0; i < Resources.size(); ++i) {
    // Pads before each datum, so that it starts at a multiple of 8: after names ending at 77 the
    // data begin at 80.
    block.resize(Align8(block.size()), '\0');
    std::size_t e = HeaderSize + i * EntrySize;
    Put32(block, e + 16, static_cast<std::uint32_t>(block.size()));
    Put32(block, e + 20, static_cast<std::uint32_t>(Resources[i].Data.size()));
    block += Resources[i].Data;
  }
  block.resize(Align8(block.size()), '\0');
  // Checked once, at the end: an offset, length or count that the casts above cut short can only
  // occur in a block over this limit, which is thrown away here.
  if (block.size() > UINT32_MAX) throw EResourceError("Resources too large");
  Put32(block, 4, static_cast<std::uint32_t>(block.size()));
  return block;
}

// Copies names and data out of the section, so the result outlives it. The visitor returns false
// to reach the last entry; duplicates are kept.
std::vector<TResourceData> ParseResourceSection(std::string_view Section) {
  std::vector<TResourceData> resources;
  ForEachEntry(Section, [&](const TEntryView& e) {
    resources.push_back({IdOf(e.TypeOrdinal, e.TypeName), IdOf(e.NameOrdinal, e.Name), e.Language, std::string(e.Data)});
    return false;
  });
  return resources;
}

std::string ReadFileSection(std::string_view FileName, std::string_view Section) {
  Classes::TFileStream file(FileName, Classes::fmOpenRead);
  std::int64_t fileSize = file.Size();
  auto notElf = [&]() -> EResourceError {
    return EResourceError(SysUtils::Format("%s is no library or program file (ELF)", {FileName}));
  };
  // The range is compared with the file's size before the string is allocated, so a damaged header
  // cannot ask for more memory than the file has bytes.
  auto readAt = [&](std::uint64_t Offset, std::uint64_t Count) {
    if (Offset > static_cast<std::uint64_t>(fileSize) || Count > static_cast<std::uint64_t>(fileSize) - Offset)
      throw notElf();
    std::string bytes(static_cast<std::size_t>(Count), '\0');
    file.SetPosition(static_cast<std::int64_t>(Offset));
    file.ReadBuffer(bytes.data(), static_cast<std::int64_t>(Count));
    return bytes;
  };
  if (fileSize < EI_NIDENT) throw notElf();
  std::string ident = readAt(0, EI_NIDENT);
  // Only little-endian files are taken, since the fields below are read with GetLE16, GetLE32 and
  // GetLE64.
  if (std::memcmp(ident.data(), ELFMAG, SELFMAG) != 0 || ident[EI_DATA] != ELFDATA2LSB ||
      (ident[EI_CLASS] != ELFCLASS64 && ident[EI_CLASS] != ELFCLASS32))
    throw notElf();
  bool wide = ident[EI_CLASS] == ELFCLASS64;
  std::string header = readAt(0, wide ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr));
  // The fields are picked by their offsets in the 64-bit or 32-bit ELF header, so files of either
  // class can be read whatever this program was built as.
  std::uint64_t shoff = wide ? GetLE64(header, 0x28) : GetLE32(header, 0x20);
  std::uint16_t shentsize = GetLE16(header, wide ? 0x3A : 0x2E);
  std::uint16_t shnum = GetLE16(header, wide ? 0x3C : 0x30);
  std::uint16_t shstrndx = GetLE16(header, wide ? 0x3E : 0x32);
  if (shoff == 0 || shnum == 0) return {};
  if (shentsize < (wide ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr)) || shstrndx >= shnum) throw notElf();
  // Multiplied in 64 bits: 65535 * 65535 would not fit in an int. The table is stepped by the
  // file's own entry size, which may be larger than the structure.
  std::string sections = readAt(shoff, std::uint64_t{shentsize} * shnum);
  struct TSection {
    std::uint32_t Name, Type;
    std::uint64_t Offset, Size;
  };
  auto sectionAt = [&](std::size_t I) {
    std::string_view s = std::string_view(sections).substr(I * shentsize, shentsize);
    return wide ? TSection{GetLE32(s, 0), GetLE32(s, 4), GetLE64(s, 0x18), GetLE64(s, 0x20)}
                : TSection{GetLE32(s, 0), GetLE32(s, 4), GetLE32(s, 0x10), GetLE32(s, 0x14)};
  };
  // The section names are not in the headers themselves: each header holds an offset into the
  // string table that shstrndx selects.
  TSection names = sectionAt(shstrndx);
  std::string nameTable = readAt(names.Offset, names.Size);
  for (std::size_t i = 0; i < shnum; ++i) {
    TSection s = sectionAt(i);
    if (s.Name >= nameTable.size()) throw notElf();
    // The length is bounded by the end of the table, so a last name without its NUL does not read
    // past it.
    std::string_view name(nameTable.c_str() + s.Name, strnlen(nameTable.c_str() + s.Name, nameTable.size() - s.Name));
    if (name != Section) continue;
    // Such a section occupies memory only; its size describes no bytes in the file.
    if (s.Type == SHT_NOBITS) return {};
    return readAt(s.Offset, s.Size);
  }
  return {};
}

std::string ReadResourceSection(std::string_view FileName) {
  std::string section = ReadFileSection(FileName, SectionName);
  ForEachEntry(section, [](const TEntryView&) { return false; });  // refuse damaged data here rather than at each lookup
  return section;
}

// ---- Resources of loaded modules

namespace {

// The language modules that LoadResourceModule read, by handle: the handle is the address
// of the section's bytes, which stay where they are until FreeResourceModule.
std::map<System::HINSTANCE, std::unique_ptr<std::string>>& ResourceModules() {
  // Never deleted, so the map still exists for code that runs while static objects are destroyed
  // at exit.
  static auto* modules = new std::map<System::HINSTANCE, std::unique_ptr<std::string>>;
  return *modules;
}

// An unknown handle gives an empty section, in which every lookup simply finds nothing.
std::string_view SectionOf(System::HINSTANCE Instance) {
  if (System::TLibModule* m = System::FindLibModule(Instance)) return m->ResourceSection;
  auto it = ResourceModules().find(Instance);
  return it == ResourceModules().end() ? std::string_view() : std::string_view(*it->second);
}

// The entry that ResInfo points at, found again in the module's section.
template <class F>
bool WithEntry(System::HINSTANCE Instance, HRSRC ResInfo, F Use) {
  // Entries are matched by address, so an HRSRC from another module finds nothing and Use is not
  // called.
  if (!ResInfo) return false;
  return ForEachEntry(SectionOf(Instance), [&](const TEntryView& e) {
    if (e.Entry != ResInfo) return false;
    Use(e);
    return true;
  });
}

// The first of the three variables that is set and not empty decides. "it_IT.UTF-8" becomes
// "it_IT" and "de_DE@euro" becomes "de_DE"; an empty result means no usable locale.
std::string UserLocale() {
  const char* value = nullptr;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if ((value = std::getenv(name)) && *value) break;
  std::string locale = value ? value : "";
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale == "C" || locale == "POSIX") return {};
  // LoadResourceModule puts the result into a file name, so a slash or a dot must not get through.
  for (char c : locale)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return {};
  return locale;
}

}  // namespace

HRSRC FindResource(System::HINSTANCE Instance, const TResourceId& Name, const TResourceId& Type) {
  std::uint16_t user = UserLanguage();
  HRSRC best = nullptr;
  int bestRank = 0;
  ForEachEntry(SectionOf(Instance), [&](const TEntryView& e) {
    if (!e.Is(Type, Name)) return false;
    // For an Italian user, 1040 ranks 4, neutral 3, 1033 2 and anything else 1. With an unknown
    // user language nothing ranks 4.
    int rank = e.Language == user && user != LANG_NEUTRAL ? 4 : e.Language == LANG_NEUTRAL ? 3 : e.Language == 1033 ? 2 : 1;
    // Strictly greater, so the first of several entries of equal rank wins.
    if (rank > bestRank) {
      best = e.Entry;
      bestRank = rank;
    }
    return rank == 4;
  });
  return best;
}

// Takes the type before the name, the reverse of FindResource; both are TResourceId, so the
// compiler does not notice a swap.
HRSRC FindResourceEx(System::HINSTANCE Instance, const TResourceId& Type, const TResourceId& Name,
                     std::uint16_t Language) {
  HRSRC found = nullptr;
  ForEachEntry(SectionOf(Instance), [&](const TEntryView& e) {
    if (!e.Is(Type, Name) || e.Language != Language) return false;
    found = e.Entry;
    return true;
  });
  return found;
}

// Returns a view into the module's bytes, valid no longer than they are. It is empty both for a
// resource without data and for one not found.
std::string_view LoadResource(System::HINSTANCE Instance, HRSRC ResInfo) {
  std::string_view data;
  WithEntry(Instance, ResInfo, [&](const TEntryView& e) { data = e.Data; });
  return data;
}

std::uint32_t SizeofResource(System::HINSTANCE Instance, HRSRC ResInfo) {
  return static_cast<std::uint32_t>(LoadResource(Instance, ResInfo).size());
}

// Reads the entry directly, without its module, so ResInfo must be null or point at an entry still
// in memory. Null gives 0, the same as a neutral resource.
std::uint16_t ResourceLanguage(HRSRC ResInfo) {
  return ResInfo ? GetLE16(std::string_view(static_cast<const char*>(ResInfo), EntrySize), 4) : 0;
}

System::HINSTANCE LoadResourceModule(std::string_view ModuleName) {
  std::string locale = UserLocale();
  if (locale.empty() || ModuleName.empty()) return 0;
  std::vector<std::string> candidates{std::string(ModuleName) + "." + locale};
  // The language alone is tried second, so a file for the exact country wins; a locale such as
  // "it" has just one candidate.
  if (std::size_t bar = locale.find_first_of("_-"); bar != std::string::npos)
    candidates.push_back(std::string(ModuleName) + "." + locale.substr(0, bar));
  for (const std::string& candidate : candidates) {
    if (!SysUtils::FileExists(candidate)) continue;
    // A damaged language module is no reason to fail the library: its own resources serve.
    try {
      auto section = std::make_unique<std::string>(ReadResourceSection(candidate));
      if (section->empty()) continue;
      // The bytes stay put when the pointer moves into the map, because the string object itself
      // does not move. Each successful call reads its own copy and needs its own
      // FreeResourceModule.
      auto handle = reinterpret_cast<System::HINSTANCE>(section->data());
      ResourceModules().emplace(handle, std::move(section));
      return handle;
    } catch (const SysUtils::Exception&) {
    }
  }
  return 0;
}

// Frees the section's bytes, ending every HRSRC and view taken from it. An unknown handle or 0
// does nothing.
void FreeResourceModule(System::HINSTANCE ResModule) { ResourceModules().erase(ResModule); }

std::uint16_t UserLanguage() {
  // The primary languages of the locales most often met, with their usual country.
  struct TLanguage {
    const char* Prefix;
    std::uint16_t Id;
  };
  // The first matching prefix wins, so "en_GB", "pt_BR" and "zh_TW" must stand before "en", "pt"
  // and "zh". "de_AT" matches "de" and gives 1031.
  static constexpr TLanguage languages[] = {
      {"en_GB", 2057}, {"en", 1033}, {"de", 1031}, {"fr", 1036}, {"it", 1040}, {"es", 3082}, {"pt_BR", 1046},
      {"pt", 2070},    {"nl", 1043}, {"sv", 1053}, {"da", 1030}, {"fi", 1035}, {"nb", 1044}, {"pl", 1045},
      {"cs", 1029},    {"hu", 1038}, {"ru", 1049}, {"ja", 1041}, {"zh_TW", 1028}, {"zh", 2052}, {"ko", 1042},
  };
  std::string locale = UserLocale();
  for (const TLanguage& l : languages)
    if (locale.starts_with(l.Prefix)) return l.Id;
  return LANG_NEUTRAL;
}

}  // namespace Resources
