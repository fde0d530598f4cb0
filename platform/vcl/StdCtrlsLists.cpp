// Unit StdCtrls: list boxes, combo boxes and scroll bars, on Qt's own widgets.
#include "StdCtrls.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <algorithm>

#include "ControlsQt.h"
#include "TextQt.h"

namespace StdCtrls {

using Controls::TWinControl;
using TextQt::FromQString;
using TextQt::ToQString;

namespace {

// Puts list boxes, combo boxes and scroll bars on Qt widgets while keeping lines, range and
// position in the controls' own fields. A change to Items comes back through the string list's
// OnChange to ItemsChanged, which sorts if asked and fills the widget anew. Qt signals carry the
// user's actions to Click and Change. Qt sends several of the same signals for changes made by the
// program, so code that touches a widget first raises a counter, FSettingIndex, FSettingText or
// FApplying, and the signal handlers stay quiet until it is back at zero.
constexpr const char* ComboBoxStyleNames[] = {"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed",
                                              "csOwnerDrawVariable"};
constexpr const char* ScrollBarKindNames[] = {"sbHorizontal", "sbVertical"};

// Like the two below, an unchecked cast that relies on the constructor having given QtSide a
// widget of this kind.
QListWidget* ListWidget(const TListBox& Box) { return static_cast<QListWidget*>(Box.QtSide().Widget()); }
QComboBox* ComboWidget(const TComboBox& Box) { return static_cast<QComboBox*>(Box.QtSide().Widget()); }
QScrollBar* ScrollWidget(const TScrollBar& Bar) { return static_cast<QScrollBar*>(Bar.QtSide().Widget()); }

// The lines in the order the platform sorts them: ignoring case, as AnsiCompareText does.
Classes::TStringList SortedLines(const Classes::TStrings& Lines) {
  std::vector<std::string> lines(Lines.begin(), Lines.end());
  // Works on a copy, so the caller's lines stay as they were. The sort is stable: lines that
  // differ only in case, such as "b" and "B", compare equal and keep the order they came in.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const std::string& A, const std::string& B) { return SysUtils::AnsiCompareText(A, B) < 0; });
  Classes::TStringList sorted;
  for (std::string& line : lines) sorted.Add(std::move(line));
  return sorted;
}

// A combo box that tells its control of the list opening.
class TComboWidget : public QComboBox {
public:
  explicit TComboWidget(TComboBox& Box) : FBox(Box) {}
  // Qt calls this when the user opens the list, and SetDroppedDown calls it for the program. The
  // control is told before the base class opens the list, so lines that an OnDropDown handler adds
  // are already there to be shown.
  void showPopup() override {
    Classes::CallHandlingExceptions(&FBox, [this] { FBox.DropDown(); });
    QComboBox::showPopup();
  }

private:
  // Not owned; the control has to outlive any call to showPopup.
  TComboBox& FBox;
};

}  // namespace

const TypInfo::TEnumInfo& EnumInfo(TComboBoxStyle) {
  static const TypInfo::TEnumInfo info{"TComboBoxStyle", ComboBoxStyleNames};
  return info;
}

const TypInfo::TEnumInfo& EnumInfo(TScrollBarKind) {
  static const TypInfo::TEnumInfo info{"TScrollBarKind", ScrollBarKindNames};
  return info;
}

// ---- TListBox

const TypInfo::TClassInfo& TListBox::StaticClassInfo() {
  using C = TListBox;
  // ParentColor defaults to false here, in step with the constructor, which gives the list the
  // window colour instead of its parent's.
  static const TypInfo::TClassInfo info = TypInfo::TPublish<C>("TListBox", &TWinControl::StaticClassInfo())
        .Property("Align", &C::Align, &C::SetAlign).Default(Controls::alNone)
        .Property("Color", &C::Color, &C::SetColor).Default(Graphics::clWindow).Stored(&C::IsColorStored)
            .Idents(&Graphics::ColorToIdent, &Graphics::IdentToColor)
        .Property("Ctl3D", &C::Ctl3D, &C::SetCtl3D).Stored(&C::IsCtl3DStored)
        .Property("DragCursor", &C::DragCursor, &C::SetDragCursor).Default(Controls::crDrag)
            .Idents(&Controls::CursorToIdent, &Controls::IdentToCursor)
        .Property("DragMode", &C::DragMode, &C::SetDragMode).Default(Controls::dmManual)
        .Property("Enabled", &C::Enabled, &C::SetEnabled).Default(true)
        .Property("Font", &C::Font, &C::SetFont).Stored(&C::IsFontStored)
        .Property("ItemHeight", &C::ItemHeight, &C::SetItemHeight).Default(16)
        .Property("Items", &C::Items, &C::SetItems)
        .Property("MultiSelect", &C::MultiSelect, &C::SetMultiSelect).Default(false)
        .Property("ParentColor", &C::ParentColor, &C::SetParentColor).Default(false)
        .Property("ParentCtl3D", &C::ParentCtl3D, &C::SetParentCtl3D).Default(true)
        .Property("ParentFont", &C::ParentFont, &C::SetParentFont).Default(true)
        .Property("ParentShowHint", &C::ParentShowHint, &C::SetParentShowHint).Default(true)
        .Property("PopupMenu", &C::PopupMenu, &C::SetPopupMenu)
        .Property("ShowHint", &C::ShowHint, &C::SetShowHint).Stored(&C::IsShowHintStored)
        .Property("Sorted", &C::Sorted, &C::SetSorted).Default(false)
        .Property("TabOrder", &C::TabOrder, &C::SetTabOrder).Default(-1)
        .Property("TabStop", &C::TabStop, &C::SetTabStop).Default(true)
        .Property("Visible", &C::Visible, &C::SetVisible).Default(true)
        .Property("OnClick", &C::OnClick, &C::SetOnClick)
        .Property("OnDblClick", &C::OnDblClick, &C::SetOnDblClick)
        .Property("OnDragDrop", &C::OnDragDrop, &C::SetOnDragDrop)
        .Property("OnDragOver", &C::OnDragOver, &C::SetOnDragOver)
        .Property("OnEndDrag", &C::OnEndDrag, &C::SetOnEndDrag)
        .Property("OnEnter", &C::OnEnter, &C::SetOnEnter)
        .Property("OnExit", &C::OnExit, &C::SetOnExit)
        .Property("OnKeyDown", &C::OnKeyDown, &C::SetOnKeyDown)
        .Property("OnKeyPress", &C::OnKeyPress, &C::SetOnKeyPress)
        .Property("OnKeyUp", &C::OnKeyUp, &C::SetOnKeyUp)
        .Property("OnMouseDown", &C::OnMouseDown, &C::SetOnMouseDown)
        .Property("OnMouseMove", &C::OnMouseMove, &C::SetOnMouseMove)
        .Property("OnMouseUp", &C::OnMouseUp, &C::SetOnMouseUp)
        .Property("OnStartDrag", &C::OnStartDrag, &C::SetOnStartDrag);
  return info;
}

// The string list is created before the body runs, because the body hooks its OnChange and
// ItemsChanged reads it.
TListBox::TListBox(Classes::TComponent* AOwner) : TWinControl(AOwner), FItems(std::make_unique<Classes::TStrings>()) {
  auto* list = new QListWidget;
  list->setAcceptDrops(false);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  // A QListWidget is a scroll area: its lines are drawn in the viewport and the mouse events
  // arrive there, so both widgets are passed on.
  QtSide().SetWidget(list, list->viewport());
  QtSide().SetNative(false);
  // The user's choice of another line is a click, whether by the mouse or the keys.
  QObject::connect(list, &QListWidget::currentRowChanged, list, [this] {
    // currentRowChanged also fires when the program moves the row or the list is refilled. Only a
    // count of zero means that the user did it.
    if (FSettingIndex == 0) Classes::CallHandlingExceptions(this, [this] { Click(); });
  });
  FItems->OnChange = System::MakeEvent<&TListBox::ItemsChanged>(this);
  FColor = Graphics::clWindow;
  FParentColor = false;
  QtSide().Apply(chColor);
  SetTabStop(true);
  SetBounds(0, 0, 121, 97);
}

// The string list is a member and goes after this body, so its event is unhooked first and can no
// longer call into a control being destroyed.
TListBox::~TListBox() { FItems->OnChange = {}; }

void TListBox::ItemsChanged(System::TObject*) {
  // A sorted list takes a detour: SortItems sets FSorting and calls back here, and that second
  // pass goes on to fill the widget.
  if (FSorted && !FSorting) {
    SortItems();
    return;
  }
  QListWidget* list = ListWidget(*this);
  int row = list->currentRow();
  ++FSettingIndex;
  list->clear();
  for (const std::string& line : *FItems) list->addItem(ToQString(line));
  list->setCurrentRow(row < list->count() ? row : -1);
  --FSettingIndex;
}

// FSorting stays on until the function is left, the last call to ItemsChanged included. Without it
// that call would sort again and never end. The small struct's destructor clears the flag even if
// an exception passes through.
void TListBox::SortItems() {
  FSorting = true;
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{FSorting};
  Classes::TStringList sorted = SortedLines(*FItems);
  FItems->SetList(sorted);
  // Already in order: the list still shows what changed.
  ItemsChanged(FItems.get());
}

std::int32_t TListBox::ItemIndex() const { return ListWidget(*this)->currentRow(); }

// Moves the row without a Click. An index outside the lines means no current row: with 3 lines,
// both 3 and -1 give -1.
void TListBox::SetItemIndex(std::int32_t Value) {
  ++FSettingIndex;
  ListWidget(*this)->setCurrentRow(Value >= 0 && Value < FItems->Count() ? Value : -1);
  --FSettingIndex;
}

void TListBox::SetMultiSelect(bool Value) {
  FMultiSelect = Value;
  ListWidget(*this)->setSelectionMode(Value ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
}

// Qt returns null for an index outside the list, which reads as not selected.
bool TListBox::Selected(int Index) const {
  QListWidgetItem* item = ListWidget(*this)->item(Index);
  return item && item->isSelected();
}

void TListBox::SetSelected(int Index, bool Value) {
  // Changes the highlight but not the current row, so ItemIndex stays and no Click follows. An
  // index outside the list is ignored.
  if (QListWidgetItem* item = ListWidget(*this)->item(Index)) item->setSelected(Value);
}

// Switching sorting on orders the lines at once. Switching it off leaves them in their sorted
// order; only later changes are taken as they come.
void TListBox::SetSorted(bool Value) {
  if (Value == FSorted) return;
  FSorted = Value;
  if (Value) SortItems();
}

void TListBox::SetItemHeight(std::int32_t Value) { FItemHeight = std::max(Value, 1); }

int TListBox::ItemAtPos(Windows::TPoint Pos) const {
  // Pos is taken relative to the viewport, as indexAt expects. A point below the last line belongs
  // to no row and gives -1.
  QModelIndex index = ListWidget(*this)->indexAt(QPoint(Pos.X, Pos.Y));
  return index.isValid() ? index.row() : -1;
}

// ---- TComboBox

const TypInfo::TClassInfo& TComboBox::StaticClassInfo() {
  using C = TComboBox;
  // Text stands ahead of Items in this table. A list-only box that gets its text before its lines
  // keeps it in FText until ItemsChanged finds the line.
  static const TypInfo::TClassInfo info = TypInfo::TPublish<C>("TComboBox", &TWinControl::StaticClassInfo())
        .Property("Style", &C::Style, &C::SetStyle).Default(csDropDown)
        .Property("Color", &C::Color, &C::SetColor).Default(Graphics::clWindow).Stored(&C::IsColorStored)
            .Idents(&Graphics::ColorToIdent, &Graphics::IdentToColor)
        .Property("Ctl3D", &C::Ctl3D, &C::SetCtl3D).Stored(&C::IsCtl3DStored)
        .Property("DragCursor", &C::DragCursor, &C::SetDragCursor).Default(Controls::crDrag)
            .Idents(&Controls::CursorToIdent, &Controls::IdentToCursor)
        .Property("DragMode", &C::DragMode, &C::SetDragMode).Default(Controls::dmManual)
        .Property("DropDownCount", &C::DropDownCount, &C::SetDropDownCount).Default(8)
        .Property("Enabled", &C::Enabled, &C::SetEnabled).Default(true)
        .Property("Font", &C::Font, &C::SetFont).Stored(&C::IsFontStored)
        .Property("MaxLength", &C::MaxLength, &C::SetMaxLength).Default(0)
        .Property("ParentColor", &C::ParentColor, &C::SetParentColor).Default(false)
        .Property("ParentCtl3D", &C::ParentCtl3D, &C::SetParentCtl3D).Default(true)
        .Property("ParentFont", &C::ParentFont, &C::SetParentFont).Default(true)
        .Property("ParentShowHint", &C::ParentShowHint, &C::SetParentShowHint).Default(true)
        .Property("PopupMenu", &C::PopupMenu, &C::SetPopupMenu)
        .Property("ShowHint", &C::ShowHint, &C::SetShowHint).Stored(&C::IsShowHintStored)
        .Property("Sorted", &C::Sorted, &C::SetSorted).Default(false)
        .Property("TabOrder", &C::TabOrder, &C::SetTabOrder).Default(-1)
        .Property("TabStop", &C::TabStop, &C::SetTabStop).Default(true)
        .Property("Text", &C::Text, &C::SetText)
        .Property("Visible", &C::Visible, &C::SetVisible).Default(true)
        .Property("Items", &C::Items, &C::SetItems)
        .Property("OnChange", &C::OnChange, &C::SetOnChange)
        .Property("OnClick", &C::OnClick, &C::SetOnClick)
        .Property("OnDblClick", &C::OnDblClick, &C::SetOnDblClick)
        .Property("OnDragDrop", &C::OnDragDrop, &C::SetOnDragDrop)
        .Property("OnDragOver", &C::OnDragOver, &C::SetOnDragOver)
        .Property("OnDropDown", &C::OnDropDown, &C::SetOnDropDown)
        .Property("OnEndDrag", &C::OnEndDrag, &C::SetOnEndDrag)
        .Property("OnEnter", &C::OnEnter, &C::SetOnEnter)
        .Property("OnExit", &C::OnExit, &C::SetOnExit)
        .Property("OnKeyDown", &C::OnKeyDown, &C::SetOnKeyDown)
        .Property("OnKeyPress", &C::OnKeyPress, &C::SetOnKeyPress)
        .Property("OnKeyUp", &C::OnKeyUp, &C::SetOnKeyUp)
        .Property("OnStartDrag", &C::OnStartDrag, &C::SetOnStartDrag);
  return info;
}

TComboBox::TComboBox(Classes::TComponent* AOwner) : TWinControl(AOwner), FItems(std::make_unique<Classes::TStrings>()) {
  auto* box = new TComboWidget(*this);
  box->setAcceptDrops(false);
  // By default Qt adds typed text to its list when Enter is pressed, and the widget would then
  // hold lines that FItems does not know.
  box->setInsertPolicy(QComboBox::NoInsert);
  QtSide().SetWidget(box);
  QtSide().SetNative(false);
  // Qt emits activated only for a choice by the user, and also when the same line is chosen again.
  // FText is cleared because a line chosen from the list replaces any text that was waiting for
  // one.
  QObject::connect(box, &QComboBox::activated, box, [this] {
    Classes::CallHandlingExceptions(this, [this] {
      FText.clear();
      Click();
      // A list-only box has no typing that would tell of the change.
      if (FStyle == csDropDownList) Change();
    });
  });
  QObject::connect(box, &QComboBox::editTextChanged, box, [this] {
    // In a box with an edit line, both typing and picking a line change the text and so arrive
    // here. The program's own changes raise FSettingText and are held back.
    if (FSettingText == 0) Classes::CallHandlingExceptions(this, [this] { Change(); });
  });
  FItems->OnChange = System::MakeEvent<&TComboBox::ItemsChanged>(this);
  FColor = Graphics::clWindow;
  FParentColor = false;
  QtSide().Apply(chColor);
  SetTabStop(true);
  // Needed even for the default style: a new QComboBox has no edit line, and SetStyle would return
  // early for a style that is already set.
  ApplyStyle();
  SetBounds(0, 0, 145, 24);
}

TComboBox::~TComboBox() { FItems->OnChange = {}; }

void TComboBox::ApplyStyle() {
  QComboBox* box = ComboWidget(*this);
  ++FSettingText;
  // Every style but csDropDownList gets an edit line. Qt creates it in setEditable and removes it
  // again, so its settings have to be applied afresh each time.
  bool editable = FStyle != csDropDownList;
  std::string text = Text();
  box->setEditable(editable);
  if (editable) {
    box->lineEdit()->setAcceptDrops(false);
    // A length of 0 stands for no limit of the program's and becomes 32767, which is QLineEdit's
    // own default. The limit is set before the text, so the text put back is held to it.
    box->lineEdit()->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
    box->setEditText(ToQString(text));
  }
  --FSettingText;
}

void TComboBox::SetStyle(TComboBoxStyle Value) {
  if (Value == FStyle) return;
  // Stored first, because ApplyStyle and Text both decide by FStyle.
  FStyle = Value;
  ApplyStyle();
}

void TComboBox::ItemsChanged(System::TObject*) {
  if (FSorted && !FSorting) {
    FSorting = true;
    // SetList may report a change and call back here. FSorting lets that inner call skip the sort
    // and just fill the widget, where it would otherwise recurse.
    FItems->SetList(SortedLines(*FItems));
    FSorting = false;
  }
  QComboBox* box = ComboWidget(*this);
  // The text and the index are both read before clear() wipes them from the widget.
  std::string text = Text();
  int index = box->currentIndex();
  ++FSettingText;
  box->clear();
  for (const std::string& line : *FItems) box->addItem(ToQString(line));
  if (FStyle == csDropDownList) {
    // A text given before the lines were there names its line now.
    if (index < 0 && !FText.empty())
      for (int i = 0; i < FItems->Count() && index < 0; ++i)
        if ((*FItems)[i] == FText) index = i;
    if (index >= 0 && index < box->count()) FText.clear();
    // Must run even for -1, since Qt makes the first line added to an empty box current by itself.
    // The index is kept by number: index 4 with only 3 lines left becomes -1.
    box->setCurrentIndex(index < box->count() ? index : -1);
  } else {
    // In a box with an edit line the text matters more than the line. Filling the list may have
    // made the first line current and put its text in the edit, so both are set back to what they
    // were.
    box->setCurrentIndex(-1);
    box->setEditText(ToQString(text));
  }
  --FSettingText;
}

std::int32_t TComboBox::ItemIndex() const {
  QComboBox* box = ComboWidget(*this);
  if (FStyle == csDropDownList) return box->currentIndex();
  // An edit box's line is the one whose text it shows.
  int index = box->currentIndex();
  // Trusts Qt's index only while the edit still shows that line's text. This also tells equal
  // lines apart: with two lines "A" and the second one chosen, the answer is 1. After further
  // typing the index may be stale, and the text decides instead.
  if (index >= 0 && box->itemText(index) == box->currentText()) return index;
  // The line found must equal the text exactly, so "red" does not count as the line "Red" even if
  // IndexOf should find it.
  return FItems->IndexOf(Text()) >= 0 && (*FItems)[FItems->IndexOf(Text())] == Text() ? FItems->IndexOf(Text()) : -1;
}

void TComboBox::SetItemIndex(std::int32_t Value) {
  QComboBox* box = ComboWidget(*this);
  ++FSettingText;
  // Without this, a list-only box set to -1 would still return the old waiting text from Text().
  FText.clear();
  int index = Value >= 0 && Value < FItems->Count() ? Value : -1;
  box->setCurrentIndex(index);
  // The edit follows the index, and an index outside the lines empties it. FSettingText is raised
  // around all this, so no Change is reported.
  if (FStyle != csDropDownList) box->setEditText(index >= 0 ? box->itemText(index) : QString());
  --FSettingText;
}

std::string TComboBox::Text() const {
  QComboBox* box = ComboWidget(*this);
  if (FStyle != csDropDownList) return FromQString(box->currentText());
  // With no line current, a list-only box answers with the text it was given but could not match.
  return box->currentIndex() >= 0 ? FromQString(box->currentText()) : FText;
}

void TComboBox::SetText(const std::string& Value) {
  QComboBox* box = ComboWidget(*this);
  ++FSettingText;
  if (FStyle == csDropDownList) {
    int index = -1;
    // Looks for an exact match and stops at the first, so of two equal lines the upper one becomes
    // current.
    for (int i = 0; i < FItems->Count() && index < 0; ++i)
      if ((*FItems)[i] == Value) index = i;
    box->setCurrentIndex(index);
    FText = index < 0 ? Value : std::string();
  } else {
    box->setEditText(ToQString(Value));
  }
  --FSettingText;
}

void TComboBox::SetDropDownCount(std::int32_t Value) {
  FDropDownCount = std::max(Value, 1);
  ComboWidget(*this)->setMaxVisibleItems(FDropDownCount);
}

void TComboBox::SetMaxLength(std::int32_t Value) {
  FMaxLength = std::max(Value, 0);
  // A list-only box has no edit line and lineEdit() is null. The limit then waits in FMaxLength
  // until ApplyStyle creates one.
  if (QLineEdit* edit = ComboWidget(*this)->lineEdit()) edit->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
}

void TComboBox::SetSorted(bool Value) {
  if (Value == FSorted) return;
  FSorted = Value;
  // Does the sorting as well, since FSorted is already true by now. Switching it off needs no
  // refill, as the lines stay where they are.
  if (Value) ItemsChanged(FItems.get());
}

bool TComboBox::DroppedDown() const { return ComboWidget(*this)->view()->isVisible(); }

void TComboBox::SetDroppedDown(bool Value) {
  // Opening goes through the overridden showPopup, so OnDropDown runs just as it does when the
  // user opens the list.
  if (Value)
    ComboWidget(*this)->showPopup();
  else
    ComboWidget(*this)->hidePopup();
}

void TComboBox::DropDown() {
  if (FOnDropDown) FOnDropDown(this);
}

void TComboBox::Change() {
  if (FOnChange) FOnChange(this);
}

// ---- TScrollBar

const TypInfo::TClassInfo& TScrollBar::StaticClassInfo() {
  using C = TScrollBar;
  // PageSize is listed after Max and Min, and SetPageSize limits its value by the range in force
  // when it is called.
  static const TypInfo::TClassInfo info = TypInfo::TPublish<C>("TScrollBar", &TWinControl::StaticClassInfo())
        .Property("Align", &C::Align, &C::SetAlign).Default(Controls::alNone)
        .Property("Ctl3D", &C::Ctl3D, &C::SetCtl3D).Stored(&C::IsCtl3DStored)
        .Property("DragCursor", &C::DragCursor, &C::SetDragCursor).Default(Controls::crDrag)
            .Idents(&Controls::CursorToIdent, &Controls::IdentToCursor)
        .Property("DragMode", &C::DragMode, &C::SetDragMode).Default(Controls::dmManual)
        .Property("Enabled", &C::Enabled, &C::SetEnabled).Default(true)
        .Property("Kind", &C::Kind, &C::SetKind).Default(sbHorizontal)
        .Property("LargeChange", &C::LargeChange, &C::SetLargeChange).Default(1)
        .Property("Max", &C::Max, &C::SetMax).Default(100)
        .Property("Min", &C::Min, &C::SetMin).Default(0)
        .Property("PageSize", &C::PageSize, &C::SetPageSize).Default(0)
        .Property("ParentCtl3D", &C::ParentCtl3D, &C::SetParentCtl3D).Default(true)
        .Property("ParentShowHint", &C::ParentShowHint, &C::SetParentShowHint).Default(true)
        .Property("PopupMenu", &C::PopupMenu, &C::SetPopupMenu)
        .Property("Position", &C::Position, &C::SetPosition).Default(0)
        .Property("ShowHint", &C::ShowHint, &C::SetShowHint).Stored(&C::IsShowHintStored)
        .Property("SmallChange", &C::SmallChange, &C::SetSmallChange).Default(1)
        .Property("TabOrder", &C::TabOrder, &C::SetTabOrder).Default(-1)
        .Property("TabStop", &C::TabStop, &C::SetTabStop).Default(true)
        .Property("Visible", &C::Visible, &C::SetVisible).Default(true)
        .Property("OnChange", &C::OnChange, &C::SetOnChange)
        .Property("OnDragDrop", &C::OnDragDrop, &C::SetOnDragDrop)
        .Property("OnDragOver", &C::OnDragOver, &C::SetOnDragOver)
        .Property("OnEndDrag", &C::OnEndDrag, &C::SetOnEndDrag)
        .Property("OnEnter", &C::OnEnter, &C::SetOnEnter)
        .Property("OnExit", &C::OnExit, &C::SetOnExit)
        .Property("OnKeyDown", &C::OnKeyDown, &C::SetOnKeyDown)
        .Property("OnKeyPress", &C::OnKeyPress, &C::SetOnKeyPress)
        .Property("OnKeyUp", &C::OnKeyUp, &C::SetOnKeyUp)
        .Property("OnStartDrag", &C::OnStartDrag, &C::SetOnStartDrag);
  return info;
}

TScrollBar::TScrollBar(Classes::TComponent* AOwner) : TWinControl(AOwner) {
  auto* bar = new QScrollBar(Qt::Horizontal);
  QtSide().SetWidget(bar);
  QtSide().SetNative(false);
  QObject::connect(bar, &QScrollBar::valueChanged, bar, [this](int Value) {
    // While ApplyRange is at work, setRange may push the bar's old value into the new range and
    // emit it. Taking that value would overwrite FPosition before setValue could use it.
    if (FApplying > 0) return;
    FPosition = Value;
    Classes::CallHandlingExceptions(this, [this] { Change(); });
  });
  FColor = Graphics::clBtnFace;
  QtSide().Apply(chColor);
  ApplyRange();
  SetTabStop(true);
  SetBounds(0, 0, 121, 16);
}

TScrollBar::~TScrollBar() = default;

// Sends the fields to the bar in one go. With Min 0, Max 100 and PageSize 10 the thumb covers ten
// values, so its start can go no further than 91; a PageSize of 0 or 1 gives 100. The outer max
// keeps the end from falling below FMin.
void TScrollBar::ApplyRange() {
  QScrollBar* bar = ScrollWidget(*this);
  ++FApplying;
  // Qt's maximum is where the thumb's start can go; the platform's is the range's end.
  bar->setRange(FMin, std::max(FMin, FMax - std::max(FPageSize - 1, 0)));
  // Qt uses the page step both for the thumb's length and for a click beside it, so a page size
  // above 0 takes the place of FLargeChange.
  bar->setPageStep(std::max(FPageSize > 0 ? FPageSize : FLargeChange, 1));
  bar->setSingleStep(FSmallChange);
  // Comes after setRange, because Qt limits a value to the range in force at that moment.
  bar->setValue(FPosition);
  --FApplying;
}

// Width and height change places: a bar of 121 by 16 turned vertical becomes 16 by 121, with its
// top left corner where it was.
void TScrollBar::SetKind(TScrollBarKind Value) {
  if (Value == FKind) return;
  FKind = Value;
  ScrollWidget(*this)->setOrientation(Value == sbHorizontal ? Qt::Horizontal : Qt::Vertical);
  // Turned by the program, the bar turns its shape with it; a form file gives the size.
  if (!(ComponentState() & Classes::csLoading)) SetBounds(Left(), Top(), Height(), Width());
}

void TScrollBar::SetParams(std::int32_t APosition, std::int32_t AMin, std::int32_t AMax) {
  // A maximum below the minimum is raised to it, which std::clamp also needs, its limits having to
  // be in order. Position 5 with Min 10 and Max 3 gives Max 10 and position 10.
  AMax = std::max(AMax, AMin);
  APosition = std::clamp(APosition, AMin, AMax);
  bool moved = APosition != FPosition;
  if (!moved && AMin == FMin && AMax == FMax) return;
  FMin = AMin;
  FMax = AMax;
  FPosition = APosition;
  // The fields and the bar are brought into step before Change, so a handler sees the new state,
  // and one that calls SetParams again starts from it. A new range that leaves the position alone
  // is applied without a Change.
  ApplyRange();
  if (moved) Change();
}

void TScrollBar::SetSmallChange(std::int32_t Value) {
  FSmallChange = std::max(Value, 1);
  ApplyRange();
}

void TScrollBar::SetLargeChange(std::int32_t Value) {
  FLargeChange = std::max(Value, 1);
  ApplyRange();
}

void TScrollBar::SetPageSize(std::int32_t Value) {
  // A page can be no larger than the number of values: for 0 to 100 that is 101. At that size
  // ApplyRange gives Qt a maximum of 0, and the thumb fills the bar and cannot move.
  FPageSize = std::clamp(Value, 0, std::max(FMax - FMin + 1, 0));
  ApplyRange();
}

// Reached both from the user's moves, through valueChanged, and from SetParams, with FPosition
// already updated in either case.
void TScrollBar::Change() {
  if (FOnChange) FOnChange(this);
}

}  // namespace StdCtrls
