/*
 * Turns published properties into rows, text and lists of names, and typed text back into stored
 * values. EditorKind sorts a property into a kind of editor; the row walk, the comparison of
 * several objects and the inspector all branch on that answer. PropertyRows walks an object's
 * class info and goes down into its part objects, and FindRow and CommonRows repeat that walk on
 * each call. ValueText and SetValueText mirror each other, both taking short cuts first and then
 * switching on the property's Kind. Nothing is cached: a row holds plain pointers to a live object
 * and a property description, so it must not outlive either.
 */
#include "PropText.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "Controls.h"
#include "DBGrids.h"
#include "Graphics.h"
#include "Menus.h"
#include "SysUtils.h"

namespace PropText {

namespace {

// The result is a view into S, not a copy, so the text behind S must outlive it.
std::string_view Trim(std::string_view S) {
  while (!S.empty() && (S.front() == ' ' || S.front() == '\t')) S.remove_prefix(1);
  while (!S.empty() && (S.back() == ' ' || S.back() == '\t')) S.remove_suffix(1);
  return S;
}

[[noreturn]] void InvalidValue() { throw SysUtils::Exception("Invalid property value"); }

// PropClass is a function that may be unset, so it is tested before the call; a property without a
// class counts as no component.
bool IsComponentClass(const TypInfo::TPropInfo& Prop) {
  return Prop.PropClass && Prop.PropClass().InheritsFrom(Classes::TComponent::StaticClassInfo());
}

// The values that an ident property's names stand for, found by asking its IntToIdent: the
// colours by their constants, cursors and charsets by their small numbers.
std::vector<std::int32_t> IdentCandidates(const TypInfo::TPropInfo& Prop) {
  std::vector<std::int32_t> values;
  // Colour properties are known by the address of their conversion function, the same test that
  // EditorKind and ValueText make.
  if (Prop.IntToIdent == &Graphics::ColorToIdent) {
    for (std::int32_t c : {Graphics::clBlack, Graphics::clMaroon, Graphics::clGreen, Graphics::clOlive,
                           Graphics::clNavy, Graphics::clPurple, Graphics::clTeal, Graphics::clGray,
                           Graphics::clSilver, Graphics::clRed, Graphics::clLime, Graphics::clYellow,
                           Graphics::clBlue, Graphics::clFuchsia, Graphics::clAqua, Graphics::clWhite})
      values.push_back(c);
    for (int i = 0; i <= 24; ++i) values.push_back(Graphics::SystemColor(i));
    values.push_back(Graphics::clNone);
    values.push_back(Graphics::clDefault);
    return values;
  }
  // Candidates only: ValueChoices drops the numbers that IntToIdent has no name for. The order
  // here, 0 down to -30 and then 1 to 255, is the order of the names in the list.
  for (std::int32_t v = 0; v >= -30; --v) values.push_back(v);
  for (std::int32_t v = 1; v <= 255; ++v) values.push_back(v);
  return values;
}

}  // namespace

bool IsValidIdent(std::string_view Name) {
  if (Name.empty()) return false;
  for (std::size_t i = 0; i < Name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(Name[i]);
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    bool digit = c >= '0' && c <= '9';
    // A digit passes only after the first character, so "Edit1" is valid and "1Edit" is not. The
    // explicit ASCII ranges keep the answer independent of the locale.
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

namespace {
// The test goes by kind and name, so an integer property called ShortCut on an object of any class
// is shown and parsed as a key.
bool IsShortCut(const TypInfo::TPropInfo& Prop) { return Prop.Kind == TypInfo::tkInteger && Prop.Name == "ShortCut"; }

// The keys menus are usually given, in the order the classic inspectors list them.
std::vector<std::string> ShortCutChoices() {
  // The empty first entry stands for no key. With 26 letters, four runs of 12 function keys and 8
  // editing keys the list has 83 entries.
  std::vector<std::string> choices{""};
  for (char c = 'A'; c <= 'Z'; ++c) choices.push_back(std::string("Ctrl+") + c);
  for (int f = 1; f <= 12; ++f) choices.push_back("F" + std::to_string(f));
  for (int f = 1; f <= 12; ++f) choices.push_back("Ctrl+F" + std::to_string(f));
  for (int f = 1; f <= 12; ++f) choices.push_back("Shift+F" + std::to_string(f));
  for (int f = 1; f <= 12; ++f) choices.push_back("Shift+Ctrl+F" + std::to_string(f));
  for (const char* key : {"Ins", "Shift+Ins", "Ctrl+Ins", "Del", "Shift+Del", "Ctrl+Del", "Alt+BkSp", "Shift+Alt+BkSp"})
    choices.emplace_back(key);
  return choices;
}
}  // namespace

TEditorKind EditorKind(const TypInfo::TPropInfo& Prop) {
  // A class property without a setter goes on to the switch, because the parts of its object can
  // still be edited in place.
  if (!Prop.Writable() && Prop.Kind != TypInfo::tkClass) return ekReadOnly;
  // Must come before the switch, where a short cut would pass for a plain tkInteger number.
  if (IsShortCut(Prop)) return ekShortCut;
  switch (Prop.Kind) {
    case TypInfo::tkInteger:
      if (Prop.IntToIdent == &Graphics::ColorToIdent) return ekColor;
      return Prop.IntToIdent ? ekIdent : ekNumber;
    case TypInfo::tkFloat:
      return ekNumber;
    case TypInfo::tkEnumeration:
      // An enumeration named by idents of its own (a column's Alignment) is chosen by them.
      return Prop.IsBoolean || Prop.Enum || Prop.IntToIdent ? ekChoice : ekNumber;
    case TypInfo::tkString:
      return ekText;
    case TypInfo::tkSet:
      return ekSet;
    case TypInfo::tkClass:
      // Component references are settled before the other classes. Being neither ekFont nor
      // ekObject, they are not opened by AddRows, which would otherwise list the referenced
      // component's properties as parts of this one.
      if (IsComponentClass(Prop)) return Prop.SetObj ? ekReference : ekReadOnly;
      if (Prop.PropClass && Prop.PropClass().InheritsFrom(Graphics::TFont::StaticClassInfo())) return ekFont;
      if (Prop.PropClass && Prop.PropClass().InheritsFrom(Classes::TStrings::StaticClassInfo())) return ekStrings;
      // A column's pick list is lines too, stored as its Strings.
      if (Prop.PropClass && Prop.PropClass().InheritsFrom(DBGrids::TColumnPickList::StaticClassInfo())) return ekStrings;
      if (Prop.PropClass && Prop.PropClass().InheritsFrom(Classes::TCollection::StaticClassInfo())) return ekCollection;
      return ekObject;
    case TypInfo::tkMethod:
      return ekEvent;
  }
  return ekReadOnly;
}

namespace {
// Appends each property and, right after it, the rows of its part object, so a parent precedes its
// parts; the inspector's folding relies on that order. Only rows of depth 0 and 1 are opened, so a
// path has at most three names, and objects that refer to each other cannot recurse without end.
void AddRows(System::TObject& Instance, const std::string& Prefix, int Depth, std::vector<TPropertyRow>& Rows) {
  for (const TypInfo::TPropInfo& prop : Instance.ClassInfo().Properties) {
    Rows.push_back({Prefix + prop.Name, &Instance, &prop, Depth});
    TEditorKind kind = EditorKind(prop);
    if ((kind == ekFont || kind == ekObject) && Depth < 2 && prop.GetObj)
      if (System::TObject* part = prop.GetObj(Instance)) AddRows(*part, Prefix + prop.Name + ".", Depth + 1, Rows);
  }
}
}  // namespace

std::vector<TPropertyRow> PropertyRows(System::TObject& Instance) {
  std::vector<TPropertyRow> rows;
  AddRows(Instance, "", 0, rows);
  return rows;
}

// Builds the full row list on each call and compares paths without regard to case. The row comes
// back as a copy, but its pointers still refer to Instance or one of its parts.
std::optional<TPropertyRow> FindRow(System::TObject& Instance, std::string_view Path) {
  for (TPropertyRow& row : PropertyRows(Instance))
    if (SysUtils::SameText(row.Path, Path)) return row;
  return std::nullopt;
}

// The rows returned point into the first object; a caller that wants the same property of another
// object has to look it up there by path. A single object keeps its Name row, and an empty list
// gives no rows.
std::vector<TPropertyRow> CommonRows(const std::vector<System::TObject*>& Instances) {
  if (Instances.empty()) return {};
  std::vector<TPropertyRow> rows = PropertyRows(*Instances.front());
  if (Instances.size() == 1) return rows;
  std::vector<TPropertyRow> common;
  for (TPropertyRow& row : rows) {
    if (row.Depth == 0 && row.Path == "Name") continue;
    bool everywhere = true;
    for (std::size_t i = 1; i < Instances.size() && everywhere; ++i) {
      std::optional<TPropertyRow> other = FindRow(*Instances[i], row.Path);
      // An equal path is not enough. One text will be written to each object, so the kind, the
      // editor and the enumeration table, compared by address, must agree too.
      everywhere = other && other->Prop->Kind == row.Prop->Kind && EditorKind(*other->Prop) == EditorKind(*row.Prop) &&
                   other->Prop->Enum == row.Prop->Enum;
    }
    if (everywhere) common.push_back(row);
  }
  return common;
}

// Fetches the object itself, because a null part or one that publishes nothing has no rows to fold
// out.
bool HasParts(const TPropertyRow& Row) {
  TEditorKind kind = EditorKind(*Row.Prop);
  if ((kind != ekFont && kind != ekObject) || !Row.Prop->GetObj) return false;
  System::TObject* part = Row.Prop->GetObj(*Row.Instance);
  return part && !part->ClassInfo().Properties.empty();
}

// Value is written only on success, so a caller's default survives a refusal. The sign comes
// before the "$", as in "-$10", which is -16.
bool ParseInteger(std::string_view Text, std::int64_t& Value) {
  std::string_view s = Trim(Text);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  }
  if (s.empty() || s.size() > 20) return false;
  std::int64_t v = 0;
  for (char c : s) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    v = v * base + digit;
    // Checked after each digit, so v is at most 2^32 before the next multiplication and cannot
    // overflow 64 bits, however many of the 20 digits follow.
    if (v > (std::int64_t{1} << 32)) return false;
  }
  if (negative) v = -v;
  // A hexadecimal number of up to eight digits is the 32-bit pattern ($FFFFFFFF is -1).
  if (base == 16 && !negative && v > std::numeric_limits<std::int32_t>::max() && v <= 0xFFFFFFFFll)
    v = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
  // "-2147483648" passes and "2147483648" does not. "$80000000" was already turned into
  // -2147483648 above, while decimal "4294967295" is refused here.
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return false;
  Value = v;
  return true;
}

std::string SetText(const TypInfo::TEnumInfo& Elements, std::int64_t Bits) {
  std::string text = "[";
  // Stops at 32 elements, the same limit that ParseSet puts on values. With elements a, b, c the
  // bits 5 give "[a, c]".
  for (std::size_t i = 0; i < Elements.Names.size() && i < 32; ++i)
    if (Bits & (std::int64_t{1} << i)) {
      // The text holds more than the opening bracket once an element has been added, so only later
      // ones get a comma.
      if (text.size() > 1) text += ", ";
      text += Elements.Names[i];
    }
  return text + "]";
}

std::int64_t ParseSet(const TypInfo::TEnumInfo& Elements, std::string_view Text) {
  std::string_view s = Trim(Text);
  if (!s.empty() && s.front() == '[') {
    // A lone "[" also fails here, since its last character is the same "[". The substr below can
    // therefore count on at least two characters.
    if (s.back() != ']') InvalidValue();
    s = s.substr(1, s.size() - 2);
  }
  // Empty text and "[]" skip the loop and give the empty set. "[a, c]" with a = 0 and c = 2 gives
  // 1 | 4 = 5; a name given twice sets the same bit again.
  std::int64_t bits = 0;
  while (!Trim(s).empty()) {
    std::size_t comma = s.find(',');
    std::string_view name = Trim(s.substr(0, comma));
    int value = Elements.ValueOf(name);
    if (value < 0 || value >= 32) InvalidValue();
    bits |= std::int64_t{1} << value;
    if (comma == std::string_view::npos) break;
    s.remove_prefix(comma + 1);
    if (Trim(s).empty()) InvalidValue();  // "a," names no last element
  }
  return bits;
}

// Gives text that SetValueText can read back, except for objects that are not components and for
// events, whose text is a mere label or empty.
std::string ValueText(System::TObject& Instance, const TypInfo::TPropInfo& Prop) {
  if (IsShortCut(Prop)) return Menus::ShortCutToText(static_cast<Menus::TShortCut>(Prop.GetOrd(Instance)));
  switch (Prop.Kind) {
    case TypInfo::tkInteger: {
      std::int64_t v = Prop.GetOrd(Instance);
      std::string ident;
      if (Prop.IntToIdent && Prop.IntToIdent(static_cast<std::int32_t>(v), ident)) return ident;
      // A colour without a name is written as eight hexadecimal digits, such as "$00123456", which
      // ParseInteger accepts again.
      if (Prop.IntToIdent == &Graphics::ColorToIdent) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "$%08X", static_cast<unsigned>(v));
        return hex;
      }
      return SysUtils::IntToStr(v);
    }
    case TypInfo::tkEnumeration: {
      std::int64_t v = Prop.GetOrd(Instance);
      if (Prop.IsBoolean) return v ? "True" : "False";
      // A stored value outside the table is not used as an index; it falls through to the ident
      // and then to the plain number.
      if (Prop.Enum && v >= 0 && static_cast<std::size_t>(v) < Prop.Enum->Names.size())
        return Prop.Enum->Names[static_cast<std::size_t>(v)];
      if (std::string ident; Prop.IntToIdent && Prop.IntToIdent(static_cast<std::int32_t>(v), ident)) return ident;
      return SysUtils::IntToStr(v);
    }
    case TypInfo::tkFloat: {
      char text[40];
      // Fifteen significant digits keep 0.1 as "0.1"; seventeen would show the rounding of the
      // binary value.
      std::snprintf(text, sizeof text, "%.15g", Prop.GetFloat(Instance));
      return text;
    }
    case TypInfo::tkString:
      return Prop.GetStr(Instance);
    case TypInfo::tkSet:
      return SetText(*Prop.Enum, Prop.GetOrd(Instance));
    case TypInfo::tkClass: {
      System::TObject* value = Prop.GetObj ? Prop.GetObj(Instance) : nullptr;
      // The cast rests on the property's declared class deriving from TComponent. A null reference
      // gives empty text, which SetValueText reads as null again.
      if (IsComponentClass(Prop)) return value ? static_cast<Classes::TComponent*>(value)->Name() : std::string();
      return "(" + (Prop.PropClass ? Prop.PropClass().ClassName : std::string("object")) + ")";
    }
    case TypInfo::tkMethod:
      return {};
  }
  return {};
}

