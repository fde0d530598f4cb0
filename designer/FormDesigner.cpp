/*
 * Lets the user edit a live form: the Qt events of its widgets reach DesignEvent through one
 * filter, which turns them into selecting, placing, moving and key commands. After a change,
 * Modify writes the form to bytes and keeps them as an undo step. Undo, redo, pasting and loading
 * go through Rebuild, which empties the form and reads data into it again, so component pointers
 * do not outlive it and selections are carried across by name. Event handlers are only names kept
 * in FEvents, taken out of the data before reading and added again on writing. Commands first call
 * FlushEdits and stop if it refuses.
 */
#include "FormDesigner.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <set>

#include "Buttons.h"
#include "ComCtrls.h"
#include "ControlsQt.h"
#include "ExtCtrls.h"
#include "FormText.h"
#include "GraphicsQt.h"
#include "FormsQt.h"
#include "Menus.h"
#include "PendingFile.h"
#include "PropText.h"
#include "StdCtrls.h"
#include "SysUtils.h"

namespace FormDesigner {

namespace {

// Even, so that half of it centres a handle on its point: at x = 100 the square covers 97 to 102.
constexpr int HandleSize = 6;
// Icons have one fixed size. Each place here that moves an icon passes it again, whatever size the
// caller asked for.
constexpr int IconSize = 28;
// The most steps that undo goes back.
constexpr std::size_t MaxUndoSteps = 500;

// Every event of the form's window and of its components' windows passes the designer first.
class TDesignFilter : public QObject {
public:
  explicit TDesignFilter(TFormDesigner& Designer) : FDesigner(Designer) {}
  // True keeps the event from the widget it was meant for; false lets the widget handle it as
  // usual.
  bool eventFilter(QObject* Watched, QEvent* Event) override { return FDesigner.DesignEvent(Watched, Event); }

private:
  TFormDesigner& FDesigner;
};

// One side of the rubber band: a line in the window's text colour.
class TBandSide : public Controls::TCustomControl {
public:
  explicit TBandSide(Classes::TComponent* AOwner) : TCustomControl(AOwner) {
    SetOutsideTabOrder(true);
    FColor = Graphics::clBlack;
    FParentColor = false;
  }
  void Paint() override {
    Canvas()->Brush()->SetColor(Graphics::clBlack);
    Canvas()->FillRect(ClientRect());
  }
};

// Lets a drag run in any direction: from (50, 40) to (10, 90) gives left 10, top 40, right 50,
// bottom 90.
Windows::TRect Normalized(Windows::TPoint A, Windows::TPoint B) {
  return Windows::Rect(std::min(A.X, B.X), std::min(A.Y, B.Y), std::max(A.X, B.X), std::max(A.Y, B.Y));
}

// The right and bottom edges do not belong to the rectangle, so of two controls that touch only
// one claims a point on their border. An empty rectangle contains nothing.
bool Contains(const Windows::TRect& R, Windows::TPoint P) {
  return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom;
}

// Edges that only touch do not count: 0 to 10 and 10 to 20 do not intersect.
bool Intersect(const Windows::TRect& A, const Windows::TRect& B) {
  return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

// The form data as the binary form holds it: exact, and compared byte for byte.
std::string BinaryOf(const FormData::TFormObject& Data) {
  // Modify compares these bytes to see whether anything changed, so an unchanged form has to give
  // the same bytes each time.
  Classes::TMemoryStream stream;
  FormData::WriteBinary(Data, stream);
  return std::string(stream.DataString());
}

FormData::TFormObject FromBinary(const std::string& Bytes) {
  Classes::TMemoryStream stream;
  stream.WriteBuffer(Bytes);
  // Writing leaves the position at the end; reading has to begin at the first byte.
  stream.SetPosition(0);
  return FormData::ReadBinary(stream);
}

// Whether the property of a class names another component (DataSource, TrayPopup).
bool IsReference(const TypInfo::TClassInfo* Class, const std::string& Name) {
  // A null class, an unknown property or an object property that is no component gives false, and
  // Renamed then copies the value unchanged.
  const TypInfo::TPropInfo* prop = Class ? Class->FindProperty(Name) : nullptr;
  return prop && prop->Kind == TypInfo::tkClass && prop->PropClass &&
         prop->PropClass().InheritsFrom(Classes::TComponent::StaticClassInfo());
}

// The form data with the window where it is now: undoing changes the form, not its place
// on the desktop.
FormData::TFormObject InPlace(const FormData::TFormObject& Data, const Forms::TForm& Form) {
  // Only the root's own entries are replaced, so the components keep their Left and Top. If the
  // data has no such entry nothing is added, and the form stays where it is because ResetPublished
  // leaves its place alone.
  FormData::TFormObject copy = Data;
  FormData::TFormProperties properties;
  for (const FormData::TFormProperty& p : Data.Properties)
    if (SysUtils::SameText(p.Name, "Left"))
      properties.push_back({p.Name, FormData::IntegerValue(Form.Left())});
    else if (SysUtils::SameText(p.Name, "Top"))
      properties.push_back({p.Name, FormData::IntegerValue(Form.Top())});
    else
      properties.push_back(p);
  copy.Properties = properties;
  return copy;
}

// A copy of the data with Add appended to the children of the object named Parent.
FormData::TFormObject WithChildren(const FormData::TFormObject& Data, const std::string& Parent,
                                   const std::vector<FormData::TFormObject>& Add, bool& Done) {
  // The children are copied before the object's own name is tested, and Done stops a second
  // insertion, so Add goes in once at most. If no object has the name, Done stays false and the
  // result is a plain copy.
  FormData::TFormObject copy;
  copy.Flags = Data.Flags;
  copy.Position = Data.Position;
  copy.ClassName = Data.ClassName;
  copy.Name = Data.Name;
  copy.Properties = Data.Properties;
  for (const FormData::TFormObject& child : Data.Children) copy.Children.push_back(WithChildren(child, Parent, Add, Done));
  if (!Done && SysUtils::SameText(Data.Name, Parent)) {
    for (const FormData::TFormObject& child : Add) copy.Children.push_back(child);
    Done = true;
  }
  return copy;
}

// The object of that name, searched through the whole tree.
bool FindByName(const FormData::TFormObject& Data, const std::string& Name, FormData::TFormObject& Found) {
  // Case does not matter, and an object is tested before its children. When nothing matches, Found
  // is left as the caller passed it.
  if (SysUtils::SameText(Data.Name, Name)) {
    Found = Data;
    return true;
  }
  for (const FormData::TFormObject& child : Data.Children)
    if (FindByName(child, Name, Found)) return true;
  return false;
}

// Parents come before their children, so Paste gives out new names in the order of the text.
void CollectNames(const FormData::TFormObject& Data, std::vector<std::pair<std::string, std::string>>& Names) {
  Names.push_back({Data.Name, Data.ClassName});
  for (const FormData::TFormObject& child : Data.Children) CollectNames(child, Names);
}

// The pasted objects with their new names, their references to each other following them
// and those to components that are not there left out.
FormData::TFormObject Renamed(const FormData::TFormObject& Data, const std::map<std::string, std::string>& Renames,
                              const std::function<bool(const std::string&)>& Exists) {
  // Paste fills Renames with upper-case keys, so each lookup here has to convert its name the same
  // way.
  auto lower = [](std::string s) { return SysUtils::UpperCase(s); };
  FormData::TFormObject copy;
  // The inherited flag marks an object that an ancestor form already has; a pasted one has to be
  // made new.
  copy.Flags = Data.Flags & ~FormData::ffInherited;
  copy.ClassName = Data.ClassName;
  auto renamed = Renames.find(lower(Data.Name));
  copy.Name = renamed != Renames.end() ? renamed->second : Data.Name;
  const TypInfo::TClassInfo* cls = Classes::GetClass(Data.ClassName);
  for (const FormData::TFormProperty& p : Data.Properties) {
    // If Edit1 is pasted as Edit3, a pasted label that refers to Edit1 now refers to Edit3. A
    // reference to something outside the pasted set stays when the form has that component and is
    // dropped when it does not, since reading could not resolve it.
    if (p.Value.Type == FormData::vaIdent && IsReference(cls, p.Name)) {
      auto target = Renames.find(lower(p.Value.Bytes));
      if (target != Renames.end()) {
        copy.Properties.push_back({p.Name, FormData::IdentValue(target->second)});
      } else if (Exists(p.Value.Bytes)) {
        copy.Properties.push_back(p);
      }
      continue;
    }
    copy.Properties.push_back(p);
  }
  for (const FormData::TFormObject& child : Data.Children) copy.Children.push_back(Renamed(child, Renames, Exists));
  return copy;
}

// Makes a form's published properties what a new form has (before form data is read into
// it again), but for its name, its place and its showing.
void ResetPublished(Forms::TForm& Form) {
  // A fresh form supplies the default values, so a property added to the class needs no entry
  // here.
  Forms::TForm pristine(nullptr);
  for (const TypInfo::TPropInfo& p : Form.ClassInfo().Properties) {
    if (!p.Writable()) continue;
    // The goto leaves this inner loop and skips the switch as well; a continue would only go on to
    // the next kept name.
    for (const char* kept : {"Name", "Left", "Top", "Visible"})
      if (SysUtils::SameText(p.Name, kept)) goto next;
    switch (p.Kind) {
      case TypInfo::tkInteger:
      case TypInfo::tkEnumeration:
      case TypInfo::tkSet:
        p.SetOrd(Form, p.GetOrd(pristine));
        break;
      case TypInfo::tkFloat:
        p.SetFloat(Form, p.GetFloat(pristine));
        break;
      case TypInfo::tkString:
        p.SetStr(Form, p.GetStr(pristine));
        break;
      case TypInfo::tkClass:
        // References to other components are cleared. Other objects are handed over from the
        // pristine form, which is freed when this function returns, so the setter has to copy from
        // the object and not keep the pointer.
        if (p.PropClass().InheritsFrom(Classes::TComponent::StaticClassInfo()))
          p.SetObj(Form, nullptr);
        else
          p.SetObj(Form, p.GetObj(pristine));
        break;
      case TypInfo::tkMethod:
        p.SetMethod(Form, System::TMethod{});
        break;
    }
  next:;
  }
  // These flags come after the loop, so that whatever the setters above did to them while fonts
  // and colours were assigned is put right.
  Form.SetParentFont(pristine.ParentFont());
  Form.SetParentColor(pristine.ParentColor());
  Form.SetParentShowHint(pristine.ParentShowHint());
  Form.SetParentCtl3D(pristine.ParentCtl3D());
}

// The children in the order the form made their components, but for those whose order is
// their own (a page control's pages, a menu's items).
FormData::TFormObject InCreationOrder(const FormData::TFormObject& Data, Forms::TForm& Form) {
  FormData::TFormObject copy;
  copy.Flags = Data.Flags;
  copy.Position = Data.Position;
  copy.ClassName = Data.ClassName;
  copy.Name = Data.Name;
  copy.Properties = Data.Properties;
  // An object whose name is not found gives null here. The casts below then fail, ownOrder becomes
  // true and its children stay in the order of the data.
  Classes::TComponent* self = Data.Name == Form.Name() ? &Form : Form.FindComponent(Data.Name);
  std::vector<FormData::TFormObject> children;
  for (const FormData::TFormObject& child : Data.Children) children.push_back(InCreationOrder(child, Form));
  bool ownOrder = dynamic_cast<ComCtrls::TPageControl*>(self) || dynamic_cast<Menus::TMenu*>(self) ||
                  dynamic_cast<Menus::TMenuItem*>(self) || !dynamic_cast<Controls::TWinControl*>(self);
  if (!ownOrder) {
    // A child the form does not know gets ComponentCount, one past the last index, and so sorts
    // behind the others. The stable sort keeps several such children in their old order.
    auto index = [&](const FormData::TFormObject& O) {
      Classes::TComponent* c = Form.FindComponent(O.Name);
      return c ? c->ComponentIndex() : Form.ComponentCount();
    };
    std::stable_sort(children.begin(), children.end(),
                     [&](const FormData::TFormObject& A, const FormData::TFormObject& B) { return index(A) < index(B); });
  }
  for (const FormData::TFormObject& child : children) copy.Children.push_back(child);
  return copy;
}

}  // namespace

// Tells where ContainerAt and Paste may put controls. A page control is not named, because both
// look for its active page before they ask here. Null gives false.
bool IsContainer(const Classes::TComponent* AComponent) {
  return dynamic_cast<const ExtCtrls::TPanel*>(AComponent) || dynamic_cast<const StdCtrls::TGroupBox*>(AComponent) ||
         dynamic_cast<const ComCtrls::TTabSheet*>(AComponent) || dynamic_cast<const ComCtrls::TTabControl*>(AComponent) ||
         dynamic_cast<const Forms::TForm*>(AComponent);
}

// ---- Grab handles and icons

TGrabHandle::TGrabHandle(TFormDesigner& Designer, int Position)
    : TCustomControl(&Designer), FDesigner(Designer), FPosition(Position) {
  SetOutsideTabOrder(true);  // the form's own controls keep their places
  FColor = Graphics::clBlack;
  FParentColor = false;
  SetMarking(false);
  SetBounds(0, 0, HandleSize, HandleSize);
}

void TGrabHandle::SetMarking(bool Value) {
  FMarking = Value;
  // Indexed by FPosition, which runs clockwise from the top left corner: 0 top left, 1 top, 2 top
  // right, 3 right, 4 bottom right, 5 bottom, 6 bottom left, 7 left. MouseMove picks the moving
  // sides by the same numbers and UpdateHandles lists its centres in this order, so the three must
  // stay in step.
  static constexpr Controls::TCursor cursors[] = {Controls::crSizeNWSE, Controls::crSizeNS, Controls::crSizeNESW,
                                                  Controls::crSizeWE,   Controls::crSizeNWSE, Controls::crSizeNS,
                                                  Controls::crSizeNESW, Controls::crSizeWE};
  SetCursor(Value ? Controls::crDefault : cursors[FPosition]);
  Invalidate();
}

void TGrabHandle::Paint() {
  Canvas()->Brush()->SetColor(FMarking ? Graphics::clGray : Graphics::clBlack);
  Canvas()->FillRect(ClientRect());
}

void TGrabHandle::MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  // A marking only shows that a control is selected and cannot be dragged. A refused inspector
  // edit stops the drag before it begins.
  if (Button != Controls::mbLeft || FMarking || !FDesigner.FlushEdits()) return;
  FDragging = true;
  // Taken in screen coordinates because the handle moves with the side it drags; its own
  // coordinates would shift under the pointer.
  FStart = ClientToScreen({X, Y});
  FStartBounds = FDesigner.SelectionBounds();
}

void TGrabHandle::MouseMove(Controls::TShiftState Shift, int X, int Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  if (!FDragging) return;
  Windows::TPoint now = ClientToScreen({X, Y});
  int dx = now.X - FStart.X, dy = now.Y - FStart.Y;
  // Each move starts again from the bounds at the press, not from the current ones, so the
  // rounding to the grid does not add up over a long drag.
  Windows::TRect r = FStartBounds;
  // The sides that move land on the grid.
  if (FPosition == 0 || FPosition == 6 || FPosition == 7) r.Left = std::min(FDesigner.Snap(r.Left + dx), r.Right - 1);
  // A side stops one pixel short of the opposite one, so the rectangle cannot turn inside out.
  // With a grid of 8, Right 91 and dx 10 give Snap(101) = 104.
  if (FPosition == 2 || FPosition == 3 || FPosition == 4) r.Right = std::max(FDesigner.Snap(r.Right + dx), r.Left + 1);
  if (FPosition == 0 || FPosition == 1 || FPosition == 2) r.Top = std::min(FDesigner.Snap(r.Top + dy), r.Bottom - 1);
  if (FPosition == 4 || FPosition == 5 || FPosition == 6) r.Bottom = std::max(FDesigner.Snap(r.Bottom + dy), r.Top + 1);
  // Moves within one grid step give the same bounds, and then there is nothing to set or repaint.
  if (r == FDesigner.SelectionBounds()) return;
  FDesigner.SetSelectionBounds(r);
}

void TGrabHandle::MouseUp(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  if (!FDragging) return;
  FDragging = false;
  // The whole drag becomes one undo step, recorded on release; a press without movement records
  // nothing.
  if (FDesigner.SelectionBounds() != FStartBounds) {
    FDesigner.Modify();
    if (FDesigner.OnSelectionMoved) FDesigner.OnSelectionMoved();
  }
}

TComponentIcon::TComponentIcon(TFormDesigner& Designer, Classes::TComponent* AComponent, const Graphics::TBitmap* Glyph)
    : TCustomControl(&Designer), FComponent(AComponent), FGlyph(std::make_unique<Graphics::TBitmap>()) {
  SetOutsideTabOrder(true);
  FColor = Graphics::clBtnFace;
  FParentColor = false;
  // The icon draws from a bitmap of its own. Without a glyph that bitmap stays empty, and Paint
  // shows only the raised face.
  if (Glyph) FGlyph->Assign(Glyph);
  SetHint(AComponent->Name() + ": " + AComponent->ClassName());
  SetShowHint(true);
  // Where the form file put it; (0, 0) leaves the place to the designer's layout.
  auto info = static_cast<std::uint32_t>(AComponent->DesignInfo());
  // The low 16 bits hold the left, the high 16 bits the top: 0x00200010 is left 16, top 32. The
  // unsigned type keeps the shift from dragging a sign bit into the top.
  SetBounds(static_cast<std::int32_t>(info & 0xFFFFu), static_cast<std::int32_t>(info >> 16), IconSize, IconSize);
}

// Writes each new place back into the component's DesignInfo, which is how the place of an icon
// gets into the form file and the undo states.
void TComponentIcon::SetBounds(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth, std::int32_t AHeight) {
  TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  // Each half has only 16 bits, so a left of -5 is stored as 0 and 70000 as 65535. Without the
  // clamp a negative left would spill into the bits of the top.
  auto word = [](std::int32_t v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 0xFFFF)); };
  FComponent->SetDesignInfo(static_cast<std::int32_t>(word(Top()) << 16 | word(Left())));
}

