// The Codeprism window program: the main window and the message loop, nothing else.
// The command line starts it when it is given no arguments.
#include <QGuiApplication>
#include <QIcon>

#include "CodeprismForm.h"

int main(int argc, char** argv) {
  System::TInitialization units(CodeprismForm::ProgramInfo());
  Forms::Application.Initialize(argc, argv, "codeprism",
                                "sources are converted without one by codeprism SOURCE (see codeprism --help)");
  Forms::Application->SetTitle("Codeprism");
  QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/codeprism/codeprism.png")));
  int status = 0;
  try {
    Forms::Application->CreateForm<CodeprismForm::TForm1>();
    Forms::Application->Run();
  } catch (const std::exception& E) {
    // Only the window's own making can fail here; the handlers' errors go to their boxes.
    Forms::Application->ShowException(E);
    status = 1;
  }
  Forms::DoneApplication();
  return status;
}
