/*
 * Shows file-open dialogs and message boxes through one replaceable backend and turns the answers
 * into component properties or modal results. The message functions fill a TMessageBox, and
 * TOpenDialog::Execute passes itself along with a TOpenChoice to be filled in. Unless another
 * backend was installed, the first use makes the one built on Qt, which needs a QApplication to
 * exist by then. Backend and host are shared by the whole program; the host is optional and
 * supplies the title, a fallback parent window and the help command.
 */
#include "Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <cerrno>
#include <utility>

#include "DialogsQt.h"
#include "TextQt.h"

namespace Dialogs {

using TextQt::FromQString;
using TextQt::ToQString;

namespace {

// The names follow the order of TOpenOption; a new option needs its name at the same position.
constexpr const char* OpenOptionNames[] = {
    "ofReadOnly", "ofOverwritePrompt", "ofHideReadOnly", "ofNoChangeDir", "ofShowHelp", "ofNoValidate",
    "ofAllowMultiSelect", "ofExtensionDifferent", "ofPathMustExist", "ofFileMustExist", "ofCreatePrompt",
    "ofShareAware", "ofNoReadOnlyReturn", "ofNoTestFileCreate", "ofNoNetworkButton", "ofNoLongNames",
    "ofOldStyleDialog", "ofNoDereferenceLinks",
};

// ShowMessageBox walks this table to build a box, so a button missing here would never appear even
// when it is in the set.
constexpr TMsgDlgBtn AllButtons[] = {mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry,
                                      mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp};

// A message box breaks lines at CR as well as at LF.
QString BoxText(std::string_view Text) {
  QString text = ToQString(Text);
  // CR LF goes first: replacing lone CRs before it would turn each CR LF into two line breaks.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

// Qt's name filters for a filter of description|pattern pairs.
QStringList NameFilters(const QString& Filter) {
  const QStringList parts = Filter.split(QLatin1Char('|'));
  QStringList filters;
  // Parts are taken in twos, and a last part without a partner is dropped. An empty filter splits
  // into one part and so gives no filters.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString& description = parts[i];
    // Qt reads the patterns from the last parentheses of the text; several are separated by spaces.
    const QString patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
    const QString shown = QLatin1Char('(') + patterns + QLatin1Char(')');
    // "Pascal unit (*.pas)|*.pas" already ends with "(*.pas)" and stays as it is; "All files|*"
    // becomes "All files (*)". The comparison is exact, so "Sources (*.pas;*.inc)" still gets "
    // (*.pas *.inc)" appended.
    filters << (description.endsWith(shown) ? description : description + QLatin1Char(' ') + shown);
  }
  return filters;
}

// The file dialog, which refuses a name that the system's text cannot hold (it would come
// back with "?" for the letters the code page lacks, naming another file or none), and with
// ofPathMustExist a typed name in a folder that is not there.
class TFileDialog : public QFileDialog {
public:
  TFileDialog(QWidget* Parent, TOpenOptions Options) : QFileDialog(Parent), FOptions(Options) {}
  // Returning before the base call keeps the dialog open with the user's selection, so another
  // name can be chosen.
  void accept() override {
    // A name passes only if converting it to the system's text and back gives the same string.
    for (const QString& file : selectedFiles())
      if (ToQString(FromQString(file)) != file) {
        QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("The name %1 holds characters that this program cannot use. "
                                            "Choose a file whose name has none, or rename it.")
                                 .arg(file));
        return;
      }
    if (FOptions.Contains(ofPathMustExist))
      for (const QString& file : selectedFiles())
        if (!QFileInfo(file).absoluteDir().exists()) {
          QMessageBox::warning(this, windowTitle(),
                               QStringLiteral("The folder %1 does not exist.").arg(QFileInfo(file).absolutePath()));
          return;
        }
    QFileDialog::accept();
  }

private:
  TOpenOptions FOptions;
};

// What Escape and Enter stand for in a box of these buttons.
std::optional<TMsgDlgBtn> FirstOf(TMsgDlgButtons Buttons, std::initializer_list<TMsgDlgBtn> Candidates) {
  // The order of Candidates decides, not the order of the set; with no match the box has no such
  // button.
  for (TMsgDlgBtn b : Candidates)
    if (Buttons.Contains(b)) return b;
  return std::nullopt;
}

TDialogsHost*& Host() {
  // The host is not owned: it must outlive its registration, or be withdrawn by setting null.
  static TDialogsHost* host = nullptr;
  return host;
}

std::unique_ptr<TDialogsBackend>& Backend() {
  // The holder is on the heap and is never destroyed, so it can still be used while other statics
  // are torn down at exit.
  static std::unique_ptr<TDialogsBackend>* backend = new std::unique_ptr<TDialogsBackend>();
  return *backend;
}

}  // namespace

