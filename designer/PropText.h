// The designer's view of published properties: the rows that the inspector lists for a
// component, in declaration order with the properties of its persistent objects (Font.Name)
// below them, each value as text and back, and the names that a value may be chosen from.
// Knows nothing of windows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Classes.h"
#include "TypInfo.h"

namespace PropText {

// How the inspector edits a property.
enum TEditorKind {
  ekText,       // typed text
  ekNumber,     // a typed number, checked
  ekChoice,     // one of ValueChoices: enumerations and booleans
  ekColor,      // a colour's name or number, or the colour dialog
  ekIdent,      // a number or a name of its own (Cursor, Font.Charset)
  ekSet,        // the names of the elements, typed or toggled
  ekReference,  // the name of another component of the form
  ekFont,       // the font dialog; its parts are rows of their own
  ekObject,     // an object whose parts are rows of their own
  ekEvent,      // a handler's name
  ekShortCut,   // a menu item's key: "Ctrl+S", chosen from the usual ones
  ekStrings,    // lines of text, in the string list editor
  ekCollection, // the items of a collection (a grid's Columns), in their editor
  ekReadOnly,
};

struct TPropertyRow {
  std::string Path;              // "Font.Name"
  System::TObject* Instance;     // the object that has the property (the component, its Font)
  const TypInfo::TPropInfo* Prop;
  int Depth;                     // 0 for the component's own
};

TEditorKind EditorKind(const TypInfo::TPropInfo& Prop);
// The component's published properties, its persistent objects' parts after each object.
std::vector<TPropertyRow> PropertyRows(System::TObject& Instance);
// The row of that path ("Font.Name") of an object, if it has one.
std::optional<TPropertyRow> FindRow(System::TObject& Instance, std::string_view Path);
// The rows that all the objects have, of one kind each, by the first object's rows: what
// the inspector shows of several components at once. Their names are never common.
std::vector<TPropertyRow> CommonRows(const std::vector<System::TObject*>& Instances);
// Whether the row has parts of its own below it (Font, Constraints, Title).
bool HasParts(const TPropertyRow& Row);

// The value as the inspector shows it: numbers in decimal or by their name (clBtnFace),
// enumerations by name, sets as "[goFixedVertLine, goRowSizing]", components by name,
// other objects as "(TFont)". Events have no text here: the designer keeps their names.
std::string ValueText(System::TObject& Instance, const TypInfo::TPropInfo& Prop);

// Sets the property from text. Raises SysUtils::Exception with the message for the user
// when the text is no value of the property's kind ("'x' is not a valid integer value",
// "Invalid property value"), and passes on what the property's setter raises; the value
// stays as it was then. References are looked up among the components of Root.
void SetValueText(System::TObject& Instance, const TypInfo::TPropInfo& Prop, std::string_view Text,
                  Classes::TComponent& Root);

// The values to choose from: an enumeration's names, False and True, the named colours,
// the names of an ident property, the form's components that a reference may name (with
// "" first, for none).
std::vector<std::string> ValueChoices(const TypInfo::TPropInfo& Prop, Classes::TComponent& Root);

// Pascal's integers: optional sign, decimal digits or "$" and hexadecimal ones, within 32
// bits. False for anything else.
bool ParseInteger(std::string_view Text, std::int64_t& Value);
// "[a, b]" or "a, b" into the set's bits; raises for an unknown element.
std::int64_t ParseSet(const TypInfo::TEnumInfo& Elements, std::string_view Text);
std::string SetText(const TypInfo::TEnumInfo& Elements, std::int64_t Bits);

// Whether Name is a Pascal identifier (letters, digits, "_", not starting with a digit).
bool IsValidIdent(std::string_view Name);

}  // namespace PropText
