// Controls: the controls' names for form files, and the controls themselves: their looks
// and their parents', their children, the tab order and the keyboard. Where they go is in
// ControlsLayout.cpp, dragging in ControlsDrag.cpp, the Qt side in ControlsQt.cpp.
#include "ControlsQt.h"

#include <QApplication>
#include <algorithm>

#include "ControlsInternal.h"

namespace Controls {

namespace {

// EnumInfo(TAlign) hands out these names by position, so they must stand in the order of the
// enumerators, alNone at 0 to alClient at 5. A new enumerator needs its name at the same place
// here; the tables below keep the same rule for their own enums.
constexpr const char* AlignNames[] = {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"};

constexpr const char* MouseButtonNames[] = {"mbLeft", "mbRight", "mbMiddle"};

constexpr const char* ShiftNames[] = {"ssShift", "ssAlt", "ssCtrl", "ssLeft", "ssRight", "ssMiddle", "ssDouble"};

constexpr const char* DragModeNames[] = {"dmManual", "dmAutomatic"};

constexpr const char* BorderStyleNames[] = {"bsNone", "bsSingle"};

constexpr const char* ScrollStyleNames[] = {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"};

constexpr const char* AnchorNames[] = {"akLeft", "akTop", "akRight", "akBottom"};

constexpr const char* BiDiModeNames[] = {"bdLeftToRight", "bdRightToLeft", "bdRightToLeftNoAlign",
                                         "bdRightToLeftReadingOnly"};

constexpr const char* DragKindNames[] = {"dkDrag", "dkDock"};

constexpr const char* ImeModeNames[] = {"imDisable", "imClose", "imOpen",  "imDontCare", "imSAlpha",   "imAlpha",
                                        "imHira",    "imSKata", "imKata",  "imChinese",  "imSHanguel", "imHanguel"};

struct TCursorName {
  TCursor Cursor;
  const char* Name;
};

// Both lookups take the first entry that matches. crSizeAll and crSize share the value -22, so
// either name reads back as -22, but -22 is written as crSizeAll because it stands first; swapping
// the two would change what is written.
constexpr TCursorName CursorNames[] = {
    {crDefault, "crDefault"}, {crNone, "crNone"}, {crArrow, "crArrow"}, {crCross, "crCross"},
    {crIBeam, "crIBeam"}, {crSizeNESW, "crSizeNESW"}, {crSizeNS, "crSizeNS"}, {crSizeNWSE, "crSizeNWSE"},
    {crSizeWE, "crSizeWE"}, {crUpArrow, "crUpArrow"}, {crHourGlass, "crHourGlass"}, {crDrag, "crDrag"},
    {crNoDrop, "crNoDrop"}, {crHSplit, "crHSplit"}, {crVSplit, "crVSplit"}, {crMultiDrag, "crMultiDrag"},
    {crSQLWait, "crSQLWait"}, {crNo, "crNo"}, {crAppStart, "crAppStart"}, {crHelp, "crHelp"},
    {crHandPoint, "crHandPoint"}, {crSizeAll, "crSizeAll"}, {crSize, "crSize"},
};

}  // namespace

// The argument only picks the overload by its type; its value is not used. The info is built at
// the first call and lives on, so callers may keep the reference.
const TypInfo::TEnumInfo& EnumInfo(TAlign) {
  static const TypInfo::TEnumInfo info{"TAlign", AlignNames};
  return info;
}

const TypInfo::TEnumInfo& EnumInfo(TMouseButton) {
  static const TypInfo::TEnumInfo info{"TMouseButton", MouseButtonNames};
  return info;
}

const TypInfo::TEnumInfo& EnumInfo(TShiftStateElement) {
  static const TypInfo::TEnumInfo info{"TShiftStateElement", ShiftNames};
  return info;
}

const TypInfo::TEnumInfo& EnumInfo(TDragMode) {
  static const TypInfo::TEnumInfo info{"TDragMode", DragModeNames};
  return info;
}

const TypInfo::TEnumInfo& EnumInfo(TBorderStyle) {
  static const TypInfo::TEnumInfo info{"TBorderStyle", BorderStyleNames};
  return info;
}

const TypInfo::TEnumInfo& EnumInfo(TScrollStyle) {
  static const TypInfo::TEnumInfo info{"TScrollStyle", ScrollStyleNames};
  return info;
}

const TypInfo::TEnumInfo& EnumInfo(TAnchorKind) {
  static const TypInfo::TEnumInfo info{"TAnchorKind", AnchorNames};
  return info;
}

const TypInfo::TEnumInfo& EnumInfo(TBiDiMode) {
  static const TypInfo::TEnumInfo info{"TBiDiMode", BiDiModeNames};
  return info;
}

const TypInfo::TEnumInfo& EnumInfo(TDragKind) {
  static const TypInfo::TEnumInfo info{"TDragKind", DragKindNames};
  return info;
}

const TypInfo::TEnumInfo& EnumInfo(TImeMode) {
  static const TypInfo::TEnumInfo info{"TImeMode", ImeModeNames};
  return info;
}

// Compares the full 32-bit number, so 65514 does not pass for -22 although its low 16 bits are the
// same. For a number without a name Ident is left untouched and the answer is false.
bool CursorToIdent(std::int32_t Cursor, std::string& Ident) {
  for (const TCursorName& c : CursorNames)
    if (c.Cursor == Cursor) {
      Ident = c.Name;
      return true;
    }
  return false;
}

bool IdentToCursor(std::string_view Ident, std::int32_t& Cursor) {
  for (const TCursorName& c : CursorNames)
    if (SysUtils::SameText(c.Name, Ident)) {
      Cursor = c.Cursor;
      return true;
    }
  return false;
}

// The first "&" that is not doubled decides, and later ones are not looked at. In "A&&B &Copy" the
// pair at 1 is skipped whole, then the "&" before "C" is found and Key is compared with "C". The
// loop stops one short of the end, so a closing "&" marks nothing and an empty caption gives
// false.
bool IsAccel(char Key, std::string_view Caption) {
  for (std::size_t i = 0; i + 1 < Caption.size(); ++i) {
    if (Caption[i] != '&') continue;
    if (Caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return SysUtils::AnsiCompareText(std::string_view(&Key, 1), Caption.substr(i + 1, 1)) == 0;
  }
  return false;
}

// ---- TControl

const TypInfo::TClassInfo& TControl::StaticClassInfo() {
  // Built once, with a pointer to the parent class's info, so only what TControl adds is listed
  // here. Cursor is the one property with a default and with functions that turn its number into a
  // name and back.
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TControl>("TControl", &Classes::TComponent::StaticClassInfo())
      .Property("Left", &TControl::Left, &TControl::SetLeft)
      .Property("Top", &TControl::Top, &TControl::SetTop)
      .Property("Width", &TControl::Width, &TControl::SetWidth)
      .Property("Height", &TControl::Height, &TControl::SetHeight)
      .Property("Cursor", &TControl::Cursor, &TControl::SetCursor).Default(crDefault).Idents(&CursorToIdent, &IdentToCursor)
      .Property("Hint", &TControl::Hint, &TControl::SetHint);
  return info;
}

TControl::TControl(Classes::TComponent* AOwner)
    : TComponent(AOwner), FFont(std::make_unique<Graphics::TFont>()),
      FConstraints(std::make_unique<TSizeConstraints>(this)) {
  // From here on each change that the font reports runs FontChanged. The event holds a bare
  // pointer to this control, which is why the destructor takes it off again.
  FFont->OnChange = System::MakeEvent<&TControl::FontChanged>(this);
}

TControl::~TControl() {
  // Losing the source ends the whole drag; losing only the target leaves the drag running with
  // nothing under it. Either pointer would otherwise outlast the control.
  if (CurrentDrag().Source == this) CurrentDrag() = TDragging();
  if (CurrentDrag().Target == this) CurrentDrag().Target = nullptr;
  // The derived parts are gone by now, so the cast to TWinControl inside RemoveControl gives null
  // and only the child list and the alignment are dealt with. That is why ~TWinControl leaves the
  // tab list itself and ~TGraphicControl calls SetParent(nullptr) early.
  if (FParent) FParent->RemoveControl(this);
  FFont->OnChange = {};
}

// The old parent must let go before the new one takes the control, since InsertControl does not
// look for an earlier parent. The looks follow once FParent is set; with a null parent each of
// those calls returns at once and the control keeps the look it had last.
void TControl::SetParent(TWinControl* AParent) {
  if (AParent == FParent) return;
  if (FParent) FParent->RemoveControl(this);
  if (AParent) AParent->InsertControl(this);
  ParentColorChanged();
  ParentFontChanged();
  ParentCtl3DChanged();
  ParentShowHintChanged();
  ParentBiDiModeChanged();
  RememberAnchorPlace();
}

Classes::TComponent* TControl::GetParentComponent() const { return FParent; }

void TControl::SetParentComponent(Classes::TComponent* Value) {
  // Anything that is not a windowed control, null included, leaves the parent as it is; only
  // SetParent(nullptr) takes a control off its parent.
  if (auto* parent = dynamic_cast<TWinControl*>(Value)) SetParent(parent);
}

// A windowed control lets Qt map the point, moved first by its client offset. One without a window
// adds its own place and asks its parent: point (3, 4) in a label at (10, 20) becomes (13, 24) in
// the parent. With no parent the sum is returned as it is.
Windows::TPoint TControl::ClientToScreen(Windows::TPoint Point) const {
  if (auto* self = dynamic_cast<const TWinControl*>(this)) {
    Windows::TPoint offset = self->ClientOffset();
    QPoint p = self->QtSide().Surface()->mapToGlobal(QPoint(Point.X + offset.X, Point.Y + offset.Y));
    return {p.x(), p.y()};
  }
  if (!FParent) return {Point.X + FLeft, Point.Y + FTop};
  return FParent->ClientToScreen({Point.X + FLeft, Point.Y + FTop});
}

Windows::TPoint TControl::ScreenToClient(Windows::TPoint Point) const {
  // Going to the screen only shifts a point, so the way back is to subtract where (0, 0) lands:
  // with the origin at (100, 50), screen point (130, 60) is (30, 10) here.
  Windows::TPoint origin = ClientToScreen({0, 0});
  return {Point.X - origin.X, Point.Y - origin.Y};
}

// The list is walked in place, not copied, so a function passed here must not add or remove
// children of this control. On a control without a window it does nothing.
void TControl::TellChildren(void (TControl::*ParentChanged)()) {
  if (auto* self = dynamic_cast<TWinControl*>(this))
    for (TControl* c : self->FControls) (c->*ParentChanged)();
}

const TControl::TParentLook<Graphics::TColor> TControl::ColorLook{&TControl::FColor, &TControl::FParentColor, chColor,
                                                                  &TControl::ParentColorChanged};

const TControl::TParentLook<bool> TControl::Ctl3DLook{&TControl::FCtl3D, &TControl::FParentCtl3D, chCtl3D,
                                                      &TControl::ParentCtl3DChanged};

// ShowHint reports chHint, the same change that SetHint reports for the text, so the window hears
// of both in one way.
const TControl::TParentLook<bool> TControl::ShowHintLook{&TControl::FShowHint, &TControl::FParentShowHint, chHint,
                                                         &TControl::ParentShowHintChanged};

const TControl::TParentLook<TBiDiMode> TControl::BiDiModeLook{&TControl::FBiDiMode, &TControl::FParentBiDiMode,
                                                              chBiDiMode, &TControl::ParentBiDiModeChanged};

// Given a value of its own, the control stops taking its parent's; its children that take
// theirs from it follow.
template <class T>
void TControl::SetOwnLook(const TParentLook<T>& Look, T Value) {
  // Cleared before the values are compared, so setting the value that the control already shows
  // still makes it its own. A white child set to white on a white parent tells nobody now, yet
  // stays white when the parent turns grey.
  this->*Look.FromParent = false;
  if (Value == this->*Look.Value) return;
  this->*Look.Value = Value;
  Changed(Look.Change);
  TellChildren(Look.ParentChanged);
}

template <class T>
void TControl::SetTakesParentLook(const TParentLook<T>& Look, bool Value) {
  // Turning it on takes the parent's value at once. Turning it off changes no value, because
  // TakeParentLook returns when FromParent is false: the control keeps what it last took.
  if (Value == this->*Look.FromParent) return;
  this->*Look.FromParent = Value;
  (this->*Look.ParentChanged)();
}

template <class T>
void TControl::TakeParentLook(const TParentLook<T>& Look) {
  // This is where a change stops on its way down the tree: at a control with a look of its own, or
  // one that already has the value. Its children are then not told, as nothing they could take has
  // changed.
  if (!(this->*Look.FromParent) || !FParent || FParent->*Look.Value == this->*Look.Value) return;
  this->*Look.Value = FParent->*Look.Value;
  Changed(Look.Change);
  TellChildren(Look.ParentChanged);
}

void TControl::SetBiDiMode(TBiDiMode Value) { SetOwnLook(BiDiModeLook, Value); }

void TControl::SetParentBiDiMode(bool Value) { SetTakesParentLook(BiDiModeLook, Value); }

void TControl::ParentBiDiModeChanged() { TakeParentLook(BiDiModeLook); }

void TControl::SetColor(Graphics::TColor Value) { SetOwnLook(ColorLook, Value); }

void TControl::SetParentColor(bool Value) { SetTakesParentLook(ColorLook, Value); }

void TControl::ParentColorChanged() { TakeParentLook(ColorLook); }

void TControl::SetCtl3D(bool Value) { SetOwnLook(Ctl3DLook, Value); }

void TControl::SetParentCtl3D(bool Value) { SetTakesParentLook(Ctl3DLook, Value); }

void TControl::ParentCtl3DChanged() { TakeParentLook(Ctl3DLook); }

void TControl::SetShowHint(bool Value) { SetOwnLook(ShowHintLook, Value); }

void TControl::SetParentShowHint(bool Value) { SetTakesParentLook(ShowHintLook, Value); }

void TControl::ParentShowHintChanged() { TakeParentLook(ShowHintLook); }

// The font is an object that tells of its own changes: whoever changes it but the parent
// gives the control a font of its own.
void TControl::FontChanged(System::TObject*) {
  // Without the flag, the copy made in ParentFontChanged would look like a change from outside and
  // turn ParentFont off, and the control would follow its parent only once.
  if (!FTakingParentFont) FParentFont = false;
  Changed(chFont);
  TellChildren(&TControl::ParentFontChanged);
}

void TControl::SetParentFont(bool Value) {
  if (Value == FParentFont) return;
  FParentFont = Value;
  ParentFontChanged();
}

void TControl::ParentFontChanged() {
  if (!FParentFont || !FParent) return;
  // Holds the flag up for just as long as the copy takes. The change that Assign reports reaches
  // FontChanged, which tells the window and passes the font on to the children, so nothing more is
  // done here.
  System::TRestore<bool> taking(FTakingParentFont, true);
  FFont->Assign(FParent->Font());
}

void TControl::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  Changed(chVisible);
  // An aligned control takes room from its siblings, so showing or hiding it means laying them out
  // again; an unaligned one moves nobody.
  if (FParent && FAlign != alNone) FParent->Realign();
}

void TControl::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  // The children keep their own flags; CanFocus finds a disabled parent by walking up.
  FEnabled = Value;
  Changed(chEnabled);
}

// For a widget Qt answers, and its isVisible already takes the parents into account. A control
// without a window needs its own flag and a parent that is showing, so without a parent the answer
// is false.
bool TControl::Showing() const {
  if (auto* self = dynamic_cast<const TWinControl*>(this)) return self->QtSide().Widget()->isVisible();
  return FVisible && FParent && FParent->Showing();
}

void TControl::SetHint(const std::string& Value) {
  if (Value == FHint) return;
  FHint = Value;
  Changed(chHint);
}

void TControl::DoContextPopup(Windows::TPoint, bool&) {}

void TControl::SetPopupMenu(Menus::TPopupMenu* Value) {
  if (Value == FPopupMenu) return;
  // The menu is not owned here. The request for notice lets Notification clear the pointer when
  // the menu is freed, and it must be withdrawn from the old menu before the pointer moves on.
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = Value;
  if (Value) Value->FreeNotification(this);
}

void TControl::SetCursor(TCursor Value) {
  if (Value == FCursor) return;
  FCursor = Value;
  Changed(chCursor);
}

void TControl::Notification(Classes::TComponent* AComponent, Classes::TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == Classes::opRemove && AComponent == FPopupMenu) FPopupMenu = nullptr;
}

void TControl::Click() {
  if (FOnClick) FOnClick(this);
}

void TControl::DblClick() {
  if (FOnDblClick) FOnDblClick(this);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (FOnMouseDown) FOnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (FOnMouseMove) FOnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (FOnMouseUp) FOnMouseUp(this, Button, Shift, X, Y);
}

bool TControl::DoMouseWheel(TShiftState, int, Windows::TPoint) { return false; }

bool TControl::DialogChar(char) { return false; }

bool TControl::DialogKey(std::uint16_t, TShiftState) { return false; }

// ---- TWinControl

const TypInfo::TClassInfo& TWinControl::StaticClassInfo() {
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TWinControl>("TWinControl", &TControl::StaticClassInfo());
  return info;
}

TWinControl::TWinControl(Classes::TComponent* AOwner) : TControl(AOwner), FQtSide(std::make_unique<TQtSide>(*this)) {
  // Qt ends the program when a QWidget is made without a QApplication, so this check has to come
  // before the widget and turns that into an exception. The cast also turns down a plain
  // QCoreApplication, which cannot have widgets.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    throw SysUtils::Exception("A control needs the application: create it first");
  FQtSide->SetWidget(new QWidget);
}

// Each deleted child takes itself out of FControls through RemoveControl, which is what ends the
// loop. This control must leave its parent's tab list before its Qt side goes, because
// UpdateTabOrder reads the widget of every entry.
TWinControl::~TWinControl() {
  // The children go first, while the window that holds theirs is still there.
  while (!FControls.empty()) delete FControls.back();
  if (Parent()) {
    std::erase(Parent()->FTabList, this);
    Parent()->UpdateTabOrder();
  }
  FQtSide->Detach();
  FQtSide.reset();
  Windows::DestroyWindow(FHandle);
}

void TWinControl::InsertControl(TControl* AControl) {
  // New children go to the end, and ControlAtPos searches from there, so the newest is found
  // first.
  FControls.push_back(AControl);
  AControl->FParent = this;
  if (auto* win = dynamic_cast<TWinControl*>(AControl)) {
    if (!win->FOutsideTabOrder) FTabList.push_back(win);
    // Qt hides a widget when it gets a new parent and places it relative to that parent, so bounds
    // and visibility are applied again afterwards.
    win->FQtSide->Widget()->setParent(FQtSide->Widget());
    win->FQtSide->Apply(chBounds);
    win->FQtSide->Apply(chVisible);
    UpdateTabOrder();
  }
  if (AControl->Align() != alNone) Realign();
}

void TWinControl::RemoveControl(TControl* AControl) {
  std::erase(FControls, AControl);
  AControl->FParent = nullptr;
  if (auto* win = dynamic_cast<TWinControl*>(AControl)) {
    std::erase(FTabList, win);
    // Hidden first, because a widget without a parent is a top-level window and would otherwise
    // stand on the desktop by itself.
    win->FQtSide->Widget()->hide();
    win->FQtSide->Widget()->setParent(nullptr);
    UpdateTabOrder();
  }
  // Runs after the control has left the list, so the remaining children share out its room.
  if (AControl->Align() != alNone) Realign();
}

// Searches from the newest child back, so that one wins where two overlap. Right and bottom edges
// lie outside: a child with Left 10 and Width 20 covers X from 10 to 29. Hidden children are
// passed over, disabled ones are not.
TControl* TWinControl::ControlAtPos(Windows::TPoint Pos) const {
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
    Windows::TRect r = (*it)->BoundsRect();
    if ((*it)->Visible() && Pos.X >= r.Left && Pos.X < r.Right && Pos.Y >= r.Top && Pos.Y < r.Bottom) return *it;
  }
  return nullptr;
}

