/*
 * Starts and stops modules in dependency order, and keeps a load count per package table and a
 * linked list of registered modules. PackageLoad recurses into the required tables before it runs
 * the units; PackageUnload goes back the same way once the last load is given up, so each
 * successful load needs one matching unload. The module list is separate: registering a module
 * runs none of its units.
 */
#include "System.h"

#include <dlfcn.h>

#include <map>

namespace System {

namespace {
// Per module, the loads not yet unloaded. Never freed: modules may still unload while the
// process exits and static objects go.
std::map<const TPackageInfoTable*, int>& LoadCounts() {
  static auto* counts = new std::map<const TPackageInfoTable*, int>;
  return *counts;
}

void FinalizeUnits(const TPackageInfoTable& Table, std::span<const TUnitSection> Units) noexcept {
  for (auto unit = Units.rbegin(); unit != Units.rend(); ++unit) {
    if (UnitSectionTrace) UnitSectionTrace(Table, *unit, false);
    if (!unit->Finalization) continue;
    // A finalization that fails must not keep the others from running.
    try {
      unit->Finalization();
    } catch (...) {
    }
  }
}
}  // namespace

namespace {
int CodePage = 1252;
}  // namespace

int DefaultSystemCodePage() { return CodePage; }

void SetDefaultSystemCodePage(int Value) { CodePage = Value == CP_UTF8 ? CP_UTF8 : 1252; }

TUnitSectionTrace UnitSectionTrace = nullptr;

void PackageLoad(const TPackageInfoTable& Table) {
  // The reference stays valid while nested loads insert their own entries, since a map does not
  // move its elements.
  int& count = LoadCounts()[&Table];
  if (count > 0) {
    ++count;
    return;
  }
  // Counted before the modules it requires load, so that a cycle among them cannot recurse.
  count = 1;
  // Both indexes advance only after a step succeeds, so they mark what to undo: if Units[2]
  // throws, initialized is 2 and only units 1 and 0 are finalized.
  std::size_t required = 0;
  std::size_t initialized = 0;
  try {
    for (; required < Table.Requires.size(); ++required) PackageLoad(Table.Requires[required]());
    for (; initialized < Table.Units.size(); ++initialized) {
      const TUnitSection& unit = Table.Units[initialized];
      if (UnitSectionTrace) UnitSectionTrace(Table, unit, true);
      if (unit.Initialization) unit.Initialization();
    }
  } catch (...) {
    FinalizeUnits(Table, Table.Units.first(initialized));
    while (required > 0) PackageUnload(Table.Requires[--required]());
    LoadCounts().erase(&Table);
    throw;
  }
}

void PackageUnload(const TPackageInfoTable& Table) {
  auto it = LoadCounts().find(&Table);
  if (it == LoadCounts().end()) return;
  if (--it->second > 0) return;
  // Erased before the finalizations run, so that during them PackageLoadCount gives 0 and a nested
  // unload of this module returns at once.
  LoadCounts().erase(it);
  FinalizeUnits(Table, Table.Units);
  for (std::size_t i = Table.Requires.size(); i > 0; --i) PackageUnload(Table.Requires[i - 1]());
}

int PackageLoadCount(const TPackageInfoTable& Table) {
  auto it = LoadCounts().find(&Table);
  return it == LoadCounts().end() ? 0 : it->second;
}

namespace {
TLibModule*& ModuleList() {
  static TLibModule* list = nullptr;
  return list;
}
}  // namespace

// The record must not be in the list already: registering the head again would make its Next point
// to itself, and walks would not end.
void RegisterModule(TLibModule* LibModule) {
  LibModule->Next = ModuleList();
  ModuleList() = LibModule;
}

void UnregisterModule(TLibModule* LibModule) {
  // Walks the links rather than the records, so the head is unlinked like any other; an
  // unregistered module changes nothing.
  for (TLibModule** link = &ModuleList(); *link; link = &(*link)->Next)
    if (*link == LibModule) {
      *link = LibModule->Next;
      LibModule->Next = nullptr;
      return;
    }
}

TLibModule* LibModuleList() { return ModuleList(); }

TLibModule* FindLibModule(HINSTANCE Instance) {
  for (TLibModule* m = ModuleList(); m; m = m->Next)
    if (m->Instance == Instance) return m;
  return nullptr;
}

HINSTANCE FindHInstance(const void* Address) {
  Dl_info info;
  if (!Address || !dladdr(Address, &info)) return 0;
  return reinterpret_cast<HINSTANCE>(info.dli_fbase);
}

HINSTANCE FindResourceHInstance(HINSTANCE Instance) {
  TLibModule* m = FindLibModule(Instance);
  return m && m->ResInstance ? m->ResInstance : Instance;
}

}  // namespace System
