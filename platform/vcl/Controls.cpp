#include "ControlsQt.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVariant>
#include <QWheelEvent>
#include <algorithm>

#include "GraphicsQt.h"
#include "TextQt.h"
#include "WindowsQt.h"

namespace Controls {

namespace {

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
constexpr TCursorName CursorNames[] = {
    {crDefault, "crDefault"}, {crNone, "crNone"}, {crArrow, "crArrow"}, {crCross, "crCross"},
    {crIBeam, "crIBeam"}, {crSizeNESW, "crSizeNESW"}, {crSizeNS, "crSizeNS"}, {crSizeNWSE, "crSizeNWSE"},
    {crSizeWE, "crSizeWE"}, {crUpArrow, "crUpArrow"}, {crHourGlass, "crHourGlass"}, {crDrag, "crDrag"},
    {crNoDrop, "crNoDrop"}, {crHSplit, "crHSplit"}, {crVSplit, "crVSplit"}, {crMultiDrag, "crMultiDrag"},
    {crSQLWait, "crSQLWait"}, {crNo, "crNo"}, {crAppStart, "crAppStart"}, {crHelp, "crHelp"},
    {crHandPoint, "crHandPoint"}, {crSizeAll, "crSizeAll"}, {crSize, "crSize"},
};

// The one drag in progress: pressed (Started false) until the mouse moves far enough.
struct TDragging {
  TControl* Source = nullptr;
  bool Started = false;
  QPoint Start;
  TDragObject* Object = nullptr;
  TControl* Target = nullptr;
  bool Accepted = false;
};
TDragging& CurrentDrag() {
  static TDragging dragging;
  return dragging;
}

System::TObject* DragSource() {
  TDragging& d = CurrentDrag();
  return d.Object ? static_cast<System::TObject*>(d.Object) : d.Source;
}

void DragTo(const QPoint& Global) {
  TDragging& d = CurrentDrag();
  if (!d.Source) return;
  if (!d.Started) {
    if ((Global - d.Start).manhattanLength() < QApplication::startDragDistance()) return;
    d.Started = true;
    TDragObject* object = nullptr;
    d.Source->DoStartDrag(object);
    d.Object = object;
    QApplication::setOverrideCursor(QCursor(CursorShapeOf(d.Source->DragCursor())));
  }
  TControl* over = TWinControl::TQtSide::ControlOf(QApplication::widgetAt(Global));
  auto ask = [&](TControl* Target, TDragState State) {
    Windows::TPoint p = Target->ScreenToClient({Global.x(), Global.y()});
    bool accept = false;
    Target->DragOver(DragSource(), p.X, p.Y, State, accept);
    return accept;
  };
  if (over != d.Target) {
    if (d.Target) ask(d.Target, dsDragLeave);
    d.Target = over;
    d.Accepted = over && ask(over, dsDragEnter);
  } else if (over) {
    d.Accepted = ask(over, dsDragMove);
  }
  QApplication::changeOverrideCursor(QCursor(CursorShapeOf(d.Accepted ? d.Source->DragCursor() : crNoDrop)));
}

void FinishDrag(bool Drop, const QPoint& Global) {
  TDragging d = CurrentDrag();
  CurrentDrag() = TDragging();
  if (!d.Source || !d.Started) return;
  QApplication::restoreOverrideCursor();
  TControl* target = Drop && d.Accepted ? d.Target : nullptr;
  Windows::TPoint at{Global.x(), Global.y()};
  System::TObject* source = d.Object ? static_cast<System::TObject*>(d.Object) : d.Source;
  if (target) {
    Windows::TPoint p = target->ScreenToClient(at);
    target->DragDrop(source, p.X, p.Y);
  }
  Windows::TPoint p = d.Source->ScreenToClient(at);
  d.Source->DoEndDrag(target, p.X, p.Y);
}

TMouseButton ButtonOf(Qt::MouseButton Button) {
  switch (Button) {
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    default: return mbLeft;
  }
}

}  // namespace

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

Qt::CursorShape CursorShapeOf(TCursor Cursor) {
  switch (Cursor) {
    case crNone: return Qt::BlankCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass:
    case crSQLWait: return Qt::WaitCursor;
    case crDrag:
    case crMultiDrag: return Qt::DragMoveCursor;
    case crNoDrop:
    case crNo: return Qt::ForbiddenCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
  }
}

std::uint16_t VirtualKeyOf(int QtKey) {
  using namespace Windows;
  if (QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z) return static_cast<std::uint16_t>('A' + (QtKey - Qt::Key_A));
  if (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9) return static_cast<std::uint16_t>('0' + (QtKey - Qt::Key_0));
  if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24) return static_cast<std::uint16_t>(VK_F1 + (QtKey - Qt::Key_F1));
  switch (QtKey) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
  }
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons) {
  TShiftState s;
  if (Modifiers & Qt::ShiftModifier) s.Include(ssShift);
  if (Modifiers & Qt::AltModifier) s.Include(ssAlt);
  if (Modifiers & Qt::ControlModifier) s.Include(ssCtrl);
  if (Buttons & Qt::LeftButton) s.Include(ssLeft);
  if (Buttons & Qt::RightButton) s.Include(ssRight);
  if (Buttons & Qt::MiddleButton) s.Include(ssMiddle);
  return s;
}

