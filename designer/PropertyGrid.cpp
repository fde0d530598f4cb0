/*
 * Lists the properties or events of the designer's selection in two columns and edits them in
 * place. One edit box and one button serve the whole list: FEditing is the row they stand on, or
 * -1, and FTop is the first row in view. Reload rebuilds FRows from the designer and has to run
 * when the inspected objects change, since rows point into them. Text from the box, the choice
 * list or a double click goes through ApplyText, while fonts and lines go through ApplyObject;
 * both write to every target and then refresh. FApplying is set meanwhile, so that events raised
 * on the way do not apply the box again.
 */
#include "PropertyGrid.h"

#include <algorithm>
#include <cstdio>

#include "DBGrids.h"
#include "Dialogs.h"
#include "SysUtils.h"
#include "Windows.h"

namespace PropertyGrid {

namespace {
// Doubles as a marker: DropDown and Choose recognise the entry by comparing with this text, which
// is not itself a colour value.
constexpr const char* CustomColorChoice = "(Custom...)";
constexpr int ScrollWidth = 16;
constexpr int GlyphSize = 9;

// "Title.Font.Name" gives "Title.Font", and a path without a dot gives an empty string.
std::string ParentPath(const std::string& Path) {
  std::size_t dot = Path.rfind('.');
  return dot == std::string::npos ? std::string() : Path.substr(0, dot);
}

// Writes a chosen colour in the form that PropText reads back, so a custom colour can take the
// same way as typed text.
std::string HexColor(Graphics::TColor Color) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "$%08X", static_cast<unsigned>(Color));
  return hex;
}

// A small picture of a colour, for its entry in the list.
std::unique_ptr<Graphics::TBitmap> Swatch(Graphics::TColor Color) {
  auto bitmap = std::make_unique<Graphics::TBitmap>();
  bitmap->SetSize(16, 12);
  Graphics::TCanvas& canvas = *bitmap->Canvas();
  canvas.Brush()->SetColor(Color);
  canvas.FillRect(Windows::Rect(0, 0, 16, 12));
  // FrameRect draws with the brush, not the pen, so the brush changes colour for the border. The
  // border keeps a white swatch visible on a light menu.
  canvas.Brush()->SetColor(Graphics::clBlack);
  canvas.FrameRect(Windows::Rect(0, 0, 16, 12));
  return bitmap;
}
}  // namespace

const TypInfo::TClassInfo& TPropertyGrid::StaticClassInfo() {
  static const TypInfo::TClassInfo info =
      TypInfo::TPublish<TPropertyGrid>("TPropertyGrid", &Controls::TCustomControl::StaticClassInfo());
  return info;
}

// Creates the child controls hidden or empty, with the grid as their owner; rows appear only once
// Reload has run. The popup menu is kept for the grid's lifetime and filled again at each
// DropDown.
TPropertyGrid::TPropertyGrid(Classes::TComponent* AOwner, FormDesigner::TFormDesigner& Designer)
    : TCustomControl(AOwner), FDesigner(Designer) {
  FColor = Graphics::clBtnFace;
  FParentColor = false;
  SetTabStop(true);
  FEdit = new StdCtrls::TEdit(this);
  FEdit->SetVisible(false);
  FEdit->SetParent(this);
  FEdit->SetOnKeyDown(System::MakeEvent<&TPropertyGrid::EditKeyDown>(this));
  FEdit->SetOnExit(System::MakeEvent<&TPropertyGrid::EditExit>(this));
  // A double click on the value is one on the row.
  FEdit->SetOnDblClick(System::MakeEvent<&TPropertyGrid::EditDblClick>(this));
  FDrop = new Buttons::TSpeedButton(this);
  FDrop->SetVisible(false);
  FDrop->SetCaption("v");
  FDrop->SetParent(this);
  FDrop->SetOnClick(System::MakeEvent<&TPropertyGrid::DropClick>(this));
  FScroll = new StdCtrls::TScrollBar(this);
  FScroll->SetKind(StdCtrls::sbVertical);
  FScroll->SetTabStop(false);
  FScroll->SetParent(this);
  FScroll->SetOnChange(System::MakeEvent<&TPropertyGrid::ScrollChange>(this));
  FChoices = new Menus::TPopupMenu(this);
}

TPropertyGrid::~TPropertyGrid() = default;

// The form's own Visible is singled out because its value is kept by the designer: RowText reads
// it from there and ApplyText writes it there, not to the live form.
bool TPropertyGrid::IsFormVisible(const PropText::TPropertyRow& Row) const {
  return Row.Depth == 0 && Row.Instance == FDesigner.Form() && Row.Path == "Visible";
}

// Falls back to the form when nothing is selected, and is null when there is no form either.
Classes::TComponent* TPropertyGrid::Target() const {
  return FDesigner.Selection() ? FDesigner.Selection() : FDesigner.Form();
}

