#include "DemoForm.h"

#include <QMenu>
#include <QTimer>

#include "FormData.h"
#include "Menus.h"

const TypInfo::TClassInfo& TDemoForm::StaticClassInfo() {
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TDemoForm>("TDemoForm", &Forms::TForm::StaticClassInfo())
      .Method<&TDemoForm::TrayDefault>("TrayDefault")
      .Method<&TDemoForm::TrayMenuPopup>("TrayMenuPopup")
      .Method<&TDemoForm::ShowItemClick>("ShowItemClick")
      .Method<&TDemoForm::HideItemClick>("HideItemClick")
      .Method<&TDemoForm::QuitItemClick>("QuitItemClick")
      .Method<&TDemoForm::AppMinimize>("AppMinimize");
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
    if (!menu->Menu() || !menu->Menu()->isVisible()) return;
    QPoint p = menu->Menu()->pos();
    Log("menu shown at " + std::to_string(p.x()) + "," + std::to_string(p.y()) + " with " +
        std::to_string(menu->Menu()->actions().size()) + " entries");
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

namespace {

using FormData::TFormObject;
using FormData::TFormProperty;
using FormData::TFormValue;

TFormProperty Text(std::string Name, std::string Value) {
  TFormValue v;
  v.Type = FormData::vaString;
  v.Bytes = std::move(Value);
  return {std::move(Name), std::move(v)};
}
TFormProperty Ident(std::string Name, std::string Value) {
  TFormValue v;
  v.Type = FormData::vaIdent;
  v.Bytes = std::move(Value);
  return {std::move(Name), std::move(v)};
}
TFormProperty Number(std::string Name, std::int64_t Value) {
  TFormValue v;
  v.Type = Value >= -32768 && Value <= 32767 ? FormData::vaInt16 : FormData::vaInt32;
  v.Integer = Value;
  return {std::move(Name), std::move(v)};
}
TFormProperty True(std::string Name) {
  TFormValue v;
  v.Type = FormData::vaTrue;
  return {std::move(Name), std::move(v)};
}
TFormObject Object(std::string ClassName, std::string Name, std::vector<TFormProperty> Properties,
                   std::vector<TFormObject> Children = {}) {
  TFormObject o;
  o.ClassName = std::move(ClassName);
  o.Name = std::move(Name);
  o.Properties = std::move(Properties);
  o.Children = std::move(Children);
  return o;
}

}  // namespace

FormData::TFormObject BuiltInDemoForm() {
  return Object("TDemoForm", "DemoForm",
                {Number("Left", 240), Number("Top", 160), Number("Width", 420), Number("Height", 180),
                 Text("Caption", "VerR400 application extension"),
                 Text("Hint", "Close me: the icon stays in the notification area|"
                              "Double-click the icon to bring the window back")},
                {Object("TVerrAppExt", "VerrAppExt1",
                        {Text("Title", "AppExt Demo"), Ident("HintColor", "clYellow"), Number("HintPause", 300),
                         Number("HintHidePause", 6000), True("ShowHint"), True("TrayIconActive"),
                         Text("TrayHint", "AppExt demo: right-click for the menu, double-click to show"),
                         Ident("TrayPopup", "TrayMenu"), Ident("OnTrayDefault", "TrayDefault"),
                         Ident("OnMinimize", "AppMinimize")}),
                 Object("TPopupMenu", "TrayMenu", {Ident("OnPopup", "TrayMenuPopup")},
                        {Object("TMenuItem", "ShowItem",
                                {Text("Caption", "&Show window"), True("Default"), Ident("OnClick", "ShowItemClick")}),
                         Object("TMenuItem", "HideItem", {Text("Caption", "&Hide window"), Ident("OnClick", "HideItemClick")}),
                         Object("TMenuItem", "N1", {Text("Caption", "-")}),
                         Object("TMenuItem", "QuitItem", {Text("Caption", "&Quit"), Ident("OnClick", "QuitItemClick")})})});
}
