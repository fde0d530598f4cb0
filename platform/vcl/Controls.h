// Controls: the visible components of a form. TControl has a place, a look and the mouse and
// drag events; TWinControl is a window of its own (a Qt widget) with children, the keyboard
// focus and the tab order; TCustomControl paints itself on its Canvas. The Qt side is in
// ControlsQt.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes.h"
#include "Graphics.h"
#include "Menus.h"
#include "Windows.h"

namespace Controls {

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
const TypInfo::TEnumInfo& EnumInfo(TAlign);
enum TMouseButton { mbLeft, mbRight, mbMiddle };
const TypInfo::TEnumInfo& EnumInfo(TMouseButton);
enum TShiftStateElement { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
const TypInfo::TEnumInfo& EnumInfo(TShiftStateElement);
using TShiftState = System::TSet<TShiftStateElement>;
enum TDragMode { dmManual, dmAutomatic };
const TypInfo::TEnumInfo& EnumInfo(TDragMode);
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
enum TBorderStyle { bsNone, bsSingle };
const TypInfo::TEnumInfo& EnumInfo(TBorderStyle);
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
const TypInfo::TEnumInfo& EnumInfo(TScrollStyle);
// The sides of the parent that a control keeps its distance to as the parent is resized.
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
const TypInfo::TEnumInfo& EnumInfo(TAnchorKind);
using TAnchors = System::TSet<TAnchorKind>;
enum TBiDiMode { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };
const TypInfo::TEnumInfo& EnumInfo(TBiDiMode);
enum TDragKind { dkDrag, dkDock };
const TypInfo::TEnumInfo& EnumInfo(TDragKind);
enum TImeMode {
  imDisable, imClose, imOpen, imDontCare, imSAlpha, imAlpha, imHira, imSKata, imKata, imChinese, imSHanguel,
  imHanguel,
};
const TypInfo::TEnumInfo& EnumInfo(TImeMode);

// The mouse pointer's shape, by the platform's numbers; form files name them (crDrag).
using TCursor = std::int16_t;
constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6,
                  crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11,
                  crDrag = -12, crNoDrop = -13, crHSplit = -14, crVSplit = -15, crMultiDrag = -16,
                  crSQLWait = -17, crNo = -18, crAppStart = -19, crHelp = -20, crHandPoint = -21,
                  crSizeAll = -22, crSize = -22;
bool CursorToIdent(std::int32_t Cursor, std::string& Ident);
bool IdentToCursor(std::string_view Ident, std::int32_t& Cursor);

// The answer of a modal dialog or a message box, by the button that gave it.
using TModalResult = std::int32_t;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
                       mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10;

// Whether Key is the access key that Caption marks with "&" ("&&" is an ampersand),
// ignoring case as the code page does.
bool IsAccel(char Key, std::string_view Caption);

// What is dragged: the control that started it unless a handler of OnStartDrag says otherwise.
class TDragObject : public System::TObject {
public:
  virtual ~TDragObject() = default;
};

using TMouseEvent = System::TMethodPointer<void(System::TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = System::TMethodPointer<void(System::TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = System::TMethodPointer<void(System::TObject* Sender, std::uint16_t& Key, TShiftState Shift)>;
using TKeyPressEvent = System::TMethodPointer<void(System::TObject* Sender, char& Key)>;
using TDragOverEvent = System::TMethodPointer<void(System::TObject* Sender, System::TObject* Source, int X, int Y,
                                                   TDragState State, bool& Accept)>;
using TDragDropEvent = System::TMethodPointer<void(System::TObject* Sender, System::TObject* Source, int X, int Y)>;
using TStartDragEvent = System::TMethodPointer<void(System::TObject* Sender, TDragObject*& DragObject)>;
class TDragDockObject : public TDragObject {};
using TStartDockEvent = System::TMethodPointer<void(System::TObject* Sender, TDragDockObject*& DragObject)>;
using TEndDragEvent = System::TMethodPointer<void(System::TObject* Sender, System::TObject* Target, int X, int Y)>;

class TWinControl;
class TControl;

// The smallest and largest size a control may take, 0 for no limit; every SetBounds keeps
// within them.
class TSizeConstraints : public Classes::TPersistent {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TSizeConstraints(TControl* AControl) : FControl(AControl) {}

  std::int32_t MaxHeight() const { return FMaxHeight; }
  void SetMaxHeight(std::int32_t Value) { Change(FMaxHeight, Value); }
  std::int32_t MaxWidth() const { return FMaxWidth; }
  void SetMaxWidth(std::int32_t Value) { Change(FMaxWidth, Value); }
  std::int32_t MinHeight() const { return FMinHeight; }
  void SetMinHeight(std::int32_t Value) { Change(FMinHeight, Value); }
  std::int32_t MinWidth() const { return FMinWidth; }
  void SetMinWidth(std::int32_t Value) { Change(FMinWidth, Value); }
  // A size brought within the limits: the largest first, then the smallest.
  void Constrain(std::int32_t& Width, std::int32_t& Height) const;
  void Assign(const Classes::TPersistent* Source) override;

private:
  void Change(std::int32_t& Place, std::int32_t Value);
  TControl* FControl;
  std::int32_t FMaxHeight = 0, FMaxWidth = 0, FMinHeight = 0, FMinWidth = 0;
};

// A control: a rectangle in its parent with a look of its own or its parent's. Every change
// of place or size goes through SetBounds, also those that alignment and the parent's
// resizing make. Setting Color, Font, Ctl3D or ShowHint turns the matching Parent* off;
// turning a Parent* on takes the parent's value again, and later changes of the parent's.
class TControl : public Classes::TComponent {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TControl(Classes::TComponent* AOwner);
  ~TControl() override;

  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* AParent);

  std::int32_t Left() const { return FLeft; }
  void SetLeft(std::int32_t Value) { SetBounds(Value, FTop, FWidth, FHeight); }
  std::int32_t Top() const { return FTop; }
  void SetTop(std::int32_t Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
  std::int32_t Width() const { return FWidth; }
  void SetWidth(std::int32_t Value) { SetBounds(FLeft, FTop, Value, FHeight); }
  std::int32_t Height() const { return FHeight; }
  void SetHeight(std::int32_t Value) { SetBounds(FLeft, FTop, FWidth, Value); }
  virtual void SetBounds(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth, std::int32_t AHeight);
  Windows::TRect BoundsRect() const { return Windows::Bounds(FLeft, FTop, FWidth, FHeight); }
  // The inside, in the control's own coordinates; without a frame the whole control.
  virtual Windows::TRect ClientRect() const { return Windows::Rect(0, 0, FWidth, FHeight); }
  std::int32_t ClientWidth() const { return ClientRect().Width(); }
  std::int32_t ClientHeight() const { return ClientRect().Height(); }
  Windows::TPoint ClientToScreen(Windows::TPoint Point) const;
  Windows::TPoint ScreenToClient(Windows::TPoint Point) const;

  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool Value);
  Graphics::TColor Color() const { return FColor; }
  void SetColor(Graphics::TColor Value);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  Graphics::TFont* Font() const { return FFont.get(); }
  void SetFont(const Graphics::TFont* Value) { FFont->Assign(Value); }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);
  bool Ctl3D() const { return FCtl3D; }
  void SetCtl3D(bool Value);
  bool ParentCtl3D() const { return FParentCtl3D; }
  void SetParentCtl3D(bool Value);
  std::string Hint() const { return FHint; }
  void SetHint(const std::string& Value);
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value);
  bool ParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool Value);
  Menus::TPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(Menus::TPopupMenu* Value);
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor Value);
  TDragMode DragMode() const { return FDragMode; }
  void SetDragMode(TDragMode Value) { FDragMode = Value; }
  TCursor DragCursor() const { return FDragCursor; }
  void SetDragCursor(TCursor Value) { FDragCursor = Value; }
  // A control anchored to the right or bottom moves, or grows, as its parent grows; one
  // anchored to neither side of a direction keeps its centre there.
  TAnchors Anchors() const { return FAnchors; }
  void SetAnchors(TAnchors Value);
  TSizeConstraints* Constraints() const { return FConstraints.get(); }
  void SetConstraints(TSizeConstraints* Value) { FConstraints->Assign(Value); }
  // Kept for the form file; text here always runs left to right.
  TBiDiMode BiDiMode() const { return FBiDiMode; }
  void SetBiDiMode(TBiDiMode Value);
  bool ParentBiDiMode() const { return FParentBiDiMode; }
  void SetParentBiDiMode(bool Value);
  bool IsBiDiModeStored() const { return !FParentBiDiMode; }
  // Kept for the form file: nothing docks here.
  TDragKind DragKind() const { return FDragKind; }
  void SetDragKind(TDragKind Value) { FDragKind = Value; }
  TStartDockEvent OnStartDock() const { return FOnStartDock; }
  void SetOnStartDock(TStartDockEvent Value) { FOnStartDock = Value; }
  TEndDragEvent OnEndDock() const { return FOnEndDock; }
  void SetOnEndDock(TEndDragEvent Value) { FOnEndDock = Value; }

  // The storage rules: Color, Font, Ctl3D and ShowHint are stored while their Parent* is off.
  bool IsColorStored() const { return !FParentColor; }
  bool IsFontStored() const { return !FParentFont; }
  bool IsCtl3DStored() const { return !FParentCtl3D; }
  bool IsShowHintStored() const { return !FParentShowHint; }

  // Asks for the whole control to be painted again, soon.
  virtual void Invalidate() {}
  // Paints the invalid parts now.
  virtual void Update() {}
  void Repaint() {
    Invalidate();
    Update();
  }
  // Whether the control and all its parents are visible.
  bool Showing() const;

  // Dragging: started by the user's press with dmAutomatic, or by BeginDrag.
  void BeginDrag(bool Immediate);
  void EndDrag(bool Drop);
  bool Dragging() const;

  System::TNotifyEvent OnClick() const { return FOnClick; }
  void SetOnClick(System::TNotifyEvent Value) { FOnClick = Value; }
  System::TNotifyEvent OnDblClick() const { return FOnDblClick; }
  void SetOnDblClick(System::TNotifyEvent Value) { FOnDblClick = Value; }
  TMouseEvent OnMouseDown() const { return FOnMouseDown; }
  void SetOnMouseDown(TMouseEvent Value) { FOnMouseDown = Value; }
  TMouseMoveEvent OnMouseMove() const { return FOnMouseMove; }
  void SetOnMouseMove(TMouseMoveEvent Value) { FOnMouseMove = Value; }
  TMouseEvent OnMouseUp() const { return FOnMouseUp; }
  void SetOnMouseUp(TMouseEvent Value) { FOnMouseUp = Value; }
  TDragDropEvent OnDragDrop() const { return FOnDragDrop; }
  void SetOnDragDrop(TDragDropEvent Value) { FOnDragDrop = Value; }
  TDragOverEvent OnDragOver() const { return FOnDragOver; }
  void SetOnDragOver(TDragOverEvent Value) { FOnDragOver = Value; }
  TStartDragEvent OnStartDrag() const { return FOnStartDrag; }
  void SetOnStartDrag(TStartDragEvent Value) { FOnStartDrag = Value; }
  TEndDragEvent OnEndDrag() const { return FOnEndDrag; }
  void SetOnEndDrag(TEndDragEvent Value) { FOnEndDrag = Value; }

  bool HasParent() const override { return true; }
  Classes::TComponent* GetParentComponent() const override;
  void SetParentComponent(Classes::TComponent* Value) override;
  void Notification(Classes::TComponent* AComponent, Classes::TOperation Operation) override;

  // The user's input, as the window reports it; descendants replace these and call them.
  virtual void Click();
  virtual void DblClick();
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  // A drag over this control: OnDragOver decides, refusing without a handler.
  virtual void DragOver(System::TObject* Source, int X, int Y, TDragState State, bool& Accept);
  virtual void DragDrop(System::TObject* Source, int X, int Y);
  virtual void DoStartDrag(TDragObject*& DragObject);
  virtual void DoEndDrag(System::TObject* Target, int X, int Y);
  // The wheel turned by Delta (120 a notch, away from the user positive) over the point of
  // the client area; true when the control used it.
  virtual bool DoMouseWheel(TShiftState Shift, int WheelDelta, Windows::TPoint MousePos);
  // Before the control's PopupMenu opens at a right click (MousePos in the client area): a
  // control that shows a menu of its own there sets Handled.
  virtual void DoContextPopup(Windows::TPoint MousePos, bool& Handled);
  // Alt with a letter or digit that the focused control left: true when this control takes
  // it as its access key, pressing or focusing what it stands for. A windowed control offers
  // it to its children in turn. A key that no control takes is typed nowhere.
  virtual bool DialogChar(char Key);
  // Enter or Escape that the focused control left: true when this control answers it (the
  // default and the cancel button). A windowed control offers it to its children in turn.
  virtual bool DialogKey(std::uint16_t Key, TShiftState Shift);

