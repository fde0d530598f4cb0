// Drives the real main window under Qt's offscreen platform. The dialogs are the test's own,
// except in the last tests, which answer the real file dialog and message boxes.
#include "CodeprismForm.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

// Lets GoogleTest print Qt's texts in its messages.
void PrintTo(const QString& Text, std::ostream* Out) { *Out << '"' << Text.toStdString() << '"'; }

using namespace CodeprismForm;

namespace {

// One application object for all tests, gone again before the program's exit handlers run.
class TQtEnvironment : public ::testing::Environment {
public:
  void SetUp() override { FApplication = std::make_unique<QApplication>(FArgc, FArgv); }
  void TearDown() override { FApplication.reset(); }

private:
  int FArgc = 1;
  char FName[21] = "codeprism_form_tests";
  char* FArgv[2] = {FName, nullptr};
  std::unique_ptr<QApplication> FApplication;
};
[[maybe_unused]] ::testing::Environment* const QtEnvironment =
    ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

// What a file holds; nothing for a missing file or a folder.
std::string ReadFile(const QString& Path) {
  if (!QFileInfo(Path).isFile()) return {};
  std::ifstream in(QFile::encodeName(Path).toStdString(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const QString& Path, std::string_view Bytes) {
  std::ofstream out(QFile::encodeName(Path).toStdString(), std::ios::binary);
  out << Bytes;
}

QString TestData(const char* Name) { return QStringLiteral(VERR_TEST_DATA "/window/") + QLatin1String(Name); }

// What the test's dialogs answer, and what the window showed through them.
struct TScript {
  struct TShown {
    QString Text;
    TMsgDlgType Type;
    TMsgDlgButtons Buttons;
  };
  std::deque<QString> Choices;       // the file dialog's next answers; an empty one cancels
  std::deque<TModalResult> Answers;  // the message boxes' next answers
  std::vector<TOpenDialog> Opened;   // the file dialog's settings each time it ran
  std::vector<TShown> Messages;
  std::vector<QString> Errors;
};

class TScriptedDialogs : public TDialogs {
public:
  explicit TScriptedDialogs(TScript& AScript) : FScript(AScript) {}

  bool Execute(TOpenDialog& Dialog, QWidget*) override {
    FScript.Opened.push_back(Dialog);
    if (FScript.Choices.empty()) return false;
    const QString choice = FScript.Choices.front();
    FScript.Choices.pop_front();
    if (choice.isEmpty()) return false;
    Dialog.FileName = choice;
    return true;
  }
  TModalResult MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, QWidget*) override {
    FScript.Messages.push_back({Msg, DlgType, Buttons});
    if (FScript.Answers.empty()) {
      ADD_FAILURE() << "unexpected message box: " << Msg.toStdString();
      return mrCancel;
    }
    const TModalResult answer = FScript.Answers.front();
    FScript.Answers.pop_front();
    return answer;
  }
  void ShowException(const QString& Message, QWidget*) override { FScript.Errors.push_back(Message); }

private:
  TScript& FScript;
};

// Takes the desktop's requests to open a local file.
class TOpener : public QObject {
  Q_OBJECT

public:
  TOpener() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
  ~TOpener() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  Q_INVOKABLE void Open(const QUrl& Url) { Opened.push_back(Url); }
  std::vector<QUrl> Opened;
};

class CodeprismFormTest : public ::testing::Test {
protected:
  TScript Script;
  TForm1 Form{std::make_unique<TScriptedDialogs>(Script)};
  QTemporaryDir Dir;

  QString Path(const QString& Name) const { return Dir.filePath(Name); }
  void Choose(const QString& File) {
    Script.Choices.push_back(File);
    Form.BtnInput->click();
  }
  void Convert() { Form.BtnHTML->click(); }
  // A source in the temporary folder, chosen in the window.
  QString ChooseCopyOf(const char* Fixture, const QString& Name) {
    const QString file = Path(Name);
    QFile::copy(TestData(Fixture), file);
    Choose(file);
    return file;
  }
  // Alt and the access key; a button shows itself pressed for a moment before it acts.
  void PressAccessKey(Qt::Key Key) {
    QTest::keyClick(&Form, Key, Qt::AltModifier);
    const QList<QPushButton*> buttons = Form.findChildren<QPushButton*>();
    const auto released = [&] {
      return std::none_of(buttons.begin(), buttons.end(), [](QPushButton* b) { return b->isDown(); });
    };
    EXPECT_TRUE(QTest::qWaitFor(released));
  }
  void ShowActive() {
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
  }
};

TEST_F(CodeprismFormTest, LaysOutTheWindowWithItsTexts) {
  EXPECT_EQ(Form.objectName(), "Form1");
  EXPECT_EQ(Form.windowTitle(), "Codeprism");
  EXPECT_EQ(Form.size(), QSize(574, 244));
  EXPECT_EQ(Form.pos(), QPoint(193, 108));
  EXPECT_EQ(Form.font().family(), "Arial");
  EXPECT_EQ(Form.font().pixelSize(), 13);
  // Arial is not on Linux desktops; its metric twin keeps the texts inside their controls.
  EXPECT_EQ(QFontInfo(Form.font()).family(), "Liberation Sans");

  struct TCase {
    const char* Name;
    QRect Bounds;
    const char* Text;
  };
  const TCase cases[] = {
      {"BtnInput", {16, 16, 145, 25}, "Choose &Input File..."},
      {"EditDest", {16, 131, 537, 24}, ""},
      {"EditSource", {16, 80, 537, 24}, ""},
      {"BtnHTML", {168, 16, 145, 25}, "Convert to &HTML"},
      {"EditCopyr", {16, 192, 537, 24}, "Copyright 1997 ..."},
      {"BtnOpen", {320, 16, 145, 25}, "&Open in Browser"},
      {"BtnInfo", {472, 16, 81, 25}, "Info..."},
      {"Label1", {16, 56, 45, 16}, "Source:"},
      {"Label2", {16, 112, 69, 16}, "&Destination:"},
      {"Label3", {16, 168, 100, 16}, "&Copyright Notice:"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* widget = Form.findChild<QWidget*>(QLatin1String(c.Name));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), c.Bounds);
    EXPECT_EQ(widget->property("text").toString(), QString::fromUtf8(c.Text));
  }
  EXPECT_EQ(Form.Label1->buddy(), Form.EditSource);
  EXPECT_EQ(Form.Label2->buddy(), Form.EditDest);
  EXPECT_EQ(Form.Label3->buddy(), Form.EditCopyr);
  EXPECT_TRUE(Form.EditSource->isReadOnly());
  EXPECT_TRUE(Form.BtnInput->isDefault());
  EXPECT_FALSE(Form.BtnHTML->isEnabled());
  EXPECT_TRUE(Form.BtnOpen->isEnabled());
}

TEST_F(CodeprismFormTest, TabsInOrderPastTheSourceAndDisabledButtons) {
  ShowActive();
  const auto walk = [this] {
    Form.BtnInput->setFocus();
    std::vector<QString> names{QApplication::focusWidget()->objectName()};
    for (int i = 0; i < 5; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      names.push_back(QApplication::focusWidget()->objectName());
    }
    return names;
  };
  EXPECT_EQ(walk(), (std::vector<QString>{"BtnInput", "EditDest", "EditCopyr", "BtnOpen", "BtnInfo", "BtnInput"}));
  ChooseCopyOf("unit1.pas", "unit1.pas");
  EXPECT_EQ(walk(), (std::vector<QString>{"BtnInput", "EditDest", "BtnHTML", "EditCopyr", "BtnInfo", "BtnInput"}));
  // The source can still be clicked into, to select and copy its text.
  EXPECT_EQ(Form.EditSource->focusPolicy(), Qt::ClickFocus);
}

TEST_F(CodeprismFormTest, AccessKeysAndEnterReachTheirControls) {
  ShowActive();
  TOpener opener;
  PressAccessKey(Qt::Key_D);
  EXPECT_EQ(QApplication::focusWidget(), Form.EditDest);
  PressAccessKey(Qt::Key_C);
  EXPECT_EQ(QApplication::focusWidget(), Form.EditCopyr);
  // Enter in an edit box answers with the default button.
  QTest::keyClick(Form.EditCopyr, Qt::Key_Return);
  EXPECT_EQ(Script.Opened.size(), 1u);
  PressAccessKey(Qt::Key_H);  // disabled: nothing
  EXPECT_TRUE(Script.Errors.empty());
  PressAccessKey(Qt::Key_I);
  EXPECT_EQ(Script.Opened.size(), 2u);

  const QString source = Path("unit1.pas");
  QFile::copy(TestData("unit1.pas"), source);
  Script.Choices.push_back(source);
  PressAccessKey(Qt::Key_I);
  PressAccessKey(Qt::Key_H);
  EXPECT_TRUE(Script.Errors.empty());
  ASSERT_TRUE(Form.BtnOpen->isEnabled());
  PressAccessKey(Qt::Key_O);
  EXPECT_EQ(opener.Opened, std::vector<QUrl>{QUrl::fromLocalFile(Path("unit1_pas.HTM"))});

  // A focused button answers Enter itself.
  Form.BtnInfo->setFocus();
  Script.Answers.push_back(mrOk);
  QTest::keyClick(Form.BtnInfo, Qt::Key_Return);
  EXPECT_EQ(Script.Messages.size(), 1u);
  EXPECT_EQ(Script.Opened.size(), 3u);
}

TEST_F(CodeprismFormTest, OpenDialogOffersTheFourFiltersAndCancelChangesNothing) {
  Choose(QString());
  ASSERT_EQ(Script.Opened.size(), 1u);
  const TOpenDialog& dialog = Script.Opened[0];
  EXPECT_EQ(dialog.DefaultExt, "*.pas");
  EXPECT_EQ(dialog.Filter,
            "Pascal unit (*.pas)|*.pas|Delphi project file (*.dpr)|*.dpr|Delphi form file (*.dfm)|*.dfm|"
            "Delphi package source file (*.dpk)|*.dpk");
  EXPECT_EQ(dialog.FilterIndex, 1);
  EXPECT_EQ(NameFilters(dialog.Filter),
            (QStringList{"Pascal unit (*.pas)", "Delphi project file (*.dpr)", "Delphi form file (*.dfm)",
                         "Delphi package source file (*.dpk)"}));
  EXPECT_EQ(NameFilters("Sources|*.pas;*.inc|All|*"), (QStringList{"Sources (*.pas *.inc)", "All (*)"}));
  EXPECT_EQ(Form.EditSource->text(), "");
  EXPECT_EQ(Form.EditDest->text(), "");
  EXPECT_FALSE(Form.BtnHTML->isEnabled());
  EXPECT_TRUE(Form.BtnOpen->isEnabled());
}

TEST_F(CodeprismFormTest, ProposesTheDestinationBesideTheSource) {
  const struct {
    const char* Source;
    const char* Dest;
  } cases[] = {
      {"/home/ann/src/unit1.pas", "/home/ann/src/unit1_pas.HTM"},
      {"C:\\a.b\\file", "C:\\a.b\\file_.HTM"},
      {"/home/ann/a.b/file", "/home/ann/a.b/file_.HTM"},
      {"/p/Project1.dpr", "/p/Project1_dpr.HTM"},
      {"/p/unit2.pascal", "/p/unit2_pas.HTM"},
      {"/p/FORM1.DFM", "/p/FORM1_DFM.HTM"},
      {"/p/sources.tar.gz", "/p/sources.tar_gz.HTM"},
      {"/p/Zoë.pas", "/p/Zoë_pas.HTM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Source);
    Choose(QString::fromUtf8(c.Source));
    EXPECT_EQ(Form.EditSource->text(), QString::fromUtf8(c.Source));
    EXPECT_EQ(Form.EditDest->text(), QString::fromUtf8(c.Dest));
    EXPECT_TRUE(Form.BtnHTML->isEnabled());
    EXPECT_FALSE(Form.BtnOpen->isEnabled());
  }
}

TEST_F(CodeprismFormTest, ConvertsAndAsksBeforeReplacingAPage) {
  const QString source = ChooseCopyOf("unit1.pas", "unit1.pas");
  const QString dest = Path("unit1_pas.HTM");
  Convert();
  EXPECT_TRUE(Script.Errors.empty());
  EXPECT_TRUE(Script.Messages.empty());  // nothing to replace yet
  EXPECT_TRUE(Form.BtnOpen->isEnabled());
  const std::string page = ReadFile(dest);
  EXPECT_EQ(page.rfind("<HTML><HEAD>\r\n<TITLE>File: unit1.pas</TITLE>\r\n", 0), 0u);
  EXPECT_NE(page.find("<A NAME=UNIT1.PAS><H3>UNIT1.PAS</H3></A>"), std::string::npos);
  EXPECT_NE(page.find("<B>procedure</B> Hello;"), std::string::npos);
  EXPECT_NE(page.find("Copyright 1997 ...</CENTER></I>"), std::string::npos);

  // Typing in the destination takes back the page that Open in Browser would show.
  QTest::keyClick(Form.EditDest, Qt::Key_End);
  QTest::keyClick(Form.EditDest, Qt::Key_X);
  EXPECT_FALSE(Form.BtnOpen->isEnabled());
  QTest::keyClick(Form.EditDest, Qt::Key_Backspace);
  Script.Answers.push_back(mrYes);
  Convert();
  EXPECT_TRUE(Form.BtnOpen->isEnabled());

  WriteFile(dest, "kept");
  Script.Answers.push_back(mrNo);
  Convert();
  ASSERT_EQ(Script.Messages.size(), 2u);
  EXPECT_EQ(Script.Messages[1].Text, "Overwrite the existing file " + dest + "?");
  EXPECT_EQ(Script.Messages[1].Type, mtConfirmation);
  EXPECT_EQ(Script.Messages[1].Buttons, mbYes | mbNo);
  EXPECT_EQ(ReadFile(dest), "kept");
  EXPECT_TRUE(Script.Errors.empty());

  Script.Answers.push_back(mrYes);
  Convert();
  EXPECT_EQ(ReadFile(dest), page);
  EXPECT_TRUE(Form.BtnOpen->isEnabled());
  EXPECT_EQ(Form.EditSource->text(), source);
}

// A link to nothing is an existing page: asked about before it makes the file it names.
TEST_F(CodeprismFormTest, AsksBeforeWritingThroughALinkToNothing) {
  ChooseCopyOf("unit1.pas", "unit1.pas");
  const QString dest = Path("unit1_pas.HTM");
  ASSERT_TRUE(QFile::link(Path("elsewhere.HTM"), dest));
  Script.Answers.push_back(mrNo);
  Convert();
  ASSERT_EQ(Script.Messages.size(), 1u);
  EXPECT_EQ(Script.Messages[0].Text, "Overwrite the existing file " + dest + "?");
  EXPECT_FALSE(QFile::exists(Path("elsewhere.HTM")));
  Script.Answers.push_back(mrYes);
  Convert();
  EXPECT_TRUE(Script.Errors.empty());
  EXPECT_EQ(ReadFile(Path("elsewhere.HTM")).rfind("<HTML><HEAD>", 0), 0u);
}

TEST_F(CodeprismFormTest, ChoosingTheSameSourceAgainTakesBackOpen) {
  ChooseCopyOf("unit1.pas", "unit1.pas");
  Convert();
  ASSERT_TRUE(Form.BtnOpen->isEnabled());
  Choose(Form.EditSource->text());
  EXPECT_FALSE(Form.BtnOpen->isEnabled());
}

TEST_F(CodeprismFormTest, FailuresAreShownAndKeepTheWindowAndTheDestination) {
  enum TBreak { Nothing, RemoveSource, PascalTextAsForm, UnterminatedString, DestFolder };
  struct TCase {
    const char* Name;
    const char* SourceName;
    bool ConvertedBefore;  // a page is in place and Open in Browser enabled
    TBreak Break;          // what goes wrong after that
    const char* Dest;      // typed over the proposed name; empty keeps it
    const char* Expected;  // %1 the source, %2 the destination
  };
  const TCase cases[] = {
      {"source deleted after choosing", "unit1.pas", false, RemoveSource, "", "Cannot open file %1"},
      {"source deleted after a conversion", "unit1.pas", true, RemoveSource, "", "Cannot open file %1"},
      {"destination folder missing", "unit1.pas", false, Nothing, "missing/unit1_pas.HTM", "Cannot create file %2"},
      // The destination is created before the source is opened.
      {"both missing", "unit1.pas", false, RemoveSource, "missing/unit1_pas.HTM", "Cannot create file %2"},
      {"Pascal text named as a form", "unit1.dfm", false, PascalTextAsForm, "", "Invalid stream format"},
      {"Pascal text named as a form, after a conversion", "Form1.dfm", true, PascalTextAsForm, "",
       "Invalid stream format"},
      // The tokenizer fails half-way, after the page's file was begun.
      {"unterminated string", "unit1.pas", false, UnterminatedString, "", "Invalid string constant on line 2"},
      {"unterminated string, after a conversion", "unit1.pas", true, UnterminatedString, "",
       "Invalid string constant on line 2"},
      {"destination is a folder", "unit1.pas", false, DestFolder, "pages", "Cannot create file %2"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QTemporaryDir dir;
    TScript script;
    TForm1 form(std::make_unique<TScriptedDialogs>(script));
    const QString source = dir.filePath(QLatin1String(c.SourceName));
    QFile::copy(TestData(QFileInfo(source).suffix() == "dfm" ? "Form1.dfm" : "unit1.pas"), source);
    script.Choices.push_back(source);
    form.BtnInput->click();
    if (c.ConvertedBefore) {
      form.BtnHTML->click();
      ASSERT_TRUE(script.Errors.empty()) << script.Errors[0].toStdString();
      script.Answers.push_back(mrYes);
    }
    if (*c.Dest) form.EditDest->setText(dir.filePath(QLatin1String(c.Dest)));
    if (c.Break == RemoveSource || c.Break == PascalTextAsForm) QFile::remove(source);
    if (c.Break == PascalTextAsForm) QFile::copy(TestData("unit1.pas"), source);
    if (c.Break == UnterminatedString) WriteFile(source, "unit Unit1;\r\nconst S = 'open\r\nend.\r\n");
    if (c.Break == DestFolder) {
      ASSERT_TRUE(QDir(dir.path()).mkdir(QLatin1String(c.Dest)));
    }
    const QString dest = form.EditDest->text();
    const std::string pageBefore = ReadFile(dest);
    const bool openBefore = form.BtnOpen->isEnabled();
    const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

    form.BtnHTML->click();
    ASSERT_EQ(script.Errors.size(), 1u);
    EXPECT_EQ(script.Errors[0], QString::fromLatin1(c.Expected).replace("%1", source).replace("%2", dest));
    EXPECT_EQ(script.Answers.size(), 0u);
    EXPECT_EQ(form.EditSource->text(), source);
    EXPECT_EQ(form.EditDest->text(), dest);
    EXPECT_EQ(form.EditCopyr->text(), "Copyright 1997 ...");
    EXPECT_EQ(form.BtnOpen->isEnabled(), openBefore);
    EXPECT_EQ(form.BtnOpen->isEnabled(), c.ConvertedBefore);
    EXPECT_TRUE(form.BtnHTML->isEnabled());
    EXPECT_EQ(ReadFile(dest), pageBefore);
    EXPECT_EQ(pageBefore.empty(), !c.ConvertedBefore);
    // No half-written page is left behind beside it (its name starts with a dot).
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), filesBefore);
  }
}

// The source is refused as its own page before any question offers to replace it.
TEST_F(CodeprismFormTest, RefusesTheSourceAsItsOwnDestination) {
  const QString source = ChooseCopyOf("unit1.pas", QStringLiteral("unit1.pas"));
  const std::string before = ReadFile(source);
  QFile::link(source, Path(QStringLiteral("link.pas")));
  for (const QString& dest : {source, Path(QStringLiteral("link.pas"))}) {
    SCOPED_TRACE(dest.toStdString());
    Script.Errors.clear();
    Form.EditDest->setText(dest);
    Convert();
    ASSERT_EQ(Script.Errors.size(), 1u);
    EXPECT_EQ(Script.Errors[0], "The destination " + dest + " is the source file itself");
    EXPECT_EQ(ReadFile(source), before);
    EXPECT_FALSE(Form.BtnOpen->isEnabled());
  }
}

TEST_F(CodeprismFormTest, ConvertsFormFilesWhateverTheCaseOfTheirExtension) {
  for (const char* name : {"Form1.dfm", "FORM1.DFM"}) {
    SCOPED_TRACE(name);
    ChooseCopyOf("Form1.dfm", QLatin1String(name));
    Convert();
    ASSERT_TRUE(Script.Errors.empty()) << Script.Errors[0].toStdString();
    const std::string page = ReadFile(Form.EditDest->text());
    EXPECT_NE(page.find(std::string("<TITLE>File: ") + name + "</TITLE>"), std::string::npos);
    EXPECT_NE(page.find("<B>object</B> Form1: TForm1"), std::string::npos);
    EXPECT_NE(page.find("<B>object</B> Button1: TButton"), std::string::npos);
    EXPECT_NE(page.find("<B>end</B>"), std::string::npos);
    // Only the two words of a form are keywords; the string keeps its bytes, escaped.
    EXPECT_EQ(page.find("<B>Caption</B>"), std::string::npos);
    EXPECT_NE(page.find("'Hello &lt;x&gt; &amp; \xe8'"), std::string::npos);
  }
}

TEST_F(CodeprismFormTest, NoticeGoesIntoThePageAsWindows1252) {
  ChooseCopyOf("unit1.pas", "unit1.pas");
  Form.EditCopyr->setText(QString::fromUtf8("© 2024 Zoë – <a href=\"x\">site</a> €"));
  Convert();
  EXPECT_NE(ReadFile(Form.EditDest->text()).find("\xa9 2024 Zo\xeb \x96 <a href=\"x\">site</a> \x80</CENTER>"),
            std::string::npos);
}

TEST_F(CodeprismFormTest, InfoNamesTheProgram) {
  Script.Answers.push_back(mrOk);
  Form.BtnInfo->click();
  ASSERT_EQ(Script.Messages.size(), 1u);
  EXPECT_EQ(Script.Messages[0].Text, "Codeprism\r\rfrom Ostrel Companion");
  EXPECT_EQ(Script.Messages[0].Type, mtInformation);
  EXPECT_EQ(Script.Messages[0].Buttons, mbOK);
}

TEST_F(CodeprismFormTest, OpenInBrowserHandsTheDestinationOverAsALocalFile) {
  TOpener opener;
  const struct {
    const char* Text;
    QString Opened;  // empty: nothing is asked
  } cases[] = {
      {"", QString()},
      {"/tmp/pages/unit1_pas.HTM", "/tmp/pages/unit1_pas.HTM"},
      {"page.HTM", QDir::current().absoluteFilePath("page.HTM")},
      {"/tmp/$(touch x); rm -rf y #.HTM", "/tmp/$(touch x); rm -rf y #.HTM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    opener.Opened.clear();
    Form.EditDest->setText(QLatin1String(c.Text));
    Form.BtnOpen->setEnabled(true);  // as before any conversion
    Form.BtnOpen->click();
    if (c.Opened.isEmpty()) {
      EXPECT_TRUE(opener.Opened.empty());
    } else {
      ASSERT_EQ(opener.Opened.size(), 1u);
      EXPECT_TRUE(opener.Opened[0].isLocalFile());
      EXPECT_EQ(opener.Opened[0].toLocalFile(), c.Opened);
    }
  }
  EXPECT_TRUE(Script.Errors.empty());
}

// Answers the real modal dialogs as they come up, one answer each, in order.
class TModalAnswers : public QObject {
public:
  using TAnswer = std::function<void(QWidget*)>;
  TModalAnswers() {
    connect(&FTimer, &QTimer::timeout, this, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (FPending || !modal || !modal->isVisible()) return;
      if (FAnswers.empty()) {
        ADD_FAILURE() << "unexpected dialog: " << modal->windowTitle().toStdString();
        modal->close();
        return;
      }
      // Answered from the event loop, not from this timer: Qt holds a timer back while its
      // slot runs, and an answer may bring up the next dialog.
      FPending = true;
      QMetaObject::invokeMethod(
          this,
          [this, modal = QPointer<QWidget>(modal), answer = std::move(FAnswers.front())] {
            FPending = false;
            if (modal) answer(modal);
          },
          Qt::QueuedConnection);
      FAnswers.pop_front();
    });
    FTimer.start(5);
  }
  void Then(TAnswer Answer) { FAnswers.push_back(std::move(Answer)); }
  bool Done() const { return FAnswers.empty(); }

private:
  QTimer FTimer;
  std::deque<TAnswer> FAnswers;
  bool FPending = false;
};

// Types a name into the open file dialog and opens it, as a user does.
void TypeAndOpen(QWidget* Modal, const QString& Name) {
  auto* dialog = qobject_cast<QFileDialog*>(Modal);
  ASSERT_NE(dialog, nullptr);
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  name->setText(Name);
  static_cast<QDialog*>(dialog)->accept();  // QFileDialog's own is protected
}

class RealDialogsTest : public ::testing::Test {
protected:
  TForm1 Form;
  QTemporaryDir Dir;
  TModalAnswers Answers;

