/*
 * Lets the user edit a live form: an event filter takes mouse and keyboard input before the form's
 * widgets do, and turns it into selecting, moving, placing, renaming and deleting components. Grab
 * handles and icons are extra controls that the designer owns and parents to the form. A null
 * FSelection stands for the form itself. Event handler names are kept apart in FEvents, taken out
 * of the data on loading and merged back on saving. AttachForm is the one way a new form comes in,
 * and it must run before file name, root class and events are set.
 */
#include "FormDesigner.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>

#include "ControlsQt.h"
#include "Buttons.h"
#include "ExtCtrls.h"
#include "FormsQt.h"
#include "PendingFile.h"
#include "PropText.h"
#include "SysUtils.h"

namespace FormDesigner {

namespace {

// Handles are centred on the selection's outline, so 3 of the 6 pixels lie on either side of it.
constexpr int HandleSize = 6;
constexpr int IconSize = 28;

// Every event of the form's window and of its components' windows passes the designer first.
class TDesignFilter : public QObject {
public:
  // Holds a plain reference; the designer owns the filter through FFilter, so the reference stays
  // valid for the filter's life.
  explicit TDesignFilter(TFormDesigner& Designer) : FDesigner(Designer) {}
  bool eventFilter(QObject* Watched, QEvent* Event) override { return FDesigner.DesignEvent(Watched, Event); }

private:
  TFormDesigner& FDesigner;
};

// A drag may run in any direction: from (50, 40) to (10, 20) gives left 10, top 20, right 50,
// bottom 40.
Windows::TRect Normalized(Windows::TPoint A, Windows::TPoint B) {
  return Windows::Rect(std::min(A.X, B.X), std::min(A.Y, B.Y), std::max(A.X, B.X), std::max(A.Y, B.Y));
}

// The right and bottom edges are outside, so two controls that touch don't both claim the shared
// line. A rectangle from 0 to 10 contains 9 but not 10.
bool Contains(const Windows::TRect& R, Windows::TPoint P) {
  return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom;
}

}  // namespace

// ---- Grab handles and icons

TGrabHandle::TGrabHandle(TFormDesigner& Designer, int Position)
    : TCustomControl(&Designer), FDesigner(Designer), FPosition(Position) {
  FColor = Graphics::clBlack;
  FParentColor = false;
  // Positions run clockwise from the top left corner: 0 is top left, 1 top, 2 top right, 3 right,
  // and so on to 7, left. MouseMove and UpdateHandles rely on the same numbering.
  static constexpr Controls::TCursor cursors[] = {Controls::crSizeNWSE, Controls::crSizeNS, Controls::crSizeNESW,
                                                  Controls::crSizeWE,   Controls::crSizeNWSE, Controls::crSizeNS,
                                                  Controls::crSizeNESW, Controls::crSizeWE};
  SetCursor(cursors[Position]);
  SetBounds(0, 0, HandleSize, HandleSize);
}

void TGrabHandle::Paint() {
  Canvas()->Brush()->SetColor(Graphics::clBlack);
  Canvas()->FillRect(ClientRect());
}

void TGrabHandle::MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != Controls::mbLeft) return;
  FDragging = true;
  // Kept in screen coordinates because the handle itself moves during the drag, which would shift
  // its client coordinates under the pointer.
  FStart = ClientToScreen({X, Y});
  FStartBounds = FDesigner.SelectionBounds();
}

void TGrabHandle::MouseMove(Controls::TShiftState Shift, int X, int Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  if (!FDragging) return;
  Windows::TPoint now = ClientToScreen({X, Y});
  int dx = now.X - FStart.X, dy = now.Y - FStart.Y;
  // Each move starts again from the bounds at the press, so limited steps don't add up. An edge
  // stops one pixel short of its opposite: with left 20, right 100 and dx 90 at position 0, left
  // becomes min(110, 99), which is 99.
  Windows::TRect r = FStartBounds;
  if (FPosition == 0 || FPosition == 6 || FPosition == 7) r.Left = std::min(r.Left + dx, r.Right - 1);
  if (FPosition == 2 || FPosition == 3 || FPosition == 4) r.Right = std::max(r.Right + dx, r.Left + 1);
  if (FPosition == 0 || FPosition == 1 || FPosition == 2) r.Top = std::min(r.Top + dy, r.Bottom - 1);
  if (FPosition == 4 || FPosition == 5 || FPosition == 6) r.Bottom = std::max(r.Bottom + dy, r.Top + 1);
  if (r == FDesigner.SelectionBounds()) return;
  FDesigner.SetSelectionBounds(r);
}

