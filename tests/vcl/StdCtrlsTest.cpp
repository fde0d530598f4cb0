// StdCtrls: buttons, edit boxes and labels read from a form file; access keys, the default
// and cancel buttons, an edit box's text and change event, a label's painting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

#include "CodePages.h"
#include "ControlsQt.h"
#include "FormData.h"
#include "FormsQt.h"
#include "StdCtrls.h"
#include "Vcl40.h"
#include "VclTestSupport.h"

using StdCtrls::TButton;
using StdCtrls::TEdit;
using StdCtrls::TLabel;

namespace {

// A form whose handlers note which button was pressed.
class TKeysForm : public Forms::TForm {
public:
  static const TypInfo::TClassInfo& StaticClassInfo() {
    static const TypInfo::TClassInfo info = TypInfo::TPublish<TKeysForm>("TKeysForm", &Forms::TForm::StaticClassInfo())
        .Method<&TKeysForm::Pressed>("Pressed")
        .Method<&TKeysForm::Changed>("Changed");
    return info;
  }
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  using TForm::TForm;
  void Pressed(System::TObject* Sender) { Log += static_cast<Classes::TComponent*>(Sender)->Name() + " "; }
  void Changed(System::TObject*) { ++Changes; }
  std::string Log;
  int Changes = 0;
};

// Two labelled edit boxes, the default button Go (&Go), a cancel button, a disabled &Hold
// and a button without an access key.
constexpr const char* KeysForm =
    "object KeysForm: TKeysForm\r\n"
    "  Left = 50\r\n  Top = 50\r\n  Width = 300\r\n  Height = 160\r\n"
    "  Caption = 'Keys'\r\n"
    "  object NameLabel: TLabel\r\n    Left = 8\r\n    Top = 8\r\n    Width = 60\r\n    Height = 16\r\n"
    "    Caption = '&Name:'\r\n    FocusControl = NameEdit\r\n  end\r\n"
    "  object NoteLabel: TLabel\r\n    Left = 8\r\n    Top = 40\r\n    Width = 60\r\n    Height = 16\r\n"
    "    Caption = 'N&ote && more:'\r\n    FocusControl = NoteEdit\r\n  end\r\n"
    "  object NameEdit: TEdit\r\n    Left = 80\r\n    Top = 8\r\n    Width = 200\r\n    Height = 24\r\n"
    "    TabOrder = 0\r\n    Text = 'Ann'\r\n    OnChange = Changed\r\n  end\r\n"
    "  object NoteEdit: TEdit\r\n    Left = 80\r\n    Top = 40\r\n    Width = 200\r\n    Height = 24\r\n"
    "    TabOrder = 1\r\n    Text = 'note'\r\n  end\r\n"
    "  object Go: TButton\r\n    Left = 8\r\n    Top = 100\r\n    Width = 60\r\n    Height = 25\r\n"
    "    Caption = '&Go'\r\n    Default = True\r\n    TabOrder = 2\r\n    OnClick = Pressed\r\n  end\r\n"
    "  object Stop: TButton\r\n    Left = 72\r\n    Top = 100\r\n    Width = 60\r\n    Height = 25\r\n"
    "    Cancel = True\r\n    Caption = 'Stop'\r\n    TabOrder = 3\r\n    OnClick = Pressed\r\n  end\r\n"
    "  object Hold: TButton\r\n    Left = 136\r\n    Top = 100\r\n    Width = 60\r\n    Height = 25\r\n"
    "    Caption = '&Hold'\r\n    Enabled = False\r\n    TabOrder = 4\r\n    OnClick = Pressed\r\n  end\r\n"
    "end\r\n";

class StdCtrlsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Forms::Application.Get();
    Classes::RegisterClass(TKeysForm::StaticClassInfo());
  }
  void SetUp() override {
    Classes::TMemoryStream stream;
    stream.WriteBuffer(std::string_view(KeysForm));
    stream.SetPosition(0);
    Form.LoadFromStream(stream);
  }
  template <class T>
  T* Get(const char* Name) {
    return dynamic_cast<T*>(Form.FindComponent(Name));
  }
  QWidget* Widget(const char* Name) { return Get<Controls::TWinControl>(Name)->QtSide().Widget(); }
  void ShowActive() {
    Form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.Widget()));
  }
  // A key as the desktop gives it, to whichever widget has the focus.
  static void Key(Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), Key, Modifiers);
  }

  System::TInitialization Units{Vcl40::PackageInfo()};
  TKeysForm Form{nullptr};
};

}  // namespace