bool TWinControl::DialogChar(char Key) {
  // A copy: taking the key may change the children.
  std::vector<TControl*> controls = FControls;
  for (TControl* c : controls)
    if (c->DialogChar(Key)) return true;
  return false;
}

bool TWinControl::DialogKey(std::uint16_t Key, TShiftState Shift) {
  // Copied for the same reason as in DialogChar: a default or cancel button may change the
  // children as it answers. The first child to take the key ends the search.
  std::vector<TControl*> controls = FControls;
  for (TControl* c : controls)
    if (c->DialogKey(Key, Shift)) return true;
  return false;
}

void TWinControl::WndProc(Messages::TMessage& Message) {
  // Messages that no descendant handles end here; Result carries the default procedure's answer
  // back to the sender.
  Message.Result = Windows::DefWindowProcA(FHandle, Message.Msg, Message.WParam, Message.LParam);
}

std::int32_t TWinControl::TabOrder() const {
  // A control outside the tab order is not in the list, and the search below would give the list's
  // length as if that were a place.
  if (!Parent() || FOutsideTabOrder) return -1;
  auto& list = Parent()->FTabList;
  return static_cast<std::int32_t>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TWinControl::SetOutsideTabOrder(bool Value) {
  if (Value == FOutsideTabOrder) return;
  // Kept even without a parent, since InsertControl reads it later. A control that comes back into
  // the order goes to the end, not to its former place.
  FOutsideTabOrder = Value;
  if (!Parent()) return;
  auto& list = Parent()->FTabList;
  std::erase(list, this);
  if (!Value) list.push_back(this);
  Parent()->UpdateTabOrder();
}

void TWinControl::SetTabOrder(std::int32_t Value) {
  // While a form loads, its controls come one by one: each takes its place once all are there.
  if (ComponentState() & Classes::csLoading) {
    FLoadedTabOrder = Value;
    return;
  }
  if (!Parent() || Value < 0 || FOutsideTabOrder) return;
  auto& list = Parent()->FTabList;
  // Taken out before the place is limited, so Value counts among the others. In A, B, C, giving A
  // the place 5 leaves B, C with length 2, so A goes in at 2: B, C, A. Negative values were turned
  // away above, as the cast would make them huge and send the control to the end.
  std::erase(list, this);
  std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(Value), list.size());
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), this);
  Parent()->UpdateTabOrder();
}