// An inspected item, such as one from a collection, replaces the selection altogether. Otherwise
// the selected components come in their order, or the form alone. The first entry matters: the
// rows in FRows belong to it.
std::vector<System::TObject*> TPropertyGrid::Targets() const {
  if (Classes::TPersistent* item = FDesigner.InspectedItem()) return {item};
  std::vector<System::TObject*> targets;
  for (Classes::TComponent* c : FDesigner.SelectionList()) targets.push_back(c);
  if (targets.empty() && FDesigner.Form()) targets.push_back(FDesigner.Form());
  return targets;
}

std::string TPropertyGrid::TargetName() const {
  if (FDesigner.InspectedItem()) return FDesigner.InspectedItemName();
  std::size_t count = FDesigner.SelectionList().size();
  if (count > 1) return std::to_string(count) + " components";
  Classes::TComponent* target = Target();
  return target ? target->Name() : std::string();
}

void TPropertyGrid::SetShowingEvents(bool Value) {
  if (Value == FShowingEvents) return;
  FShowingEvents = Value;
  Reload();
}

// Rebuilds the rows and tries to put the editor back where it was. Text typed but not applied is
// dropped, so callers that want to keep it call ApplyPending first.
void TPropertyGrid::Reload() {
  // Remembers the path and not the index, because folding or a new selection moves rows.
  std::string editing = FEditing >= 0 && FEditing < RowCount() ? Row(FEditing).Path : std::string();
  // Must happen before FRows is cleared, while FEditing still matches the list.
  CloseEditor(false);
  FRows.clear();
  std::vector<System::TObject*> targets = Targets();
  std::set<std::string> shown{""};
  for (PropText::TPropertyRow& row : PropText::CommonRows(targets)) {
    bool event = row.Prop->Kind == TypInfo::tkMethod;
    // Shows either events or properties, and of the events only the component's own, not those of
    // its parts.
    if (event != FShowingEvents || (event && row.Depth > 0)) continue;
    // A part shows while the rows above it are folded out.
    std::string parent = ParentPath(row.Path);
    // The parent must be both listed and folded out, so "Title.Font.Name" needs "Title" and
    // "Title.Font" open. One pass is enough because parents precede their parts.
    if (row.Depth > 0 && (!shown.count(parent) || !FExpanded.count(parent))) continue;
    shown.insert(row.Path);
    FRows.push_back(std::move(row));
  }
  // The new list may be shorter. With 30 rows and 10 in view FTop is at most 20; with 5 rows it is
  // 0.
  FTop = std::clamp(FTop, 0, std::max(0, RowCount() - VisibleRows()));
  if (OnLog && !targets.empty()) {
    std::string paths;
    for (const PropText::TPropertyRow& row : FRows) paths += " " + row.Path;
    OnLog((FShowingEvents ? "events of " : "properties of ") + TargetName() + ":" + paths);
  }
  UpdateScrollBar();
  Invalidate();
  // Reopens the row only if it is still listed and the grid is visible, since EditRow also takes
  // the focus.
  if (!editing.empty() && IndexOfRow(editing) >= 0 && Visible()) EditRow(IndexOfRow(editing));
}

// Puts the stored value into the box, replacing what was typed there; while a value is being
// applied the box is left alone.
void TPropertyGrid::RefreshValues() {
  if (FEditing >= 0 && !FApplying) FEdit->SetText(RowText(FEditing));
  Invalidate();
}

int TPropertyGrid::IndexOfRow(const std::string& Path) const {
  for (int i = 0; i < RowCount(); ++i)
    if (SysUtils::SameText(FRows[static_cast<std::size_t>(i)].Path, Path)) return i;
  return -1;
}

// The text that the row shows and that the box is compared with to see whether anything was typed.
// It asks each target anew, so it follows changes made elsewhere. Empty text may be an empty value
// or values that differ.
std::string TPropertyGrid::RowText(int Index) const {
  const PropText::TPropertyRow& row = Row(Index);
  if (row.Prop->Kind == TypInfo::tkMethod) {
    std::vector<Classes::TComponent*> selected = FDesigner.SelectionList();
    if (selected.empty()) selected.push_back(FDesigner.Form());
    // Handlers are kept by the designer under component and event name, so they are asked for
    // there and not through the property.
    std::string handler = FDesigner.EventHandler(selected.front(), row.Prop->Name);
    for (Classes::TComponent* c : selected)
      if (FDesigner.EventHandler(c, row.Prop->Name) != handler) return {};
    return handler;
  }
  if (IsFormVisible(row)) return FDesigner.FormVisible() ? "True" : "False";
  std::string text = PropText::ValueText(*row.Instance, *row.Prop);
  // Several components whose values differ show none.
  std::vector<System::TObject*> targets = Targets();
  // Starts at 1 because the row itself belongs to the first target.
  for (std::size_t i = 1; i < targets.size(); ++i) {
    std::optional<PropText::TPropertyRow> other = PropText::FindRow(*targets[i], row.Path);
    if (!other || PropText::ValueText(*other->Instance, *other->Prop) != text) return {};
  }
  return text;
}

