// The host's main form. Everything it shows comes from PackageHost.dfm, whose components
// are those of the package VerR400, which the program loads at run time and never names in
// its code; the form only holds the handlers that the form file names, and each says what
// it did in the log.
#pragma once

#include <functional>
#include <string>

#include "Controls.h"
#include "DB.h"
#include "Forms.h"

class THostForm : public Forms::TForm {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit THostForm(Classes::TComponent* AOwner);

  // Where the handlers report, one line each.
  std::function<void(const std::string&)> Log;

  // Page Down and Page Up: next and prior record; Ctrl+Home and Ctrl+End: first and last;
  // F5 opens or closes the table; Esc ends the program.
  void ViewKeyDown(System::TObject* Sender, std::uint16_t& Key, Controls::TShiftState Shift);
  // The caption names the person shown; the log says what changed.
  void PeopleDataChange(System::TObject* Sender, DB::TField* Field);
  void PeopleStateChange(System::TObject* Sender);
  // The notification-area icon: its default action shows the form, its menu moves on or quits.
  void TrayDefault(System::TObject* Sender);
  void TrayMenuPopup(System::TObject* Sender);
  void NextItemClick(System::TObject* Sender);
  void QuitItemClick(System::TObject* Sender);

private:
  DB::TDataSet* People() const;
};

namespace HostForm {
// The unit's start-up: the form's class known to the form reader.
void Initialization();
}  // namespace HostForm
