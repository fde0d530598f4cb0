// Unit Classes: the reader, which turns form data into components.
#include "Classes.h"

#include "CodePage.h"
#include "FormData.h"

namespace Classes {

using FormData::TFormObject;
using FormData::TFormValue;

namespace {
// A read error that already names the component and property where it happened, so that
// the property reader passes it on as it is.
class ELocatedReadError : public EReadError {
public:
  using EReadError::EReadError;
};

[[noreturn]] void InvalidPropertyValue() { throw EReadError("Invalid property value"); }

// Booleans count as 0 and 1 here, so a caller that wants numbers only must turn them away itself.
// On false, Result is left untouched.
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

[[noreturn]] void RaiseLacks(char32_t Missing) {
  throw EReadError(SysUtils::Format("The text holds %s, a character that %s lacks",
                                    {CodePage::CharacterName(Missing), CodePage::Name()}));
}

// A string of the form file in the program's code page. 8-bit strings are Windows-1252;
// a wide or UTF-8 string with a character that the code page lacks is refused, never
// read with "?" in its place.
bool TextOf(const TFormValue& Value, std::string& Result) {
  char32_t missing = 0;
  switch (Value.Type) {
    case FormData::vaString:
    case FormData::vaLString:
      Result = CodePage::AnsiToText(Value.Bytes);
      return true;
    case FormData::vaUTF8String:
      // Bytes that are no UTF-8 stay as they are in a UTF-8 program, which wrote them so.
      if (CodePage::IsUtf8()) {
        Result = Value.Bytes;
        return true;
      }
      if (!CodePage::TryWideToText(CodePage::Utf8ToWide(Value.Bytes), Result, &missing)) RaiseLacks(missing);
      return true;
    case FormData::vaWString:
      if (!CodePage::TryWideToText(Value.Wide, Result, &missing)) RaiseLacks(missing);
      return true;
    default:
      return false;
  }
}

// An identifier is taken byte for byte, while a string goes through the code page conversion and
// can raise an error there.
bool NameOf(const TFormValue& Value, std::string& Result) {
  if (Value.Type == FormData::vaIdent) {
    Result = Value.Bytes;
    return true;
  }
  return TextOf(Value, Result);
}
}  // namespace

// A reference to another component, held back until the whole tree has been read, since its target
// may come later in the data. Instance is the object that has the property: Component itself, an
// object nested in it or a collection item. Path serves the error message only.
struct TReader::TFixup {
  TComponent* Component;
  TPersistent* Instance;
  const TypInfo::TPropInfo* Prop;
  std::string Path;
  std::string Target;
};

// Defined here rather than in the header because the list of fixups needs TFixup as a complete
// type.
TReader::TReader() = default;
TReader::~TReader() = default;

// Reads in fixed phases: the root's own properties, its children depth first, the held-back
// references, and last the Loaded calls. FLoaded collects the components in the order they are
// met, parents before their children.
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
    // By now every component of the form exists and has its name. A target is the root itself or a
    // component the root owns; deeper owners are not searched.
    for (const TFixup& f : FFixups) {
      TComponent* target = SysUtils::SameText(f.Target, ARoot.Name()) ? &ARoot : ARoot.FindComponent(f.Target);
      if (!target)
        throw EReadError(SysUtils::Format("Error reading %s.%s: Component %s not found",
                                          {f.Component->Name(), f.Path, f.Target}));
      // The name alone says nothing of the class, so the target must descend from the property's
      // declared class before its pointer is stored.
      if (!target->InheritsFrom(f.Prop->PropClass()))
        throw EReadError(SysUtils::Format("Error reading %s.%s: Invalid property value", {f.Component->Name(), f.Path}));
      f.Prop->SetObj(*f.Instance, target);
    }
    FFixups.clear();
  } catch (...) {
    // Components created for a failing child are already freed by ReadComponent. Those still
    // listed stay alive, and as their Loaded will not be called, csLoading has to be cleared by
    // hand along with csReading.
    for (TComponent* c : FLoaded) {
      c->SetReading(false);
      c->FComponentState &= ~csLoading;
    }
    FLoaded.clear();
    throw;
  }
  std::vector<TComponent*> loaded = std::move(FLoaded);
  // Two passes, so that csReading is gone from all of them before the first Loaded runs.
  // SetReading(false) leaves csLoading set; TComponent::Loaded clears it for each component in
  // turn.
  for (TComponent* c : loaded) c->SetReading(false);
  for (TComponent* c : loaded) c->Loaded();
}

