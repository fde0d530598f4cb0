// The standard controls: push buttons, edit boxes and memos, labels, check boxes and radio
// buttons, list and combo boxes, group boxes and scroll bars. A button is pressed by its
// access key and, as the form's default or cancel button, by Enter or Escape; a label hands
// its access key to the control it names. The widgets behind them are Qt's own; the label and
// the group box paint themselves.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "Classes.h"
#include "Controls.h"

namespace StdCtrls {

// A push button. Its Caption marks the access key with "&"; Alt with that key presses it.
// Enter presses the focused button, or the Default one while the focus is on no button;
// Escape presses the Cancel one. A disabled or hidden button takes none of these.
class TButton : public Controls::TWinControl {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TButton(Classes::TComponent* AOwner);
  ~TButton() override;

  std::string Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  bool Default() const { return FDefault; }
  void SetDefault(bool Value);
  bool Cancel() const { return FCancel; }
  void SetCancel(bool Value) { FCancel = Value; }

  // Runs OnClick, as a press by the mouse, the space bar or a key above does.
  void Click() override;
  bool DialogChar(char Key) override;
  bool DialogKey(std::uint16_t Key, Controls::TShiftState Shift) override;

protected:
  bool TakesFocusOnClick() const override { return true; }
  bool WidgetTakesMouse() const override { return true; }

private:
  std::string FCaption;
  bool FDefault = false;
  bool FCancel = false;
};

// A one-line edit box. Text is the system's bytes in its code page; a character typed or
// pasted that the code page lacks is refused with a beep and a tip that names it.
// OnChange follows every change of the text, also one that sets the text it already had.
class TCustomEdit : public Controls::TWinControl {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TCustomEdit(Classes::TComponent* AOwner);
  ~TCustomEdit() override;

  std::string Text() const;
  void SetText(const std::string& Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  // The most bytes the user may type; 0 for no limit.
  std::int32_t MaxLength() const { return FMaxLength; }
  void SetMaxLength(std::int32_t Value);
  // Whether the whole text is selected when the box gets the focus from the keyboard.
  bool AutoSelect() const { return FAutoSelect; }
  void SetAutoSelect(bool Value) { FAutoSelect = Value; }
  void SelectAll();
  // The character shown for each one typed, so that a password is not seen; #0 (the
  // default) shows the text. The desktop draws its own mark for any other character. Not
  // stored in form files.
  char PasswordChar() const { return FPasswordChar; }
  void SetPasswordChar(char Value);
  System::TNotifyEvent OnChange() const { return FOnChange; }
  void SetOnChange(System::TNotifyEvent Value) { FOnChange = Value; }

protected:
  virtual void Change();
  bool TakesFocusOnClick() const override { return true; }
  bool WidgetTakesMouse() const override { return true; }

private:
  bool FReadOnly = false;
  std::int32_t FMaxLength = 0;
  bool FAutoSelect = true;
  char FPasswordChar = 0;
  System::TNotifyEvent FOnChange;
};

class TEdit : public TCustomEdit {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  using TCustomEdit::TCustomEdit;
};

// A text on the form. With ShowAccelChar the "&" in Caption underlines the access key
// (and "&&" draws one ampersand); Alt with that key focuses FocusControl.
class TCustomLabel : public Controls::TGraphicControl {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TCustomLabel(Classes::TComponent* AOwner);
  ~TCustomLabel() override;

  std::string Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  Controls::TWinControl* FocusControl() const { return FFocusControl; }
  void SetFocusControl(Controls::TWinControl* Value);
  bool ShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool Value);
  // Breaks the caption at word boundaries to the label's width.
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  // Leaves the parent's picture behind the text instead of filling with Color.
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);

  void Paint() override;
  bool DialogChar(char Key) override;
  void Notification(Classes::TComponent* AComponent, Classes::TOperation Operation) override;

private:
  std::string FCaption;
  Controls::TWinControl* FFocusControl = nullptr;
  bool FShowAccelChar = true;
  bool FWordWrap = false;
  bool FTransparent = false;
};

class TLabel : public TCustomLabel {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  using TCustomLabel::TCustomLabel;
};

// A box of several lines of text. Lines holds them (stored as Lines.Strings); Text is the
// same joined by CR LF. With WantReturns Enter breaks the line instead of pressing the
// form's default button; with WantTabs Tab is typed instead of moving the focus.
class TCustomMemo : public Controls::TWinControl {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TCustomMemo(Classes::TComponent* AOwner);
  ~TCustomMemo() override;

