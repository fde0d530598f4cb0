// Unit Classes: the class registry, the palette, the exception boundary of events and the form file helpers.
#include "Classes.h"

#include <algorithm>
#include <iostream>

#include "ClassesInternal.h"
#include "CodePage.h"
#include "FormData.h"

namespace Classes {

namespace {
// Never freed: modules may unload, and unregister what they brought, while the process
// exits and static objects go.
std::vector<const TypInfo::TClassInfo*>& ClassRegistry() {
  // Built on the first call, so code that registers classes while other static objects are still
  // being constructed finds the list ready.
  static auto* classes = new std::vector<const TypInfo::TClassInfo*>;
  return *classes;
}
std::vector<TPaletteEntry>& Palette() {
  static auto* palette = new std::vector<TPaletteEntry>;
  return *palette;
}
}  // namespace

// Identity is the descriptor's address: registering the same one again does nothing. The name
// lookup ignores case, so a different descriptor named "tbutton" clashes with a registered
// "TButton" and raises before the list changes.
void RegisterClass(const TypInfo::TClassInfo& AClass) {
  const TypInfo::TClassInfo* known = GetClass(AClass.ClassName);
  if (known == &AClass) return;
  if (known) throw EComponentError(SysUtils::Format("A class named %s already exists", {AClass.ClassName}));
  ClassRegistry().push_back(&AClass);
}

// A clash part way through raises and leaves the earlier classes of the list registered.
void RegisterClasses(std::initializer_list<const TypInfo::TClassInfo*> AClasses) {
  for (const TypInfo::TClassInfo* c : AClasses) RegisterClass(*c);
}

const TypInfo::TClassInfo* GetClass(std::string_view AClassName) {
  for (const TypInfo::TClassInfo* c : ClassRegistry())
    if (SysUtils::SameText(c->ClassName, AClassName)) return c;
  return nullptr;
}

const TypInfo::TClassInfo& FindClass(std::string_view AClassName) {
  const TypInfo::TClassInfo* c = GetClass(AClassName);
  if (!c) throw EClassNotFound(SysUtils::Format("Class %s not found", {AClassName}));
  return *c;
}

void RegisterComponents(std::string_view Page, std::initializer_list<const TypInfo::TClassInfo*> AClasses) {
  for (const TypInfo::TClassInfo* c : AClasses) {
    RegisterClass(*c);
    // A class keeps the page it was first placed on; registering it again under another page adds
    // nothing.
    bool placed = std::any_of(Palette().begin(), Palette().end(), [c](const TPaletteEntry& e) { return e.ComponentClass == c; });
    if (!placed) Palette().push_back({std::string(Page), c});
  }
}

const std::vector<TPaletteEntry>& RegisteredComponents() { return Palette(); }

std::vector<TPalettePage> PalettePages() {
  std::vector<TPalettePage> pages;
  for (const TPaletteEntry& e : Palette()) {
    // Page names must match exactly, case included. Entries (A, X), (B, Y), (A, Z) give A with X
    // and Z, then B with Y.
    auto page = std::find_if(pages.begin(), pages.end(), [&](const TPalettePage& p) { return p.Name == e.Page; });
    if (page == pages.end()) page = pages.insert(pages.end(), {e.Page, {}});
    page->Classes.push_back(e.ComponentClass);
  }
  return pages;
}

// ---- Modules

namespace {
bool InModule(const TypInfo::TClassInfo* AClass, System::HINSTANCE Module) {
  return System::FindHInstance(AClass) == Module;
}
}  // namespace

std::unordered_set<TComponent*>& LiveComponents() {
  static auto* components = new std::unordered_set<TComponent*>;
  return *components;
}

TComponent* FindModuleInstance(System::HINSTANCE Module) {
  // Walking up the parents also catches a component whose own class lives elsewhere but descends
  // from a class in Module.
  for (TComponent* c : LiveComponents())
    for (const TypInfo::TClassInfo* info = &c->ClassInfo(); info; info = info->Parent)
      if (InModule(info, Module)) return c;
  return nullptr;
}

// Both lists hold bare pointers to descriptors, so this has to run while the module is still
// loaded; afterwards a lookup by name would read unmapped memory.
void UnregisterModuleClasses(System::HINSTANCE Module) {
  std::erase_if(ClassRegistry(), [Module](const TypInfo::TClassInfo* c) { return InModule(c, Module); });
  std::erase_if(Palette(), [Module](const TPaletteEntry& e) { return InModule(e.ComponentClass, Module); });
}

namespace {
void ShowExceptionOnStandardError(System::TObject*) {
  try {
    // Rethrows the exception being handled to learn its type, so this may run only inside a catch
    // block; elsewhere it would end the program.
    throw;
  } catch (const std::exception& e) {
    std::cerr << CodePage::TextToConsole(e.what()) << '\n';
  } catch (...) {
    std::cerr << "Unknown exception\n";
  }
}
}  // namespace

THandleExceptionProc ApplicationHandleException = nullptr;

// The handler is called within the catch block, which lets it rethrow the current exception to
// examine it. Whatever the handler itself raises goes on to the caller.
void CallHandlingExceptions(System::TObject* Sender, const std::function<void()>& Proc) {
  try {
    Proc();
  } catch (...) {
    (ApplicationHandleException ? ApplicationHandleException : ShowExceptionOnStandardError)(Sender);
  }
}

// ---- Form files

using FormData::TFormObject;

TFormObject WriteComponentData(TComponent& Root) { return TWriter().WriteRootComponent(Root); }

void ReadComponentData(const TFormObject& Data, TComponent& Root) { TReader().ReadRootComponent(Data, Root); }

void ReadComponentFromStream(TStream& Input, TComponent& Root) {
  // The form data is read completely first, so Root is untouched if that raises.
  ReadComponentData(FormData::ReadForm(Input), Root);
}

void ReadComponentFile(std::string_view FileName, TComponent& Root) {
  TFileStream input(FileName, fmOpenRead);
  ReadComponentFromStream(input, Root);
}

void WriteComponentToStream(TComponent& Root, TStream& Output, bool AsText) {
  // Built in full before the first byte goes out, so a failure here leaves Output as it was.
  TFormObject data = WriteComponentData(Root);
  if (AsText)
    FormData::WriteText(data, Output);
  else
    FormData::WriteBinary(data, Output);
}

}  // namespace Classes
