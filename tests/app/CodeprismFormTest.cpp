// Drives the real main window under Qt's offscreen platform. The dialogs answer from the
// test's script, except in the last tests, which answer the real file dialog and boxes.
#include "CodeprismForm.h"

#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include "ControlsQt.h"
#include "FormsQt.h"
#include "TextQt.h"
#include "../vcl/VclTestSupport.h"

using CodeprismForm::TForm1;
using Dialogs::TMsgDlgButtons;

namespace {

// The window's units and the application, for all tests.
class TWindowEnvironment : public ::testing::Environment {
public:
  // Runs once before the first test. The units come up before the application is used, and
  // TearDown goes the other way round. The failure tests expect the title set here as the caption
  // of the error boxes.
  void SetUp() override {
    FUnits = std::make_unique<System::TInitialization>(CodeprismForm::ProgramInfo());
    Forms::Application->SetTitle("Codeprism");
  }
  void TearDown() override {
    // Reverse of SetUp: the application is finished while the units are still initialized, then
    // the reset ends the units.
    Forms::DoneApplication();
    FUnits.reset();
  }

private:
  std::unique_ptr<System::TInitialization> FUnits;
};
// Registered while the program's statics are initialized, so it is in place before the tests run.
// GoogleTest takes ownership of the pointer and deletes it; the variable exists just to have
// something to initialize.
[[maybe_unused]] ::testing::Environment* const WindowEnvironment =
    ::testing::AddGlobalTestEnvironment(new TWindowEnvironment);

// What a file holds; nothing for a missing file or a folder.
std::string ReadFile(const QString& Path) {
  // A missing file, a folder and an empty file all give an empty string, so a test that must tell
  // them apart needs a check of its own.
  if (!QFileInfo(Path).isFile()) return {};
  // Binary mode keeps the page's \r\n and its code page bytes as they are on disk, which the
  // comparisons below rely on. encodeName gives the name in the file system's encoding.
  std::ifstream in(QFile::encodeName(Path).toStdString(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces what the file held before. Tests use it to plant a marker such as "kept" and see later
// whether a conversion wrote over it.
void WriteFile(const QString& Path, std::string_view Bytes) {
  std::ofstream out(QFile::encodeName(Path).toStdString(), std::ios::binary);
  out << Bytes;
}

// The folder is joined to "/window/" by the preprocessor's pasting of adjacent literals, so
// VERR_TEST_DATA has to be a string literal.
QString TestData(const char* Name) { return QStringLiteral(VERR_TEST_DATA "/window/") + QLatin1String(Name); }

// The system's text of a name, and back.
std::string Text(const QString& Name) { return TextQt::FromQString(Name); }
// Names in the window are code page bytes, names given to Qt are QStrings. Paths read from an edit
// box go through here before a file is looked up with them.
QString Name(const std::string& Text) { return TextQt::ToQString(Text); }

// The Qt widget behind a control, which lets a test send real key and mouse events and compare
// Qt's own state with the control's properties.
QWidget* WidgetOf(Controls::TWinControl* Control) { return Control->QtSide().Widget(); }
// A click as the desktop gives it: an exception of the handler goes to the application.
void Press(StdCtrls::TButton* Button) { static_cast<QPushButton*>(WidgetOf(Button))->click(); }

// Takes the desktop's requests to open a local file.
class TOpener : public QObject {
  Q_OBJECT

public:
  // Qt finds the receiving method by the name "Open", so renaming it here or there alone breaks
  // the link without a compile error.
  TOpener() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
  // The handler holds for the whole process; taking it back keeps later tests from being answered
  // by this object.
  ~TOpener() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  // Called directly inside QDesktopServices::openUrl, so a test can read Opened as soon as the
  // click or key press returns.
  Q_INVOKABLE void Open(const QUrl& Url) { Opened.push_back(Url); }
  std::vector<QUrl> Opened;
};

// GoogleTest builds a new fixture for each test, so the script, the window and the folder start
// fresh. A test queues the answers in Script, works the window through Press or real keys, then
// reads back the boxes, the controls and the files. Members go in reverse order: the folder first,
// then the window, and last the script that answers its dialogs.
class CodeprismFormTest : public ::testing::Test {
protected:
  // Choices and Answers are queues filled before the click that needs them; Opened and Boxes
  // record the file dialogs and message boxes that came up.
  VclTestSupport::TDialogsScript Script;
  // No owner is given, so the unique_ptr alone decides when the window is destroyed.
  std::unique_ptr<TForm1> Form = std::make_unique<TForm1>(nullptr);
  QTemporaryDir Dir;

  QString Path(const QString& Name) const { return Dir.filePath(Name); }
  // The choice is queued first because the dialog is answered while the click is still running.
  void Choose(const std::string& File) {
    Script->Choices.push_back(std::vector<std::string>{File});
    Press(Form->BtnInput);
  }
  // For real files: the path is turned into the window's code page text before it goes into the
  // script.
  void Choose(const QString& File) { Choose(Text(File)); }
  // If a page is already in place the conversion asks about it, so a test has to queue the answer
  // before calling this.
  void Convert() { Press(Form->BtnHTML); }
  // A source in the temporary folder, chosen in the window.
  QString ChooseCopyOf(const char* Fixture, const QString& Name) {
    const QString file = Path(Name);
    // QFile::copy does not replace an existing file. Within one test, each copy therefore needs a
    // name not yet used in the folder.
    QFile::copy(TestData(Fixture), file);
    Choose(file);
    return file;
  }
  // The messages of the error boxes, which the application's handler shows.
  std::vector<std::string> Errors() const {
    // Collected anew from all boxes shown since the script began or Boxes was last cleared, so the
    // errors of earlier steps are still counted.
    std::vector<std::string> errors;
    for (const Dialogs::TMessageBox& box : Script->Boxes)
      if (box.Type == Dialogs::mtError) errors.push_back(box.Text);
    return errors;
  }
  // Everything that is not an error, which takes in the Info box as well as the overwrite
  // question.
  std::vector<Dialogs::TMessageBox> Questions() const {
    std::vector<Dialogs::TMessageBox> boxes;
    for (const Dialogs::TMessageBox& box : Script->Boxes)
      if (box.Type != Dialogs::mtError) boxes.push_back(box);
    return boxes;
  }
  // The key goes to the widget with the focus, and there is none until the window is active. Call
  // ShowActive() before this.
  static void PressAccessKey(Qt::Key Key) { QTest::keyClick(QApplication::focusWidget(), Key, Qt::AltModifier); }
  // ASSERT_TRUE returns from the function it stands in without a value, which is why this helper
  // is void.
  void ShowActive() {
    Form->Show();
    // Runs the event loop until the window is active or the wait times out. Focus, Tab and the
    // access keys depend on it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form->Widget()));
  }
};

// The window is never shown here: size, position, font and texts must already be right once the
// form is constructed.
TEST_F(CodeprismFormTest, LaysOutTheWindowWithItsTexts) {
  EXPECT_EQ(Form->Name(), "Form1");
  EXPECT_EQ(Form->Caption(), "Codeprism");
  EXPECT_EQ(Form->Widget()->size(), QSize(574, 244));
  EXPECT_EQ(Form->Widget()->pos(), QPoint(193, 108));
  const QFont font = Form->Widget()->font();
  // QFont gives the family that was asked for, QFontInfo the one found on the machine. The second
  // check therefore needs Liberation Sans to be installed.
  EXPECT_EQ(font.family(), "Arial");
  // Qt returns -1 here for a font set in points, so this also proves that the height is kept in
  // pixels.
  EXPECT_EQ(font.pixelSize(), 13);
  EXPECT_EQ(Form->Font()->Color(), Graphics::clBlack);
  // Arial is not on Linux desktops; its metric twin keeps the texts inside their controls.
  EXPECT_EQ(QFontInfo(font).family(), "Liberation Sans");

  // Bounds are left, top, width and height within the form. An "&" in Text marks the access key
  // and belongs to the caption.
  struct TCase {
    const char* Name;
    QRect Bounds;
    const char* Text;
  };
  // The button row ends flush with the edit boxes: 472 + 81 = 553, and 16 + 537 = 553. Widening
  // one control means moving its neighbours, since the buttons stand 7 pixels apart (16 + 145 =
  // 161, the next starts at 168).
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
    // The cast gives null both for an unknown name and for a component that is not a control; the
    // assertion stops the test before either is used.
    auto* control = dynamic_cast<Controls::TControl*>(Form->FindComponent(c.Name));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(QRect(control->Left(), control->Top(), control->Width(), control->Height()), c.Bounds);
    // Buttons, edit boxes and labels keep their text in different classes, so each cast is tried
    // and one that does not fit leaves the text alone.
    std::string text;
    if (auto* button = dynamic_cast<StdCtrls::TButton*>(control)) text = button->Caption();
    if (auto* edit = dynamic_cast<StdCtrls::TEdit*>(control)) text = edit->Text();
    if (auto* label = dynamic_cast<StdCtrls::TLabel*>(control)) text = label->Caption();
    EXPECT_EQ(text, c.Text);
    // WidgetOf takes a TWinControl, so the Qt side is compared for these alone. Qt's geometry is
    // relative to the parent widget, which is why the parent is checked along with it.
    if (auto* windowed = dynamic_cast<Controls::TWinControl*>(control)) {
      EXPECT_EQ(WidgetOf(windowed)->geometry(), c.Bounds);
      EXPECT_EQ(WidgetOf(windowed)->parentWidget(), Form->Widget());
    }
  }
  // A label passes its access key on to this control: Alt+D on "&Destination:" lands in EditDest.
  // Label1 has no "&", yet it is tied to its box all the same.
  EXPECT_EQ(Form->Label1->FocusControl(), Form->EditSource);
  EXPECT_EQ(Form->Label2->FocusControl(), Form->EditDest);
  EXPECT_EQ(Form->Label3->FocusControl(), Form->EditCopyr);
  EXPECT_TRUE(Form->EditSource->ReadOnly());
  EXPECT_TRUE(static_cast<QLineEdit*>(WidgetOf(Form->EditSource))->isReadOnly());
  // The state at the start: Enter means Choose, Convert waits for a source, and Open is enabled
  // although nothing has been converted. Choosing a source turns the last two round.
  EXPECT_TRUE(Form->BtnInput->Default());
  EXPECT_FALSE(Form->BtnHTML->Enabled());
  EXPECT_TRUE(Form->BtnOpen->Enabled());
}

TEST_F(CodeprismFormTest, TabsInOrderPastTheSourceAndDisabledButtons) {
  ShowActive();
  // Records the name before pressing Tab, so the list begins with BtnInput. Five controls can be
  // reached; the sixth name shows that the walk wraps round to the first.
  const auto walk = [this] {
    WidgetOf(Form->BtnInput)->setFocus();
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i) {
      // Goes from the focused Qt widget back to its control, the opposite way to WidgetOf.
      names.push_back(Controls::TWinControl::TQtSide::ControlOf(QApplication::focusWidget())->Name());
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return names;
  };
  EXPECT_EQ(walk(), (std::vector<std::string>{"BtnInput", "EditDest", "EditCopyr", "BtnOpen", "BtnInfo", "BtnInput"}));
  // Choosing a source enables Convert and disables Open, so the second walk gains BtnHTML and
  // loses BtnOpen while the others keep their order.
  ChooseCopyOf("unit1.pas", "unit1.pas");
  EXPECT_EQ(walk(), (std::vector<std::string>{"BtnInput", "EditDest", "BtnHTML", "EditCopyr", "BtnInfo", "BtnInput"}));
  // The source can still be clicked into, to select and copy its text.
  EXPECT_EQ(WidgetOf(Form->EditSource)->focusPolicy(), Qt::ClickFocus);
}

TEST_F(CodeprismFormTest, AccessKeysAndEnterReachTheirControls) {
  ShowActive();
  // Has to exist before Alt+O is pressed, otherwise the page would go to the real desktop.
  TOpener opener;
  WidgetOf(Form->BtnInput)->setFocus();
  PressAccessKey(Qt::Key_D);
  EXPECT_EQ(QApplication::focusWidget(), WidgetOf(Form->EditDest));
  PressAccessKey(Qt::Key_C);
  EXPECT_EQ(QApplication::focusWidget(), WidgetOf(Form->EditCopyr));
  // Enter in an edit box answers with the default button.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  // No choice was queued, so the dialog is counted but the window keeps its empty source.
  EXPECT_EQ(Script->Opened.size(), 1u);
  PressAccessKey(Qt::Key_I);
  EXPECT_EQ(Script->Opened.size(), 2u);

  const QString source = Path("unit1.pas");
  QFile::copy(TestData("unit1.pas"), source);
  Script->Choices.push_back(std::vector<std::string>{Text(source)});
  PressAccessKey(Qt::Key_I);
  PressAccessKey(Qt::Key_H);
  EXPECT_TRUE(Errors().empty());
  ASSERT_TRUE(Form->BtnOpen->Enabled());
  PressAccessKey(Qt::Key_O);
  EXPECT_EQ(opener.Opened, std::vector<QUrl>{QUrl::fromLocalFile(Path("unit1_pas.HTM"))});

  // A focused button answers Enter itself.
  WidgetOf(Form->BtnInfo)->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  // The box came up and the count of file dialogs stayed at 3, so Enter reached the Info button
  // and not the default one.
  EXPECT_EQ(Questions().size(), 1u);
  EXPECT_EQ(Script->Opened.size(), 3u);
}

// Alt with a letter that no control takes, or that a disabled control would take, types
// nothing into the edit box that has the focus.
TEST_F(CodeprismFormTest, AnAltLetterWithoutATakerLeavesEveryEditBoxAsItWas) {
  ShowActive();
  // The first row aims at a key that belongs to a disabled button, the others at keys that no
  // control has.
  const struct {
    const char* Name;
    StdCtrls::TEdit* Edit;
    Qt::Key Key;
  } cases[] = {
      {"Alt+H into the notice while Convert is disabled", Form->EditCopyr, Qt::Key_H},
      {"Alt+Z into the notice", Form->EditCopyr, Qt::Key_Z},
      {"Alt+X into the destination", Form->EditDest, Qt::Key_X},
      {"Alt+1 into the destination", Form->EditDest, Qt::Key_1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WidgetOf(c.Edit)->setFocus();
    // The key is sent to whichever widget has the focus. Without this wait a row could pass while
    // testing another box than the one it names.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == WidgetOf(c.Edit); }));
    PressAccessKey(c.Key);
    EXPECT_EQ(Form->EditDest->Text(), "");
    EXPECT_EQ(Form->EditSource->Text(), "");
    EXPECT_EQ(Form->EditCopyr->Text(), "Copyright 1997 ...");
    EXPECT_TRUE(Script->Opened.empty());
    EXPECT_TRUE(Script->Boxes.empty());
  }
}

TEST_F(CodeprismFormTest, OpenDialogOffersTheFourFiltersAndCancelChangesNothing) {
  // An empty optional stands for Cancel, as opposed to an empty queue.
  Script->Choices.push_back(std::nullopt);
  Press(Form->BtnInput);
  ASSERT_EQ(Script->Opened.size(), 1u);
  const auto& dialog = Script->Opened[0];
  EXPECT_EQ(dialog.DefaultExt, "*.pas");
  // Pairs of description and pattern, all separated by "|": eight parts make four filters.
  EXPECT_EQ(dialog.Filter,
            "Pascal unit (*.pas)|*.pas|Delphi project file (*.dpr)|*.dpr|Delphi form file (*.dfm)|*.dfm|"
            "Delphi package source file (*.dpk)|*.dpk");
  // Counted from 1, so this is the Pascal unit; the form file filter would be 3.
  EXPECT_EQ(dialog.FilterIndex, 1);
  EXPECT_EQ(Form->EditSource->Text(), "");
  EXPECT_EQ(Form->EditDest->Text(), "");
  EXPECT_FALSE(Form->BtnHTML->Enabled());
  EXPECT_TRUE(Form->BtnOpen->Enabled());
}

TEST_F(CodeprismFormTest, ProposesTheDestinationBesideTheSource) {
  // What the rows pin down: the last dot of the file name becomes "_", at most three letters of
  // the extension stay, in their own case, and ".HTM" is added. So unit2.pascal gives
  // unit2_pas.HTM and sources.tar.gz gives sources.tar_gz.HTM. Without an extension the "_" still
  // comes, and a dot in a folder such as a.b does not count, with either kind of slash. The files
  // need not exist to be chosen.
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
      {"/p/Zo\xeb.pas", "/p/Zo\xeb_pas.HTM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Source);
    // The explicit std::string picks the overload: a plain char pointer converts to QString just
    // as well and would be ambiguous. The bytes are already code page text, such as \xeb for ë.
    Choose(std::string(c.Source));
    EXPECT_EQ(Form->EditSource->Text(), c.Source);
    EXPECT_EQ(Form->EditDest->Text(), c.Dest);
    EXPECT_TRUE(Form->BtnHTML->Enabled());
    EXPECT_FALSE(Form->BtnOpen->Enabled());
  }
}

TEST_F(CodeprismFormTest, ConvertsAndAsksBeforeReplacingAPage) {
  const QString source = ChooseCopyOf("unit1.pas", "unit1.pas");
  // The name follows from the proposal rule: unit1.pas gives unit1_pas.HTM in the same folder.
  const QString dest = Path("unit1_pas.HTM");
  Convert();
  EXPECT_TRUE(Script->Boxes.empty());  // nothing to replace yet, nothing failed
  EXPECT_TRUE(Form->BtnOpen->Enabled());
  // Kept as the reference that the last conversion of this test must reproduce byte for byte.
  const std::string page = ReadFile(dest);
  // rfind with position 0 can match at the very start and nowhere else, so a result of 0 means
  // "begins with".
  EXPECT_EQ(page.rfind("<HTML><HEAD>\r\n<TITLE>File: unit1.pas</TITLE>\r\n", 0), 0u);
  EXPECT_NE(page.find("<A NAME=UNIT1.PAS><H3>UNIT1.PAS</H3></A>"), std::string::npos);
  EXPECT_NE(page.find("<B>procedure</B> Hello;"), std::string::npos);
  EXPECT_NE(page.find("Copyright 1997 ...</CENTER></I>"), std::string::npos);

  // Typing in the destination takes back the page that Open in Browser would show.
  QWidget* edit = WidgetOf(Form->EditDest);
  // The cursor goes to the end so that the X is added last and Backspace removes exactly that
  // letter.
  QTest::keyClick(edit, Qt::Key_End);
  QTest::keyClick(edit, Qt::Key_X);
  EXPECT_FALSE(Form->BtnOpen->Enabled());
  // The destination now names the existing page again, so the next conversion asks and uses up the
  // Yes queued below.
  QTest::keyClick(edit, Qt::Key_Backspace);
  Script->Answers.push_back(Controls::mrYes);
  Convert();
  EXPECT_TRUE(Form->BtnOpen->Enabled());

  // The marker differs from a real page, so the test can tell whether the No was respected.
  WriteFile(dest, "kept");
  Script->Answers.push_back(Controls::mrNo);
  Convert();
  const auto questions = Questions();
  // Three conversions but two questions: the first found nothing to replace, the second was
  // answered Yes, and the No belongs to index 1.
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[1].Text, "Overwrite the existing file " + Text(dest) + "?");
  EXPECT_EQ(questions[1].Type, Dialogs::mtConfirmation);
  EXPECT_EQ(questions[1].Caption, "Confirm");
  EXPECT_EQ(questions[1].Buttons, (TMsgDlgButtons{Dialogs::mbYes, Dialogs::mbNo}));
  // Escape or closing the box is No.
  EXPECT_EQ(questions[1].CancelButton, Dialogs::mbNo);
  EXPECT_EQ(ReadFile(dest), "kept");
  EXPECT_TRUE(Errors().empty());

  Script->Answers.push_back(Controls::mrYes);
  Convert();
  // After Yes the marker is gone entirely and the page equals the first one, with nothing left
  // over from the shorter or longer file before it.
  EXPECT_EQ(ReadFile(dest), page);
  EXPECT_TRUE(Form->BtnOpen->Enabled());
  EXPECT_EQ(Form->EditSource->Text(), Text(source));
}

// A link to nothing is an existing page: asked about before it makes the file it names.
TEST_F(CodeprismFormTest, AsksBeforeWritingThroughALinkToNothing) {
  ChooseCopyOf("unit1.pas", "unit1.pas");
  const QString dest = Path("unit1_pas.HTM");
  // The first argument is the target, which does not exist; the link takes the place of the page.
  // QFile::exists follows links and reports false for such a one, so a plain existence check would
  // not see it.
  ASSERT_TRUE(QFile::link(Path("elsewhere.HTM"), dest));
  Script->Answers.push_back(Controls::mrNo);
  Convert();
  ASSERT_EQ(Script->Boxes.size(), 1u);
  EXPECT_EQ(Script->Boxes[0].Text, "Overwrite the existing file " + Text(dest) + "?");
  EXPECT_FALSE(QFile::exists(Path("elsewhere.HTM")));
  Script->Answers.push_back(Controls::mrYes);
  Convert();
  EXPECT_TRUE(Errors().empty());
  // The page went through the link into the file it names, which is created now and was not after
  // the No above.
  EXPECT_EQ(ReadFile(Path("elsewhere.HTM")).rfind("<HTML><HEAD>", 0), 0u);
}

TEST_F(CodeprismFormTest, ChoosingTheSameSourceAgainTakesBackOpen) {
  ChooseCopyOf("unit1.pas", "unit1.pas");
  Convert();
  ASSERT_TRUE(Form->BtnOpen->Enabled());
  // The text in the box stays the same, so it is the act of choosing that disables Open, not a
  // change of the text.
  Choose(Form->EditSource->Text());
  EXPECT_FALSE(Form->BtnOpen->Enabled());
}

TEST_F(CodeprismFormTest, FailuresAreShownAndKeepTheWindowAndTheDestination) {
  // The damage done between choosing the source and pressing Convert; Nothing is for rows where
  // the destination alone causes the failure.
  enum TBreak { Nothing, RemoveSource, PascalTextAsForm, UnterminatedString, DestFolder };
  // One way for a conversion to fail. ConvertedBefore decides how many boxes are expected: the
  // error alone, or the overwrite question and then the error.
  struct TCase {
    const char* Name;
    const char* SourceName;
    bool ConvertedBefore;  // a page is in place and Open in Browser enabled
    TBreak Break;          // what goes wrong after that
    const char* Dest;      // typed over the proposed name; empty keeps it
    const char* Expected;  // %1 the source, %2 the destination
  };
  // The expected message also fixes the order of the steps: with both source folder entry and
  // destination unusable, the destination is the one reported.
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
      // The message names the files as the window shows them.
      {"a source named in the code page's letters", "Zo\xc3\xab.pas", false, RemoveSource, "",
       "Cannot open file %1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // These hide the fixture's members of similar name. Each row gets its own folder, script and
    // window, so files, queued answers and recorded boxes do not carry over to the next.
    QTemporaryDir dir;
    VclTestSupport::TDialogsScript script;
    TForm1 form(nullptr);
    const QString source = dir.filePath(QString::fromUtf8(c.SourceName));
    // The source starts out valid for its extension, because some rows convert it once before it
    // is spoiled.
    QFile::copy(TestData(QFileInfo(source).suffix() == "dfm" ? "Form1.dfm" : "unit1.pas"), source);
    script->Choices.push_back(std::vector<std::string>{Text(source)});
    Press(form.BtnInput);
    if (c.ConvertedBefore) {
      Press(form.BtnHTML);
      // The text after << is evaluated only if the assertion fails, that is when there is a first
      // box to show.
      ASSERT_TRUE(script->Boxes.empty()) << script->Boxes[0].Text;
      // For the question that the failing conversion below will ask about the page just made.
      script->Answers.push_back(Controls::mrYes);
    }
    if (*c.Dest) form.EditDest->SetText(Text(dir.filePath(QLatin1String(c.Dest))));
    // The form row removes the file too, since the copy on the next line would not replace it.
    if (c.Break == RemoveSource || c.Break == PascalTextAsForm) QFile::remove(source);
    if (c.Break == PascalTextAsForm) QFile::copy(TestData("unit1.pas"), source);
    if (c.Break == UnterminatedString) WriteFile(source, "unit Unit1;\r\nconst S = 'open\r\nend.\r\n");
    if (c.Break == DestFolder) {
      ASSERT_TRUE(QDir(dir.path()).mkdir(QLatin1String(c.Dest)));
    }
    // From here the state is recorded just before the failing press, after all the changes of the
    // row, so that differences afterwards come from the failure itself.
    const std::string dest = form.EditDest->Text();
    const std::string pageBefore = ReadFile(Name(dest));
    const bool openBefore = form.BtnOpen->Enabled();
    // Hidden is needed to list names that start with a dot. Folders are left out, so "pages" does
    // not appear, and the list comes sorted, which lets the two be compared directly.
    const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    // Makes sure that the boxes counted after the press all belong to it.
    ASSERT_TRUE(script->Boxes.empty());

    Press(form.BtnHTML);
    // The question about the page in place, answered Yes, then the error.
    ASSERT_EQ(script->Boxes.size(), c.ConvertedBefore ? 2u : 1u);
    // The question, if there is one, comes first, so the error is the last box.
    const Dialogs::TMessageBox& error = script->Boxes.back();
    EXPECT_EQ(error.Type, Dialogs::mtError);
    EXPECT_EQ(error.Caption, "Codeprism");
    EXPECT_EQ(error.Buttons, TMsgDlgButtons{Dialogs::mbOK});
    // Compared as QStrings, since the message holds code page bytes while the paths are Unicode;
    // the row with ë depends on this conversion.
    EXPECT_EQ(Name(error.Text), QString::fromLatin1(c.Expected).replace("%1", source).replace("%2", Name(dest)));
    // The queued Yes was used up, so the question really was asked in the rows with a page in
    // place.
    EXPECT_EQ(script->Answers.size(), 0u);
    EXPECT_EQ(form.EditSource->Text(), Text(source));
    EXPECT_EQ(form.EditDest->Text(), dest);
    EXPECT_EQ(form.EditCopyr->Text(), "Copyright 1997 ...");
    EXPECT_EQ(form.BtnOpen->Enabled(), openBefore);
    // Choosing disabled Open and a successful conversion enabled it, so the failed one must leave
    // it as the row began.
    EXPECT_EQ(form.BtnOpen->Enabled(), c.ConvertedBefore);
    EXPECT_TRUE(form.BtnHTML->Enabled());
    EXPECT_EQ(ReadFile(Name(dest)), pageBefore);
    // Checks the row itself: there was an old page to preserve exactly when a conversion came
    // before. A folder as destination reads as empty.
    EXPECT_EQ(pageBefore.empty(), !c.ConvertedBefore);
    // No half-written page is left behind beside it (its name starts with a dot).
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), filesBefore);
  }
}

// The source is refused as its own page before any question offers to replace it.
TEST_F(CodeprismFormTest, RefusesTheSourceAsItsOwnDestination) {
  const QString source = ChooseCopyOf("unit1.pas", QStringLiteral("unit1.pas"));
  const std::string before = ReadFile(source);
  // The same file under a second name. Its path differs from the source's, so comparing the two
  // texts would not be enough to refuse it.
  QFile::link(source, Path(QStringLiteral("link.pas")));
  for (const QString& dest : {source, Path(QStringLiteral("link.pas"))}) {
    SCOPED_TRACE(dest.toStdString());
    // Errors() counts over all boxes recorded, so without this the second round would find two.
    Script->Boxes.clear();
    Form->EditDest->SetText(Text(dest));
    Convert();
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "The destination " + Text(dest) + " is the source file itself");
    // The error is the sole box: no question about replacing came before it.
    EXPECT_EQ(Script->Boxes.size(), 1u);
    EXPECT_EQ(ReadFile(source), before);
    EXPECT_FALSE(Form->BtnOpen->Enabled());
  }
}