protected:
  // What a change of the control's state means for its window.
  enum TChange { chBounds, chVisible, chEnabled, chColor, chFont, chCtl3D, chHint, chCursor, chBiDiMode };
  virtual void Changed(TChange What) { (void)What; }
  // The parent's look reaching a child that takes it.
  void ParentColorChanged();
  void ParentFontChanged();
  void ParentCtl3DChanged();
  void ParentShowHintChanged();
  // Calls ParentChanged on each child control, where this control has children.
  void TellChildren(void (TControl::*ParentChanged)());
  friend class TWinControl;

  // The fields behind the properties, for constructors that set their class's own values
  // without turning a Parent* off.
  Graphics::TColor FColor = Graphics::clWindow;
  bool FParentColor = true;
  bool FCtl3D = true;
  bool FParentCtl3D = true;
  bool FShowHint = false;
  bool FParentShowHint = true;

private:
  friend class TSizeConstraints;
  // A look that the control takes from its parent until it is given one of its own (Color,
  // Ctl3D, ShowHint, BiDiMode): its field, the field that says it is taken, what the window
  // is told of a change, and the function that takes it, by which it reaches the children.
  template <class T>
  struct TParentLook {
    T TControl::*Value;
    bool TControl::*FromParent;
    TChange Change;
    void (TControl::*ParentChanged)();
  };
  static const TParentLook<Graphics::TColor> ColorLook;
  static const TParentLook<bool> Ctl3DLook, ShowHintLook;
  static const TParentLook<TBiDiMode> BiDiModeLook;
  template <class T>
  void SetOwnLook(const TParentLook<T>& Look, T Value);
  template <class T>
  void SetTakesParentLook(const TParentLook<T>& Look, bool Value);
  template <class T>
  void TakeParentLook(const TParentLook<T>& Look);
  void FontChanged(System::TObject* Sender);
  void ParentBiDiModeChanged();
  // Where the control was put last, and its parent's size then: the anchors work from it.
  void RememberAnchorPlace();
  void ApplyAnchors();

  TWinControl* FParent = nullptr;
  std::int32_t FLeft = 0;
  std::int32_t FTop = 0;
  std::int32_t FWidth = 0;
  std::int32_t FHeight = 0;
  TAlign FAlign = alNone;
  bool FVisible = true;
  bool FEnabled = true;
  std::unique_ptr<Graphics::TFont> FFont;
  bool FParentFont = true;
  bool FTakingParentFont = false;
  std::string FHint;
  Menus::TPopupMenu* FPopupMenu = nullptr;
  TCursor FCursor = crDefault;
  TDragMode FDragMode = dmManual;
  TCursor FDragCursor = crDrag;
  TAnchors FAnchors{akLeft, akTop};
  std::unique_ptr<TSizeConstraints> FConstraints;
  TBiDiMode FBiDiMode = bdLeftToRight;
  bool FParentBiDiMode = true;
  TDragKind FDragKind = dkDrag;
  bool FAnchoring = false;
  Windows::TRect FAnchorPlace;
  std::int32_t FAnchorParentWidth = 0, FAnchorParentHeight = 0;
  TStartDockEvent FOnStartDock;
  TEndDragEvent FOnEndDock;
  System::TNotifyEvent FOnClick;
  System::TNotifyEvent FOnDblClick;
  TMouseEvent FOnMouseDown;
  TMouseMoveEvent FOnMouseMove;
  TMouseEvent FOnMouseUp;
  TDragDropEvent FOnDragDrop;
  TDragOverEvent FOnDragOver;
  TStartDragEvent FOnStartDrag;
  TEndDragEvent FOnEndDrag;
};

