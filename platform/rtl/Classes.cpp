#include "Classes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>

#include "FormData.h"

namespace Classes {

// errno is cleared first, so that what it holds afterwards is the reason of this transfer.
void TStream::ReadBuffer(void* Buffer, std::int64_t Count) {
  errno = 0;
  if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError(errno);
}

void TStream::WriteBuffer(const void* Buffer, std::int64_t Count) {
  errno = 0;
  if (Count != 0 && Write(Buffer, Count) != Count) throw EWriteError(errno);
}

std::int64_t TStream::Size() {
  std::int64_t position = Seek(0, soCurrent);
  std::int64_t size = Seek(0, soEnd);
  Seek(position, soBeginning);
  return size;
}

std::int64_t TStream::CopyFrom(TStream& Source, std::int64_t Count) {
  char block[65536];
  std::int64_t copied = 0;
  bool all = Count == 0;
  while (all || copied < Count) {
    std::int64_t want = all ? static_cast<std::int64_t>(sizeof block)
                            : std::min<std::int64_t>(sizeof block, Count - copied);
    std::int64_t got = Source.Read(block, want);
    if (!all && got != want) throw EReadError();
    WriteBuffer(block, got);
    copied += got;
    if (got < want) break;
  }
  return copied;
}

std::int64_t THandleStream::Read(void* Buffer, std::int64_t Count) {
  // Pipes and terminals deliver data in pieces: only the end of the data may cut a read short.
  char* target = static_cast<char*>(Buffer);
  std::int64_t done = 0;
  while (done < Count) {
    ssize_t got = ::read(FHandle, target + done, static_cast<std::size_t>(Count - done));
    if (got < 0 && errno == EINTR) continue;
    // A failing device is not the end of its data: a short read would pass for one.
    if (got < 0) throw EReadError(errno);
    if (got == 0) break;
    done += got;
  }
  return done;
}

std::int64_t THandleStream::Write(const void* Buffer, std::int64_t Count) {
  const char* source = static_cast<const char*>(Buffer);
  std::int64_t done = 0;
  while (done < Count) {
    ssize_t put = ::write(FHandle, source + done, static_cast<std::size_t>(Count - done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += put;
  }
  return done;
}

std::int64_t THandleStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  int whence = Origin == soBeginning ? SEEK_SET : (Origin == soCurrent ? SEEK_CUR : SEEK_END);
  return ::lseek(FHandle, Offset, whence);
}

namespace {
int OpenFile(const std::string& FileName, unsigned Mode) {
  int flags = O_CLOEXEC;
  if (Mode == fmCreate)
    flags |= O_RDWR | O_CREAT | O_TRUNC;
  else if ((Mode & 3) == fmOpenWrite)
    flags |= O_WRONLY;
  else if ((Mode & 3) == fmOpenReadWrite)
    flags |= O_RDWR;
  else
    flags |= O_RDONLY;
  int handle;
  do handle = ::open(FileName.c_str(), flags, 0666);
  while (handle < 0 && errno == EINTR);
  return handle;
}
}  // namespace

TFileStream::TFileStream(std::string_view AFileName, unsigned Mode)
    : THandleStream(-1), FFileName(AFileName) {
  FHandle = OpenFile(FFileName, Mode);
  if (FHandle < 0) {
    int error = errno;
    if (Mode == fmCreate) throw EFCreateError(SysUtils::Format("Cannot create file %s", {FFileName}), error);
    throw EFOpenError(SysUtils::Format("Cannot open file %s", {FFileName}), error);
  }
}

TFileStream::~TFileStream() { ::close(FHandle); }

std::int64_t TMemoryStream::Read(void* Buffer, std::int64_t Count) {
  std::int64_t available = Size() - FPosition;
  if (Count <= 0 || available <= 0) return 0;
  std::int64_t n = std::min(Count, available);
  std::memcpy(Buffer, FData.data() + FPosition, static_cast<std::size_t>(n));
  FPosition += n;
  return n;
}

std::int64_t TMemoryStream::Write(const void* Buffer, std::int64_t Count) {
  if (Count <= 0 || FPosition < 0) return 0;
  std::int64_t end = FPosition + Count;
  if (end > Size()) FData.resize(static_cast<std::size_t>(end));
  std::memcpy(FData.data() + FPosition, Buffer, static_cast<std::size_t>(Count));
  FPosition = end;
  return Count;
}

std::int64_t TMemoryStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  std::int64_t base = Origin == soBeginning ? 0 : (Origin == soCurrent ? FPosition : Size());
  std::int64_t target = base + Offset;
  if (target < 0) return -1;
  FPosition = target;
  return FPosition;
}

void TMemoryStream::SetSize(std::int64_t NewSize) {
  FData.resize(static_cast<std::size_t>(std::max<std::int64_t>(NewSize, 0)));
  if (FPosition > Size()) FPosition = Size();
}

void TMemoryStream::Clear() {
  FData.clear();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Source) {
  Clear();
  CopyFrom(Source, 0);
  FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream& Destination) const {
  Destination.WriteBuffer(FData);
}

namespace {
void CheckListIndex(int Index, int Limit) {
  if (Index < 0 || Index >= Limit)
    throw EStringListError(SysUtils::Format("List index out of bounds (%d)", {Index}));
}
}  // namespace

const std::string& TStringList::operator[](int Index) const {
  CheckListIndex(Index, Count());
  return FStrings[static_cast<std::size_t>(Index)];
}

int TStringList::Add(std::string S) {
  FStrings.push_back(std::move(S));
  return Count() - 1;
}

void TStringList::Insert(int Index, std::string S) {
  CheckListIndex(Index, Count() + 1);
  FStrings.insert(FStrings.begin() + Index, std::move(S));
}

void TStringList::Delete(int Index) {
  CheckListIndex(Index, Count());
  FStrings.erase(FStrings.begin() + Index);
}

int TStringList::IndexOf(std::string_view S) const {
  for (std::size_t i = 0; i < FStrings.size(); ++i)
    if (SysUtils::AnsiCompareText(FStrings[i], S) == 0) return static_cast<int>(i);
  return -1;
}

std::string TStringList::Text() const {
  std::string text;
  for (const std::string& s : FStrings) {
    text += s;
    text += "\r\n";
  }
  return text;
}

// ---- Persistent objects and components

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

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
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
  FComponentState |= csDestroying;
  while (!FFreeNotifies.empty()) {
    TComponent* other = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    std::erase(other->FFreeNotifies, this);
    // What the owner hears below reaches all it owns, at any depth: those hear it there.
    if (!IsOwnedBy(other, FOwner)) other->Notification(this, opRemove);
  }
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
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
  AComponent->FOwner = this;
  if (IsDesigning()) AComponent->SetDesigning(true);
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
  if (it == FComponents.end()) return;
  // Removed first, so that a component never hears of its own removal half destroyed.
  FComponents.erase(it);
  AComponent->FOwner = nullptr;
  Notification(AComponent, opRemove);
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) delete FComponents.back();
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
  std::vector<TComponent*> owned = FComponents;
  for (TComponent* c : owned)
    if (c != AComponent && std::find(FComponents.begin(), FComponents.end(), c) != FComponents.end())
      c->Notification(AComponent, Operation);
}