TEST_F(CodeprismFormTest, ConvertsFormFilesWhateverTheCaseOfTheirExtension) {
  // The names differ in case alone, so this test needs a file system that tells case apart. The
  // pages Form1_dfm.HTM and FORM1_DFM.HTM are then two files and the second conversion asks
  // nothing.
  for (const char* name : {"Form1.dfm", "FORM1.DFM"}) {
    SCOPED_TRACE(name);
    ChooseCopyOf("Form1.dfm", QLatin1String(name));
    Convert();
    ASSERT_TRUE(Errors().empty()) << Errors()[0];
    const std::string page = ReadFile(Name(Form->EditDest->Text()));
    EXPECT_NE(page.find(std::string("<TITLE>File: ") + name + "</TITLE>"), std::string::npos);
    EXPECT_NE(page.find("<B>object</B> Form1: TForm1"), std::string::npos);
    EXPECT_NE(page.find("<B>object</B> Button1: TButton"), std::string::npos);
    EXPECT_NE(page.find("<B>end</B>"), std::string::npos);
    // Only the two words of a form are keywords; the string keeps its bytes, escaped.
    EXPECT_EQ(page.find("<B>Caption</B>"), std::string::npos);
    // The markup characters are escaped while byte \xe8 passes through unchanged, neither turned
    // into an entity nor into UTF-8.
    EXPECT_NE(page.find("'Hello &lt;x&gt; &amp; \xe8'"), std::string::npos);
  }
}

