/*
 * Shows a component's published properties or events as rows and edits one of them at a time
 * through a single edit box and list button that move to the current row. Reload fills FRows from
 * the target, and the other methods address rows by index into that list, so indexes last only
 * until the next Reload. Typed text, list choices and double clicks all end in ApplyText, which
 * sets the value and then refreshes or rebuilds the rows; the font dialog alone sets its property
 * directly from DropDown. FEditing is the open row, or -1, and FTop the first row painted.
 * FApplying is true while a value is being set, so that focus changes and refreshes in between do
 * not apply or overwrite the box again.
 */
#include "PropertyGrid.h"

#include <algorithm>

#include "Dialogs.h"
#include "SysUtils.h"
#include "Windows.h"

namespace PropertyGrid {

namespace {
// DropDown appends this entry to a colour's list when ChooseColor is set. ChoiceClick recognises
// it by its text and asks the dialog, so the entry itself is not applied as a value.
constexpr const char* CustomColorChoice = "(Custom...)";
}

const TypInfo::TClassInfo& TPropertyGrid::StaticClassInfo() {
  static const TypInfo::TClassInfo info =
      TypInfo::TPublish<TPropertyGrid>("TPropertyGrid", &Controls::TCustomControl::StaticClassInfo());
  return info;
}

TPropertyGrid::TPropertyGrid(Classes::TComponent* AOwner, FormDesigner::TFormDesigner& Designer)
    : TCustomControl(AOwner), FDesigner(Designer) {
  FColor = Graphics::clBtnFace;
  FParentColor = false;
  // Rows without an edit box leave the keyboard to the grid itself, so it has to be able to take
  // the focus.
  SetTabStop(true);
  FEdit = new StdCtrls::TEdit(this);
  FEdit->SetVisible(false);
  FEdit->SetParent(this);
  FEdit->SetOnKeyDown(System::MakeEvent<&TPropertyGrid::EditKeyDown>(this));
  FEdit->SetOnExit(System::MakeEvent<&TPropertyGrid::EditExit>(this));
  FDrop = new Buttons::TSpeedButton(this);
  FDrop->SetVisible(false);
  FDrop->SetCaption("v");
  FDrop->SetParent(this);
  FDrop->SetOnClick(System::MakeEvent<&TPropertyGrid::DropClick>(this));
  FChoices = new Menus::TPopupMenu(this);
}

TPropertyGrid::~TPropertyGrid() = default;

// RowText and ApplyText both ask this, so that the row reads and writes the same flag of the
// designer and the form's own Visible is left alone.
bool TPropertyGrid::IsFormVisible(const PropText::TPropertyRow& Row) const {
  return Row.Depth == 0 && Row.Instance == FDesigner.Form() && Row.Path == "Visible";
}

// Evaluated at each call, while FRows stays as the last Reload left it. After a change of
// selection Reload has to follow, or event rows would look up handlers on another component than
// the one they were listed for. Null when there is neither a selection nor a form.
Classes::TComponent* TPropertyGrid::Target() const {
  return FDesigner.Selection() ? FDesigner.Selection() : FDesigner.Form();
}

void TPropertyGrid::SetShowingEvents(bool Value) {
  if (Value == FShowingEvents) return;
  FShowingEvents = Value;
  Reload();
}

void TPropertyGrid::Reload() {
  // Closed before the rows go, because FEditing is an index into the old list. Text typed but not
  // yet applied is dropped.
  CloseEditor(false);
  FRows.clear();
  FTop = 0;
  if (Classes::TComponent* target = Target())
    for (PropText::TPropertyRow& row : PropText::PropertyRows(*target)) {
      bool event = row.Prop->Kind == TypInfo::tkMethod;
      // With events showing, only method rows of depth 0 pass, so events of nested objects are
      // left out. With properties showing, every row that is not a method passes, at any depth.
      if (event == FShowingEvents && (!event || row.Depth == 0)) FRows.push_back(std::move(row));
    }
  if (OnLog && Target()) {
    std::string paths;
    for (const PropText::TPropertyRow& row : FRows) paths += " " + row.Path;
    OnLog((FShowingEvents ? "events of " : "properties of ") + Target()->Name() + ":" + paths);
  }
  Invalidate();
}

void TPropertyGrid::RefreshValues() {
  // Skipped during ApplyText, so that a refresh caused by the setter does not replace the box's
  // text halfway. ApplyText clears FApplying before its own call, and the box then shows the value
  // as the property reports it.
  if (FEditing >= 0 && !FApplying) FEdit->SetText(RowText(FEditing));
  Invalidate();
}

int TPropertyGrid::IndexOfRow(const std::string& Path) const {
  for (int i = 0; i < RowCount(); ++i)
    if (SysUtils::SameText(FRows[i].Path, Path)) return i;
  return -1;
}

// Also the yardstick for changes: CloseEditor and EditExit apply the box only when its text
// differs from this. An index outside the rows raises, through Row's at().
std::string TPropertyGrid::RowText(int Index) const {
  const PropText::TPropertyRow& row = Row(Index);
  if (row.Prop->Kind == TypInfo::tkMethod) return FDesigner.EventHandler(Target(), row.Prop->Name);
  if (IsFormVisible(row)) return FDesigner.FormVisible() ? "True" : "False";
  return PropText::ValueText(*row.Instance, *row.Prop);
}

bool TPropertyGrid::HasChoices(int Index) const {
  switch (PropText::EditorKind(*Row(Index).Prop)) {
    case PropText::ekChoice:
    case PropText::ekColor:
    case PropText::ekIdent:
    case PropText::ekSet:
    case PropText::ekReference:
    // A font has no list, but it counts here so that its row gets the button, which opens the
    // dialog.
    case PropText::ekFont:
      return true;
    default:
      return false;
  }
}

void TPropertyGrid::ShowError(const std::string& Message) {
  if (OnError)
    OnError(Message);
  else
    Dialogs::MessageDlg(Message, Dialogs::mtError, Dialogs::TMsgDlgButtons{Dialogs::mbOK}, 0);
}

bool TPropertyGrid::ApplyText(int Index, const std::string& Text) {
  // A copy, not a reference: it stays valid if FRows is rebuilt while the value is being set.
  const PropText::TPropertyRow row = Row(Index);
  Classes::TComponent* target = Target();
  std::string where = target->Name() + "." + row.Path;
  FApplying = true;
  bool done = false;
  try {
    // Old and new values are compared as text, so a different spelling of the same value does not
    // mark the form modified: "$10" typed over 16 reads back as "16".
    std::string before = RowText(Index);
    if (row.Depth == 0 && row.Path == "Name") {
      FDesigner.RenameSelection(Text);
    } else if (IsFormVisible(row)) {
      if (SysUtils::SameText(Text, "True") || SysUtils::SameText(Text, "False"))
        FDesigner.SetFormVisible(SysUtils::SameText(Text, "True"));
      else
        throw SysUtils::Exception("Invalid property value");
    } else if (row.Prop->Kind == TypInfo::tkMethod) {
      // Spaces around a handler's name are cut, so " Button1Click " becomes "Button1Click" and a
      // box of spaces gives an empty name.
      std::string handler = Text;
      while (!handler.empty() && handler.back() == ' ') handler.pop_back();
      while (!handler.empty() && handler.front() == ' ') handler.erase(0, 1);
      FDesigner.SetEventHandler(target, row.Prop->Name, handler);
    } else {
      PropText::SetValueText(*row.Instance, *row.Prop, Text, *FDesigner.Form());
    }
    if (RowText(Index) != before) FDesigner.SetModified(true);
    if (OnLog) OnLog("set " + where + " = " + RowText(Index));
    done = true;
  } catch (const std::exception& e) {
    if (OnLog) OnLog("refused " + where + " = " + Text + ": " + e.what());
    // The old value is back in the box before the message takes the focus away from it.
    if (FEditing == Index) FEdit->SetText(RowText(Index));
    // Called while FApplying is still true: a message box takes the focus from the edit box, and
    // EditExit must not start a second ApplyText.
    ShowError(e.what());
  }
  FApplying = false;
  FDesigner.UpdateHandles();
  // A value may change others (ParentFont, the bounds, a renamed component's references).
  if (done && (row.Prop->Kind == TypInfo::tkClass || (row.Depth == 0 && row.Path == "Name"))) {
    // Reload resets FEditing to -1, so the row is remembered and opened again if the new list
    // still reaches that far.
    int editing = FEditing;
    Reload();
    if (editing >= 0 && editing < RowCount()) EditRow(editing);
  } else {
    RefreshValues();
  }
  if (done && OnChanged) OnChanged();
  return done;
}

// 45 percent of the width but at least 60 pixels: 200 gives 90, while 100 would give 45 and is
// raised to 60.
int TPropertyGrid::NameWidth() const { return std::max(60, ClientWidth() * 45 / 100); }

Windows::TRect TPropertyGrid::ValueRect(int Index) const {
  // With FTop at 3, row 5 starts at 2 * 18 = 36. The bottom is 53, one less than the next row's
  // start, which leaves a pixel for the separator line that Paint draws.
  int y = (Index - FTop) * RowHeight;
  return Windows::Rect(NameWidth() + 1, y, ClientWidth(), y + RowHeight - 1);
}

int TPropertyGrid::RowAt(int Y) const {
  // Needed before the division, which rounds towards zero: -5 / 18 is 0 and would hit the top row.
  if (Y < 0) return -1;
  int index = FTop + Y / RowHeight;
  return index < RowCount() ? index : -1;
}

void TPropertyGrid::Paint() {
  Graphics::TCanvas& canvas = *Canvas();
  canvas.SetFont(Font());
  Windows::TRect client = ClientRect();
  canvas.Brush()->SetColor(Color());
  canvas.FillRect(client);
  int nameWidth = NameWidth();
  for (int i = FTop; i < RowCount(); ++i) {
    int y = (i - FTop) * RowHeight;
    if (y > client.Bottom) break;
    const PropText::TPropertyRow& row = FRows[i];
    bool current = i == FEditing;
    canvas.Brush()->SetColor(current ? Graphics::clHighlight : Graphics::clBtnFace);
    canvas.FillRect(Windows::Rect(0, y, nameWidth, y + RowHeight - 1));
    canvas.Font()->SetColor(current ? Graphics::clHighlightText : Graphics::clBlack);
    canvas.Brush()->SetStyle(Graphics::bsClear);
    // Nested rows show only the last part of their path: "Font.Name" at depth 1 becomes "Name",
    // indented by 4 + 12 = 16 pixels.
    std::string name = row.Depth > 0 ? row.Path.substr(row.Path.rfind('.') + 1) : row.Path;
    int indent = 4 + row.Depth * 12;
    if (PropText::EditorKind(*row.Prop) == PropText::ekFont || PropText::EditorKind(*row.Prop) == PropText::ekObject)
      name = "+" + name;
    canvas.TextRect(Windows::Rect(0, y, nameWidth - 1, y + RowHeight - 1), indent, y + 2, name);
    canvas.Brush()->SetStyle(Graphics::bsSolid);
    canvas.Brush()->SetColor(Graphics::clWindow);
    canvas.FillRect(Windows::Rect(nameWidth + 1, y, client.Right, y + RowHeight - 1));
    bool readOnly = PropText::EditorKind(*row.Prop) == PropText::ekReadOnly;
    canvas.Font()->SetColor(readOnly ? Graphics::clGray : Graphics::clNavy);
    canvas.Brush()->SetStyle(Graphics::bsClear);
    canvas.TextRect(Windows::Rect(nameWidth + 1, y, client.Right, y + RowHeight - 1), nameWidth + 4, y + 2, RowText(i));
    canvas.Brush()->SetStyle(Graphics::bsSolid);
    canvas.Pen()->SetColor(Graphics::clGray);
    canvas.MoveTo(0, y + RowHeight - 1);
    canvas.LineTo(client.Right, y + RowHeight - 1);
  }
  canvas.Pen()->SetColor(Graphics::clGray);
  canvas.MoveTo(nameWidth, 0);
  // The divider ends below the last row, or at the bottom of the client area if the rows go on
  // past it.
  canvas.LineTo(nameWidth, std::min<int>(client.Bottom, (RowCount() - FTop) * RowHeight));
}

void TPropertyGrid::PlaceEditor() {
  // A row scrolled out of view only hides its controls. FEditing is kept, so scrolling back brings
  // the editor up again.
  if (FEditing < 0 || FEditing < FTop || (FEditing - FTop) * RowHeight > ClientHeight()) {
    FEdit->SetVisible(false);
    FDrop->SetVisible(false);
    return;
  }
  Windows::TRect r = ValueRect(FEditing);
  bool choices = HasChoices(FEditing);
  PropText::TEditorKind kind = PropText::EditorKind(*Row(FEditing).Prop);
  // The button is a square taken from the right of the value cell. For a client width of 200 the
  // cell runs from 91 to 200, the box gets 91 to 182 and the button the last 18 pixels.
  int dropWidth = choices ? RowHeight : 0;
  bool typed = kind != PropText::ekReadOnly && kind != PropText::ekFont && kind != PropText::ekObject;
  if (typed) {
    FEdit->SetBounds(r.Left, r.Top, r.Width() - dropWidth, r.Height() + 1);
    FEdit->SetVisible(true);
  } else {
    FEdit->SetVisible(false);
  }
  FDrop->SetCaption(kind == PropText::ekFont ? "..." : "v");
  FDrop->SetBounds(r.Right - dropWidth, r.Top, dropWidth, r.Height() + 1);
  FDrop->SetVisible(choices);
}

void TPropertyGrid::EditRow(int Index) {
  if (Index < 0 || Index >= RowCount()) return;
  // Applies what was typed in the row being left. The result is ignored, so a refused value does
  // not keep the user from moving on.
  if (FEditing != Index) CloseEditor(true);
  FEditing = Index;
  if (FEditing < FTop) FTop = FEditing;
  // Scrolls just far enough to show the row whole. With 10 visible rows and FTop at 0, row 12 sets
  // FTop to 3, which shows rows 3 to 12.
  int visible = std::max(1, ClientHeight() / RowHeight);
  if (FEditing >= FTop + visible) FTop = FEditing - visible + 1;
  FEdit->SetText(RowText(Index));
  PlaceEditor();
  if (FEdit->Visible() && FEdit->CanFocus()) {
    FEdit->SetFocus();
    FEdit->SelectAll();
  } else if (CanFocus()) {
    SetFocus();  // the arrows and Enter go on from a row without an edit box
  }
  Invalidate();
}

void TPropertyGrid::KeyDown(std::uint16_t& Key, Controls::TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  if (Key == Windows::VK_DOWN || Key == Windows::VK_UP) {
    // With no row open, Down gives 0 and opens the first row, while Up gives -2 and does nothing.
    // The key counts as used even at either end of the list.
    int next = (FEditing < 0 ? -1 : FEditing) + (Key == Windows::VK_DOWN ? 1 : -1);
    Key = 0;
    if (next >= 0 && next < RowCount()) EditRow(next);
  } else if (Key == Windows::VK_HOME || Key == Windows::VK_END) {
    int next = Key == Windows::VK_HOME ? 0 : RowCount() - 1;
    Key = 0;
    // In an empty list End gives -1 and Home 0; EditRow rejects both.
    EditRow(next);
  } else if (Key == Windows::VK_RETURN && FEditing >= 0 && HasChoices(FEditing)) {
    Key = 0;
    DropDown();
  }
}

void TPropertyGrid::CloseEditor(bool Apply) {
  if (FEditing < 0) return;
  int editing = FEditing;
  // A hidden box is not applied, since a font's or object's row fills it with text that nobody
  // could edit. The FApplying test keeps a close during ApplyText from applying again.
  if (Apply && FEdit->Visible() && !FApplying && editing < RowCount() && FEdit->Text() != RowText(editing))
    ApplyText(editing, FEdit->Text());
  // Reset before the box is hidden: if hiding it fires the exit event, EditExit finds no open row
  // and returns.
  FEditing = -1;
  FEdit->SetVisible(false);
  FDrop->SetVisible(false);
  Invalidate();
}

void TPropertyGrid::EditKeyDown(System::TObject*, std::uint16_t& Key, Controls::TShiftState Shift) {
  if (FEditing < 0) return;
  if (Key == Windows::VK_RETURN) {
    Key = 0;
    ApplyText(FEditing, FEdit->Text());
    // ApplyText may have rebuilt the rows and left no editor open.
    if (FEditing >= 0) FEdit->SelectAll();
  } else if (Key == Windows::VK_ESCAPE) {
    Key = 0;
    FEdit->SetText(RowText(FEditing));
    FEdit->SelectAll();
  } else if (Key == Windows::VK_DOWN || Key == Windows::VK_UP) {
    int next = FEditing + (Key == Windows::VK_DOWN ? 1 : -1);
    Key = 0;
    if (next >= 0 && next < RowCount()) EditRow(next);
  } else if ((Key == Windows::VK_HOME || Key == Windows::VK_END) && Shift.Contains(Controls::ssCtrl)) {
    int next = Key == Windows::VK_HOME ? 0 : RowCount() - 1;
    Key = 0;
    EditRow(next);
  }
}

void TPropertyGrid::EditExit(System::TObject*) {
  if (FEditing < 0 || FApplying) return;
  if (FEdit->Text() != RowText(FEditing)) ApplyText(FEditing, FEdit->Text());
}

void TPropertyGrid::DropClick(System::TObject*) { DropDown(); }

void TPropertyGrid::DropDown() {
  if (FEditing < 0) return;
  const PropText::TPropertyRow row = Row(FEditing);
  PropText::TEditorKind kind = PropText::EditorKind(*row.Prop);
  if (kind == PropText::ekFont) {
    auto* font = dynamic_cast<Graphics::TFont*>(row.Prop->GetObj(*row.Instance));
    if (!font || !ChooseFont) return;
    // The dialog works on a copy, so cancelling leaves the property's font as it was.
    Graphics::TFont chosen;
    chosen.Assign(font);
    if (!ChooseFont(chosen)) return;
    FApplying = true;
    try {
      row.Prop->SetObj(*row.Instance, &chosen);
      FDesigner.SetModified(true);
      if (OnLog) OnLog("set " + Target()->Name() + "." + row.Path + " = " + chosen.Name());
    } catch (const std::exception& e) {
      ShowError(e.what());
    }
    FApplying = false;
    // The font's parts are rows of their own and have changed with it, so the whole list is
    // rebuilt and the row opened again.
    int editing = FEditing;
    Reload();
    EditRow(editing);
    return;
  }
  // The choices, each an item whose Tag is its place in FChoiceTexts.
  while (FChoices->Items()->Count() > 0) {
    Menus::TMenuItem* item = FChoices->Items()->Items(0);
    // Taken out of the menu before it is deleted, so that the menu does not keep a pointer to it.
    // This waits for the next drop because ChoiceClick still runs with its item as Sender.
    FChoices->Items()->Remove(item);
    delete item;
  }
  FChoiceTexts = PropText::ValueChoices(*row.Prop, *FDesigner.Form());
  if (kind == PropText::ekColor && ChooseColor) FChoiceTexts.push_back(CustomColorChoice);
  std::int64_t bits = kind == PropText::ekSet ? row.Prop->GetOrd(*row.Instance) : 0;
  std::string current = RowText(FEditing);
  for (std::size_t i = 0; i < FChoiceTexts.size(); ++i) {
    auto* item = new Menus::TMenuItem(this);  // owned by the inspector
    // Only the caption says "(none)". FChoiceTexts keeps the empty string, and that is what
    // ChoiceClick applies.
    item->SetCaption(FChoiceTexts[i].empty() ? "(none)" : FChoiceTexts[i]);
    item->SetTag(static_cast<std::int32_t>(i));
    if (kind == PropText::ekSet)
      item->SetChecked((bits >> i) & 1);
    else
      item->SetChecked(FChoiceTexts[i] == current);
    item->SetOnClick(System::MakeEvent<&TPropertyGrid::ChoiceClick>(this));
    FChoices->Items()->Add(item);
  }
  Windows::TRect r = ValueRect(FEditing);
  Windows::TPoint at = ClientToScreen({r.Left, r.Bottom + 1});
  if (OnLog) OnLog("choices " + row.Path + ": " + std::to_string(FChoiceTexts.size()));
  FChoices->Popup(at.X, at.Y);
}

void TPropertyGrid::ChoiceClick(System::TObject* Sender) {
  auto* item = static_cast<Menus::TMenuItem*>(Sender);
  std::size_t index = static_cast<std::size_t>(item->Tag());
  if (FEditing < 0 || index >= FChoiceTexts.size()) return;
  const PropText::TPropertyRow row = Row(FEditing);
  PropText::TEditorKind kind = PropText::EditorKind(*row.Prop);
  std::string text = FChoiceTexts[index];
  if (kind == PropText::ekSet) {
    // An item's place is also its element's bit, and the exclusive or toggles it: with bits 5,
    // item 2 gives 1 and item 1 gives 7. The set goes on as text to take the same path as a typed
    // one.
    std::int64_t bits = row.Prop->GetOrd(*row.Instance) ^ (std::int64_t{1} << index);
    text = PropText::SetText(*row.Prop->Enum, bits);
  } else if (text == CustomColorChoice) {
    Graphics::TColor color = static_cast<Graphics::TColor>(row.Prop->GetOrd(*row.Instance));
    if (!ChooseColor || !ChooseColor(color)) return;
    text = "$" + [&] {
      char hex[16];
      // Eight hexadecimal digits after the "$", a form that ParseInteger describes: 255 becomes
      // "$000000FF". The cast to unsigned lets colours with the top bit set print as plain digits.
      std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(color));
      return std::string(hex);
    }();
  }
  ApplyText(FEditing, text);
}