  Classes::TStrings* Lines() const { return FLines.get(); }
  void SetLines(const Classes::TStrings* Value) { FLines->Assign(Value); }
  std::string Text() const;
  void SetText(const std::string& Value) { FLines->SetText(Value); }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  std::int32_t MaxLength() const { return FMaxLength; }
  void SetMaxLength(std::int32_t Value) { FMaxLength = std::max(Value, 0); }
  Controls::TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(Controls::TScrollStyle Value);
  bool WantReturns() const { return FWantReturns; }
  void SetWantReturns(bool Value) { FWantReturns = Value; }
  bool WantTabs() const override { return FWantTabs; }
  void SetWantTabs(bool Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  // The caret: X the character in its line, Y the line, both from 0. Setting it moves the
  // caret there (to the end of a shorter line, to the last line below the text) and scrolls
  // it into view.
  Windows::TPoint CaretPos() const;
  void SetCaretPos(Windows::TPoint Value);
  System::TNotifyEvent OnChange() const { return FOnChange; }
  void SetOnChange(System::TNotifyEvent Value) { FOnChange = Value; }

  void KeyDown(std::uint16_t& Key, Controls::TShiftState Shift) override;
  void KeyPress(char& Key) override;

protected:
  virtual void Change();
  bool TakesFocusOnClick() const override { return true; }
  bool WidgetTakesMouse() const override { return true; }

private:
  void LinesChanged(System::TObject* Sender);
  void TextEdited();

  std::unique_ptr<Classes::TStrings> FLines;
  bool FReadOnly = false;
  std::int32_t FMaxLength = 0;
  Controls::TScrollStyle FScrollBars = Controls::ssNone;
  bool FWantReturns = true;
  bool FWantTabs = false;
  bool FWordWrap = true;
  bool FShowingLines = false;
  System::TNotifyEvent FOnChange;
};

class TMemo : public TCustomMemo {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  using TCustomMemo::TCustomMemo;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
const TypInfo::TEnumInfo& EnumInfo(TCheckBoxState);

// A check box: Caption beside a box that the user ticks, clears or, with AllowGrayed, greys.
// OnClick follows every change of its state, by the user or the program, but not while
// the form loads.
class TCheckBox : public Controls::TWinControl {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TCheckBox(Classes::TComponent* AOwner);
  ~TCheckBox() override;

  std::string Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  bool AllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool Value);
  TCheckBoxState State() const;
  void SetState(TCheckBoxState Value);
  bool Checked() const { return State() == cbChecked; }
  void SetChecked(bool Value) { SetState(Value ? cbChecked : cbUnchecked); }
  bool DialogChar(char Key) override;

protected:
  bool TakesFocusOnClick() const override { return true; }
  bool WidgetTakesMouse() const override { return true; }

private:
  std::string FCaption;
  bool FAllowGrayed = false;
};

// A radio button: of the radio buttons with one parent, one is checked at a time.
class TRadioButton : public Controls::TWinControl {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TRadioButton(Classes::TComponent* AOwner);
  ~TRadioButton() override;

  std::string Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  bool Checked() const;
  void SetChecked(bool Value);
  bool DialogChar(char Key) override;

protected:
  bool TakesFocusOnClick() const override { return true; }
  bool WidgetTakesMouse() const override { return true; }

private:
  std::string FCaption;
};

// A list of lines to choose from. ItemIndex is the chosen line, -1 for none; with
// MultiSelect Selected tells each line. Sorted keeps Items in alphabetical order.
class TListBox : public Controls::TWinControl {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TListBox(Classes::TComponent* AOwner);
  ~TListBox() override;

  Classes::TStrings* Items() const { return FItems.get(); }
  void SetItems(const Classes::TStrings* Value) { FItems->Assign(Value); }
  std::int32_t ItemIndex() const;
  void SetItemIndex(std::int32_t Value);
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool Value);
  bool Selected(int Index) const;
  void SetSelected(int Index, bool Value);
  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);
  std::int32_t ItemHeight() const { return FItemHeight; }
  void SetItemHeight(std::int32_t Value);
  // The line at a point of the client area, or -1.
  int ItemAtPos(Windows::TPoint Pos) const;

protected:
  bool TakesFocusOnClick() const override { return true; }
  bool WidgetTakesMouse() const override { return true; }

private:
  void ItemsChanged(System::TObject* Sender);
  void SortItems();
  std::unique_ptr<Classes::TStrings> FItems;
  bool FMultiSelect = false;
  bool FSorted = false;
  bool FSorting = false;
  std::int32_t FItemHeight = 16;
  int FSettingIndex = 0;
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
const TypInfo::TEnumInfo& EnumInfo(TComboBoxStyle);