TEST_F(CodeprismFormTest, NoticeGoesIntoThePageAsWindows1252) {
  ChooseCopyOf("unit1.pas", "unit1.pas");
  ShowActive();
  Form->EditCopyr->SetFocus();
  // Everything is selected so that the typing replaces the initial notice instead of adding to it.
  Form->EditCopyr->SelectAll();
  // Typed as a user does: what the code page lacks is refused, with a word.
  VclTestSupport::Type(QString::fromUtf8("© 2024 Zoë – <a href=\"x\">site</a> € ☺"));
  // U+263A is the ☺ at the end of the typed text, the one character in it that Windows-1252 has no
  // byte for.
  EXPECT_TRUE(QToolTip::text().contains("U+263A"));
  Convert();
  // In the code page © is A9, ë is EB, the dash is 96 and € is 80. The space typed before the
  // refused ☺ stays, hence the one before </CENTER>. The link goes in as typed: the notice is not
  // escaped as source text is.
  EXPECT_NE(ReadFile(Name(Form->EditDest->Text())).find("\xa9 2024 Zo\xeb \x96 <a href=\"x\">site</a> \x80 </CENTER>"),
            std::string::npos);
  EXPECT_TRUE(Errors().empty());

  // Brought in some other way, it is refused with a message, never turned into "?".
  static_cast<QLineEdit*>(WidgetOf(Form->EditCopyr))->setText(QString::fromUtf8("Zoë ☺"));
  Convert();
  // Comparing the whole list also shows that the earlier conversion added no error.
  EXPECT_EQ(Errors(), (std::vector<std::string>{"Copyright notice: The text holds U+263A, a character that Windows-1252 lacks"}));
}

