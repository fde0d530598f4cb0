// The SQL engines behind the same datasets, as the tests meet them: a fresh database for
// each test, the engine's components, SQL run by another program, and each engine's own
// spelling of types and messages. PostgreSQL is there when tests/db/pg-server.sh runs the
// tests beside a server of their own.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Classes.h"
#include "DBEngine.h"

namespace Engines {

enum TKind { SQLite, PostgreSQL };

std::string KindName(TKind Kind);

// The message of the database error that Proc raises, or "(no error)".
std::string MessageOf(const std::function<void()>& Proc);

// A SQLite file written and read with the engine's own API: statements (several, separated
// by ";"), and a query whose values come back joined by "|", "NULL" for a null.
void SQLiteExec(const std::string& FileName, const std::string& SQL);
std::string SQLiteQuery(const std::string& FileName, const std::string& SQL);

// Why the PostgreSQL tests cannot run here; empty when a server is there.
std::string PostgreSQLUnavailable();

// A lock that another program holds on rows until it is destroyed.
class THeldLock {
public:
  virtual ~THeldLock() = default;
};

// One test's database.
class TTestDatabase {
public:
  explicit TTestDatabase(TKind AKind);
  ~TTestDatabase();
  TTestDatabase(const TTestDatabase&) = delete;
  TTestDatabase& operator=(const TTestDatabase&) = delete;

  TKind Kind() const { return FKind; }
  // The engine's text of the two given: its DDL, its words.
  const char* Pick(const char* ForSQLite, const char* ForPostgreSQL) const {
    return FKind == SQLite ? ForSQLite : ForPostgreSQL;
  }

  // The component that connects to this database, and datasets that read through it, all
  // owned by Root.
  Classes::TComponent* NewDatabase(Classes::TComponent& Root);
  DBEngine::TCustomSQLDataSet* NewTable(Classes::TComponent& Root, Classes::TComponent* Database,
                                        const std::string& TableName);
  struct TQuery {
    DBEngine::TCustomSQLDataSet* DataSet;
    std::function<void(const std::string&)> SetSQL;
    std::function<void(const std::string&)> SetKeyFields;
    std::function<DBEngine::TParams&()> Params;
  };
  TQuery NewQuery(Classes::TComponent& Root, Classes::TComponent* Database);
  void SetLockTimeout(Classes::TComponent* Database, int Milliseconds);

  // Another program's connection: statements (several, separated by ";"), and a query whose
  // values come back joined by "|", "NULL" for a null.
  void Exec(const std::string& SQL);
  std::string Query(const std::string& SQL);
  // Another program takes the write lock on the row of Table whose Where holds (SQLite:
  // the whole file) and keeps it while the object lives.
  std::unique_ptr<THeldLock> LockRows(const std::string& Table, const std::string& Where);

  // The file (SQLite), or the database's name (PostgreSQL).
  const std::string& Location() const { return FLocation; }

private:
  TKind FKind;
  std::string FLocation;
  struct TServer;
  std::unique_ptr<TServer> FServer;
};

}  // namespace Engines