void TGrabHandle::MouseUp(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  if (!FDragging) return;
  FDragging = false;
  // A whole drag counts as one change, and a drag that ends where it began counts as none.
  if (FDesigner.SelectionBounds() != FStartBounds) {
    FDesigner.SetModified(true);
    if (FDesigner.OnSelectionMoved) FDesigner.OnSelectionMoved();
  }
}

TComponentIcon::TComponentIcon(TFormDesigner& Designer, Classes::TComponent* AComponent, const Graphics::TBitmap* Glyph)
    : TCustomControl(&Designer), FComponent(AComponent), FGlyph(std::make_unique<Graphics::TBitmap>()) {
  FColor = Graphics::clBtnFace;
  FParentColor = false;
  // The glyph is copied, so the icon doesn't depend on the caller's bitmap. Without one the copy
  // stays empty and Paint draws just the raised button face.
  if (Glyph) FGlyph->Assign(Glyph);
  SetHint(AComponent->Name());
  // Where the form file put it; (0, 0) leaves the place to the designer's layout.
  auto info = static_cast<std::uint32_t>(AComponent->DesignInfo());
  SetBounds(static_cast<std::int32_t>(info & 0xFFFFu), static_cast<std::int32_t>(info >> 16), IconSize, IconSize);
}

// Every move of the icon is stored in the component's DesignInfo, from which the form file gets
// it. Each half holds 0 to 65535, so a left of -5 is stored as 0.
void TComponentIcon::SetBounds(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth, std::int32_t AHeight) {
  TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  auto word = [](std::int32_t v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 0xFFFF)); };
  FComponent->SetDesignInfo(static_cast<std::int32_t>(word(Top()) << 16 | word(Left())));
}

void TComponentIcon::SetSelected(bool Value) {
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
    // A second frame, one pixel further in, makes the highlight two pixels thick.
    canvas.FrameRect(Windows::Rect(1, 1, client.Right - 1, client.Bottom - 1));
  }
}

// ---- The designer

TFormDesigner::TFormDesigner() : TComponent(nullptr), FFilter(std::make_unique<TDesignFilter>(*this)) {}

TFormDesigner::~TFormDesigner() {
  // The handles and icons lie on the form, which would free them as its children.
  DropParts();
  FForm.reset();
}

void TFormDesigner::DropParts() {
  // Out of the lists first: each one freed tells Notification, which looks through them.
  std::vector<TGrabHandle*> handles;
  std::vector<TComponentIcon*> icons;
  handles.swap(FHandles);
  icons.swap(FIcons);
  for (TGrabHandle* h : handles) delete h;
  for (TComponentIcon* i : icons) delete i;
}

// The callback runs when the flag really changes. Code that alters the file name without changing
// the flag has to renew its caption by itself.
void TFormDesigner::SetModified(bool Value) {
  if (Value == FModified) return;
  FModified = Value;
  if (OnModifiedChanged) OnModifiedChanged();
}

// This is the Visible value meant for the form file, kept apart from whether the design form is on
// the screen.
void TFormDesigner::SetFormVisible(bool Value) {
  if (Value == FFormVisible) return;
  FFormVisible = Value;
  SetModified(true);
}

// Replaces the form and everything that hangs on the old one. The designer's own controls go
// first, while the old form they lie on still exists; the move into FForm then destroys that form.
void TFormDesigner::AttachForm(std::unique_ptr<Forms::TForm> Form) {
  DropParts();
  FSelection = nullptr;
  // The keys are component pointers of the old form and would dangle once it is gone.
  FEvents.clear();
  FMouseMode = mmNone;
  PlacingClass = nullptr;
  // Must be read before FForm is replaced, so that the new form appears if the old one was
  // showing.
  bool wasVisible = FForm && FForm->Visible();
  FForm = std::move(Form);
  QWidget* window = FForm->QtSide().Widget();
  window->installEventFilter(FFilter.get());
  // The drawing surface may be missing or may be the window itself; it needs its own filter when
  // it is a separate widget.
  if (QWidget* surface = FForm->QtSide().Surface(); surface && surface != window) surface->installEventFilter(FFilter.get());
  for (int i = 0; i < FForm->ComponentCount(); ++i) Watch(FForm->Components(i));
  // UpdateHandles indexes the list from 0 to 7, so all eight have to exist before a control can be
  // selected.
  for (int i = 0; i < 8; ++i) {
    auto* handle = new TGrabHandle(*this, i);  // owned by the designer, never stored with the form
    handle->SetVisible(false);
    handle->SetParent(FForm.get());
    FHandles.push_back(handle);
  }
  LayoutIcons();
  if (wasVisible) FForm->Show();
  // Comes last, when handles and icons are in place. The callers set the file name and root class
  // after this returns.
  if (OnSelectionChanged) OnSelectionChanged();
}

