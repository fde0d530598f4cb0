// The Codeprism window program: the main window and the message loop, nothing else.
// The command line starts it when it is given no arguments.
#include <QApplication>
#include <QIcon>

#include "CodeprismForm.h"

int main(int argc, char** argv) {
  // Set before the application object exists, so that the window system sees these names.
  QCoreApplication::setApplicationName(QStringLiteral("codeprism"));
  QGuiApplication::setDesktopFileName(QStringLiteral("codeprism"));
  QApplication application(argc, argv);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/codeprism/codeprism.png")));

  CodeprismForm::TForm1 Form1;
  Form1.show();
  return QApplication::exec();
}
