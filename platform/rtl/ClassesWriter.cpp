// Unit Classes: the writer, which turns components into form data.
#include "Classes.h"

#include "CodePage.h"
#include "FormData.h"

namespace Classes {

namespace {
// A string of the program as form files hold it, read back the same in either code page: an
// 8-bit (Windows-1252) string where every character is one of Windows-1252, as ever; a wide
// string where one is not; and bytes that are no UTF-8, in a UTF-8 program, as they are.
FormData::TFormValue TextValue(std::string_view Text) {
  std::string ansi;
  if (CodePage::TryTextToAnsi(Text, ansi)) return FormData::StringValue(std::move(ansi));
  if (CodePage::IsValidText(Text)) return FormData::WideStringValue(CodePage::TextToWide(Text));
  return FormData::UTF8StringValue(std::string(Text));
}
}  // namespace

using FormData::TFormObject;
using FormData::TFormValue;

TWriter::TWriter() = default;
TWriter::~TWriter() = default;

TFormObject TWriter::WriteRootComponent(TComponent& ARoot) {
  FRoot = &ARoot;
  TFormObject data;
  ARoot.FComponentState |= csWriting;
  System::TScopeExit writing([&] { ARoot.FComponentState &= ~csWriting; });
  WriteComponent(ARoot, data);
  return data;
}

void TWriter::WriteComponent(TComponent& Component, TFormObject& Data) {
  Data.ClassName = Component.ClassName();
  Data.Name = Component.Name();
  WriteProperties(Component, "", Data);
  // Each child is filled in where it was made: finding the last one again would walk the list.
  Component.GetChildren([&](TComponent* child) { WriteComponent(*child, Data.Children.emplace_back()); }, FRoot);
}

// Writes the published properties and then those from DefineProperties, with Prefix before each
// name: "Font." and "Size" give "Font.Size".
void TWriter::WriteProperties(TPersistent& Instance, const std::string& Prefix, TFormObject& Data) {
  // A component's name is in its object's header; an owned object's Name (Font.Name) is not.
  bool component = Prefix.empty() && dynamic_cast<TComponent*>(&Instance);
  for (const TypInfo::TPropInfo& p : Instance.ClassInfo().Properties)
    if (!component || p.Name != "Name") WriteProperty(Instance, p, Prefix, Data);
  // Set only now, because nested calls in the loop above use the same fields and leave FData null.
  // Once DefineProperties returns, FData is null again, and WriteValue refuses to work.
  FData = &Data;
  FPrefix = Prefix;
  Instance.DefineProperties(*this);
  FData = nullptr;
}

void TWriter::WriteProperty(TPersistent& Instance, const TypInfo::TPropInfo& Prop, const std::string& Prefix,
                            TFormObject& Data) {
  if (Prop.IsStored && !Prop.IsStored(Instance)) return;
  // A read-only property is never stored, but for an owned object's properties below.
  if (!Prop.Writable() && Prop.Kind != TypInfo::tkClass) return;
  std::string name = Prefix + Prop.Name;
  TFormValue value;
  switch (Prop.Kind) {
    case TypInfo::tkInteger:
    case TypInfo::tkEnumeration: {
      std::int64_t v = Prop.GetOrd(Instance);
      if (Prop.Default && v == *Prop.Default) return;
      std::string ident;
      if (Prop.IntToIdent && Prop.IntToIdent(static_cast<std::int32_t>(v), ident))
        value = FormData::IdentValue(std::move(ident));
      else if (Prop.IsBoolean)
        value = FormData::BooleanValue(v != 0);
      else if (Prop.Enum && v >= 0 && static_cast<std::size_t>(v) < Prop.Enum->Names.size())
        value = FormData::IdentValue(Prop.Enum->Names[static_cast<std::size_t>(v)]);
      else
        value = FormData::IntegerValue(v);
      break;
    }
    case TypInfo::tkFloat: {
      double v = Prop.GetFloat(Instance);
      if (Prop.Default && v == static_cast<double>(*Prop.Default)) return;
      value = FormData::ExtendedValue(v);
      break;
    }
    case TypInfo::tkSet: {
      std::int64_t bits = Prop.GetOrd(Instance);
      if (Prop.Default && bits == *Prop.Default) return;
      // Form files name the elements, in both their forms, in the order of their values.
      std::vector<std::string> elements;
      for (std::size_t i = 0; i < Prop.Enum->Names.size() && i < 32; ++i)
        if (bits & (std::int64_t{1} << i)) elements.emplace_back(Prop.Enum->Names[i]);
      value = FormData::SetValue(std::move(elements));
      break;
    }
    case TypInfo::tkString: {
      std::string text = Prop.GetStr(Instance);
      if (text.empty()) return;
      value = TextValue(text);
      break;
    }
    case TypInfo::tkClass: {
      System::TObject* object = Prop.GetObj(Instance);
      if (!object) return;
      if (auto* component = dynamic_cast<TComponent*>(object)) {
        if (component->Name().empty() || !Prop.Writable()) return;
        value = FormData::IdentValue(component == FRoot || component->Owner() == FRoot || !component->Owner()
                                         ? component->Name()
                                         : component->Owner()->Name() + "." + component->Name());
        break;
      }
      // A collection is stored as its items, each with its own properties.
      if (auto* collection = dynamic_cast<TCollection*>(object)) {
        std::string savedPrefix = FPrefix;
        std::vector<FormData::TFormItem> items;
        for (int i = 0; i < collection->Count(); ++i) {
          TFormObject holder;
          WriteProperties(*collection->Items(i), "", holder);
          items.push_back({std::nullopt, std::move(holder.Properties)});
        }
        FData = &Data;
        FPrefix = savedPrefix;
        value = FormData::CollectionValue(std::move(items));
        break;
      }
      // An owned object (a font) is stored as its own properties.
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
      value = FormData::IdentValue(std::move(method));
      break;
    }
  }
  Data.Properties.push_back({std::move(name), std::move(value)});
}

void TWriter::DefineProperty(std::string_view Name, const TReaderProc&, const TWriterProc& WriteData, bool HasData) {
  if (!HasData || !WriteData || !FData) return;
  // WriteData answers through WriteInteger, WriteString and the like, which all end in WriteValue.
  // Each such call adds one entry under this name.
  FDefinedName = FPrefix + std::string(Name);
  WriteData(*this);
}

void TWriter::DefineBinaryProperty(std::string_view Name, const TStreamProc&, const TStreamProc& WriteData, bool HasData) {
  if (!HasData || !WriteData || !FData) return;
  // The data is gathered in memory first, then stored as one binary value.
  TMemoryStream data;
  WriteData(data);
  FData->Properties.push_back({FPrefix + std::string(Name), FormData::BinaryValue(std::string(data.DataString()))});
}

// Valid only while DefineProperties runs, when FData says where the value goes.
void TWriter::WriteValue(const TFormValue& Value) {
  if (!FData) throw EWriteError();
  FData->Properties.push_back({FDefinedName, Value});
}

void TWriter::WriteInteger(std::int32_t Value) { WriteValue(FormData::IntegerValue(Value)); }

void TWriter::WriteBoolean(bool Value) { WriteValue(FormData::BooleanValue(Value)); }

void TWriter::WriteString(std::string_view Value) { WriteValue(TextValue(Value)); }

void TWriter::WriteIdent(std::string_view Value) { WriteValue(FormData::IdentValue(std::string(Value))); }

}  // namespace Classes
