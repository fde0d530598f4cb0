// The standard controls: push buttons, one-line edit boxes and labels. A button is pressed
// by its access key and, as the form's default or cancel button, by Enter or Escape; a label
// hands its access key to the control it names. The widgets behind them are Qt's own button
// and line edit and a patch that the label paints.
#pragma once

#include <cstdint>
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

// The unit's start-up: makes the controls known to the form reader.
void Initialization();

}  // namespace StdCtrls