TEST_F(StdCtrlsTest, ReadFromTheFormFileAsStored) {
  auto* go = Get<TButton>("Go");
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(go->Caption(), "&Go");
  EXPECT_TRUE(go->Default());
  EXPECT_TRUE(go->TabStop());
  EXPECT_FALSE(Get<TButton>("Hold")->QtSide().Widget()->isEnabled());
  EXPECT_EQ(static_cast<QPushButton*>(go->QtSide().Widget())->text(), "&Go");
  // Access keys are the form's, not shortcuts of Qt's that a disabled button would pass on.
  EXPECT_TRUE(static_cast<QPushButton*>(go->QtSide().Widget())->shortcut().isEmpty());
  EXPECT_EQ(Get<TLabel>("NameLabel")->FocusControl(), Get<TEdit>("NameEdit"));
  EXPECT_EQ(Get<TEdit>("NoteEdit")->TabOrder(), 1);
  EXPECT_EQ(Get<TLabel>("NameLabel")->Parent(), &Form);

  // Written back: what differs from the defaults, in the order of the published properties.
  FormData::TFormObject data = Classes::WriteComponentData(Form);
  auto names = [&](const char* Name) {
    std::string s;
    for (const auto& child : data.Children)
      if (child.Name == Name)
        for (const auto& p : child.Properties) s += p.Name + " ";
    return s;
  };
  EXPECT_EQ(names("NameLabel"), "Left Top Width Height Caption FocusControl ");
  EXPECT_EQ(names("NameEdit"), "Left Top Width Height TabOrder Text OnChange ");
  EXPECT_EQ(names("Go"), "Left Top Width Height Caption Default TabOrder OnClick ");
  EXPECT_EQ(names("Hold"), "Left Top Width Height Caption Enabled TabOrder OnClick ");
}

TEST_F(StdCtrlsTest, AccessKeysPressOrFocusAndAnAltLetterWithoutATakerTypesNothing) {
  ShowActive();
  Get<TEdit>("NameEdit")->SetFocus();
  Key(Qt::Key_O, Qt::AltModifier);  // the second label's key, behind "&&"
  EXPECT_EQ(QApplication::focusWidget(), Widget("NoteEdit"));
  Key(Qt::Key_N, Qt::AltModifier | Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), Widget("NameEdit"));

  Key(Qt::Key_G, Qt::AltModifier);
  EXPECT_EQ(Form.Log, "Go ");
  // A disabled button's key, a letter that no control has, an ampersand's: nothing anywhere.
  for (Qt::Key key : {Qt::Key_H, Qt::Key_Q, Qt::Key_M})
    for (const char* focused : {"NameEdit", "NoteEdit"}) {
      SCOPED_TRACE(focused);
      Get<TEdit>(focused)->SetFocus();
      Key(key, Qt::AltModifier);
    }
  EXPECT_EQ(Form.Log, "Go ");
  EXPECT_EQ(Get<TEdit>("NameEdit")->Text(), "Ann");
  EXPECT_EQ(Get<TEdit>("NoteEdit")->Text(), "note");
  // Without Alt the letter is typed as ever.
  Key(Qt::Key_End);
  Key(Qt::Key_S);
  EXPECT_EQ(Get<TEdit>("NoteEdit")->Text(), "notes");
  EXPECT_EQ(Form.Log, "Go ");
}

TEST_F(StdCtrlsTest, EnterPressesTheDefaultOrFocusedButtonAndEscapeTheCancelButton) {
  ShowActive();
  Get<TEdit>("NoteEdit")->SetFocus();
  Key(Qt::Key_Return);
  Key(Qt::Key_Enter, Qt::KeypadModifier);
  Key(Qt::Key_Escape);
  EXPECT_EQ(Form.Log, "Go Go Stop ");
  EXPECT_EQ(Get<TEdit>("NoteEdit")->Text(), "note");

  Form.Log.clear();
  Get<TButton>("Stop")->SetFocus();
  Key(Qt::Key_Return);  // the focused button answers, not the default one
  Key(Qt::Key_Space);
  EXPECT_EQ(Form.Log, "Stop Stop ");

  // A default button that cannot be pressed leaves Enter to the edit box.
  Form.Log.clear();
  Get<TButton>("Go")->SetEnabled(false);
  Get<TEdit>("NameEdit")->SetFocus();
  Key(Qt::Key_Return);
  EXPECT_EQ(Form.Log, "");
}

namespace {
// The edit box's text in both code pages.
class StdCtrlsTextTest : public StdCtrlsTest, public ::testing::WithParamInterface<int> {
protected:
  QLineEdit* LineEdit(const char* Name) { return static_cast<QLineEdit*>(Widget(Name)); }

