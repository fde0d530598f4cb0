// SQLite 3 as the platform's embedded database: a database file and the datasets that read
// its tables and queries. The file is a file name, never a URI; extensions are never
// loaded. Knows nothing of Qt or windows.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "DB.h"
#include "DBEngine.h"

struct sqlite3;

namespace SQLiteDB {

// A database file, opened read-write (or read-only) when a dataset needs it or Connected
// is set. Another process's lock is waited for up to BusyTimeout milliseconds. The
// connection is opened defensively, so that neither a statement (a form's query) nor the
// file's own schema can write the engine's memory or the file's structure: no statement may
// call fts3_tokenizer(), whose two-argument form replaces a function pointer.
class TSQLiteDatabase : public DBEngine::TSQLDatabase<TSQLiteDatabase> {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  explicit TSQLiteDatabase(Classes::TComponent* AOwner);
  ~TSQLiteDatabase() override;

  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  // A missing file is an error unless this is set; then an empty database is made.
  bool CreateIfMissing() const { return FCreateIfMissing; }
  void SetCreateIfMissing(bool Value) { FCreateIfMissing = Value; }
  std::int32_t BusyTimeout() const { return FBusyTimeout; }
  void SetBusyTimeout(std::int32_t Value);
  // Whether the functions and virtual tables that the file's own views and triggers call
  // are run as they are (the engine's default). A program that opens files from strangers
  // may turn it off; then a view calling json_extract(), or a trigger that keeps a
  // full-text index, fails with "unsafe use of ...". Not stored in form files; setting it
  // closes the database.
  bool TrustedSchema() const { return FTrustedSchema; }
  void SetTrustedSchema(bool Value);

  bool Connected() const { return FHandle != nullptr; }
  // Raises for a missing file, one that is no database, or one that is damaged at its start.
  void Open();
  // Closes the datasets that read it first.
  void Close();

  // Runs statements that return no rows (SQL in the code page); Params go to "?1", "?2", ...
  // or to the names in order, of a single statement. Interrupt stops them.
  void ExecSQL(std::string_view SQL, std::initializer_list<DBEngine::TSQLValue> Params = {});
  // The engine's own connection: SQLiteDBNative.h.
  friend sqlite3* NativeHandle(const TSQLiteDatabase& Database);

  // The engine's face, for the datasets (SQL and names in UTF-8).
  std::unique_ptr<DBEngine::TSQLStatement> Prepare(std::string_view SQL) override;
  std::unique_ptr<DBEngine::TSQLStatement> PrepareAgain(std::string_view SQL) override;
  std::string Placeholder(int Index) const override { return "?" + std::to_string(Index + 1); }
  std::string ReturnedColumn(const std::string& Qualified, std::string_view Name, bool RowId) const override;
  void StartTransaction() override;
  void Commit() override;
  void Rollback() noexcept override;
  bool InTransaction() const override;
  DBEngine::TTableInfo DescribeTable(std::string_view Table) override;
  // In the connection's temporary database, which a read-only file has too.
  bool CanStoreOrder() const override { return true; }
  // By the plan SQLite gives: every step a SEARCH through a primary key.
  bool SeeksOnly(const std::string& SQL) override;
  DB::TFieldDef FieldDefFor(const DBEngine::TColumnInfo& Column, bool RowIdAlias) const override;
  std::string DescribeSource() const override { return FFileName; }

  // The engine's message for the last failure, with the file's name. Stepping: the failure
  // met a statement that had been prepared, so that a name it no longer finds was taken away
  // by a change of the schema since.
  // Statement: the SQL being prepared, so that a fault the engine places in it is raised as
  // DB::ESQLError with its position.
  [[noreturn]] void RaiseError(int Code, bool Stepping = false, std::string_view Statement = {}) const;

protected:
  void EngineInterrupt() noexcept override;

private:
  // Again: a dataset's statement prepared after it opened (see PrepareAgain).
  std::unique_ptr<DBEngine::TSQLStatement> Prepared(std::string_view SQL, bool Again);
  friend class DBEngine::TDatabaseDataSet<TSQLiteDatabase>;
  void CheckConnected();
  static int Progress(void* Self);
  static int Busy(void* Self, int Count);

  std::string FFileName;
  bool FReadOnly = false;
  bool FCreateIfMissing = false;
  std::int32_t FBusyTimeout = 5000;
  bool FTrustedSchema = true;
  sqlite3* FHandle = nullptr;
  std::mutex FHandleLock;  // Interrupt from another thread meets no connection closing
  std::chrono::steady_clock::time_point FBusySince;
};

// What tables and queries share: the database they read.
class TSQLiteDataSet : public DBEngine::TDatabaseDataSet<TSQLiteDatabase> {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TSQLiteDataSet(Classes::TComponent* AOwner);
  ~TSQLiteDataSet() override;
};

// The templates this engine's classes stand on are compiled once, in the library, as the
// classes themselves are.
}  // namespace SQLiteDB
extern template class DBEngine::TSQLDatabase<SQLiteDB::TSQLiteDatabase>;
extern template class DBEngine::TDatabaseDataSet<SQLiteDB::TSQLiteDatabase>;
extern template class DBEngine::TSQLTable<SQLiteDB::TSQLiteDataSet>;
extern template class DBEngine::TSQLQuery<SQLiteDB::TSQLiteDataSet, DBEngine::ParamNamesOf>;
namespace SQLiteDB {

// A table by name; editable when it has a primary key or row numbers (not a view).
class TSQLiteTable : public DBEngine::TSQLTable<TSQLiteDataSet> {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TSQLiteTable(Classes::TComponent* AOwner) : TSQLTable(AOwner) {}
  ~TSQLiteTable() override;
};

// A query with parameters (":name" or "?"), bound when it opens. KeyFields (result column
// names separated by ";") make it page by key, and editable where those columns come
// straight from one table; without them it is read-only and pages by position.
class TSQLiteQuery : public DBEngine::TSQLQuery<TSQLiteDataSet, DBEngine::ParamNamesOf> {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TSQLiteQuery(Classes::TComponent* AOwner) : TSQLQuery(AOwner) {}
  ~TSQLiteQuery() override;
};

void Initialization();

}  // namespace SQLiteDB
