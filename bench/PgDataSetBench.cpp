// The cost of browsing a PostgreSQL table through the dataset at 10^3 and 10^6 rows: Open,
// Last, and 100 page steps of a grid should cost the same at both sizes; and a page down,
// Last and a page up near the end of the same table without a key (aim: at most 2 ms a
// page at 10^6, and the same at both sizes), and of a query sorted by a column without an
// index; those two open at the cost of one pass (or sort) of their rows.
//   bench_pg_dataset --make [benchmark flags]   makes the tables first, then times
//   bench_pg_dataset --repeat OP ROWS COUNT     one operation (open, last, pages) COUNT times,
//                                               for timing whole processes against each other
// The server is the one of tests/db/pg-server.sh (VERR_PG_HOST, VERR_PG_PORT, VERR_PG_USER).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "BenchSizes.h"
#include "DB.h"
#include "PgDB.h"

namespace {

// Serves both as the link's buffer count and as the MoveBy distance, so one step is one full
// buffer: 50 steps cover 1000 rows.
constexpr int PageRows = 20;  // a grid's page

// An unset variable comes back as an empty string, since building a std::string from getenv's null
// would be undefined; main's check for a server relies on this.
std::string Env(const char* Name) {
  const char* value = std::getenv(Name);
  return value ? value : "";
}

std::string TableFor(std::int64_t Rows) { return "rows_" + std::to_string(Rows); }

class TPageLink : public DB::TDataLink {};

// Declaration order matters: Root is built first because the next three members take it as their
// owner, and that ownership is why nothing here deletes them. Page is a plain member outside Root.
struct TSetup {
  Classes::TComponent Root{nullptr};
  PgDB::TPgDatabase* Database = new PgDB::TPgDatabase(&Root);
  PgDB::TPgTable* Table = new PgDB::TPgTable(&Root);
  DB::TDataSource* Source = new DB::TDataSource(&Root);
  TPageLink Page;

