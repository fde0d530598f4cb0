/*
 * Answers lookups in the published tables: enumeration names, ancestry, properties and methods.
 * TObject's members start from the virtual ClassInfo, so they search from the object's actual
 * class upwards.
 */
#include "TypInfo.h"

#include "SysUtils.h"

namespace TypInfo {

int TEnumInfo::ValueOf(std::string_view Ident) const {
  for (std::size_t i = 0; i < Names.size(); ++i)
    if (SysUtils::SameText(Names[i], Ident)) return static_cast<int>(i);
  return -1;
}

bool TClassInfo::InheritsFrom(const TClassInfo& Ancestor) const {
  // Compares addresses, not names, so each class must have one table; a class counts as inheriting
  // from itself.
  for (const TClassInfo* c = this; c; c = c->Parent)
    if (c == &Ancestor) return true;
  return false;
}

const TPropInfo* TClassInfo::FindProperty(std::string_view Name) const {
  // No walk through the parents is needed: TPublish starts each table with a copy of the parent's
  // properties. Methods are not copied, which is why FindMethod climbs.
  for (const TPropInfo& p : Properties)
    if (SysUtils::SameText(p.Name, Name)) return &p;
  return nullptr;
}

const TMethodEntry* TClassInfo::FindMethod(std::string_view Name) const {
  // The nearest class is searched first, so a method published again under the same name hides the
  // ancestor's.
  for (const TClassInfo* c = this; c; c = c->Parent)
    for (const TMethodEntry& m : c->Methods)
      if (SysUtils::SameText(m.Name, Name)) return &m;
  return nullptr;
}

const TMethodEntry* TClassInfo::FindMethod(System::TMethodCode Code) const {
  for (const TClassInfo* c = this; c; c = c->Parent)
    for (const TMethodEntry& m : c->Methods)
      if (m.Code == Code) return &m;
  return nullptr;
}

}  // namespace TypInfo

namespace System {

const TypInfo::TClassInfo& TObject::StaticClassInfo() {
  // The null parent ends every walk up the ancestors.
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TObject>("TObject", nullptr);
  return info;
}

const std::string& TObject::ClassName() const { return ClassInfo().ClassName; }

bool TObject::InheritsFrom(const TypInfo::TClassInfo& Ancestor) const {
  return ClassInfo().InheritsFrom(Ancestor);
}

TMethodCode TObject::MethodAddress(std::string_view Name) const {
  const TypInfo::TMethodEntry* m = ClassInfo().FindMethod(Name);
  return m ? m->Code : nullptr;
}

std::string TObject::MethodName(TMethodCode Code) const {
  const TypInfo::TMethodEntry* m = Code ? ClassInfo().FindMethod(Code) : nullptr;
  return m ? m->Name : std::string();
}

}  // namespace System
