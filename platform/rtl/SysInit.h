// The start-up part of every library module: what its entry point does when the library is
// mapped and unmapped, and the exports that make it a package. A package unit writes
//   SYSINIT_PACKAGE(Vcl40::PackageInfo)
// once. The library then enters itself in the list of loaded modules when it is mapped,
// with its resources (and its language module, when LoadResourceModule finds one), leaves
// it when it goes, and exports the package's entry points for LoadPackage:
//   Initialize           runs the unit sections through PackageLoad
//   Finalize             runs them backwards through PackageUnload
//   GetPackageInfoTable  the table of unit sections
// Mapping the library runs nothing of its units; a program that links it runs them from
// its own table (System::TInitialization), LoadPackage through Initialize.
#pragma once

#include <string_view>

#include "System.h"

namespace SysInit {

// Fills Module for the library that holds Address and registers it.
void AttachModule(System::TLibModule& Module, const void* Address, System::TPackageInfoProc Info,
                  std::string_view ResourceSection);
void DetachModule(System::TLibModule& Module);

}  // namespace SysInit

// The linker marks out the module's own resource section with these; hidden, so that each
// module finds its own.
#define SYSINIT_PACKAGE(INFO)                                                                         \
  extern "C" const char __start_verr_rsrc[] __attribute__((weak, visibility("hidden")));              \
  extern "C" const char __stop_verr_rsrc[] __attribute__((weak, visibility("hidden")));               \
  namespace {                                                                                         \
  System::TLibModule SysInitModule;                                                                   \
  __attribute__((constructor)) void SysInitAttach() {                                                 \
    SysInit::AttachModule(SysInitModule, &SysInitModule, &INFO,                                       \
                          std::string_view(__start_verr_rsrc,                                         \
                                           static_cast<std::size_t>(__stop_verr_rsrc - __start_verr_rsrc))); \
  }                                                                                                   \
  __attribute__((destructor)) void SysInitDetach() { SysInit::DetachModule(SysInitModule); }          \
  }                                                                                                   \
  extern "C" __attribute__((visibility("default"))) const System::TPackageInfoTable* GetPackageInfoTable() { \
    return &INFO();                                                                                   \
  }                                                                                                   \
  extern "C" __attribute__((visibility("default"))) void Initialize() { System::PackageLoad(INFO()); } \
  extern "C" __attribute__((visibility("default"))) void Finalize() { System::PackageUnload(INFO()); }

// The same for a program that keeps resources of its own (its forms' form files): the
// program enters itself in the list of modules, so that its classes find their resources.
// Its units run from its main (System::TInitialization); nothing is exported.
#define SYSINIT_PROGRAM(INFO)                                                                         \
  extern "C" const char __start_verr_rsrc[] __attribute__((weak, visibility("hidden")));              \
  extern "C" const char __stop_verr_rsrc[] __attribute__((weak, visibility("hidden")));               \
  namespace {                                                                                         \
  System::TLibModule SysInitModule;                                                                   \
  __attribute__((constructor)) void SysInitAttach() {                                                 \
    SysInit::AttachModule(SysInitModule, &SysInitModule, &INFO,                                       \
                          std::string_view(__start_verr_rsrc,                                         \
                                           static_cast<std::size_t>(__stop_verr_rsrc - __start_verr_rsrc))); \
  }                                                                                                   \
  __attribute__((destructor)) void SysInitDetach() { SysInit::DetachModule(SysInitModule); }          \
  }