// ---- TSizeConstraints

const TypInfo::TClassInfo& TSizeConstraints::StaticClassInfo() {
  using V = TSizeConstraints;
  static const TypInfo::TClassInfo info = TypInfo::TPublish<V>("TSizeConstraints", &Classes::TPersistent::StaticClassInfo())
      .Property("MaxHeight", &V::MaxHeight, &V::SetMaxHeight).Default(0)
      .Property("MaxWidth", &V::MaxWidth, &V::SetMaxWidth).Default(0)
      .Property("MinHeight", &V::MinHeight, &V::SetMinHeight).Default(0)
      .Property("MinWidth", &V::MinWidth, &V::SetMinWidth).Default(0);
  return info;
}

void TSizeConstraints::Constrain(std::int32_t& Width, std::int32_t& Height) const {
  if (FMaxWidth > 0 && Width > FMaxWidth) Width = FMaxWidth;
  if (FMaxHeight > 0 && Height > FMaxHeight) Height = FMaxHeight;
  if (FMinWidth > 0 && Width < FMinWidth) Width = FMinWidth;
  if (FMinHeight > 0 && Height < FMinHeight) Height = FMinHeight;
}

void TSizeConstraints::Change(std::int32_t& Place, std::int32_t Value) {
  // A size is never negative: a negative limit is no limit.
  Value = std::max(Value, 0);
  if (Value == Place) return;
  Place = Value;
  // The control takes the new limits at once.
  FControl->SetBounds(FControl->Left(), FControl->Top(), FControl->Width(), FControl->Height());
}

void TSizeConstraints::Assign(const Classes::TPersistent* Source) {
  if (auto* other = dynamic_cast<const TSizeConstraints*>(Source)) {
    FMaxHeight = other->FMaxHeight;
    FMaxWidth = other->FMaxWidth;
    FMinHeight = other->FMinHeight;
    FMinWidth = other->FMinWidth;
    FControl->SetBounds(FControl->Left(), FControl->Top(), FControl->Width(), FControl->Height());
    return;
  }
  TPersistent::Assign(Source);
}

// ---- TControl

const TypInfo::TClassInfo& TControl::StaticClassInfo() {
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
  FFont->OnChange = System::MakeEvent<&TControl::FontChanged>(this);
}

TControl::~TControl() {
  if (CurrentDrag().Source == this) CurrentDrag() = TDragging();
  if (CurrentDrag().Target == this) CurrentDrag().Target = nullptr;
  if (FParent) FParent->RemoveControl(this);
  FFont->OnChange = {};
}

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
  if (auto* parent = dynamic_cast<TWinControl*>(Value)) SetParent(parent);
}

void TControl::SetBounds(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth, std::int32_t AHeight) {
  if (FConstraints) FConstraints->Constrain(AWidth, AHeight);
  // A place given by anyone but the anchors is the one the anchors keep from now on.
  System::TScopeExit remember([this] {
    if (!FAnchoring) RememberAnchorPlace();
  });
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  Changed(chBounds);
  // An aligned control that changed its own size makes its siblings move.
  if (FParent && FAlign != alNone && !FParent->FAligning) FParent->Realign();
}

Windows::TPoint TControl::ClientToScreen(Windows::TPoint Point) const {
  if (auto* self = dynamic_cast<const TWinControl*>(this)) {
    QPoint p = self->QtSide().Surface()->mapToGlobal(QPoint(Point.X, Point.Y));
    return {p.x(), p.y()};
  }
  if (!FParent) return {Point.X + FLeft, Point.Y + FTop};
  return FParent->ClientToScreen({Point.X + FLeft, Point.Y + FTop});
}

Windows::TPoint TControl::ScreenToClient(Windows::TPoint Point) const {
  Windows::TPoint origin = ClientToScreen({0, 0});
  return {Point.X - origin.X, Point.Y - origin.Y};
}

void TControl::SetAnchors(TAnchors Value) {
  if (Value == FAnchors) return;
  FAnchors = Value;
  RememberAnchorPlace();
}

