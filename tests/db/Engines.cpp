// The test databases: a file for SQLite, a database of its own on the test server for PostgreSQL.
#include "Engines.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "PgDB.h"
#include "SQLiteDB.h"

namespace Engines {

namespace {

// Gives each test a throwaway database and two separate ways into it: the components under test,
// made by NewDatabase, NewTable and NewQuery, and plain sqlite3 or libpq connections that play
// another program in Exec, Query and LockRows. FKind, fixed at construction, picks the branch in
// these methods, and their static_casts are unchecked, so a Database passed in must come from a
// TTestDatabase of the same kind. PostgreSQL's host, port and user come from the environment, and
// its two sessions in FServer last from constructor to destructor. On the SQLite side, Exec and
// Query open and close the file on each call.
std::string Env(const char* Name) {
  const char* value = std::getenv(Name);
  return value ? value : "";
}

// A libpq connection of the test's own, as another program has one; fails the test on errors.
PGconn* ConnectTo(const std::string& Database) {
  const char* keys[] = {"host", "port", "user", "dbname", nullptr};
  std::string host = Env("VERR_PG_HOST"), port = Env("VERR_PG_PORT"), user = Env("VERR_PG_USER");
  // The pointers reach into host, port and user above, which must live until PQconnectdbParams
  // returns. The final 0 there makes libpq take the database name literally, even one that
  // contains "=".
  const char* values[] = {host.c_str(), port.c_str(), user.c_str(), Database.c_str(), nullptr};
  PGconn* connection = PQconnectdbParams(keys, values, 0);
  if (PQstatus(connection) != CONNECTION_OK) ADD_FAILURE() << PQerrorMessage(connection);
  return connection;
}

// Several statements in one PQexec run as one implicit transaction, and only the last result comes
// back. Rows get no separator of their own: rows (1, NULL) and (2, 'a') read "1|NULL|2|a". A
// failed statement has no tuples, so the text is then empty.
std::string Run(PGconn* Connection, const std::string& SQL) {
  PGresult* result = PQexec(Connection, SQL.c_str());
  std::string text;
  ExecStatusType status = PQresultStatus(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) ADD_FAILURE() << SQL << ": " << PQerrorMessage(Connection);
  for (int row = 0; row < PQntuples(result); ++row)
    for (int column = 0; column < PQnfields(result); ++column) {
      if (!text.empty()) text += "|";
      text += PQgetisnull(result, row, column) ? "NULL" : PQgetvalue(result, row, column);
    }
  PQclear(result);
  return text;
}

// Holds the lock in a forked child, so that it belongs to another process. Two pipes order the
// steps: the child writes to FLocked after BEGIN EXCLUSIVE, which the constructor waits for, and
// the destructor writes to FRelease, which lets the child roll back and exit.
class TSQLiteLock : public THeldLock {
public:
  explicit TSQLiteLock(const std::string& FileName) {
    if (pipe(FLocked) != 0 || pipe(FRelease) != 0) ADD_FAILURE() << "pipe";
    FChild = fork();
    if (FChild == 0) {
      sqlite3* db = nullptr;
      sqlite3_open(FileName.c_str(), &db);
      sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
      char c = 1;
      (void)!write(FLocked[1], &c, 1);
      (void)!read(FRelease[0], &c, 1);
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(db);
      // _exit skips the exit handlers and output buffers copied from the parent, which exit would
      // run and flush a second time.
      _exit(0);
    }
    char c;
    if (read(FLocked[0], &c, 1) != 1) ADD_FAILURE() << "the locking process did not start";
  }
  ~TSQLiteLock() override {
    char c = 1;
    (void)!write(FRelease[1], &c, 1);
    int status = 0;
    // Waiting for the child's end means that its connection is closed, and the lock gone, before
    // the destructor returns.
    waitpid(FChild, &status, 0);
    for (int fd : {FLocked[0], FLocked[1], FRelease[0], FRelease[1]}) close(fd);
  }

private:
  int FLocked[2] = {-1, -1}, FRelease[2] = {-1, -1};
  pid_t FChild = -1;
};

class TPgLock : public THeldLock {
public:
  TPgLock(const std::string& Database, const std::string& Table, const std::string& Where)
      : FConnection(ConnectTo(Database)) {
    Run(FConnection, "BEGIN");
    // The row locks last until the transaction ends, and nothing here commits it. Closing the
    // connection in the destructor makes the server roll it back.
    Run(FConnection, "SELECT * FROM " + Table + " WHERE " + Where + " FOR UPDATE");
  }
  ~TPgLock() override { PQfinish(FConnection); }

private:
  PGconn* FConnection;
};

}  // namespace

void SQLiteExec(const std::string& FileName, const std::string& SQL) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(FileName.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  int rc = sqlite3_exec(db, SQL.c_str(), nullptr, nullptr, &error);
  // The text is copied before sqlite3_free, and the database closed before the last ASSERT_EQ,
  // which returns from the function on failure.
  std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

// Only the first statement of SQL is prepared and run. If preparing fails, st stays null, the loop
// is skipped and the result is empty.
std::string SQLiteQuery(const std::string& FileName, const std::string& SQL) {
  sqlite3* db = nullptr;
  sqlite3_open(FileName.c_str(), &db);
  sqlite3_stmt* st = nullptr;
  std::string result;
  if (sqlite3_prepare_v2(db, SQL.c_str(), -1, &st, nullptr) != SQLITE_OK) ADD_FAILURE() << sqlite3_errmsg(db);
  while (st && sqlite3_step(st) == SQLITE_ROW)
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      if (!result.empty()) result += "|";
      const unsigned char* t = sqlite3_column_text(st, i);
      result += t ? reinterpret_cast<const char*>(t) : "NULL";
    }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return result;
}

std::string KindName(TKind Kind) { return Kind == SQLite ? "SQLite" : "PostgreSQL"; }

std::string MessageOf(const std::function<void()>& Proc) {
  try {
    Proc();
  } catch (const DB::EDatabaseError& e) {
    return e.Message();
  }
  return "(no error)";
}

std::string PostgreSQLUnavailable() {
  if (!Env("VERR_PG_HOST").empty()) return {};
  std::string why = Env("VERR_PG_UNAVAILABLE");
  return "no PostgreSQL server for the tests (" +
         (why.empty() ? std::string("run them through tests/db/pg-server.sh, as ctest does") : why) + ")";
}

// Allocated for PostgreSQL only; with SQLite, FServer stays null. Admin is connected to another
// database because a session cannot drop the one it is connected to.
struct TTestDatabase::TServer {
  PGconn* Admin = nullptr;
  PGconn* Other = nullptr;  // another program's connection to the test's database
};

TTestDatabase::TTestDatabase(TKind AKind) : FKind(AKind) {
  static int counter = 0;
  // The process id keeps test processes running side by side apart, the counter the databases
  // within one: the third of process 412 is verr_412_3, a name that needs no quotes in SQL.
  std::string stem = "verr_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
  if (FKind == SQLite) {
    FLocation = testing::TempDir() + stem + ".db";
    std::remove(FLocation.c_str());
    return;
  }
  FLocation = stem;
  FServer = std::make_unique<TServer>();
  FServer->Admin = ConnectTo("postgres");
  // template0 accepts an encoding other than the template's own. CREATE DATABASE cannot run inside
  // a transaction, so it must stay alone in its Run call.
  Run(FServer->Admin, "CREATE DATABASE " + FLocation + " TEMPLATE template0 ENCODING 'UTF8'");
  FServer->Other = ConnectTo(FLocation);
  // The engine's own kinds of field, as a database made for these programs declares them.
  Run(FServer->Other, "CREATE DOMAIN memo AS text; CREATE DOMAIN graphic AS bytea");
}

TTestDatabase::~TTestDatabase() {
  if (FKind == SQLite) {
    std::remove(FLocation.c_str());
    return;
  }
  PQfinish(FServer->Other);
  // FORCE ends sessions that are still connected, such as a component's. PQexec is called directly
  // because Run would turn a failed drop into a test failure.
  PQclear(PQexec(FServer->Admin, ("DROP DATABASE IF EXISTS " + FLocation + " WITH (FORCE)").c_str()));
  PQfinish(FServer->Admin);
}

Classes::TComponent* TTestDatabase::NewDatabase(Classes::TComponent& Root) {
  if (FKind == SQLite) {
    auto* database = new SQLiteDB::TSQLiteDatabase(&Root);  // owned by Root
    database->SetFileName(FLocation);
    return database;
  }
  auto* database = new PgDB::TPgDatabase(&Root);
  database->SetHost(Env("VERR_PG_HOST"));
  database->SetPort(std::atoi(Env("VERR_PG_PORT").c_str()));
  database->SetUserName(Env("VERR_PG_USER"));
  database->SetDatabaseName(FLocation);
  return database;
}

DBEngine::TCustomSQLDataSet* TTestDatabase::NewTable(Classes::TComponent& Root, Classes::TComponent* Database,
                                                     const std::string& TableName) {
  if (FKind == SQLite) {
    auto* table = new SQLiteDB::TSQLiteTable(&Root);
    table->SetDatabase(static_cast<SQLiteDB::TSQLiteDatabase*>(Database));
    table->SetTableName(TableName);
    return table;
  }
  auto* table = new PgDB::TPgTable(&Root);
  table->SetDatabase(static_cast<PgDB::TPgDatabase*>(Database));
  table->SetTableName(TableName);
  return table;
}

// The lambdas give both query classes one shape. They hold q as a plain pointer, so a TQuery must
// not be used once Root has destroyed the query.
TTestDatabase::TQuery TTestDatabase::NewQuery(Classes::TComponent& Root, Classes::TComponent* Database) {
  if (FKind == SQLite) {
    auto* q = new SQLiteDB::TSQLiteQuery(&Root);
    q->SetDatabase(static_cast<SQLiteDB::TSQLiteDatabase*>(Database));
    return {q, [q](const std::string& s) { q->SetSQL(s); }, [q](const std::string& s) { q->SetKeyFields(s); },
            [q]() -> DBEngine::TParams& { return q->Params(); }};
  }
  auto* q = new PgDB::TPgQuery(&Root);
  q->SetDatabase(static_cast<PgDB::TPgDatabase*>(Database));
  return {q, [q](const std::string& s) { q->SetSQL(s); }, [q](const std::string& s) { q->SetKeyFields(s); },
          [q]() -> DBEngine::TParams& { return q->Params(); }};
}

void TTestDatabase::SetLockTimeout(Classes::TComponent* Database, int Milliseconds) {
  if (FKind == SQLite)
    static_cast<SQLiteDB::TSQLiteDatabase*>(Database)->SetBusyTimeout(Milliseconds);
  else
    static_cast<PgDB::TPgDatabase*>(Database)->SetLockTimeout(Milliseconds);
}

// With PostgreSQL each call shares the session Other, so settings carry over to the next call;
// with SQLite each call is a new connection and nothing of the session remains.
void TTestDatabase::Exec(const std::string& SQL) {
  if (FKind == SQLite)
    SQLiteExec(FLocation, SQL);
  else
    Run(FServer->Other, SQL);
}

std::string TTestDatabase::Query(const std::string& SQL) {
  return FKind == SQLite ? SQLiteQuery(FLocation, SQL) : Run(FServer->Other, SQL);
}

std::unique_ptr<THeldLock> TTestDatabase::LockRows(const std::string& Table, const std::string& Where) {
  if (FKind == SQLite) return std::make_unique<TSQLiteLock>(FLocation);
  return std::make_unique<TPgLock>(FLocation, Table, Where);
}

}  // namespace Engines
