// Feeds any bytes to the resource directory, as a section on its own and as the section of
// a language module beside a library: what it reads, it must build again and read back the
// same, never holding more data than the section has; lookups in the module find what the
// directory listed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ElfImage.h"
#include "Resources.h"

namespace {

char Folder[] = "/tmp/fuzz-resources-XXXXXX";

// A folder of its own, removed at the end, with the library's name, and a user language
// for the module beside it.
const std::string& LibraryName() {
  static const std::string name = [] {
    if (!::mkdtemp(Folder)) std::abort();
    std::atexit([] {
      std::remove((std::string(Folder) + "/libfuzz.so.it").c_str());
      std::remove(Folder);
    });
    ::setenv("LC_ALL", "it_IT.UTF-8", 1);
    return std::string(Folder) + "/libfuzz.so";
  }();
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::string_view input(reinterpret_cast<const char*>(Data), Size);
  std::vector<Resources::TResourceData> resources;
  bool damaged = false;
  try {
    resources = Resources::ParseResourceSection(input);
  } catch (const Resources::EResourceError&) {
    damaged = true;
  }
  std::size_t total = 0;
  for (const Resources::TResourceData& r : resources) total += r.Data.size();
  if (total > Size) std::abort();
  if (!damaged) {
    std::vector<Resources::TResourceData> again = Resources::ParseResourceSection(Resources::BuildResourceBlock(resources));
    if (again.size() != resources.size()) std::abort();
    for (std::size_t i = 0; i < again.size(); ++i)
      if (!(again[i].Type == resources[i].Type) || !(again[i].Name == resources[i].Name) ||
          again[i].Language != resources[i].Language || again[i].Data != resources[i].Data)
        std::abort();
  }

  // The same bytes as a language module: refused as a whole when damaged, else looked up.
  const std::string& library = LibraryName();
  {
    // A module that could not be written (a full disk) says nothing of the reader.
    std::ofstream module(library + ".it", std::ios::binary | std::ios::trunc);
    module << FuzzElf::ImageWithSection("verr_rsrc", input);
    module.close();
    if (!module) return 0;
  }
  System::HINSTANCE module = Resources::LoadResourceModule(library);
  if ((module != 0) != (!damaged && !input.empty())) std::abort();
  if (!module) return 0;
  for (std::size_t i = 0; i < resources.size() && i < 64; ++i) {
    const Resources::TResourceData& r = resources[i];
    Resources::HRSRC found = Resources::FindResource(module, r.Name, r.Type);
    Resources::HRSRC exact = Resources::FindResourceEx(module, r.Type, r.Name, r.Language);
    if (!found || !exact || Resources::ResourceLanguage(exact) != r.Language) std::abort();
    if (Resources::SizeofResource(module, found) != Resources::LoadResource(module, found).size()) std::abort();
  }
  Resources::FindResource(module, "PACKAGEINFO", Resources::RT_RCDATA);
  Resources::FreeResourceModule(module);
  return 0;
}
