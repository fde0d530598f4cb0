// The cost of moving through a SQLite table, and through queries ordered by a unique
// indexed key, at 10^3 and 10^6 rows: each operation should cost the same at both sizes.
//   bench_dataset --make DIR                      makes DIR/rows-1000.db and DIR/rows-1000000.db
//                                                 (VERR_BENCH_ROWS: another size than 10^6)
//   bench_dataset --data DIR [benchmark flags]    times the operations
//   bench_dataset --heap FILE                     runs them and reports the heap
//   bench_dataset --data DIR --repeat OP ROWS KIND COUNT   one operation COUNT times, for timing
//                                                 whole processes against each other
//   bench_dataset --blob FILE MIB read|write      one record with a blob of MIB MiB made in FILE,
//                                                 then read, or written anew, for the peak size
#include <benchmark/benchmark.h>
#include <malloc.h>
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

std::string FileFor(std::int64_t Rows) { return DataFolder + "/rows-" + std::to_string(Rows) + ".db"; }

void Make(const std::string& Folder, std::int64_t Rows) {
  std::string file = Folder + "/rows-" + std::to_string(Rows) + ".db";
  SQLiteDB::TSQLiteDatabase database(nullptr);
  database.SetFileName(file);
  database.SetCreateIfMissing(true);
  // Two unique keys: code follows the order the rows were written in, as a customer number
  // does; scattered visits them all over the file (7919 is prime to both sizes).
  database.ExecSQL("CREATE TABLE IF NOT EXISTS big (id INTEGER PRIMARY KEY, code TEXT NOT NULL UNIQUE, "
                   "scattered TEXT NOT NULL UNIQUE, name VARCHAR(40), score REAL, born DATE, notes MEMO TEXT)");
  database.ExecSQL("DELETE FROM big");
  database.ExecSQL(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
      "INSERT INTO big SELECT i, printf('C%09d', i), printf('S%09d', (i * 7919) % ?1), 'Name ' || i, i * 0.25, "
      "date('2000-01-01', '+' || (i % 9000) || ' days'), 'A note about record ' || i FROM n",
      {DBEngine::TSQLValue::Int(Rows)});
}

std::unique_ptr<SQLiteDB::TSQLiteDataSet> Make(std::int64_t Kind) {
  if (Kind == 0) {
    auto t = std::make_unique<SQLiteDB::TSQLiteTable>(nullptr);
    t->SetTableName("big");
    return t;
  }
  auto q = std::make_unique<SQLiteDB::TSQLiteQuery>(nullptr);
  std::string key = Kind == 1 ? "code" : "scattered";
  q->SetSQL("SELECT id, code, scattered, name, score, born, notes FROM big ORDER BY " + key);
  q->SetKeyFields(key);
  return q;
}

// A grid's hold on the dataset: a page of rows.
class TPageLink : public DB::TDataLink {};

struct TSetup {
  Classes::TComponent Root{nullptr};
  SQLiteDB::TSQLiteDatabase* Database = new SQLiteDB::TSQLiteDatabase(&Root);
  std::unique_ptr<SQLiteDB::TSQLiteDataSet> DataSet;
  DB::TDataSource* Source = new DB::TDataSource(&Root);
  TPageLink Page;

  // Kind: 0 the table, 1 a query ordered by code, 2 one ordered by scattered.
  TSetup(std::int64_t Rows, std::int64_t Kind, int BufferRows) {
    Database->SetFileName(FileFor(Rows));
    Database->SetReadOnly(true);
    Database->Open();
    Database->ExecSQL("PRAGMA cache_size = -2000");  // the page cache fixed at 2000 KiB
    DataSet = Make(Kind);
    DataSet->SetDatabase(Database);
    Source->SetDataSet(DataSet.get());
    Page.SetBufferCount(BufferRows);
    Page.SetDataSource(Source);
  }
  ~TSetup() { Page.SetDataSource(nullptr); }
};

// Reports what one iteration asked of the engine.
void Count(benchmark::State& State, const DBEngine::TCustomSQLDataSet& D, std::int64_t Statements, std::int64_t Rows) {
  State.counters["statements"] = static_cast<double>(D.StatementsRun() - Statements) / static_cast<double>(State.iterations());
  State.counters["rows"] = static_cast<double>(D.RowsFetched() - Rows) / static_cast<double>(State.iterations());
}

