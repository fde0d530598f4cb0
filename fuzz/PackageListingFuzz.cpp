// Feeds any bytes, as a resource section, to what the package lister reads out of the
// resources: the description, a line on each, and the bitmaps and icons as files. None may
// read past a resource, and no file it makes may be much larger than the section.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "PackageListing.h"
#include "Resources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::vector<Resources::TResourceData> resources;
  try {
    resources = Resources::ParseResourceSection(std::string_view(reinterpret_cast<const char*>(Data), Size));
  } catch (const Resources::EResourceError&) {
    return 0;
  }
  for (const Resources::TResourceData& r : resources) {
    if (PackageListing::FromUtf16(r.Data).size() > r.Data.size() / 2) std::abort();
    PackageListing::Describe(r);
    if (r.Type == Resources::RT_BITMAP && r.Data.size() >= 40 &&
        PackageListing::BitmapFile(r.Data).size() != 14 + r.Data.size())
      std::abort();
    if (r.Type == Resources::RT_GROUP_ICON && r.Data.size() >= 6) {
      try {
        if (PackageListing::IconFile(r, resources).size() > 6 + 16 * std::size_t{65535} + Size) std::abort();
      } catch (const SysUtils::Exception&) {
      }
    }
  }
  return 0;
}
