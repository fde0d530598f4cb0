// Private to the component library and the programs on Qt: the window that a dialog belongs
// to, and what the dialogs ask of the application that shows them.
#pragma once

#include <QWidget>
#include <cstdint>
#include <string>

#include "Dialogs.h"

namespace Dialogs {

// What the dialogs need of the application they belong to. The global application sets
// itself as the dialogs' host while it lives (Forms); the dialogs never call it by name, so
// that the application can show its error box through them.
class TDialogsHost {
public:
  virtual ~TDialogsHost() = default;
  virtual std::string Title() const = 0;
  // The main form's window; null without one.
  virtual QWidget* MainWindow() const = 0;
  virtual bool HelpCommand(std::uint16_t Command, std::int32_t Data) = 0;
};
void SetDialogsHost(TDialogsHost* Host);

// The window a dialog belongs to: the active one, else the main form's; null for none.
QWidget* OwnerWindow();
// The caption of the boxes that have no caption of their own: the application's title, or
// the program's name where no application has started.
std::string ApplicationTitle();
// Raises unless the Qt application that a dialog needs is there.
void RequireApplication();

}  // namespace Dialogs