TEST_F(CodeprismFormTest, InfoNamesTheProgram) {
  Press(Form->BtnInfo);
  ASSERT_EQ(Script->Boxes.size(), 1u);
  // The script records the text as the program passes it, with \r as line break; the real box in
  // the last test shows \n instead.
  EXPECT_EQ(Script->Boxes[0].Text, "Codeprism\r\rfrom Ostrel Companion");
  EXPECT_EQ(Script->Boxes[0].Type, Dialogs::mtInformation);
  EXPECT_EQ(Script->Boxes[0].Buttons, TMsgDlgButtons{Dialogs::mbOK});
}

TEST_F(CodeprismFormTest, OpenInBrowserHandsTheDestinationOverAsALocalFile) {
  TOpener opener;
  // A relative name is completed from the current folder. Spaces, "#" and shell characters must
  // arrive as part of the name, and \xeb as ë.
  const struct {
    const char* Text;
    QString Opened;  // empty: nothing is asked
  } cases[] = {
      {"", QString()},
      {"/tmp/pages/unit1_pas.HTM", "/tmp/pages/unit1_pas.HTM"},
      {"page.HTM", QDir::current().absoluteFilePath("page.HTM")},
      {"/tmp/$(touch x); rm -rf y #.HTM", "/tmp/$(touch x); rm -rf y #.HTM"},
      {"/tmp/Zo\xeb.HTM", QString::fromUtf8("/tmp/Zoë.HTM")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    // The opener lives through all rows, so what the previous row opened is dropped first.
    opener.Opened.clear();
    Form->EditDest->SetText(c.Text);
    Form->BtnOpen->SetEnabled(true);  // as before any conversion
    Press(Form->BtnOpen);
    if (c.Opened.isEmpty()) {
      EXPECT_TRUE(opener.Opened.empty());
    } else {
      ASSERT_EQ(opener.Opened.size(), 1u);
      EXPECT_TRUE(opener.Opened[0].isLocalFile());
      // Compared after decoding, so it does not matter how "#" or the spaces are escaped within
      // the URL.
      EXPECT_EQ(opener.Opened[0].toLocalFile(), c.Opened);
    }
  }
  EXPECT_TRUE(Script->Boxes.empty());
}

// Drops from the desktop: one local file is chosen; several, a folder or a remote address
// change nothing.
TEST_F(CodeprismFormTest, ADroppedFileIsChosenAndOtherDropsAreRefused) {
  const QString source = Path("unit1.pas");
  QFile::copy(TestData("unit1.pas"), source);
  // Windows-1252 has no Cyrillic letters, so this file exists on disk but its name cannot be held
  // in the window's text.
  const QString cyrillic = Path(QString::fromUtf8("Привет.pas"));
  QFile::copy(TestData("unit1.pas"), cyrillic);
  // Plays one whole drop and tells whether both the entering and the drop were accepted.
  const auto drop = [this](const QList<QUrl>& Urls) {
    // The events hold a pointer to this data and do not own it, so it has to outlive both of them.
    QMimeData data;
    data.setUrls(Urls);
    // Qt delivers a drop only where the drag entered.
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent returns after the handler has run, so the result and the window can be looked at
    // right away.
    QCoreApplication::sendEvent(Form->Widget(), &enter);
    QDropEvent event(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Form->Widget(), &event);
    return enter.isAccepted() && event.isAccepted();
  };
  EXPECT_TRUE(Form->Widget()->acceptDrops());
  const struct {
    const char* Name;
    QList<QUrl> Urls;
  } refused[] = {
      {"two files", {QUrl::fromLocalFile(source), QUrl::fromLocalFile(TestData("Form1.dfm"))}},
      {"a folder", {QUrl::fromLocalFile(Dir.path())}},
      {"a remote address", {QUrl("https://example.org/unit1.pas")}},
      {"a missing file", {QUrl::fromLocalFile(Path("missing.pas"))}},
      // The window's text would name it "??????.pas".
      {"a name outside the code page", {QUrl::fromLocalFile(cyrillic)}},
  };
  // The window stays the same from row to row, so a single drop wrongly taken would show in the
  // rows after it too.
  for (const auto& c : refused) {
    SCOPED_TRACE(c.Name);
    drop(c.Urls);
    EXPECT_EQ(Form->EditSource->Text(), "");
    EXPECT_EQ(Form->EditDest->Text(), "");
    EXPECT_FALSE(Form->BtnHTML->Enabled());
  }
  // A good drop still works after the refused ones and has the same effect as choosing in the
  // dialog: destination proposed, Convert enabled, Open disabled, with no dialog opened.
  EXPECT_TRUE(drop({QUrl::fromLocalFile(source)}));
  EXPECT_EQ(Form->EditSource->Text(), Text(source));
  EXPECT_EQ(Form->EditDest->Text(), Text(Path("unit1_pas.HTM")));
  EXPECT_TRUE(Form->BtnHTML->Enabled());
  EXPECT_FALSE(Form->BtnOpen->Enabled());
  EXPECT_TRUE(Script->Opened.empty());
  EXPECT_TRUE(Script->Boxes.empty());
}

// Answers the real modal dialogs as they come up, one answer each, in order.
class TModalAnswers : public QObject {
public:
  using TAnswer = std::function<void(QWidget*)>;
  // A modal dialog blocks the code that opened it but runs an event loop of its own, in which this
  // timer keeps firing. That is how an answer gets in while the test waits inside a click.
  TModalAnswers() {
    connect(&FTimer, &QTimer::timeout, this, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      // Nothing to do while an answer is on its way, or before the dialog is there and visible.
      if (FPending || !modal || !modal->isVisible()) return;
      // Without an answer the dialog would hold the test for good, so it is reported and closed.
      if (FAnswers.empty()) {
        ADD_FAILURE() << "unexpected dialog: " << modal->windowTitle().toStdString();
        modal->close();
        return;
      }
      // Answered from the event loop, not from this timer: Qt holds a timer back while its
      // slot runs, and an answer may bring up the next dialog.
      FPending = true;
      // The answer is moved into the queued call and the dialog is held by a QPointer, which turns
      // null if the dialog is deleted before the call runs.
      QMetaObject::invokeMethod(
          this,
          [this, modal = QPointer<QWidget>(modal), answer = std::move(FAnswers.front())] {
            // Cleared before the answer runs, not after: the answer may bring up the next dialog
            // while it is still running, and the timer must be free to serve it.
            FPending = false;
            if (modal) answer(modal);
          },
          Qt::QueuedConnection);
      // Removes the emptied entry; its function was moved into the call above first.
      FAnswers.pop_front();
    });
    FTimer.start(5);
  }
  // Call this before the click that opens the dialog, because that click does not return until the
  // dialog is closed.
  void Then(TAnswer Answer) { FAnswers.push_back(std::move(Answer)); }
  // True once all queued answers have been handed out. Checked after a click, it shows that as
  // many dialogs came up as were expected.
  bool Done() const { return FAnswers.empty(); }

private:
  QTimer FTimer;
  std::deque<TAnswer> FAnswers;
  // Keeps one dialog from being given two answers when the timer fires again before the queued
  // call has run.
  bool FPending = false;
};

