// The record viewer's main form and its row of record buttons: what the window shows comes
// from RecordViewer.dfm; the handlers that the form file names are the form's published
// methods.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Controls.h"
#include "DB.h"
#include "Forms.h"

// Four buttons that move through the records of a data source: First, Prior, Next, Last.
// A button that cannot move (at the first or the last record, or without data) is grey.
class TRecordButtons : public Controls::TCustomControl {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TRecordButtons(Classes::TComponent* AOwner);
  ~TRecordButtons() override;

  DB::TDataSource* DataSource() const;
  void SetDataSource(DB::TDataSource* Value);
  void Paint() override;
  void MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) override;

private:
  class TLink;
  bool CanMove(int Button) const;
  std::unique_ptr<TLink> FLink;
};

class TViewerForm : public Forms::TForm {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TViewerForm(Classes::TComponent* AOwner);

  // Where the form reports what it shows, one line each.
  std::function<void(const std::string&)> Log;

  // Page Down and Page Up: next and prior record; Ctrl+Home and Ctrl+End: first and last;
  // F5 opens or closes the table; Esc closes the window.
  void ViewKeyDown(System::TObject* Sender, std::uint16_t& Key, Controls::TShiftState Shift);
  // The caption names the person shown; the log says what changed.
  void PeopleDataChange(System::TObject* Sender, DB::TField* Field);
  void PeopleStateChange(System::TObject* Sender);
};

namespace ViewerForm {
// The unit's start-up: the form's classes known to the form reader.
void Initialization();
}  // namespace ViewerForm
