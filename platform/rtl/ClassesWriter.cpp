// Unit Classes: the writer, which turns components into form data.
#include "Classes.h"

#include "FormData.h"

namespace Classes {

using FormData::TFormObject;
using FormData::TFormValue;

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

}  // namespace Classes
