// The grid demo's main form: what the window shows comes from GridDemo.dfm; the handlers that
// the form file names are the form's published methods.
#pragma once

#include <functional>
#include <string>

#include "DB.h"
#include "Forms.h"

class TGridDemoForm : public Forms::TForm {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TGridDemoForm(Classes::TComponent* AOwner);

  // Where the form reports what it shows, one line each.
  std::function<void(const std::string&)> Log;
  // Where Ctrl+W writes the columns' states; empty: nowhere.
  std::string StatesFile;

  // The name column's pick list, the born column's ellipsis button, the score column's menu.
  void AddColumnEditors();
  void BornButtonClick(System::TObject* Sender);
  void ScoreItemClick(System::TObject* Sender);

  // Ctrl+1 to Ctrl+9: that many lines per row; Ctrl+Up and Ctrl+Down: one more, one fewer;
  // Ctrl+L logs the grid's layout; Ctrl+T turns fitted rows on and off; Ctrl+W writes the
  // columns' states; Ctrl+Q closes the window.
  void GridKeyDown(System::TObject* Sender, std::uint16_t& Key, Controls::TShiftState Shift);
  // The caption shows the line count, the person and the dataset's state; the log says what
  // changed, and gives the layout after each change of state.
  void PeopleDataChange(System::TObject* Sender, DB::TField* Field);
  void PeopleStateChange(System::TObject* Sender);
  // Logs the line count, the row heights, the rows, the link's buffers, the current cell;
  // then each data row's height, and the columns shown.
  void LogLayout();
  void LogSelection();

private:
  void UpdateCaption();
};

namespace GridDemoForm {
// The unit's start-up: the form's class known to the form reader.
void Initialization();
}  // namespace GridDemoForm
