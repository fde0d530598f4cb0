// The object inspector: the selected component's published properties in declaration order
// (its font's and other objects' parts below them), or its events, one row each with the
// value beside the name. A row's value is typed into an edit box (Enter or leaving it sets
// it, Escape takes it back) or chosen from a list; the font opens the font dialog and a
// colour may come from the colour dialog. A value the property refuses shows the message and
// the old value stays.
#pragma once

#include <functional>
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

  int RowCount() const { return static_cast<int>(FRows.size()); }
  const PropText::TPropertyRow& Row(int Index) const { return FRows.at(static_cast<std::size_t>(Index)); }
  int IndexOfRow(const std::string& Path) const;
  std::string RowText(int Index) const;
  // The component whose rows these are.
  Classes::TComponent* Target() const;
  // Sets a row's value as typing it does: false when it was refused, after the message.
  bool ApplyText(int Index, const std::string& Text);
  // Opens the row's editor (the edit box over its value, the list button beside it).
  void EditRow(int Index);
  int EditingRow() const { return FEditing; }
  // The list of the row's choices (or the font or colour dialog) as its button opens it.
  void DropDown();
  // The row at a point of the client area, or -1.
  int RowAt(int Y) const;

  // Told of every value set or refused, for a log.
  std::function<void(const std::string&)> OnLog;
  // After a value was set.
  std::function<void()> OnChanged;
  // Shows a refusal; a message box unless replaced.
  std::function<void(const std::string&)> OnError;
  // The colour and font dialogs: true when the user chose.
  std::function<bool(Graphics::TColor& Color)> ChooseColor;
  std::function<bool(Graphics::TFont& Font)> ChooseFont;

  void Paint() override;
  void MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) override;
  void DblClick() override;
  void KeyDown(std::uint16_t& Key, Controls::TShiftState Shift) override;
  bool DoMouseWheel(Controls::TShiftState Shift, int WheelDelta, Windows::TPoint MousePos) override;
  void SetBounds(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth, std::int32_t AHeight) override;

private:
  int NameWidth() const;
  Windows::TRect ValueRect(int Index) const;
  void PlaceEditor();
  void CloseEditor(bool Apply);
  void EditKeyDown(System::TObject* Sender, std::uint16_t& Key, Controls::TShiftState Shift);
  void EditExit(System::TObject* Sender);
  void DropClick(System::TObject* Sender);
  void ChoiceClick(System::TObject* Sender);
  bool HasChoices(int Index) const;
  // The form's Visible is the designer's: the design form shows whatever the file says.
  bool IsFormVisible(const PropText::TPropertyRow& Row) const;
  void ShowError(const std::string& Message);

  FormDesigner::TFormDesigner& FDesigner;
  std::vector<PropText::TPropertyRow> FRows;
  bool FShowingEvents = false;
  int FTop = 0;
  int FEditing = -1;
  bool FApplying = false;
  StdCtrls::TEdit* FEdit = nullptr;           // owned by the inspector
  Buttons::TSpeedButton* FDrop = nullptr;     // owned by the inspector
  Menus::TPopupMenu* FChoices = nullptr;      // owned by the inspector
  std::vector<std::string> FChoiceTexts;
};

}  // namespace PropertyGrid