// A control with a window of its own: children, the keyboard focus and the tab order. Its
// children are freed with it.
class TWinControl : public TControl {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TWinControl(Classes::TComponent* AOwner);
  ~TWinControl() override;

  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TControl* Controls(int Index) const { return FControls.at(static_cast<std::size_t>(Index)); }
  // The child at the point of the client area, or null.
  TControl* ControlAtPos(Windows::TPoint Pos) const;

  // The place among the parent's windowed children when the user presses Tab; -1 without a
  // parent. Setting it moves the others along.
  std::int32_t TabOrder() const;
  void SetTabOrder(std::int32_t Value);
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool Value);
  // Kept for the form file: the input method of East Asian text entry.
  TImeMode ImeMode() const { return FImeMode; }
  void SetImeMode(TImeMode Value) { FImeMode = Value; }
  std::string ImeName() const { return FImeName; }
  void SetImeName(const std::string& Value) { FImeName = Value; }
  bool Focused() const;
  // Whether the control and its parents are visible and enabled.
  bool CanFocus() const;
  virtual void SetFocus();
  Windows::HWND Handle() const { return FHandle; }

  // Lays out the aligned children in the client area: top, bottom, left, right, then the rest.
  void Realign();
  void SetBounds(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth, std::int32_t AHeight) override;
  Windows::TRect ClientRect() const override;
  // Where the client area starts in the control's window: below a form's menu bar. The
  // children lie there, and the window is that much larger than Width and Height.
  virtual Windows::TPoint ClientOffset() const { return {0, 0}; }
  void Invalidate() override;
  void Update() override;

  TKeyEvent OnKeyDown() const { return FOnKeyDown; }
  void SetOnKeyDown(TKeyEvent Value) { FOnKeyDown = Value; }
  TKeyPressEvent OnKeyPress() const { return FOnKeyPress; }
  void SetOnKeyPress(TKeyPressEvent Value) { FOnKeyPress = Value; }
  TKeyEvent OnKeyUp() const { return FOnKeyUp; }
  void SetOnKeyUp(TKeyEvent Value) { FOnKeyUp = Value; }
  System::TNotifyEvent OnEnter() const { return FOnEnter; }
  void SetOnEnter(System::TNotifyEvent Value) { FOnEnter = Value; }
  System::TNotifyEvent OnExit() const { return FOnExit; }
  void SetOnExit(System::TNotifyEvent Value) { FOnExit = Value; }

  // The stored children: the controls this one is the parent of, that the root owns.
  void GetChildren(const std::function<void(Classes::TComponent*)>& Proc, Classes::TComponent* Root) override;
  void Loaded() override;

  // The keyboard, as the window reports it: Key 0 after KeyDown means handled. Descendants
  // replace these and call them for the events.
  virtual void KeyDown(std::uint16_t& Key, TShiftState Shift);
  virtual void KeyPress(char& Key);
  // A typed character that KeyPress's one byte cannot carry, in UTF-16: one beyond ASCII in
  // the UTF-8 code page, or one that Windows-1252 lacks (which a control that takes text
  // refuses visibly). Key empty after it means handled; OnKeyPress hears of one-byte keys only.
  virtual void KeyPressWide(std::u16string& Key);
  virtual void KeyUp(std::uint16_t& Key, TShiftState Shift);
  virtual void DoEnter();
  virtual void DoExit();
  // Whether Tab and Shift+Tab reach KeyDown instead of moving the focus.
  virtual bool WantTabs() const { return false; }
  // The arrow keys are the control's own unless this says no.
  virtual bool WantArrows() const { return true; }
  bool DialogChar(char Key) override;
  bool DialogKey(std::uint16_t Key, TShiftState Shift) override;
  // The procedure of the control's window: every message sent to Handle comes here.
  // Descendants that handle a message of their own replace it and pass on the others.
  virtual void WndProc(Messages::TMessage& Message);
  // Whether the widget's own handling sees the mouse after the control's events (an edit box
  // placing its caret); a control that paints itself takes the mouse alone. Keys that KeyDown
  // leaves (Key not 0) always go on to the widget.
  virtual bool WidgetTakesMouse() const { return false; }

  // The window (ControlsQt.h).
  class TQtSide;
  TQtSide& QtSide() const { return *FQtSide; }

