// What the database grid's tests and the multi-line grid's share: a form with an in-memory
// dataset of twenty people (ID, Name, Notes) and its data source, a grid of the test's class
// on the form, shown offscreen with the look pinned, and pictures of its cells.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <string>

#include "../vcl/VclTestSupport.h"
#include "ControlsQt.h"
#include "DBGrids.h"
#include "FormsQt.h"
#include "MemData.h"

namespace GridFixture {

inline const std::string Memo = "The quick brown fox jumps over the lazy dog";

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
