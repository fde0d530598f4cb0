// DBGrids: the columns and their titles, with what they take from the field and the grid.
#include <algorithm>

#include "DBGrids.h"
#include "FormData.h"
#include "SysUtils.h"

namespace DBGrids {

namespace {

// Form files name the alignments.
constexpr const char* AlignmentNames[] = {"taLeftJustify", "taRightJustify", "taCenter"};

bool AlignmentToIdent(std::int32_t Value, std::string& Ident) {
  if (Value < 0 || Value > 2) return false;
  Ident = AlignmentNames[Value];
  return true;
}

bool IdentToAlignment(std::string_view Ident, std::int32_t& Value) {
  for (std::int32_t i = 0; i < 3; ++i)
    if (SysUtils::SameText(Ident, AlignmentNames[i])) {
      Value = i;
      return true;
    }
  return false;
}

}  // namespace

constexpr const char* ButtonStyleNames[] = {"cbsAuto", "cbsEllipsis", "cbsNone"};

const TypInfo::TEnumInfo& EnumInfo(TColumnButtonStyle) {
  static const TypInfo::TEnumInfo info{"TColumnButtonStyle", ButtonStyleNames};
  return info;
}

const TypInfo::TClassInfo& TColumnPickList::StaticClassInfo() {
  static const TypInfo::TClassInfo info =
      TypInfo::TPublish<TColumnPickList>("TColumnPickList", &Classes::TPersistent::StaticClassInfo());
  return info;
}

void TColumnPickList::Assign(const Classes::TPersistent* Source) {
  if (auto* other = dynamic_cast<const TColumnPickList*>(Source)) {
    FStrings = other->FStrings;
    return;
  }
  TPersistent::Assign(Source);
}

void TColumnPickList::DefineProperties(Classes::TFiler& Filer) {
  Filer.DefineProperty(
      "Strings",
      [this](Classes::TReader& Reader) {
        const FormData::TFormValue& value = Reader.ReadValue();
        if (value.Type != FormData::vaList) throw Classes::EReadError("Invalid property value");
        FStrings.Clear();
        for (const FormData::TFormValue& line : value.List) {
          if (!FormData::IsStringValue(line) || line.Type == FormData::vaWString)
            throw Classes::EReadError("Invalid property value");
          FStrings.Add(line.Bytes);
        }
      },
      [this](Classes::TWriter& Writer) {
        std::vector<FormData::TFormValue> lines;
        for (const std::string& line : FStrings) lines.push_back(FormData::StringValue(line));
        Writer.WriteValue(FormData::ListValue(lines));
      },
      FStrings.Count() > 0);
}

const TypInfo::TClassInfo& TColumnTitle::StaticClassInfo() {
  using V = TColumnTitle;
  static const TypInfo::TClassInfo info = TypInfo::TPublish<V>("TColumnTitle", &Classes::TPersistent::StaticClassInfo())
      .Property("Alignment", &V::Alignment, &V::SetAlignment).Stored(&V::IsAlignmentStored)
          .Idents(&AlignmentToIdent, &IdentToAlignment)
      .Property("Caption", &V::Caption, &V::SetCaption).Stored(&V::IsCaptionStored)
      .Property("Color", &V::Color, &V::SetColor).Stored(&V::IsColorStored)
          .Idents(&Graphics::ColorToIdent, &Graphics::IdentToColor)
      .Property("Font", &V::Font, &V::SetFont).Stored(&V::IsFontStored);
  return info;
}

TColumnTitle::TColumnTitle(TColumn* AColumn) : FColumn(AColumn), FFont(std::make_unique<Graphics::TFont>()) {
  if (TCustomDBGrid* grid = FColumn->Grid()) {
    FFont->Assign(grid->TitleFont());
    FColor = grid->FixedColor();
  }
  FFont->OnChange = System::MakeEvent<&TColumnTitle::FontChanged>(this);
}

TColumnTitle::~TColumnTitle() { FFont->OnChange = {}; }

void TColumnTitle::SetAlignment(Classes::TAlignment Value) {
  if (FAlignmentAssigned && Value == FAlignment) return;
  FAlignment = Value;
  FAlignmentAssigned = true;
  FColumn->TitleChanged();
}

std::string TColumnTitle::Caption() const {
  if (FCaptionAssigned) return FCaption;
  if (DB::TField* field = FColumn->Field()) return field->DisplayName();
  return FColumn->FieldName();
}

void TColumnTitle::SetCaption(const std::string& Value) {
  if (FCaptionAssigned && Value == FCaption) return;
  FCaption = Value;
  FCaptionAssigned = true;
  FColumn->TitleChanged();
}

Graphics::TColor TColumnTitle::Color() const {
  if (FColorAssigned) return FColor;
  TCustomDBGrid* grid = FColumn->Grid();
  return grid ? grid->FixedColor() : FColor;
}

void TColumnTitle::SetColor(Graphics::TColor Value) {
  if (FColorAssigned && Value == FColor) return;
  FColor = Value;
  FColorAssigned = true;
  FColumn->TitleChanged();
}

bool TColumnTitle::IsColorStored() const {
  if (!FColorAssigned) return false;
  TCustomDBGrid* grid = FColumn->Grid();
  return !grid || FColor != grid->FixedColor();
}

void TColumnTitle::TakeGridFont() {
  TCustomDBGrid* grid = FColumn->Grid();
  if (FFontAssigned || !grid) return;
  System::TRestore<bool> taking(FTakingGridFont, true);
  FFont->Assign(grid->TitleFont());
}

void TColumnTitle::FontChanged(System::TObject*) {
  if (FTakingGridFont) return;
  FFontAssigned = true;
  FColumn->TitleChanged();
}

void TColumnTitle::Assign(const Classes::TPersistent* Source) {
  if (auto* title = dynamic_cast<const TColumnTitle*>(Source)) {
    FAlignment = title->FAlignment;
    FAlignmentAssigned = title->FAlignmentAssigned;
    FCaption = title->FCaption;
    FCaptionAssigned = title->FCaptionAssigned;
    FColor = title->FColor;
    FColorAssigned = title->FColorAssigned;
    {
      System::TRestore<bool> taking(FTakingGridFont, true);
      FFont->Assign(title->FFont.get());
    }
    FFontAssigned = title->FFontAssigned;
    TakeGridFont();
    FColumn->TitleChanged();
    return;
  }
  TPersistent::Assign(Source);
}

const TypInfo::TClassInfo& TColumn::StaticClassInfo() {
  using V = TColumn;
  static const TypInfo::TClassInfo info = TypInfo::TPublish<V>("TColumn", &Classes::TCollectionItem::StaticClassInfo())
      .Property("Alignment", &V::Alignment, &V::SetAlignment).Stored(&V::IsAlignmentStored)
          .Idents(&AlignmentToIdent, &IdentToAlignment)
      .Property("ButtonStyle", &V::ButtonStyle, &V::SetButtonStyle).Default(cbsAuto)
      .Property("Color", &V::Color, &V::SetColor).Stored(&V::IsColorStored)
          .Idents(&Graphics::ColorToIdent, &Graphics::IdentToColor)
      .Property("DropDownRows", &V::DropDownRows, &V::SetDropDownRows).Default(7)
      .Property("Expanded", &V::Expanded, &V::SetExpanded).Default(true)
      .Property("FieldName", &V::FieldName, &V::SetFieldName)
      .Property("Font", &V::Font, &V::SetFont).Stored(&V::IsFontStored)
      .Property("ImeMode", &V::ImeMode, &V::SetImeMode).Default(Controls::imDontCare)
      .Property("ImeName", &V::ImeName, &V::SetImeName)
      .Property("PickList", &V::PickList, &V::SetPickList).Stored(&V::IsPickListStored)
      .Property("PopupMenu", &V::PopupMenu, &V::SetPopupMenu)
      .Property("ReadOnly", &V::ReadOnly, &V::SetReadOnly).Default(false)
      .Property("Title", &V::Title, &V::SetTitle)
      .Property("Visible", &V::Visible, &V::SetVisible).Default(true)
      .Property("Width", &V::Width, &V::SetWidth).Stored(&V::IsWidthStored);
  return info;
}

TColumn::TColumn(Classes::TCollection* Collection)
    : TCollectionItem(Collection), FTitle(std::make_unique<TColumnTitle>(this)),
      FFont(std::make_unique<Graphics::TFont>()), FPickList(std::make_unique<TColumnPickList>()) {
  // A column that the grid did not make itself makes the columns the user's own.
  if (auto* columns = dynamic_cast<TDBGridColumns*>(Collection); columns && !columns->FGrid->FBuildingColumns)
    columns->FState = TDBGridColumns::csCustomized;
  if (TCustomDBGrid* grid = Grid()) {
    FFont->Assign(grid->Font());
    FColor = grid->Color();
  }
  FFont->OnChange = System::MakeEvent<&TColumn::FontChanged>(this);
}

TColumn::~TColumn() {
  FFont->OnChange = {};
  SetPopupMenu(nullptr);
}

void TColumn::SetPopupMenu(Menus::TPopupMenu* Value) {
  if (Value == FPopupMenu) return;
  // The grid hears of the menu's end and lets go of it.
  TCustomDBGrid* grid = Grid();
  if (FPopupMenu && grid) FPopupMenu->RemoveFreeNotification(grid);
  FPopupMenu = Value;
  if (Value && grid) Value->FreeNotification(grid);
}

TCustomDBGrid* TColumn::Grid() const {
  auto* columns = dynamic_cast<TDBGridColumns*>(Collection());
  return columns ? columns->Grid() : nullptr;
}

DB::TField* TColumn::Field() const {
  TCustomDBGrid* grid = Grid();
  if (!grid || FFieldName.empty() || !grid->FDataLink->Active()) return nullptr;
  DB::TDataSet* dataSet = grid->FDataLink->DataSet();
  return dataSet ? dataSet->FindField(FFieldName) : nullptr;
}

void TColumn::SetFieldName(const std::string& Value) {
  if (Value == FFieldName) return;
  FFieldName = Value;
  Changed(false);
}

std::int32_t TColumn::Width() const {
  if (FWidth >= 0) return FWidth;
  TCustomDBGrid* grid = Grid();
  DB::TField* field = Field();
  if (!grid || !field) return 64;
  Graphics::TCanvas& canvas = *grid->Canvas();
  canvas.SetFont(Font());
  std::int64_t width = std::int64_t{field->DisplayWidth()} * canvas.TextWidth("0");
  canvas.SetFont(FTitle->Font());
  width = std::max<std::int64_t>(width, canvas.TextWidth(FTitle->Caption()));
  return static_cast<std::int32_t>(std::min<std::int64_t>(width + 4, 10000));
}

void TColumn::SetWidth(std::int32_t Value) {
  if (Value < 0) Value = 0;
  if (Value == FWidth) return;
  FWidth = Value;
  Changed(false);
}

Graphics::TColor TColumn::Color() const {
  if (FColorAssigned) return FColor;
  TCustomDBGrid* grid = Grid();
  return grid ? grid->Color() : FColor;
}

void TColumn::SetColor(Graphics::TColor Value) {
  if (FColorAssigned && Value == FColor) return;
  FColor = Value;
  FColorAssigned = true;
  Changed(false);
}

void TColumn::TakeGridFont() {
  TCustomDBGrid* grid = Grid();
  if (FFontAssigned || !grid) return;
  System::TRestore<bool> taking(FTakingGridFont, true);
  FFont->Assign(grid->Font());
}

void TColumn::FontChanged(System::TObject*) {
  if (FTakingGridFont) return;
  FFontAssigned = true;
  Changed(false);
}

Classes::TAlignment TColumn::Alignment() const {
  if (FAlignmentAssigned) return FAlignment;
  DB::TField* field = Field();
  return field ? field->Alignment() : Classes::taLeftJustify;
}

void TColumn::SetAlignment(Classes::TAlignment Value) {
  if (FAlignmentAssigned && Value == FAlignment) return;
  FAlignment = Value;
  FAlignmentAssigned = true;
  Changed(false);
}

void TColumn::SetButtonStyle(TColumnButtonStyle Value) {
  if (Value == FButtonStyle) return;
  FButtonStyle = Value;
  Changed(false);
}

void TColumn::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  FReadOnly = Value;
  Changed(false);
}

