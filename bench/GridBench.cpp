// The cost of browsing a table by name in the multi-line grid, at 10^3 and 10^6 rows: open
// the table under the grid, a hundred page downs with the grid painted after each, then Last;
// at one and three lines per row, and with the rows fitted to their memos (worked out for the
// rows on the screen only). Browsing the big table should cost what the small one does. Then
// on SQLite the same page downs beside Qt's own table view over its SQL query model, on the
// table and on a query sorted by a column without an index: the grid should be ahead on both.
// Last, sorting by a click on a title and paging the sorted records.
//   bench_grid --data DIR [benchmark flags]   SQLite: DIR holds rows-1000.db and
//                                             rows-1000000.db (bench_dataset --make DIR)
//   bench_grid --pg [--make] [benchmark flags]  PostgreSQL: the server of tests/db/pg-server.sh
//                                             (VERR_PG_HOST, VERR_PG_PORT, VERR_PG_USER);
//                                             --make makes its tables first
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
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "BenchSizes.h"
#include "ControlsQt.h"
#include "Forms.h"
#include "PgDB.h"
#include "SQLiteDB.h"
#include "Vcldb40.h"
#include "VerrGrid.h"

namespace {

std::string DataFolder = ".";
bool Postgres = false;

std::string Env(const char* Name) {
  const char* value = std::getenv(Name);
  return value ? value : "";
}

void ConnectPg(PgDB::TPgDatabase& Database) {
  Database.SetHost(Env("VERR_PG_HOST"));
  Database.SetPort(std::atoi(Env("VERR_PG_PORT").c_str()));
  Database.SetUserName(Env("VERR_PG_USER"));
  Database.SetDatabaseName("postgres");
}

std::string PgTableFor(std::int64_t Rows) { return "grid_rows_" + std::to_string(Rows); }

// The tables of the SQLite databases, on the server.
void MakePg() {
  Classes::TComponent root(nullptr);
  auto* database = new PgDB::TPgDatabase(&root);
  ConnectPg(*database);
  // The notes are a memo, as the domain of that name says to the dataset.
  database->ExecSQL("DO $$ BEGIN CREATE DOMAIN memo AS text; EXCEPTION WHEN duplicate_object THEN NULL; END $$");
  for (std::int64_t rows : {BenchSizes::SmallRows, BenchSizes::LargeRows()}) {
    std::string table = PgTableFor(rows);
    database->ExecSQL("DROP TABLE IF EXISTS " + table + "; CREATE TABLE " + table +
                      " (id int PRIMARY KEY, code text NOT NULL, name varchar(40), score double precision, "
                      "born date, notes memo)");
    database->ExecSQL("INSERT INTO " + table +
                      " SELECT i, 'C' || lpad(i::text, 9, '0'), 'Name ' || i, i * 0.25, "
                      "date '2000-01-01' + i % 9000, 'A note about record ' || i "
                      "FROM generate_series(1, " + std::to_string(rows) + ") i");
    database->ExecSQL("VACUUM ANALYZE " + table);
  }
}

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
  grid->SetAutoFitRows(State.range(2) != 0);
  DB::TDataSet* table = nullptr;
  if (Postgres) {
    auto* database = new PgDB::TPgDatabase(&root);
    ConnectPg(*database);
    auto* pg = new PgDB::TPgTable(&root);
    pg->SetDatabase(database);
    pg->SetTableName(PgTableFor(rows));
    table = pg;
  } else {
    auto* database = new SQLiteDB::TSQLiteDatabase(&root);
    database->SetFileName(DataFolder + "/rows-" + std::to_string(rows) + ".db");
    database->SetReadOnly(true);
    database->Open();
    database->ExecSQL("PRAGMA cache_size = -2000");  // the page cache fixed at 2000 KiB
    auto* sqlite = new SQLiteDB::TSQLiteTable(&root);
    sqlite->SetDatabase(database);
    sqlite->SetTableName("big");
    table = sqlite;
  }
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
    if (State.range(2) && State.range(1) == 1 && grid->RowHeights(1) <= grid->DefaultRowHeight())
      State.SkipWithError("no row was fitted");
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

// Title sorting on SQLite: the grid over the table, sorted by a click on the name column's
// title (a column without an index). Phase 0 times the clicks: ascending, descending and back
// to the table's order, each painted; phase 1 a hundred page downs in the sorted order, each
// painted, and Last.
void BM_TitleSort(benchmark::State& State) {
  std::int64_t rows = State.range(0);
  bool paging = State.range(1) == 1;
  Classes::TComponent root(nullptr);
  auto* form = new Forms::TForm(&root);
  form->SetBounds(0, 0, 640, 480);
  auto* grid = new TBenchGrid(form);
  grid->SetParent(form);
  grid->SetBounds(0, 0, 640, 480);
  grid->SetExtraOptions({DBGrids::dgxTitleSort});
  auto* database = new SQLiteDB::TSQLiteDatabase(&root);
  database->SetFileName(DataFolder + "/rows-" + std::to_string(rows) + ".db");
  database->SetReadOnly(true);
  database->Open();
  database->ExecSQL("PRAGMA cache_size = -2000");
  auto* table = new SQLiteDB::TSQLiteTable(&root);
  table->SetDatabase(database);
  table->SetTableName("big");
  auto* source = new DB::TDataSource(&root);
  source->SetDataSet(table);
  grid->SetDataSource(source);
  form->Show();
  table->Open();
  QWidget* surface = grid->QtSide().Surface();
  // The default columns are made again when the dataset opens again: found each time.
  auto name = [&]() -> DBGrids::TColumn* {
    for (int i = 0; i < grid->Columns()->Count(); ++i)
      if (grid->Columns()->Items(i)->FieldName() == "name") return grid->Columns()->Items(i);
    return nullptr;
  };
  if (!name()) {
    State.SkipWithError("no name column");
    return;
  }
  if (paging) grid->SortByColumn(name());
  for (auto _ : State) {
    if (paging) {
      table->First();
      for (int i = 0; i < 100; ++i) {
        grid->Press(Windows::VK_NEXT);
        benchmark::DoNotOptimize(surface->grab());
      }
      grid->Press(Windows::VK_END, Controls::TShiftState{Controls::ssCtrl});
      benchmark::DoNotOptimize(surface->grab());
    } else {
      for (int click = 0; click < 3; ++click) {
        grid->SortByColumn(name());
        benchmark::DoNotOptimize(surface->grab());
      }
      if (!table->SortFields().empty()) State.SkipWithError("three clicks did not end unsorted");
    }
  }
  grid->SetDataSource(nullptr);
}

}  // namespace