void TComponent::Loaded() { FComponentState &= ~csLoading; }

void TComponent::SetReading(bool Value) {
  if (Value)
    FComponentState |= csLoading | csReading;
  else
    FComponentState &= ~csReading;
}

// ---- Class registry

namespace {
std::vector<const TypInfo::TClassInfo*>& ClassRegistry() {
  static std::vector<const TypInfo::TClassInfo*> classes;
  return classes;
}
std::vector<TPaletteEntry>& Palette() {
  static std::vector<TPaletteEntry> palette;
  return palette;
}
}  // namespace

void RegisterClass(const TypInfo::TClassInfo& AClass) {
  const TypInfo::TClassInfo* known = GetClass(AClass.ClassName);
  if (known == &AClass) return;
  if (known) throw EComponentError(SysUtils::Format("A class named %s already exists", {AClass.ClassName}));
  ClassRegistry().push_back(&AClass);
}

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
    Palette().push_back({std::string(Page), c});
  }
}

const std::vector<TPaletteEntry>& RegisteredComponents() { return Palette(); }

namespace {
void ShowExceptionOnStandardError(System::TObject*) {
  try {
    throw;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
  } catch (...) {
    std::cerr << "Unknown exception\n";
  }
}
}  // namespace

THandleExceptionProc ApplicationHandleException = nullptr;

void CallHandlingExceptions(System::TObject* Sender, const std::function<void()>& Proc) {
  try {
    Proc();
  } catch (...) {
    (ApplicationHandleException ? ApplicationHandleException : ShowExceptionOnStandardError)(Sender);
  }
}

