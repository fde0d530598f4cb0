/*
 * Fills in and registers a library's module record when it is mapped, and undoes this when it
 * goes, releasing the language module that AttachModule obtained.
 */
#include "SysInit.h"

#include <dlfcn.h>

#include "Resources.h"

namespace SysInit {

void AttachModule(System::TLibModule& Module, const void* Address, System::TPackageInfoProc Info,
                  std::string_view ResourceSection) {
  Dl_info info{};
  if (dladdr(Address, &info)) {
    Module.Instance = reinterpret_cast<System::HINSTANCE>(info.dli_fbase);
    Module.FileName = info.dli_fname ? info.dli_fname : "";
  }
  Module.PackageInfo = Info;
  Module.ResourceSection = ResourceSection;
  // A missing language module is no error: the module's own resources serve.
  System::HINSTANCE language = Resources::LoadResourceModule(Module.FileName);
  // ResInstance equal to Instance means that no language module was loaded; DetachModule relies on
  // this to decide whether there is one to free.
  Module.ResInstance = language ? language : Module.Instance;
  System::RegisterModule(&Module);
}

void DetachModule(System::TLibModule& Module) {
  System::UnregisterModule(&Module);
  if (Module.ResInstance != Module.Instance) Resources::FreeResourceModule(Module.ResInstance);
  Module.ResInstance = 0;
}

}  // namespace SysInit