BENCHMARK(BM_TitleSort)
    ->ArgsProduct({{BenchSizes::SmallRows, BenchSizes::LargeRows()}, {0, 1}})
    ->ArgNames({"rows", "phase"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Browse)
    ->ArgsProduct({{BenchSizes::SmallRows, BenchSizes::LargeRows()}, {1, 3}, {0, 1}})
    ->ArgNames({"rows", "lines", "fit"})
    ->Unit(benchmark::kMillisecond);
// SQLite's file beside Qt's driver for it: bench/grid.sh runs these without --pg.
BENCHMARK(BM_Pages)->ArgsProduct({{BenchSizes::SmallRows, BenchSizes::LargeRows()}, {0, 1}})->ArgNames({"rows", "kind"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtPages)->ArgsProduct({{BenchSizes::SmallRows, BenchSizes::LargeRows()}, {0, 1}})->ArgNames({"rows", "kind"})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  bool make = false;
  for (int i = 1; i < argc;) {
    int taken = 0;
    if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc) {
      DataFolder = argv[i + 1];
      taken = 2;
    } else if (std::strcmp(argv[i], "--pg") == 0) {
      Postgres = true;
      taken = 1;
    } else if (std::strcmp(argv[i], "--make") == 0) {
      make = true;
      taken = 1;
    }
    if (!taken) {
      ++i;
      continue;
    }
    for (int j = i; j + taken <= argc; ++j) argv[j] = argv[j + taken];
    argc -= taken;
  }
  static constexpr System::TPackageInfoProc Requires[] = {&Vcldb40::PackageInfo};
  static constexpr System::TUnitSection Units[] = {{"VerrGrid", &VerrGrid::Initialization}};
  static constexpr System::TPackageInfoTable Info{"bench_grid", Requires, Units};
  System::TInitialization units(Info);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setStyle("Fusion");
  Forms::Application.Get();
  if (Postgres && !Env("VERR_PG_UNAVAILABLE").empty()) {
    std::cerr << "bench_grid: no PostgreSQL server: " << Env("VERR_PG_UNAVAILABLE") << '\n';
    return 1;
  }
  if (Postgres && make) MakePg();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Forms::DoneApplication();
  return 0;
}
