// The common dialogs and message boxes: the file-open dialog, MessageDlg, ShowMessage and
// the box in which the application shows an exception. They are shown by a backend: the
// desktop one puts Qt's file dialog and message boxes over the active form; a test installs
// one of its own that answers them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Classes.h"
#include "Controls.h"

namespace Dialogs {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };
using TMsgDlgButtons = System::TSet<TMsgDlgBtn>;
inline constexpr TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
inline constexpr TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
inline constexpr TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};

// The answer of each button: mbYes gives mrYes, mbOK mrOk, ...; mbHelp gives none, as it
// asks for help and leaves the box open.
Controls::TModalResult ModalResultOf(TMsgDlgBtn Button);

// A message box as the backend shows it: its text (CR, LF and CR LF break lines), caption,
// icon and buttons, and which buttons Enter and Escape stand for. Closing the box is Escape;
// without a cancel button neither does anything.
struct TMessageBox {
  std::string Text;
  std::string Caption;
  TMsgDlgType Type = mtCustom;
  TMsgDlgButtons Buttons{mbOK};
  std::optional<TMsgDlgBtn> DefaultButton;
  std::optional<TMsgDlgBtn> CancelButton;
  std::int32_t HelpContext = 0;
};

// A box with the type's caption ("Warning", "Error", "Information", "Confirm"; the
// application's title for mtCustom) and icon. Enter gives OK, else Yes, else Retry; Escape
// and closing the box give Cancel, else No, else OK, where the box has that button.
Controls::TModalResult MessageDlg(std::string_view Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                                  std::int32_t HelpCtx);
// A box with the application's title, the text and OK.
void ShowMessage(std::string_view Msg);
// The box that shows an exception that ended a command: an error box with the application's
// title, the message and OK.
void ShowErrorBox(std::string_view Message);

enum TOpenOption {
  ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate, ofAllowMultiSelect,
  ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt, ofShareAware, ofNoReadOnlyReturn,
  ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames, ofOldStyleDialog, ofNoDereferenceLinks,
};
const TypInfo::TEnumInfo& EnumInfo(TOpenOption);
using TOpenOptions = System::TSet<TOpenOption>;

// A dialog of the desktop that a component stands for: Execute shows it and waits.
class TCommonDialog : public Classes::TComponent {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TCommonDialog(Classes::TComponent* AOwner);
  // True when the user chose; false when they cancelled.
  virtual bool Execute() = 0;
};

// Asks for a file to open. Filter is pairs of description and pattern separated by "|"
// ("Pascal unit (*.pas)|*.pas|All files|*"), several patterns of a pair by ";"; FilterIndex
// counts the pairs from 1. The dialog starts in FileName's folder, else in InitialDir,
// else in the current one. A typed name is taken as it stands unless Options ask that the
// file or its folder exist; DefaultExt ("pas", "*.pas" and ".pas" alike) completes a typed
// name without extension when only the completed one names a file. Names are the system's
// text, as edit boxes show them: the desktop's dialog refuses a file whose name that text
// cannot hold.
class TOpenDialog : public TCommonDialog {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TOpenDialog(Classes::TComponent* AOwner);

  std::string DefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const std::string& Value) { FDefaultExt = Value; }
  std::string FileName() const { return FFileName; }
  void SetFileName(const std::string& Value) { FFileName = Value; }
  std::string Filter() const { return FFilter; }
  void SetFilter(const std::string& Value) { FFilter = Value; }
  std::int32_t FilterIndex() const { return FFilterIndex; }
  void SetFilterIndex(std::int32_t Value) { FFilterIndex = Value; }
  std::string InitialDir() const { return FInitialDir; }
  void SetInitialDir(const std::string& Value) { FInitialDir = Value; }
  TOpenOptions Options() const { return FOptions; }
  void SetOptions(TOpenOptions Value) { FOptions = Value; }
  // The dialog's caption; empty for the desktop's ("Open").
  std::string Title() const { return FTitle; }
  void SetTitle(const std::string& Value) { FTitle = Value; }
  // The chosen files: one, or several with ofAllowMultiSelect; FileName is the first.
  const Classes::TStringList& Files() const { return FFiles; }

  // On a choice sets FileName, Files, FilterIndex and ofExtensionDifferent (the chosen
  // file's extension is not DefaultExt).
  bool Execute() override;

private:
  std::string FDefaultExt;
  std::string FFileName;
  std::string FFilter;
  std::int32_t FFilterIndex = 1;
  std::string FInitialDir;
  TOpenOptions FOptions{ofHideReadOnly};
  std::string FTitle;
  Classes::TStringList FFiles;
};

// What the backend answers for a file dialog.
struct TOpenChoice {
  std::vector<std::string> Files;  // as the user chose or typed them, full paths
  std::int32_t FilterIndex = 1;
};

class TDialogsBackend {
public:
  virtual ~TDialogsBackend() = default;
  // Shows the dialog as its settings say; false when the user cancels.
  virtual bool Execute(const TOpenDialog& Dialog, TOpenChoice& Choice) = 0;
  virtual Controls::TModalResult ShowMessageBox(const TMessageBox& Box) = 0;
};

// Qt's file dialog and message box over the active form, waiting for the user.
class TDesktopDialogs : public TDialogsBackend {
public:
  bool Execute(const TOpenDialog& Dialog, TOpenChoice& Choice) override;
  Controls::TModalResult ShowMessageBox(const TMessageBox& Box) override;
};

// Installs the backend for the dialogs that follow and hands back the one it replaces (the
// desktop one, made on first use).
std::unique_ptr<TDialogsBackend> SetDialogsBackend(std::unique_ptr<TDialogsBackend> Backend);
TDialogsBackend& DialogsBackend();

// The unit's start-up: makes the dialogs known to the form reader.
void Initialization();

}  // namespace Dialogs