void TComponentIcon::SetSelected(bool Value) {
  // SelectionDone calls this for each icon at every change of the selection, so icons whose state
  // stays the same are not repainted.
  if (Value == FSelected) return;
  FSelected = Value;
  Invalidate();
}

void TComponentIcon::Paint() {
  Graphics::TCanvas& canvas = *Canvas();
  Windows::TRect client = ClientRect();
  canvas.Brush()->SetColor(Color());
  canvas.FillRect(client);
  ExtCtrls::DrawBevel(canvas, client, true);
  if (!FGlyph->Empty())
    Buttons::DrawTransparent(canvas, (client.Width() - FGlyph->Width()) / 2, (client.Height() - FGlyph->Height()) / 2,
                             *FGlyph);
  if (FSelected) {
    canvas.Brush()->SetColor(Graphics::clHighlight);
    canvas.FrameRect(client);
    canvas.FrameRect(Windows::Rect(1, 1, client.Right - 1, client.Bottom - 1));
  }
}

// ---- The designer

TFormDesigner::TFormDesigner() : TComponent(nullptr), FFilter(std::make_unique<TDesignFilter>(*this)) {}

TFormDesigner::~TFormDesigner() {
  // The callbacks are cleared before anything is freed, so that the steps below cannot call the
  // owner through them.
  OnFlushEdits = nullptr;
  OnSelectionChanged = nullptr;
  OnModifiedChanged = nullptr;
  OnFormRebuilt = nullptr;
  // The handles and icons lie on the form, which would free them as its children.
  DropParts();
  // Freed here and not with the members: the form's components report their end to Notification,
  // which still needs FSelection, FEvents and FIcons.
  FForm.reset();
}

void TFormDesigner::DropParts() {
  // Out of the lists first: each one freed tells Notification, which looks through them.
  std::vector<TGrabHandle*> handles, marks;
  std::vector<TComponentIcon*> icons;
  std::vector<Controls::TCustomControl*> band;
  handles.swap(FHandles);
  marks.swap(FMarks);
  icons.swap(FIcons);
  band.swap(FBand);
  for (TGrabHandle* h : handles) delete h;
  for (TGrabHandle* m : marks) delete m;
  for (TComponentIcon* i : icons) delete i;
  for (Controls::TCustomControl* b : band) delete b;
}

// Has the text being typed in the inspector applied. False means that it was refused, and the
// caller must then leave the form as it is. During a flush or a rebuild it answers true without
// asking, because applying an edit can lead back here through another command.
bool TFormDesigner::FlushEdits() {
  if (FFlushing || FRebuilding || !OnFlushEdits) return true;
  FFlushing = true;
  struct TDone {
    bool& Flag;
    // Clears the flag on each way out, also when the handler throws; if it stayed set, later
    // commands would skip the flush.
    ~TDone() { Flag = false; }
  } done{FFlushing};
  return OnFlushEdits();
}

void TFormDesigner::TargetsGoing() {
  if (OnTargetsGone) OnTargetsGone();
}

// Changes only what FormDataWithEvents writes as the form's Visible; the design window itself is
// neither shown nor hidden.
void TFormDesigner::SetFormVisible(bool Value) {
  if (Value == FFormVisible) return;
  FFormVisible = Value;
  Modify();
}

// The selection is kept by name because undoing destroys the components and makes new ones. An
// empty list stands for the form itself.
TFormDesigner::TState TFormDesigner::Snapshot() {
  TState state;
  state.Form = BinaryOf(FormDataWithEvents());
  for (Classes::TComponent* c : FSelection) state.Selection.push_back(c->Name());
  return state;
}

// Leaves a single state that is both the current and the saved one. Call it after the form's data
// is in place, since it takes the snapshot at once.
void TFormDesigner::StartHistory() {
  bool was = Modified();
  FStates.clear();
  FStates.push_back(Snapshot());
  FCurrent = 0;
  FSaved = 0;
  if (was && OnModifiedChanged) OnModifiedChanged();
}