  CodePageTesting::TCodePageScope CodePage{GetParam()};
};
}  // namespace

INSTANTIATE_IN_BOTH_CODE_PAGES(StdCtrlsTextTest);

TEST_P(StdCtrlsTextTest, EditTextIsTheCodePagesBytesAndEverySetIsAChange) {
  auto* edit = Get<TEdit>("NameEdit");
  EXPECT_EQ(Form.Changes, 0);
  const std::string zoe = CodePageTesting::Text(u8"Zoë € 5");
  edit->SetText(zoe);
  EXPECT_EQ(LineEdit("NameEdit")->text(), QString::fromUtf8("Zoë € 5"));
  EXPECT_EQ(edit->Text(), zoe);
  edit->SetText(edit->Text());
  EXPECT_EQ(Form.Changes, 2);

  edit->SetReadOnly(true);
  ShowActive();
  edit->SetFocus();
  Key(Qt::Key_X);
  EXPECT_EQ(edit->Text(), zoe);
  edit->SetReadOnly(false);
  edit->SetMaxLength(8);
  Key(Qt::Key_End);
  Key(Qt::Key_X);
  Key(Qt::Key_Y);
  EXPECT_EQ(edit->Text(), zoe + "x");

  // A password box hides what is typed and still gives it as it is.
  edit->SetMaxLength(0);
  edit->SetPasswordChar('*');
  EXPECT_EQ(LineEdit("NameEdit")->echoMode(), QLineEdit::Password);
  Key(Qt::Key_Z);
  EXPECT_EQ(edit->Text(), zoe + "xz");
  EXPECT_NE(LineEdit("NameEdit")->displayText(), LineEdit("NameEdit")->text());
  edit->SetPasswordChar(0);
  EXPECT_EQ(LineEdit("NameEdit")->echoMode(), QLineEdit::Normal);
}

// Typing or pasting what the code page lacks is refused with a tip that names the character;
// what it has goes in.
TEST_P(StdCtrlsTextTest, ACharacterTheCodePageLacksIsRefusedVisibly) {
  auto* edit = Get<TEdit>("NameEdit");
  ShowActive();
  edit->SetFocus();
  Key(Qt::Key_End);
  QToolTip::hideText();
  VclTestSupport::Type(QString::fromUtf8("ółŁ"));
  QApplication::clipboard()->setText(QString::fromUtf8(" Jöhn–Ł"));
  Key(Qt::Key_V, Qt::ControlModifier);
  if (CodePageTesting::IsUtf8()) {
    EXPECT_EQ(edit->Text(), CodePageTesting::Text(u8"AnnółŁ Jöhn–Ł"));
    EXPECT_FALSE(QToolTip::isVisible());
  } else {
    EXPECT_EQ(edit->Text(), CodePageTesting::Text(u8"Annó"));
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_TRUE(QToolTip::text().contains(QString::fromUtf8("“Ł” (U+0141)"))) << QToolTip::text().toStdString();
  }
  EXPECT_EQ(Form.Changes, CodePageTesting::IsUtf8() ? 4 : 1);

  // Whatever brought the character in past the typing, it never reads as "?".
  LineEdit("NameEdit")->setText(QString::fromUtf8("Привет"));
  if (CodePageTesting::IsUtf8()) {
    EXPECT_EQ(edit->Text(), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
  } else {
    try {
      edit->Text();
      ADD_FAILURE() << "no error";
    } catch (const SysUtils::EConvertError& E) {
      EXPECT_EQ(E.Message(), "The text holds U+041F, a character that Windows-1252 lacks");
    }
  }
}

TEST_F(StdCtrlsTest, LabelPaintsItsCaptionOnThePartOfTheFormItCovers) {
  auto* label = Get<TLabel>("NameLabel");
  label->SetColor(Graphics::clYellow);
  label->Font()->SetColor(Graphics::clBlue);
  ShowActive();
  QImage shot = Form.Widget()->grab().toImage();
  // The label's own ground, and its text in the font's colour somewhere inside.
  EXPECT_EQ(shot.pixelColor(8 + 58, 8 + 14), QColor(Qt::yellow));
  int blue = 0;
  for (int y = 8; y < 24; ++y)
    for (int x = 8; x < 68; ++x) {
      QColor c = shot.pixelColor(x, y);
      blue += c.blue() > 160 && c.red() < 100 && c.green() < 100;
    }
  EXPECT_GT(blue, 10);
  // The form's ground beside it.
  EXPECT_NE(shot.pixelColor(72, 2), QColor(Qt::yellow));
  // Hidden, the label leaves the form's ground.
  label->Hide();
  shot = Form.Widget()->grab().toImage();
  EXPECT_NE(shot.pixelColor(8 + 58, 8 + 14), QColor(Qt::yellow));
}

TEST_F(StdCtrlsTest, ADisabledControlPaintsItsTextInTheDisabledColourWhateverItsFont) {
  // Hold: disabled, its caption in a red font, as the Codeprism window's Convert button starts.
  auto* hold = Get<TButton>("Hold");
  hold->Font()->SetColor(Graphics::clRed);
  auto* check = new StdCtrls::TCheckBox(&Form);
  check->SetBounds(200, 100, 90, 20);
  check->SetCaption("Wide text");
  check->Font()->SetColor(Graphics::clRed);
  check->SetEnabled(false);
  check->SetParent(&Form);
  ShowActive();
  auto reds = [](QWidget* Widget) {
    QImage shot = Widget->grab().toImage();
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        QColor c = shot.pixelColor(x, y);
        n += c.red() > 160 && c.green() < 110 && c.blue() < 110;
      }
    return n;
  };
  for (Controls::TWinControl* control : {static_cast<Controls::TWinControl*>(hold), static_cast<Controls::TWinControl*>(check)}) {
    SCOPED_TRACE(control->ClassName());
    EXPECT_EQ(reds(control->QtSide().Widget()), 0);
    control->SetEnabled(true);
    EXPECT_GT(reds(control->QtSide().Widget()), 10);
  }
}

