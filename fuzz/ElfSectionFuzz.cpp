// Feeds any bytes, as a whole library file, to the section finder and to the readers of
// what a package says of itself: each must refuse the file or read it, never reading past
// it, and no section it returns may be larger than the file.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Classes.h"
#include "ElfImage.h"
#include "Packages.h"
#include "Resources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static FuzzElf::TMemoryFile file;
  const std::string& path = file.Write(std::string_view(reinterpret_cast<const char*>(Data), Size));
  for (const char* name : {"verr_rsrc", ".dynsym", ".dynstr"}) {
    try {
      if (Resources::ReadFileSection(path, name).size() > Size) std::abort();
    } catch (const SysUtils::Exception&) {
    }
  }
  try {
    std::string section = Resources::ReadResourceSection(path);
    // What it accepts, the resource directory reads as well.
    Resources::ParseResourceSection(section);
  } catch (const SysUtils::Exception&) {
  }
  try {
    Packages::GetPackageInfo(path);
  } catch (const Packages::EPackageError&) {
  }
  return 0;
}