// Updates may be nested: Modify calls made while FUpdating is above zero are gathered into one
// undo step when the outermost update ends. An EndUpdate too many is ignored, so the count does
// not fall below zero.
void TFormDesigner::EndUpdate() {
  if (FUpdating > 0 && --FUpdating == 0 && FModifyPending) {
    FModifyPending = false;
    Modify();
  }
}

// Records the form as it is now, so it is called after a change and not before it. Calls during a
// rebuild are ignored, or undoing would itself add steps.
void TFormDesigner::Modify() {
  if (FRebuilding || !FForm) return;
  if (FUpdating > 0) {
    FModifyPending = true;
    return;
  }
  bool was = Modified();
  TState state = Snapshot();
  // With the same bytes no step is added and the states ahead stay available for redo. Only the
  // selection is brought up to date, so that undoing back to this state selects what was selected
  // last.
  if (!FStates.empty() && state.Form == FStates[static_cast<std::size_t>(FCurrent)].Form) {
    FStates[static_cast<std::size_t>(FCurrent)].Selection = state.Selection;
    return;
  }
  // A change made after undoing drops the states ahead: with states 0 to 4 and FCurrent at 2,
  // states 0 to 2 remain and the new one becomes 3.
  FStates.resize(static_cast<std::size_t>(FCurrent) + 1);
  FStates.push_back(std::move(state));
  ++FCurrent;
  // The saved state among the steps that cannot come back any more: none is saved.
  if (FSaved > FCurrent) FSaved = -1;
  if (FStates.size() > MaxUndoSteps) {
    // The 501st state pushes out the oldest, and both indexes move down by one to keep pointing at
    // the same states. If the saved state was the one pushed out, FSaved becomes -1, which matches
    // no index.
    FStates.erase(FStates.begin());
    --FCurrent;
    FSaved = FSaved > 0 ? FSaved - 1 : -1;
  }
  if (was != Modified() && OnModifiedChanged) OnModifiedChanged();
  if (OnChanged) OnChanged();
}

void TFormDesigner::Undo() {
  // The flush may record the inspector's typing as a step of its own, and that step is then the
  // one undone.
  if (!CanUndo() || !FlushEdits()) return;
  bool was = Modified();
  // The selection comes back with the state, as it was last while the form was so.
  --FCurrent;
  Rebuild(InPlace(FromBinary(FStates[static_cast<std::size_t>(FCurrent)].Form), *FForm),
          FStates[static_cast<std::size_t>(FCurrent)].Selection);
  if (was != Modified() && OnModifiedChanged) OnModifiedChanged();
}

void TFormDesigner::Redo() {
  if (!CanRedo() || !FlushEdits()) return;
  bool was = Modified();
  ++FCurrent;
  Rebuild(InPlace(FromBinary(FStates[static_cast<std::size_t>(FCurrent)].Form), *FForm),
          FStates[static_cast<std::size_t>(FCurrent)].Selection);
  if (was != Modified() && OnModifiedChanged) OnModifiedChanged();
}

void TFormDesigner::AttachForm(std::unique_ptr<Forms::TForm> Form) {
  // The old parts lie on the old form, so they are freed before the assignment to FForm frees that
  // form.
  DropParts();
  FSelection.clear();
  FEvents.clear();
  FMouseMode = mmNone;
  PlacingClass = nullptr;
  FForm = std::move(Form);
  QWidget* window = FForm->QtSide().Widget();
  window->installEventFilter(FFilter.get());
  // A form may have a second widget as its surface. Events arriving there would pass the designer
  // by if the filter sat on the window alone.
  if (QWidget* surface = FForm->QtSide().Surface(); surface && surface != window) surface->installEventFilter(FFilter.get());
  // FHandles[i] has to be the handle of position i, because UpdateHandles places them by index.
  for (int i = 0; i < 8; ++i) {
    auto* handle = new TGrabHandle(*this, i);  // owned by the designer, never stored with the form
    handle->SetVisible(false);
    handle->SetParent(FForm.get());
    FHandles.push_back(handle);
  }
  for (int i = 0; i < 4; ++i) {
    auto* side = new TBandSide(this);  // owned by the designer
    side->SetVisible(false);
    side->SetParent(FForm.get());
    FBand.push_back(side);
  }
}

// Reads Data into the same form object: its window, filter and handles stay, while the components
// are destroyed and made anew. FRebuilding silences FlushEdits, Modify and OnSelectionChanged
// meanwhile, so setters run by the reader leave no undo steps. Names in SelectNames that the new
// form does not have are skipped.
void TFormDesigner::Rebuild(const FormData::TFormObject& Data, const std::vector<std::string>& SelectNames) {
  FRebuilding = true;
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{FRebuilding};
  FSelection.clear();
  FMouseMode = mmNone;
  // The selection, the inspected item and the handles are given up before the components are
  // destroyed, so that nothing goes on showing a freed one.
  FInspectedComponent.clear();
  UpdateHandles();
  HideBand();
  FEvents.clear();
  TStrippedForm stripped = StripEvents(Data, Forms::TForm::StaticClassInfo());
  // The form's Visible is kept aside in FFormVisible; read into the form it could hide the window
  // being designed. Data without the property means false.
  bool formVisible = false;
  FormData::TFormProperties properties;
  for (const FormData::TFormProperty& p : stripped.Data.Properties)
    if (SysUtils::SameText(p.Name, "Visible"))
      formVisible = p.Value.Type == FormData::vaTrue;
    else
      properties.push_back(p);
  stripped.Data.Properties = properties;
  // Each component destroyed here tells Notification, which takes its icon out of FIcons; Watch
  // makes new icons after the reading.
  FForm->DestroyComponents();
  ResetPublished(*FForm);
  try {
    Classes::ReadComponentData(stripped.Data, *FForm);
  } catch (...) {
    // What was read stays; the form is no less whole than the data that failed.
    for (int i = 0; i < FForm->ComponentCount(); ++i) Watch(FForm->Components(i));
    LayoutIcons();
    RaiseParts();
    // The guard clears FRebuilding on the way out too, so RebuildOrRestore can run a second
    // rebuild at once.
    throw;
  }
  // FormDataWithEvents makes the class name from "T" and the form's name, so an empty name would
  // leave only "T" as the class.
  if (FForm->Name().empty()) FForm->SetName("Form1");
  for (int i = 0; i < FForm->ComponentCount(); ++i) Watch(FForm->Components(i));
  // An empty first part stands for the form itself, as StripEvents writes it. A handler whose
  // component was not made is dropped.
  for (const auto& [where, handler] : stripped.Events) {
    Classes::TComponent* c = where.first.empty() ? FForm.get() : FForm->FindComponent(where.first);
    if (c) FEvents[{c, where.second}] = handler;
  }
  FFormVisible = formVisible;
  LayoutIcons();
  RaiseParts();
  for (const std::string& name : SelectNames)
    if (Classes::TComponent* c = FForm->FindComponent(name)) FSelection.push_back(c);
  FForm->QtSide().Widget()->update();
  // Cleared by hand before the end of the scope: SelectionDone tells its listener nothing while
  // the flag is set, and a listener may call commands that flush or modify.
  done.Flag = false;
  SelectionDone();
  if (OnFormRebuilt) OnFormRebuilt();
}

void TFormDesigner::RebuildOrRestore(const FormData::TFormObject& Data, const std::vector<std::string>& SelectNames) {
  // What fails to read changes nothing: the form is made again as it was. Never two forms'
  // worth of components at once, for a component that is one of a kind in the process.
  FormData::TFormObject before = FormDataWithEvents();
  // Names again, since the first Rebuild destroys the components these pointers lead to.
  std::vector<std::string> selection;
  for (Classes::TComponent* c : FSelection) selection.push_back(c->Name());
  try {
    Rebuild(Data, SelectNames);
  } catch (...) {
    Rebuild(before, selection);
    // The caller still learns why the reading failed. The form has its old content back but as new
    // objects, so component pointers taken before the call are dead on this path too.
    throw;
  }
}

// The first call makes the form and later ones reuse it. The history and the file name are not
// touched; NewForm and LoadFromFile set them once this has succeeded.
void TFormDesigner::SetFormData(const FormData::TFormObject& Data) {
  if (!FForm) {
    auto form = std::make_unique<Forms::TForm>(nullptr);
    form->SetDesigning(true);
    form->SetBounds(300, 176, 560, 400);
    AttachForm(std::move(form));
  }
  Rebuild(Data, {});
}

// A new form takes the same way as a loaded one, with data made up here, so resetting, watching
// and layout are the same for both. It appears where the present form stands, or at (300, 176)
// when there is none.
void TFormDesigner::NewForm() {
  if (FForm && !FlushEdits()) return;
  FormData::TFormObject data;
  data.ClassName = "TForm1";
  data.Name = "Form1";
  data.Properties.push_back({"Left", FormData::IntegerValue(FForm ? FForm->Left() : 300)});
  data.Properties.push_back({"Top", FormData::IntegerValue(FForm ? FForm->Top() : 176)});
  data.Properties.push_back({"Width", FormData::IntegerValue(560)});
  data.Properties.push_back({"Height", FormData::IntegerValue(400)});
  data.Properties.push_back({"Caption", FormData::StringValue("Form1")});
  SetFormData(data);
  FFileName.clear();
  // Comes after the file name is cleared, so a listener told of the change already finds the new
  // form without a name.
  StartHistory();
}

// Needed for each component that comes onto the form, however it was made: it asks to be told of
// the component's end and puts the filter on its widgets. A component that is no control gets an
// icon instead, unless another component holds it, as a menu holds its items. The component must
// have its name by now, because the icon's hint shows it.
void TFormDesigner::Watch(Classes::TComponent* AComponent) {
  AComponent->FreeNotification(this);
  if (auto* control = dynamic_cast<Controls::TWinControl*>(AComponent)) {
    WatchWidget(control->QtSide().Widget());
  } else if (auto* graphic = dynamic_cast<Controls::TGraphicControl*>(AComponent)) {
    // A control without a window of its own takes the mouse on its patch of the parent.
    WatchWidget(graphic->QtSide().Widget());
  } else if (!AComponent->HasParent()) {
    const Graphics::TBitmap* glyph = GlyphOf ? GlyphOf(AComponent->ClassInfo()) : nullptr;
    auto* icon = new TComponentIcon(*this, AComponent, glyph);  // owned by the designer
    icon->SetParent(FForm.get());
    WatchWidget(icon->QtSide().Widget());
    FIcons.push_back(icon);
  }
}

// The inner widgets of a composite control receive the mouse themselves, so each needs the filter.
// Going over a widget twice does no harm, since Qt keeps only one installation of the same filter
// on an object.
void TFormDesigner::WatchWidget(QObject* Widget) {
  Widget->installEventFilter(FFilter.get());
  for (QObject* child : Widget->children())
    if (child->isWidgetType()) WatchWidget(child);
}

void TFormDesigner::LayoutIcons() {
  // Icons that the form file gave no place line up along the form's bottom.
  int x = 8;
  // With a client height of 400 the row lies at 400 - 28 - 8 = 364; on a very low form it stays at
  // 8.
  int y = std::max(8, FForm->ClientHeight() - IconSize - 8);
  for (TComponentIcon* icon : FIcons) {
    if (icon->Left() == 0 && icon->Top() == 0) icon->SetBounds(x, y, IconSize, IconSize);
    // Moves past each icon in turn: unplaced ones get 8, 44 and 80. One that the file put at left
    // 200 sends the next to 236, so the row does not run over it.
    x = std::max(x, icon->Left() + IconSize + 8);
  }
}