// Types a name into the open file dialog and opens it, as a user does.
void TypeAndOpen(QWidget* Modal, const QString& Name) {
  // Null if another kind of dialog came up; the assertion then leaves this function.
  auto* dialog = qobject_cast<QFileDialog*>(Modal);
  ASSERT_NE(dialog, nullptr);
  // The object name that Qt's own file dialog gives its name box; a native dialog of the platform
  // has no such child.
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  name->setText(Name);
  // accept is virtual, so the call through QDialog still runs the file dialog's version with its
  // checks of the name.
  static_cast<QDialog*>(dialog)->accept();  // QFileDialog's own is protected
}

// The desktop's dialogs for the life of a test.
class TDesktopDialogs {
public:
  // The backend in use so far is handed back by the call and kept here, to be reinstalled by the
  // destructor.
  TDesktopDialogs() : FPrevious(Dialogs::SetDialogsBackend(std::make_unique<Dialogs::TDesktopDialogs>())) {}
  ~TDesktopDialogs() { Dialogs::SetDialogsBackend(std::move(FPrevious)); }

private:
  std::unique_ptr<Dialogs::TDialogsBackend> FPrevious;
};

// Works the window with the real dialogs in place of a script. Desktop comes first so that the
// backend is in place before the window is made and is given back after it is gone; Answers comes
// last so that its timer stops first. The answers are queued with Then, and the click that follows
// returns when the dialogs have been answered.
class RealDialogsTest : public ::testing::Test {
protected:
  TDesktopDialogs Desktop;
  TForm1 Form{nullptr};
  QTemporaryDir Dir;
  TModalAnswers Answers;