void BM_Open(benchmark::State& State) {
  TSetup s(State.range(0), State.range(1), 1);
  std::int64_t statements = 0, rows = 0;
  for (auto _ : State) {
    s.DataSet->Open();
    statements += s.DataSet->StatementsRun();
    rows += s.DataSet->RowsFetched();
    s.DataSet->Close();
  }
  State.counters["statements"] = static_cast<double>(statements) / static_cast<double>(State.iterations());
  State.counters["rows"] = static_cast<double>(rows) / static_cast<double>(State.iterations());
}

template <class Op>
void Run(benchmark::State& State, int BufferRows, Op Operation) {
  TSetup s(State.range(0), State.range(1), BufferRows);
  s.DataSet->Open();
  s.DataSet->MoveBy(100);
  std::int64_t statements = s.DataSet->StatementsRun(), rows = s.DataSet->RowsFetched();
  for (auto _ : State) Operation(*s.DataSet);
  Count(State, *s.DataSet, statements, rows);
}

void BM_First(benchmark::State& State) { Run(State, PageRows, [](DB::TDataSet& d) { d.First(); }); }
void BM_Last(benchmark::State& State) { Run(State, PageRows, [](DB::TDataSet& d) { d.Last(); }); }

// A record view's window of one record, thirty records on and back.
void BM_MoveBy30(benchmark::State& State) {
  Run(State, 1, [](DB::TDataSet& d) {
    d.MoveBy(30);
    d.MoveBy(-30);
  });
}

// A grid's page down fifty times and up fifty times from the first record.
void BM_Pages100(benchmark::State& State) {
  Run(State, PageRows, [](DB::TDataSet& d) {
    d.First();
    for (int i = 0; i < 50; ++i) d.MoveBy(PageRows);
    for (int i = 0; i < 50; ++i) d.MoveBy(-PageRows);
  });
}

void Sizes(benchmark::internal::Benchmark* B) {
  for (int kind : {0, 1, 2})
    for (std::int64_t rows : {BenchSizes::SmallRows, BenchSizes::LargeRows()}) B->Args({rows, kind});
  B->ArgNames({"rows", "kind"});
}

BENCHMARK(BM_Open)->Apply(Sizes);
BENCHMARK(BM_First)->Apply(Sizes);
BENCHMARK(BM_Last)->Apply(Sizes);
BENCHMARK(BM_MoveBy30)->Apply(Sizes);
BENCHMARK(BM_Pages100)->Apply(Sizes);

// The operations three times on the table and on each query, with the heap in use after each:
// the largest is reported without SQLite's own memory, which is reported apart.
int Heap(const std::string& File) {
  std::size_t largest = 0;
  auto sample = [&] {
    std::size_t heap = mallinfo2().uordblks;
    std::size_t engine = static_cast<std::size_t>(sqlite3_memory_used());
    largest = std::max(largest, heap > engine ? heap - engine : 0);
  };
  std::int64_t rows = 0;
  {
    Classes::TComponent root(nullptr);
    SQLiteDB::TSQLiteDatabase database(&root);
    database.SetFileName(File);
    database.SetReadOnly(true);
    database.Open();
    database.ExecSQL("PRAGMA cache_size = -2000");
    for (int kind : {0, 1, 2}) {
      std::unique_ptr<SQLiteDB::TSQLiteDataSet> d = Make(kind);
      d->SetDatabase(&database);
      DB::TDataSource source(nullptr);
      source.SetDataSet(d.get());
      TPageLink page;
      page.SetBufferCount(PageRows);
      page.SetDataSource(&source);
      d->Open();
      sample();
      for (int round = 0; round < 3; ++round) {
        d->Last();
        sample();
        d->First();
        d->MoveBy(30);
        d->MoveBy(-30);
        for (int i = 0; i < 50; ++i) d->MoveBy(PageRows);
        for (int i = 0; i < 50; ++i) d->MoveBy(-PageRows);
        sample();
      }
      rows += d->RowsFetched();
      page.SetDataSource(nullptr);
    }
  }
  std::cout << "heap without SQLite, largest: " << largest / 1024 << " KiB; SQLite's own, largest: "
            << sqlite3_memory_highwater(0) / 1024 << " KiB; rows fetched: " << rows << '\n';
  return 0;
}

