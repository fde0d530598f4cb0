// PropText: the inspector's values as text and back, the refusals and their messages.
#include <gtest/gtest.h>

#include "Controls.h"
#include "Graphics.h"
#include "Grids.h"
#include "PropText.h"
#include "Vcl40.h"

namespace {

// A component with one published property of each kind the inspector edits.
class TProbe : public Classes::TComponent {
public:
  // The record is built once, on the first call. The order of the properties here is the order of
  // the inspector's rows. Idents directly follows Color and gives it its colour names, and Size
  // reads through Count's getter but has no setter, which makes it read-only.
  static const TypInfo::TClassInfo& StaticClassInfo() {
    static const TypInfo::TClassInfo info =
        TypInfo::TPublish<TProbe>("TProbe", &Classes::TComponent::StaticClassInfo())
            .Property("Count", &TProbe::Count, &TProbe::SetCount)
            .Property("Ratio", &TProbe::Ratio, &TProbe::SetRatio)
            .Property("Caption", &TProbe::Caption, &TProbe::SetCaption)
            .Property("Active", &TProbe::Active, &TProbe::SetActive)
            .Property("Align", &TProbe::Align, &TProbe::SetAlign)
            .Property("Options", &TProbe::Options, &TProbe::SetOptions)
            .Property("Color", &TProbe::Color, &TProbe::SetColor)
            .Idents(&Graphics::ColorToIdent, &Graphics::IdentToColor)
            .Property("Font", &TProbe::Font, &TProbe::SetFont)
            .Property("Buddy", &TProbe::Buddy, &TProbe::SetBuddy)
            .Property("Size", &TProbe::Count);
    return info;
  }
  // Lets code that holds only a TComponent reach the probe's own properties; without it the call
  // would end in a base class and its record.
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  using TComponent::TComponent;

  std::int32_t Count() const { return FCount; }
  void SetCount(std::int32_t Value) {
    // Throws before assigning, so the old value stays. This refusal comes from the component, not
    // from the parser: 0 is a valid integer and gets this far.
    if (Value < 1) throw SysUtils::Exception("Count must be at least 1");
    FCount = Value;
  }
  double Ratio() const { return FRatio; }
  void SetRatio(double Value) { FRatio = Value; }
  std::string Caption() const { return FCaption; }
  void SetCaption(const std::string& Value) { FCaption = Value; }
  bool Active() const { return FActive; }
  void SetActive(bool Value) { FActive = Value; }
  Controls::TAlign Align() const { return FAlign; }
  void SetAlign(Controls::TAlign Value) { FAlign = Value; }
  Grids::TGridOptions Options() const { return FOptions; }
  void SetOptions(Grids::TGridOptions Value) { FOptions = Value; }
  Graphics::TColor Color() const { return FColor; }
  void SetColor(Graphics::TColor Value) { FColor = Value; }
  Graphics::TFont* Font() const { return FFont.get(); }
  // Copies into the font the probe owns. The object itself is never replaced, so a pointer from
  // Font() stays good for the life of the probe.
  void SetFont(const Graphics::TFont* Value) { FFont->Assign(Value); }
  TProbe* Buddy() const { return FBuddy; }
  // Takes any probe, this one and null included. The refusal of a probe as its own buddy, tested
  // below, is therefore made before the setter is reached.
  void SetBuddy(TProbe* Value) { FBuddy = Value; }

private:
  std::int32_t FCount = 1;
  double FRatio = 0.5;
  std::string FCaption;
  bool FActive = false;
  Controls::TAlign FAlign = Controls::alNone;
  Grids::TGridOptions FOptions;
  Graphics::TColor FColor = Graphics::clWindow;
  std::unique_ptr<Graphics::TFont> FFont = std::make_unique<Graphics::TFont>();
  TProbe* FBuddy = nullptr;
};

class PropTextTest : public ::testing::Test {
protected:
  // The three components belong to root, which frees them, so the fixture keeps plain pointers and
  // deletes nothing. Root has to be declared before them because its address is passed to their
  // constructors.
  PropTextTest() : root(nullptr), probe(new TProbe(&root)), other(new TProbe(&root)), plain(new Classes::TComponent(&root)) {
    root.SetName("Root");
    probe->SetName("Probe1");
    other->SetName("Probe2");
    plain->SetName("Plain1");
  }
  // Name must be a published property, since the result of the search is dereferenced without a
  // test.
  const TypInfo::TPropInfo& Prop(const char* Name) { return *TProbe::StaticClassInfo().FindProperty(Name); }
  void Set(const char* Name, std::string_view Text) { PropText::SetValueText(*probe, Prop(Name), Text, root); }
  std::string Get(const char* Name) { return PropText::ValueText(*probe, Prop(Name)); }
  // Gives the message of the refusal after checking that the value didn't change. If the text is
  // accepted, the result is a "(taken: ...)" string that matches no expected message, so the
  // caller's comparison fails and shows the value that got in.
  std::string Refusal(const char* Name, std::string_view Text) {
    std::string before = Get(Name);
    try {
      Set(Name, Text);
    } catch (const SysUtils::Exception& e) {
      EXPECT_EQ(Get(Name), before) << "the old value stays";
      return e.Message();
    }
    return "(taken: " + Get(Name) + ")";
  }