// ---- Reading form data

using FormData::TFormObject;
using FormData::TFormValue;

namespace {
[[noreturn]] void InvalidPropertyValue() { throw EReadError("Invalid property value"); }

bool OrdinalOf(const TFormValue& Value, std::int64_t& Result) {
  switch (Value.Type) {
    case FormData::vaInt8:
    case FormData::vaInt16:
    case FormData::vaInt32:
    case FormData::vaInt64:
      Result = Value.Integer;
      return true;
    case FormData::vaFalse:
      Result = 0;
      return true;
    case FormData::vaTrue:
      Result = 1;
      return true;
    default:
      return false;
  }
}

bool TextOf(const TFormValue& Value, std::string& Result) {
  switch (Value.Type) {
    case FormData::vaString:
    case FormData::vaLString:
    case FormData::vaUTF8String:
      Result = Value.Bytes;
      return true;
    case FormData::vaWString:
      // Byte strings keep code units up to 255; wider ones have no byte of their own.
      Result.clear();
      for (char16_t c : Value.Wide) Result += c <= 0xFF ? static_cast<char>(c) : '?';
      return true;
    default:
      return false;
  }
}

bool NameOf(const TFormValue& Value, std::string& Result) {
  if (Value.Type == FormData::vaIdent) {
    Result = Value.Bytes;
    return true;
  }
  return TextOf(Value, Result);
}
}  // namespace

struct TReader::TFixup {
  TComponent* Component;
  TPersistent* Instance;
  const TypInfo::TPropInfo* Prop;
  std::string Path;
  std::string Target;
};

TReader::TReader() = default;
TReader::~TReader() = default;

void TReader::ReadRootComponent(const TFormObject& Data, TComponent& ARoot) {
  FRoot = &ARoot;
  FLoaded.clear();
  FFixups.clear();
  ARoot.SetReading(true);
  FLoaded.push_back(&ARoot);
  try {
    if (!Data.Name.empty()) ARoot.SetName(Data.Name);
    for (const FormData::TFormProperty& p : Data.Properties) ReadProperty(ARoot, ARoot, p.Name, p.Value);
    for (const TFormObject& child : Data.Children) ReadComponent(child, &ARoot);
    for (const TFixup& f : FFixups) {
      TComponent* target = SysUtils::SameText(f.Target, ARoot.Name()) ? &ARoot : ARoot.FindComponent(f.Target);
      if (!target)
        throw EReadError(SysUtils::Format("Error reading %s.%s: Component %s not found",
                                          {f.Component->Name(), f.Path, f.Target}));
      if (!target->InheritsFrom(f.Prop->PropClass()))
        throw EReadError(SysUtils::Format("Error reading %s.%s: Invalid property value", {f.Component->Name(), f.Path}));
      f.Prop->SetObj(*f.Instance, target);
    }
    FFixups.clear();
  } catch (...) {
    for (TComponent* c : FLoaded) {
      c->SetReading(false);
      c->FComponentState &= ~csLoading;
    }
    FLoaded.clear();
    throw;
  }
  std::vector<TComponent*> loaded = std::move(FLoaded);
  for (TComponent* c : loaded) c->SetReading(false);
  for (TComponent* c : loaded) c->Loaded();
}

void TReader::ReadComponent(const TFormObject& Data, TComponent* Parent) {
  TComponent* component = nullptr;
  std::size_t first = FLoaded.size();
  if (Data.Flags & FormData::ffInherited) {
    component = FRoot->FindComponent(Data.Name);
    if (!component) throw EReadError(SysUtils::Format("Ancestor for '%s' not found", {Data.Name}));
  } else {
    const TypInfo::TClassInfo& info = FindClass(Data.ClassName);
    if (!info.Create) throw EReadError(SysUtils::Format("Class %s is not a component class", {Data.ClassName}));
    // Owned by the root from here on: a failure further down frees it below.
    component = info.Create(FRoot);
  }
  component->SetReading(true);
  FLoaded.push_back(component);
  try {
    if (Parent != FRoot || component->HasParent()) component->SetParentComponent(Parent);
    if (!(Data.Flags & FormData::ffInherited)) component->SetName(Data.Name);
    for (const FormData::TFormProperty& p : Data.Properties) ReadProperty(*component, *component, p.Name, p.Value);
    for (const TFormObject& child : Data.Children) ReadComponent(child, component);
  } catch (...) {
    // Whatever this object brought in goes, in reverse order, unless it came from an ancestor.
    while (FLoaded.size() > first) {
      TComponent* c = FLoaded.back();
      FLoaded.pop_back();
      std::erase_if(FFixups, [c](const TFixup& f) { return f.Component == c; });
      if (Data.Flags & FormData::ffInherited && c == component) {
        c->SetReading(false);
        c->FComponentState &= ~csLoading;
      } else {
        delete c;
      }
    }
    throw;
  }
}