  static void Press(QWidget* Box, QMessageBox::StandardButton Button) {
    auto* box = qobject_cast<QMessageBox*>(Box);
    ASSERT_NE(box, nullptr);
    box->button(Button)->click();
  }
};

TEST_F(RealDialogsTest, FileDialogChoosesAFileWithoutExtension) {
  QDir(Dir.path()).mkdir("a.b");
  const QString source = Dir.filePath("a.b/file");
  QFile::copy(TestData("unit1.pas"), source);
  Answers.Then([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile);
    EXPECT_EQ(dialog->nameFilters(), NameFilters(Form.OpenDialog1.Filter));
    EXPECT_EQ(dialog->selectedNameFilter(), "Pascal unit (*.pas)");
    dialog->selectNameFilter("Delphi form file (*.dfm)");
    TypeAndOpen(dialog, source);
  });
  Form.BtnInput->click();
  EXPECT_TRUE(Answers.Done());
  EXPECT_EQ(Form.EditSource->text(), source);
  EXPECT_EQ(Form.EditDest->text(), Dir.filePath("a.b/file_.HTM"));
  // The next run starts where this one ended.
  EXPECT_EQ(Form.OpenDialog1.FilterIndex, 3);
  Answers.Then([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->directory().absolutePath(), Dir.filePath("a.b"));
    EXPECT_EQ(dialog->selectedNameFilter(), "Delphi form file (*.dfm)");
    dialog->reject();
  });
  Form.BtnInput->click();
  EXPECT_TRUE(Answers.Done());
  EXPECT_EQ(Form.EditSource->text(), source);
}