int Repeat(const std::string& Operation, std::int64_t Rows, std::int64_t Kind, int Count) {
  TSetup s(Rows, Kind, Operation == "MoveBy30" ? 1 : PageRows);
  s.DataSet->Open();
  s.DataSet->MoveBy(100);
  for (int i = 0; i < Count; ++i) {
    if (Operation == "Open") {
      s.DataSet->Close();
      s.DataSet->Open();
    } else if (Operation == "First") {
      s.DataSet->First();
    } else if (Operation == "Last") {
      s.DataSet->Last();
    } else if (Operation == "MoveBy30") {
      s.DataSet->MoveBy(30);
      s.DataSet->MoveBy(-30);
    } else if (Operation == "Pages100") {
      s.DataSet->First();
      for (int p = 0; p < 50; ++p) s.DataSet->MoveBy(PageRows);
      for (int p = 0; p < 50; ++p) s.DataSet->MoveBy(-PageRows);
    } else {
      std::cerr << "bench_dataset: unknown operation " << Operation << '\n';
      return 2;
    }
  }
  return 0;
}

// A record with a large blob read, or written with a new one: what the process holds at
// its peak beside the blob's size tells how many copies the layer made.
int Blob(const std::string& File, std::int64_t MiB, const std::string& Operation) {
  std::int64_t size = MiB << 20;
  {
    SQLiteDB::TSQLiteDatabase maker(nullptr);
    maker.SetFileName(File);
    maker.SetCreateIfMissing(true);
    maker.ExecSQL("DROP TABLE IF EXISTS blobs; CREATE TABLE blobs (id INTEGER PRIMARY KEY, data BLOB)");
    maker.ExecSQL("INSERT INTO blobs VALUES (1, zeroblob(?1))", {DBEngine::TSQLValue::Int(Operation == "read" ? size : 1)});
  }
  Classes::TComponent root(nullptr);
  auto* database = new SQLiteDB::TSQLiteDatabase(&root);
  database->SetFileName(File);
  auto* table = new SQLiteDB::TSQLiteTable(&root);
  table->SetDatabase(database);
  table->SetTableName("blobs");
  table->Open();
  if (Operation == "read") {
    std::cout << "read " << table->FieldByName("data")->Value().index() << ' '
              << std::get<std::string>(table->FieldByName("data")->Value()).size() << " bytes\n";
    return 0;
  }
  table->Edit();
  {
    std::string bytes(static_cast<std::size_t>(size), 'x');
    table->FieldByName("data")->SetValue(std::move(bytes));
  }
  table->Post();
  std::cout << "wrote " << std::get<std::string>(table->FieldByName("data")->Value()).size() << " bytes\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  DB::Initialization();
  SQLiteDB::Initialization();
  std::vector<char*> rest{argv[0]};
  try {
    for (int i = 1; i < argc; ++i) {
      std::string arg = argv[i];
      if (arg == "--make" && i + 1 < argc) {
        std::string folder = argv[++i];
        Make(folder, BenchSizes::SmallRows);
        Make(folder, BenchSizes::LargeRows());
        return 0;
      }
      if (arg == "--heap" && i + 1 < argc) return Heap(argv[++i]);
      if (arg == "--blob" && i + 3 < argc) return Blob(argv[i + 1], std::stoll(argv[i + 2]), argv[i + 3]);
      if (arg == "--repeat" && i + 4 < argc)
        return Repeat(argv[i + 1], std::stoll(argv[i + 2]), std::stoll(argv[i + 3]), std::stoi(argv[i + 4]));
      if (arg == "--data" && i + 1 < argc) {
        DataFolder = argv[++i];
        continue;
      }
      rest.push_back(argv[i]);
    }
  } catch (const std::exception& e) {
    std::cerr << "bench_dataset: " << e.what() << '\n';
    return 1;
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