protected:
  void Changed(TChange What) override;
  // Whether a click gives the control the focus when it is no tab stop (an edit box, a
  // button), as the desktop's own controls do; a form or a panel keeps the focus where it is.
  virtual bool TakesFocusOnClick() const { return false; }
  // A child came or went, or changed its place, size, alignment or visibility.
  virtual void AlignControls(TControl* AControl, Windows::TRect& Rect);
  // ClientOffset changed: the window and the children take their places again.
  void ClientOffsetChanged();
  void InsertControl(TControl* AControl);
  void RemoveControl(TControl* AControl);
  // A control that is a tool's own part laid over a window (a designer's grab handle) takes
  // no place in its parent's tab order, so the TabOrder of the parent's own controls, and
  // what a form file stores of it, stays as if it were not there.
  void SetOutsideTabOrder(bool Value);

private:
  friend class TControl;
  void UpdateTabOrder();
  // Puts the children whose TabOrder a form file gave in their places, lowest first, so
  // that each ends at the place read whatever the order they were created in.
  void ApplyLoadedTabOrders();
  std::vector<TControl*> FControls;
  std::vector<TWinControl*> FTabList;
  std::int32_t FLoadedTabOrder = -1;
  bool FOutsideTabOrder = false;
  bool FTabStop = false;
  bool FAligning = false;
  TImeMode FImeMode = imDontCare;
  std::string FImeName;
  std::unique_ptr<TQtSide> FQtSide;
  Windows::HWND FHandle = 0;
  TKeyEvent FOnKeyDown;
  TKeyPressEvent FOnKeyPress;
  TKeyEvent FOnKeyUp;
  System::TNotifyEvent FOnEnter;
  System::TNotifyEvent FOnExit;
};