void TFormDesigner::NewForm() {
  auto form = std::make_unique<Forms::TForm>(nullptr);
  // Design state is set before the form gets its name, caption and bounds, so it is already in
  // force for these.
  form->SetDesigning(true);
  form->SetName("Form1");
  form->SetCaption("Form1");
  // The new form takes the old one's place on the screen but the standard size: an old form at
  // (350, 200) gives a new one there, 560 by 400. The first form goes to (300, 130).
  Windows::TRect old = FForm ? FForm->BoundsRect() : Windows::Bounds(300, 130, 560, 400);
  form->SetBounds(old.Left, old.Top, 560, 400);
  AttachForm(std::move(form));
  FFileName.clear();
  FRootClassName = "TForm";
  // Assigned directly, since SetFormVisible would mark the form as modified. The name is cleared
  // before SetModified, whose callback may read it.
  FFormVisible = false;
  SetModified(false);
}

// Asks to be told of the component's end, then sorts it into one of three cases. A windowed
// control gets the event filter, and a component that is no control and has no parent gets an
// icon. A control without a window of its own needs neither, because its mouse events arrive at
// its parent's widget.
void TFormDesigner::Watch(Classes::TComponent* AComponent) {
  AComponent->FreeNotification(this);
  if (auto* control = dynamic_cast<Controls::TWinControl*>(AComponent)) {
    WatchWidget(control->QtSide().Widget());
  } else if (!dynamic_cast<Controls::TControl*>(AComponent) && !AComponent->HasParent()) {
    const Graphics::TBitmap* glyph = GlyphOf ? GlyphOf(AComponent->ClassInfo()) : nullptr;
    auto* icon = new TComponentIcon(*this, AComponent, glyph);  // owned by the designer
    icon->SetParent(FForm.get());
    FIcons.push_back(icon);
    WatchWidget(icon->QtSide().Widget());
  }
}

void TFormDesigner::WatchWidget(QObject* Widget) {
  if (!Widget) return;
  Widget->installEventFilter(FFilter.get());
  // The search covers all descendants, not just direct children, so the inner widgets of a
  // compound control are filtered as well. Parts added later are caught by ChildAdded in
  // DesignEvent.
  for (QObject* child : Widget->findChildren<QObject*>())
    if (child->isWidgetType()) child->installEventFilter(FFilter.get());
}

void TFormDesigner::LayoutIcons() {
  // Icons that the form file gave no place line up along the form's bottom.
  int x = 8;
  // With a client height of 400 the row lies at 364 and icons go to x 8, 44, 80. An icon already
  // placed at left 100 pushes the next one to 136.
  int y = std::max(8, FForm->ClientHeight() - IconSize - 8);
  for (TComponentIcon* icon : FIcons) {
    if (icon->Left() == 0 && icon->Top() == 0) icon->SetBounds(x, y, IconSize, IconSize);
    x = std::max(x, icon->Left() + IconSize + 8);
  }
}

TComponentIcon* TFormDesigner::IconOf(Classes::TComponent* AComponent) const {
  for (TComponentIcon* icon : FIcons)
    if (icon->Component() == AComponent) return icon;
  return nullptr;
}

// TButton gives Button1, then Button2. Numbers are tried from 1, so a gap left by a deleted
// component is used again. A class name of one letter keeps it, or nothing would be left.
std::string TFormDesigner::UniqueName(const TypInfo::TClassInfo& AClass) const {
  std::string base = AClass.ClassName;
  if (base.size() > 1 && (base[0] == 'T' || base[0] == 't')) base.erase(0, 1);
  for (int n = 1;; ++n) {
    std::string name = base + std::to_string(n);
    // FindComponent looks among the components the form owns, so the form's own name has to be
    // compared separately.
    if (!FForm->FindComponent(name) && !SysUtils::SameText(name, FForm->Name())) return name;
  }
}