  explicit TSetup(std::int64_t Rows) {
    Database->SetHost(Env("VERR_PG_HOST"));
    Database->SetPort(std::atoi(Env("VERR_PG_PORT").c_str()));
    Database->SetUserName(Env("VERR_PG_USER"));
    Database->SetDatabaseName("postgres");
    Table->SetDatabase(Database);
    // Make passes 0 because it needs only the connection, and its tables may not exist yet.
    if (Rows > 0) Table->SetTableName(TableFor(Rows));
    Source->SetDataSet(Table);
    Page.SetBufferCount(PageRows);
    Page.SetDataSource(Source);
  }
  // This body runs before any member is destroyed, so the link lets go of Source while Root and
  // its components still exist.
  ~TSetup() { Page.SetDataSource(nullptr); }
};

void Make() {
  TSetup setup(0);
  for (std::int64_t rows : {BenchSizes::SmallRows, BenchSizes::LargeRows()}) {
    std::string table = TableFor(rows);
    setup.Database->ExecSQL("DROP TABLE IF EXISTS " + table + "; CREATE TABLE " + table +
                            " (id int PRIMARY KEY, code text NOT NULL, name varchar(40), score double precision, "
                            "born date, notes text)");
    setup.Database->ExecSQL("INSERT INTO " + table +
                            " SELECT i, 'C' || lpad(i::text, 9, '0'), 'Name ' || i, i * 0.25, "
                            "date '2000-01-01' + i % 9000, 'A note about record ' || i "
                            "FROM generate_series(1, " + std::to_string(rows) + ") i");
    setup.Database->ExecSQL("VACUUM ANALYZE " + table);
    // The same rows without a key, as a table that was never given one.
    setup.Database->ExecSQL("DROP TABLE IF EXISTS " + table + "_nokey; CREATE TABLE " + table + "_nokey AS SELECT * FROM " + table);
    setup.Database->ExecSQL("VACUUM ANALYZE " + table + "_nokey");
  }
}

// Statements and Rows are the counts read before the loop: 5 before and 25 after 10 iterations
// report 2 per iteration.
void Counters(benchmark::State& State, const PgDB::TPgTable& Table, std::int64_t Statements, std::int64_t Rows) {
  auto iterations = static_cast<double>(State.iterations());
  State.counters["statements"] = static_cast<double>(Table.StatementsRun() - Statements) / iterations;
  State.counters["rows"] = static_cast<double>(Table.RowsFetched() - Rows) / iterations;
}

void BM_Open(benchmark::State& State) {
  TSetup setup(State.range(0));
  // Connecting here keeps that cost out of the first timed Open.
  setup.Database->Open();
  std::int64_t statements = 0, rows = 0;
  for (auto _ : State) {
    setup.Table->Open();
    benchmark::DoNotOptimize(setup.Table->FieldByName("name")->AsString());
    // Adds the full count with no starting value subtracted, so it relies on the table counting
    // afresh from each Open; it is read before Close.
    statements += setup.Table->StatementsRun();
    rows += setup.Table->RowsFetched();
    setup.Table->Close();
  }
  State.counters["statements"] = static_cast<double>(statements) / static_cast<double>(State.iterations());
  State.counters["rows"] = static_cast<double>(rows) / static_cast<double>(State.iterations());
}

void BM_Last(benchmark::State& State) {
  TSetup setup(State.range(0));
  setup.Table->Open();
  // Read after Open, so the statements and rows of opening are not charged to Last.
  std::int64_t statements = setup.Table->StatementsRun(), rows = setup.Table->RowsFetched();
  for (auto _ : State) {
    setup.Table->Last();
    benchmark::DoNotOptimize(setup.Table->FieldByName("id")->AsInteger());
  }
  Counters(State, *setup.Table, statements, rows);
}

// 50 pages down from the first record and 50 back up, as PgDn and PgUp do in a grid.
void BM_PageSteps(benchmark::State& State) {
  TSetup setup(State.range(0));
  setup.Table->Open();
  std::int64_t statements = setup.Table->StatementsRun(), rows = setup.Table->RowsFetched();
  for (auto _ : State) {
    // One iteration is all 100 steps, so time and counters are per round trip, not per page. In
    // the small table only 999 rows follow the first, so the fiftieth step down asks for one more
    // than remains.
    for (int i = 0; i < 50; ++i) setup.Table->MoveBy(PageRows);
    for (int i = 0; i < 50; ++i) setup.Table->MoveBy(-PageRows);
    benchmark::DoNotOptimize(setup.Table->FieldByName("id")->AsInteger());
  }
  Counters(State, *setup.Table, statements, rows);
}

// The table without a key: a page down and back near the start, Last, a page up and back
// near the end.
void BM_KeylessPages(benchmark::State& State) {
  TSetup setup(0);
  setup.Table->SetTableName(TableFor(State.range(0)) + "_nokey");
  setup.Table->Open();
  setup.Table->MoveBy(100);
  std::int64_t statements = setup.Table->StatementsRun(), rows = setup.Table->RowsFetched();
  for (auto _ : State) {
    setup.Table->MoveBy(PageRows);
    setup.Table->MoveBy(-PageRows);
  }
  Counters(State, *setup.Table, statements, rows);
}

void BM_KeylessLast(benchmark::State& State) {
  TSetup setup(0);
  setup.Table->SetTableName(TableFor(State.range(0)) + "_nokey");
  setup.Table->Open();
  std::int64_t statements = setup.Table->StatementsRun(), rows = setup.Table->RowsFetched();
  for (auto _ : State) {
    setup.Table->First();
    setup.Table->Last();
  }
  Counters(State, *setup.Table, statements, rows);
}

void BM_KeylessPagesNearEnd(benchmark::State& State) {
  TSetup setup(0);
  setup.Table->SetTableName(TableFor(State.range(0)) + "_nokey");
  setup.Table->Open();
  setup.Table->Last();
  setup.Table->MoveBy(-100);
  std::int64_t statements = setup.Table->StatementsRun(), rows = setup.Table->RowsFetched();
  for (auto _ : State) {
    setup.Table->MoveBy(-PageRows);
    setup.Table->MoveBy(PageRows);
  }
  Counters(State, *setup.Table, statements, rows);
}

// A query ordered by a column without an index, keyed by id, and the table without a key:
// both kept in a held cursor when they open (one sort, or one pass, and the rows stored on
// the server), then read by position.
struct THeldSetup : TSetup {
  PgDB::TPgQuery* Query = new PgDB::TPgQuery(&Root);
  DB::TDataSet* Held = nullptr;
  THeldSetup(std::int64_t Rows, bool Sorted) : TSetup(0) {
    if (Sorted) {
      Query->SetDatabase(Database);
      Query->SetSQL("SELECT * FROM " + TableFor(Rows) + " ORDER BY name");
      Query->SetKeyFields("id");
      Source->SetDataSet(Query);
      Held = Query;
    } else {
      Table->SetTableName(TableFor(Rows) + "_nokey");
      Held = Table;
    }
  }
};

void HeldOpen(benchmark::State& State, bool Sorted) {
  THeldSetup setup(State.range(0), Sorted);
  setup.Database->Open();
  for (auto _ : State) {
    setup.Held->Open();
    benchmark::DoNotOptimize(setup.Held->FieldByName("name")->AsString());
    setup.Held->Close();
  }
}
void BM_SortedOpen(benchmark::State& State) { HeldOpen(State, true); }
void BM_KeylessOpen(benchmark::State& State) { HeldOpen(State, false); }

void BM_SortedPages(benchmark::State& State) {
  THeldSetup setup(State.range(0), true);
  setup.Query->Open();
  setup.Query->MoveBy(100);
  std::int64_t statements = setup.Query->StatementsRun(), rows = setup.Query->RowsFetched();
  for (auto _ : State) {
    setup.Query->MoveBy(PageRows);
    setup.Query->MoveBy(-PageRows);
  }
  auto iterations = static_cast<double>(State.iterations());
  State.counters["statements"] = static_cast<double>(setup.Query->StatementsRun() - statements) / iterations;
  State.counters["rows"] = static_cast<double>(setup.Query->RowsFetched() - rows) / iterations;
}

void BM_SortedLast(benchmark::State& State) {
  THeldSetup setup(State.range(0), true);
  setup.Query->Open();
  for (auto _ : State) {
    setup.Query->First();
    setup.Query->Last();
  }
}

void BM_SortedPagesNearEnd(benchmark::State& State) {
  THeldSetup setup(State.range(0), true);
  setup.Query->Open();
  setup.Query->Last();
  setup.Query->MoveBy(-100);
  for (auto _ : State) {
    setup.Query->MoveBy(-PageRows);
    setup.Query->MoveBy(PageRows);
  }
}

// One operation many times in one process.
int Repeat(const std::string& Operation, std::int64_t Rows, int Count) {
  TSetup setup(Rows);
  setup.Database->Open();
  // For "open" the loop does the opening itself; the other operations share one open table.
  if (Operation != "open") setup.Table->Open();
  std::int64_t sum = 0;
  for (int i = 0; i < Count; ++i) {
    if (Operation == "open") {
      setup.Table->Open();
      setup.Table->Close();
    } else if (Operation == "last") {
      setup.Table->Last();
    } else if (Operation == "pages") {
      for (int page = 0; page < 50; ++page) setup.Table->MoveBy(PageRows);
      for (int page = 0; page < 50; ++page) setup.Table->MoveBy(-PageRows);
    } else {
      // An unknown name is noticed only in the first pass, so a COUNT of 0 returns success without
      // checking it.
      std::cerr << "bench_pg_dataset: no operation " << Operation << "\n";
      return 2;
    }
    // After "open" the table is closed again and has no current record to read.
    if (setup.Table->Active()) sum += setup.Table->FieldByName("id")->AsInteger();
  }
  benchmark::DoNotOptimize(sum);
  return 0;
}

BENCHMARK(BM_Open)->ArgName("rows")->Arg(BenchSizes::SmallRows)->Arg(BenchSizes::LargeRows())->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Last)->ArgName("rows")->Arg(BenchSizes::SmallRows)->Arg(BenchSizes::LargeRows())->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageSteps)->ArgName("rows")->Arg(BenchSizes::SmallRows)->Arg(BenchSizes::LargeRows())->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeylessPages)->ArgName("rows")->Arg(BenchSizes::SmallRows)->Arg(BenchSizes::LargeRows())->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeylessLast)->ArgName("rows")->Arg(BenchSizes::SmallRows)->Arg(BenchSizes::LargeRows())->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeylessPagesNearEnd)->ArgName("rows")->Arg(BenchSizes::SmallRows)->Arg(BenchSizes::LargeRows())->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeylessOpen)->ArgName("rows")->Arg(BenchSizes::SmallRows)->Arg(BenchSizes::LargeRows())->Unit(benchmark::kMicrosecond)->Iterations(3);
BENCHMARK(BM_SortedOpen)->ArgName("rows")->Arg(BenchSizes::SmallRows)->Arg(BenchSizes::LargeRows())->Unit(benchmark::kMicrosecond)->Iterations(3);
BENCHMARK(BM_SortedPages)->ArgName("rows")->Arg(BenchSizes::SmallRows)->Arg(BenchSizes::LargeRows())->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortedLast)->ArgName("rows")->Arg(BenchSizes::SmallRows)->Arg(BenchSizes::LargeRows())->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortedPagesNearEnd)->ArgName("rows")->Arg(BenchSizes::SmallRows)->Arg(BenchSizes::LargeRows())->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  DB::Initialization();
  PgDB::Initialization();
  if (Env("VERR_PG_HOST").empty()) {
    std::cerr << "bench_pg_dataset: no server; run it through tests/db/pg-server.sh (bench/pg-dataset.sh does)\n";
    return 2;
  }
  // Handled before the benchmark library sees the arguments. With any other number of arguments,
  // --repeat falls through and is rejected below as unrecognized, with exit code 1.
  if (argc == 5 && std::strcmp(argv[1], "--repeat") == 0) return Repeat(argv[2], std::atoll(argv[3]), std::atoi(argv[4]));
  if (argc > 1 && std::strcmp(argv[1], "--make") == 0) {
    Make();
    // Removes --make while keeping the program name in front: {prog, --make, flag} becomes {prog,
    // flag} with argc 2.
    argv[1] = argv[0];
    --argc;
    ++argv;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