bool TPropertyGrid::HasChoices(int Index) const {
  switch (PropText::EditorKind(*Row(Index).Prop)) {
    case PropText::ekChoice:
    case PropText::ekColor:
    case PropText::ekIdent:
    case PropText::ekSet:
    case PropText::ekReference:
    case PropText::ekShortCut:
      return true;
    default:
      // Rows with a dialog get the button too; PlaceEditor then captions it "..." instead of "v".
      return HasDialog(Index);
  }
}

bool TPropertyGrid::HasDialog(int Index) const {
  const PropText::TPropertyRow& row = Row(Index);
  switch (PropText::EditorKind(*row.Prop)) {
    case PropText::ekFont:
    case PropText::ekStrings:
      return true;
    case PropText::ekCollection:
      // The collection editor is given a component and a property name, so only a collection
      // directly on a component can be opened.
      return row.Depth == 0 && dynamic_cast<Classes::TComponent*>(row.Instance) != nullptr;
    default:
      return false;
  }
}

// Says whether the row gets the edit box. Sets, references, colours and events can be typed as
// well as chosen.
bool TPropertyGrid::Typed(int Index) const {
  switch (PropText::EditorKind(*Row(Index).Prop)) {
    case PropText::ekReadOnly:
    case PropText::ekFont:
    case PropText::ekObject:
    case PropText::ekStrings:
    case PropText::ekCollection:
      return false;
    default:
      return true;
  }
}

// OnError, when set, takes the place of the modal message box.
void TPropertyGrid::ShowError(const std::string& Message) {
  if (OnError)
    OnError(Message);
  else
    Dialogs::MessageDlg(Message, Dialogs::mtError, Dialogs::TMsgDlgButtons{Dialogs::mbOK}, 0);
}

// Looks the path up again in Target, because a path such as "Font.Name" leads to a different Font
// object in each component. A target without that row is passed over.
void TPropertyGrid::SetOn(System::TObject& Target, const PropText::TPropertyRow& Row, const std::string& Text) {
  std::optional<PropText::TPropertyRow> row = PropText::FindRow(Target, Row.Path);
  if (!row) return;
  PropText::SetValueText(*row->Instance, *row->Prop, Text, *FDesigner.Form());
}

// The single way for text into the model. Returns true when the value was taken; on refusal it
// reports the error itself and returns false, so callers need no try block. It may reload the
// list, so afterwards an index must be checked again.
bool TPropertyGrid::ApplyText(int Index, const std::string& Text) {
  // A copy, because Reload empties FRows while the row is still needed below.
  const PropText::TPropertyRow row = Row(Index);
  std::string where = TargetName() + "." + row.Path;
  FApplying = true;
  bool done = false;
  try {
    std::string before = RowText(Index);
    // A component's name goes through the designer's Rename rather than the plain setter. An
    // inspected item's Name is no component name and takes the ordinary branch.
    if (row.Depth == 0 && row.Path == "Name" && !FDesigner.InspectedItem()) {
      FDesigner.Rename(Target(), Text);
    } else if (IsFormVisible(row)) {
      if (SysUtils::SameText(Text, "True") || SysUtils::SameText(Text, "False"))
        FDesigner.SetFormVisible(SysUtils::SameText(Text, "True"));
      else
        throw SysUtils::Exception("Invalid property value");
    } else if (row.Prop->Kind == TypInfo::tkMethod) {
      std::string handler = Text;
      while (!handler.empty() && handler.back() == ' ') handler.pop_back();
      while (!handler.empty() && handler.front() == ' ') handler.erase(0, 1);
      std::vector<Classes::TComponent*> selected = FDesigner.SelectionList();
      if (selected.empty()) selected.push_back(FDesigner.Form());
      // The update is closed on both ways out, before the exception travels on, so that
      // BeginUpdate and EndUpdate stay paired.
      FDesigner.BeginUpdate();
      try {
        for (Classes::TComponent* c : selected) FDesigner.SetEventHandler(c, row.Prop->Name, handler);
      } catch (...) {
        FDesigner.EndUpdate();
        throw;
      }
      FDesigner.EndUpdate();
    } else {
      FDesigner.BeginUpdate();
      try {
        for (System::TObject* target : Targets()) SetOn(*target, row, Text);
        // A menu item named after its place is named after its caption once it has one.
        if (row.Path == "Caption")
          for (Classes::TComponent* c : FDesigner.SelectionList()) FDesigner.NameAfterCaption(c);
      } catch (...) {
        FDesigner.EndUpdate();
        throw;
      }
      FDesigner.EndUpdate();
    }
    (void)before;
    // Reached only when no branch has thrown, so a refused value does not mark the design as
    // changed.
    FDesigner.Modify();
    if (OnLog) OnLog("set " + where + " = " + RowText(Index));
    done = true;
  } catch (const std::exception& e) {
    if (OnLog) OnLog("refused " + where + " = " + Text + ": " + e.what());
    // The old value is back in the box before the message takes the focus away from it.
    if (FEditing == Index) FEdit->SetText(RowText(Index));
    // Cleared before the message appears. The box already holds the stored text, so its exit event
    // finds no difference and does not apply again.
    FApplying = false;
    ShowError(e.what());
  }
  FApplying = false;
  FDesigner.UpdateHandles();
  // A value may change others (ParentFont, the bounds, a renamed component's references).
  if (done && (row.Prop->Kind == TypInfo::tkClass || (row.Depth == 0 && (row.Path == "Name" || row.Path == "Caption")))) {
    int editing = FEditing;
    Reload();
    // Reload goes by path and may leave the editor closed or on another index; this puts it back
    // at the same place in the list.
    if (editing >= 0 && editing < RowCount() && FEditing != editing) EditRow(editing);
  } else {
    RefreshValues();
  }
  if (done && OnChanged) OnChanged();
  return done;
}