// To be called after a control is added or made again, since its window may then cover these
// parts. Each raise puts a widget above its siblings, so the order of the loops is the order of
// the layers.
void TFormDesigner::RaiseParts() {
  // The icons and the handles lie above the form's own controls, the band above all.
  for (TComponentIcon* icon : FIcons) icon->QtSide().Widget()->raise();
  for (TGrabHandle* m : FMarks) m->QtSide().Widget()->raise();
  for (TGrabHandle* h : FHandles) h->QtSide().Widget()->raise();
  for (Controls::TCustomControl* b : FBand) b->QtSide().Widget()->raise();
}

// Null for a control, for a component held by another one and for a null pointer; callers use that
// to tell the cases apart.
TComponentIcon* TFormDesigner::IconOf(Classes::TComponent* AComponent) const {
  for (TComponentIcon* icon : FIcons)
    if (icon->Component() == AComponent) return icon;
  return nullptr;
}

// Takes off the leading T and uses the lowest free number: with Button1 and Button3 on the form a
// TButton becomes Button2. The form's own name is compared apart, because FindComponent looks only
// among the components the form owns.
std::string TFormDesigner::UniqueName(const TypInfo::TClassInfo& AClass) const {
  std::string base = AClass.ClassName;
  if (base.size() > 1 && (base[0] == 'T' || base[0] == 't')) base.erase(0, 1);
  for (int n = 1;; ++n) {
    std::string name = base + std::to_string(n);
    if (!FForm->FindComponent(name) && !SysUtils::SameText(name, FForm->Name())) return name;
  }
}

// Rounds to the nearest grid line, halves away from zero: with a grid of 8, 11 gives 8, 12 gives
// 16 and -12 gives -16. Integer division cuts towards zero, which is why negative values subtract
// the half. A grid of 1 or less changes nothing.
int TFormDesigner::Snap(int Value) const {
  if (!FSnapToGrid || FGridSize <= 1) return Value;
  int g = FGridSize;
  return (Value >= 0 ? Value + g / 2 : Value - g / 2) / g * g;
}

void TFormDesigner::SetShowGrid(bool Value) {
  FShowGrid = Value;
  if (FForm) FForm->QtSide().Widget()->update();
}

// Adds the places of the parents up to the form: a button at (10, 5) in a panel at (100, 50) gives
// (110, 55). The form's own Left and Top stay out, as they are places on the desktop.
Windows::TRect TFormDesigner::FormRectOf(const Controls::TControl& Control) const {
  int x = Control.Left(), y = Control.Top();
  for (const Controls::TWinControl* p = Control.Parent(); p && p != FForm.get(); p = p->Parent()) {
    x += p->Left();
    y += p->Top();
  }
  return Windows::Bounds(x, y, Control.Width(), Control.Height());
}

Windows::TPoint TFormDesigner::FormOrigin(const Controls::TWinControl& Container) const {
  if (&Container == FForm.get()) return {0, 0};
  Windows::TRect r = FormRectOf(Container);
  return {r.Left, r.Top};
}

// Goes down one level a round, from the topmost child at the point. A child that is no container
// ends the search, so something dropped on a button goes into the button's parent. Inside receives
// the point relative to the container returned.
Controls::TWinControl* TFormDesigner::ContainerAt(Windows::TPoint FormPoint, Windows::TPoint& Inside) const {
  Controls::TWinControl* container = FForm.get();
  Windows::TPoint p = FormPoint;
  for (bool deeper = true; deeper;) {
    deeper = false;
    for (int i = container->ControlCount() - 1; i >= 0; --i) {
      auto* child = dynamic_cast<Controls::TWinControl*>(container->Controls(i));
      // Handles, icons and the band lie on the form too but are owned by the designer, so the test
      // of the owner leaves them out.
      if (!child || child->Owner() != FForm.get() || !child->Visible() || !Contains(child->BoundsRect(), p)) continue;
      Windows::TPoint local{p.X - child->Left(), p.Y - child->Top()};
      if (auto* pages = dynamic_cast<ComCtrls::TPageControl*>(child)) {
        ComCtrls::TTabSheet* page = pages->ActivePage();
        // On the tabs, beside the page or without an active page the search ends, and the
        // container around the page control is the answer.
        if (!page || !Contains(page->BoundsRect(), local)) break;
        container = page;
        p = {local.X - page->Left(), local.Y - page->Top()};
        deeper = true;
        break;
      }
      if (!IsContainer(child)) break;
      container = child;
      p = local;
      deeper = true;
      break;
    }
  }
  Inside = p;
  return container;
}

Classes::TComponent* TFormDesigner::ComponentIn(Controls::TWinControl& Parent, Windows::TPoint Point) const {
  // Windowed children lie above the others, the later ones above the earlier.
  for (int pass = 0; pass < 2; ++pass)
    for (int i = Parent.ControlCount() - 1; i >= 0; --i) {
      Controls::TControl* control = Parent.Controls(i);
      bool windowed = dynamic_cast<Controls::TWinControl*>(control) != nullptr;
      // The first round takes only the windowed children, the second only the others.
      if (windowed != (pass == 0)) continue;
      if (control->Owner() != FForm.get() || !control->Visible() || !Contains(control->BoundsRect(), Point)) continue;
      if (auto* win = dynamic_cast<Controls::TWinControl*>(control)) {
        Windows::TPoint local{Point.X - win->Left(), Point.Y - win->Top()};
        // The deepest component wins; a point on the empty part of a panel gives the panel itself.
        if (Classes::TComponent* inner = ComponentIn(*win, local)) return inner;
      }
      return control;
    }
  return nullptr;
}

// Icons are tried first, from the last to the first, because RaiseParts leaves the later ones on
// top. Null means the form's own empty area.
Classes::TComponent* TFormDesigner::ComponentAt(Windows::TPoint FormPoint) const {
  for (auto it = FIcons.rbegin(); it != FIcons.rend(); ++it)
    if (Contains((*it)->BoundsRect(), FormPoint)) return (*it)->Component();
  return ComponentIn(*FForm, FormPoint);
}

// Rect is in form coordinates, and its top left corner alone decides the container. With a panel
// at (100, 50) a control drawn at (110, 60) goes to (10, 10) in the panel. A component that is no
// control belongs to the form, where Rect only gives its icon a place.
Classes::TComponent* TFormDesigner::Place(const TypInfo::TClassInfo& AClass, const Windows::TRect& Rect) {
  Windows::TPoint inside;
  Controls::TWinControl* container = ContainerAt({Rect.Left, Rect.Top}, inside);
  bool control = AClass.InheritsFrom(Controls::TControl::StaticClassInfo());
  if (!control) return PlaceIn(AClass, FForm.get(), Rect);
  return PlaceIn(AClass, container, Windows::Bounds(inside.X, inside.Y, Rect.Width(), Rect.Height()));
}

// Rect is relative to Container, and a null Container means the form. Returns null when the
// inspector's edit was refused and throws when the class cannot be created; otherwise the new
// component is selected and recorded as one undo step.
Classes::TComponent* TFormDesigner::PlaceIn(const TypInfo::TClassInfo& AClass, Controls::TWinControl* Container,
                                            const Windows::TRect& Rect) {
  if (!FlushEdits()) return nullptr;
  if (!AClass.Create) throw SysUtils::Exception(SysUtils::Format("Class %s is not a component class", {AClass.ClassName}));
  if (!Container) Container = FForm.get();
  // Held in a unique_ptr until it is complete, so that a setter that throws leaves no half-made
  // component on the form.
  std::unique_ptr<Classes::TComponent> component(AClass.Create(FForm.get()));  // the form owns it once placed
  std::string name = UniqueName(AClass);
  component->SetName(name);
  if (auto* control = dynamic_cast<Controls::TControl*>(component.get())) {
    // A plain click arrives as an empty rectangle. The control then keeps the size it was made
    // with, or gets 100 by 60 if it has none.
    bool dragged = Rect.Width() > 0 && Rect.Height() > 0;
    int left = Snap(Rect.Left), top = Snap(Rect.Top);
    // The right edge is snapped, not the width: with a grid of 8, a drag from 13 to 50 gives left
    // 16, right 48 and so width 32. Both edges may land on the same line, hence the least size of
    // 1.
    int width = dragged ? std::max(Snap(Rect.Right) - left, 1) : (control->Width() > 0 ? control->Width() : 100);
    int height = dragged ? std::max(Snap(Rect.Bottom) - top, 1) : (control->Height() > 0 ? control->Height() : 60);
    control->SetBounds(left, top, width, height);
    control->SetParent(Container);
    // A new control shows its name, as the classic designers give it: Caption, Text or a
    // first line.
    const TypInfo::TClassInfo& info = control->ClassInfo();
    const TypInfo::TPropInfo* caption = info.FindProperty("Caption");
    // A Caption that is absent, no string or read-only gives way to Text, and when that cannot be
    // written either, to Lines.
    if (!caption || caption->Kind != TypInfo::tkString || !caption->SetStr) caption = info.FindProperty("Text");
    if (caption && caption->Kind == TypInfo::tkString && caption->SetStr) {
      caption->SetStr(*control, name);
    } else if (const TypInfo::TPropInfo* lines = info.FindProperty("Lines"); lines && lines->GetObj) {
      if (auto* strings = dynamic_cast<Classes::TStrings*>(lines->GetObj(*control))) strings->Add(name);
    }
  }
  Classes::TComponent* placed = component.release();
  // The first main menu is the form's, as the classic designers set it.
  if (auto* menu = dynamic_cast<Menus::TMainMenu*>(placed); menu && !FForm->Menu()) FForm->SetMenu(menu);
  Watch(placed);
  if (TComponentIcon* icon = IconOf(placed)) {
    // An icon lies on the form itself, so a place inside a container is turned into form
    // coordinates first.
    Windows::TPoint origin = FormOrigin(*Container);
    icon->SetBounds(Snap(origin.X + Rect.Left), Snap(origin.Y + Rect.Top), IconSize, IconSize);
  }
  RaiseParts();
  // Set before Modify, so that the recorded state remembers the new component as its selection.
  FSelection = {placed};
  FInspectedComponent.clear();
  SelectionDone();
  Modify();
  return placed;
}

bool TFormDesigner::IsSelected(Classes::TComponent* AComponent) const {
  return std::find(FSelection.begin(), FSelection.end(), AComponent) != FSelection.end();
}

// The last step after FSelection was changed: it brings icons and handles into line before the
// listener hears of it. During a rebuild the listener is not called.
void TFormDesigner::SelectionDone() {
  for (TComponentIcon* icon : FIcons) icon->SetSelected(IsSelected(icon->Component()));
  UpdateHandles();
  if (!FRebuilding && OnSelectionChanged) OnSelectionChanged();
}