Classes::TComponent* TFormDesigner::Place(const TypInfo::TClassInfo& AClass, const Windows::TRect& Rect) {
  if (!AClass.Create) throw SysUtils::Exception("Class " + AClass.ClassName + " is not a component class");
  // Owned by the form, and so in design state from its constructor on.
  std::unique_ptr<Classes::TComponent> component(AClass.Create(FForm.get()));
  component->SetName(UniqueName(AClass));
  if (auto* control = dynamic_cast<Controls::TControl*>(component.get())) {
    // A plain click arrives with width and height 0 and leaves the control its own default size;
    // 100 by 60 serves a control that has none. Each direction is decided alone.
    int width = Rect.Width() > 0 ? Rect.Width() : (control->Width() > 0 ? control->Width() : 100);
    int height = Rect.Height() > 0 ? Rect.Height() : (control->Height() > 0 ? control->Height() : 60);
    control->SetBounds(Rect.Left, Rect.Top, width, height);
    control->SetParent(FForm.get());
    // The designer's handles and icons come after the form's own controls in the tab order.
    if (auto* windowed = dynamic_cast<Controls::TWinControl*>(control)) {
      // Counts the other windowed controls that the form owns. With two edits present the new
      // control gets order 2, ahead of the eight handles, which the designer owns.
      int own = 0;
      for (int i = 0; i < FForm->ControlCount(); ++i)
        if (FForm->Controls(i) != control && FForm->Controls(i)->Owner() == FForm.get() &&
            dynamic_cast<Controls::TWinControl*>(FForm->Controls(i)))
          ++own;
      windowed->SetTabOrder(own);
    }
  }
  // The form already owns the component, so giving up the pointer leaves exactly one owner.
  Classes::TComponent* placed = component.release();
  Watch(placed);
  // Watch has made the icon from the component's DesignInfo; this moves it to where the user
  // clicked, and so stores the new place.
  if (TComponentIcon* icon = IconOf(placed)) icon->SetBounds(Rect.Left, Rect.Top, IconSize, IconSize);
  for (TGrabHandle* h : FHandles) h->QtSide().Widget()->raise();
  Select(placed);
  SetModified(true);
  return placed;
}

// Selecting the form is turned into null. The callback runs even if the selection stays the same,
// so handlers must bear repeated calls.
void TFormDesigner::Select(Classes::TComponent* AComponent) {
  if (AComponent == FForm.get()) AComponent = nullptr;
  FSelection = AComponent;
  for (TComponentIcon* icon : FIcons) icon->SetSelected(icon->Component() == AComponent);
  UpdateHandles();
  if (OnSelectionChanged) OnSelectionChanged();
}

// The casts accept a null selection and IconOf finds no match for it, so the form's own bounds are
// the answer then.
Windows::TRect TFormDesigner::SelectionBounds() const {
  if (auto* control = dynamic_cast<Controls::TControl*>(FSelection)) return control->BoundsRect();
  if (TComponentIcon* icon = IconOf(FSelection)) return icon->BoundsRect();
  return FForm->BoundsRect();
}