  // Presses a button of a message box. It hides the free function of the same name, which is why
  // the tests write ::Press for the window's buttons.
  static void Press(QWidget* Box, QMessageBox::StandardButton Button) {
    auto* box = qobject_cast<QMessageBox*>(Box);
    ASSERT_NE(box, nullptr);
    box->button(Button)->click();
  }
};

TEST_F(RealDialogsTest, FileDialogChoosesAFileWithoutExtension) {
  // The folder's name has a dot and the file's has none, the case in which an extension could be
  // looked for in the wrong place.
  QDir(Dir.path()).mkdir("a.b");
  const QString source = Dir.filePath("a.b/file");
  QFile::copy(TestData("unit1.pas"), source);
  // Capturing by reference works because the answer runs inside the ::Press below, while the
  // locals still exist.
  Answers.Then([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile);
    EXPECT_EQ(dialog->nameFilters(), (QStringList{"Pascal unit (*.pas)", "Delphi project file (*.dpr)",
                                                  "Delphi form file (*.dfm)", "Delphi package source file (*.dpk)"}));
    EXPECT_EQ(dialog->selectedNameFilter(), "Pascal unit (*.pas)");
    // The name typed next does not match this filter and has no extension. It must come back
    // unchanged, with nothing added to it.
    dialog->selectNameFilter("Delphi form file (*.dfm)");
    TypeAndOpen(dialog, source);
  });
  ::Press(Form.BtnInput);
  EXPECT_TRUE(Answers.Done());
  EXPECT_EQ(Form.EditSource->Text(), Text(source));
  EXPECT_EQ(Form.EditDest->Text(), Text(Dir.filePath("a.b/file_.HTM")));
  // The next run starts where this one ended.
  EXPECT_EQ(Form.OpenDialog1->FilterIndex(), 3);
  Answers.Then([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->directory().absolutePath(), Dir.filePath("a.b"));
    EXPECT_EQ(dialog->selectedNameFilter(), "Delphi form file (*.dfm)");
    // Cancels the second run, which must leave the source chosen in the first.
    dialog->reject();
  });
  ::Press(Form.BtnInput);
  EXPECT_TRUE(Answers.Done());
  EXPECT_EQ(Form.EditSource->Text(), Text(source));
}