void TFormDesigner::Select(Classes::TComponent* AComponent) {
  if (!FlushEdits()) return;
  // The form is not put into FSelection; an empty list stands for it.
  if (AComponent == FForm.get()) AComponent = nullptr;
  FInspectedComponent.clear();
  FSelection.clear();
  if (AComponent) FSelection.push_back(AComponent);
  SelectionDone();
}

namespace {
// The container a selected component lies in, for whether two may be selected together:
// the form for those that are no controls.
Classes::TComponent* HolderOf(Classes::TComponent* AComponent, Forms::TForm* Form) {
  if (auto* control = dynamic_cast<Controls::TControl*>(AComponent)) return control->Parent();
  if (AComponent->HasParent()) return AComponent->GetParentComponent();
  return Form;
}
}  // namespace

void TFormDesigner::ToggleSelected(Classes::TComponent* AComponent) {
  if (!AComponent || AComponent == FForm.get()) return;
  if (!FlushEdits()) return;
  FInspectedComponent.clear();
  if (IsSelected(AComponent)) {
    // The first in the list is the one AlignSelection and SizeSelection measure by; taking it out
    // passes that role to the next.
    std::erase(FSelection, AComponent);
  } else if (!FSelection.empty() && HolderOf(FSelection.front(), FForm.get()) != HolderOf(AComponent, FForm.get())) {
    // Components of one container are selected together, as the classic designers have it.
    FSelection = {AComponent};
  } else {
    FSelection.push_back(AComponent);
  }
  SelectionDone();
}

void TFormDesigner::SelectAll() {
  if (!FlushEdits()) return;
  FInspectedComponent.clear();
  FSelection.clear();
  for (int i = 0; i < FForm->ComponentCount(); ++i) {
    Classes::TComponent* c = FForm->Components(i);
    // Only what lies directly on the form is taken. Controls inside a panel go along with the
    // panel.
    if (HolderOf(c, FForm.get()) == FForm.get()) FSelection.push_back(c);
  }
  SelectionDone();
}

std::vector<Classes::TComponent*> TFormDesigner::AllComponents() const {
  std::vector<Classes::TComponent*> all{FForm.get()};
  for (int i = 0; i < FForm->ComponentCount(); ++i) all.push_back(FForm->Components(i));
  return all;
}

void TFormDesigner::SelectNext(bool Forward) {
  int count = FForm->ComponentCount();
  if (count == 0) return;
  Classes::TComponent* current = Selection();
  // With nothing selected the walk starts just outside the list, at -1 or at count, so the first
  // step lands on the first or the last component.
  int index = current && current->Owner() == FForm.get() ? current->ComponentIndex() : (Forward ? -1 : count);
  // Wraps at both ends. With 5 components, forward from 4 gives (5 % 5 + 5) % 5 = 0, and backward
  // from 0 gives (-1 % 5 + 5) % 5 = 4; the added count is needed because % keeps the minus sign.
  index = ((index + (Forward ? 1 : -1)) % count + count) % count;
  Select(FForm->Components(index));
}

void TFormDesigner::SelectParent() {
  Classes::TComponent* current = Selection();
  if (!current) return;
  Classes::TComponent* parent = current->GetParentComponent();
  // From a component directly on the form this goes to the form, which is an empty selection.
  Select(parent && parent != FForm.get() ? parent : nullptr);
}

// Leaves out whatever lies inside another selected component. Moving a panel already carries its
// button along, so the button would move twice; deleting the panel frees the button, so it would
// be deleted twice.
std::vector<Classes::TComponent*> TFormDesigner::TopSelection() const {
  std::vector<Classes::TComponent*> top;
  for (Classes::TComponent* c : FSelection) {
    bool below = false;
    for (Classes::TComponent* p = c->GetParentComponent(); p && !below; p = p->GetParentComponent())
      below = IsSelected(p);
    if (!below) top.push_back(c);
  }
  return top;
}

// Speaks for the first selected component only. A control's bounds are relative to its parent, an
// icon's to the form; with nothing selected they are the form's own.
Windows::TRect TFormDesigner::SelectionBounds() const {
  Classes::TComponent* first = Selection();
  if (auto* control = dynamic_cast<Controls::TControl*>(first)) return control->BoundsRect();
  if (TComponentIcon* icon = IconOf(first)) return icon->BoundsRect();
  return FForm->BoundsRect();
}

// Records no undo step, since a handle calls this at each mouse move and calls Modify itself on
// release. An icon takes only the place from Rect, and without a selection nothing happens.
void TFormDesigner::SetSelectionBounds(const Windows::TRect& Rect) {
  Classes::TComponent* first = Selection();
  if (auto* control = dynamic_cast<Controls::TControl*>(first))
    control->SetBounds(Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
  else if (TComponentIcon* icon = IconOf(first))
    icon->SetBounds(Rect.Left, Rect.Top, IconSize, IconSize);
  else
    return;
  UpdateHandles();
}

// Neither snaps nor records a step; KeyOnForm calls Modify afterwards.
void TFormDesigner::MoveSelection(int DX, int DY) {
  for (Classes::TComponent* c : TopSelection()) {
    if (auto* control = dynamic_cast<Controls::TControl*>(c))
      control->SetBounds(control->Left() + DX, control->Top() + DY, control->Width(), control->Height());
    else if (TComponentIcon* icon = IconOf(c))
      icon->SetBounds(icon->Left() + DX, icon->Top() + DY, IconSize, IconSize);
  }
  UpdateHandles();
}

// Icons are passed over, as their size is fixed, and a control does not shrink below 1 by 1.
void TFormDesigner::ResizeSelection(int DW, int DH) {
  for (Classes::TComponent* c : TopSelection())
    if (auto* control = dynamic_cast<Controls::TControl*>(c))
      control->SetBounds(control->Left(), control->Top(), std::max(control->Width() + DW, 1),
                         std::max(control->Height() + DH, 1));
  UpdateHandles();
}

void TFormDesigner::AlignSelection(TAlignKind Kind) {
  if (FSelection.size() < 2 || !FlushEdits()) return;
  auto boundsOf = [&](Classes::TComponent* c) {
    if (auto* control = dynamic_cast<Controls::TControl*>(c)) return control->BoundsRect();
    if (TComponentIcon* icon = IconOf(c)) return icon->BoundsRect();
    return Windows::TRect{};
  };
  // The first selected component stays where it is and the others line up with it. Places are
  // relative to the parent, so they compare only within one container, which ToggleSelected sees
  // to.
  Windows::TRect ref = boundsOf(FSelection.front());
  for (std::size_t i = 1; i < FSelection.size(); ++i) {
    Windows::TRect r = boundsOf(FSelection[i]);
    int x = r.Left, y = r.Top;
    switch (Kind) {
      case akLefts: x = ref.Left; break;
      // With the reference at left 100 and width 80, a control of width 50 goes to 100 + (80 - 50)
      // / 2 = 115.
      case akCentresH: x = ref.Left + (ref.Width() - r.Width()) / 2; break;
      case akRights: x = ref.Right - r.Width(); break;
      case akTops: y = ref.Top; break;
      case akCentresV: y = ref.Top + (ref.Height() - r.Height()) / 2; break;
      case akBottoms: y = ref.Bottom - r.Height(); break;
    }
    if (auto* control = dynamic_cast<Controls::TControl*>(FSelection[i]))
      control->SetBounds(x, y, r.Width(), r.Height());
    else if (TComponentIcon* icon = IconOf(FSelection[i]))
      icon->SetBounds(x, y, IconSize, IconSize);
  }
  UpdateHandles();
  Modify();
}

void TFormDesigner::SizeSelection(TSizeKind Kind) {
  auto* ref = dynamic_cast<Controls::TControl*>(Selection());
  // The first selected has to be a control to give a size; icons among the others are skipped.
  if (!ref || FSelection.size() < 2 || !FlushEdits()) return;
  for (std::size_t i = 1; i < FSelection.size(); ++i)
    if (auto* control = dynamic_cast<Controls::TControl*>(FSelection[i]))
      control->SetBounds(control->Left(), control->Top(), Kind == szHeights ? control->Width() : ref->Width(),
                         Kind == szWidths ? control->Height() : ref->Height());
  UpdateHandles();
  Modify();
}

// A single control gets the eight handles; of several, each control gets four grey corner marks
// that cannot be dragged. An icon shows its selection by its own frame. To be called again
// whenever a selected control moves, since the handles do not follow it by themselves.
void TFormDesigner::UpdateHandles() {
  if (!FForm || FHandles.empty()) return;
  auto* single = FSelection.size() == 1 ? dynamic_cast<Controls::TControl*>(FSelection.front()) : nullptr;
  // A page has the place its page control gives it: nothing to drag.
  if (dynamic_cast<ComCtrls::TTabSheet*>(single)) single = nullptr;
  for (TGrabHandle* h : FHandles) h->SetVisible(single != nullptr);
  std::vector<Controls::TControl*> marked;
  if (FSelection.size() > 1)
    for (Classes::TComponent* c : FSelection)
      if (auto* control = dynamic_cast<Controls::TControl*>(c)) marked.push_back(control);
  // Marks are added as needed and then kept: three controls need 12, and a later selection of two
  // uses 8 and hides the rest. The remainder by 4, doubled, gives positions 0, 2, 4 and 6, the
  // corners in the order of the table below.
  while (FMarks.size() < marked.size() * 4) {
    auto* mark = new TGrabHandle(*this, static_cast<int>(FMarks.size() % 4) * 2);  // owned by the designer
    mark->SetMarking(true);
    mark->SetVisible(false);
    mark->SetParent(FForm.get());
    FMarks.push_back(mark);
  }
  for (std::size_t i = 0; i < FMarks.size(); ++i) {
    if (i / 4 >= marked.size()) {
      FMarks[i]->SetVisible(false);
      continue;
    }
    // The marks lie on the form, so the place of a control inside a panel is first turned into
    // form coordinates.
    Windows::TRect b = FormRectOf(*marked[i / 4]);
    const Windows::TPoint corners[4] = {{b.Left, b.Top}, {b.Right, b.Top}, {b.Right, b.Bottom}, {b.Left, b.Bottom}};
    Windows::TPoint at = corners[i % 4];
    FMarks[i]->SetBounds(at.X - HandleSize / 2, at.Y - HandleSize / 2, HandleSize, HandleSize);
    FMarks[i]->SetVisible(true);
    FMarks[i]->QtSide().Widget()->raise();
  }
  if (!single) return;
  Windows::TRect b = FormRectOf(*single);
  int midX = (b.Left + b.Right) / 2, midY = (b.Top + b.Bottom) / 2;
  const Windows::TPoint centres[8] = {{b.Left, b.Top},      {midX, b.Top},        {b.Right, b.Top},
                                      {b.Right, midY},      {b.Right, b.Bottom},  {midX, b.Bottom},
                                      {b.Left, b.Bottom},   {b.Left, midY}};
  for (int i = 0; i < 8; ++i) {
    FHandles[i]->SetBounds(centres[i].X - HandleSize / 2, centres[i].Y - HandleSize / 2, HandleSize, HandleSize);
    FHandles[i]->QtSide().Widget()->raise();
  }
}

void TFormDesigner::DeleteSelection() {
  if (!FlushEdits()) return;
  std::vector<Classes::TComponent*> victims = TopSelection();
  if (victims.empty()) return;
  // Read now, while the first victim still exists. The parent is not deleted itself, since
  // TopSelection returns only components without a selected one above them.
  Classes::TComponent* parent = victims.front()->GetParentComponent();
  FSelection.clear();
  FInspectedComponent.clear();
  // Each goes with what it holds; Notification forgets their icons and events.
  for (Classes::TComponent* victim : victims) delete victim;
  Select(parent && parent != FForm.get() && parent->Owner() == FForm.get() ? parent : nullptr);
  Modify();
}

// A null component means the form. An invalid or taken name throws before anything changes.
// Handlers stay attached, as FEvents goes by the component's pointer and not by its name.
void TFormDesigner::Rename(Classes::TComponent* AComponent, const std::string& NewName) {
  Classes::TComponent* target = AComponent ? AComponent : FForm.get();
  if (!PropText::IsValidIdent(NewName))
    throw SysUtils::Exception(SysUtils::Format("'%s' is not a valid component name", {NewName}));
  std::string old = target->Name();
  if (old == NewName) return;
  // Finding the component itself is no clash, so a change of case alone, button1 to Button1, is
  // allowed.
  Classes::TComponent* other = FForm->FindComponent(NewName);
  if ((other && other != target) || (target != FForm.get() && SysUtils::SameText(FForm->Name(), NewName)))
    throw SysUtils::Exception(SysUtils::Format("A component named %s already exists", {NewName}));
  target->SetName(NewName);
  // A caption or text that showed the old name shows the new one, as the classic designers do.
  for (const char* shown : {"Caption", "Text"}) {
    const TypInfo::TPropInfo* prop = target->ClassInfo().FindProperty(shown);
    if (prop && prop->Kind == TypInfo::tkString && prop->GetStr && prop->SetStr && prop->GetStr(*target) == old) {
      prop->SetStr(*target, NewName);
      break;
    }
  }
  if (TComponentIcon* icon = IconOf(target)) icon->SetHint(NewName + ": " + target->ClassName());
  Modify();
}

void TFormDesigner::RenameSelection(const std::string& NewName) { Rename(Selection(), NewName); }

// Gives a menu item still called N and a number a name made from its caption: "&Open..." becomes
// Open1. Characters other than ASCII letters, digits and underscores are dropped, and if none is
// left the item keeps its name. A name chosen by the user does not fit the pattern and stays.
void TFormDesigner::NameAfterCaption(Classes::TComponent* AComponent) {
  auto* item = dynamic_cast<Menus::TMenuItem*>(AComponent);
  if (!item || item->IsLine() || item->Caption().empty()) return;
  const std::string& name = item->Name();
  bool placeName = name.size() > 1 && name[0] == 'N' &&
                   std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!placeName) return;
  std::string base;
  for (char c : item->Caption())
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') base += c;
  if (base.empty()) return;
  // An identifier cannot begin with a digit: "3D View" gives N3DView and then N3DView1.
  if (base[0] >= '0' && base[0] <= '9') base = "N" + base;
  for (int n = 1;; ++n) {
    std::string candidate = base + std::to_string(n);
    if (!FForm->FindComponent(candidate) && !SysUtils::SameText(candidate, FForm->Name())) {
      Rename(item, candidate);
      return;
    }
  }
}