// Parent is the object that encloses this one in the data, which need not be its owner: new
// components belong to FRoot at any depth. That is why inherited ones can be found by name
// directly on the root.
void TReader::ReadComponent(const TFormObject& Data, TComponent* Parent) {
  TComponent* component = nullptr;
  // Marks where this object's entries start in FLoaded, so that a failure undoes this object and
  // what was read below it, and leaves earlier siblings alone.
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
  // Set before any property is read, so that setters can see from the component's state that it is
  // being loaded.
  component->SetReading(true);
  FLoaded.push_back(component);
  try {
    // Directly under the root, a component that reports no parent is merely owned and is not given
    // one. For the others the parent is in place before the name and properties are read.
    if (Parent != FRoot || component->HasParent()) component->SetParentComponent(Parent);
    if (!(Data.Flags & FormData::ffInherited)) component->SetName(Data.Name);
    for (const FormData::TFormProperty& p : Data.Properties) ReadProperty(*component, *component, p.Name, p.Value);
    for (const TFormObject& child : Data.Children) ReadComponent(child, component);
  } catch (...) {
    // Whatever this object brought in goes, in reverse order, unless it came from an ancestor.
    while (FLoaded.size() > first) {
      TComponent* c = FLoaded.back();
      FLoaded.pop_back();
      // Its fixups must go before it is deleted, as they hold bare pointers to it and to objects
      // inside it.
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

// Resolves a dotted path to the object that holds the last name, then picks a route: component
// references become fixups, collections are read item by item, other published properties go to
// SetPropValue, and unknown names are offered to the object's DefineProperties.
void TReader::ReadProperty(TComponent& Component, TPersistent& Instance, std::string_view Path,
                           const TFormValue& Value) {
  // FItemPath holds the collection items being read, so a message can name a place such as
  // Form1.Columns[2].Width: the component, then the prefix "Columns[2].", then the path.
  auto fail = [&](std::string_view Why) -> void {
    throw ELocatedReadError(SysUtils::Format("Error reading %s.%s%s: %s", {Component.Name(), FItemPath, Path, Why}));
  };
  TPersistent* instance = &Instance;
  std::string_view rest = Path;
  // For "Font.Size" one round fetches the object behind Font and leaves "Size" in rest. Each step
  // needs a class property that currently holds a persistent object; a null one fails as if the
  // property did not exist.
  for (std::size_t dot; (dot = rest.find('.')) != std::string_view::npos; rest.remove_prefix(dot + 1)) {
    const TypInfo::TPropInfo* prop = instance->ClassInfo().FindProperty(rest.substr(0, dot));
    TPersistent* sub = prop && prop->Kind == TypInfo::tkClass ? dynamic_cast<TPersistent*>(prop->GetObj(*instance)) : nullptr;
    if (!sub) fail(SysUtils::Format("Property %s does not exist", {rest.substr(0, dot)}));
    instance = sub;
  }
  const TypInfo::TPropInfo* prop = instance->ClassInfo().FindProperty(rest);
  try {
    if (prop) {
      if (!prop->Writable()) fail(SysUtils::Format("Property %s is read-only", {rest}));
      // Only the name is noted here; ReadRootComponent looks it up later. A nil needs no lookup,
      // so it falls through to SetPropValue and is stored at once.
      if (prop->Kind == TypInfo::tkClass && prop->PropClass().InheritsFrom(TComponent::StaticClassInfo()) &&
          Value.Type != FormData::vaNil) {
        std::string target;
        if (!NameOf(Value, target)) InvalidPropertyValue();
        FFixups.push_back({&Component, instance, prop, FItemPath + std::string(Path), target});
        return;
      }
      if (prop->Kind == TypInfo::tkClass && Value.Type == FormData::vaCollection) {
        auto* collection = dynamic_cast<TCollection*>(prop->GetObj(*instance));
        if (!collection) InvalidPropertyValue();
        ReadCollection(Component, *collection, Path, Value);
        return;
      }
      SetPropValue(*instance, *prop, Value);
      return;
    }
    // DefineProperties calls back into DefineProperty or DefineBinaryProperty of this reader,
    // which compare their name with FDefinedName and set FDefinedFound on a match. FDefinedValue
    // is non-null only during that call, and ReadValue depends on this.
    FDefinedName = rest;
    FDefinedValue = &Value;
    FDefinedFound = false;
    instance->DefineProperties(*this);
    FDefinedValue = nullptr;
    if (!FDefinedFound) fail(SysUtils::Format("Property %s does not exist", {rest}));
  } catch (const ELocatedReadError&) {
    // Must stand before the general handler, which would otherwise wrap a message that already has
    // its location into a second one.
    FDefinedValue = nullptr;
    throw;
  } catch (const SysUtils::Exception& e) {
    // A setter's own failure (a picture that is no icon) is told where it happened.
    FDefinedValue = nullptr;
    fail(e.Message());
  }
}

void TReader::ReadCollection(TComponent& Component, TCollection& Collection, std::string_view Path,
                             const TFormValue& Value) {
  // The items of the form file take the place of those the collection had; it hears of
  // them once, as they are all there.
  std::string outer = FItemPath;
  // Both ways out below call EndUpdate, which balances this call and lets the collection report
  // once.
  Collection.BeginUpdate();
  try {
    Collection.Clear();
    // The items in turn: indexing the form model's list would walk it from its start each time.
    std::size_t i = 0;
    for (const FormData::TFormItem& formItem : Value.Items) {
      TCollectionItem* item = Collection.Add();
      // With an empty outer prefix, the third item of Columns gives "Columns[2]."; a collection
      // inside that item appends its own part to this.
      FItemPath = outer + std::string(Path) + "[" + std::to_string(i++) + "].";
      for (const FormData::TFormProperty& p : formItem.Properties) ReadProperty(Component, *item, p.Name, p.Value);
    }
  } catch (...) {
    // Put back before the error travels on: if Add fails, the enclosing ReadProperty builds its
    // message from FItemPath, and a leftover item prefix would name the wrong place.
    FItemPath = outer;
    Collection.EndUpdate();
    throw;
  }
  FItemPath = outer;
  Collection.EndUpdate();
}

// The property's kind decides which value types are accepted. Errors raised here carry no
// location; ReadProperty adds it.
void TReader::SetPropValue(TPersistent& Instance, const TypInfo::TPropInfo& Prop, const TFormValue& Value) {
  switch (Prop.Kind) {
    case TypInfo::tkInteger:
    case TypInfo::tkEnumeration: {
      std::int64_t v;
      std::int32_t named;
      // Stays -1 unless the value is an identifier and the property has an enumeration. The
      // property's own IdentToInt is asked first, then the enumeration, and plain numbers or
      // booleans come last.
      int enumValue = Value.Type == FormData::vaIdent && Prop.Enum ? Prop.Enum->ValueOf(Value.Bytes) : -1;
      if (Value.Type == FormData::vaIdent && Prop.IdentToInt && Prop.IdentToInt(Value.Bytes, named))
        v = named;
      else if (enumValue >= 0)
        v = enumValue;
      else if (Prop.IsBoolean ? (Value.Type != FormData::vaFalse && Value.Type != FormData::vaTrue) : !OrdinalOf(Value, v))
        InvalidPropertyValue();
      else if (Prop.IsBoolean)
        v = Value.Type == FormData::vaTrue;
      // Ordinals arrive as 64 bits, so a number such as 3000000000 is refused rather than cut down
      // to 32 bits.
      if (!Prop.IsBoolean && (v < INT32_MIN || v > INT32_MAX)) InvalidPropertyValue();
      Prop.SetOrd(Instance, v);
      return;
    }
    case TypInfo::tkFloat: {
      double v;
      try {
        // A value that is no number raises a conversion error, which is turned into the same read
        // error as for the other kinds.
        v = FormData::ValueAsDouble(Value);
      } catch (const SysUtils::EConvertError&) {
        InvalidPropertyValue();
      }
      Prop.SetFloat(Instance, v);
      return;
    }
    case TypInfo::tkSet: {
      std::int64_t bits = 0;
      if (Value.Type == FormData::vaSet) {
        for (const std::string& element : Value.Elements) {
          // Each element sets the bit of its ordinal: elements with values 0 and 3 give 1 | 8 = 9.
          // An unknown name, or an ordinal of 32 or more, is refused, as a set is held to 32 bits.
          int v = Prop.Enum->ValueOf(element);
          if (v < 0 || v >= 32) InvalidPropertyValue();
          bits |= std::int64_t{1} << v;
        }
        Prop.SetOrd(Instance, bits);
        return;
      }
      // The bits as a number are taken too, as data made by other tools may hold them.
      if (!FormData::IsIntegerValue(Value) || !OrdinalOf(Value, bits) || bits < 0 || bits > UINT32_MAX)
        InvalidPropertyValue();
      Prop.SetOrd(Instance, bits);
      return;
    }
    case TypInfo::tkString: {
      std::string text;
      if (!TextOf(Value, text)) InvalidPropertyValue();
      Prop.SetStr(Instance, text);
      return;
    }
    case TypInfo::tkClass:
      // References to components and collection values were dealt with in ReadProperty, so nil is
      // the one value that a class property can take here.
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
      // Handlers are looked up in the root's class, whichever component has the event, and the
      // stored method is bound to FRoot as its object.
      const TypInfo::TMethodEntry* method = FRoot->ClassInfo().FindMethod(name);
      if (!method) throw EReadError(SysUtils::Format("Method %s not found", {name}));
      // Compares what the two signatures say, not their addresses, so that a handler with other
      // parameters is not attached to the event.
      if (*method->Signature != *Prop.Signature) InvalidPropertyValue();
      Prop.SetMethod(Instance, System::TMethod{method->Code, FRoot});
      return;
    }
  }
}

// Called back from an object's DefineProperties for each name it knows. Only the first match with
// a reading procedure runs; that procedure then fetches the value through ReadValue or the typed
// readers.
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
  // Writing left the position at the end; without the rewind ReadData would find nothing to read.
  data.SetPosition(0);
  ReadData(data);
}

// Valid only inside a reading procedure called through DefineProperties; at other times there is
// no current value and it throws.
const TFormValue& TReader::ReadValue() const {
  if (!FDefinedValue) throw EReadError();
  return *FDefinedValue;
}

std::int32_t TReader::ReadInteger() const {
  std::int64_t v;
  const TFormValue& value = ReadValue();
  // Booleans are ruled out first because OrdinalOf would take them as 0 and 1. The range tests
  // come after it, as they need the v that it fills in.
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

// Text comes back in the program's code page; a character that this lacks raises an error instead
// of being replaced.
std::string TReader::ReadString() const {
  std::string text;
  if (!TextOf(ReadValue(), text)) InvalidPropertyValue();
  return text;
}

namespace {
// Copies the object tree, leaving out events whose handler RootClass does not have. Each one
// dropped is noted in Missing, for example "Button1.OnClick = Button1Click", with the class name
// standing in for an empty object name.
FormData::TFormObject WithoutMissing(const FormData::TFormObject& Data, const TypInfo::TClassInfo* Class,
                                     const TypInfo::TClassInfo& RootClass, std::vector<std::string>& Missing) {
  FormData::TFormObject copy;
  copy.Flags = Data.Flags;
  copy.Position = Data.Position;
  copy.ClassName = Data.ClassName;
  copy.Name = Data.Name;
  for (const FormData::TFormProperty& p : Data.Properties) {
    // When the class is not known, prop stays null and the property is kept as it is, so that a
    // later read can judge it.
    const TypInfo::TPropInfo* prop = Class ? Class->FindProperty(p.Name) : nullptr;
    // Only handlers given as identifiers are checked. The test uses the root's class even for
    // nested objects, just as SetPropValue does when it binds them.
    if (prop && prop->Kind == TypInfo::tkMethod && p.Value.Type == FormData::vaIdent &&
        !RootClass.FindMethod(p.Value.Bytes)) {
      Missing.push_back((Data.Name.empty() ? Data.ClassName : Data.Name) + "." + prop->Name + " = " + p.Value.Bytes);
      continue;
    }
    copy.Properties.push_back(p);
  }
  for (const FormData::TFormObject& child : Data.Children)
    copy.Children.push_back(WithoutMissing(child, GetClass(child.ClassName), RootClass, Missing));
  return copy;
}
}  // namespace

// The top object is judged by RootClass itself, whatever class name the data gives, while children
// are looked up by their class names.
FormData::TFormObject WithoutMissingHandlers(const FormData::TFormObject& Data, const TypInfo::TClassInfo& RootClass,
                                             std::vector<std::string>& Missing) {
  return WithoutMissing(Data, &RootClass, RootClass, Missing);
}

}  // namespace Classes
