// DBGrids: the selection as tab-separated text on the clipboard, and such text pasted as
// records in one transaction.
#include <algorithm>

#include "Clipbrd.h"
#include "DBGrids.h"
#include "SysUtils.h"

namespace DBGrids {

namespace {
// A value as an editor would show it: the whole text of a memo.
std::string ValueText(const DB::TField& Field) {
  return Field.InheritsFrom(DB::TMemoField::StaticClassInfo()) ? Field.AsString() : Field.Text();
}
bool CopiesInRows(const DB::TField* Field) {
  return Field && (!Field->IsBlob() || Field->InheritsFrom(DB::TMemoField::StaticClassInfo()));
}
}  // namespace

std::string TCustomDBGrid::SelectionAsText() {
  if (!FDataLink->Active()) return {};
  DB::TDataSet& dataSet = *FDataLink->DataSet();
  std::vector<TColumn*> columns;
  for (int i = 0; i < FColumns->Count(); ++i)
    if (TColumn* column = FColumns->Items(i); column->Visible() && CopiesInRows(column->Field())) columns.push_back(column);
  bool rows = (FOptions.Contains(dgMultiSelect) && FBookmarks->Count() > 0) || FOptions.Contains(dgRowSelect);
  if (!rows) {
    DB::TField* field = SelectedField();
    return field && CopiesInRows(field) ? ValueText(*field) : std::string();
  }
  std::string text;
  auto line = [&](auto&& ValueOf) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (c) text += '\t';
      text += TabSeparatedValue(ValueOf(columns[c]));
    }
    text += "\r\n";
  };
  line([](TColumn* Column) {
    std::string caption = Column->Title()->Caption();
    for (char& ch : caption)
      if (ch == '\r' || ch == '\n') ch = ' ';
    return caption;
  });
  if (!FOptions.Contains(dgMultiSelect) || FBookmarks->Count() == 0) {
    line([](TColumn* Column) { return ValueText(*Column->Field()); });
    return text;
  }
  // The rows in the order of their bookmarks, read by going to each; the controls hear
  // nothing, and the dataset comes back to its record.
  DB::TBookmark back = dataSet.Bookmark();
  dataSet.DisableControls();
  System::TScopeExit restore([&] {
    try {
      dataSet.GotoBookmark(back);
    } catch (...) {
    }
    dataSet.EnableControls();
  });
  for (int i = 0; i < FBookmarks->Count(); ++i) {
    dataSet.GotoBookmark(FBookmarks->Items(i));
    line([](TColumn* Column) { return ValueText(*Column->Field()); });
  }
  return text;
}

void TCustomDBGrid::CopyToClipboard() {
  std::string text = SelectionAsText();
  if (!text.empty() || FDataLink->Active()) Clipbrd::Clipboard().SetAsText(text);
}

void TCustomDBGrid::PasteFromClipboard() { PasteText(Clipbrd::Clipboard().AsText()); }

void TCustomDBGrid::PasteText(const std::string& Text) {
  if (!FDataLink->Active()) return;
  std::vector<std::vector<std::string>> rows = ParseTabSeparated(Text);
  if (rows.empty()) return;
  DB::TDataSet& dataSet = *FDataLink->DataSet();
  auto setValue = [](DB::TField& Field, const std::string& Value) {
    if (Value.empty())
      Field.Clear();
    else if (Field.InheritsFrom(DB::TMemoField::StaticClassInfo()))
      Field.SetAsString(Value);
    else
      Field.SetText(Value);
  };
  // One value: the focused cell's, as typing it would be.
  if (rows.size() == 1 && rows[0].size() == 1) {
    DB::TField* field = SelectedField();
    if (!field || !CopiesInRows(field) || IsCheckBoxColumn(ColumnAt(Col())) || !CanEditModify()) return;
    HideEditor();
    setValue(*field, rows[0][0]);
    return;
  }
  std::vector<TColumn*> pasteable;
  for (int i = 0; i < FColumns->Count(); ++i)
    if (TColumn* column = FColumns->Items(i); column->Visible() && CopiesInRows(column->Field())) pasteable.push_back(column);
  auto columnNamed = [&](const std::string& Name) -> TColumn* {
    std::string caption;
    for (TColumn* column : pasteable) {
      caption = column->Title()->Caption();
      for (char& ch : caption)
        if (ch == '\r' || ch == '\n') ch = ' ';
      if (SysUtils::SameText(caption, Name) || SysUtils::SameText(column->FieldName(), Name)) return column;
    }
    return nullptr;
  };
  // A first line that names columns says where each value goes; without one the values go
  // to the columns from the focused one on.
  std::vector<TColumn*> targets;
  bool header = true;
  for (const std::string& name : rows[0]) header = header && columnNamed(name);
  if (header) {
    for (const std::string& name : rows[0]) targets.push_back(columnNamed(name));
    rows.erase(rows.begin());
  } else {
    TColumn* focused = ColumnAt(Col());
    auto from = std::find(pasteable.begin(), pasteable.end(), focused);
    targets.assign(from == pasteable.end() ? pasteable.begin() : from, pasteable.end());
  }
  if (rows.empty()) return;
  if (!CanAppend()) throw DB::EDatabaseError("Nothing can be pasted here: the grid or its dataset is read-only");
  for (TColumn* column : targets)
    if (column->ReadOnly() || !column->Field()->CanModify())
      throw DB::EDatabaseError(SysUtils::Format("Nothing was pasted: the field %s cannot be changed",
                                                {column->Field()->DisplayName()}));
  std::vector<DB::TBookmark> over;
  if (FOptions.Contains(dgMultiSelect))
    for (int i = 0; i < FBookmarks->Count(); ++i) over.push_back(FBookmarks->Items(i));
  if (!over.empty() && over.size() != rows.size())
    throw DB::EDatabaseError(SysUtils::Format("Nothing was pasted: %d rows for %d selected records",
                                              {static_cast<std::int64_t>(rows.size()), static_cast<std::int64_t>(over.size())}));
  HideEditor();
  FEditModified = false;
  dataSet.CheckBrowseMode();
  dataSet.DisableControls();
  System::TScopeExit enable([&] { dataSet.EnableControls(); });
  dataSet.RunInTransaction([&] {
    for (std::size_t r = 0; r < rows.size(); ++r) {
      auto number = static_cast<std::int64_t>(r + 1);
      if (over.empty()) {
        dataSet.Append();
      } else {
        dataSet.GotoBookmark(over[r]);
        dataSet.Edit();
      }
      for (std::size_t c = 0; c < targets.size() && c < rows[r].size(); ++c) {
        DB::TField& field = *targets[c]->Field();
        try {
          setValue(field, rows[r][c]);
        } catch (const SysUtils::Exception& e) {
          throw DB::EDatabaseError(SysUtils::Format("Nothing was pasted: record %d, field %s: %s",
                                                    {number, field.DisplayName(), e.Message()}));
        }
      }
      try {
        dataSet.Post();
      } catch (const SysUtils::Exception& e) {
        throw DB::EDatabaseError(SysUtils::Format("Nothing was pasted: record %d: %s", {number, e.Message()}));
      }
    }
  });
}

}  // namespace DBGrids
