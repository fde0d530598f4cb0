// What the database grid's tests and the multi-line grid's share: a form with an in-memory
// dataset of twenty people (ID, Name, Notes) and its data source, a grid of the test's class
// on the form, shown offscreen with the look pinned, and pictures of its cells.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <string>

#include "../vcl/VclTestSupport.h"
#include "ControlsQt.h"
#include "DBGrids.h"
#include "FormsQt.h"
#include "GraphicsQt.h"
#include "MemData.h"
#include "SQLiteDB.h"

namespace GridFixture {

inline const std::string Memo = "The quick brown fox jumps over the lazy dog";

// A table in a file whose text SQLite holds as UTF-8, as another program wrote it: customer
// 49 is "Stanisław", whom Windows-1252 cannot hold; customer 50's name is bytes that are no
// UTF-8, and his age a word in an integer column, raw in either code page.
class TCustomers {
public:
  explicit TCustomers(Classes::TComponent* Owner) {
    Database = new SQLiteDB::TSQLiteDatabase(Owner);
    Database->SetFileName((Dir.path() + "/customers.db").toStdString());
    Database->SetCreateIfMissing(true);
    Database->ExecSQL(
        "CREATE TABLE customers (CustomerId INTEGER PRIMARY KEY, FirstName TEXT, Email TEXT, Age INTEGER, Notes MEMO TEXT)");
    using DBEngine::TSQLValue;
    auto text = [](std::u8string_view Utf8) {
      return TSQLValue::Text(std::string(reinterpret_cast<const char*>(Utf8.data()), Utf8.size()));
    };
    Database->ExecSQL("INSERT INTO customers VALUES (48, ?, 'zoe@example.org', 30, 'Short'), (49, ?, ?, 41, ?), "
                      "(50, ?, 'bjorn@example.org', 'abc', NULL)",
                      {text(u8"Zoë"), text(u8"Stanisław"), text(u8"stanisław.wójcik@wp.pl"), text(NotesOf49),
                       TSQLValue::Text("Bj\xF6rn")});
    Table = new SQLiteDB::TSQLiteTable(Owner);
    Table->SetDatabase(Database);
    Table->SetTableName("customers");
  }
  static constexpr std::u8string_view NotesOf49 = u8"Zażółć gęślą jaźń, and a second line of notes";
  QTemporaryDir Dir;
  SQLiteDB::TSQLiteDatabase* Database;
  SQLiteDB::TSQLiteTable* Table;
};

// The darkest grey of a picture: black text has pixels near 0, greyed text none below half.
inline int Darkest(const QImage& Picture) {
  int darkest = 255;
  for (int y = 0; y < Picture.height(); ++y)
    for (int x = 0; x < Picture.width(); ++x) darkest = std::min(darkest, qGray(Picture.pixel(x, y)));
  return darkest;
}

template <class TGrid>
class TGridTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Forms::Application.Get();
    VclTestSupport::TPinnedLook::Pin();
    DB::Initialization();
    Classes::RegisterClasses({&Forms::TForm::StaticClassInfo(), &MemData::TMemoryDataSet::StaticClassInfo(),
                              &DB::TDataSource::StaticClassInfo(), &Menus::TPopupMenu::StaticClassInfo()});
    DBGrids::Initialization();
  }
  static void TearDownTestSuite() { VclTestSupport::TPinnedLook::Unpin(); }
  void SetUp() override {
    Form = new Forms::TForm(&Owner);
    Form->SetName("Form1");
    Form->SetBounds(0, 0, 500, 400);
    Form->Font()->SetName("DejaVu Sans");
    Data = new MemData::TMemoryDataSet(Form);
    Data->SetName("Data1");
    Data->AddFieldDef("ID", DB::ftInteger);
    Data->AddFieldDef("Name", DB::ftString, 10);
    Data->AddFieldDef("Notes", DB::ftMemo);
    for (int i = 1; i <= 20; ++i)
      Data->AppendRow({std::int64_t{i}, std::string("Name & ") + std::to_string(i), Memo});
    Source = new DB::TDataSource(Form);
    Source->SetName("Source1");
    Source->SetDataSet(Data);
    Grid = new TGrid(Form);
    Grid->SetName("Grid1");
    Grid->SetParent(Form);
    Grid->SetBounds(0, 0, 400, 200);
    Form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form->Widget()));
  }

  static QImage Shot(Controls::TWinControl* Control) {
    return Control->QtSide().Surface()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  static QImage CellOf(Grids::TCustomGrid* G, const QImage& Shot, int ACol, int ARow) {
    Windows::TRect r = G->CellRect(ACol, ARow);
    return Shot.copy(r.Left, r.Top, r.Width(), r.Height());
  }
  // Text as a cell draws it: in Rect of a picture of Size filled with Back, in the grid's
  // font and the colour Ink, placed as DrawText's Format asks.
  QImage TextPicture(QSize Size, const Windows::TRect& Rect, Graphics::TColor Back, Graphics::TColor Ink,
                     const QString& Text, Windows::UINT Format) {
    Graphics::TBitmap bitmap;
    bitmap.SetSize(Size.width(), Size.height());
    Graphics::TCanvas& canvas = *bitmap.Canvas();
    canvas.Brush()->SetColor(Back);
    canvas.FillRect(Windows::Rect(0, 0, Size.width(), Size.height()));
    canvas.SetFont(Grid->Font());
    canvas.Font()->SetColor(Ink);
    Windows::TRect r = Rect;
    Windows::DrawTextW(canvas.Handle(), std::u16string(reinterpret_cast<const char16_t*>(Text.utf16()), Text.size()), r,
                       Format);
    return bitmap.Image().convertToFormat(QImage::Format_RGB32);
  }
  void Open() {
    Data->Open();
    Grid->SetDataSource(Source);
  }

  Classes::TComponent Owner{nullptr};
  Forms::TForm* Form = nullptr;
  MemData::TMemoryDataSet* Data = nullptr;
  DB::TDataSource* Source = nullptr;
  TGrid* Grid = nullptr;
};

}  // namespace GridFixture