// An edit box with a list of lines below it to choose from (csDropDown), or only the list
// (csDropDownList). OnChange follows the user's typing and choosing; OnClick their choosing;
// OnDropDown comes as the list opens.
class TComboBox : public Controls::TWinControl {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TComboBox(Classes::TComponent* AOwner);
  ~TComboBox() override;

  Classes::TStrings* Items() const { return FItems.get(); }
  void SetItems(const Classes::TStrings* Value) { FItems->Assign(Value); }
  TComboBoxStyle Style() const { return FStyle; }
  void SetStyle(TComboBoxStyle Value);
  std::int32_t ItemIndex() const;
  void SetItemIndex(std::int32_t Value);
  std::string Text() const;
  void SetText(const std::string& Value);
  std::int32_t DropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(std::int32_t Value);
  std::int32_t MaxLength() const { return FMaxLength; }
  void SetMaxLength(std::int32_t Value);
  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);
  bool DroppedDown() const;
  void SetDroppedDown(bool Value);
  System::TNotifyEvent OnChange() const { return FOnChange; }
  void SetOnChange(System::TNotifyEvent Value) { FOnChange = Value; }
  System::TNotifyEvent OnDropDown() const { return FOnDropDown; }
  void SetOnDropDown(System::TNotifyEvent Value) { FOnDropDown = Value; }

  // The widget's own: the list opening.
  void DropDown();

protected:
  virtual void Change();
  bool TakesFocusOnClick() const override { return true; }
  bool WidgetTakesMouse() const override { return true; }

private:
  void ItemsChanged(System::TObject* Sender);
  void ApplyStyle();
  std::unique_ptr<Classes::TStrings> FItems;
  TComboBoxStyle FStyle = csDropDown;
  std::int32_t FDropDownCount = 8;
  std::int32_t FMaxLength = 0;
  bool FSorted = false;
  bool FSorting = false;
  int FSettingText = 0;
  std::string FText;  // the text of a list-only box that names no line, as a form file may give it
  System::TNotifyEvent FOnChange;
  System::TNotifyEvent FOnDropDown;
};

// A frame with a caption at its top that groups other controls; its children lie inside
// the frame.
class TGroupBox : public Controls::TCustomControl {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TGroupBox(Classes::TComponent* AOwner);

  std::string Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  void Paint() override;
  bool DialogChar(char Key) override;

protected:
  void AlignControls(Controls::TControl* AControl, Windows::TRect& Rect) override;

private:
  std::string FCaption;
};

enum TScrollBarKind { sbHorizontal, sbVertical };
const TypInfo::TEnumInfo& EnumInfo(TScrollBarKind);

// A scroll bar of its own: Position between Min and Max, moved by SmallChange with the
// arrows and by LargeChange with a click beside the thumb. OnChange follows every move.
class TScrollBar : public Controls::TWinControl {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TScrollBar(Classes::TComponent* AOwner);
  ~TScrollBar() override;

  TScrollBarKind Kind() const { return FKind; }
  void SetKind(TScrollBarKind Value);
  std::int32_t Min() const { return FMin; }
  void SetMin(std::int32_t Value) { SetParams(Position(), Value, std::max(Value, FMax)); }
  std::int32_t Max() const { return FMax; }
  void SetMax(std::int32_t Value) { SetParams(Position(), std::min(Value, FMin), Value); }
  std::int32_t Position() const { return FPosition; }
  void SetPosition(std::int32_t Value) { SetParams(Value, FMin, FMax); }
  // Sets the three at once, the position kept within the range.
  void SetParams(std::int32_t APosition, std::int32_t AMin, std::int32_t AMax);
  std::int32_t SmallChange() const { return FSmallChange; }
  void SetSmallChange(std::int32_t Value);
  std::int32_t LargeChange() const { return FLargeChange; }
  void SetLargeChange(std::int32_t Value);
  // The size of the thumb, in the units of the range: the part of the whole that shows.
  std::int32_t PageSize() const { return FPageSize; }
  void SetPageSize(std::int32_t Value);
  System::TNotifyEvent OnChange() const { return FOnChange; }
  void SetOnChange(System::TNotifyEvent Value) { FOnChange = Value; }

protected:
  virtual void Change();
  bool WidgetTakesMouse() const override { return true; }

private:
  void ApplyRange();
  TScrollBarKind FKind = sbHorizontal;
  std::int32_t FMin = 0, FMax = 100, FPosition = 0;
  std::int32_t FSmallChange = 1, FLargeChange = 1, FPageSize = 0;
  int FApplying = 0;
  System::TNotifyEvent FOnChange;
};

// The unit's start-up: makes the controls known to the form reader.
void Initialization();

}  // namespace StdCtrls
