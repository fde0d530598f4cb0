// The cost of browsing a SQLite table by name in the multi-line grid, at 10^3 and 10^6 rows:
// open the table under the grid, a hundred page downs with the grid painted after each, then
// Last. Browsing the big table should cost what the small one does. Then the same page downs
// beside Qt's own table view over its SQL query model, on the table and on a query sorted by
// a column without an index: the grid should be ahead on both.
//   bench_grid --data DIR [benchmark flags]   DIR holds rows-1000.db and rows-1000000.db
//                                             (bench_dataset --make DIR makes them)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QWidget>
#include <cstring>
#include <iostream>
#include <string>

#include "BenchSizes.h"
#include "ControlsQt.h"
#include "Forms.h"
#include "SQLiteDB.h"
#include "Vcldb40.h"
#include "VerrGrid.h"

namespace {

std::string DataFolder = ".";

// The grid with its keys within reach.
class TBenchGrid : public VerrGrid::TVerrDbGrid {
public:
  using TVerrDbGrid::TVerrDbGrid;
  void Press(std::uint16_t Key, Controls::TShiftState Shift = {}) { KeyDown(Key, Shift); }
};

void BM_Browse(benchmark::State& State) {
  std::int64_t rows = State.range(0);
  Classes::TComponent root(nullptr);
  auto* form = new Forms::TForm(&root);
  form->SetBounds(0, 0, 640, 480);
  auto* grid = new TBenchGrid(form);
  grid->SetParent(form);
  grid->SetBounds(0, 0, 640, 480);
  grid->SetLinesPerRow(State.range(1));
  auto* database = new SQLiteDB::TSQLiteDatabase(&root);
  database->SetFileName(DataFolder + "/rows-" + std::to_string(rows) + ".db");
  database->SetReadOnly(true);
  database->Open();
  database->ExecSQL("PRAGMA cache_size = -2000");  // the page cache fixed at 2000 KiB
  auto* table = new SQLiteDB::TSQLiteTable(&root);
  table->SetDatabase(database);
  table->SetTableName("big");
  auto* source = new DB::TDataSource(&root);
  source->SetDataSet(table);
  grid->SetDataSource(source);
  form->Show();
  QWidget* surface = grid->QtSide().Surface();
  std::int32_t shown = 0;
  for (auto _ : State) {
    table->Open();
    for (int i = 0; i < 100; ++i) {
      grid->Press(Windows::VK_NEXT);
      benchmark::DoNotOptimize(surface->grab());
    }
    grid->Press(Windows::VK_END, Controls::TShiftState{Controls::ssCtrl});
    benchmark::DoNotOptimize(surface->grab());
    if (table->FieldByName("id")->AsLargeInt() != rows) State.SkipWithError("Last did not reach the last row");
    shown = grid->RowCount() - 1;
    table->Close();
  }
  State.counters["rows shown"] = shown;
  grid->SetDataSource(nullptr);
}

// The sorted query: by a column without an index, keyed by the row number.
constexpr const char* SortedSQL = "SELECT id, code, name, score, born FROM big ORDER BY name";
constexpr const char* TableSQL = "SELECT id, code, name, score, born FROM big";

// Kind 0 the table, 1 the sorted query: open, then a hundred page downs, each painted.
void BM_Pages(benchmark::State& State) {
  std::int64_t rows = State.range(0);
  Classes::TComponent root(nullptr);
  auto* form = new Forms::TForm(&root);
  form->SetBounds(0, 0, 640, 480);
  auto* grid = new TBenchGrid(form);
  grid->SetParent(form);
  grid->SetBounds(0, 0, 640, 480);
  auto* database = new SQLiteDB::TSQLiteDatabase(&root);
  database->SetFileName(DataFolder + "/rows-" + std::to_string(rows) + ".db");
  database->SetReadOnly(true);
  database->Open();
  database->ExecSQL("PRAGMA cache_size = -2000");
  DB::TDataSet* data;
  if (State.range(1) == 0) {
    auto* table = new SQLiteDB::TSQLiteTable(&root);
    table->SetDatabase(database);
    table->SetTableName("big");
    data = table;
  } else {
    auto* query = new SQLiteDB::TSQLiteQuery(&root);
    query->SetDatabase(database);
    query->SetSQL(SortedSQL);
    query->SetKeyFields("id");
    data = query;
  }
  auto* source = new DB::TDataSource(&root);
  source->SetDataSet(data);
  grid->SetDataSource(source);
  form->Show();
  QWidget* surface = grid->QtSide().Surface();
  for (auto _ : State) {
    data->Open();
    for (int i = 0; i < 100; ++i) {
      grid->Press(Windows::VK_NEXT);
      benchmark::DoNotOptimize(surface->grab());
    }
    data->Close();
  }
  State.counters["rows shown"] = grid->VisibleRowCount();
  grid->SetDataSource(nullptr);
}

// The same with Qt's table view over its query model, on the same file.
void BM_QtPages(benchmark::State& State) {
  std::int64_t rows = State.range(0);
  {
    QSqlDatabase database = QSqlDatabase::addDatabase("QSQLITE", "bench");
    database.setDatabaseName(QString::fromStdString(DataFolder + "/rows-" + std::to_string(rows) + ".db"));
    database.setConnectOptions("QSQLITE_OPEN_READONLY");
    if (!database.open()) {
      State.SkipWithError("the Qt SQLite driver cannot open the database");
      return;
    }
    QSqlQuery(database).exec("PRAGMA cache_size = -2000");
    QTableView view;
    view.resize(640, 480);
    view.show();
    for (auto _ : State) {
      QSqlQueryModel model;
      model.setQuery(QSqlQuery(State.range(1) == 0 ? TableSQL : SortedSQL, database));
      view.setModel(&model);
      view.setCurrentIndex(model.index(0, 0));
      for (int i = 0; i < 100; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QApplication::sendEvent(&view, &press);
        benchmark::DoNotOptimize(view.viewport()->grab());
      }
      State.counters["rows shown"] = view.rowAt(view.viewport()->height() - 1) - view.rowAt(0);
      view.setModel(nullptr);
    }
  }
  QSqlDatabase::removeDatabase("bench");
}

}  // namespace

BENCHMARK(BM_Pages)->ArgsProduct({{BenchSizes::SmallRows, BenchSizes::LargeRows()}, {0, 1}})->ArgNames({"rows", "kind"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtPages)->ArgsProduct({{BenchSizes::SmallRows, BenchSizes::LargeRows()}, {0, 1}})->ArgNames({"rows", "kind"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Browse)->ArgsProduct({{BenchSizes::SmallRows, BenchSizes::LargeRows()}, {1, 3}})->ArgNames({"rows", "lines"})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--data") == 0) {
      DataFolder = argv[i + 1];
      for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
      argc -= 2;
      break;
    }
  static constexpr System::TPackageInfoProc Requires[] = {&Vcldb40::PackageInfo};
  static constexpr System::TUnitSection Units[] = {{"VerrGrid", &VerrGrid::Initialization}};
  static constexpr System::TPackageInfoTable Info{"bench_grid", Requires, Units};
  System::TInitialization units(Info);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setStyle("Fusion");
  Forms::Application.Get();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Forms::DoneApplication();
  return 0;
}