void TPropertyGrid::MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  int index = RowAt(Y);
  if (index < 0) return;
  EditRow(index);
  // A choice row's value cell opens its list on a second click, as it does on the button.
  (void)X;
}

void TPropertyGrid::DblClick() {
  TCustomControl::DblClick();
  if (FEditing < 0) return;
  const PropText::TPropertyRow row = Row(FEditing);
  PropText::TEditorKind kind = PropText::EditorKind(*row.Prop);
  if (kind == PropText::ekChoice) {
    // A double click steps to the next value, as inspectors do.
    std::vector<std::string> choices = PropText::ValueChoices(*row.Prop, *FDesigner.Form());
    auto it = std::find(choices.begin(), choices.end(), RowText(FEditing));
    // The increment inside the condition moves to the next choice, and the end wraps to the first:
    // True steps to False. A current text that is not in the list also starts at the first.
    if (!choices.empty()) ApplyText(FEditing, it == choices.end() || ++it == choices.end() ? choices.front() : *it);
  } else if (kind == PropText::ekFont) {
    DropDown();
  }
}

bool TPropertyGrid::DoMouseWheel(Controls::TShiftState Shift, int WheelDelta, Windows::TPoint MousePos) {
  (void)Shift;
  (void)MousePos;
  int visible = std::max(1, ClientHeight() / RowHeight);
  // A delta of 120 scrolls three rows, upwards when positive. With 30 rows and 10 visible, FTop
  // stays within 0 to 20; when all rows fit it stays 0.
  int top = std::clamp(FTop - WheelDelta / 40, 0, std::max(0, RowCount() - visible));
  if (top != FTop) {
    FTop = top;
    PlaceEditor();
    Invalidate();
  }
  return true;
}

void TPropertyGrid::SetBounds(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth, std::int32_t AHeight) {
  TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  // FEdit is null until the constructor's body creates it, and PlaceEditor uses it unchecked. A
  // new size moves the value column, so an open editor has to follow.
  if (FEdit) PlaceEditor();
}

}  // namespace PropertyGrid