TEST_F(RealDialogsTest, MessageBoxesShowTheirTextsAndReturnTheAnswer) {
  const QString source = Dir.filePath("<i>unit1.pas");
  QFile::copy(TestData("unit1.pas"), source);
  Answers.Then([&](QWidget* modal) { TypeAndOpen(modal, source); });
  Form.BtnInput->click();
  const QString dest = Form.EditDest->text();
  WriteFile(dest, "kept");

  Answers.Then([&](QWidget* box) {
    auto* question = qobject_cast<QMessageBox*>(box);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), "Overwrite the existing file " + dest + "?");
    EXPECT_EQ(question->textFormat(), Qt::PlainText);
    EXPECT_EQ(question->windowTitle(), "Confirm");
    EXPECT_EQ(question->icon(), QMessageBox::Question);
    EXPECT_EQ(question->standardButtons(), QMessageBox::Yes | QMessageBox::No);
    Press(box, QMessageBox::No);
  });
  Form.BtnHTML->click();
  EXPECT_TRUE(Answers.Done());
  EXPECT_EQ(ReadFile(dest), "kept");

  // Yes, then the source is gone: the error box, with the exception's message.
  QFile::remove(source);
  Answers.Then([&](QWidget* box) { Press(box, QMessageBox::Yes); });
  Answers.Then([&](QWidget* box) {
    auto* error = qobject_cast<QMessageBox*>(box);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), "Cannot open file " + source);
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
    EXPECT_EQ(error->windowTitle(), "Codeprism");
    EXPECT_EQ(error->icon(), QMessageBox::Critical);
    EXPECT_EQ(error->standardButtons(), QMessageBox::Ok);
    Press(box, QMessageBox::Ok);
  });
  Form.BtnHTML->click();
  EXPECT_TRUE(Answers.Done());
  EXPECT_EQ(ReadFile(dest), "kept");

  Answers.Then([&](QWidget* box) {
    auto* info = qobject_cast<QMessageBox*>(box);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->text(), "Codeprism\n\nfrom Ostrel Companion");
    EXPECT_EQ(info->windowTitle(), "Information");
    EXPECT_EQ(info->icon(), QMessageBox::Information);
    EXPECT_EQ(info->standardButtons(), QMessageBox::Ok);
    Press(box, QMessageBox::Ok);
  });
  Form.BtnInfo->click();
  EXPECT_TRUE(Answers.Done());
}

}  // namespace

#include "CodeprismFormTest.moc"