// Takes in a component made outside PlaceIn and NewPage. It neither selects it nor records a step;
// that is left to the caller.
void TFormDesigner::Added(Classes::TComponent* AComponent) {
  Watch(AComponent);
  RaiseParts();
}

Classes::TComponent* TFormDesigner::NewPage() {
  if (!FlushEdits()) return nullptr;
  auto* pages = dynamic_cast<ComCtrls::TPageControl*>(Selection());
  // With a page selected, the new page goes into the page control that holds it.
  if (auto* page = dynamic_cast<ComCtrls::TTabSheet*>(Selection()); page && !pages) pages = page->PageControl();
  if (!pages) throw SysUtils::Exception("Select a page control for its new page");
  auto* page = new ComCtrls::TTabSheet(FForm.get());  // owned by the form
  // The name is set before the caption, which copies it, and before Watch.
  page->SetName(UniqueName(ComCtrls::TTabSheet::StaticClassInfo()));
  page->SetCaption(page->Name());
  page->SetPageControl(pages);
  pages->SetActivePage(page);
  Watch(page);
  RaiseParts();
  FSelection = {page};
  SelectionDone();
  Modify();
  return page;
}

// Runs for each watched component that is freed, also when its parent takes it along, and removes
// the pointers the designer holds to it.
void TFormDesigner::Notification(Classes::TComponent* AComponent, Classes::TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != Classes::opRemove) return;
  // Listeners let go first, before the designer's own lists change.
  TargetsGoing();
  std::erase(FSelection, AComponent);
  for (auto it = FEvents.begin(); it != FEvents.end();)
    it = it->first.first == AComponent ? FEvents.erase(it) : std::next(it);
  if (SysUtils::SameText(AComponent->Name(), FInspectedComponent)) FInspectedComponent.clear();
  auto icon = std::find_if(FIcons.begin(), FIcons.end(), [&](TComponentIcon* i) { return i->Component() == AComponent; });
  if (icon != FIcons.end()) {
    TComponentIcon* gone = *icon;
    // Taken out of the list before it is deleted, because deleting the icon calls this method
    // again.
    FIcons.erase(icon);
    delete gone;
  }
}

// ---- Collection items in the inspector

Classes::TCollection* TFormDesigner::CollectionOf(Classes::TComponent& AComponent, const std::string& Property) {
  // Null when the property does not exist, is no object, cannot be read or holds something other
  // than a collection.
  const TypInfo::TPropInfo* prop = AComponent.ClassInfo().FindProperty(Property);
  if (!prop || prop->Kind != TypInfo::tkClass || !prop->GetObj) return nullptr;
  return dynamic_cast<Classes::TCollection*>(prop->GetObj(AComponent));
}

// The item is remembered by component name, property and index rather than by pointer, so deleting
// it leaves nothing dangling. InspectedItem looks it up anew each time.
void TFormDesigner::InspectItem(Classes::TComponent* AComponent, const std::string& Property, int Index) {
  if (!FlushEdits()) return;
  FSelection.clear();
  if (AComponent && AComponent != FForm.get()) FSelection.push_back(AComponent);
  FInspectedComponent = AComponent ? AComponent->Name() : std::string();
  FInspectedProperty = Property;
  FInspectedIndex = Index;
  SelectionDone();
}

Classes::TPersistent* TFormDesigner::InspectedItem() const {
  if (FInspectedComponent.empty() || !FForm) return nullptr;
  Classes::TComponent* c = FForm->FindComponent(FInspectedComponent);
  Classes::TCollection* items = c ? CollectionOf(*c, FInspectedProperty) : nullptr;
  // An index can outlive its item: after the last of three items is deleted, index 2 is out of
  // range and the answer is null.
  if (!items || FInspectedIndex < 0 || FInspectedIndex >= items->Count()) return nullptr;
  return items->Items(FInspectedIndex);
}

std::string TFormDesigner::InspectedItemName() const {
  if (!InspectedItem()) return {};
  // Gives a text such as ListView1.Columns[2].
  return FInspectedComponent + "." + FInspectedProperty + "[" + std::to_string(FInspectedIndex) + "]";
}

// ---- Events

std::string TFormDesigner::EventHandler(Classes::TComponent* AComponent, const std::string& Event) const {
  auto it = FEvents.find({AComponent, Event});
  return it == FEvents.end() ? std::string() : it->second;
}

// Stores only a name; no method is attached to the live component, so nothing runs at design time.
// An empty name removes the entry, and an invalid one throws before anything changes.
void TFormDesigner::SetEventHandler(Classes::TComponent* AComponent, const std::string& Event, const std::string& Handler) {
  if (!Handler.empty() && !PropText::IsValidIdent(Handler))
    throw SysUtils::Exception(SysUtils::Format("'%s' is not a valid method name", {Handler}));
  if (Handler.empty())
    FEvents.erase({AComponent, Event});
  else
    FEvents[{AComponent, Event}] = Handler;
  Modify();
}

std::string TFormDesigner::DefaultHandlerName(Classes::TComponent* AComponent, const std::string& Event) const {
  std::string base = !AComponent || AComponent == FForm.get() ? std::string("Form") : AComponent->Name();
  // OnClick of Button1 gives Button1Click, and OnCreate of the form gives FormCreate.
  std::string event = Event.size() > 2 && SysUtils::SameText(Event.substr(0, 2), "On") ? Event.substr(2) : Event;
  return base + event;
}

// ---- Form files

namespace {

FormData::TFormObject CopyWithout(const FormData::TFormObject& Data, const TypInfo::TClassInfo* Class,
                                  const std::string& Path, TStrippedForm& Out) {
  FormData::TFormObject copy;
  copy.Flags = Data.Flags;
  copy.Position = Data.Position;
  copy.ClassName = Data.ClassName;
  copy.Name = Data.Name;
  for (const FormData::TFormProperty& p : Data.Properties) {
    const TypInfo::TPropInfo* prop = Class ? Class->FindProperty(p.Name) : nullptr;
    // Stored under the name as the class declares it, not as the file spells it, because
    // FormDataWithEvents looks handlers up by the declared name. With a null class nothing can be
    // told to be an event, and the properties stay in the data.
    if (prop && prop->Kind == TypInfo::tkMethod && p.Value.Type == FormData::vaIdent) {
      Out.Events.push_back({{Path, prop->Name}, p.Value.Bytes});
      continue;
    }
    copy.Properties.push_back(p);
  }
  for (const FormData::TFormObject& child : Data.Children)
    copy.Children.push_back(CopyWithout(child, Classes::GetClass(child.ClassName), child.Name, Out));
  return copy;
}

}  // namespace

TStrippedForm StripEvents(const FormData::TFormObject& Data, const TypInfo::TClassInfo& RootClass) {
  TStrippedForm out;
  // The root has an empty path and is given its class by the caller, since the class name in the
  // data, such as TForm1, is made from the form's own name.
  out.Data = CopyWithout(Data, &RootClass, "", out);
  return out;
}

// The one description of the form that saving, the undo states, copying and pasting all start
// from; whatever is left out here is lost to each of them.
FormData::TFormObject TFormDesigner::FormDataWithEvents() {
  FormData::TFormObject data = InCreationOrder(Classes::WriteComponentData(*FForm), *FForm);
  // The designer's handler names go after the properties that the writer stored, in the
  // order the class declares its events.
  std::function<FormData::TFormObject(const FormData::TFormObject&, Classes::TComponent*)> add =
      [&](const FormData::TFormObject& Object, Classes::TComponent* Component) {
        FormData::TFormObject copy = Object;
        if (Component) {
          for (const TypInfo::TPropInfo& prop : Component->ClassInfo().Properties) {
            if (prop.Kind != TypInfo::tkMethod) continue;
            std::string handler = EventHandler(Component, prop.Name);
            if (!handler.empty()) copy.Properties.push_back({prop.Name, FormData::IdentValue(handler)});
          }
        }
        copy.Children.clear();
        for (const FormData::TFormObject& child : Object.Children)
          copy.Children.push_back(add(child, FForm->FindComponent(child.Name)));
        return copy;
      };
  FormData::TFormObject result = add(data, FForm.get());
  // The form's class is named after it, as the classic designers write it: TForm1.
  result.ClassName = "T" + FForm->Name();
  // The design form is shown while it is designed; the file keeps the form's own Visible.
  FormData::TFormProperties properties;
  for (const FormData::TFormProperty& p : result.Properties)
    if (!SysUtils::SameText(p.Name, "Visible")) properties.push_back(p);
  // Written only when true, as Rebuild reads its absence as false.
  if (FFormVisible) properties.push_back({"Visible", FormData::BooleanValue(true)});
  result.Properties = properties;
  return result;
}

