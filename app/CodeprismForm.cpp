#include "CodeprismForm.h"

#include <QFile>
#include <QFileInfo>

#include "Conversion.h"
#include "PendingFile.h"
#include "ShellAPI.h"
#include "SysInit.h"
#include "SysUtils.h"
#include "TextQt.h"
#include "Vcl40.h"

namespace CodeprismForm {

namespace {

// The edit boxes hold the system's text (in its code page); the file system names files in
// its own bytes. A name goes through Qt's text on its way between the two.
std::string PathBytes(const std::string& Text) { return QFile::encodeName(TextQt::ToQString(Text)).toStdString(); }
std::string SystemText(const std::string& PathBytes) {
  return TextQt::FromQString(QFile::decodeName(QByteArray::fromStdString(PathBytes)));
}

// An edit box's text, refused with a message where the box holds a character that the
// system's text lacks, which would otherwise become "?".
std::string TextOf(const StdCtrls::TEdit& Edit, std::string_view What) {
  try {
    return Edit.Text();
  } catch (const SysUtils::EConvertError& E) {
    throw SysUtils::Exception(SysUtils::Format("%s: %s", {What, E.Message()}));
  }
}

// The component of the form file that a field stands for; a form file without it is damaged.
template <class T>
void Bind(Forms::TForm& Form, T*& Field, const char* Name) {
  Field = dynamic_cast<T*>(Form.FindComponent(Name));
  if (!Field) throw SysUtils::Exception(SysUtils::Format("The window's form file has no %s", {std::string(Name)}));
}

constexpr System::TPackageInfoProc Requires[] = {&Vcl40::PackageInfo};
constexpr System::TUnitSection Units[] = {{"Conversion"}, {"CodeprismForm"}};
constexpr System::TPackageInfoTable Info{"codeprism-window", Requires, Units};

}  // namespace

const System::TPackageInfoTable& ProgramInfo() { return Info; }

const TypInfo::TClassInfo& TForm1::StaticClassInfo() {
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TForm1>("TForm1", &Forms::TForm::StaticClassInfo())
      .Method<&TForm1::BtnInputClick>("BtnInputClick")
      .Method<&TForm1::EditDestChange>("EditDestChange")
      .Method<&TForm1::BtnHTMLClick>("BtnHTMLClick")
      .Method<&TForm1::BtnOpenClick>("BtnOpenClick")
      .Method<&TForm1::BtnInfoClick>("BtnInfoClick")
      .Method<&TForm1::FormDropFiles>("FormDropFiles");
  return info;
}

TForm1::TForm1(Classes::TComponent* AOwner) : TForm(AOwner) {
  InitForm();
  Bind(*this, BtnInput, "BtnInput");
  Bind(*this, EditDest, "EditDest");
  Bind(*this, EditSource, "EditSource");
  Bind(*this, BtnHTML, "BtnHTML");
  Bind(*this, EditCopyr, "EditCopyr");
  Bind(*this, BtnOpen, "BtnOpen");
  Bind(*this, BtnInfo, "BtnInfo");
  Bind(*this, Label1, "Label1");
  Bind(*this, Label2, "Label2");
  Bind(*this, Label3, "Label3");
  Bind(*this, OpenDialog1, "OpenDialog1");
}

void TForm1::BtnInputClick(System::TObject*) {
  if (!OpenDialog1->Execute()) return;
  ChooseSource(OpenDialog1->FileName());
}

void TForm1::ChooseSource(const std::string& FileName) {
  EditSource->SetText(FileName);
  // Setting the destination is a change of it even where the text stays the same.
  EditDest->SetText(Conversion::ProposeDestName(FileName));
  BtnHTML->SetEnabled(true);
}

void TForm1::EditDestChange(System::TObject*) { BtnOpen->SetEnabled(false); }

void TForm1::BtnHTMLClick(System::TObject*) {
  const std::string dest = TextOf(*EditDest, "Destination");
  const std::string destPath = PathBytes(dest);
  const std::string notice = TextOf(*EditCopyr, "Copyright notice");
  try {
    // The source is refused before the question, which would otherwise offer to replace it.
    Conversion::CheckNotSource(PathBytes(EditSource->Text()), destPath);
    if ((SysUtils::FileExists(destPath) || PendingFile::IsDanglingLink(destPath)) &&
        Dialogs::MessageDlg("Overwrite the existing file " + dest + "?", Dialogs::mtConfirmation,
                            {Dialogs::mbYes, Dialogs::mbNo}, 0) == Controls::mrNo)
      return;
    Conversion::TConversionJob job;
    job.Source = PathBytes(EditSource->Text());
    job.Dest = destPath;
    job.Notice = notice;
    job.FullPage = true;
    Conversion::ConvertFile(job);
  } catch (const SysUtils::Exception& E) {
    // The messages name the files by the file system's bytes; the box shows the system's text.
    throw SysUtils::Exception(SystemText(E.Message()));
  }
  BtnOpen->SetEnabled(true);
}

void TForm1::BtnOpenClick(System::TObject*) {
  ShellAPI::ShellExecuteA(Handle(), "open", TextOf(*EditDest, "Destination").c_str(), nullptr, nullptr,
                          ShellAPI::SW_SHOWNORMAL);
}

void TForm1::BtnInfoClick(System::TObject*) {
  Dialogs::MessageDlg(Caption() + "\r\rfrom Ostrel Companion", Dialogs::mtInformation, {Dialogs::mbOK}, 0);
}

void TForm1::FormDropFiles(System::TObject*, const std::vector<std::string>& Files) {
  if (Files.size() != 1) return;
  const QFileInfo file(TextQt::ToQString(Files[0]));
  if (!file.isFile()) return;
  ChooseSource(Files[0]);
}

}  // namespace CodeprismForm

SYSINIT_PROGRAM(CodeprismForm::ProgramInfo)