// Parses and checks the text fully before it calls a setter, so a refused text has changed
// nothing. Apart from strings, the values are read without the blanks around them.
void SetValueText(System::TObject& Instance, const TypInfo::TPropInfo& Prop, std::string_view Text,
                  Classes::TComponent& Root) {
  if (!Prop.Writable()) throw SysUtils::Exception("Property " + Prop.Name + " is read-only");
  std::string_view trimmed = Trim(Text);
  if (IsShortCut(Prop)) {
    std::int64_t v = 0;
    Menus::TShortCut key = Menus::TextToShortCut(trimmed);
    // A key of 0 means that the text names no key. Empty text then clears the short cut, a plain
    // number is taken as the key's code, and other text is refused.
    if (key == 0 && !trimmed.empty() && !ParseInteger(trimmed, v)) InvalidValue();
    Prop.SetOrd(Instance, key ? key : static_cast<std::uint16_t>(v));
    return;
  }
  switch (Prop.Kind) {
    case TypInfo::tkInteger: {
      std::int32_t ident = 0;
      // Names are tried before numbers, so "clRed" and "$000000FF" both reach the same setter.
      if (Prop.IdentToInt && Prop.IdentToInt(trimmed, ident)) {
        Prop.SetOrd(Instance, ident);
        return;
      }
      std::int64_t v = 0;
      if (!ParseInteger(trimmed, v))
        throw SysUtils::Exception(SysUtils::Format("'%s' is not a valid integer value", {std::string(Text)}));
      Prop.SetOrd(Instance, v);
      return;
    }
    case TypInfo::tkEnumeration: {
      if (Prop.IsBoolean) {
        if (SysUtils::SameText(trimmed, "True"))
          Prop.SetOrd(Instance, 1);
        else if (SysUtils::SameText(trimmed, "False"))
          Prop.SetOrd(Instance, 0);
        else
          InvalidValue();
        return;
      }
      if (Prop.Enum) {
        int v = Prop.Enum->ValueOf(trimmed);
        if (v < 0) InvalidValue();
        Prop.SetOrd(Instance, v);
        return;
      }
      if (std::int32_t ident; Prop.IdentToInt && Prop.IdentToInt(trimmed, ident)) {
        Prop.SetOrd(Instance, ident);
        return;
      }
      std::int64_t v = 0;
      if (!ParseInteger(trimmed, v))
        throw SysUtils::Exception(SysUtils::Format("'%s' is not a valid integer value", {std::string(Text)}));
      Prop.SetOrd(Instance, v);
      return;
    }
    case TypInfo::tkFloat: {
      std::string s(trimmed);
      char* end = nullptr;
      // strtod sets errno on a range error but does not clear it, so an old value would make a
      // good number fail below.
      errno = 0;
      double v = s.empty() ? 0 : std::strtod(s.c_str(), &end);
      // The empty test comes first because end is still null then. Stopping before the terminator
      // refuses "1.5x", and isfinite refuses "inf" and "nan", which strtod itself accepts.
      if (s.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v))
        throw SysUtils::Exception(SysUtils::Format("'%s' is not a valid floating point value", {std::string(Text)}));
      Prop.SetFloat(Instance, v);
      return;
    }
    case TypInfo::tkString:
      // Uses Text and not trimmed: blanks at the ends of a caption belong to the value.
      Prop.SetStr(Instance, std::string(Text));
      return;
    case TypInfo::tkSet:
      Prop.SetOrd(Instance, ParseSet(*Prop.Enum, Text));
      return;
    case TypInfo::tkClass: {
      if (!IsComponentClass(Prop)) InvalidValue();
      if (trimmed.empty()) {
        Prop.SetObj(Instance, nullptr);
        return;
      }
      // Root is compared separately because it is not among its own components, yet a reference
      // may name it.
      Classes::TComponent* target =
          SysUtils::SameText(trimmed, Root.Name()) ? &Root : Root.FindComponent(trimmed);
      // An unknown name, a component of the wrong class and a reference to the object itself are
      // refused before the setter runs.
      if (!target || !target->ClassInfo().InheritsFrom(Prop.PropClass()) || target == &Instance) InvalidValue();
      Prop.SetObj(Instance, target);
      return;
    }
    case TypInfo::tkMethod:
      InvalidValue();
  }
}

