/*
 * Turns keys, dataset events and tray menu clicks into moves on one dataset, and reports them in
 * the log. The published class information lets a form file bind its events to the handlers by
 * name. The commands don't set the caption themselves: they move, open or close the dataset, and
 * the data source's events then refresh caption and log. The dataset is looked up afresh for each
 * command, so the form keeps no pointer to it.
 */
#include "HostForm.h"

#include <QMenu>
#include <QTimer>

#include "CodePage.h"
#include "FormsQt.h"
#include "MenusQt.h"
#include "Windows.h"

using namespace Windows;

const TypInfo::TClassInfo& THostForm::StaticClassInfo() {
  // The quoted names are what a form file refers to, so renaming one here means changing the form
  // file too.
  static const TypInfo::TClassInfo info = TypInfo::TPublish<THostForm>("THostForm", &Forms::TForm::StaticClassInfo())
      .Method<&THostForm::ViewKeyDown>("ViewKeyDown")
      .Method<&THostForm::PeopleDataChange>("PeopleDataChange")
      .Method<&THostForm::PeopleStateChange>("PeopleStateChange")
      .Method<&THostForm::TrayDefault>("TrayDefault")
      .Method<&THostForm::TrayMenuPopup>("TrayMenuPopup")
      .Method<&THostForm::NextItemClick>("NextItemClick")
      .Method<&THostForm::QuitItemClick>("QuitItemClick");
  return info;
}

THostForm::THostForm(Classes::TComponent* AOwner) : TForm(AOwner) {}

// Null when there is no data source of that name or it has no dataset; callers test for this
// before they act.
DB::TDataSet* THostForm::People() const {
  auto* source = dynamic_cast<DB::TDataSource*>(FindComponent("PeopleSource"));
  return source ? source->DataSet() : nullptr;
}

void THostForm::ViewKeyDown(System::TObject*, std::uint16_t& Key, Controls::TShiftState Shift) {
  DB::TDataSet* data = People();
  if (!data) return;
  bool ctrl = Shift.Contains(Controls::ssCtrl);
  switch (Key) {
    case VK_F5:
      data->SetActive(!data->Active());
      break;
    case VK_ESCAPE:
      Log("key: quit");
      Forms::Application->Terminate();
      break;
    case VK_NEXT:
      if (data->Active()) data->Next();
      break;
    case VK_PRIOR:
      if (data->Active()) data->Prior();
      break;
    case VK_HOME:
    case VK_END:
      // Home and End without Ctrl return here with the key untouched, so the focused control can
      // still use them.
      if (!ctrl) return;
      if (data->Active()) Key == VK_HOME ? data->First() : data->Last();
      break;
    default:
      return;
  }
  // A zero key marks it as used up. Page Down on a closed dataset ends here too: it moves nothing
  // but goes no further.
  Key = 0;
}

namespace {
// A name that the engine holds as it is (beyond the code page) is shown as well as the code
// page can.
std::string NameOf(DB::TDataSet* Data) {
  DB::TField* name = Data->FindField("name");
  if (!name) return std::string();
  return name->IsRawValue() ? CodePage::Utf8ToDisplayText(name->AsString()) : name->AsString();
}
}  // namespace

void THostForm::PeopleDataChange(System::TObject* Sender, DB::TField*) {
  DB::TDataSet* data = static_cast<DB::TDataSource*>(Sender)->DataSet();
  // A closed dataset has no record to name; PeopleStateChange writes the caption for that case.
  if (!data || !data->Active()) return;
  SetCaption(NameOf(data) + " - Package host");
  if (Log) Log("record: " + NameOf(data));
}

void THostForm::PeopleStateChange(System::TObject* Sender) {
  DB::TDataSet* data = static_cast<DB::TDataSource*>(Sender)->DataSet();
  if (!data) return;
  if (data->Active()) {
    SetCaption(NameOf(data) + " - Package host");
    if (Log) Log("opened: " + NameOf(data));
  } else {
    SetCaption("Closed - Package host");
    if (Log) Log("closed");
  }
}

void THostForm::TrayDefault(System::TObject*) {
  Log("tray: default action, showing the form");
  Show();
}

void THostForm::TrayMenuPopup(System::TObject* Sender) {
  // The position is read 100 ms later, since the menu is not yet up during this event. The form's
  // widget is the timer's context, so the call is dropped if the widget goes first.
  auto* menu = static_cast<Menus::TPopupMenu*>(Sender);
  // Where the menu really is, once it is on the screen.
  QTimer::singleShot(100, Widget(), [this, menu] {
    QMenu* shown = Menus::QtMenu(*menu);
    if (!shown || !shown->isVisible()) return;
    QPoint p = shown->pos();
    Log("menu shown at " + std::to_string(p.x()) + "," + std::to_string(p.y()) + " with " +
        std::to_string(shown->actions().size()) + " entries");
  });
}

void THostForm::NextItemClick(System::TObject*) {
  Log("menu: next");
  if (DB::TDataSet* data = People(); data && data->Active()) data->Next();
}

void THostForm::QuitItemClick(System::TObject*) {
  Log("menu: quit");
  Forms::Application->Terminate();
}

namespace HostForm {
void Initialization() { Classes::RegisterClass(THostForm::StaticClassInfo()); }
}  // namespace HostForm
