// Dialogs: message boxes by type and buttons, what Escape and closing a box answer, and the
// file-open dialog's choice completed by its default extension.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "CodePages.h"
#include "Dialogs.h"
#include "TextQt.h"
#include "Vcl40.h"
#include "VclTestSupport.h"

using namespace Dialogs;

namespace {

// The application is fetched once for the suite, before any fixture exists. Units is a member, so
// the units are initialized anew for each test and finished after it.
class DialogsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Forms::Application.Get(); }
  System::TInitialization Units{Vcl40::PackageInfo()};
};

TEST_F(DialogsTest, MessageDlgCaptionsItsTypeAndNamesItsEnterAndEscapeButtons) {
  // The title is the caption of a box without one of its own, such as a custom box or ShowMessage,
  // so it needs a value that can be recognized.
  Forms::Application->SetTitle("Tester");
  const struct {
    const char* Name;
    TMsgDlgType Type;
    TMsgDlgButtons Buttons;
    const char* Caption;
    // Empty when no button has that part. In the rows Enter goes to Yes, else OK, else Retry, and
    // Escape to Cancel, else No, else OK. Yes alone, or Abort, Retry and Ignore, leave Escape
    // without a button.
    std::optional<TMsgDlgBtn> Default, Cancel;
  } cases[] = {
      {"confirmation, Yes and No", mtConfirmation, {mbYes, mbNo}, "Confirm", mbYes, mbNo},
      {"warning, Yes, No and Cancel", mtWarning, mbYesNoCancel, "Warning", mbYes, mbCancel},
      {"information, OK", mtInformation, {mbOK}, "Information", mbOK, mbOK},
      {"error, OK and Cancel", mtError, mbOKCancel, "Error", mbOK, mbCancel},
      {"custom, abort, retry, ignore", mtCustom, mbAbortRetryIgnore, "Tester", mbRetry, std::nullopt},
      {"Yes alone: nothing to cancel with", mtConfirmation, {mbYes}, "Confirm", mbYes, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new script for each row, so that Boxes holds just the one box of that row.
    VclTestSupport::TDialogsScript script;
    // Most rows have no Retry button; getting mrRetry back shows that MessageDlg returns the
    // answer it is given without changing it.
    script->Answers.push_back(Controls::mrRetry);
    EXPECT_EQ(MessageDlg("Line one\r\rline two", c.Type, c.Buttons, 7), Controls::mrRetry);
    ASSERT_EQ(script->Boxes.size(), 1u);
    const TMessageBox& box = script->Boxes[0];
    // At this level the carriage returns are passed on as they are; turning them into line breaks
    // is left to the desktop's box.
    EXPECT_EQ(box.Text, "Line one\r\rline two");
    EXPECT_EQ(box.Caption, c.Caption);
    EXPECT_EQ(box.Type, c.Type);
    EXPECT_EQ(box.Buttons, c.Buttons);
    EXPECT_EQ(box.DefaultButton, c.Default);
    EXPECT_EQ(box.CancelButton, c.Cancel);
    EXPECT_EQ(box.HelpContext, 7);
  }
  VclTestSupport::TDialogsScript script;
  ShowMessage("Done");
  ShowErrorBox("Broken");
  ASSERT_EQ(script->Boxes.size(), 2u);
  EXPECT_EQ(script->Boxes[0].Caption, "Tester");
  EXPECT_EQ(script->Boxes[0].Buttons, TMsgDlgButtons{mbOK});
  EXPECT_EQ(script->Boxes[1].Caption, "Tester");
  EXPECT_EQ(script->Boxes[1].Type, mtError);
  // The application outlives this test, so the title must not stay behind for the next ones.
  Forms::Application->SetTitle("vcl_tests");
}

// The desktop's box, answered by a key or by closing it as soon as it shows.
Controls::TModalResult AnswerDesktopBox(TMsgDlgButtons Buttons, const std::function<void(QMessageBox*)>& Answer,
                                        QString* Text = nullptr) {
  // The desktop's dialogs replace the current ones only for this call. The old ones are kept and
  // put back before returning, since other tests rely on scripted answers.
  auto previous = SetDialogsBackend(std::make_unique<TDesktopDialogs>());
  QTimer timer;
  // MessageDlg does not return until the box is answered, so the answer has to come from inside
  // its event loop. The timer looks every 5 ms until a visible message box is the active modal
  // window.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    // Stopped before answering, so that a later tick cannot answer the same box again.
    timer.stop();
    // Copied now, while the box still exists; the caller gets only the result.
    if (Text) *Text = box->text();
    Answer(box);
  });
  timer.start(5);
  Controls::TModalResult result = MessageDlg("Go on?\rReally", mtConfirmation, Buttons, 0);
  SetDialogsBackend(std::move(previous));
  return result;
}