// Qt's setTabOrder puts the second widget right after the first, so the pairs must be chained from
// the front of the list to the back. With fewer than two entries there is nothing to chain.
void TWinControl::UpdateTabOrder() {
  for (std::size_t i = 1; i < FTabList.size(); ++i)
    QWidget::setTabOrder(FTabList[i - 1]->FQtSide->Widget(), FTabList[i]->FQtSide->Widget());
}

void TWinControl::SetTabStop(bool Value) {
  if (Value == FTabStop) return;
  FTabStop = Value;
  FQtSide->ApplyFocusPolicy();
}

bool TWinControl::Focused() const { return FQtSide->Widget()->hasFocus(); }

// Reads the flags of the whole chain and not the widgets, so it can say yes before the window is
// on the screen. TabStop plays no part.
bool TWinControl::CanFocus() const {
  for (const TWinControl* c = this; c; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

void TWinControl::SetFocus() { FQtSide->Widget()->setFocus(Qt::OtherFocusReason); }

void TWinControl::Loaded() {
  TControl::Loaded();
  // The first sibling to get here places all of them and resets their numbers to -1, so the others
  // find nothing left to do. Without a parent the number is dropped, or it would be applied at
  // some later loading.
  if (FLoadedTabOrder >= 0) {
    if (Parent()) {
      Parent()->ApplyLoadedTabOrders();
    } else {
      FLoadedTabOrder = -1;
    }
  }
}

void TWinControl::ApplyLoadedTabOrders() {
  // One by one in the order read, each move would shift the places of those already put.
  std::vector<TWinControl*> read;
  for (TWinControl* c : FTabList)
    if (c->FLoadedTabOrder >= 0) read.push_back(c);
  std::stable_sort(read.begin(), read.end(),
                   [](const TWinControl* A, const TWinControl* B) { return A->FLoadedTabOrder < B->FLoadedTabOrder; });
  // All numbered controls leave before any goes back, lowest number first. Say the list is C(2),
  // D(none), A(0), B(1): D remains, then A goes in at 0, B at 1 and C at 2, giving A, B, C, D.
  for (TWinControl* c : read) std::erase(FTabList, c);
  for (TWinControl* c : read) {
    std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(c->FLoadedTabOrder), FTabList.size());
    FTabList.insert(FTabList.begin() + static_cast<std::ptrdiff_t>(at), c);
    c->FLoadedTabOrder = -1;
  }
  UpdateTabOrder();
}

void TWinControl::GetChildren(const std::function<void(Classes::TComponent*)>& Proc, Classes::TComponent* Root) {
  for (TControl* c : FControls)
    if (c->Owner() == Root) Proc(c);
}

Windows::TRect TWinControl::ClientRect() const {
  QWidget* surface = FQtSide->Surface();
  // Without a separate surface the client area is the whole control, taken from the stored Width
  // and Height. A surface of its own is what a frame leaves over, so its real size counts.
  if (surface == FQtSide->Widget()) return TControl::ClientRect();
  return Windows::Rect(0, 0, surface->width(), surface->height());
}

// The children's Left and Top stay the same, only where they land in the window differs. So their
// Qt sides are told directly, without SetBounds.
void TWinControl::ClientOffsetChanged() {
  Changed(chBounds);
  for (TControl* c : FControls) c->Changed(chBounds);
}

// Qt's update only asks for a paint and merges several requests into one; repaint, used in Update,
// paints before it returns.
void TWinControl::Invalidate() { FQtSide->Surface()->update(); }

void TWinControl::Update() {
  // Paints now what is waiting to be painted, when there is a screen to paint on.
  if (FQtSide->Widget()->isVisible()) FQtSide->Surface()->repaint();
}

// While TControl's constructor or destructor runs, a virtual call reaches TControl's empty version
// instead, so FQtSide is not touched before it is made or after it is gone.
void TWinControl::Changed(TChange What) { FQtSide->Apply(What); }

void TWinControl::KeyDown(std::uint16_t& Key, TShiftState Shift) {
  if (FOnKeyDown) FOnKeyDown(this, Key, Shift);
}

void TWinControl::KeyPress(char& Key) {
  if (FOnKeyPress) FOnKeyPress(this, Key);
}

void TWinControl::KeyPressWide(std::u16string&) {}

void TWinControl::KeyUp(std::uint16_t& Key, TShiftState Shift) {
  if (FOnKeyUp) FOnKeyUp(this, Key, Shift);
}

void TWinControl::DoEnter() {
  if (FOnEnter) FOnEnter(this);
}

void TWinControl::DoExit() {
  if (FOnExit) FOnExit(this);
}

// ---- TCustomControl

const TypInfo::TClassInfo& TCustomControl::StaticClassInfo() {
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TCustomControl>("TCustomControl", &TWinControl::StaticClassInfo());
  return info;
}

TCustomControl::TCustomControl(Classes::TComponent* AOwner)
    : TWinControl(AOwner), FCanvas(std::make_unique<Graphics::TCanvas>()) {
  // The control paints every pixel itself.
  QtSide().Surface()->setAttribute(Qt::WA_OpaquePaintEvent);
  QtSide().Apply(chColor);
}

TCustomControl::~TCustomControl() = default;

// ---- TGraphicControl

const TypInfo::TClassInfo& TGraphicControl::StaticClassInfo() {
  static const TypInfo::TClassInfo info =
      TypInfo::TPublish<TGraphicControl>("TGraphicControl", &TControl::StaticClassInfo());
  return info;
}

TGraphicControl::TGraphicControl(Classes::TComponent* AOwner)
    : TControl(AOwner), FCanvas(std::make_unique<Graphics::TCanvas>()), FQtSide(std::make_unique<TQtSide>(*this)) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    throw SysUtils::Exception("A control needs the application: create it first");
}