void TReader::ReadProperty(TComponent& Component, TPersistent& Instance, std::string_view Path,
                           const TFormValue& Value) {
  auto fail = [&](std::string_view Why) -> void {
    throw EReadError(SysUtils::Format("Error reading %s.%s: %s", {Component.Name(), Path, Why}));
  };
  TPersistent* instance = &Instance;
  std::string_view rest = Path;
  for (std::size_t dot; (dot = rest.find('.')) != std::string_view::npos; rest.remove_prefix(dot + 1)) {
    const TypInfo::TPropInfo* prop = instance->ClassInfo().FindProperty(rest.substr(0, dot));
    TPersistent* sub = prop && prop->Kind == TypInfo::tkClass ? dynamic_cast<TPersistent*>(prop->GetObj(*instance)) : nullptr;
    if (!sub) fail(SysUtils::Format("Property %s does not exist", {rest.substr(0, dot)}));
    instance = sub;
  }
  const TypInfo::TPropInfo* prop = instance->ClassInfo().FindProperty(rest);
  try {
    if (prop) {
      if (prop->Kind == TypInfo::tkClass && prop->PropClass().InheritsFrom(TComponent::StaticClassInfo()) &&
          Value.Type != FormData::vaNil) {
        std::string target;
        if (!NameOf(Value, target)) InvalidPropertyValue();
        FFixups.push_back({&Component, instance, prop, std::string(Path), target});
        return;
      }
      SetPropValue(*instance, *prop, Value);
      return;
    }
    FDefinedName = rest;
    FDefinedValue = &Value;
    FDefinedFound = false;
    instance->DefineProperties(*this);
    FDefinedValue = nullptr;
    if (!FDefinedFound) fail(SysUtils::Format("Property %s does not exist", {rest}));
  } catch (const SysUtils::Exception& e) {
    // A setter's own failure (a picture that is no icon) names where it happened.
    FDefinedValue = nullptr;
    if (e.Message().starts_with("Error reading ")) throw;
    fail(e.Message());
  }
}

void TReader::SetPropValue(TPersistent& Instance, const TypInfo::TPropInfo& Prop, const TFormValue& Value) {
  switch (Prop.Kind) {
    case TypInfo::tkInteger:
    case TypInfo::tkEnumeration: {
      std::int64_t v;
      std::int32_t named;
      if (Value.Type == FormData::vaIdent && Prop.IdentToInt && Prop.IdentToInt(Value.Bytes, named))
        v = named;
      else if (Prop.IsBoolean ? (Value.Type != FormData::vaFalse && Value.Type != FormData::vaTrue) : !OrdinalOf(Value, v))
        InvalidPropertyValue();
      else if (Prop.IsBoolean)
        v = Value.Type == FormData::vaTrue;
      if (!Prop.IsBoolean && (v < INT32_MIN || v > INT32_MAX)) InvalidPropertyValue();
      Prop.SetOrd(Instance, v);
      return;
    }
    case TypInfo::tkString: {
      std::string text;
      if (!TextOf(Value, text)) InvalidPropertyValue();
      Prop.SetStr(Instance, text);
      return;
    }
    case TypInfo::tkClass:
      if (Value.Type != FormData::vaNil) InvalidPropertyValue();
      Prop.SetObj(Instance, nullptr);
      return;
    case TypInfo::tkMethod: {
      if (Value.Type == FormData::vaNil) {
        Prop.SetMethod(Instance, System::TMethod{});
        return;
      }
      std::string name;
      if (!NameOf(Value, name)) InvalidPropertyValue();
      const TypInfo::TMethodEntry* method = FRoot->ClassInfo().FindMethod(name);
      if (!method) throw EReadError(SysUtils::Format("Method %s not found", {name}));
      if (*method->Signature != *Prop.Signature) InvalidPropertyValue();
      Prop.SetMethod(Instance, System::TMethod{method->Code, FRoot});
      return;
    }
  }
}

