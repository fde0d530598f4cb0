#include "CodeprismForm.h"

#include <new>
#include <utility>

#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "Conversion.h"
#include "PendingFile.h"
#include "SysUtils.h"
#include "TextQt.h"

namespace CodeprismForm {

namespace {

// Paths are the file system's bytes; Qt holds them as text.
std::string PathBytes(const QString& Path) { return QFile::encodeName(Path).toStdString(); }
QString PathText(const std::string& Path) { return QFile::decodeName(QByteArray::fromStdString(Path)); }

// A message box breaks lines at CR as well as at LF.
QString BoxText(QString Text) {
  Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  Text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return Text;
}

QPushButton* MakeButton(QWidget* Owner, const char* Name, const QRect& Bounds, const QString& Caption) {
  auto* button = new QPushButton(Caption, Owner);
  button->setObjectName(QLatin1String(Name));
  button->setGeometry(Bounds);
  // A focused button answers Enter itself; elsewhere Enter goes to the default button.
  button->setAutoDefault(true);
  return button;
}

QLineEdit* MakeEdit(QWidget* Owner, const char* Name, const QRect& Bounds, const QString& Text) {
  auto* edit = new QLineEdit(Text, Owner);
  edit->setObjectName(QLatin1String(Name));
  edit->setGeometry(Bounds);
  return edit;
}

QLabel* MakeLabel(QWidget* Owner, const char* Name, const QRect& Bounds, const QString& Caption,
                  QWidget* FocusControl) {
  auto* label = new QLabel(Caption, Owner);
  label->setObjectName(QLatin1String(Name));
  label->setGeometry(Bounds);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setBuddy(FocusControl);
  return label;
}

}  // namespace

QStringList NameFilters(const QString& Filter) {
  const QStringList parts = Filter.split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString& description = parts[i];
    // Qt reads the patterns from the last parentheses of the text; several are separated by spaces.
    const QString patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
    const QString shown = QLatin1Char('(') + patterns + QLatin1Char(')');
    filters << (description.endsWith(shown) ? description : description + QLatin1Char(' ') + shown);
  }
  return filters;
}

bool TQtDialogs::Execute(TOpenDialog& Dialog, QWidget* Owner) {
  QFileDialog dialog(Owner);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // A typed name is taken as it stands, as the platform's open dialog does; one that names no
  // file fails in the conversion with the open error.
  dialog.setFileMode(QFileDialog::AnyFile);
  const QStringList filters = NameFilters(Dialog.Filter);
  dialog.setNameFilters(filters);
  if (Dialog.FilterIndex >= 1 && Dialog.FilterIndex <= filters.size())
    dialog.selectNameFilter(filters[Dialog.FilterIndex - 1]);
  if (!Dialog.FileName.isEmpty()) {
    const QFileInfo last(Dialog.FileName);
    dialog.setDirectory(last.absolutePath());
    dialog.selectFile(last.fileName());
  }
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return false;
  Dialog.FileName = chosen.first();
  // The default extension completes a typed name, but never hides a file that has none.
  QString extension = Dialog.DefaultExt;
  while (extension.startsWith(QLatin1Char('*')) || extension.startsWith(QLatin1Char('.'))) extension.remove(0, 1);
  const QFileInfo file(Dialog.FileName);
  if (!extension.isEmpty() && !file.exists() && file.suffix().isEmpty() &&
      QFileInfo::exists(Dialog.FileName + QLatin1Char('.') + extension))
    Dialog.FileName += QLatin1Char('.') + extension;
  if (const qsizetype index = filters.indexOf(dialog.selectedNameFilter()); index >= 0)
    Dialog.FilterIndex = static_cast<int>(index) + 1;
  return true;
}

TModalResult TQtDialogs::MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                                    QWidget* Owner) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString title;
  switch (DlgType) {
    case mtWarning: icon = QMessageBox::Warning; title = QStringLiteral("Warning"); break;
    case mtError: icon = QMessageBox::Critical; title = QStringLiteral("Error"); break;
    case mtInformation: icon = QMessageBox::Information; title = QStringLiteral("Information"); break;
    case mtConfirmation: icon = QMessageBox::Question; title = QStringLiteral("Confirm"); break;
  }
  QMessageBox box(icon, title, BoxText(Msg), QMessageBox::NoButton, Owner);
  // File names are shown as they are, never read as markup.
  box.setTextFormat(Qt::PlainText);
  if (Buttons & mbYes) box.addButton(QMessageBox::Yes);
  if (Buttons & mbNo) box.addButton(QMessageBox::No);
  if (Buttons & mbOK) box.addButton(QMessageBox::Ok);
  switch (box.exec()) {
    case QMessageBox::Yes: return mrYes;
    case QMessageBox::No: return mrNo;
    case QMessageBox::Ok: return mrOk;
    default: return mrCancel;
  }
}