TEST_F(RealDialogsTest, MessageBoxesShowTheirTextsAndReturnTheAnswer) {
  // The markup in the name shows that the boxes treat their text as plain: read as rich text,
  // "<i>" would vanish from the message.
  const QString source = Dir.filePath("<i>unit1.pas");
  QFile::copy(TestData("unit1.pas"), source);
  Answers.Then([&](QWidget* modal) { TypeAndOpen(modal, source); });
  ::Press(Form.BtnInput);
  const QString dest = Name(Form.EditDest->Text());
  // Puts a page in place, so that Convert asks, and marks it so that a replacement would show.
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
  ::Press(Form.BtnHTML);
  EXPECT_TRUE(Answers.Done());
  EXPECT_EQ(ReadFile(dest), "kept");

  // Escape is No: the page stays.
  Answers.Then([&](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
  ::Press(Form.BtnHTML);
  EXPECT_TRUE(Answers.Done());
  EXPECT_EQ(ReadFile(dest), "kept");

  // Yes, then the source is gone: the error box, with the exception's message.
  QFile::remove(source);
  Answers.Then([&](QWidget* box) { Press(box, QMessageBox::Yes); });
  // Two answers for one click: this one waits in the queue until the error box follows the
  // question.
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
  ::Press(Form.BtnHTML);
  EXPECT_TRUE(Answers.Done());
  // Yes was answered, yet the old page is intact, because the conversion failed before a new one
  // could take its place.
  EXPECT_EQ(ReadFile(dest), "kept");

  Answers.Then([&](QWidget* box) {
    auto* info = qobject_cast<QMessageBox*>(box);
    ASSERT_NE(info, nullptr);
    // The program's \r\r arrives as two line feeds in the real box.
    EXPECT_EQ(info->text(), "Codeprism\n\nfrom Ostrel Companion");
    EXPECT_EQ(info->windowTitle(), "Information");
    EXPECT_EQ(info->icon(), QMessageBox::Information);
    EXPECT_EQ(info->standardButtons(), QMessageBox::Ok);
    Press(box, QMessageBox::Ok);
  });
  ::Press(Form.BtnInfo);
  EXPECT_TRUE(Answers.Done());
}

}  // namespace

#include "CodeprismFormTest.moc"
