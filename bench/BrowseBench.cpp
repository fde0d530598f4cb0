// What reading through the data layer costs against the floor, on the databases of
// bench_dataset (the table big): a Next() loop against a plain sqlite3_step loop over the
// same rows, and a query sorted by a column without an index and a view (no key) browsed at
// 10^3 and 10^6 rows (10^7 with VERR_BENCH_HUGE): Open, a page down near the start, Last, a
// page up near the end. A browse should cost the same at every size.
//   bench_browse --make DIR                    adds the view to DIR's databases
//   bench_browse --data DIR [benchmark flags]  times the operations
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "BenchSizes.h"
#include "DB.h"
#include "SQLiteDB.h"

namespace {

std::string DataFolder = ".";
constexpr int PageRows = 15;
// The rows a loop reads: enough to weigh more than the Open before them.
constexpr std::int64_t LoopRows = 100000;

std::string FileFor(std::int64_t Rows) { return DataFolder + "/rows-" + std::to_string(Rows) + ".db"; }

std::vector<std::int64_t> Sizes() {
  std::vector<std::int64_t> sizes{BenchSizes::SmallRows, BenchSizes::LargeRows()};
  if (std::getenv("VERR_BENCH_HUGE")) sizes.push_back(10000000);
  return sizes;
}

class TPageLink : public DB::TDataLink {};

struct TSetup {
  Classes::TComponent Root{nullptr};
  SQLiteDB::TSQLiteDatabase* Database = new SQLiteDB::TSQLiteDatabase(&Root);
  std::unique_ptr<SQLiteDB::TSQLiteDataSet> DataSet;
  DB::TDataSource* Source = new DB::TDataSource(&Root);
  TPageLink Page;

  // Kind: 0 the table, 1 the query sorted by name without keys, 2 the view.
  TSetup(std::int64_t Rows, std::int64_t Kind, int BufferRows) {
    Database->SetFileName(FileFor(Rows));
    Database->SetReadOnly(true);
    Database->Open();
    Database->ExecSQL("PRAGMA cache_size = -2000");
    if (Kind == 1) {
      auto q = std::make_unique<SQLiteDB::TSQLiteQuery>(nullptr);
      q->SetSQL("SELECT id, code, name, score, born FROM big ORDER BY name");
      DataSet = std::move(q);
    } else {
      auto t = std::make_unique<SQLiteDB::TSQLiteTable>(nullptr);
      t->SetTableName(Kind == 0 ? "big" : "big_view");
      DataSet = std::move(t);
    }
    DataSet->SetDatabase(Database);
    Source->SetDataSet(DataSet.get());
    Page.SetBufferCount(BufferRows);
    Page.SetDataSource(Source);
  }
  ~TSetup() { Page.SetDataSource(nullptr); }
};

void Count(benchmark::State& State, const DBEngine::TCustomSQLDataSet& D, std::int64_t Statements) {
  State.counters["statements"] = static_cast<double>(D.StatementsRun() - Statements) / static_cast<double>(State.iterations());
}

// The README's loop, reading every field of every row as text.
void BM_NextLoop(benchmark::State& State) {
  TSetup s(State.range(0), 0, 1);
  std::int64_t read = 0;
  for (auto _ : State) {
    s.DataSet->Open();
    for (std::int64_t i = 0; i < LoopRows && !s.DataSet->Eof(); ++i, s.DataSet->Next())
      for (int f = 0; f < s.DataSet->FieldCount(); ++f) benchmark::DoNotOptimize(s.DataSet->Fields(f)->AsString());
    read += LoopRows;
    s.DataSet->Close();
  }
  benchmark::DoNotOptimize(read);
  State.counters["statements"] = 0;  // every run has the same counters, for the CSV report
}

// The floor: one statement stepped over the same rows, every column read as text.
void BM_StepLoop(benchmark::State& State) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(FileFor(State.range(0)).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_exec(db, "PRAGMA cache_size = -2000", nullptr, nullptr, nullptr);
  std::int64_t read = 0;
  for (auto _ : State) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM big", -1, &statement, nullptr);
    int columns = sqlite3_column_count(statement);
    for (std::int64_t i = 0; i < LoopRows && sqlite3_step(statement) == SQLITE_ROW; ++i)
      for (int c = 0; c < columns; ++c) {
        const unsigned char* text = sqlite3_column_text(statement, c);
        benchmark::DoNotOptimize(std::string(text ? reinterpret_cast<const char*>(text) : "",
                                             static_cast<std::size_t>(sqlite3_column_bytes(statement, c))));
      }
    sqlite3_finalize(statement);
    read += LoopRows;
  }
  sqlite3_close(db);
  benchmark::DoNotOptimize(read);
  State.counters["statements"] = 0;  // every run has the same counters, for the CSV report
}