TEST_F(DialogsTest, EscapeOrClosingTheDesktopBoxAnswersCancelElseNo) {
  const auto escape = [](QMessageBox* Box) { QTest::keyClick(Box, Qt::Key_Escape); };
  const auto close = [](QMessageBox* Box) { Box->close(); };
  const auto enter = [](QMessageBox* Box) { QTest::keyClick(Box, Qt::Key_Return); };
  const struct {
    const char* Name;
    TMsgDlgButtons Buttons;
    std::function<void(QMessageBox*)> Answer;
    Controls::TModalResult Expected;
  } cases[] = {
      {"Escape, Yes and No", {mbYes, mbNo}, escape, Controls::mrNo},
      {"closed, Yes and No", {mbYes, mbNo}, close, Controls::mrNo},
      {"Escape, Yes, No and Cancel", mbYesNoCancel, escape, Controls::mrCancel},
      {"closed, OK and Cancel", mbOKCancel, close, Controls::mrCancel},
      {"Escape, OK", {mbOK}, escape, Controls::mrOk},
      {"Enter, Yes and No", {mbYes, mbNo}, enter, Controls::mrYes},
      {"Enter, OK and Cancel", mbOKCancel, enter, Controls::mrOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    QString text;
    EXPECT_EQ(AnswerDesktopBox(c.Buttons, c.Answer, &text), c.Expected);
    EXPECT_EQ(text, "Go on?\nReally");
  }
}

TEST_F(DialogsTest, OpenDialogCompletesATypedNameWithTheDefaultExtension) {
  QTemporaryDir dir;
  // The assertion leaves only this lambda when it fails, not the test. The files are empty; only
  // their names matter to the dialog.
  const auto make = [&](const char* Name) {
    QFile file(dir.filePath(Name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  };
  make("unit1.pas");
  make("file");
  make("form1.dfm");
  const std::string folder = TextQt::FromQString(dir.path()) + "/";
  // The default extension may be written "*.pas", ".pas" or "pas". It is added only when the typed
  // name is no file itself but the completed one is: "unit1" becomes "unit1.pas", while "file"
  // exists as it is and "missing" exists in neither form. ExtensionDifferent tells whether the
  // final name lacks the default extension, capitals or not; without a default it is false.
  const struct {
    const char* Name;
    const char* DefaultExt;
    const char* Typed;
    const char* Chosen;
    bool ExtensionDifferent;
  } cases[] = {
      {"completed", "*.pas", "unit1", "unit1.pas", false},
      {"completed, plain extension", "pas", "unit1", "unit1.pas", false},
      {"a file without extension stays", "*.pas", "file", "file", true},
      {"a name that names nothing stays", ".pas", "missing", "missing", true},
      {"another extension", "*.pas", "form1.dfm", "form1.dfm", true},
      {"the same extension in capitals", "pas", "UNIT1.PAS", "UNIT1.PAS", false},
      {"no default extension", "", "unit1", "unit1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    VclTestSupport::TDialogsScript script;
    TOpenDialog dialog(nullptr);
    dialog.SetDefaultExt(c.DefaultExt);
    dialog.SetFilter("Pascal unit (*.pas)|*.pas|Delphi form file (*.dfm)|*.dfm");
    // One entry answers one Execute with the list of files chosen; an empty optional stands for a
    // cancelled dialog.
    script->Choices.push_back(std::vector<std::string>{folder + c.Typed});
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), folder + c.Chosen);
    ASSERT_EQ(dialog.Files().Count(), 1);
    EXPECT_EQ(dialog.Files()[0], folder + c.Chosen);
    // The dialog reports the difference by a flag in its own options, so it is read after Execute.
    EXPECT_EQ(dialog.Options().Contains(ofExtensionDifferent), c.ExtensionDifferent);
  }

  // Cancelling must leave the earlier file name alone. The options that reached the dialogs'
  // backend are those of a new dialog, since none were set here.
  VclTestSupport::TDialogsScript script;
  TOpenDialog dialog(nullptr);
  dialog.SetFileName("kept");
  script->Choices.push_back(std::nullopt);
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(dialog.FileName(), "kept");
  ASSERT_EQ(script->Opened.size(), 1u);
  EXPECT_EQ(script->Opened[0].Options, TOpenOptions{ofHideReadOnly});
}

// The desktop's file dialog shows the filter's pairs as Qt's name filters, starts with the
// chosen one in the folder of the last file, and reports the filter the user ended with.
TEST_F(DialogsTest, DesktopFileDialogShowsTheFiltersAndReportsTheChoice) {
  QTemporaryDir dir;
  // The temporary file object closes at the end of the statement and leaves an empty file for the
  // dialog to find.
  QFile(dir.filePath("a.inc")).open(QIODevice::WriteOnly);
  auto previous = SetDialogsBackend(std::make_unique<TDesktopDialogs>());
  TOpenDialog dialog(nullptr);
  dialog.SetFilter("Sources|*.pas;*.inc|Pascal unit (*.pas)|*.pas|All|*");
  // Filters are counted from 1, so 2 is the Pascal unit.
  dialog.SetFilterIndex(2);
  dialog.SetFileName(TextQt::FromQString(dir.filePath("a.inc")));
  dialog.SetTitle("Pick one");
  QStringList filters;
  QString selected, folder, title;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!shown || !shown->isVisible()) return;
    timer.stop();
    // Everything the dialog shows at the start is noted before the choice below changes it.
    filters = shown->nameFilters();
    selected = shown->selectedNameFilter();
    folder = shown->directory().absolutePath();
    title = shown->windowTitle();
    // Moves from the second filter to the first, so that the index of 1 checked at the end can
    // only come from the user's choice.
    shown->selectNameFilter(filters.value(0));
    shown->selectFile(dir.filePath("a.inc"));
    // QFileDialog has accept protected; through QDialog it can be called and, being virtual, still
    // runs the file dialog's own version.
    static_cast<QDialog*>(shown)->accept();
  });
  timer.start(5);
  EXPECT_TRUE(dialog.Execute());
  SetDialogsBackend(std::move(previous));
  // The patterns are added in brackets with spaces for semicolons, but a name that already shows
  // its pattern, as the Pascal unit does, does not get it twice.
  EXPECT_EQ(filters, (QStringList{"Sources (*.pas *.inc)", "Pascal unit (*.pas)", "All (*)"}));
  EXPECT_EQ(selected, "Pascal unit (*.pas)");
  EXPECT_EQ(folder, dir.path());
  EXPECT_EQ(title, "Pick one");
  EXPECT_EQ(dialog.FileName(), TextQt::FromQString(dir.filePath("a.inc")));
  EXPECT_EQ(dialog.FilterIndex(), 1);
}