void TFormDesigner::SaveToFile(const std::string& FileName, bool AsText) {
  // A type of its own lets the caller tell a refused edit from a failed write.
  if (!FlushEdits()) throw EEditRefused("");
  FormData::TFormObject data = FormDataWithEvents();
  PendingFile::TPendingFile file(FileName);
  if (AsText)
    FormData::WriteText(data, file.Stream());
  else
    FormData::WriteResource(data, file.Stream());
  // The steps below are reached only when the file is complete. After an error the form keeps its
  // old file name and still counts as it did before.
  file.Commit();
  FFileName = FileName;
  FTextFormat = AsText;
  bool was = Modified();
  FSaved = FCurrent;
  if (was && OnModifiedChanged) OnModifiedChanged();
}

void TFormDesigner::LoadFromFile(const std::string& FileName) {
  if (FForm && !FlushEdits()) throw EEditRefused("");
  Classes::TFileStream input(FileName, Classes::fmOpenRead);
  std::string head(4, '\0');
  // A file of fewer than four bytes gives a shorter head. Reading then goes back to the start, as
  // ReadForm needs the whole file.
  head.resize(static_cast<std::size_t>(input.Read(head.data(), static_cast<std::int64_t>(head.size()))));
  input.SetPosition(0);
  bool text = FormData::DetectFormKind(head) == FormData::fkText;
  // A file that cannot be parsed throws here, before the present form is touched.
  FormData::TFormObject data = FormData::ReadForm(input);
  if (FForm)
    RebuildOrRestore(data, {});
  else
    SetFormData(data);
  // Reached only after the new form stands, so a failed load leaves the old file name and history
  // in place.
  FFileName = FileName;
  FTextFormat = text;
  StartHistory();
}

// ---- Cut, copy and paste

std::string TFormDesigner::CopySelection() {
  // An empty string means that the edit was refused or nothing is selected.
  if (!FlushEdits()) return {};
  FormData::TFormObject data = FormDataWithEvents();
  std::string text;
  for (Classes::TComponent* c : TopSelection()) {
    FormData::TFormObject found;
    // Written from the full form data, so the copy includes handler names and whatever the
    // component holds.
    if (FindByName(data, c->Name(), found)) text += FormText::Write(found);
  }
  return text;
}

// Works on data alone until the end: it parses the text, chooses free names, sorts the objects by
// destination and builds the data of the whole new form. An error before RebuildOrRestore
// therefore leaves the form untouched.
void TFormDesigner::Paste(const std::string& Text) {
  if (!FlushEdits()) return;
  std::size_t start = Text.find_first_not_of(" \t\r\n");
  auto startsWith = [&](std::string_view Word) {
    return start != std::string::npos && Text.size() >= start + Word.size() &&
           SysUtils::SameText(std::string_view(Text).substr(start, Word.size()), Word);
  };
  if (!startsWith("object") && !startsWith("inherited") && !startsWith("inline"))
    throw SysUtils::Exception("The clipboard holds no components");
  // The wrapper turns several objects standing one after another into children of a single one, so
  // one Read takes them all.
  FormData::TFormObject wrapped = FormText::Read("object Pasted: TPasted\r\n" + Text.substr(start) + "\r\nend\r\n");
  std::vector<FormData::TFormObject> pasted;
  for (const FormData::TFormObject& o : wrapped.Children) pasted.push_back(o);
  if (pasted.empty()) return;

  // Unique names, the pasted components' references to each other following them.
  std::set<std::string> taken{SysUtils::UpperCase(FForm->Name())};
  for (int i = 0; i < FForm->ComponentCount(); ++i) taken.insert(SysUtils::UpperCase(FForm->Components(i)->Name()));
  std::map<std::string, std::string> renames;
  std::vector<std::pair<std::string, std::string>> names;
  for (const FormData::TFormObject& o : pasted) CollectNames(o, names);
  std::vector<std::string> newNames;
  for (const auto& [name, className] : names) {
    const TypInfo::TClassInfo& cls = Classes::FindClass(className);
    std::string chosen = name;
    // A free name is kept. With Button1 and Button2 on the form, a pasted Button1 becomes Button3.
    if (chosen.empty() || taken.count(SysUtils::UpperCase(chosen))) {
      std::string base = cls.ClassName.size() > 1 ? cls.ClassName.substr(1) : cls.ClassName;
      for (int n = 1;; ++n)
        if (!taken.count(SysUtils::UpperCase(base + std::to_string(n)))) {
          chosen = base + std::to_string(n);
          break;
        }
    }
    // Names given out count as taken at once, so two pasted objects do not end up with the same
    // one.
    taken.insert(SysUtils::UpperCase(chosen));
    renames[SysUtils::UpperCase(name)] = chosen;
    newNames.push_back(chosen);
  }
  auto exists = [&](const std::string& Name) {
    return SysUtils::SameText(Name, FForm->Name()) || FForm->FindComponent(Name) != nullptr;
  };

  // Where they go: into the selected container, or beside the selected control.
  Classes::TComponent* target = Selection();
  Controls::TWinControl* container = FForm.get();
  if (auto* pages = dynamic_cast<ComCtrls::TPageControl*>(target); pages && pages->ActivePage())
    container = pages->ActivePage();
  else if (target && IsContainer(target))
    container = static_cast<Controls::TWinControl*>(target);
  else if (auto* control = dynamic_cast<Controls::TControl*>(target); control && control->Parent())
    container = control->Parent();
  std::vector<FormData::TFormObject> intoContainer, intoForm, intoPages;
  std::vector<std::string> selected;
  for (const FormData::TFormObject& o : pasted) {
    FormData::TFormObject renamed = Renamed(o, renames, exists);
    const TypInfo::TClassInfo& cls = Classes::FindClass(o.ClassName);
    // Tested before TControl, because a page is a control as well and would otherwise land in the
    // ordinary container.
    if (cls.InheritsFrom(ComCtrls::TTabSheet::StaticClassInfo())) {
      intoPages.push_back(renamed);
    } else if (cls.InheritsFrom(Controls::TControl::StaticClassInfo())) {
      intoContainer.push_back(renamed);
    } else if (cls.InheritsFrom(Menus::TMenuItem::StaticClassInfo())) {
      throw SysUtils::Exception(SysUtils::Format("A %s goes into a menu: paste it in the menu editor", {o.ClassName}));
    } else {
      intoForm.push_back(renamed);
    }
    selected.push_back(renamed.Name);
  }
  ComCtrls::TPageControl* pages = dynamic_cast<ComCtrls::TPageControl*>(target);
  if (auto* page = dynamic_cast<ComCtrls::TTabSheet*>(target); page && !pages) pages = page->PageControl();
  if (!intoPages.empty() && !pages) throw SysUtils::Exception("Pages go into a page control: select one first");

  FormData::TFormObject data = FormDataWithEvents();
  auto addTo = [&](const std::string& Parent, const std::vector<FormData::TFormObject>& Objects) {
    if (Objects.empty()) return;
    bool done = false;
    data = WithChildren(data, Parent, Objects, done);
  };
  addTo(container == FForm.get() ? FForm->Name() : container->Name(), intoContainer);
  addTo(FForm->Name(), intoForm);
  if (pages) addTo(pages->Name(), intoPages);
  // Destroys the components, so target, container and pages lead nowhere after it; that is why the
  // new selection is passed by name.
  RebuildOrRestore(data, selected);
  Modify();
}

// ---- The user's input on the form

Windows::TPoint TFormDesigner::FormPointOf(int GlobalX, int GlobalY) const {
  // Events come from different child widgets, each with coordinates of its own. Going through the
  // screen gives the mouse code one system, that of the form.
  return FForm->ScreenToClient({GlobalX, GlobalY});
}

void TFormDesigner::ReportError(const std::exception& E) {
  if (OnError) OnError(E.what());
}

void TFormDesigner::ShowBand(const Windows::TRect& Rect) {
  if (FBand.size() != 4) return;
  const Windows::TRect sides[4] = {Windows::Rect(Rect.Left, Rect.Top, Rect.Right, Rect.Top + 1),
                                   Windows::Rect(Rect.Left, Rect.Bottom - 1, Rect.Right, Rect.Bottom),
                                   Windows::Rect(Rect.Left, Rect.Top, Rect.Left + 1, Rect.Bottom),
                                   Windows::Rect(Rect.Right - 1, Rect.Top, Rect.Right, Rect.Bottom)};
  for (int i = 0; i < 4; ++i) {
    // A drag straight across has a height of 0; the least size of 1 keeps its lines visible.
    FBand[i]->SetBounds(sides[i].Left, sides[i].Top, std::max(sides[i].Width(), 1), std::max(sides[i].Height(), 1));
    FBand[i]->SetVisible(true);
    FBand[i]->QtSide().Widget()->raise();
  }
}

void TFormDesigner::HideBand() {
  for (Controls::TCustomControl* b : FBand) b->SetVisible(false);
}

// Takes whatever the band touches, not only what it encloses, and only direct children of
// Container, so the selected controls share one parent.
void TFormDesigner::SelectInBand(Controls::TWinControl* Container, const Windows::TRect& FormRect) {
  FSelection.clear();
  FInspectedComponent.clear();
  for (int i = 0; i < Container->ControlCount(); ++i) {
    Controls::TControl* c = Container->Controls(i);
    if (c->Owner() == FForm.get() && c->Visible() && Intersect(FormRectOf(*c), FormRect)) FSelection.push_back(c);
  }
  // Icons lie on the form whatever is below them, so only a band drawn on the form itself can
  // catch them.
  if (Container == FForm.get())
    for (TComponentIcon* icon : FIcons)
      if (Intersect(icon->BoundsRect(), FormRect)) FSelection.push_back(icon->Component());
  // None caught: the container itself.
  if (FSelection.empty() && Container != FForm.get()) FSelection.push_back(Container);
  SelectionDone();
}

