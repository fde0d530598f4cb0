/*
 * Reacts to events of the tray icon, its menu, the application and the form's own closing,
 * reporting each event through Log and then showing, hiding or ending. Hiding leaves the
 * application running; the quit entry terminates it. The handlers call Log without testing it, and
 * an empty std::function throws, so it has to be set before the form is loaded and events can
 * arrive.
 */
#include "DemoForm.h"

#include <QTimer>

#include "FormsQt.h"
#include "MenusQt.h"
#include "ShellAPI.h"

const TypInfo::TClassInfo& TDemoForm::StaticClassInfo() {
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TDemoForm>("TDemoForm", &Forms::TForm::StaticClassInfo())
      .Method<&TDemoForm::TrayDefault>("TrayDefault")
      .Method<&TDemoForm::TrayMenuPopup>("TrayMenuPopup")
      .Method<&TDemoForm::ShowItemClick>("ShowItemClick")
      .Method<&TDemoForm::HideItemClick>("HideItemClick")
      .Method<&TDemoForm::QuitItemClick>("QuitItemClick")
      .Method<&TDemoForm::AppMinimize>("AppMinimize")
      .Method<&TDemoForm::FormClose>("FormClose");
  return info;
}

TDemoForm::TDemoForm(Classes::TComponent* AOwner) : TForm(AOwner) {}

void TDemoForm::TrayDefault(System::TObject*) {
  Log("default action: showing the main form");
  Show();
}

void TDemoForm::TrayMenuPopup(System::TObject* Sender) {
  auto* menu = static_cast<Menus::TPopupMenu*>(Sender);
  Windows::TPoint at = menu->PopupPoint();
  Log("menu requested at " + std::to_string(at.X) + "," + std::to_string(at.Y));
  // Where the menu really is, once it is on the screen.
  QTimer::singleShot(100, Widget(), [this, menu] {
    // The form's widget is the timer's context, so this callback is dropped if the widget is
    // destroyed first. The menu is captured as a bare pointer and must outlive the 100 ms.
    QMenu* shown = Menus::QtMenu(*menu);
    if (!shown || !shown->isVisible()) return;
    QPoint p = shown->pos();
    Log("menu shown at " + std::to_string(p.x()) + "," + std::to_string(p.y()) + " with " +
        std::to_string(shown->actions().size()) + " entries");
  });
}

void TDemoForm::ShowItemClick(System::TObject*) {
  Log("menu: show");
  Show();
}

void TDemoForm::HideItemClick(System::TObject*) {
  Log("menu: hide");
  Hide();
}

void TDemoForm::QuitItemClick(System::TObject*) {
  Log("menu: quit");
  Forms::Application->Terminate();
}

void TDemoForm::AppMinimize(System::TObject*) {
  Log("minimised: hiding to the notification area");
  Hide();
}

void TDemoForm::FormClose(System::TObject*, Forms::TCloseAction& Action) {
  // Where there is no notification area, closing the window ends the demo: nothing else
  // would be left to bring it back.
  if (!ShellAPI::NotificationAreaAvailable()) {
    Log("closed: ending, as there is no notification area");
    // Action stays as it came in, so the close goes ahead.
    return;
  }
  Log("closed: hiding to the notification area");
  Hide();
  // Hide has already taken the window away; caNone keeps the close itself from going further.
  Action = Forms::caNone;
}