TGraphicControl::~TGraphicControl() {
  // Off the parent first, while the patch can still leave it.
  SetParent(nullptr);
  // FParent is null by now, so ~TControl does not call RemoveControl a second time.
  FQtSide->Detach();
}

void TGraphicControl::SetParent(TWinControl* AParent) {
  // Must come first, since the lines below use the new Parent(). InsertControl gives only windowed
  // controls their place in Qt, so the patch is moved here.
  TControl::SetParent(AParent);
  QWidget* patch = FQtSide->Widget();
  patch->setParent(Parent() ? Parent()->QtSide().Widget() : nullptr);
  // Below the windowed controls, as the parent's own paint would lie.
  patch->lower();
  // A patch that moves to another parent comes out hidden and placed anew, so its state is applied
  // again, as InsertControl does for windowed controls.
  for (TChange c : {chBounds, chVisible, chEnabled, chHint, chCursor}) FQtSide->Apply(c);
}

void TGraphicControl::Changed(TChange What) { FQtSide->Apply(What); }

void TGraphicControl::Invalidate() { FQtSide->Widget()->update(); }

void TGraphicControl::Update() {
  if (FQtSide->Widget()->isVisible()) FQtSide->Widget()->repaint();
}

void Initialization() {
  // Has to run before a form file that names these classes is read. TControl and TGraphicControl
  // are not registered here.
  Classes::RegisterClasses({&TWinControl::StaticClassInfo(), &TCustomControl::StaticClassInfo()});
}

}  // namespace Controls