void TQtDialogs::ShowException(const QString& Message, QWidget* Owner) {
  const QString title = Owner ? Owner->window()->windowTitle() : QString();
  QMessageBox box(QMessageBox::Critical, title, BoxText(Message), QMessageBox::Ok, Owner);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

TForm1::TForm1(std::unique_ptr<TDialogs> ADialogs, QWidget* Parent)
    : QWidget(Parent), FDialogs(std::move(ADialogs)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Codeprism"));
  move(193, 108);
  resize(574, 244);
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(13);
  setFont(font);
  QPalette colours = palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive})
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      colours.setColor(group, role, Qt::black);
  setPalette(colours);

  // Created in tab order, which Qt takes as the focus chain.
  BtnInput = MakeButton(this, "BtnInput", {16, 16, 145, 25}, QStringLiteral("Choose &Input File..."));
  BtnInput->setDefault(true);
  EditDest = MakeEdit(this, "EditDest", {16, 131, 537, 24}, QString());
  EditSource = MakeEdit(this, "EditSource", {16, 80, 537, 24}, QString());
  EditSource->setReadOnly(true);
  EditSource->setFocusPolicy(Qt::ClickFocus);
  BtnHTML = MakeButton(this, "BtnHTML", {168, 16, 145, 25}, QStringLiteral("Convert to &HTML"));
  BtnHTML->setEnabled(false);
  EditCopyr = MakeEdit(this, "EditCopyr", {16, 192, 537, 24}, QStringLiteral("Copyright 1997 ..."));
  BtnOpen = MakeButton(this, "BtnOpen", {320, 16, 145, 25}, QStringLiteral("&Open in Browser"));
  BtnInfo = MakeButton(this, "BtnInfo", {472, 16, 81, 25}, QStringLiteral("Info..."));
  Label1 = MakeLabel(this, "Label1", {16, 56, 45, 16}, QStringLiteral("Source:"), EditSource);
  Label2 = MakeLabel(this, "Label2", {16, 112, 69, 16}, QStringLiteral("&Destination:"), EditDest);
  Label3 = MakeLabel(this, "Label3", {16, 168, 100, 16}, QStringLiteral("&Copyright Notice:"), EditCopyr);
  QWidget* const tabOrder[] = {BtnInput, EditDest, EditSource, BtnHTML, EditCopyr, BtnOpen, BtnInfo};
  for (std::size_t i = 0; i + 1 < std::size(tabOrder); ++i) setTabOrder(tabOrder[i], tabOrder[i + 1]);

  OpenDialog1.DefaultExt = QStringLiteral("*.pas");
  OpenDialog1.Filter = QStringLiteral(
      "Pascal unit (*.pas)|*.pas|Delphi project file (*.dpr)|*.dpr|Delphi form file (*.dfm)|*.dfm|"
      "Delphi package source file (*.dpk)|*.dpk");

  connect(BtnInput, &QPushButton::clicked, this, [this] { Dispatch(&TForm1::BtnInputClick); });
  connect(EditDest, &QLineEdit::textChanged, this, [this] { Dispatch(&TForm1::EditDestChange); });
  connect(BtnHTML, &QPushButton::clicked, this, [this] { Dispatch(&TForm1::BtnHTMLClick); });
  connect(BtnOpen, &QPushButton::clicked, this, [this] { Dispatch(&TForm1::BtnOpenClick); });
  connect(BtnInfo, &QPushButton::clicked, this, [this] { Dispatch(&TForm1::BtnInfoClick); });
}

TForm1::~TForm1() = default;

void TForm1::BtnInputClick() {
  if (!FDialogs->Execute(OpenDialog1, this)) return;
  const QString source = OpenDialog1.FileName;
  EditSource->setText(source);
  const QString dest = PathText(Conversion::ProposeDestName(PathBytes(source)));
  // Qt reports no change when the text stays the same; the destination was set anew all the same.
  const bool unchanged = EditDest->text() == dest;
  EditDest->setText(dest);
  if (unchanged) EditDestChange();
  BtnHTML->setEnabled(true);
}

void TForm1::EditDestChange() { BtnOpen->setEnabled(false); }

void TForm1::BtnHTMLClick() {
  const QString dest = EditDest->text();
  // The source is refused before the question, which would otherwise offer to replace it.
  Conversion::CheckNotSource(PathBytes(EditSource->text()), PathBytes(dest));
  if ((SysUtils::FileExists(PathBytes(dest)) || PendingFile::IsDanglingLink(PathBytes(dest))) &&
      FDialogs->MessageDlg(QStringLiteral("Overwrite the existing file ") + dest + QLatin1Char('?'),
                           mtConfirmation, mbYes | mbNo, this) == mrNo)
    return;
  Conversion::TConversionJob job;
  job.Source = PathBytes(EditSource->text());
  job.Dest = PathBytes(dest);
  job.Notice = TextQt::FromQString(EditCopyr->text());
  job.FullPage = true;
  Conversion::ConvertFile(job);
  BtnOpen->setEnabled(true);
}

void TForm1::BtnOpenClick() {
  const QString dest = EditDest->text();
  // An empty text names no file; the desktop would refuse it just as quietly.
  if (dest.isEmpty()) return;
  // The page is handed over as a local document, so nothing in the text can run as a command.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(dest).absoluteFilePath()));
}

void TForm1::BtnInfoClick() {
  FDialogs->MessageDlg(windowTitle() + QStringLiteral("\r\rfrom Ostrel Companion"), mtInformation, mbOK, this);
}

void TForm1::keyPressEvent(QKeyEvent* Event) {
  const bool enter = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
  if (enter && (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    if (BtnInput->isEnabled()) BtnInput->click();
    Event->accept();
    return;
  }
  QWidget::keyPressEvent(Event);
}

void TForm1::Dispatch(void (TForm1::*Handler)()) {
  try {
    (this->*Handler)();
  } catch (const std::exception& E) {
    HandleException(E);
  }
}

void TForm1::HandleException(const std::exception& E) {
  const bool outOfMemory = dynamic_cast<const std::bad_alloc*>(&E) != nullptr;
  FDialogs->ShowException(outOfMemory ? QStringLiteral("Out of memory") : QString::fromLocal8Bit(E.what()), this);
}

}  // namespace CodeprismForm
