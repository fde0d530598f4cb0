// The main window of Codeprism: three texts, five commands, one conversion at a time. Its
// controls come from its form file (CodeprismForm.dfm); the handlers here are bound to them
// by name. Knows the platform's forms and the conversion command's interface, not how a
// page is made.
#pragma once

#include <string>
#include <vector>

#include "Dialogs.h"
#include "Forms.h"
#include "StdCtrls.h"

namespace CodeprismForm {

// The window program's units after those of the component library, for its main.
const System::TPackageInfoTable& ProgramInfo();

class TForm1 : public Forms::TForm {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  // Reads the window's form file, which the program keeps as its resource TFORM1.
  explicit TForm1(Classes::TComponent* AOwner);

  // The components of the form file; the form owns them.
  StdCtrls::TButton* BtnInput = nullptr;
  StdCtrls::TEdit* EditDest = nullptr;
  StdCtrls::TEdit* EditSource = nullptr;
  StdCtrls::TButton* BtnHTML = nullptr;
  StdCtrls::TEdit* EditCopyr = nullptr;
  StdCtrls::TButton* BtnOpen = nullptr;
  StdCtrls::TButton* BtnInfo = nullptr;
  StdCtrls::TLabel* Label1 = nullptr;
  StdCtrls::TLabel* Label2 = nullptr;
  StdCtrls::TLabel* Label3 = nullptr;
  Dialogs::TOpenDialog* OpenDialog1 = nullptr;

  void BtnInputClick(System::TObject* Sender);
  void EditDestChange(System::TObject* Sender);
  void BtnHTMLClick(System::TObject* Sender);
  void BtnOpenClick(System::TObject* Sender);
  void BtnInfoClick(System::TObject* Sender);
  // Files dropped on the window: one local file is chosen as the file dialog would choose
  // it; several, a folder or anything else is refused without a word.
  void FormDropFiles(System::TObject* Sender, const std::vector<std::string>& Files);

private:
  // What choosing a source does, from the file dialog or a drop.
  void ChooseSource(const std::string& FileName);
};

}  // namespace CodeprismForm