void BM_Open(benchmark::State& State) {
  TSetup s(State.range(0), State.range(1), PageRows);
  std::int64_t statements = 0;
  for (auto _ : State) {
    s.DataSet->Open();
    statements += s.DataSet->StatementsRun();
    s.DataSet->Close();
  }
  State.counters["statements"] = static_cast<double>(statements) / static_cast<double>(State.iterations());
}

// A page down and back near the start: the grid's PgDn and PgUp.
void BM_PageNearStart(benchmark::State& State) {
  TSetup s(State.range(0), State.range(1), PageRows);
  s.DataSet->Open();
  s.DataSet->MoveBy(100);
  std::int64_t statements = s.DataSet->StatementsRun();
  for (auto _ : State) {
    s.DataSet->MoveBy(PageRows);
    s.DataSet->MoveBy(-PageRows);
  }
  Count(State, *s.DataSet, statements);
}

// A view is stored at its first far move (timed as FirstLast); the moves after it are timed here.
void BM_Last(benchmark::State& State) {
  TSetup s(State.range(0), State.range(1), PageRows);
  s.DataSet->Open();
  s.DataSet->Last();
  std::int64_t statements = s.DataSet->StatementsRun();
  for (auto _ : State) {
    s.DataSet->First();
    s.DataSet->Last();
  }
  Count(State, *s.DataSet, statements);
}

// Open and the first Last: a view is stored then.
void BM_FirstLast(benchmark::State& State) {
  TSetup s(State.range(0), State.range(1), PageRows);
  for (auto _ : State) {
    s.DataSet->Open();
    s.DataSet->Last();
    s.DataSet->Close();
  }
  State.counters["statements"] = 0;
}

// A page up and back down near the end.
void BM_PageNearEnd(benchmark::State& State) {
  TSetup s(State.range(0), State.range(1), PageRows);
  s.DataSet->Open();
  s.DataSet->Last();
  s.DataSet->MoveBy(-100);
  std::int64_t statements = s.DataSet->StatementsRun();
  for (auto _ : State) {
    s.DataSet->MoveBy(-PageRows);
    s.DataSet->MoveBy(PageRows);
  }
  Count(State, *s.DataSet, statements);
}

void Loops(benchmark::internal::Benchmark* B) {
  B->Arg(BenchSizes::LargeRows())->ArgName("rows")->Unit(benchmark::kMillisecond);
}

void Browses(benchmark::internal::Benchmark* B) {
  for (int kind : {1, 2})
    for (std::int64_t rows : Sizes()) B->Args({rows, kind});
  B->ArgNames({"rows", "kind"})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_NextLoop)->Apply(Loops);
BENCHMARK(BM_StepLoop)->Apply(Loops);
BENCHMARK(BM_Open)->Apply(Browses);
BENCHMARK(BM_PageNearStart)->Apply(Browses);
BENCHMARK(BM_Last)->Apply(Browses);
BENCHMARK(BM_FirstLast)->Apply(Browses);
BENCHMARK(BM_PageNearEnd)->Apply(Browses);

}  // namespace

int main(int argc, char** argv) {
  DB::Initialization();
  SQLiteDB::Initialization();
  std::vector<char*> rest{argv[0]};
  try {
    for (int i = 1; i < argc; ++i) {
      std::string arg = argv[i];
      if (arg == "--make" && i + 1 < argc) {
        DataFolder = argv[++i];
        for (std::int64_t rows : Sizes()) {
          SQLiteDB::TSQLiteDatabase database(nullptr);
          database.SetFileName(FileFor(rows));
          database.ExecSQL("CREATE VIEW IF NOT EXISTS big_view AS SELECT id, code, name, score, born FROM big");
        }
        return 0;
      }
      if (arg == "--data" && i + 1 < argc) {
        DataFolder = argv[++i];
        continue;
      }
      rest.push_back(argv[i]);
    }
  } catch (const std::exception& e) {
    std::cerr << "bench_browse: " << e.what() << '\n';
    return 1;
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