void TColumn::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  Changed(false);
}

void TColumn::Assign(const Classes::TPersistent* Source) {
  auto* column = dynamic_cast<const TColumn*>(Source);
  if (!column) {
    TCollectionItem::Assign(Source);
    return;
  }
  FFieldName = column->FFieldName;
  FTitle->Assign(column->FTitle.get());
  FWidth = column->FWidth;
  FColor = column->FColor;
  FColorAssigned = column->FColorAssigned;
  {
    System::TRestore<bool> taking(FTakingGridFont, true);
    FFont->Assign(column->FFont.get());
  }
  FFontAssigned = column->FFontAssigned;
  TakeGridFont();
  FAlignment = column->FAlignment;
  FAlignmentAssigned = column->FAlignmentAssigned;
  FReadOnly = column->FReadOnly;
  FVisible = column->FVisible;
  FButtonStyle = column->FButtonStyle;
  FDropDownRows = column->FDropDownRows;
  FExpanded = column->FExpanded;
  FPickList->Assign(column->FPickList.get());
  FImeMode = column->FImeMode;
  FImeName = column->FImeName;
  SetPopupMenu(column->FPopupMenu);
  Changed(false);
}

const TypInfo::TClassInfo& TDBGridColumns::StaticClassInfo() {
  static const TypInfo::TClassInfo info =
      TypInfo::TPublish<TDBGridColumns>("TDBGridColumns", &Classes::TCollection::StaticClassInfo());
  return info;
}

TDBGridColumns::TDBGridColumns(TCustomDBGrid* AGrid) : TCollection(&MakeItem<TColumn>), FGrid(AGrid) {}

void TDBGridColumns::SetState(TColumnsState Value) {
  if (Value == FState) return;
  FState = Value;
  if (Value == csDefault) FGrid->RunLayout();
}

void TDBGridColumns::Update(Classes::TCollectionItem*) {
  if (!FGrid->FBuildingColumns) FGrid->RunLayout();
}

}  // namespace DBGrids
