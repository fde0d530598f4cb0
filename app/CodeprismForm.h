// The main window of Codeprism: three texts, five commands, one conversion at a time.
// Knows Qt Widgets and the conversion command's interface, not how a page is made.
#pragma once

#include <exception>
#include <memory>
#include <string>

#include <QString>
#include <QStringList>
#include <QWidget>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace CodeprismForm {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

// A set of message box buttons.
using TMsgDlgButtons = unsigned;
constexpr TMsgDlgButtons mbYes = 1u << 0;
constexpr TMsgDlgButtons mbNo = 1u << 1;
constexpr TMsgDlgButtons mbOK = 1u << 2;

enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// The file-open dialog's settings and its answer; kept between runs, so the next run starts
// where the last one ended.
struct TOpenDialog {
  QString DefaultExt;
  QString Filter;       // description|pattern pairs, joined by "|"
  int FilterIndex = 1;  // counts the pairs from 1
  QString FileName;     // the chosen file
};

// Qt's name filters for a filter of description|pattern pairs.
QStringList NameFilters(const QString& Filter);

// Everything the window shows modally. The window owns one; tests give it their own.
class TDialogs {
public:
  virtual ~TDialogs() = default;
  // False when the user cancels; otherwise Dialog.FileName and Dialog.FilterIndex are the choice.
  virtual bool Execute(TOpenDialog& Dialog, QWidget* Owner) = 0;
  virtual TModalResult MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                                  QWidget* Owner) = 0;
  // The application's handler for an exception that ended a command: a box with its message.
  virtual void ShowException(const QString& Message, QWidget* Owner) = 0;
};

// The real dialogs: QFileDialog and QMessageBox.
class TQtDialogs : public TDialogs {
public:
  bool Execute(TOpenDialog& Dialog, QWidget* Owner) override;
  TModalResult MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                          QWidget* Owner) override;
  void ShowException(const QString& Message, QWidget* Owner) override;
};

class TForm1 : public QWidget {
  Q_OBJECT

public:
  explicit TForm1(std::unique_ptr<TDialogs> ADialogs = std::make_unique<TQtDialogs>(),
                  QWidget* Parent = nullptr);
  ~TForm1() override;

  // The components; the form owns them, as their Qt parent.
  QPushButton* BtnInput;
  QLineEdit* EditDest;
  QLineEdit* EditSource;
  QPushButton* BtnHTML;
  QLineEdit* EditCopyr;
  QPushButton* BtnOpen;
  QPushButton* BtnInfo;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  TOpenDialog OpenDialog1;

  void BtnInputClick();
  void EditDestChange();
  void BtnHTMLClick();
  void BtnOpenClick();
  void BtnInfoClick();

protected:
  // Enter that no control took answers with the default button.
  void keyPressEvent(QKeyEvent* Event) override;

private:
  // Runs an event handler; an exception that ends it goes to HandleException.
  void Dispatch(void (TForm1::*Handler)());
  void HandleException(const std::exception& E);

  std::unique_ptr<TDialogs> FDialogs;
};

}  // namespace CodeprismForm