void TReader::DefineProperty(std::string_view Name, const TReaderProc& ReadData, const TWriterProc&, bool) {
  if (!FDefinedValue || FDefinedFound || !SysUtils::SameText(Name, FDefinedName) || !ReadData) return;
  FDefinedFound = true;
  ReadData(*this);
}

void TReader::DefineBinaryProperty(std::string_view Name, const TStreamProc& ReadData, const TStreamProc&, bool) {
  if (!FDefinedValue || FDefinedFound || !SysUtils::SameText(Name, FDefinedName) || !ReadData) return;
  FDefinedFound = true;
  if (FDefinedValue->Type != FormData::vaBinary) InvalidPropertyValue();
  TMemoryStream data;
  data.WriteBuffer(FDefinedValue->Bytes);
  data.SetPosition(0);
  ReadData(data);
}

const TFormValue& TReader::ReadValue() const {
  if (!FDefinedValue) throw EReadError();
  return *FDefinedValue;
}

std::int32_t TReader::ReadInteger() const {
  std::int64_t v;
  const TFormValue& value = ReadValue();
  if (value.Type == FormData::vaFalse || value.Type == FormData::vaTrue || !OrdinalOf(value, v) ||
      v < INT32_MIN || v > INT32_MAX)
    InvalidPropertyValue();
  return static_cast<std::int32_t>(v);
}

bool TReader::ReadBoolean() const {
  const TFormValue& value = ReadValue();
  if (value.Type != FormData::vaFalse && value.Type != FormData::vaTrue) InvalidPropertyValue();
  return value.Type == FormData::vaTrue;
}

std::string TReader::ReadString() const {
  std::string text;
  if (!TextOf(ReadValue(), text)) InvalidPropertyValue();
  return text;
}

std::string TReader::ReadIdent() const {
  const TFormValue& value = ReadValue();
  if (value.Type == FormData::vaIdent) return value.Bytes;
  if (value.Type == FormData::vaFalse) return "False";
  if (value.Type == FormData::vaTrue) return "True";
  if (value.Type == FormData::vaNil) return "nil";
  if (value.Type == FormData::vaNull) return "Null";
  InvalidPropertyValue();
}

// ---- Writing form data

namespace {
// An integer in the smallest form that holds it.
TFormValue IntegerValue(std::int64_t Value) {
  TFormValue v;
  v.Type = Value >= -128 && Value <= 127 ? FormData::vaInt8
         : Value >= -32768 && Value <= 32767 ? FormData::vaInt16 : FormData::vaInt32;
  v.Integer = Value;
  return v;
}
}  // namespace

TWriter::TWriter() = default;
TWriter::~TWriter() = default;

TFormObject TWriter::WriteRootComponent(TComponent& ARoot) {
  FRoot = &ARoot;
  TFormObject data;
  struct TWriting {
    TComponent& Root;
    explicit TWriting(TComponent& R) : Root(R) { Root.FComponentState |= csWriting; }
    ~TWriting() { Root.FComponentState &= ~csWriting; }
  } writing(ARoot);
  WriteComponent(ARoot, data);
  return data;
}

void TWriter::WriteComponent(TComponent& Component, TFormObject& Data) {
  Data.ClassName = Component.ClassName();
  Data.Name = Component.Name();
  WriteProperties(Component, "", Data);
  Component.GetChildren([&](TComponent* child) {
    Data.Children.emplace_back();
    WriteComponent(*child, Data.Children.back());
  }, FRoot);
}

void TWriter::WriteProperties(TPersistent& Instance, const std::string& Prefix, TFormObject& Data) {
  for (const TypInfo::TPropInfo& p : Instance.ClassInfo().Properties)
    if (p.Name != "Name") WriteProperty(Instance, p, Prefix, Data);
  FData = &Data;
  FPrefix = Prefix;
  Instance.DefineProperties(*this);
  FData = nullptr;
}

