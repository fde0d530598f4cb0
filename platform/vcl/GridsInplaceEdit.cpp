// Unit Grids: the in-place editor, a line edit over the focused cell.
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QValidator>

#include "CodePage.h"
#include "ControlsQt.h"
#include "Grids.h"
#include "TextQt.h"

namespace Grids {

namespace {
bool ChangesText(QKeyEvent* Event) {
  if (Event->matches(QKeySequence::Paste) || Event->matches(QKeySequence::Cut) || Event->matches(QKeySequence::Undo) ||
      Event->matches(QKeySequence::Redo) || Event->matches(QKeySequence::Delete) ||
      Event->matches(QKeySequence::DeleteEndOfWord) || Event->matches(QKeySequence::DeleteStartOfWord) ||
      Event->matches(QKeySequence::DeleteEndOfLine))
    return true;
  if (Event->key() == Qt::Key_Backspace || Event->key() == Qt::Key_Delete) return true;
  QString text = Event->text();
  return !text.isEmpty() && text[0].isPrint();
}
}  // namespace

// The line edit: every change the user makes to it is asked for first.
class TInplaceEdit::TEditWidget : public QLineEdit {
public:
  explicit TEditWidget(TInplaceEdit& Editor) : FEditor(Editor) {
    setFrame(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setDragEnabled(false);
    setAcceptDrops(false);
    // Only text that the code page can hold, so that what the user sees is what the grid gets.
    setValidator(new TextQt::TCodePageValidator(this));
    connect(this, &QLineEdit::textEdited, this, [this] { FEditor.UserChanged(); });
  }

protected:
  void keyPressEvent(QKeyEvent* Event) override {
    std::string bytes;
    char32_t missing = 0;
    // What the code page lacks is refused before the grid hears of an edit.
    if (!Event->text().isEmpty() && Event->text()[0].isPrint() && !TextQt::TryFromQString(Event->text(), bytes, &missing)) {
      TextQt::RefuseCharacter(this, missing);
      Event->accept();
      return;
    }
    if (ChangesText(Event) && !FEditor.AllowModify()) {
      // A value that may not be changed says so, as a read-only box does.
      QApplication::beep();
      Event->accept();
      return;
    }
    QLineEdit::keyPressEvent(Event);
  }

private:
  TInplaceEdit& FEditor;
};

const TypInfo::TClassInfo& TInplaceEdit::StaticClassInfo() {
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TInplaceEdit>("TInplaceEdit", &Controls::TWinControl::StaticClassInfo());
  return info;
}

TInplaceEdit::TInplaceEdit(TCustomGrid* AGrid) : TWinControl(AGrid), FGrid(AGrid) {
  FEdit = new TEditWidget(*this);
  QtSide().SetWidget(FEdit);
  SetVisible(false);
  SetParent(AGrid);
  // The cells' coordinates are those of the grid's client area, not of its frame.
  FEdit->setParent(AGrid->QtSide().Surface());
  QtSide().Apply(chBounds);
  QtSide().Apply(chVisible);
}

TInplaceEdit::~TInplaceEdit() = default;

std::string TInplaceEdit::Text() const { return TextQt::FromQString(FEdit->text()); }

void TInplaceEdit::SetText(const std::string& Value) {
  FEdit->setText(TextQt::ToQString(Value));
  FEdit->setModified(false);
}

bool TInplaceEdit::Modified() const { return FEdit->isModified(); }

void TInplaceEdit::SetModified(bool Value) { FEdit->setModified(Value); }

void TInplaceEdit::SelectAll() { FEdit->selectAll(); }

std::int32_t TInplaceEdit::MaxLength() const { return FEdit->maxLength() >= 32767 ? 0 : FEdit->maxLength(); }

void TInplaceEdit::SetMaxLength(std::int32_t Value) { FEdit->setMaxLength(Value > 0 ? Value : 32767); }

void TInplaceEdit::TypeChar(char Key) { TypeWide(CodePage::TextToWide(std::string_view(&Key, 1))); }

void TInplaceEdit::TypeWide(std::u16string_view Key) {
  const QString typed = TextQt::WideToQString(Key);
  std::string bytes;
  char32_t missing = 0;
  // Refused before the grid hears of an edit: the record stays as it is.
  if (!TextQt::TryFromQString(typed, bytes, &missing)) {
    TextQt::RefuseCharacter(FEdit, missing);
    return;
  }
  if (!AllowModify()) {
    QApplication::beep();
    return;
  }
  // Inserting is an edit of the user's: the line edit tells of it as of one typed.
  FEdit->insert(typed);
  FEdit->setModified(true);
}

bool TInplaceEdit::AllowModify() {
  bool allowed = false;
  Classes::CallHandlingExceptions(FGrid, [&] { allowed = FGrid->CanEditModify(); });
  return allowed;
}

void TInplaceEdit::UserChanged() {
  Classes::CallHandlingExceptions(FGrid, [&] { FGrid->SetEditText(FGrid->Col(), FGrid->Row(), Text()); });
}

void TInplaceEdit::KeyDown(std::uint16_t& Key, Controls::TShiftState Shift) {
  TWinControl::KeyDown(Key, Shift);
  if (Key == 0) return;
  using namespace Windows;
  bool ctrl = Shift.Contains(Controls::ssCtrl);
  bool noSelection = !FEdit->hasSelectedText();
  bool toGrid = false;
  switch (Key) {
    case VK_UP: case VK_DOWN: case VK_PRIOR: case VK_NEXT: case VK_ESCAPE: case VK_RETURN: case VK_F2:
    case VK_INSERT: case VK_TAB:
      toGrid = true;
      break;
    case VK_LEFT:
      toGrid = ctrl || (noSelection && FEdit->cursorPosition() == 0);
      break;
    case VK_RIGHT:
      toGrid = ctrl || (noSelection && FEdit->cursorPosition() == FEdit->text().size());
      break;
    case VK_HOME: case VK_END: case VK_DELETE:
      toGrid = ctrl;
      break;
    default:
      break;
  }
  // Keys that move between cells are the grid's; it sets Key to 0 for those it took.
  if (toGrid) static_cast<Controls::TWinControl&>(*FGrid).KeyDown(Key, Shift);
}

void TInplaceEdit::DoEnter() {
  TWinControl::DoEnter();
  FGrid->DoEnter();
}

void TInplaceEdit::DoExit() {
  TWinControl::DoExit();
  FGrid->DoExit();
}

bool TInplaceEdit::WantTabs() const { return FGrid->WantTabs(); }

}  // namespace Grids