// An icon is moved but keeps its fixed size, and with the form selected nothing happens. The
// modified flag is left to the callers, because this runs for each step of a drag.
void TFormDesigner::SetSelectionBounds(const Windows::TRect& Rect) {
  if (auto* control = dynamic_cast<Controls::TControl*>(FSelection))
    control->SetBounds(Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
  else if (TComponentIcon* icon = IconOf(FSelection))
    icon->SetBounds(Rect.Left, Rect.Top, IconSize, IconSize);
  else
    return;
  UpdateHandles();
}

void TFormDesigner::UpdateHandles() {
  auto* control = dynamic_cast<Controls::TControl*>(FSelection);
  // Components shown by an icon can't be resized; the icon's frame marks them instead.
  if (!control) {
    for (TGrabHandle* h : FHandles) h->SetVisible(false);
    return;
  }
  Windows::TRect b = control->BoundsRect();
  // For a control from (10, 10) to (110, 50) the middles are 60 and 30. Handle 2 is centred on
  // (110, 10), so its left is 107 and its top 7.
  int midX = (b.Left + b.Right) / 2, midY = (b.Top + b.Bottom) / 2;
  const Windows::TPoint centres[8] = {{b.Left, b.Top},      {midX, b.Top},        {b.Right, b.Top},
                                      {b.Right, midY},      {b.Right, b.Bottom},  {midX, b.Bottom},
                                      {b.Left, b.Bottom},   {b.Left, midY}};
  for (int i = 0; i < 8; ++i) {
    FHandles[i]->SetBounds(centres[i].X - HandleSize / 2, centres[i].Y - HandleSize / 2, HandleSize, HandleSize);
    FHandles[i]->SetVisible(true);
    FHandles[i]->QtSide().Widget()->raise();
  }
}

void TFormDesigner::DeleteSelection() {
  Classes::TComponent* victim = FSelection;
  if (!victim) return;
  // Deselecting first makes handles, icons and the callback's receivers let go of the component
  // while it still exists. The local pointer is needed because this clears FSelection.
  Select(nullptr);
  delete victim;  // the form, its owner, lets it go; Notification forgets its icon and events
  SetModified(true);
}

void TFormDesigner::RenameSelection(const std::string& NewName) {
  Classes::TComponent* target = FSelection ? FSelection : FForm.get();
  if (!PropText::IsValidIdent(NewName))
    throw SysUtils::Exception(SysUtils::Format("'%s' is not a valid component name", {NewName}));
  // A name that differs just in case, such as button1 and Button1, goes on: FindComponent then
  // returns the target itself, which the next test lets through.
  if (SysUtils::SameText(target->Name(), NewName) && target->Name() == NewName) return;
  Classes::TComponent* other = FForm->FindComponent(NewName);
  if ((other && other != target) || (target != FForm.get() && SysUtils::SameText(FForm->Name(), NewName)))
    throw SysUtils::Exception(SysUtils::Format("A component named %s already exists", {NewName}));
  target->SetName(NewName);
  if (TComponentIcon* icon = IconOf(target)) icon->SetHint(NewName);
  SetModified(true);
}

// Reached when a watched component is destroyed, whoever deletes it. The component may be partly
// torn down by now, so the code compares its address and calls nothing on it.
void TFormDesigner::Notification(Classes::TComponent* AComponent, Classes::TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != Classes::opRemove) return;
  if (AComponent == FSelection) FSelection = nullptr;
  for (auto it = FEvents.begin(); it != FEvents.end();)
    it = it->first.first == AComponent ? FEvents.erase(it) : std::next(it);
  auto icon = std::find_if(FIcons.begin(), FIcons.end(), [&](TComponentIcon* i) { return i->Component() == AComponent; });
  if (icon != FIcons.end()) {
    TComponentIcon* gone = *icon;
    // Leaves the list before it is deleted, because the icon's own end sends another notification
    // that searches this list.
    FIcons.erase(icon);
    delete gone;
  }
}

std::string TFormDesigner::EventHandler(Classes::TComponent* AComponent, const std::string& Event) const {
  auto it = FEvents.find({AComponent, Event});
  return it == FEvents.end() ? std::string() : it->second;
}

// An empty handler removes the entry, so EventHandler's empty result means that none is set. Names
// are checked before anything is changed.
void TFormDesigner::SetEventHandler(Classes::TComponent* AComponent, const std::string& Event, const std::string& Handler) {
  if (!Handler.empty() && !PropText::IsValidIdent(Handler))
    throw SysUtils::Exception(SysUtils::Format("'%s' is not a valid method name", {Handler}));
  if (Handler.empty())
    FEvents.erase({AComponent, Event});
  else
    FEvents[{AComponent, Event}] = Handler;
  SetModified(true);
}

// ---- Form files

