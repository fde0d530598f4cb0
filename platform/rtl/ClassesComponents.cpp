// Unit Classes: persistent objects and components.
#include "Classes.h"

#include <algorithm>

#include "ClassesInternal.h"

namespace Classes {

const TypInfo::TClassInfo& TPersistent::StaticClassInfo() {
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TPersistent>("TPersistent", &TObject::StaticClassInfo());
  return info;
}

void TPersistent::Assign(const TPersistent* Source) {
  if (Source) {
    Source->AssignTo(this);
    return;
  }
  throw SysUtils::EConvertError(SysUtils::Format("Cannot assign a %s to a %s", {"nil", ClassName()}));
}

void TPersistent::AssignTo(TPersistent* Dest) const {
  throw SysUtils::EConvertError(SysUtils::Format("Cannot assign a %s to a %s", {ClassName(), Dest->ClassName()}));
}

void TPersistent::DefineProperties(TFiler&) {}

const TypInfo::TClassInfo& TComponent::StaticClassInfo() {
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TComponent>("TComponent", &TPersistent::StaticClassInfo())
      .Property("Name", &TComponent::Name, &TComponent::SetName)
      .Property("Tag", &TComponent::Tag, &TComponent::SetTag).Default(0);
  return info;
}

void TComponent::DefineProperties(TFiler& Filer) {
  TPersistent::DefineProperties(Filer);
  // A control's Left and Top are published properties, which the reader finds first.
  auto low = [this] { return static_cast<std::int32_t>(static_cast<std::uint32_t>(FDesignInfo) & 0xFFFFu); };
  auto high = [this] { return static_cast<std::int32_t>(static_cast<std::uint32_t>(FDesignInfo) >> 16); };
  auto set = [this](std::int32_t Low, std::int32_t High) {
    FDesignInfo = static_cast<std::int32_t>((static_cast<std::uint32_t>(High) << 16) |
                                            (static_cast<std::uint32_t>(Low) & 0xFFFFu));
  };
  Filer.DefineProperty(
      "Left", [=](TReader& Reader) { set(Reader.ReadInteger(), high()); },
      [=](TWriter& Writer) { Writer.WriteInteger(low()); }, low() != 0);
  Filer.DefineProperty(
      "Top", [=](TReader& Reader) { set(low(), Reader.ReadInteger()); },
      [=](TWriter& Writer) { Writer.WriteInteger(high()); }, high() != 0);
}

TComponent::TComponent(TComponent* AOwner) {
  LiveComponents().insert(this);
  // A constructor that fails gives the entry back: the destructor does not run then.
  try {
    if (AOwner) AOwner->InsertComponent(this);
  } catch (...) {
    LiveComponents().erase(this);
    throw;
  }
}

namespace {
// Whether AComponent is Owner or below it in the tree of ownership.
bool IsOwnedBy(const TComponent* AComponent, const TComponent* Owner) {
  if (!Owner) return false;
  for (; AComponent; AComponent = AComponent->Owner())
    if (AComponent == Owner) return true;
  return false;
}
}  // namespace

TComponent::~TComponent() {
  Destroying();
  while (!FFreeNotifies.empty()) {
    TComponent* other = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    std::erase(other->FFreeNotifies, this);
    // What the owner hears below reaches all it owns, at any depth: those hear it there.
    if (!IsOwnedBy(other, FOwner)) other->Notification(this, opRemove);
  }
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
  LiveComponents().erase(this);
}

namespace {
bool IsValidIdent(std::string_view S) {
  if (S.empty()) return false;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!letter(S[0])) return false;
  for (char c : S)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}
}  // namespace

void TComponent::SetName(const std::string& NewName) {
  if (NewName == FName) return;
  if (!NewName.empty() && !IsValidIdent(NewName))
    throw EComponentError(SysUtils::Format("'%s' is not a valid component name", {NewName}));
  if (!NewName.empty() && FOwner) {
    TComponent* other = FOwner->FindComponent(NewName);
    if (other && other != this)
      throw EComponentError(SysUtils::Format("A component named %s already exists", {NewName}));
  }
  FName = NewName;
}

void TComponent::SetDesigning(bool Value, bool SetChildren) {
  if (Value)
    FComponentState |= csDesigning;
  else
    FComponentState &= ~csDesigning;
  if (SetChildren)
    for (TComponent* c : FComponents) c->SetDesigning(Value, true);
}

int TComponent::ComponentIndex() const {
  if (!FOwner) return -1;
  auto it = std::find(FOwner->FComponents.begin(), FOwner->FComponents.end(), this);
  return static_cast<int>(it - FOwner->FComponents.begin());
}

TComponent* TComponent::FindComponent(std::string_view AName) const {
  if (AName.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (SysUtils::SameText(c->FName, AName)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (!AComponent->FName.empty() && FindComponent(AComponent->FName))
    throw EComponentError(SysUtils::Format("A component named %s already exists", {AComponent->FName}));
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  FComponents.push_back(AComponent);
  ++FComponentsChanges;
  AComponent->FOwner = this;
  if (IsDesigning()) AComponent->SetDesigning(true);
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
  if (it == FComponents.end()) return;
  // Removed first, so that a component never hears of its own removal half destroyed.
  FComponents.erase(it);
  ++FComponentsChanges;
  AComponent->FOwner = nullptr;
  Notification(AComponent, opRemove);
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) delete FComponents.back();
}

void TComponent::Destroying() {
  if (FComponentState & csDestroying) return;
  FComponentState |= csDestroying;
  for (TComponent* c : FComponents) c->Destroying();
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) != FFreeNotifies.end()) return;
  // Both sides keep the link, so that whichever goes first tells the other.
  FFreeNotifies.push_back(AComponent);
  AComponent->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  std::erase(FFreeNotifies, AComponent);
  std::erase(AComponent->FFreeNotifies, this);
}

void TComponent::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) {
  if (Root != this) return;
  for (TComponent* c : FComponents)
    if (!c->HasParent()) Proc(c);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  // The links of a free notification stay while a component only changes owner: it goes
  // on hearing of the others' destruction wherever it is. The destructor drops them.
  // Components of one owner hear of each other through it.
  // One that a notification took away (or destroyed) on the way hears nothing; the list is
  // searched only when it has changed, so that an owner of n components hears of one in n
  // steps and frees them all in n^2, not n^3.
  std::vector<TComponent*> owned = FComponents;
  const std::uint32_t changes = FComponentsChanges;
  for (TComponent* c : owned)
    if (c != AComponent && (FComponentsChanges == changes ||
                            std::find(FComponents.begin(), FComponents.end(), c) != FComponents.end()))
      c->Notification(AComponent, Operation);
}

void TComponent::Loaded() { FComponentState &= ~csLoading; }

void TComponent::SetReading(bool Value) {
  if (Value)
    FComponentState |= csLoading | csReading;
  else
    FComponentState &= ~csReading;
}

}  // namespace Classes