  System::TInitialization units{Vcl40::PackageInfo()};
  Classes::TComponent root;
  TProbe* probe;
  TProbe* other;
  Classes::TComponent* plain;
};

TEST_F(PropTextTest, TextsTurnIntoValuesOfEachKindAndBack) {
  struct TCase {
    const char* Prop;
    const char* Text;
    const char* Shown;
  } cases[] = {
      {"Count", "42", "42"},
      {"Count", " -0 ", "(refused)"},
      {"Count", "$10", "16"},
      {"Count", "+7", "7"},
      {"Ratio", "2.25", "2.25"},
      {"Ratio", "-1e3", "-1000"},
      {"Caption", "  as typed, 'quotes' & all ", "  as typed, 'quotes' & all "},
      {"Active", "true", "True"},
      {"Active", "FALSE", "False"},
      {"Align", "ALCLIENT", "alClient"},
      {"Options", "[goFixedVertLine, goRowSizing]", "[goFixedVertLine, goRowSizing]"},
      {"Options", "goEditing,goTabs", "[goEditing, goTabs]"},
      {"Options", "[]", "[]"},
      {"Color", "clRed", "clRed"},
      {"Color", "$00FF0000", "clBlue"},
      {"Color", "$00123456", "$00123456"},
      {"Color", "12632256", "clSilver"},
      {"Buddy", "probe2", "Probe2"},
      {"Buddy", "", ""},
  };
  // All cases run on one probe, so each starts from what the last one left: " -0 " is refused
  // while Count is 42. "$10" is hexadecimal, 16. A colour keeps blue in its highest used byte, so
  // $00FF0000 is clBlue, and 12632256 is $C0C0C0, clSilver.
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Prop) + " = '" + c.Text + "'");
    if (std::string(c.Shown) == "(refused)") {
      EXPECT_EQ(Refusal(c.Prop, c.Text), "Count must be at least 1");
      continue;
    }
    Set(c.Prop, c.Text);
    // The text comes back in the declared spelling, not as typed: ALCLIENT as alClient, and a set
    // without brackets gets them.
    EXPECT_EQ(Get(c.Prop), c.Shown);
  }
}