void TFormDesigner::KeyOnForm(std::uint16_t Key, Controls::TShiftState Shift) {
  // The menu's shortcuts come first; only a key that none of them takes moves on to the selection.
  if (OnShortCut && OnShortCut(Key, Shift)) return;
  bool shift = Shift.Contains(Controls::ssShift), ctrl = Shift.Contains(Controls::ssCtrl);
  switch (Key) {
    case Windows::VK_DELETE:
      DeleteSelection();
      return;
    case Windows::VK_ESCAPE:
      SelectParent();
      return;
    case Windows::VK_TAB:
      SelectNext(!shift);
      return;
    default:
      break;
  }
  int dx = 0, dy = 0;
  // Ctrl widens the step from one pixel to one grid unit, and Shift turns moving into resizing:
  // Shift with the right arrow makes the selection one pixel wider.
  int step = ctrl ? FGridSize : 1;
  if (Key == Windows::VK_LEFT) dx = -step;
  if (Key == Windows::VK_RIGHT) dx = step;
  if (Key == Windows::VK_UP) dy = -step;
  if (Key == Windows::VK_DOWN) dy = step;
  if ((dx == 0 && dy == 0) || FSelection.empty() || !FlushEdits()) return;
  if (shift)
    ResizeSelection(dx, dy);
  else
    MoveSelection(dx, dy);
  Modify();
  if (OnSelectionMoved) OnSelectionMoved();
}

// Returns true to keep an event from its widget. A mouse gesture spans three events: the press
// sets FMouseMode and the start point, the moves show the band or shift the components, and the
// release ends it and records the change.
bool TFormDesigner::DesignEvent(QObject* Watched, void* RawEvent) {
  auto* event = static_cast<QEvent*>(RawEvent);
  if (!FForm) return false;
  QWidget* window = FForm->QtSide().Widget();
  // The designer's own handles take their mouse themselves.
  if (auto* widget = qobject_cast<QWidget*>(Watched)) {
    Controls::TWinControl* control = Controls::TWinControl::TQtSide::ControlOf(widget);
    // Icons are the exception among the designer's own parts: a click on one has to select its
    // component, so it goes through the code below.
    if (control && control->Owner() == this && !dynamic_cast<TComponentIcon*>(control)) return false;
  }
  switch (event->type()) {
    case QEvent::Close:
      // The design form closes with the designer, not on its own.
      if (Watched == window) {
        // Returning true is not enough: a close event starts out accepted, and Qt closes the
        // window unless it is ignored.
        event->ignore();
        return true;
      }
      return false;
    case QEvent::Paint:
      // The dot grid, below the controls.
      if (Watched == window && FShowGrid && FGridSize > 1) {
        QPainter painter(window);
        Windows::TPoint offset = FForm->ClientOffset();
        // Puts the origin at the client area, so the dots lie where Snap places the controls.
        painter.translate(offset.X, offset.Y);
        QRect area = static_cast<QPaintEvent*>(event)->rect().translated(-offset.X, -offset.Y);
        painter.setPen(Graphics::ColorToQColor(Graphics::clBlack));
        // Begins at the first grid line inside the area to be painted: with a top of 13 and a grid
        // of 8, (13 + 7) / 8 * 8 = 16.
        for (int y = std::max(0, (area.top() + FGridSize - 1) / FGridSize * FGridSize); y <= area.bottom(); y += FGridSize)
          for (int x = std::max(0, (area.left() + FGridSize - 1) / FGridSize * FGridSize); x <= area.right(); x += FGridSize)
            painter.drawPoint(x, y);
      }
      return false;
    case QEvent::ChildAdded:
      // A component's window that makes a new part of itself (a scroll bar) keeps the designer first.
      if (Watched != window) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType()) WatchWidget(child);
      }
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* e = static_cast<QMouseEvent*>(event);
      QPoint global = e->globalPosition().toPoint();
      Windows::TPoint at = FormPointOf(global.x(), global.y());
      window->activateWindow();
      window->setFocus(Qt::MouseFocusReason);
      // Ends a gesture whose release did not arrive.
      FMouseMode = mmNone;
      try {
        if (!FlushEdits()) return true;
        if (e->button() != Qt::LeftButton) return true;
        if (PlacingClass) {
          FMouseMode = mmPlace;
          FMouseStart = at;
          return true;
        }
        Classes::TComponent* hit = ComponentAt(at);
        if (auto* pages = dynamic_cast<ComCtrls::TPageControl*>(hit)) {
          // A click on a tab turns the page, as in the classic designers.
          Windows::TRect r = FormRectOf(*pages);
          ComCtrls::TTabSheet* page = pages->PageOfTab(pages->IndexOfTabAt(at.X - r.Left, at.Y - r.Top));
          if (page && page != pages->ActivePage()) {
            pages->SetActivePage(page);
            Modify();
          }
        }
        bool shift = e->modifiers() & Qt::ShiftModifier;
        bool ctrl = e->modifiers() & Qt::ControlModifier;
        if (event->type() == QEvent::MouseButtonDblClick) {
          // The editor's window opens once the mouse is done with the form: a window shown
          // under the pointer while the form holds the mouse may stay unpainted.
          std::string name = hit ? hit->Name() : std::string();
          // With the filter as its context, the timer is dropped if the designer is destroyed
          // before it fires.
          QTimer::singleShot(0, FFilter.get(), [this, name] {
            // The component may be gone by the time the timer fires, so it is looked up by name;
            // an empty name stands for the form.
            Classes::TComponent* target = name.empty() ? FForm.get() : FForm->FindComponent(name);
            if (target && OnEditComponent) OnEditComponent(target);
          });
          return true;
        }
        if (shift && hit) {
          ToggleSelected(hit);
          return true;
        }
        // The form's empty part, a page's or another container's with Ctrl: a rubber band.
        bool page = dynamic_cast<ComCtrls::TTabSheet*>(hit) != nullptr;
        if (!hit || page || (ctrl && IsContainer(hit))) {
          if (page && !IsSelected(hit)) Select(hit);
          // The cast holds because only a page or a class that IsContainer names gets here, and
          // those are all windowed controls.
          FBandContainer = hit ? static_cast<Controls::TWinControl*>(hit) : FForm.get();
          FMouseMode = mmBand;
          FMouseStart = at;
          return true;
        }
        // A press on one of several selected components keeps them all, so the group can be
        // dragged.
        if (!IsSelected(hit)) Select(hit);
        FMouseMode = mmMove;
        FMouseStart = at;
        // The bounds at the press are the base for each later move. TopSelection leaves out
        // components that travel with a selected parent.
        FStartBounds.clear();
        for (Classes::TComponent* c : TopSelection()) {
          if (auto* control = dynamic_cast<Controls::TControl*>(c))
            FStartBounds.push_back({c, control->BoundsRect()});
          else if (TComponentIcon* icon = IconOf(c))
            FStartBounds.push_back({c, icon->BoundsRect()});
        }
        FMoved = false;
      } catch (const std::exception& error) {
        // Exceptions must not pass through Qt's event loop, so the error is reported here and the
        // gesture given up.
        FMouseMode = mmNone;
        ReportError(error);
      }
      return true;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (FMouseMode != mmNone && (e->buttons() & Qt::LeftButton)) {
        QPoint global = e->globalPosition().toPoint();
        Windows::TPoint at = FormPointOf(global.x(), global.y());
        int dx = at.X - FMouseStart.X, dy = at.Y - FMouseStart.Y;
        if (FMouseMode == mmPlace || FMouseMode == mmBand) {
          // Shorter movements count as a click, and the release applies the same limit of 4
          // pixels.
          if (std::abs(dx) >= 4 || std::abs(dy) >= 4) ShowBand(Normalized(FMouseStart, at));
          return true;
        }
        // Small tremors of the hand do not shift anything. Once the drag has begun, short
        // distances count too, so a component can be brought back to its start.
        if (!FMoved && std::abs(dx) < 3 && std::abs(dy) < 3) return true;
        FMoved = true;
        if (FStartBounds.empty()) return true;
        // The leading one lands on the grid; the others keep their distance to it.
        const Windows::TRect& lead = FStartBounds.front().second;
        // With the leading control at 10, a drag of 9 and a grid of 8, Snap(19) = 16 makes dx 6;
        // another control at 50 then goes to 56.
        dx = Snap(lead.Left + dx) - lead.Left;
        dy = Snap(lead.Top + dy) - lead.Top;
        for (const auto& [c, r] : FStartBounds) {
          if (auto* control = dynamic_cast<Controls::TControl*>(c))
            control->SetBounds(r.Left + dx, r.Top + dy, r.Width(), r.Height());
          else if (TComponentIcon* icon = IconOf(c))
            icon->SetBounds(r.Left + dx, r.Top + dy, IconSize, IconSize);
        }
        UpdateHandles();
      }
      // Outside a gesture, moves over the form's own window pass through, while components do not
      // see the mouse at all.
      return Watched != window || FMouseMode != mmNone;
    }
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(event);
      QPoint global = e->globalPosition().toPoint();
      Windows::TPoint at = FormPointOf(global.x(), global.y());
      TMouseMode mode = FMouseMode;
      // Reset before the work below, so that an error there cannot leave the gesture running.
      FMouseMode = mmNone;
      HideBand();
      try {
        if (mode == mmPlace && PlacingClass) {
          const TypInfo::TClassInfo* placing = PlacingClass;
          // One press on the palette places one component: the class is cleared even if Place
          // throws, and OnPlaced is called on both ways out.
          PlacingClass = nullptr;
          Windows::TRect r = Normalized(FMouseStart, at);
          // A drag shorter than 4 pixels both ways is a click; the empty rectangle makes PlaceIn
          // use the control's own size.
          if (r.Width() < 4 && r.Height() < 4) r = Windows::Bounds(FMouseStart.X, FMouseStart.Y, 0, 0);
          Classes::TComponent* placed = nullptr;
          try {
            placed = Place(*placing, r);
          } catch (...) {
            if (OnPlaced) OnPlaced(nullptr);
            throw;
          }
          if (OnPlaced) OnPlaced(placed);
        } else if (mode == mmBand) {
          Windows::TRect r = Normalized(FMouseStart, at);
          // A mere click on the empty part of a container selects the container, and one on the
          // form clears the selection.
          if (r.Width() < 4 && r.Height() < 4)
            Select(FBandContainer == FForm.get() ? nullptr : FBandContainer);
          else
            SelectInBand(FBandContainer, r);
        } else if (mode == mmMove && FMoved) {
          // The whole drag is one undo step; the moves themselves recorded nothing.
          Modify();
          if (OnSelectionMoved) OnSelectionMoved();
        }
      } catch (const std::exception& error) {
        ReportError(error);
      }
      return true;
    }
    case QEvent::Wheel:
    case QEvent::ContextMenu:
      // A component's own scrolling and menus wait for the run time.
      return Watched != window;
    case QEvent::KeyPress: {
      auto* e = static_cast<QKeyEvent*>(event);
      Controls::TShiftState shift = Controls::ShiftStateOf(e->modifiers());
      // Qt reports Shift+Tab as a key of its own, so Shift is put in for KeyOnForm, which goes
      // backward by it.
      if (e->key() == Qt::Key_Backtab) shift.Include(Controls::ssShift);
      std::uint16_t key = Controls::VirtualKeyOf(e->key());
      try {
        if (key) KeyOnForm(key, shift);
      } catch (const std::exception& error) {
        ReportError(error);
      }
      // Kept back even when no command took the key, so that nothing is typed into a component
      // while it is designed.
      return true;
    }
    case QEvent::KeyRelease:
      return true;
    default:
      return false;
  }
}

}  // namespace FormDesigner
