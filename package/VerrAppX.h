// The application extension: a non-visual component whose published properties and
// events stand for those of the application object, and which shows an icon with a hint
// and a popup menu in the notification area. At most one exists in a process.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Classes.h"
#include "Forms.h"
#include "Graphics.h"
#include "Menus.h"
#include "Messages.h"
#include "ShellAPI.h"
#include "Windows.h"

namespace VerrAppX {

// The instances alive or under construction in the process.
extern std::int32_t AppExtCount;

class TVerrAppExt : public Classes::TComponent {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // Raises "Duplicated OcnAppExt component" while another instance exists. In design
  // state it works on a private application object; otherwise on the global one, whose
  // window procedure it replaces until it is destroyed.
  explicit TVerrAppExt(Classes::TComponent* AOwner);
  ~TVerrAppExt() override;
  void Notification(Classes::TComponent* AComponent, Classes::TOperation Operation) override;

  // The names that the component's interface gives its readers (GetTitle); X() reads the
  // same as GetX().
  Graphics::TIcon* GetIcon() const;
  Graphics::TIcon* Icon() const { return GetIcon(); }
  void SetIcon(Graphics::TIcon* Value);
  std::string GetTitle() const;
  std::string Title() const { return GetTitle(); }
  void SetTitle(const std::string& Value);
  std::string GetHelpFile() const;
  std::string HelpFile() const { return GetHelpFile(); }
  void SetHelpFile(const std::string& Value);
  Graphics::TColor GetHintColor() const;
  Graphics::TColor HintColor() const { return GetHintColor(); }
  void SetHintColor(Graphics::TColor Value);
  std::int32_t GetHintPause() const;
  std::int32_t HintPause() const { return GetHintPause(); }
  void SetHintPause(std::int32_t Value);
  std::int32_t GetHintShortPause() const;
  std::int32_t HintShortPause() const { return GetHintShortPause(); }
  void SetHintShortPause(std::int32_t Value);
  std::int32_t GetHintHidePause() const;
  std::int32_t HintHidePause() const { return GetHintHidePause(); }
  void SetHintHidePause(std::int32_t Value);
  bool GetShowHint() const;
  bool ShowHint() const { return GetShowHint(); }
  void SetShowHint(bool Value);

  bool TrayIconActive() const { return FTrayIconActive; }
  void SetTrayIconActive(bool Value);
  Graphics::TIcon* TrayIcon() const { return FTrayIcon.get(); }
  void SetTrayIcon(Graphics::TIcon* Value);
  std::string GetTrayHint() const;
  std::string TrayHint() const { return GetTrayHint(); }
  void SetTrayHint(const std::string& Value);
  Menus::TPopupMenu* TrayPopup() const { return FTrayPopup; }
  void SetTrayPopup(Menus::TPopupMenu* Value);
  System::TNotifyEvent OnTrayDefault() const { return FOnTrayDefault; }
  void SetOnTrayDefault(System::TNotifyEvent Value) { FOnTrayDefault = Value; }

  System::TNotifyEvent GetOnActivate() const;
  System::TNotifyEvent OnActivate() const { return GetOnActivate(); }
  void SetOnActivate(System::TNotifyEvent Value);
  System::TNotifyEvent GetOnDeactivate() const;
  System::TNotifyEvent OnDeactivate() const { return GetOnDeactivate(); }
  void SetOnDeactivate(System::TNotifyEvent Value);
  Forms::TExceptionEvent GetOnException() const;
  Forms::TExceptionEvent OnException() const { return GetOnException(); }
  void SetOnException(Forms::TExceptionEvent Value);
  Forms::TIdleEvent GetOnIdle() const;
  Forms::TIdleEvent OnIdle() const { return GetOnIdle(); }
  void SetOnIdle(Forms::TIdleEvent Value);
  Forms::THelpEvent GetOnHelp() const;
  Forms::THelpEvent OnHelp() const { return GetOnHelp(); }
  void SetOnHelp(Forms::THelpEvent Value);
  System::TNotifyEvent GetOnHint() const;
  System::TNotifyEvent OnHint() const { return GetOnHint(); }
  void SetOnHint(System::TNotifyEvent Value);
  Forms::TMessageEvent GetOnMessage() const;
  Forms::TMessageEvent OnMessage() const { return GetOnMessage(); }
  void SetOnMessage(Forms::TMessageEvent Value);
  System::TNotifyEvent GetOnMinimize() const;
  System::TNotifyEvent OnMinimize() const { return GetOnMinimize(); }
  void SetOnMinimize(System::TNotifyEvent Value);
  System::TNotifyEvent GetOnRestore() const;
  System::TNotifyEvent OnRestore() const { return GetOnRestore(); }
  void SetOnRestore(System::TNotifyEvent Value);
  Forms::TShowHintEvent GetOnShowHint() const;
  Forms::TShowHintEvent OnShowHint() const { return GetOnShowHint(); }
  void SetOnShowHint(Forms::TShowHintEvent Value);

  // The application window's procedure while the component is installed.
  void IconTrayWndProc(Messages::TMessage& Message);

  Forms::TApplication* Application() const { return FApplication; }
  Windows::TFarProc OldWndProc() const { return FOldWndProc; }
  Windows::TFarProc NewWndProc() const { return FNewWndProc; }
  const ShellAPI::NOTIFYICONDATAA& IconData() const { return FIconData; }

private:
  void IconChange(System::TObject* Sender);
  void BringMainFormForward();
  // Undoes what construction did, as the destructor's steps.
  void Release() noexcept;

  Forms::TApplication* FApplication = nullptr;
  Windows::TFarProc FOldWndProc = 0;
  Windows::TFarProc FNewWndProc = 0;
  bool FTrayIconActive = false;
  std::unique_ptr<Graphics::TIcon> FTrayIcon;
  Menus::TPopupMenu* FTrayPopup = nullptr;
  ShellAPI::NOTIFYICONDATAA FIconData{};
  System::TNotifyEvent FOnTrayDefault;
  std::unique_ptr<Forms::TApplication> FDesignApplication;  // design state only
  bool FCounted = false;
};

// Puts TVerrAppExt on the palette page "Verrtools".
void Register();

// The unit's start-up: no instance yet, and the class known to the form reader.
void Initialization();

}  // namespace VerrAppX