std::vector<std::string> ValueChoices(const TypInfo::TPropInfo& Prop, Classes::TComponent& Root) {
  std::vector<std::string> choices;
  if (IsShortCut(Prop)) return ShortCutChoices();
  if (Prop.IsBoolean) return {"False", "True"};
  if ((Prop.Kind == TypInfo::tkEnumeration || Prop.Kind == TypInfo::tkSet) && Prop.Enum) {
    // The names keep the order of their values. For a set a name's place in this list is therefore
    // its bit number, which the inspector uses to check and toggle elements.
    for (const char* name : Prop.Enum->Names) choices.emplace_back(name);
    return choices;
  }
  if ((Prop.Kind == TypInfo::tkInteger || Prop.Kind == TypInfo::tkEnumeration) && Prop.IntToIdent) {
    for (std::int32_t v : IdentCandidates(Prop)) {
      std::string ident;
      if (Prop.IntToIdent(v, ident)) {
        // Two candidate values may share one name; the first keeps its place and the later one is
        // dropped.
        bool known = false;
        for (const std::string& c : choices) known = known || c == ident;
        if (!known) choices.push_back(ident);
      }
    }
    return choices;
  }
  if (Prop.Kind == TypInfo::tkClass && IsComponentClass(Prop)) {
    choices.emplace_back();
    const TypInfo::TClassInfo& wanted = Prop.PropClass();
    if (Root.ClassInfo().InheritsFrom(wanted)) choices.push_back(Root.Name());
    for (int i = 0; i < Root.ComponentCount(); ++i) {
      Classes::TComponent* c = Root.Components(i);
      // A component without a name cannot be referred to by text, so it is not offered.
      if (c->ClassInfo().InheritsFrom(wanted) && !c->Name().empty()) choices.push_back(c->Name());
    }
  }
  return choices;
}

}  // namespace PropText