namespace {

// Copies the object tree and moves event assignments into Out. OnClick = Button1Click on Button1
// becomes the pair ("Button1", "OnClick") with the value Button1Click. If the class isn't known,
// its properties can't be told apart and all of them stay in the copy.
FormData::TFormObject CopyWithout(const FormData::TFormObject& Data, const TypInfo::TClassInfo* Class,
                                  const std::string& Path, TStrippedForm& Out) {
  FormData::TFormObject copy;
  copy.Flags = Data.Flags;
  copy.Position = Data.Position;
  copy.ClassName = Data.ClassName;
  copy.Name = Data.Name;
  for (const FormData::TFormProperty& p : Data.Properties) {
    const TypInfo::TPropInfo* prop = Class ? Class->FindProperty(p.Name) : nullptr;
    if (prop && prop->Kind == TypInfo::tkMethod && p.Value.Type == FormData::vaIdent) {
      // Stores the name as the class declares it, not as the file spells it, so that later lookups
      // in FEvents match exactly.
      Out.Events.push_back({{Path, prop->Name}, p.Value.Bytes});
      continue;
    }
    copy.Properties.push_back(p);
  }
  // Path is the child's own name, not a chain of parents; LoadFromFile looks it up among the
  // form's components. The root's path is empty.
  for (const FormData::TFormObject& child : Data.Children)
    copy.Children.push_back(CopyWithout(child, Classes::GetClass(child.ClassName), child.Name, Out));
  return copy;
}

}  // namespace

TStrippedForm StripEvents(const FormData::TFormObject& Data, const TypInfo::TClassInfo& RootClass) {
  TStrippedForm out;
  out.Data = CopyWithout(Data, &RootClass, "", out);
  return out;
}

// Writes the live form to data, then walks that data beside the components, matching children by
// name. A child without a matching component is copied without handlers.
FormData::TFormObject TFormDesigner::FormDataWithEvents() {
  FormData::TFormObject data = Classes::WriteComponentData(*FForm);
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
        // The copy brought the children along; they are cleared so that the versions with handlers
        // replace them instead of following them.
        copy.Children.clear();
        for (const FormData::TFormObject& child : Object.Children)
          copy.Children.push_back(add(child, FForm->FindComponent(child.Name)));
        return copy;
      };
  FormData::TFormObject result = add(data, FForm.get());
  // The design form is a plain TForm, while the file may name a class of its own, such as
  // TMainForm. Without this, saving would lose that name.
  result.ClassName = FRootClassName;
  // The design form is shown while it is designed; the file keeps the form's own Visible.
  FormData::TFormProperties properties;
  for (const FormData::TFormProperty& p : result.Properties)
    if (!SysUtils::SameText(p.Name, "Visible")) properties.push_back(p);
  // Visible is written when it is true and left out otherwise; LoadFromFile reads a missing one as
  // false.
  if (FFormVisible) properties.push_back({"Visible", FormData::BooleanValue(true)});
  result.Properties = properties;
  return result;
}

// The data is complete before the file is begun, and name, format and flag change after Commit. An
// exception before that leaves the designer's state as it was. The name is set ahead of
// SetModified so that its callback sees the new one.
void TFormDesigner::SaveToFile(const std::string& FileName, bool AsText) {
  FormData::TFormObject data = FormDataWithEvents();
  PendingFile::TPendingFile file(FileName);
  if (AsText)
    FormData::WriteText(data, file.Stream());
  else
    FormData::WriteResource(data, file.Stream());
  file.Commit();
  FFileName = FileName;
  FTextFormat = AsText;
  SetModified(false);
}

// Reading and building work on local objects until AttachForm, so a file that can't be read leaves
// the current form open.
void TFormDesigner::LoadFromFile(const std::string& FileName) {
  Classes::TFileStream input(FileName, Classes::fmOpenRead);
  std::string head(4, '\0');
  // Shrinks the buffer to the bytes really read, as a file may hold fewer than four. The stream
  // then goes back to the start, because ReadForm needs those bytes too.
  head.resize(static_cast<std::size_t>(input.Read(head.data(), static_cast<std::int64_t>(head.size()))));
  input.SetPosition(0);
  bool text = FormData::DetectFormKind(head) == FormData::fkText;
  FormData::TFormObject data = FormData::ReadForm(input);
  TStrippedForm stripped = StripEvents(data, Forms::TForm::StaticClassInfo());
  bool formVisible = false;
  {
    // Visible is held back from the form being built and remembered in formVisible; showing the
    // design form is the designer's business.
    FormData::TFormProperties properties;
    for (const FormData::TFormProperty& p : stripped.Data.Properties)
      if (SysUtils::SameText(p.Name, "Visible"))
        formVisible = p.Value.Type == FormData::vaTrue;
      else
        properties.push_back(p);
    stripped.Data.Properties = properties;
  }
  auto form = std::make_unique<Forms::TForm>(nullptr);
  form->SetDesigning(true);
  Classes::ReadComponentData(stripped.Data, *form);
  if (form->Name().empty()) form->SetName("Form1");
  AttachForm(std::move(form));
  // Has to follow AttachForm, which clears FEvents and makes the new form the one searched. A
  // handler whose component isn't found is dropped. Direct assignment avoids the modified flag
  // that SetEventHandler would set.
  for (const auto& [where, handler] : stripped.Events) {
    Classes::TComponent* c = where.first.empty() ? FForm.get() : FForm->FindComponent(where.first);
    if (c) FEvents[{c, where.second}] = handler;
  }
  FFileName = FileName;
  FRootClassName = data.ClassName.empty() ? "TForm" : data.ClassName;
  FTextFormat = text;
  FFormVisible = formVisible;
  // The callback is called even if the flag was already clear, because the file name has changed;
  // SetModified would stay silent then.
  FModified = false;
  if (OnModifiedChanged) OnModifiedChanged();
}

