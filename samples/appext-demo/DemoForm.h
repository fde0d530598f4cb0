// The demo's main form: everything it shows comes from AppExtDemo.dfm; the handlers
// that the form file names are its published methods, and each says what it did.
#pragma once

#include <functional>
#include <string>

#include "Forms.h"

class TDemoForm : public Forms::TForm {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TDemoForm(Classes::TComponent* AOwner);

  // Where the handlers report, one line each.
  std::function<void(const std::string&)> Log;

  void TrayDefault(System::TObject* Sender);
  void TrayMenuPopup(System::TObject* Sender);
  void ShowItemClick(System::TObject* Sender);
  void HideItemClick(System::TObject* Sender);
  void QuitItemClick(System::TObject* Sender);
  void AppMinimize(System::TObject* Sender);
  void FormClose(System::TObject* Sender, Forms::TCloseAction& Action);
};