TEST_F(PropTextTest, WhatDoesNotParseOrIsRefusedKeepsTheOldValueWithItsMessage) {
  // None of these is the probe's initial value, so a refusal that reset the property would be
  // noticed.
  Set("Count", "5");
  Set("Buddy", "Probe2");
  Set("Options", "[goTabs]");
  struct TCase {
    const char* Prop;
    const char* Text;
    const char* Message;
  } cases[] = {
      {"Count", "12x", "'12x' is not a valid integer value"},
      {"Count", "", "'' is not a valid integer value"},
      {"Count", "1.5", "'1.5' is not a valid integer value"},
      {"Count", "2147483648", "'2147483648' is not a valid integer value"},
      {"Count", "$1FFFFFFFF", "'$1FFFFFFFF' is not a valid integer value"},
      {"Count", "0", "Count must be at least 1"},
      {"Ratio", "half", "'half' is not a valid floating point value"},
      {"Ratio", "1e999", "'1e999' is not a valid floating point value"},
      {"Active", "yes", "Invalid property value"},
      {"Align", "alMiddle", "Invalid property value"},
      {"Options", "[goTabs, goNothing]", "Invalid property value"},
      {"Options", "[goTabs,]", "Invalid property value"},
      {"Options", "[goTabs", "Invalid property value"},
      {"Color", "clNoSuchColour", "'clNoSuchColour' is not a valid integer value"},
      {"Buddy", "Nobody", "Invalid property value"},
      {"Buddy", "Plain1", "Invalid property value"},   // a component of another class
      {"Buddy", "Probe1", "Invalid property value"},  // itself
      {"Size", "3", "Property Size is read-only"},
  };
  // 2147483648 is one more than a 32-bit signed integer holds, and $1FFFFFFFF needs 33 bits. A
  // colour that is no known name is tried as a number, hence the integer message. Plain1 exists
  // under root but is no probe.
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Prop) + " = '" + c.Text + "'");
    EXPECT_EQ(Refusal(c.Prop, c.Text), c.Message);
  }
  // Refusal compares only the property it tries, before and after one text; this compares with the
  // values set at the start, after all the refusals.
  EXPECT_EQ(Get("Count"), "5");
  EXPECT_EQ(Get("Buddy"), "Probe2");
  EXPECT_EQ(Get("Options"), "[goTabs]");
}

TEST_F(PropTextTest, RowsFollowTheDeclarationWithTheFontsPartsBelowIt) {
  std::vector<std::string> paths;
  // Inherited properties come first, then the probe's own as declared. The font's parts follow it
  // at once, with its name and a dot before theirs.
  for (const PropText::TPropertyRow& row : PropText::PropertyRows(*probe)) paths.push_back(row.Path);
  std::vector<std::string> expected{"Name", "Tag", "Count", "Ratio", "Caption", "Active", "Align", "Options", "Color",
                                    "Font", "Font.Charset", "Font.Color", "Font.Height", "Font.Name", "Font.Pitch",
                                    "Font.Size", "Font.Style", "Buddy", "Size"};
  EXPECT_EQ(paths, expected);
  EXPECT_EQ(PropText::EditorKind(Prop("Font")), PropText::ekFont);
  EXPECT_EQ(PropText::EditorKind(Prop("Color")), PropText::ekColor);
  // Size has the same type and getter as Count; only the missing setter makes the difference.
  EXPECT_EQ(PropText::EditorKind(Prop("Size")), PropText::ekReadOnly);
}

TEST_F(PropTextTest, ChoicesAreTheNamesAndTheComponentsThatFit) {
  EXPECT_EQ(PropText::ValueChoices(Prop("Active"), root), (std::vector<std::string>{"False", "True"}));
  EXPECT_EQ(PropText::ValueChoices(Prop("Align"), root).size(), 6u);
  // Only probes, and none first.
  EXPECT_EQ(PropText::ValueChoices(Prop("Buddy"), root), (std::vector<std::string>{"", "Probe1", "Probe2"}));
  // Only membership is tested, so colours may be added or reordered without touching this test.
  std::vector<std::string> colors = PropText::ValueChoices(Prop("Color"), root);
  EXPECT_NE(std::find(colors.begin(), colors.end(), "clBtnFace"), colors.end());
  EXPECT_NE(std::find(colors.begin(), colors.end(), "clRed"), colors.end());
}

}  // namespace