// A windowed control that paints itself: Paint draws on Canvas while the window paints.
class TCustomControl : public TWinControl {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TCustomControl(Classes::TComponent* AOwner);
  ~TCustomControl() override;
  Graphics::TCanvas* Canvas() const { return FCanvas.get(); }
  virtual void Paint() {}

private:
  std::unique_ptr<Graphics::TCanvas> FCanvas;
};

// A control without a window of its own (a label): it paints itself on its parent with
// Paint and Canvas, lies below its windowed siblings and takes the mouse, never the focus.
// Its Qt side is in ControlsQt.h.
class TGraphicControl : public TControl {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TGraphicControl(Classes::TComponent* AOwner);
  ~TGraphicControl() override;
  Graphics::TCanvas* Canvas() const { return FCanvas.get(); }
  virtual void Paint() {}
  void SetParent(TWinControl* AParent) override;
  void Invalidate() override;
  void Update() override;

  class TQtSide;
  TQtSide& QtSide() const { return *FQtSide; }

protected:
  void Changed(TChange What) override;

private:
  std::unique_ptr<Graphics::TCanvas> FCanvas;
  std::unique_ptr<TQtSide> FQtSide;
};

// The unit's start-up: makes the control classes known to the form reader.
void Initialization();

}  // namespace Controls
