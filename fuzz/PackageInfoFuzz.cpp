// Feeds any bytes to the package information reader, on its own and as the PACKAGEINFO
// resource of a library file: what it reads, it must build again to the same bytes (less
// what follows the end), and the file is refused exactly when the resource is, or when it
// says it is no package module.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ElfImage.h"
#include "Packages.h"
#include "Resources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::string input(reinterpret_cast<const char*>(Data), Size);
  Packages::TPackageInfo info;
  bool read = true;
  try {
    info = Packages::ParsePackageInfo(input);
  } catch (const Packages::EPackageError&) {
    read = false;
  }
  if (read) {
    std::string built = Packages::BuildPackageInfo(info);
    if (built.size() > Size || input.compare(0, built.size(), built) != 0) std::abort();
    if (!(Packages::ParsePackageInfo(built) == info)) std::abort();
  }

  static FuzzElf::TMemoryFile file;
  std::string block = Resources::BuildResourceBlock(
      {{Resources::RT_RCDATA, Resources::TResourceId("PACKAGEINFO"), Resources::LANG_NEUTRAL, input}});
  const std::string& path = file.Write(FuzzElf::ImageWithSection("verr_rsrc", block));
  bool loaded = true;
  Packages::TPackageInfo fromFile;
  try {
    fromFile = Packages::GetPackageInfo(path);
  } catch (const Packages::EPackageError&) {
    loaded = false;
  }
  if (loaded != (read && (info.Flags & Packages::pfPackageModule))) std::abort();
  if (loaded && !(fromFile == info)) std::abort();
  return 0;
}
