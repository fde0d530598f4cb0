// DBGrids: the selection as tab-separated text on the clipboard.
#include "Clipbrd.h"
#include "DBGrids.h"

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

}  // namespace DBGrids
