// Unit Grids: the in-place editors: a line edit over the focused cell, with a drop-down list
// of choices where it has one, and an editor of several lines.
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QInputMethodEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextBlock>
#include <QValidator>
#include <algorithm>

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
    if (!Event->text().isEmpty() && Event->text()[0].isPrint() &&
        !TextQt::TryFromQString(Event->text(), bytes, &missing)) {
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

// The drop-down list: a popup window under the editor. A click or Enter chooses, Esc and a
// click elsewhere close it.
class TInplaceEdit::TPickListWidget : public QListWidget {
public:
  explicit TPickListWidget(TInplaceEdit& Editor) : QListWidget(nullptr), FEditor(Editor) {
    setWindowFlags(Qt::Popup);
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemClicked, this, [this] { FEditor.CloseUp(true); });
  }

protected:
  void keyPressEvent(QKeyEvent* Event) override {
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
      FEditor.CloseUp(true);
      return;
    }
    if (Event->key() == Qt::Key_Escape || Event->key() == Qt::Key_F4 ||
        (Event->key() == Qt::Key_Up && (Event->modifiers() & Qt::AltModifier))) {
      FEditor.CloseUp(false);
      return;
    }
    QListWidget::keyPressEvent(Event);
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

TInplaceEdit::~TInplaceEdit() { delete FList; }

void TInplaceEdit::SetPickList(std::vector<std::string> Items, std::int32_t DropDownRows) {
  CloseUp(false);
  FPickList = std::move(Items);
  FDropDownRows = std::max(DropDownRows, 1);
}

bool TInplaceEdit::DroppedDown() const { return FList && FList->isVisible(); }

void TInplaceEdit::DropDown() {
  if (FPickList.empty() || DroppedDown()) return;
  if (!FList) FList = new TPickListWidget(*this);
  FList->clear();
  std::string current = Text();
  for (const std::string& item : FPickList) FList->addItem(TextQt::ToQString(item));
  auto at = std::find(FPickList.begin(), FPickList.end(), current);
  FList->setCurrentRow(at == FPickList.end() ? 0 : static_cast<int>(at - FPickList.begin()));
  int rows = std::min<int>(static_cast<int>(FPickList.size()), FDropDownRows);
  int rowHeight = std::max(FList->sizeHintForRow(0), 1);
  QPoint below = FEdit->mapToGlobal(QPoint(0, FEdit->height()));
  int height = rows * rowHeight + 2 * FList->frameWidth();
  // Where the screen ends below the editor, the list opens above it.
  if (QScreen* screen = FEdit->screen(); screen && below.y() + height > screen->geometry().bottom())
    below.setY(FEdit->mapToGlobal(QPoint(0, 0)).y() - height);
  FList->setGeometry(below.x(), below.y(), std::max(FEdit->width(), 60), height);
  FList->show();
  FList->setFocus();
}

void TInplaceEdit::CloseUp(bool Accept) {
  if (!DroppedDown()) return;
  QListWidgetItem* chosen = FList->currentItem();
  std::string text = chosen ? TextQt::FromQString(chosen->text()) : std::string();
  FList->hide();
  FEdit->setFocus();
  if (!Accept || !chosen || text == Text() || !AllowModify()) return;
  // A choice is the user's edit, as typing is.
  FEdit->setText(TextQt::ToQString(text));
  FEdit->setModified(true);
  FEdit->selectAll();
  UserChanged();
}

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
  if (!FPickList.empty() && (Key == VK_F4 || (Key == VK_DOWN && Shift.Contains(Controls::ssAlt)))) {
    DropDown();
    Key = 0;
    return;
  }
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

// ---- The editor of several lines

class TInplaceMemo::TMemoWidget : public QPlainTextEdit {
public:
  explicit TMemoWidget(TInplaceMemo& Editor) : FEditor(Editor) {
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    setTabChangesFocus(false);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  }

protected:
  void keyPressEvent(QKeyEvent* Event) override {
    std::string bytes;
    char32_t missing = 0;
    // What the code page lacks is refused before the grid hears of an edit.
    if (!Event->text().isEmpty() && Event->text()[0].isPrint() &&
        !TextQt::TryFromQString(Event->text(), bytes, &missing)) {
      TextQt::RefuseCharacter(this, missing);
      Event->accept();
      return;
    }
    bool enter = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
    if ((ChangesText(Event) || (enter && Event->modifiers() == Qt::NoModifier)) && !FEditor.AllowModify()) {
      Event->accept();
      return;
    }
    // Shift+Enter would make a line break of another kind: every break is a new line.
    if (enter && (Event->modifiers() & Qt::ShiftModifier)) {
      insertPlainText(QStringLiteral("\n"));
      return;
    }
    QPlainTextEdit::keyPressEvent(Event);
  }
  void insertFromMimeData(const QMimeData* Source) override {
    std::string bytes;
    char32_t missing = 0;
    // A paste of what the code page lacks is refused whole, as the line edit refuses it.
    if (Source->hasText() && !TextQt::TryFromQString(Source->text(), bytes, &missing)) {
      TextQt::RefuseCharacter(this, missing);
      return;
    }
    if (FEditor.AllowModify()) QPlainTextEdit::insertFromMimeData(Source);
  }
  void inputMethodEvent(QInputMethodEvent* Event) override {
    std::string bytes;
    char32_t missing = 0;
    if (!Event->commitString().isEmpty() && !TextQt::TryFromQString(Event->commitString(), bytes, &missing)) {
      TextQt::RefuseCharacter(this, missing);
      Event->accept();
      return;
    }
    QPlainTextEdit::inputMethodEvent(Event);
  }

private:
  TInplaceMemo& FEditor;
};

const TypInfo::TClassInfo& TInplaceMemo::StaticClassInfo() {
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TInplaceMemo>("TInplaceMemo", &Controls::TWinControl::StaticClassInfo());
  return info;
}

TInplaceMemo::TInplaceMemo(TCustomGrid* AGrid) : TWinControl(AGrid), FGrid(AGrid) {
  FMemo = new TMemoWidget(*this);
  QtSide().SetWidget(FMemo);
  SetVisible(false);
  SetParent(AGrid);
  FMemo->setParent(AGrid->QtSide().Surface());
  QtSide().Apply(chBounds);
  QtSide().Apply(chVisible);
}

TInplaceMemo::~TInplaceMemo() = default;

std::string TInplaceMemo::Text() const {
  std::string text = TextQt::FromQString(FMemo->toPlainText());
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

void TInplaceMemo::SetText(const std::string& Value) {
  // CR LF, LF and a lone CR each end a line.
  std::string text;
  text.reserve(Value.size());
  for (std::size_t i = 0; i < Value.size(); ++i) {
    if (Value[i] == '\r') {
      text += '\n';
      if (i + 1 < Value.size() && Value[i + 1] == '\n') ++i;
    } else {
      text += Value[i];
    }
  }
  FMemo->setPlainText(TextQt::ToQString(text));
  FMemo->document()->setModified(false);
}

bool TInplaceMemo::Modified() const { return FMemo->document()->isModified(); }

void TInplaceMemo::SetModified(bool Value) { FMemo->document()->setModified(Value); }

void TInplaceMemo::SelectAll() { FMemo->selectAll(); }

void TInplaceMemo::TypeText(const std::string& Value) {
  if (!AllowModify()) return;
  std::string text = Value;
  std::replace(text.begin(), text.end(), '\r', '\n');
  FMemo->insertPlainText(TextQt::ToQString(text));
}

bool TInplaceMemo::AllowModify() {
  bool allowed = false;
  Classes::CallHandlingExceptions(FGrid, [&] { allowed = FGrid->CanEditModify(); });
  return allowed;
}

void TInplaceMemo::KeyDown(std::uint16_t& Key, Controls::TShiftState Shift) {
  using namespace Windows;
  // Only the keys that end the editing reach the handler; the others are the text's.
  bool ends = Key == VK_ESCAPE || Key == VK_TAB ||
              (Key == VK_RETURN && (Shift.Contains(Controls::ssCtrl) || Shift.Contains(Controls::ssAlt)));
  if (ends) TWinControl::KeyDown(Key, Shift);
}

}  // namespace Grids
