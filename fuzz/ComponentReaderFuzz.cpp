// Feeds any bytes to the component reader, with classes registered: a form file in any of
// its three forms becomes components or is refused with an error, never a crash or a leak,
// and what was loaded is written and loaded again to the same form data.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "Classes.h"
#include "FormData.h"

namespace {

using namespace Classes;

// A part with data of its own beside its published properties, as a picture has.
class TFuzzPart : public TPersistent {
public:
  static const TypInfo::TClassInfo& StaticClassInfo() {
    // Built on the first call and kept for the life of the process, chained to the parent's class
    // information so that inherited properties are found too.
    static const TypInfo::TClassInfo info = TypInfo::TPublish<TFuzzPart>("TFuzzPart", &TPersistent::StaticClassInfo())
        .Property("Size", &TFuzzPart::Size, &TFuzzPart::SetSize).Default(0);
    return info;
  }
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  std::int32_t Size() const { return FSize; }
  void SetSize(std::int32_t V) { FSize = V; }
  void DefineProperties(TFiler& Filer) override {
    // The reader sizes FData from the stream before filling it, so a block of any length fits. The
    // last argument tells whether there is anything to store: an empty FData writes no Data entry.
    Filer.DefineBinaryProperty(
        "Data", [this](TStream& s) { FData.resize(static_cast<std::size_t>(s.Size())); s.ReadBuffer(FData.data(), s.Size()); },
        [this](TStream& s) { s.WriteBuffer(FData); }, !FData.empty());
  }

private:
  std::int32_t FSize = 0;
  std::string FData;
};

// This and IdentToColor must stay inverses: 255 is written as clRed and clRed is read as 255. Any
// other input returns false and leaves the output argument untouched.
bool ColorToIdent(std::int32_t Value, std::string& Ident) {
  if (Value != 255) return false;
  Ident = "clRed";
  return true;
}
bool IdentToColor(std::string_view Ident, std::int32_t& Value) {
  if (Ident != "clRed") return false;
  Value = 255;
  return true;
}

class TFuzzItem : public TComponent {
public:
  static const TypInfo::TClassInfo& StaticClassInfo() {
    // Each default must equal the initial value of its field. A property at its default is left
    // out when writing, so if Count had Default(3) but FCount began at 0, a stored 3 would come
    // back as 0 and the two images would differ.
    static const TypInfo::TClassInfo info = TypInfo::TPublish<TFuzzItem>("TFuzzItem", &TComponent::StaticClassInfo())
        .Property("Count", &TFuzzItem::Count, &TFuzzItem::SetCount).Default(3)
        .Property("Caption", &TFuzzItem::Caption, &TFuzzItem::SetCaption)
        .Property("Active", &TFuzzItem::Active, &TFuzzItem::SetActive).Default(false)
        .Property("Color", &TFuzzItem::Color, &TFuzzItem::SetColor).Default(0).Idents(ColorToIdent, IdentToColor)
        .Property("Part", &TFuzzItem::Part, &TFuzzItem::SetPart)
        .Property("Link", &TFuzzItem::Link, &TFuzzItem::SetLink)
        .Property("OnChange", &TFuzzItem::OnChange, &TFuzzItem::SetOnChange);
    return info;
  }
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  using TComponent::TComponent;
  std::int32_t Count() const { return FCount; }
  void SetCount(std::int32_t V) { FCount = V; }
  std::string Caption() const { return FCaption; }
  void SetCaption(const std::string& V) { FCaption = V; }
  bool Active() const { return FActive; }
  void SetActive(bool V) { FActive = V; }
  std::int32_t Color() const { return FColor; }
  void SetColor(std::int32_t V) { FColor = V; }
  TFuzzPart* Part() { return &FPart; }
  // Takes over the size and does not keep the pointer; null sets the size to 0. The part itself is
  // a member of the item, so Part never returns null.
  void SetPart(TFuzzPart* V) { FPart.SetSize(V ? V->Size() : 0); }
  TFuzzItem* Link() const { return FLink; }
  void SetLink(TFuzzItem* V) {
    FLink = V;
    // Asks the linked component to announce its destruction to this item, which lets Notification
    // clear FLink before it dangles.
    if (V) V->FreeNotification(this);
  }
  System::TNotifyEvent OnChange() const { return FOnChange; }
  void SetOnChange(System::TNotifyEvent V) { FOnChange = V; }
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    // The comparison is by address, so the removal of any other component leaves the link alone.
    if (Operation == opRemove && AComponent == FLink) FLink = nullptr;
  }

private:
  std::int32_t FCount = 3;
  std::string FCaption;
  bool FActive = false;
  std::int32_t FColor = 0;
  TFuzzPart FPart;
  TFuzzItem* FLink = nullptr;
  System::TNotifyEvent FOnChange;
};

class TFuzzRoot : public TComponent {
public:
  static const TypInfo::TClassInfo& StaticClassInfo() {
    // Publishing the method by name lets an OnChange entry in the form data that says ItemChange
    // be bound to the root.
    static const TypInfo::TClassInfo info =
        TypInfo::TPublish<TFuzzRoot>("TFuzzRoot", &TComponent::StaticClassInfo()).Method<&TFuzzRoot::ItemChange>("ItemChange");
    return info;
  }
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  using TComponent::TComponent;
  // Empty because only the binding of the event is exercised; the signature has to match
  // System::TNotifyEvent.
  void ItemChange(System::TObject*) {}
};

// The image that both roots are compared by. It is not the text form, which the entry point asks
// for by passing true.
std::string Written(TComponent& Root) {
  TMemoryStream out;
  WriteComponentToStream(Root, out, false);
  return std::string(out.DataString());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  // The static runs the registration once per process, though this function is called for each
  // input. It has to come before the first read, which looks up the classes named in the data.
  static const bool registered = (RegisterClasses({&TFuzzItem::StaticClassInfo(), &TFuzzRoot::StaticClassInfo()}), true);
  (void)registered;
  std::string input(reinterpret_cast<const char*>(Data), Size);
  TFuzzRoot root(nullptr);
  try {
    TMemoryStream stream;
    stream.WriteBuffer(input);
    // Writing leaves the position at the end, so without this the reader would see no data.
    stream.SetPosition(0);
    ReadComponentFromStream(stream, root);
  } catch (const SysUtils::Exception&) {
    // Refusing the input is a valid result. Only the library's own exceptions count as that;
    // another type escapes and ends the run.
    return 0;
  }
  // From here on nothing is caught: once the input has been accepted, an exception while writing
  // or reading it again is a failure.
  std::string first = Written(root);
  TMemoryStream text;
  WriteComponentToStream(root, text, true);
  text.SetPosition(0);
  // A fresh root, so that nothing left from the first load can hide a value lost in the text.
  TFuzzRoot again(nullptr);
  ReadComponentFromStream(text, again);
  if (Written(again) != first) std::abort();
  return 0;
}