void TWriter::WriteProperty(TPersistent& Instance, const TypInfo::TPropInfo& Prop, const std::string& Prefix,
                            TFormObject& Data) {
  std::string name = Prefix + Prop.Name;
  TFormValue value;
  switch (Prop.Kind) {
    case TypInfo::tkInteger:
    case TypInfo::tkEnumeration: {
      std::int64_t v = Prop.GetOrd(Instance);
      if (Prop.Default && v == *Prop.Default) return;
      std::string ident;
      if (Prop.IntToIdent && Prop.IntToIdent(static_cast<std::int32_t>(v), ident)) {
        value.Type = FormData::vaIdent;
        value.Bytes = ident;
      } else if (Prop.IsBoolean) {
        value.Type = v ? FormData::vaTrue : FormData::vaFalse;
      } else {
        value = IntegerValue(v);
      }
      break;
    }
    case TypInfo::tkString:
      value.Bytes = Prop.GetStr(Instance);
      if (value.Bytes.empty()) return;
      value.Type = value.Bytes.size() > 255 ? FormData::vaLString : FormData::vaString;
      break;
    case TypInfo::tkClass: {
      System::TObject* object = Prop.GetObj(Instance);
      if (!object) return;
      if (auto* component = dynamic_cast<TComponent*>(object)) {
        if (component->Name().empty()) return;
        value.Type = FormData::vaIdent;
        value.Bytes = component == FRoot || component->Owner() == FRoot || !component->Owner()
                          ? component->Name()
                          : component->Owner()->Name() + "." + component->Name();
        break;
      }
      if (auto* persistent = dynamic_cast<TPersistent*>(object)) {
        std::string savedPrefix = FPrefix;
        WriteProperties(*persistent, name + ".", Data);
        FData = &Data;
        FPrefix = savedPrefix;
      }
      return;
    }
    case TypInfo::tkMethod: {
      System::TMethod m = Prop.GetMethod(Instance);
      // Only a published method of the root has a name that the reader can find again.
      if (!m.Code || m.Data != FRoot) return;
      std::string method = FRoot->MethodName(m.Code);
      if (method.empty()) return;
      value.Type = FormData::vaIdent;
      value.Bytes = method;
      break;
    }
  }
  Data.Properties.push_back({std::move(name), std::move(value)});
}

void TWriter::DefineProperty(std::string_view Name, const TReaderProc&, const TWriterProc& WriteData, bool HasData) {
  if (!HasData || !WriteData || !FData) return;
  FDefinedName = FPrefix + std::string(Name);
  WriteData(*this);
}

void TWriter::DefineBinaryProperty(std::string_view Name, const TStreamProc&, const TStreamProc& WriteData, bool HasData) {
  if (!HasData || !WriteData || !FData) return;
  TMemoryStream data;
  WriteData(data);
  TFormValue value;
  value.Type = FormData::vaBinary;
  value.Bytes = std::string(data.DataString());
  FData->Properties.push_back({FPrefix + std::string(Name), std::move(value)});
}

void TWriter::WriteValue(const TFormValue& Value) {
  if (!FData) throw EWriteError();
  FData->Properties.push_back({FDefinedName, Value});
}

void TWriter::WriteInteger(std::int32_t Value) { WriteValue(IntegerValue(Value)); }

void TWriter::WriteBoolean(bool Value) {
  TFormValue v;
  v.Type = Value ? FormData::vaTrue : FormData::vaFalse;
  WriteValue(v);
}

void TWriter::WriteString(std::string_view Value) {
  TFormValue v;
  v.Type = Value.size() > 255 ? FormData::vaLString : FormData::vaString;
  v.Bytes = std::string(Value);
  WriteValue(v);
}

void TWriter::WriteIdent(std::string_view Value) {
  TFormValue v;
  v.Type = FormData::vaIdent;
  v.Bytes = std::string(Value);
  WriteValue(v);
}

// ---- Form files

TFormObject WriteComponentData(TComponent& Root) { return TWriter().WriteRootComponent(Root); }

void ReadComponentData(const TFormObject& Data, TComponent& Root) { TReader().ReadRootComponent(Data, Root); }

void ReadComponentFromStream(TStream& Input, TComponent& Root) {
  ReadComponentData(FormData::ReadForm(Input), Root);
}

void ReadComponentFile(std::string_view FileName, TComponent& Root) {
  TFileStream input(FileName, fmOpenRead);
  ReadComponentFromStream(input, Root);
}

void WriteComponentToStream(TComponent& Root, TStream& Output, bool AsText) {
  TFormObject data = WriteComponentData(Root);
  if (AsText)
    FormData::WriteText(data, Output);
  else
    FormData::WriteBinary(data, Output);
}

}  // namespace Classes
