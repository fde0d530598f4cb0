// The object inspector: the selection's published properties in declaration order, or its
// events, one row each with the value beside the name; several selected components show
// the properties they share, and a value set goes to each. An object's parts (Font,
// Constraints, a column's Title) fold out below its row. A row's value is typed into an
// edit box (Enter or leaving it sets it, Escape takes it back) or chosen from a list that
// shows each colour beside its name and, for a set, stays open while its elements are
// toggled; the font opens the font dialog, lines the string list editor, a collection its
// editor. A double click on an event names a new handler as the classic designers do
// (Button1Click). A value the property refuses shows the message and the old value stays.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Buttons.h"
#include "Controls.h"
#include "FormDesigner.h"
#include "Menus.h"
#include "PropText.h"
#include "StdCtrls.h"

namespace PropertyGrid {

class TPropertyGrid : public Controls::TCustomControl {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  TPropertyGrid(Classes::TComponent* AOwner, FormDesigner::TFormDesigner& Designer);
  ~TPropertyGrid() override;

  static constexpr int RowHeight = 18;
  // Properties, or the events with their handlers' names.
  bool ShowingEvents() const { return FShowingEvents; }
  void SetShowingEvents(bool Value);
  // The rows of the designer's selection (the form when nothing is selected), anew.
  void Reload();
  // The values again, after the form changed them (moving, resizing).
  void RefreshValues();
  // Lets go of the rows (their objects are going), the typing unapplied, until Reload.
  void Forget();

  int RowCount() const { return static_cast<int>(FRows.size()); }
  const PropText::TPropertyRow& Row(int Index) const { return FRows.at(static_cast<std::size_t>(Index)); }
  int IndexOfRow(const std::string& Path) const;
  std::string RowText(int Index) const;
  // The component whose rows these are (the first selected), and what the rows are of:
  // the selected components, or an item of a collection.
  Classes::TComponent* Target() const;
  std::vector<System::TObject*> Targets() const;
  // The name the inspector shows for what it shows: "Button1", "3 components",
  // "DBGrid1.Columns[0]".
  std::string TargetName() const;
  // Sets a row's value as typing it does: false when it was refused, after the message.
  bool ApplyText(int Index, const std::string& Text);
  // The typing waiting in the edit box, set now: false when it was refused.
  bool ApplyPending();
  // Opens the row's editor (the edit box over its value, the list button beside it).
  void EditRow(int Index);
  int EditingRow() const { return FEditing; }
  // The edit box's text, as the user is typing it.
  std::string EditText() const;
  void SetEditText(const std::string& Text);
  // The list of the row's choices (or its dialog) as its button opens it.
  void DropDown();
  // What the list of choices holds while it is open: "" for none.
  const std::vector<std::string>& Choices() const { return FChoiceTexts; }
  // Chooses an entry of the open list, as a click on it does.
  void Choose(int Index);
  // Folds a row's parts out or in.
  bool Expanded(const std::string& Path) const { return FExpanded.count(Path) > 0; }
  void SetExpanded(const std::string& Path, bool Value);
  // The row at a point of the client area, or -1.
  int RowAt(int Y) const;
  int TopRow() const { return FTop; }
  void SetTopRow(int Value);
  // The rows that show at once.
  int VisibleRows() const;

  // Told of every value set or refused, for a log.
  std::function<void(const std::string&)> OnLog;
  // After a value was set.
  std::function<void()> OnChanged;
  // Shows a refusal; a message box unless replaced.
  std::function<void(const std::string&)> OnError;
  // The colour, font and string list dialogs: true when the user chose.
  std::function<bool(Graphics::TColor& Color)> ChooseColor;
  std::function<bool(Graphics::TFont& Font)> ChooseFont;
  std::function<bool(Classes::TStrings& Lines)> EditStrings;
  // A key of the designer's commands (F11, Ctrl+S), from the rows or the edit box: true
  // when a command took it.
  std::function<bool(std::uint16_t Key, Controls::TShiftState Shift)> OnCommandKey;
  // The editor of a component's collection (a grid's Columns).
  std::function<void(Classes::TComponent* Component, const std::string& Property)> EditCollection;

  void Paint() override;
  void MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) override;
  void DblClick() override;
  void KeyDown(std::uint16_t& Key, Controls::TShiftState Shift) override;
  bool DoMouseWheel(Controls::TShiftState Shift, int WheelDelta, Windows::TPoint MousePos) override;
  void SetBounds(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth, std::int32_t AHeight) override;

private:
  int NameWidth() const;
  int GridWidth() const;
  Windows::TRect ValueRect(int Index) const;
  void PlaceEditor();
  void UpdateScrollBar();
  void CloseEditor(bool Apply);
  void EditKeyDown(System::TObject* Sender, std::uint16_t& Key, Controls::TShiftState Shift);
  void EditExit(System::TObject* Sender);
  void DropClick(System::TObject* Sender);
  void EditDblClick(System::TObject* Sender);
  void ChoiceClick(System::TObject* Sender);
  void ScrollChange(System::TObject* Sender);
  bool HasChoices(int Index) const;
  bool HasDialog(int Index) const;
  bool Typed(int Index) const;
  // The form's Visible is the designer's: the design form shows whatever the file says.
  bool IsFormVisible(const PropText::TPropertyRow& Row) const;
  void ShowError(const std::string& Message);
  // Sets the row's value on one of the objects shown.
  void SetOn(System::TObject& Target, const PropText::TPropertyRow& Row, const std::string& Text);
  bool ApplyObject(int Index, const std::function<bool(System::TObject& Part)>& Edit, const std::string& What);

  FormDesigner::TFormDesigner& FDesigner;
  std::vector<PropText::TPropertyRow> FRows;
  std::set<std::string> FExpanded;
  bool FShowingEvents = false;
  int FTop = 0;
  int FEditing = -1;
  bool FApplying = false;
  StdCtrls::TEdit* FEdit = nullptr;           // owned by the inspector
  Buttons::TSpeedButton* FDrop = nullptr;     // owned by the inspector
  StdCtrls::TScrollBar* FScroll = nullptr;    // owned by the inspector
  Menus::TPopupMenu* FChoices = nullptr;      // owned by the inspector
  std::vector<std::string> FChoiceTexts;
  Windows::TPoint FChoicesAt{};
};

}  // namespace PropertyGrid