namespace {
// One of each control that keeps lines or a state, with what a form file gives them.
constexpr const char* ChoicesForm =
    "object ChoicesForm: TForm\r\n"
    "  Left = 40\r\n  Top = 40\r\n  Width = 400\r\n  Height = 300\r\n"
    "  object Notes: TMemo\r\n    Left = 8\r\n    Top = 8\r\n    Width = 185\r\n    Height = 89\r\n"
    "    Lines.Strings = (\r\n      'first line'\r\n      'caf'#233)\r\n    TabOrder = 0\r\n  end\r\n"
    "  object Box: TGroupBox\r\n    Left = 200\r\n    Top = 8\r\n    Width = 185\r\n    Height = 105\r\n"
    "    Caption = 'Choose'\r\n    TabOrder = 1\r\n"
    "    object Left1: TRadioButton\r\n      Left = 8\r\n      Top = 20\r\n      Width = 113\r\n      Height = 17\r\n"
    "      Caption = 'Left'\r\n      Checked = True\r\n      TabOrder = 0\r\n    end\r\n"
    "    object Right1: TRadioButton\r\n      Left = 8\r\n      Top = 44\r\n      Width = 113\r\n      Height = 17\r\n"
    "      Caption = 'Right'\r\n      TabOrder = 1\r\n    end\r\n  end\r\n"
    "  object Sure: TCheckBox\r\n    Left = 8\r\n    Top = 104\r\n    Width = 97\r\n    Height = 17\r\n"
    "    AllowGrayed = True\r\n    Caption = 'Sure'\r\n    State = cbGrayed\r\n    TabOrder = 2\r\n  end\r\n"
    "  object Names: TListBox\r\n    Left = 8\r\n    Top = 128\r\n    Width = 121\r\n    Height = 97\r\n"
    "    Items.Strings = (\r\n      'Zoe'\r\n      'ann'\r\n      'Bob')\r\n    Sorted = True\r\n    TabOrder = 3\r\n  end\r\n"
    "  object Kind: TComboBox\r\n    Left = 136\r\n    Top = 128\r\n    Width = 145\r\n    Height = 24\r\n"
    "    Style = csDropDownList\r\n    TabOrder = 4\r\n    Text = 'two'\r\n"
    "    Items.Strings = (\r\n      'one'\r\n      'two')\r\n  end\r\n"
    "  object Level: TScrollBar\r\n    Left = 136\r\n    Top = 160\r\n    Width = 121\r\n    Height = 16\r\n"
    "    Max = 10\r\n    Position = 4\r\n    TabOrder = 5\r\n  end\r\n"
    "end\r\n";
}  // namespace