void TControl::RememberAnchorPlace() {
  FAnchorPlace = BoundsRect();
  FAnchorParentWidth = FParent ? FParent->Width() : 0;
  FAnchorParentHeight = FParent ? FParent->Height() : 0;
}

void TControl::ApplyAnchors() {
  if (!FParent || FAlign != alNone || FAnchors == TAnchors{akLeft, akTop}) return;
  // From the place the control was given, so that growing and shrinking again comes back to
  // it to the pixel.
  std::int64_t left = FAnchorPlace.Left, top = FAnchorPlace.Top;
  std::int64_t width = FAnchorPlace.Width(), height = FAnchorPlace.Height();
  std::int64_t dx = std::int64_t{FParent->Width()} - FAnchorParentWidth;
  std::int64_t dy = std::int64_t{FParent->Height()} - FAnchorParentHeight;
  auto follow = [](bool Near, bool Far, std::int64_t Delta, std::int64_t& Pos, std::int64_t& Size) {
    if (Far && Near)
      Size = std::max<std::int64_t>(Size + Delta, 0);
    else if (Far)
      Pos += Delta;
    else if (!Near)
      Pos += Delta / 2;
  };
  follow(FAnchors.Contains(akLeft), FAnchors.Contains(akRight), dx, left, width);
  follow(FAnchors.Contains(akTop), FAnchors.Contains(akBottom), dy, top, height);
  auto clamp = [](std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); };
  System::TRestore<bool> anchoring(FAnchoring, true);
  SetBounds(clamp(left), clamp(top), clamp(width), clamp(height));
}

void TControl::TellChildren(void (TControl::*ParentChanged)()) {
  if (auto* self = dynamic_cast<TWinControl*>(this))
    for (TControl* c : self->FControls) (c->*ParentChanged)();
}

const TControl::TParentLook<Graphics::TColor> TControl::ColorLook{&TControl::FColor, &TControl::FParentColor, chColor,
                                                                  &TControl::ParentColorChanged};
const TControl::TParentLook<bool> TControl::Ctl3DLook{&TControl::FCtl3D, &TControl::FParentCtl3D, chCtl3D,
                                                      &TControl::ParentCtl3DChanged};
const TControl::TParentLook<bool> TControl::ShowHintLook{&TControl::FShowHint, &TControl::FParentShowHint, chHint,
                                                         &TControl::ParentShowHintChanged};
const TControl::TParentLook<TBiDiMode> TControl::BiDiModeLook{&TControl::FBiDiMode, &TControl::FParentBiDiMode,
                                                              chBiDiMode, &TControl::ParentBiDiModeChanged};

// Given a value of its own, the control stops taking its parent's; its children that take
// theirs from it follow.
template <class T>
void TControl::SetOwnLook(const TParentLook<T>& Look, T Value) {
  this->*Look.FromParent = false;
  if (Value == this->*Look.Value) return;
  this->*Look.Value = Value;
  Changed(Look.Change);
  TellChildren(Look.ParentChanged);
}

template <class T>
void TControl::SetTakesParentLook(const TParentLook<T>& Look, bool Value) {
  if (Value == this->*Look.FromParent) return;
  this->*Look.FromParent = Value;
  (this->*Look.ParentChanged)();
}

template <class T>
void TControl::TakeParentLook(const TParentLook<T>& Look) {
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
  System::TRestore<bool> taking(FTakingParentFont, true);
  FFont->Assign(FParent->Font());
}

void TControl::SetAlign(TAlign Value) {
  if (Value == FAlign) return;
  FAlign = Value;
  if (FParent) FParent->Realign();
}

void TControl::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  Changed(chVisible);
  if (FParent && FAlign != alNone) FParent->Realign();
}

void TControl::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  Changed(chEnabled);
}

bool TControl::Showing() const {
  if (auto* self = dynamic_cast<const TWinControl*>(this)) return self->QtSide().Widget()->isVisible();
  return FVisible && FParent && FParent->Showing();
}

void TControl::SetHint(const std::string& Value) {
  if (Value == FHint) return;
  FHint = Value;
  Changed(chHint);
}