// Applies what stands in the box if it differs from the stored value. True also means that there
// was nothing to apply; false means that the text was refused, and SetExpanded and DropDown then
// stop.
bool TPropertyGrid::ApplyPending() {
  if (FEditing < 0 || FApplying || !FEdit->Visible() || FEditing >= RowCount()) return true;
  if (FEdit->Text() == RowText(FEditing)) return true;
  return ApplyText(FEditing, FEdit->Text());
}

std::string TPropertyGrid::EditText() const { return FEdit->Text(); }

void TPropertyGrid::SetEditText(const std::string& Text) { FEdit->SetText(Text); }

int TPropertyGrid::GridWidth() const { return std::max(0, ClientWidth() - ScrollWidth); }

// The name column takes 45 percent but at least 60 pixels: 90 of a width of 200, and 60 of a width
// of 100.
int TPropertyGrid::NameWidth() const { return std::max(60, GridWidth() * 45 / 100); }

// Counts whole rows only, and at least one, so that the clamping and paging built on it also work
// for a very low window.
int TPropertyGrid::VisibleRows() const { return std::max(1, ClientHeight() / RowHeight); }

// Leaves out the divider on the left and the last pixel line of the row, where Paint draws the
// rule. A row above FTop gives a negative y.
Windows::TRect TPropertyGrid::ValueRect(int Index) const {
  int y = (Index - FTop) * RowHeight;
  return Windows::Rect(NameWidth() + 1, y, GridWidth(), y + RowHeight - 1);
}

int TPropertyGrid::RowAt(int Y) const {
  // Needed because integer division rounds toward zero: a Y just above the window would otherwise
  // count as the row at FTop.
  if (Y < 0) return -1;
  int index = FTop + Y / RowHeight;
  return index < RowCount() ? index : -1;
}

void TPropertyGrid::SetTopRow(int Value) {
  int top = std::clamp(Value, 0, std::max(0, RowCount() - VisibleRows()));
  // Ends the circle with the scroll bar: UpdateScrollBar sets the position, which can raise
  // ScrollChange and lead back here with the value that FTop already has.
  if (top == FTop) return;
  FTop = top;
  UpdateScrollBar();
  PlaceEditor();
  Invalidate();
}

void TPropertyGrid::ScrollChange(System::TObject*) { SetTopRow(FScroll->Position()); }

void TPropertyGrid::UpdateScrollBar() {
  // SetBounds can call this before the constructor has created the scroll bar.
  if (!FScroll) return;
  int visible = VisibleRows();
  FScroll->SetBounds(GridWidth(), 0, ScrollWidth, ClientHeight());
  // The range ends at the last row and the page covers the rows in view, so with 30 rows and 10 in
  // view the bar stops at 20, the same limit as in SetTopRow.
  FScroll->SetParams(FTop, 0, std::max(RowCount() - 1, 0));
  FScroll->SetPageSize(visible);
  FScroll->SetLargeChange(std::max(visible - 1, 1));
  FScroll->SetEnabled(RowCount() > visible);
}

void TPropertyGrid::SetExpanded(const std::string& Path, bool Value) {
  if (Value == Expanded(Path)) return;
  // Folding reloads the list, which drops unsaved text. That text is applied first, and if it is
  // refused the row stays as it is so the user can correct it.
  if (!ApplyPending()) return;
  if (Value)
    FExpanded.insert(Path);
  else
    FExpanded.erase(Path);
  int index = IndexOfRow(Path);
  Reload();
  if (index >= 0 && IndexOfRow(Path) >= 0) EditRow(IndexOfRow(Path));
}

