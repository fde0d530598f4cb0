// Feeds a query's SQL and KeyFields, as a form file gives them (KeyFields on the first line,
// the SQL after it), to a SQLite query over a small database in memory, opened as every
// connection is, defensively. The query is browsed, then edited, posted, deleted and
// appended to where it can be. Must hold: nothing crashes; reading writes nothing; a post or
// a delete reaches one record at most.
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "DB.h"
#include "SQLiteDB.h"
#include "SQLiteDBNative.h"

namespace {

const char* const Schema = R"(
CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, grp INT, data BLOB);
INSERT INTO t VALUES (1, 'one', 1, x'01'), (2, 'two', 1, NULL), (3, 'three', 2, x''), (4, NULL, 2, x'ff00'),
  (5, 'five', 3, NULL), (6, 'six', 3, x'41');
CREATE TABLE u (code TEXT PRIMARY KEY, v);
INSERT INTO u VALUES (NULL, 1), ('b', 2), (NULL, 3), ('a', 'x');
CREATE TABLE w (a TEXT, b INT, v, PRIMARY KEY (a, b)) WITHOUT ROWID;
INSERT INTO w VALUES ('x', 1, 1.5), ('x', 2, NULL), ('y', 1, 'y1');
CREATE TABLE loose (v);
INSERT INTO loose VALUES (1), (1), (2);
CREATE VIRTUAL TABLE docs USING fts3(body);
INSERT INTO docs VALUES ('alpha beta'), ('gamma');
CREATE TABLE changes (what TEXT);
CREATE TRIGGER t_changed AFTER UPDATE ON t BEGIN INSERT INTO changes VALUES ('t ' || new.id); END;
CREATE VIEW tv AS SELECT id, name, grp FROM t;
)";

// Every row of the tables a write may reach, by table, as the engine quotes them.
std::map<std::string, std::vector<std::string>> Rows(sqlite3* Db) {
  std::map<std::string, std::vector<std::string>> rows;
  for (const char* table : {"t", "u", "w", "loose", "docs"}) {
    std::string sql = std::string("SELECT * FROM ") + table;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(Db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) std::abort();
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const unsigned char* text = sqlite3_column_text(st, i);
        row += sqlite3_column_type(st, i) == SQLITE_NULL ? std::string("NULL")
                                                         : "'" + std::string(reinterpret_cast<const char*>(text),
                                                                             static_cast<std::size_t>(sqlite3_column_bytes(st, i))) + "'";
        row += '|';
      }
      rows[table].push_back(std::move(row));
    }
    sqlite3_finalize(st);
    std::sort(rows[table].begin(), rows[table].end());
  }
  return rows;
}

// The records a write changed: in any table, those gone or come, whichever are more.
std::size_t Changed(const std::map<std::string, std::vector<std::string>>& Before,
                    const std::map<std::string, std::vector<std::string>>& After) {
  std::size_t changed = 0;
  for (const auto& [table, before] : Before) {
    const std::vector<std::string>& after = After.at(table);
    std::vector<std::string> gone, come;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(gone));
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(come));
    changed += std::max(gone.size(), come.size());
  }
  return changed;
}

void SetSomething(DB::TDataSet& Query, int Round) {
  for (int i = 0; i < Query.FieldCount(); ++i) {
    DB::TField* field = Query.Fields(i);
    if (!field->CanModify()) continue;
    switch (field->DataType()) {
      case DB::ftInteger:
      case DB::ftLargeint: field->SetAsInteger(70 + Round); break;
      case DB::ftFloat: field->SetAsFloat(1.5 + Round); break;
      case DB::ftBoolean: field->SetAsBoolean(Round % 2 == 0); break;
      case DB::ftDateTime: field->SetAsDateTime(45000 + Round); break;
      default: field->SetAsString(std::string("v") + std::to_string(Round)); break;
    }
    return;
  }
}

// A write that must reach at most one record; its failure is no finding.
template <class F>
void Write(sqlite3* Db, DB::TDataSet& Query, F Proc) {
  auto before = Rows(Db);
  try {
    Proc();
  } catch (const SysUtils::Exception&) {
    Query.Cancel();
  }
  if (Changed(before, Rows(Db)) > 1) std::abort();
}

struct TRegistered {
  TRegistered() {
    DB::Initialization();
    SQLiteDB::Initialization();
  }
} registered;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::string input(reinterpret_cast<const char*>(Data), Size);
  std::size_t line = input.find('\n');
  std::string keyFields = line == std::string::npos ? std::string() : input.substr(0, line);
  std::string sql = line == std::string::npos ? input : input.substr(line + 1);

  Classes::TComponent root(nullptr);
  auto* database = new SQLiteDB::TSQLiteDatabase(&root);  // owned by root
  database->SetFileName(":memory:");
  database->Open();
  sqlite3* db = SQLiteDB::NativeHandle(*database);
  // A query may ask for much: a value or a statement of a size the test machine can hold.
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1 << 20);
  sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 1 << 16);
  database->ExecSQL(Schema);
  auto* query = new SQLiteDB::TSQLiteQuery(&root);
  query->SetDatabase(database);
  query->SetStatementTimeout(100);
  try {
    query->SetSQL(sql);
    query->SetKeyFields(keyFields);
    for (int i = 0; i < query->Params().Count(); ++i) query->Params()[i].SetAsInteger(i + 1);
  } catch (const SysUtils::Exception&) {
    return 0;
  }
  auto before = Rows(db);
  try {
    query->Open();
    query->MoveBy(3);
    query->Last();
    query->Prior();
    query->First();
  } catch (const SysUtils::Exception&) {
  }
  // Reading writes nothing.
  if (Changed(before, Rows(db)) != 0) std::abort();
  if (!query->Active() || !query->CanModify()) return 0;
  for (int round = 0; round < 2; ++round) {
    Write(db, *query, [&] {
      query->Edit();
      SetSomething(*query, round);
      query->Post();
    });
    Write(db, *query, [&] { query->Next(); });
  }
  Write(db, *query, [&] { query->Delete(); });
  Write(db, *query, [&] {
    query->Append();
    SetSomething(*query, 9);
    query->Post();
  });
  return 0;
}