void TControl::SetPopupMenu(Menus::TPopupMenu* Value) {
  if (Value == FPopupMenu) return;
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

void TControl::BeginDrag(bool Immediate) {
  TDragging& d = CurrentDrag();
  if (d.Source) return;
  d = TDragging();
  d.Source = this;
  d.Start = QCursor::pos();
  if (Immediate) {
    // Far enough at once: the next move already drags.
    d.Start -= QPoint(QApplication::startDragDistance() * 2, 0);
    DragTo(QCursor::pos());
  }
}

void TControl::EndDrag(bool Drop) {
  if (CurrentDrag().Source == this) FinishDrag(Drop, QCursor::pos());
}

bool TControl::Dragging() const { return CurrentDrag().Source == this && CurrentDrag().Started; }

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

void TControl::DragOver(System::TObject* Source, int X, int Y, TDragState State, bool& Accept) {
  Accept = false;
  if (FOnDragOver) {
    Accept = true;
    FOnDragOver(this, Source, X, Y, State, Accept);
  }
}

void TControl::DragDrop(System::TObject* Source, int X, int Y) {
  if (FOnDragDrop) FOnDragDrop(this, Source, X, Y);
}

void TControl::DoStartDrag(TDragObject*& DragObject) {
  if (FOnStartDrag) FOnStartDrag(this, DragObject);
}

void TControl::DoEndDrag(System::TObject* Target, int X, int Y) {
  if (FOnEndDrag) FOnEndDrag(this, Target, X, Y);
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
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    throw SysUtils::Exception("A control needs the application: create it first");
  FQtSide->SetWidget(new QWidget);
}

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
  FControls.push_back(AControl);
  AControl->FParent = this;
  if (auto* win = dynamic_cast<TWinControl*>(AControl)) {
    FTabList.push_back(win);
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
    win->FQtSide->Widget()->hide();
    win->FQtSide->Widget()->setParent(nullptr);
    UpdateTabOrder();
  }
  if (AControl->Align() != alNone) Realign();
}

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
  std::vector<TControl*> controls = FControls;
  for (TControl* c : controls)
    if (c->DialogKey(Key, Shift)) return true;
  return false;
}

void TWinControl::WndProc(Messages::TMessage& Message) {
  Message.Result = Windows::DefWindowProcA(FHandle, Message.Msg, Message.WParam, Message.LParam);
}

std::int32_t TWinControl::TabOrder() const {
  if (!Parent()) return -1;
  auto& list = Parent()->FTabList;
  return static_cast<std::int32_t>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TWinControl::SetTabOrder(std::int32_t Value) {
  // While a form loads, its controls come one by one: each takes its place once all are there.
  if (ComponentState() & Classes::csLoading) {
    FLoadedTabOrder = Value;
    return;
  }
  if (!Parent() || Value < 0) return;
  auto& list = Parent()->FTabList;
  std::erase(list, this);
  std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(Value), list.size());
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), this);
  Parent()->UpdateTabOrder();
}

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