// Draws from FTop down to the lower edge, including a last row that is only partly in view. Each
// row fills its own two cells, so its text is drawn on a clean ground without erasing the whole
// row first.
void TPropertyGrid::Paint() {
  Graphics::TCanvas& canvas = *Canvas();
  canvas.SetFont(Font());
  Windows::TRect client = ClientRect();
  int right = GridWidth();
  canvas.Brush()->SetColor(Color());
  canvas.FillRect(Windows::Rect(0, 0, right, client.Bottom));
  int nameWidth = NameWidth();
  for (int i = FTop; i < RowCount(); ++i) {
    int y = (i - FTop) * RowHeight;
    if (y > client.Bottom) break;
    const PropText::TPropertyRow& row = FRows[static_cast<std::size_t>(i)];
    bool current = i == FEditing;
    canvas.Brush()->SetColor(current ? Graphics::clHighlight : Graphics::clBtnFace);
    canvas.FillRect(Windows::Rect(0, y, nameWidth, y + RowHeight - 1));
    std::string name = row.Depth > 0 ? row.Path.substr(row.Path.rfind('.') + 1) : row.Path;
    // Twelve pixels per level: 4 for the component's own rows, 16 for parts, 28 for parts of
    // parts. MouseDown uses the same formula to find the box.
    int indent = 4 + row.Depth * 12;
    if (PropText::HasParts(row)) {
      // The box that folds the parts out (+) and in (-).
      Windows::TRect box = Windows::Bounds(indent - 2, y + (RowHeight - GlyphSize) / 2, GlyphSize, GlyphSize);
      canvas.Brush()->SetColor(Graphics::clWindow);
      canvas.FillRect(box);
      canvas.Brush()->SetColor(Graphics::clGray);
      canvas.FrameRect(box);
      canvas.Pen()->SetColor(Graphics::clBlack);
      int mx = box.Left + GlyphSize / 2, my = box.Top + GlyphSize / 2;
      canvas.MoveTo(box.Left + 2, my);
      canvas.LineTo(box.Right - 2, my);
      // The horizontal stroke alone is the minus; a folded row gets the vertical one as well,
      // which makes the plus.
      if (!Expanded(row.Path)) {
        canvas.MoveTo(mx, box.Top + 2);
        canvas.LineTo(mx, box.Bottom - 2);
      }
    }
    canvas.Font()->SetColor(current ? Graphics::clHighlightText : Graphics::clBlack);
    // With a clear brush the text does not paint a ground of its own; the brush goes back to solid
    // for the fills that follow.
    canvas.Brush()->SetStyle(Graphics::bsClear);
    canvas.TextRect(Windows::Rect(0, y, nameWidth - 1, y + RowHeight - 1), indent + GlyphSize + 2, y + 2, name);
    canvas.Brush()->SetStyle(Graphics::bsSolid);
    canvas.Brush()->SetColor(Graphics::clWindow);
    canvas.FillRect(Windows::Rect(nameWidth + 1, y, right, y + RowHeight - 1));
    PropText::TEditorKind kind = PropText::EditorKind(*row.Prop);
    int textLeft = nameWidth + 4;
    std::string text = RowText(i);
    // Targets with different colours give empty text, and then no swatch is drawn, since it would
    // show the first target's colour only.
    if (kind == PropText::ekColor && !text.empty()) {
      // The colour itself beside its name.
      Windows::TRect swatch = Windows::Rect(nameWidth + 3, y + 3, nameWidth + 15, y + RowHeight - 4);
      canvas.Brush()->SetColor(static_cast<Graphics::TColor>(row.Prop->GetOrd(*row.Instance)));
      canvas.FillRect(swatch);
      canvas.Brush()->SetColor(Graphics::clBlack);
      canvas.FrameRect(swatch);
      textLeft = swatch.Right + 4;
    }
    canvas.Font()->SetColor(kind == PropText::ekReadOnly ? Graphics::clGray : Graphics::clNavy);
    canvas.Brush()->SetStyle(Graphics::bsClear);
    canvas.TextRect(Windows::Rect(nameWidth + 1, y, right, y + RowHeight - 1), textLeft, y + 2, text);
    canvas.Brush()->SetStyle(Graphics::bsSolid);
    canvas.Pen()->SetColor(Graphics::clGray);
    canvas.MoveTo(0, y + RowHeight - 1);
    canvas.LineTo(right, y + RowHeight - 1);
  }
  canvas.Pen()->SetColor(Graphics::clGray);
  canvas.MoveTo(nameWidth, 0);
  // The divider ends below the last row when the list is shorter than the window.
  canvas.LineTo(nameWidth, std::min<int>(client.Bottom, (RowCount() - FTop) * RowHeight));
}

void TPropertyGrid::PlaceEditor() {
  // A row scrolled out of view hides both controls, but FEditing and the typed text stay, so
  // scrolling back shows them again.
  if (FEditing < 0 || FEditing >= RowCount() || FEditing < FTop || FEditing >= FTop + VisibleRows()) {
    FEdit->SetVisible(false);
    FDrop->SetVisible(false);
    return;
  }
  Windows::TRect r = ValueRect(FEditing);
  bool choices = HasChoices(FEditing);
  // Without choices the button has no width, and the box takes the whole value cell.
  int dropWidth = choices ? RowHeight : 0;
  if (Typed(FEditing)) {
    FEdit->SetBounds(r.Left, r.Top, r.Width() - dropWidth, r.Height() + 1);
    FEdit->SetVisible(true);
  } else {
    FEdit->SetVisible(false);
  }
  FDrop->SetCaption(HasDialog(FEditing) ? "..." : "v");
  FDrop->SetBounds(r.Right - dropWidth, r.Top, dropWidth, r.Height() + 1);
  FDrop->SetVisible(choices);
}