class DialogsTextTest : public DialogsTest, public ::testing::WithParamInterface<int> {
protected:
  // Sets the code page of the test's parameter for as long as the fixture lives, and so for the
  // whole test body.
  CodePageTesting::TCodePageScope CodePage{GetParam()};
};
INSTANTIATE_IN_BOTH_CODE_PAGES(DialogsTextTest);

// A name that the system's text cannot hold (Windows-1252 cannot hold Cyrillic) is refused in
// the dialog, which stays open; in UTF-8 any name is taken.
TEST_P(DialogsTextTest, DesktopFileDialogRefusesANameOutsideTheCodePage) {
  QTemporaryDir dir;
  const QString name = dir.filePath(QString::fromUtf8("Привет.pas"));
  QFile(name).open(QIODevice::WriteOnly);
  auto previous = SetDialogsBackend(std::make_unique<TDesktopDialogs>());
  TOpenDialog dialog(nullptr);
  // Tells the timer what to wait for: 0 the file dialog, 1 the warning after the name was
  // accepted, 2 the file dialog once more, 3 nothing. In UTF-8 no warning comes and it stays at 1.
  int step = 0;
  QString warning;
  QTimer timer;
  // Each answer from the event loop, not from the timer, which Qt holds back while its slot
  // runs: accepting the name brings up the warning.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    if (CodePageTesting::IsUtf8() && step == 1) return;  // nothing more to answer
    if (auto* box = qobject_cast<QMessageBox*>(modal); box && step == 1) {
      warning = box->text();
      step = 2;
      QMetaObject::invokeMethod(box, [box] { box->accept(); }, Qt::QueuedConnection);
    } else if (auto* shown = qobject_cast<QFileDialog*>(modal); shown && step == 0) {
      shown->selectFile(name);
      step = 1;
      QMetaObject::invokeMethod(shown, [shown] { static_cast<QDialog*>(shown)->accept(); }, Qt::QueuedConnection);
    } else if (shown && step == 2) {
      // The file dialog is the active window again once the warning is closed, which shows that
      // the refusal left it open. Rejecting it is what lets Execute return.
      step = 3;
      QMetaObject::invokeMethod(shown, [shown] { shown->reject(); }, Qt::QueuedConnection);
    }
  });
  timer.start(5);
  bool chosen = dialog.Execute();
  SetDialogsBackend(std::move(previous));
  if (CodePageTesting::IsUtf8()) {
    EXPECT_TRUE(chosen);
    EXPECT_EQ(step, 1);
    // toStdString gives UTF-8, the same bytes the dialog's name has in this code page.
    EXPECT_EQ(dialog.FileName(), name.toStdString());
    return;
  }
  EXPECT_FALSE(chosen);
  EXPECT_EQ(step, 3);
  EXPECT_TRUE(warning.startsWith("The name " + name + " holds characters")) << warning.toStdString();
  // The refused name must not have reached the dialog's own file name.
  EXPECT_EQ(dialog.FileName(), "");
}

}  // namespace