// ---- The user's input on the form

Windows::TPoint TFormDesigner::FormPointOf(int GlobalX, int GlobalY) const {
  return FForm->ScreenToClient({GlobalX, GlobalY});
}

// Goes through the form's direct children from last to first, so a later control wins where two
// overlap. An icon stands for its component, handles are passed over, and null means the bare
// form.
Classes::TComponent* TFormDesigner::ComponentAt(Windows::TPoint FormPoint) const {
  for (int i = FForm->ControlCount() - 1; i >= 0; --i) {
    Controls::TControl* control = FForm->Controls(i);
    if (!control->Visible() && control->Owner() != this) continue;
    if (dynamic_cast<TGrabHandle*>(control)) continue;
    if (!Contains(control->BoundsRect(), FormPoint)) continue;
    if (auto* icon = dynamic_cast<TComponentIcon*>(control)) return icon->Component();
    if (control->Owner() == FForm.get()) return control;
  }
  return nullptr;
}

void TFormDesigner::ReportError(const std::exception& E) {
  if (OnError) OnError(E.what());
}

// Delete removes the selection and Escape goes back to the form. Arrows move by 1 pixel, or by 8
// with Ctrl; with Shift they move the right or bottom edge instead.
void TFormDesigner::KeyOnForm(int Key, bool Shift, bool Ctrl) {
  if (Key == Qt::Key_Delete) {
    DeleteSelection();
    return;
  }
  if (Key == Qt::Key_Escape) {
    Select(nullptr);
    return;
  }
  int dx = 0, dy = 0;
  int step = Ctrl ? 8 : 1;
  if (Key == Qt::Key_Left) dx = -step;
  if (Key == Qt::Key_Right) dx = step;
  if (Key == Qt::Key_Up) dy = -step;
  if (Key == Qt::Key_Down) dy = step;
  if ((dx == 0 && dy == 0) || !FSelection) return;
  Windows::TRect r = SelectionBounds();
  if (Shift) {
    // The size doesn't fall below one pixel: a control 5 wide with Ctrl, Shift and Left would get
    // -3 and gets 1.
    r.Right = std::max(r.Left + 1, r.Right + dx);
    r.Bottom = std::max(r.Top + 1, r.Bottom + dy);
  } else {
    r = Windows::Bounds(r.Left + dx, r.Top + dy, r.Width(), r.Height());
  }
  SetSelectionBounds(r);
  SetModified(true);
  if (OnSelectionMoved) OnSelectionMoved();
}