// Moves the editor to a row: the old row is applied, the new one scrolled into view, and the box
// filled and focused. An index outside the list does nothing, which lets callers pass the result
// of a search or a step unchecked.
void TPropertyGrid::EditRow(int Index) {
  if (Index < 0 || Index >= RowCount()) return;
  if (FEditing != Index) CloseEditor(true);
  // Applying the old row may have reloaded the list and made it shorter.
  if (Index >= RowCount()) return;
  FEditing = Index;
  if (FEditing < FTop) FTop = FEditing;
  // Scrolls just far enough: with FTop 0 and 10 rows in view, row 12 moves FTop to 3 and becomes
  // the last whole row.
  if (FEditing >= FTop + VisibleRows()) FTop = FEditing - VisibleRows() + 1;
  UpdateScrollBar();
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

// Handles the keys while the grid itself has the focus, as on rows without an edit box;
// EditKeyDown does so for the box. Keys that are used are set to 0 so that they go no further.
void TPropertyGrid::KeyDown(std::uint16_t& Key, Controls::TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  if (Key && OnCommandKey && OnCommandKey(Key, Shift)) {
    Key = 0;
    return;
  }
  if (Key == Windows::VK_DOWN || Key == Windows::VK_UP) {
    // With no row current, Down leads to row 0, while Up gives -2 and is refused below.
    int next = (FEditing < 0 ? -1 : FEditing) + (Key == Windows::VK_DOWN ? 1 : -1);
    Key = 0;
    if (next >= 0 && next < RowCount()) EditRow(next);
  } else if (Key == Windows::VK_HOME || Key == Windows::VK_END) {
    int next = Key == Windows::VK_HOME ? 0 : RowCount() - 1;
    Key = 0;
    // In an empty list End gives -1 and Home gives 0; EditRow refuses both.
    EditRow(next);
  } else if ((Key == Windows::VK_RIGHT || Key == Windows::VK_LEFT) && FEditing >= 0 && PropText::HasParts(Row(FEditing))) {
    SetExpanded(Row(FEditing).Path, Key == Windows::VK_RIGHT);
    Key = 0;
  } else if (Key == Windows::VK_RETURN && FEditing >= 0 && HasChoices(FEditing)) {
    Key = 0;
    DropDown();
  }
}

// Lets go of the rows without applying the box or reading a value, so it can be called when the
// inspected objects are about to go away.
void TPropertyGrid::Forget() {
  FEditing = -1;
  FEdit->SetVisible(false);
  FDrop->SetVisible(false);
  FRows.clear();
  Invalidate();
}

void TPropertyGrid::CloseEditor(bool Apply) {
  if (FEditing < 0) return;
  int editing = FEditing;
  // Skipped while a value is being applied, because Reload and ApplyText would otherwise call each
  // other over the same text.
  if (Apply && FEdit->Visible() && !FApplying && editing < RowCount() && FEdit->Text() != RowText(editing))
    ApplyText(editing, FEdit->Text());
  // Set before the box is hidden: hiding a focused control raises its exit event, and EditExit
  // returns at once when no row is current.
  FEditing = -1;
  FEdit->SetVisible(false);
  FDrop->SetVisible(false);
  Invalidate();
}

// The command handler is asked first, so a key that it takes does not reach the box.
void TPropertyGrid::EditKeyDown(System::TObject*, std::uint16_t& Key, Controls::TShiftState Shift) {
  if (Key && OnCommandKey && OnCommandKey(Key, Shift)) {
    Key = 0;
    return;
  }
  if (FEditing < 0) return;
  if (Key == Windows::VK_RETURN) {
    Key = 0;
    // Enter applies the text without comparing it first, unlike leaving the box.
    ApplyText(FEditing, FEdit->Text());
    // ApplyText may have reloaded the list and closed the editor.
    if (FEditing >= 0) FEdit->SelectAll();
  } else if (Key == Windows::VK_ESCAPE) {
    Key = 0;
    FEdit->SetText(RowText(FEditing));
    FEdit->SelectAll();
  } else if (Key == Windows::VK_DOWN && Shift.Contains(Controls::ssAlt)) {
    Key = 0;
    if (HasChoices(FEditing)) DropDown();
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
  // The box also loses the focus to dialogs and messages raised while a value is applied;
  // FApplying keeps that from applying it a second time.
  if (FEditing < 0 || FApplying || FEditing >= RowCount()) return;
  if (FEdit->Text() != RowText(FEditing)) ApplyText(FEditing, FEdit->Text());
}

void TPropertyGrid::DropClick(System::TObject*) { DropDown(); }

void TPropertyGrid::EditDblClick(System::TObject*) { DblClick(); }

// Lets Edit change the row's part object and then gives the result to the same property of the
// other targets. Edit returns false when the user cancels, and then nothing is marked as changed.
// The list is reloaded either way, and the row is opened again.
bool TPropertyGrid::ApplyObject(int Index, const std::function<bool(System::TObject& Part)>& Edit, const std::string& What) {
  const PropText::TPropertyRow row = Row(Index);
  System::TObject* part = row.Prop->GetObj ? row.Prop->GetObj(*row.Instance) : nullptr;
  if (!part) return false;
  FApplying = true;
  bool done = false;
  try {
    FDesigner.BeginUpdate();
    // Ends the update when the try block is left, by return or by exception, and so before Reload
    // reads the new values.
    struct TEnd {
      FormDesigner::TFormDesigner& Designer;
      ~TEnd() { Designer.EndUpdate(); }
    } end{FDesigner};
    if (Edit(*part)) {
      // The same to every other object shown.
      auto* source = dynamic_cast<Classes::TPersistent*>(part);
      for (System::TObject* target : Targets()) {
        std::optional<PropText::TPropertyRow> other = PropText::FindRow(*target, row.Path);
        // The first target was changed by Edit itself, so it is skipped; the others receive the
        // object through their property's setter.
        if (other && other->Instance != row.Instance && source) other->Prop->SetObj(*other->Instance, source);
      }
      FDesigner.Modify();
      if (OnLog) OnLog("set " + TargetName() + "." + row.Path + " = " + What);
      done = true;
    }
  } catch (const std::exception& e) {
    FApplying = false;
    ShowError(e.what());
  }
  FApplying = false;
  // Reload may close the editor, so the index is taken beforehand.
  int editing = FEditing;
  Reload();
  EditRow(editing);
  if (done && OnChanged) OnChanged();
  return done;
}

// Opens what suits the row's kind: the font, lines or collection editor through its callback, or
// else the popup list of choices. A dialog whose callback is not set does nothing.
void TPropertyGrid::DropDown() {
  // FEditing is tested again because ApplyPending may reload the list and leave no row current.
  if (FEditing < 0 || !ApplyPending() || FEditing < 0) return;
  const PropText::TPropertyRow row = Row(FEditing);
  PropText::TEditorKind kind = PropText::EditorKind(*row.Prop);
  if (kind == PropText::ekFont) {
    if (!ChooseFont) return;
    std::string chosenName;
    ApplyObject(FEditing, [&](System::TObject& Part) {
      auto* font = dynamic_cast<Graphics::TFont*>(&Part);
      if (!font) return false;
      // The user works on a copy, so cancelling leaves the real font as it was, and an accepted
      // one goes through the property's setter.
      Graphics::TFont chosen;
      chosen.Assign(font);
      if (!ChooseFont(chosen)) return false;
      row.Prop->SetObj(*row.Instance, &chosen);
      chosenName = chosen.Name();
      return true;
    }, "(font)");
    return;
  }
  if (kind == PropText::ekStrings) {
    if (!EditStrings) return;
    ApplyObject(FEditing, [&](System::TObject& Part) {
      // A column's pick list keeps its lines in a list of its own.
      if (auto* pickList = dynamic_cast<DBGrids::TColumnPickList*>(&Part)) {
        Classes::TStrings edited;
        edited.SetList(pickList->Strings());
        if (!EditStrings(edited)) return false;
        pickList->Strings() = edited.List();
        return true;
      }
      auto* lines = dynamic_cast<Classes::TStrings*>(&Part);
      if (!lines) return false;
      Classes::TStrings edited;
      edited.Assign(lines);
      if (!EditStrings(edited)) return false;
      lines->Assign(&edited);
      return true;
    }, "(lines)");
    return;
  }
  if (kind == PropText::ekCollection) {
    auto* component = dynamic_cast<Classes::TComponent*>(row.Instance);
    if (EditCollection && component) EditCollection(component, row.Prop->Name);
    return;
  }
  // The choices, each an item whose Tag is its place in FChoiceTexts.
  while (FChoices->Items()->Count() > 0) {
    Menus::TMenuItem* item = FChoices->Items()->Items(0);
    FChoices->Items()->Remove(item);
    delete item;
  }
  // Rebuilt together with the menu; an item's Tag is only valid for the list that was made with
  // it.
  FChoiceTexts = PropText::ValueChoices(*row.Prop, *FDesigner.Form());
  if (kind == PropText::ekColor && ChooseColor) FChoiceTexts.push_back(CustomColorChoice);
  std::int64_t bits = kind == PropText::ekSet ? row.Prop->GetOrd(*row.Instance) : 0;
  std::string current = RowText(FEditing);
  for (std::size_t i = 0; i < FChoiceTexts.size(); ++i) {
    auto* item = new Menus::TMenuItem(this);  // owned by the inspector
    // Only the caption says "(none)"; FChoiceTexts keeps the empty string, and that is what gets
    // applied.
    item->SetCaption(FChoiceTexts[i].empty() ? "(none)" : FChoiceTexts[i]);
    item->SetTag(static_cast<std::int32_t>(i));
    // Entry i of a set stands for bit i, so bits 5 check the first and third entries. Other kinds
    // check the entry equal to the row's text, and none when the targets differ.
    if (kind == PropText::ekSet)
      item->SetChecked((bits >> i) & 1);
    else
      item->SetChecked(FChoiceTexts[i] == current);
    if (kind == PropText::ekColor && FChoiceTexts[i] != CustomColorChoice) {
      std::int32_t color = 0;
      if (row.Prop->IdentToInt && row.Prop->IdentToInt(FChoiceTexts[i], color)) item->SetBitmap(Swatch(color).get());
    }
    item->SetOnClick(System::MakeEvent<&TPropertyGrid::ChoiceClick>(this));
    FChoices->Items()->Add(item);
  }
  Windows::TRect r = ValueRect(FEditing);
  FChoicesAt = ClientToScreen({r.Left, r.Bottom + 1});
  if (OnLog) OnLog("choices " + row.Path + ": " + std::to_string(FChoiceTexts.size()));
  FChoices->Popup(FChoicesAt.X, FChoicesAt.Y);
}

void TPropertyGrid::ChoiceClick(System::TObject* Sender) { Choose(static_cast<Menus::TMenuItem*>(Sender)->Tag()); }

// Takes a place in FChoiceTexts as DropDown last filled it; without a current row or with a place
// outside the list it does nothing.
void TPropertyGrid::Choose(int Index) {
  std::size_t index = static_cast<std::size_t>(Index);
  if (FEditing < 0 || Index < 0 || index >= FChoiceTexts.size()) return;
  const PropText::TPropertyRow row = Row(FEditing);
  PropText::TEditorKind kind = PropText::EditorKind(*row.Prop);
  std::string text = FChoiceTexts[index];
  if (kind == PropText::ekSet) {
    // Toggles one element: bits 5 with index 0 become 4. The new set is applied as text, so every
    // target receives the first target's set with this change.
    std::int64_t bits = row.Prop->GetOrd(*row.Instance) ^ (std::int64_t{1} << index);
    if (ApplyText(FEditing, PropText::SetText(*row.Prop->Enum, bits)) && FEditing >= 0) {
      // The list stays open for the next element, as the classic inspectors keep a set's.
      DropDown();
    }
    return;
  }
  if (text == CustomColorChoice) {
    Graphics::TColor color = static_cast<Graphics::TColor>(row.Prop->GetOrd(*row.Instance));
    // ChooseColor gets the present colour to start from and changes it in place; false means that
    // the user cancelled.
    if (!ChooseColor || !ChooseColor(color)) return;
    text = HexColor(color);
  }
  ApplyText(FEditing, text);
}

void TPropertyGrid::MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  int index = RowAt(Y);
  if (index < 0) return;
  const PropText::TPropertyRow& row = Row(index);
  int indent = 4 + row.Depth * 12;
  // The area that folds is a little larger than the painted box: at depth 0 it runs from X = 0 to
  // 14, while the box covers 2 to 10.
  if (PropText::HasParts(row) && X >= indent - 4 && X < indent + GlyphSize + 2) {
    SetExpanded(row.Path, !Expanded(row.Path));
    return;
  }
  EditRow(index);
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
    // An unknown or mixed value starts at the first choice, and the last one wraps round, so a
    // boolean goes from True back to False. The end is tested before ++it, which must not step
    // past it.
    if (!choices.empty()) ApplyText(FEditing, it == choices.end() || ++it == choices.end() ? choices.front() : *it);
  } else if (kind == PropText::ekEvent) {
    // A new handler, named as the classic designers name it.
    std::string handler = RowText(FEditing);
    if (handler.empty()) ApplyText(FEditing, FDesigner.DefaultHandlerName(Target(), row.Prop->Name));
  } else if (HasDialog(FEditing)) {
    DropDown();
  } else if (PropText::HasParts(row)) {
    SetExpanded(row.Path, !Expanded(row.Path));
  }
}

bool TPropertyGrid::DoMouseWheel(Controls::TShiftState Shift, int WheelDelta, Windows::TPoint MousePos) {
  (void)Shift;
  (void)MousePos;
  // The usual wheel notch of 120 scrolls three rows, and a positive delta goes up. SetTopRow keeps
  // the result within the list.
  SetTopRow(FTop - WheelDelta / 40);
  return true;
}

void TPropertyGrid::SetBounds(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth, std::int32_t AHeight) {
  TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  UpdateScrollBar();
  // The base class may set bounds before the edit box has been created; later calls move it along
  // with the new column widths.
  if (FEdit) PlaceEditor();
}

}  // namespace PropertyGrid