void SetDialogsHost(TDialogsHost* AHost) { Host() = AHost; }

QWidget* OwnerWindow() {
  // The active window comes before the main one, so a dialog opened from a secondary form lies
  // over that form. Null gives a dialog without a parent.
  if (QWidget* active = QApplication::activeWindow()) return active;
  return Host() ? Host()->MainWindow() : nullptr;
}

std::string ApplicationTitle() {
  if (Host()) return Host()->Title();
  // What the application's title would be: the program's name.
  if (QCoreApplication::instance()) return FromQString(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
  // Without a Qt application object the C library's own record of the program name serves.
  return program_invocation_short_name;
}

void RequireApplication() {
  // The cast also rejects a plain QCoreApplication, which cannot carry widgets. The check has to
  // precede the first widget, since Qt aborts the program when one is constructed without a
  // QApplication.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    throw SysUtils::Exception("A dialog needs the application: create it first");
}

// The argument's value is unused; its type selects this overload.
const TypInfo::TEnumInfo& EnumInfo(TOpenOption) {
  static const TypInfo::TEnumInfo info{"TOpenOption", OpenOptionNames};
  return info;
}

Controls::TModalResult ModalResultOf(TMsgDlgBtn Button) {
  switch (Button) {
    case mbYes: return Controls::mrYes;
    case mbNo: return Controls::mrNo;
    case mbOK: return Controls::mrOk;
    case mbCancel: return Controls::mrCancel;
    case mbAbort: return Controls::mrAbort;
    case mbRetry: return Controls::mrRetry;
    case mbIgnore: return Controls::mrIgnore;
    case mbAll: return Controls::mrAll;
    case mbNoToAll: return Controls::mrNoToAll;
    case mbYesToAll: return Controls::mrYesToAll;
    case mbHelp: return Controls::mrNone;
  }
  return Controls::mrNone;
}

Controls::TModalResult MessageDlg(std::string_view Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                                  std::int32_t HelpCtx) {
  TMessageBox box;
  box.Text = Msg;
  switch (DlgType) {
    case mtWarning: box.Caption = "Warning"; break;
    case mtError: box.Caption = "Error"; break;
    case mtInformation: box.Caption = "Information"; break;
    case mtConfirmation: box.Caption = "Confirm"; break;
    case mtCustom: box.Caption = ApplicationTitle(); break;
  }
  box.Type = DlgType;
  box.Buttons = Buttons;
  // For mbYesNoCancel, OK is absent, so Enter gives Yes, and Escape gives Cancel. With mbOK alone
  // both give OK.
  box.DefaultButton = FirstOf(Buttons, {mbOK, mbYes, mbRetry});
  box.CancelButton = FirstOf(Buttons, {mbCancel, mbNo, mbOK});
  box.HelpContext = HelpCtx;
  return DialogsBackend().ShowMessageBox(box);
}

void ShowMessage(std::string_view Msg) {
  TMessageBox box;
  box.Text = Msg;
  box.Caption = ApplicationTitle();
  // Type and Buttons keep their initial values, which means no icon and a single OK.
  box.DefaultButton = box.CancelButton = mbOK;
  DialogsBackend().ShowMessageBox(box);
}

void ShowErrorBox(std::string_view Message) {
  TMessageBox box;
  box.Text = Message;
  box.Caption = ApplicationTitle();
  box.Type = mtError;
  box.DefaultButton = box.CancelButton = mbOK;
  DialogsBackend().ShowMessageBox(box);
}

// ---- The dialog components

const TypInfo::TClassInfo& TCommonDialog::StaticClassInfo() {
  static const TypInfo::TClassInfo info =
      TypInfo::TPublish<TCommonDialog>("TCommonDialog", &Classes::TComponent::StaticClassInfo());
  return info;
}

TCommonDialog::TCommonDialog(Classes::TComponent* AOwner) : TComponent(AOwner) {}

const TypInfo::TClassInfo& TOpenDialog::StaticClassInfo() {
  using C = TOpenDialog;
  // The two Default values repeat the initial values of FFilterIndex and FOptions in the class;
  // change them together.
  static const TypInfo::TClassInfo info = TypInfo::TPublish<C>("TOpenDialog", &TCommonDialog::StaticClassInfo())
      .Property("DefaultExt", &C::DefaultExt, &C::SetDefaultExt)
      .Property("FileName", &C::FileName, &C::SetFileName)
      .Property("Filter", &C::Filter, &C::SetFilter)
      .Property("FilterIndex", &C::FilterIndex, &C::SetFilterIndex).Default(1)
      .Property("InitialDir", &C::InitialDir, &C::SetInitialDir)
      .Property("Options", &C::Options, &C::SetOptions).Default(TOpenOptions{ofHideReadOnly})
      .Property("Title", &C::Title, &C::SetTitle);
  return info;
}

TOpenDialog::TOpenDialog(Classes::TComponent* AOwner) : TCommonDialog(AOwner) {}

bool TOpenDialog::Execute() {
  TOpenChoice choice;
  choice.FilterIndex = FFilterIndex;
  // A cancelled dialog, or a backend that accepts without naming a file, leaves every property
  // untouched. Past this line there is at least one file, which FFiles[0] below relies on.
  if (!DialogsBackend().Execute(*this, choice) || choice.Files.empty()) return false;
  std::string extension = FDefaultExt;
  // Strips leading stars and dots: "*.pas" and ".pas" become "pas", while "*.*" becomes empty and
  // turns off both completion and the extension check.
  extension.erase(0, extension.find_first_not_of("*."));
  FFiles.Clear();
  for (std::string& file : choice.Files) {
    // The default extension completes a typed name, but never hides a file that has none.
    const QFileInfo typed(ToQString(file));
    // With "pas", a typed "/src/main" becomes "/src/main.pas" only if the former does not exist
    // and the latter does. If neither exists, the name stays as typed.
    if (!extension.empty() && !typed.exists() && typed.suffix().isEmpty() &&
        QFileInfo::exists(ToQString(file + "." + extension)))
      file += "." + extension;
    FFiles.Add(file);
  }
  FFileName = FFiles[0];
  FFilterIndex = choice.FilterIndex;
  // Cleared first so that the result of an earlier Execute does not linger. Only the first file is
  // compared, ignoring case: "A.PAS" matches "pas", "a.txt" does not.
  FOptions.Exclude(ofExtensionDifferent);
  if (!extension.empty() && !SysUtils::SameText(SysUtils::ExtractFileExt(FFileName), "." + extension))
    FOptions.Include(ofExtensionDifferent);
  return true;
}

// ---- The desktop's dialogs

bool TDesktopDialogs::Execute(const TOpenDialog& Dialog, TOpenChoice& Choice) {
  RequireApplication();
  const TOpenOptions options = Dialog.Options();
  TFileDialog dialog(OwnerWindow(), options);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (!Dialog.Title().empty()) dialog.setWindowTitle(ToQString(Dialog.Title()));
  // Multiple selection takes precedence over ofFileMustExist, and Qt's mode for it accepts
  // existing files only. AnyFile lets a name through that does not exist yet.
  dialog.setFileMode(options.Contains(ofAllowMultiSelect) ? QFileDialog::ExistingFiles
                     : options.Contains(ofFileMustExist)  ? QFileDialog::ExistingFile
                                                          : QFileDialog::AnyFile);
  if (options.Contains(ofNoDereferenceLinks)) dialog.setOption(QFileDialog::DontResolveSymlinks);
  const QStringList filters = NameFilters(ToQString(Dialog.Filter()));
  dialog.setNameFilters(filters);
  // FilterIndex counts from 1, so 2 selects filters[1]; a value out of range leaves Qt's own
  // selection.
  if (Dialog.FilterIndex() >= 1 && Dialog.FilterIndex() <= filters.size())
    dialog.selectNameFilter(filters[Dialog.FilterIndex() - 1]);
  const QFileInfo last(ToQString(Dialog.FileName()));
  // A relative FileName is resolved against the current directory. If its folder is gone,
  // InitialDir is used, but the bare file name is still proposed below.
  if (!Dialog.FileName().empty() && last.absoluteDir().exists())
    dialog.setDirectory(last.absolutePath());
  else if (!Dialog.InitialDir().empty())
    dialog.setDirectory(ToQString(Dialog.InitialDir()));
  if (!Dialog.FileName().empty()) dialog.selectFile(last.fileName());
  if (dialog.exec() != QDialog::Accepted) return false;
  Choice.Files.clear();
  for (const QString& file : dialog.selectedFiles()) Choice.Files.push_back(FromQString(file));
  // Position 1 in the list goes back as FilterIndex 2. If the filter is not found, the index that
  // the caller put into Choice stays.
  if (const qsizetype index = filters.indexOf(dialog.selectedNameFilter()); index >= 0)
    Choice.FilterIndex = static_cast<std::int32_t>(index) + 1;
  return true;
}

Controls::TModalResult TDesktopDialogs::ShowMessageBox(const TMessageBox& Box) {
  RequireApplication();
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (Box.Type) {
    case mtWarning: icon = QMessageBox::Warning; break;
    case mtError: icon = QMessageBox::Critical; break;
    case mtInformation: icon = QMessageBox::Information; break;
    case mtConfirmation: icon = QMessageBox::Question; break;
    case mtCustom: break;
  }
  QMessageBox box(icon, ToQString(Box.Caption), BoxText(Box.Text), QMessageBox::NoButton, OwnerWindow());
  // File names are shown as they are, never read as markup.
  box.setTextFormat(Qt::PlainText);
  // Remembers which button stands for which answer, so the click is identified by pointer and not
  // by Qt's standard codes, which mbAll lacks.
  std::vector<std::pair<QAbstractButton*, TMsgDlgBtn>> buttons;
  for (TMsgDlgBtn b : AllButtons) {
    if (!Box.Buttons.Contains(b)) continue;
    QAbstractButton* button = nullptr;
    switch (b) {
      case mbYes: button = box.addButton(QMessageBox::Yes); break;
      case mbNo: button = box.addButton(QMessageBox::No); break;
      case mbOK: button = box.addButton(QMessageBox::Ok); break;
      case mbCancel: button = box.addButton(QMessageBox::Cancel); break;
      case mbAbort: button = box.addButton(QMessageBox::Abort); break;
      case mbRetry: button = box.addButton(QMessageBox::Retry); break;
      case mbIgnore: button = box.addButton(QMessageBox::Ignore); break;
      case mbAll: button = box.addButton(QStringLiteral("&All"), QMessageBox::AcceptRole); break;
      case mbNoToAll: button = box.addButton(QMessageBox::NoToAll); break;
      case mbYesToAll: button = box.addButton(QMessageBox::YesToAll); break;
      case mbHelp: button = box.addButton(QMessageBox::Help); break;
    }
    buttons.emplace_back(button, b);
    // An empty optional equals no button, so a box without a default or cancel button skips these
    // calls.
    if (Box.DefaultButton == b) box.setDefaultButton(static_cast<QPushButton*>(button));
    if (Box.CancelButton == b) box.setEscapeButton(button);
  }
  for (;;) {
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    auto it = std::find_if(buttons.begin(), buttons.end(), [clicked](const auto& p) { return p.first == clicked; });
    // No known button was clicked, so the box counts as cancelled.
    if (it == buttons.end()) return Box.CancelButton ? ModalResultOf(*Box.CancelButton) : Controls::mrNone;
    if (it->second != mbHelp) return ModalResultOf(it->second);
    // Help asks for the box's help topic; the box comes back for an answer.
    constexpr std::uint16_t HELP_CONTEXT = 1;
    // Without a host, Help merely shows the box again.
    if (Host()) Host()->HelpCommand(HELP_CONTEXT, Box.HelpContext);
  }
}

std::unique_ptr<TDialogsBackend> SetDialogsBackend(std::unique_ptr<TDialogsBackend> NewBackend) {
  // Makes the desktop backend if none exists yet, so the caller gets one back to reinstall later.
  // Installing null makes the next use create a fresh desktop backend.
  DialogsBackend();
  std::unique_ptr<TDialogsBackend> old = std::move(Backend());
  Backend() = std::move(NewBackend);
  return old;
}

TDialogsBackend& DialogsBackend() {
  // The reference holds only until the backend is replaced and its returned owner lets it go.
  if (!Backend()) Backend() = std::make_unique<TDesktopDialogs>();
  return *Backend();
}

// TCommonDialog is not registered: it is abstract, so no instance of it can be made.
void Initialization() { Classes::RegisterClass(TOpenDialog::StaticClassInfo()); }

}  // namespace Dialogs