// True keeps the event from the widget, false lets it through. Design input is swallowed so that a
// button, for example, is selected and not clicked.
bool TFormDesigner::DesignEvent(QObject* Watched, void* RawEvent) {
  auto* event = static_cast<QEvent*>(RawEvent);
  if (!FForm) return false;
  QWidget* window = FForm->QtSide().Widget();
  switch (event->type()) {
    case QEvent::Close:
      // The design form closes with the designer, not on its own.
      if (Watched == window) {
        event->ignore();
        return true;
      }
      return false;
    case QEvent::ChildAdded:
      // A component's window that makes a new part of itself (a scroll bar) keeps the designer first.
      if (Watched != window) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        // At this moment the child may still be under construction, so it is asked for nothing
        // beyond whether it is a widget.
        if (child->isWidgetType()) child->installEventFilter(FFilter.get());
      }
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* e = static_cast<QMouseEvent*>(event);
      QPoint global = e->globalPosition().toPoint();
      // The event may come from any filtered widget, so the point goes by way of global
      // coordinates to the form's, which ComponentAt and the drag both use.
      Windows::TPoint at = FormPointOf(global.x(), global.y());
      window->activateWindow();
      // The form's window takes the focus in place of the component, so the keys that follow go to
      // KeyOnForm.
      window->setFocus(Qt::MouseFocusReason);
      try {
        // While a class waits to be placed, a press marks the first corner and leaves the
        // selection alone, even above another component.
        if (PlacingClass) {
          FMouseMode = mmPlace;
          FMouseStart = at;
          return true;
        }
        Classes::TComponent* hit = ComponentAt(at);
        // Pressing the selected component again skips the callback. A press on the bare form goes
        // through Select each time.
        if (hit != FSelection || !hit) Select(hit);
        if (hit && e->button() == Qt::LeftButton) {
          FMouseMode = mmMove;
          FMouseStart = at;
          FStartBounds = SelectionBounds();
          FMoved = false;
        }
      } catch (const std::exception& error) {
        FMouseMode = mmNone;
        ReportError(error);
      }
      return true;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (FMouseMode == mmMove && (e->buttons() & Qt::LeftButton)) {
        QPoint global = e->globalPosition().toPoint();
        Windows::TPoint at = FormPointOf(global.x(), global.y());
        int dx = at.X - FMouseStart.X, dy = at.Y - FMouseStart.Y;
        // Less than 3 pixels both ways is still a click: (2, 2) moves nothing, (3, 0) starts the
        // move. Once begun, small distances count too, so the component can be brought back to its
        // start.
        if (!FMoved && std::abs(dx) < 3 && std::abs(dy) < 3) return true;
        FMoved = true;
        SetSelectionBounds(Windows::Bounds(FStartBounds.Left + dx, FStartBounds.Top + dy, FStartBounds.Width(),
                                           FStartBounds.Height()));
      }
      // Moves over components are kept from them; those over the bare window pass unless a drag or
      // a placement is under way.
      return Watched != window || FMouseMode != mmNone;
    }
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(event);
      QPoint global = e->globalPosition().toPoint();
      Windows::TPoint at = FormPointOf(global.x(), global.y());
      TMouseMode mode = FMouseMode;
      // The mode and, below, PlacingClass are cleared before any work, because the callbacks can
      // open a dialog and let further events in.
      FMouseMode = mmNone;
      if (mode == mmPlace && PlacingClass) {
        const TypInfo::TClassInfo* placing = PlacingClass;
        PlacingClass = nullptr;
        Windows::TRect r = Normalized(FMouseStart, at);
        // Less than 4 pixels in both directions counts as a click and asks Place for the default
        // size. A drag of 50 by 2 stays as drawn.
        if (r.Width() < 4 && r.Height() < 4) r = Windows::Bounds(FMouseStart.X, FMouseStart.Y, 0, 0);
        try {
          Classes::TComponent* placed = Place(*placing, r);
          if (OnPlaced) OnPlaced(placed);
        } catch (const std::exception& error) {
          // The null result goes out before the error, so the palette is reset by the time the
          // message appears.
          if (OnPlaced) OnPlaced(nullptr);
          ReportError(error);
        }
      } else if (mode == mmMove && FMoved) {
        // Set once at the release, not for each step; a press that stayed within the threshold
        // changes nothing.
        SetModified(true);
        if (OnSelectionMoved) OnSelectionMoved();
      }
      return true;
    }
    case QEvent::Wheel:
    case QEvent::ContextMenu:
      // A component's own scrolling and menus wait for the run time.
      return Watched != window;
    case QEvent::KeyPress: {
      auto* e = static_cast<QKeyEvent*>(event);
      KeyOnForm(e->key(), e->modifiers() & Qt::ShiftModifier, e->modifiers() & Qt::ControlModifier);
      // Every key press is taken, including those without a meaning here, so typing doesn't alter
      // a component's text. Releases are kept back below to match.
      return true;
    }
    case QEvent::KeyRelease:
      return true;
    default:
      return false;
  }
}

}  // namespace FormDesigner