TEST_F(StdCtrlsTest, ControlsWithLinesAndStatesReadAndWriteTheirFormFile) {
  Forms::TForm form(nullptr);
  Classes::TMemoryStream stream;
  stream.WriteBuffer(std::string_view(ChoicesForm));
  stream.SetPosition(0);
  form.LoadFromStream(stream);
  auto* notes = dynamic_cast<StdCtrls::TMemo*>(form.FindComponent("Notes"));
  ASSERT_NE(notes, nullptr);
  EXPECT_EQ(notes->Lines()->Count(), 2);
  EXPECT_EQ(notes->Text(), "first line\r\ncaf\xE9");
  EXPECT_EQ(static_cast<QPlainTextEdit*>(notes->QtSide().Widget())->toPlainText(), QString::fromUtf8("first line\ncafé"));
  // The caret counts characters in its line, from 0; past the end it stops at the end.
  notes->SetCaretPos({2, 1});
  EXPECT_EQ(static_cast<QPlainTextEdit*>(notes->QtSide().Widget())->textCursor().position(), 13);
  EXPECT_EQ(notes->CaretPos(), (Windows::TPoint{2, 1}));
  notes->SetCaretPos({40, 7});
  EXPECT_EQ(notes->CaretPos(), (Windows::TPoint{4, 1}));
  auto* left = dynamic_cast<StdCtrls::TRadioButton*>(form.FindComponent("Left1"));
  auto* right = dynamic_cast<StdCtrls::TRadioButton*>(form.FindComponent("Right1"));
  ASSERT_TRUE(left && right);
  EXPECT_EQ(left->Parent(), form.FindComponent("Box"));
  EXPECT_TRUE(left->Checked());
  right->SetChecked(true);  // one of a parent's radio buttons at a time
  EXPECT_FALSE(left->Checked());
  left->SetChecked(true);
  EXPECT_EQ(dynamic_cast<StdCtrls::TCheckBox*>(form.FindComponent("Sure"))->State(), StdCtrls::cbGrayed);
  auto* names = dynamic_cast<StdCtrls::TListBox*>(form.FindComponent("Names"));
  EXPECT_EQ(names->Items()->Text(), "ann\r\nBob\r\nZoe\r\n");  // sorted, ignoring case
  EXPECT_EQ(static_cast<QListWidget*>(names->QtSide().Widget())->count(), 3);
  names->SetItemIndex(1);
  EXPECT_EQ(names->ItemIndex(), 1);
  auto* kind = dynamic_cast<StdCtrls::TComboBox*>(form.FindComponent("Kind"));
  EXPECT_EQ(kind->ItemIndex(), 1);  // the text came before the lines it names
  EXPECT_EQ(kind->Text(), "two");
  EXPECT_EQ(dynamic_cast<StdCtrls::TScrollBar*>(form.FindComponent("Level"))->Position(), 4);

  // Written again, the lines are lists and the rest what differs from the defaults; the
  // list box's lines as it sorted them.
  std::string written;
  {
    Classes::TMemoryStream out;
    Classes::WriteComponentToStream(form, out, true);
    written = std::string(out.DataString());
  }
  std::string expected = ChoicesForm;
  expected.replace(expected.find("'Zoe'\r\n      'ann'\r\n      'Bob'"), 31, "'ann'\r\n      'Bob'\r\n      'Zoe'");
  EXPECT_EQ(written, expected);
}

TEST_F(StdCtrlsTest, AMemoTakesEnterAndTellsEachChange) {
  ShowActive();
  auto* memo = new StdCtrls::TMemo(&Form);
  memo->SetParent(&Form);
  memo->SetBounds(8, 150, 200, 80);
  int changes = 0;
  struct TCounter : Classes::TComponent {
    using TComponent::TComponent;
    int* Count = nullptr;
    void Changed(System::TObject*) { ++*Count; }
  } counter(nullptr);
  counter.Count = &changes;
  memo->SetOnChange(System::MakeEvent<&TCounter::Changed>(&counter));
  memo->Lines()->Add("one");
  EXPECT_EQ(changes, 1);
  memo->SetFocus();
  QTest::keyClick(memo->QtSide().Widget(), Qt::Key_End, Qt::ControlModifier);
  // Enter breaks the line: the default button Go hears nothing of it.
  Key(Qt::Key_Return);
  QTest::keyClicks(QApplication::focusWidget(), "two");
  EXPECT_EQ(Form.Log, "");
  EXPECT_EQ(memo->Lines()->Count(), 2);
  EXPECT_EQ((*memo->Lines())[1], "two");
  EXPECT_GE(changes, 4);
  memo->SetWantReturns(false);
  Key(Qt::Key_Return);
  EXPECT_EQ(Form.Log, "Go ");
  EXPECT_EQ(memo->Lines()->Count(), 2);
}