bool TWinControl::CanFocus() const {
  for (const TWinControl* c = this; c; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

void TWinControl::SetFocus() { FQtSide->Widget()->setFocus(Qt::OtherFocusReason); }

void TWinControl::Loaded() {
  TControl::Loaded();
  if (FLoadedTabOrder >= 0) {
    std::int32_t order = FLoadedTabOrder;
    FLoadedTabOrder = -1;
    SetTabOrder(order);
  }
}

void TWinControl::GetChildren(const std::function<void(Classes::TComponent*)>& Proc, Classes::TComponent* Root) {
  for (TControl* c : FControls)
    if (c->Owner() == Root) Proc(c);
}

void TWinControl::SetBounds(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth, std::int32_t AHeight) {
  std::int32_t oldWidth = Width(), oldHeight = Height();
  TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (Width() == oldWidth && Height() == oldHeight) return;
  Realign();
  // A copy: a child's resizing may change the children.
  std::vector<TControl*> controls = FControls;
  for (TControl* c : controls) c->ApplyAnchors();
}

Windows::TRect TWinControl::ClientRect() const {
  QWidget* surface = FQtSide->Surface();
  if (surface == FQtSide->Widget()) return TControl::ClientRect();
  return Windows::Rect(0, 0, surface->width(), surface->height());
}

void TWinControl::Realign() {
  if (FAligning) return;
  System::TRestore<bool> aligning(FAligning, true);
  Windows::TRect rect = ClientRect();
  AlignControls(nullptr, rect);
}

void TWinControl::AlignControls(TControl*, Windows::TRect& Rect) {
  auto aligned = [&](TAlign Align) {
    std::vector<TControl*> list;
    for (TControl* c : FControls)
      if (c->Visible() && c->Align() == Align) list.push_back(c);
    std::stable_sort(list.begin(), list.end(), [Align](TControl* a, TControl* b) {
      switch (Align) {
        case alTop: return a->Top() < b->Top();
        case alBottom: return a->Top() + a->Height() > b->Top() + b->Height();
        case alLeft: return a->Left() < b->Left();
        case alRight: return a->Left() + a->Width() > b->Left() + b->Width();
        default: return false;
      }
    });
    return list;
  };
  for (TControl* c : aligned(alTop)) {
    c->SetBounds(Rect.Left, Rect.Top, Rect.Width(), c->Height());
    Rect.Top += c->Height();
  }
  for (TControl* c : aligned(alBottom)) {
    c->SetBounds(Rect.Left, Rect.Bottom - c->Height(), Rect.Width(), c->Height());
    Rect.Bottom -= c->Height();
  }
  for (TControl* c : aligned(alLeft)) {
    c->SetBounds(Rect.Left, Rect.Top, c->Width(), Rect.Height());
    Rect.Left += c->Width();
  }
  for (TControl* c : aligned(alRight)) {
    c->SetBounds(Rect.Right - c->Width(), Rect.Top, c->Width(), Rect.Height());
    Rect.Right -= c->Width();
  }
  for (TControl* c : aligned(alClient)) c->SetBounds(Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
}

void TWinControl::Invalidate() { FQtSide->Surface()->update(); }

void TWinControl::Update() {
  // Paints now what is waiting to be painted, when there is a screen to paint on.
  if (FQtSide->Widget()->isVisible()) FQtSide->Surface()->repaint();
}

void TWinControl::Changed(TChange What) { FQtSide->Apply(What); }

void TWinControl::KeyDown(std::uint16_t& Key, TShiftState Shift) {
  if (FOnKeyDown) FOnKeyDown(this, Key, Shift);
}

void TWinControl::KeyPress(char& Key) {
  if (FOnKeyPress) FOnKeyPress(this, Key);
}

void TWinControl::KeyUp(std::uint16_t& Key, TShiftState Shift) {
  if (FOnKeyUp) FOnKeyUp(this, Key, Shift);
}

void TWinControl::DoEnter() {
  if (FOnEnter) FOnEnter(this);
}

void TWinControl::DoExit() {
  if (FOnExit) FOnExit(this);
}

// ---- The widget side

TWinControl::TQtSide::TQtSide(TWinControl& Control) : FControl(&Control) {}

TWinControl::TQtSide::~TQtSide() { delete FWidget; }

void TWinControl::TQtSide::Detach() {
  FControl = nullptr;
  if (FWidget) FWidget->setProperty("verrControl", QVariant());
}

TWinControl* TWinControl::TQtSide::ControlOf(const QWidget* Widget) {
  for (const QWidget* w = Widget; w; w = w->parentWidget()) {
    QVariant v = w->property("verrControl");
    if (v.isValid()) return static_cast<TWinControl*>(v.value<void*>());
  }
  return nullptr;
}

void TWinControl::TQtSide::SetWidget(QWidget* Widget, QWidget* Surface) {
  QWidget* old = FWidget;
  FWidget = Widget;
  FSurface = Surface ? Surface : Widget;
  FWidget->setProperty("verrControl", QVariant::fromValue(static_cast<void*>(FControl)));
  FWidget->installEventFilter(this);
  if (FSurface != FWidget) FSurface->installEventFilter(this);
  FSurface->setMouseTracking(true);
  ApplyFocusPolicy();
  if (old) {
    FWidget->setParent(old->parentWidget());
    for (TControl* c : FControl->FControls)
      if (auto* win = dynamic_cast<TWinControl*>(c)) {
        win->FQtSide->Widget()->setParent(FWidget);
        win->FQtSide->Apply(chVisible);
      } else if (auto* graphic = dynamic_cast<TGraphicControl*>(c)) {
        graphic->QtSide().Widget()->setParent(FWidget);
        graphic->QtSide().Widget()->lower();
        graphic->QtSide().Apply(chVisible);
      }
    delete old;
  }
  if (FControl->FHandle) Windows::DestroyWindow(FControl->FHandle);
  TWinControl* control = FControl;
  FControl->FHandle = Windows::CreateWidgetWindow(FWidget, [control](Messages::TMessage& M) { control->WndProc(M); });
  for (TChange c : {chBounds, chVisible, chEnabled, chColor, chFont, chCtl3D, chHint, chCursor}) Apply(c);
}

void TWinControl::TQtSide::SetNative(bool ClicksFromWidget) {
  FClicksFromWidget = ClicksFromWidget;
}

void TWinControl::TQtSide::ApplyFocusPolicy() {
  if (!FControl || !FWidget) return;
  FWidget->setFocusPolicy(FControl->FTabStop ? Qt::StrongFocus
                                             : FControl->TakesFocusOnClick() ? Qt::ClickFocus : Qt::NoFocus);
}

void TWinControl::TQtSide::Apply(TChange What) {
  if (!FControl || !FWidget) return;
  TWinControl& c = *FControl;
  switch (What) {
    case chBounds:
      FSettingGeometry = true;
      // A window is placed by its frame and sized by its inside, as the desktop sees it.
      if (FWidget->isWindow()) {
        FWidget->move(c.Left(), c.Top());
        FWidget->resize(std::max(c.Width(), 0), std::max(c.Height(), 0));
      } else {
        FWidget->setGeometry(c.Left(), c.Top(), std::max(c.Width(), 0), std::max(c.Height(), 0));
      }
      FSettingGeometry = false;
      break;
    case chVisible:
      // A control without a parent is no window of its own on the screen.
      FWidget->setVisible(c.Visible() && c.Parent());
      break;
    case chEnabled:
      FWidget->setEnabled(c.Enabled());
      break;
    case chColor: {
      QPalette palette = FWidget->palette();
      QColor color = Graphics::ColorToQColor(c.Color());
      palette.setColor(QPalette::Window, color);
      palette.setColor(QPalette::Base, color);
      FWidget->setPalette(palette);
      FSurface->setAutoFillBackground(!dynamic_cast<TCustomControl*>(FControl));
      break;
    }
    case chFont: {
      FWidget->setFont(Graphics::FontToQFont(*c.Font()));
      // The font's colour is the colour of the control's text.
      QPalette palette = FWidget->palette();
      QColor color = Graphics::ColorToQColor(c.Font()->Color());
      for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, color);
      FWidget->setPalette(palette);
      break;
    }
    case chCtl3D:
    case chBiDiMode:
      break;
    case chHint:
      FWidget->setToolTip(c.ShowHint() ? TextQt::ToQString(c.Hint()) : QString());
      break;
    case chCursor:
      if (c.Cursor() == crDefault)
        FSurface->unsetCursor();
      else
        FSurface->setCursor(CursorShapeOf(c.Cursor()));
      break;
  }
}

bool TWinControl::TQtSide::eventFilter(QObject* Watched, QEvent* Event) {
  if (!FControl) return false;
  bool handled = false;
  if (Watched == FSurface) handled = SurfaceEvent(Event);
  if (!handled && Watched == FWidget) handled = WidgetEvent(Event);
  return handled;
}

bool TWinControl::TQtSide::SurfaceEvent(QEvent* Event) {
  TWinControl* control = FControl;
  bool handled = false;
  // Nothing a handler raises may leave Qt's event loop: the application's handler gets it.
  // The mouse is the control's alone unless its widget wants it too.
  auto call = [&](const std::function<void()>& Proc) {
    Classes::CallHandlingExceptions(control, Proc);
    handled = !control->WidgetTakesMouse();
  };
  if (auto* mouse = dynamic_cast<QSinglePointEvent*>(Event)) {
    // A press that a child control's widget left comes up to its parents: not theirs.
    QWidget* child = FSurface->childAt(mouse->position().toPoint());
    if (child && ControlOf(child) != control) return false;
  }
  switch (Event->type()) {
    case QEvent::Paint:
      if (auto* custom = dynamic_cast<TCustomControl*>(control)) {
        QPainter painter(FSurface);
        Graphics::TCanvasPainting painting(*custom->Canvas(), painter);
        call([&] { custom->Paint(); });
      }
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* e = static_cast<QMouseEvent*>(Event);
      TShiftState shift = ShiftStateOf(e->modifiers(), e->buttons());
      int x = static_cast<int>(e->position().x()), y = static_cast<int>(e->position().y());
      bool dbl = Event->type() == QEvent::MouseButtonDblClick;
      if (dbl) shift.Include(ssDouble);
      FSurface->setProperty("verrClicked", !dbl && e->button() == Qt::LeftButton);
      call([&] {
        if (dbl && e->button() == Qt::LeftButton) control->DblClick();
        if (!dbl && e->button() == Qt::LeftButton && control->DragMode() == dmAutomatic) {
          control->BeginDrag(false);
          if (CurrentDrag().Source == control) CurrentDrag().Start = e->globalPosition().toPoint();
        }
        control->MouseDown(ButtonOf(e->button()), shift, x, y);
      });
      break;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(Event);
      if (CurrentDrag().Source) {
        call([&] { DragTo(e->globalPosition().toPoint()); });
        break;
      }
      call([&] {
        control->MouseMove(ShiftStateOf(e->modifiers(), e->buttons()), static_cast<int>(e->position().x()),
                           static_cast<int>(e->position().y()));
      });
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(Event);
      if (CurrentDrag().Source) {
        bool started = CurrentDrag().Started;
        call([&] { FinishDrag(true, e->globalPosition().toPoint()); });
        if (started) break;
      }
      int x = static_cast<int>(e->position().x()), y = static_cast<int>(e->position().y());
      bool clicked = FSurface->property("verrClicked").toBool() && e->button() == Qt::LeftButton;
      FSurface->setProperty("verrClicked", false);
      QPointer<QWidget> surface(FSurface);
      bool clicksHere = !FClicksFromWidget;
      call([&] {
        control->MouseUp(ButtonOf(e->button()), ShiftStateOf(e->modifiers(), e->buttons()), x, y);
        if (clicked && clicksHere && surface && surface->rect().contains(x, y)) control->Click();
      });
      break;
    }
    case QEvent::Wheel: {
      auto* e = static_cast<QWheelEvent*>(Event);
      int delta = e->angleDelta().y();
      if (delta == 0) break;
      Windows::TPoint at{static_cast<int>(e->position().x()), static_cast<int>(e->position().y())};
      bool used = false;
      Classes::CallHandlingExceptions(control, [&] {
        used = control->DoMouseWheel(ShiftStateOf(e->modifiers(), e->buttons()), delta, at);
      });
      handled = used || !control->WidgetTakesMouse();
      break;
    }
    default:
      break;
  }
  // Qt's own widgets go on with what the control has seen: a line edit places its cursor.
  return handled;
}

bool TWinControl::TQtSide::WidgetEvent(QEvent* Event) {
  TWinControl* control = FControl;
  bool handled = false;
  switch (Event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
      // The desktop moved or resized a window: that too goes through SetBounds.
      if (!FSettingGeometry && FWidget->isWindow()) {
        QPoint pos = FWidget->pos();
        QSize size = FWidget->size();
        Classes::CallHandlingExceptions(control, [&] {
          control->SetBounds(pos.x(), pos.y(), size.width(), size.height());
        });
      }
      break;
    case QEvent::KeyPress: {
      // Keys that a child left go up to its parents' widgets: only the focused one's are its own.
      if (QApplication::focusWidget() != FWidget) break;
      auto* e = static_cast<QKeyEvent*>(Event);
      std::uint16_t key = VirtualKeyOf(e->key());
      bool arrow = key >= Windows::VK_LEFT && key <= Windows::VK_DOWN;
      if ((key == Windows::VK_TAB && !control->WantTabs()) || (arrow && !control->WantArrows())) break;
      TShiftState shift = ShiftStateOf(e->modifiers());
      if (e->key() == Qt::Key_Backtab) shift.Include(ssShift);
      std::string text = TextQt::FromQString(e->text());
      std::uint16_t pressed = key;
      Qt::KeyboardModifiers modifiers = e->modifiers();
      // Alt with a character is an access key, for whichever control of the form has it.
      bool accessKey = (modifiers & Qt::AltModifier) && !(modifiers & (Qt::ControlModifier | Qt::MetaModifier)) &&
                       text.size() == 1 && static_cast<unsigned char>(text[0]) >= 0x20 && text[0] != 0x7F;
      bool dialogKey = (key == Windows::VK_RETURN || key == Windows::VK_ESCAPE) &&
                       (modifiers & ~Qt::KeypadModifier) == Qt::NoModifier;
      bool taken = false;
      Classes::CallHandlingExceptions(control, [&] {
        if (key) control->KeyDown(key, shift);
        TWinControl* root = control;
        while (root->Parent()) root = root->Parent();
        if (key != 0 && dialogKey && root->DialogKey(key, shift)) {
          taken = true;
          return;
        }
        if (accessKey) {
          // Taken or not, nothing is typed: no edit box gets the letter.
          root->DialogChar(text[0]);
          taken = true;
          return;
        }
        // Ctrl with a digit or a sign types nothing on the desktop (Ctrl with a letter is a
        // control character, which the controls leave alone): a shortcut is no typing.
        bool ctrlTyping = (modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier) && text.size() == 1 &&
                          static_cast<unsigned char>(text[0]) >= 0x20;
        if (text.size() == 1 && !ctrlTyping) {
          char c = text[0];
          control->KeyPress(c);
          taken = c == 0;
        }
      });
      // A key that the control took is not Qt's any more (no scrolling, no focus chain).
      handled = (pressed != 0 && key == 0) || taken;
      break;
    }
    case QEvent::KeyRelease: {
      if (QApplication::focusWidget() != FWidget) break;
      auto* e = static_cast<QKeyEvent*>(Event);
      std::uint16_t key = VirtualKeyOf(e->key());
      if (!key) break;
      Classes::CallHandlingExceptions(control, [&] { control->KeyUp(key, ShiftStateOf(e->modifiers())); });
      break;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
      // Another window becoming active is no change of the form's active control; a control
      // that paints its focus paints again.
      auto reason = static_cast<QFocusEvent*>(Event)->reason();
      if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) {
        control->Invalidate();
        break;
      }
      Classes::CallHandlingExceptions(control, [&] {
        if (Event->type() == QEvent::FocusIn)
          control->DoEnter();
        else
          control->DoExit();
      });
      break;
    }
    case QEvent::ContextMenu:
      if (Menus::TPopupMenu* menu = control->PopupMenu(); menu && menu->AutoPopup()) {
        QPoint at = static_cast<QContextMenuEvent*>(Event)->globalPos();
        Classes::CallHandlingExceptions(control, [&] { menu->Popup(at.x(), at.y()); });
        handled = true;
      }
      break;
    default:
      break;
  }
  return handled;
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

class TGraphicControl::TQtSide::TPatch : public QWidget {
public:
  explicit TPatch(TGraphicControl::TQtSide& Side) : FSide(Side) {
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    TGraphicControl* control = FSide.FControl;
    if (!control) return;
    QPainter painter(this);
    Graphics::TCanvasPainting painting(*control->Canvas(), painter);
    Classes::CallHandlingExceptions(control, [&] { control->Paint(); });
  }
  void mousePressEvent(QMouseEvent* Event) override { Mouse(Event, true); }
  void mouseDoubleClickEvent(QMouseEvent* Event) override { Mouse(Event, true); }
  void mouseReleaseEvent(QMouseEvent* Event) override { Mouse(Event, false); }
  void mouseMoveEvent(QMouseEvent* Event) override {
    TGraphicControl* control = FSide.FControl;
    if (!control) return;
    QPoint at = Event->position().toPoint();
    Classes::CallHandlingExceptions(control, [&] {
      control->MouseMove(ShiftStateOf(Event->modifiers(), Event->buttons()), at.x(), at.y());
    });
  }

private:
  void Mouse(QMouseEvent* Event, bool Down) {
    TGraphicControl* control = FSide.FControl;
    if (!control) return;
    QPoint at = Event->position().toPoint();
    bool dbl = Event->type() == QEvent::MouseButtonDblClick;
    TShiftState shift = ShiftStateOf(Event->modifiers(), Event->buttons());
    if (dbl) shift.Include(ssDouble);
    TMouseButton button = ButtonOf(Event->button());
    bool left = Event->button() == Qt::LeftButton;
    if (Down && !dbl) FPressed = left;
    bool clicked = !Down && left && FPressed && rect().contains(at);
    if (!Down) FPressed = false;
    Classes::CallHandlingExceptions(control, [&] {
      if (dbl && left) control->DblClick();
      if (Down)
        control->MouseDown(button, shift, at.x(), at.y());
      else
        control->MouseUp(button, shift, at.x(), at.y());
      if (clicked) control->Click();
    });
  }

  TGraphicControl::TQtSide& FSide;
  bool FPressed = false;
};

TGraphicControl::TQtSide::TQtSide(TGraphicControl& Control) : FControl(&Control), FWidget(new TPatch(*this)) {
  FWidget->hide();
}

TGraphicControl::TQtSide::~TQtSide() { delete FWidget; }

void TGraphicControl::TQtSide::Detach() { FControl = nullptr; }

void TGraphicControl::TQtSide::Apply(TChange What) {
  if (!FControl) return;
  TGraphicControl& c = *FControl;
  switch (What) {
    case chBounds:
      FWidget->setGeometry(c.Left(), c.Top(), std::max(c.Width(), 0), std::max(c.Height(), 0));
      break;
    case chVisible:
      FWidget->setVisible(c.Visible() && c.Parent());
      break;
    case chEnabled:
      FWidget->setEnabled(c.Enabled());
      FWidget->update();
      break;
    case chHint:
      FWidget->setToolTip(c.ShowHint() ? TextQt::ToQString(c.Hint()) : QString());
      break;
    case chCursor:
      if (c.Cursor() == crDefault)
        FWidget->unsetCursor();
      else
        FWidget->setCursor(CursorShapeOf(c.Cursor()));
      break;
    default:
      FWidget->update();
      break;
  }
}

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
  FQtSide->Detach();
}

void TGraphicControl::SetParent(TWinControl* AParent) {
  TControl::SetParent(AParent);
  QWidget* patch = FQtSide->Widget();
  patch->setParent(Parent() ? Parent()->QtSide().Widget() : nullptr);
  // Below the windowed controls, as the parent's own paint would lie.
  patch->lower();
  for (TChange c : {chBounds, chVisible, chEnabled, chHint, chCursor}) FQtSide->Apply(c);
}

void TGraphicControl::Changed(TChange What) { FQtSide->Apply(What); }

void TGraphicControl::Invalidate() { FQtSide->Widget()->update(); }

void TGraphicControl::Update() {
  if (FQtSide->Widget()->isVisible()) FQtSide->Widget()->repaint();
}

void Initialization() {
  Classes::RegisterClasses({&TWinControl::StaticClassInfo(), &TCustomControl::StaticClassInfo()});
}

}  // namespace Controls
