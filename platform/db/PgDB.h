// PostgreSQL as the platform's database server, through libpq: a connection and the
// datasets that read its tables and queries, behind the same TDataSet as SQLite. The
// password never passes through here: libpq takes it from its password file, a service
// file or the environment. Knows nothing of Qt or windows.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "DB.h"
#include "DBEngine.h"

struct pg_conn;
struct pg_result;
struct pg_cancel;

namespace PgDB {

class TPgDataSet;
class TPgHeldResult;

// A connection to a server, made when a dataset needs it or Connected is set. Properties
// left empty (or 0) take libpq's defaults: the PGHOST, PGPORT, PGDATABASE and PGUSER
// variables, or the entries of Service in the service file. The connection speaks the
// system's code page: in Windows-1252 (client encoding WIN1252) the server converts, and
// what it cannot convert is read as the server holds it, read-only; in UTF-8 the client
// encoding is UTF8 throughout. A row lock held by another session is waited for up to
// LockTimeout milliseconds.
//
// With several hosts (a primary and its standbys) the connection goes to the first that
// answers and is of the kind TargetSessionAttrs asks for. Where the connection is lost,
// the statement that met the loss fails (a read is first sent once more on a new
// connection), the datasets stay open with what they show, and the next operation connects
// again, the host list again, each dataset reading on from its record by its key.
class TPgDatabase : public DBEngine::TSQLDatabase<TPgDatabase> {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  explicit TPgDatabase(Classes::TComponent* AOwner);
  ~TPgDatabase() override;

  // A host name, an address, or the folder of the server's socket; or several, separated
  // by commas, tried in turn.
  const std::string& Host() const { return FHost; }
  void SetHost(const std::string& Value);
  // The port of every host; Ports, where set, gives each host of the list its own
  // ("5432,5433"), in place of Port.
  std::int32_t Port() const { return FPort; }
  void SetPort(std::int32_t Value);
  const std::string& Ports() const { return FPorts; }
  void SetPorts(const std::string& Value);
  // What a host must be to be taken (libpq's target_session_attrs): "read-write",
  // "read-only", "primary", "standby", "prefer-standby" or "any"; empty: libpq's default,
  // any. Not stored in form files.
  const std::string& TargetSessionAttrs() const { return FTargetSessionAttrs; }
  void SetTargetSessionAttrs(const std::string& Value);
  const std::string& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const std::string& Value);
  const std::string& UserName() const { return FUserName; }
  void SetUserName(const std::string& Value);
  // A section of the service file holding any of the above.
  const std::string& Service() const { return FService; }
  void SetService(const std::string& Value);
  // Seconds to wait for the server to answer when connecting; 0 waits as long as the
  // system does.
  std::int32_t ConnectTimeout() const { return FConnectTimeout; }
  void SetConnectTimeout(std::int32_t Value);
  std::int32_t LockTimeout() const { return FLockTimeout; }
  void SetLockTimeout(std::int32_t Value);

  bool Connected() const { return FHandle != nullptr; }
  // Raises for a server that cannot be reached or refuses the connection, with libpq's words.
  void Open();
  // Closes the datasets that read through it first.
  void Close();

  // Runs statements that return no rows (SQL in the code page). With Params, one statement
  // whose "$1", "$2", ... take them in order.
  void ExecSQL(std::string_view SQL, std::initializer_list<DBEngine::TSQLValue> Params = {});
  // libpq's own connection: PgDBNative.h.
  friend pg_conn* NativeHandle(const TPgDatabase& Database);

  // The engine's face, for the datasets (SQL and names in UTF-8).
  std::unique_ptr<DBEngine::TSQLStatement> Prepare(std::string_view SQL) override;
  std::string QuoteIdentifier(std::string_view Name) const override;
  // Tables arrive here as QuoteTableName wants them: already quoted and qualified.
  std::string QuoteTableName(std::string_view Table) const override { return std::string(Table); }
  std::string Placeholder(int Index) const override { return "$" + std::to_string(Index + 1); }
  void StartTransaction() override;
  void Commit() override;
  void Rollback() noexcept override;
  bool InTransaction() const override;
  DBEngine::TTableInfo DescribeTable(std::string_view Table) override;
  DB::TFieldDef FieldDefFor(const DBEngine::TColumnInfo& Column, bool RowIdAlias) const override;
  std::string DescribeSource() const override;
  // A standby (a server in recovery), or one that takes no changes: the datasets browse.
  std::string ReadOnlyReason() const override;
  // A result kept in a scroll cursor WITH HOLD, which outlives the transaction it was
  // declared in (the server keeps it in the session's memory and temporary files, which a
  // standby has too): declaring it runs the query to its end once.
  bool CanHoldResult() const override { return true; }
  std::unique_ptr<DBEngine::THeldResult> HoldResult(const std::string& Select,
                                                    const std::vector<DBEngine::TSQLValue>& Values) override;

  // For the statements: runs SQL (UTF-8, "$n" placeholders) with its values and returns
  // the result, or raises with the server's message. Reads refused for a character that
  // Windows-1252 lacks are read again in UTF-8.
  struct TResult;
  std::unique_ptr<TResult> Run(const std::string& SQL, const std::vector<DBEngine::TSQLValue>& Values);
  // Commands that take no parameters, several in one request (the simple protocol), over
  // UTF-8 where Utf8 says so; the result of the last.
  std::unique_ptr<TResult> RunCommands(const std::string& SQL, bool Utf8);
  // What SQL takes and returns, without running it.
  std::unique_ptr<TResult> Describe(const std::string& SQL);
  // The table and name of a result column (ftable, ftablecol), and the type it was declared with.
  struct TOrigin {
    std::string Table;  // quoted and qualified; empty for an expression
    std::string Name;   // UTF-8
    std::uint32_t TypeId = 0;
    std::int32_t TypeModifier = -1;
  };
  TOrigin OriginOf(std::uint32_t Table, int Column);

protected:
  void EngineInterrupt() noexcept override;

private:
  friend class DBEngine::TDatabaseDataSet<TPgDatabase>;
  friend class TPgDataSet;
  friend class TPgHeldResult;
  // A domain, or a chain of them, over a base type.
  struct TTypeInfo {
    std::uint32_t Base = 0;
    std::int32_t BaseModifier = -1;
    std::string Domain;  // "memo" or "graphic" where one of the chain is named so
  };
  void CheckConnected();
  // Lets go of a connection that the server ended; the datasets stay open, and the next
  // operation connects again.
  void ConnectionLost() noexcept;
  // libpq's connection made on a thread of its own, while this thread waits as a statement does.
  pg_conn* ConnectWaiting(const std::vector<std::string>& Keys, const std::vector<std::string>& Values);
  // Waits for what was sent to be answered, stopping it where ShouldStop says so; the
  // result (the first error among several), or null where the connection failed.
  pg_result* Await();
  bool WireIsUtf8() const;
  void SetWireUtf8(bool Value);
  template <class F>
  std::unique_ptr<TResult> Exec(const std::string& SQL, bool NeedsUtf8, bool MayRetry, F Send);
  [[noreturn]] void RaiseResultError(pg_result* Result);
  const TTypeInfo& TypeInfoOf(std::uint32_t Type, std::int32_t Modifier) const;
  // Reads the origins of result columns (table, column number) into FOrigins, all at once.
  void LearnOrigins(const std::vector<std::pair<std::uint32_t, int>>& Columns);

  std::string FHost;
  std::int32_t FPort = 0;
  std::string FPorts;
  std::string FTargetSessionAttrs;
  std::string FDatabaseName;
  std::string FUserName;
  std::string FService;
  std::int32_t FConnectTimeout = 10;
  std::int32_t FLockTimeout = 5000;
  bool FLost = false;
  bool FStandby = false;          // for a server that does not report in_hot_standby
  bool FTransactionOpen = false;  // StartTransaction's, until Commit or Rollback
  bool FTransactionLost = false;  // the connection went while it was open: Commit says so
  bool FCommitUnknown = false;    // the connection went while committing
  std::int64_t FGeneration = 0;   // connections made so far
  std::int64_t FRollbacks = 0;    // transactions rolled back on this connection
  pg_conn* FHandle = nullptr;
  pg_cancel* FCancel = nullptr;
  std::mutex FCancelLock;  // Interrupt from another thread meets no connection ending
  mutable std::map<std::pair<std::uint32_t, std::int32_t>, TTypeInfo> FTypes;
  std::map<std::pair<std::uint32_t, int>, TOrigin> FOrigins;
};

// What tables and queries share: the database they read. Where the server goes away while
// it reads or writes, the error is raised and the dataset stays open; a record being posted
// was written whole or not at all, and one whose commit met the loss is not posted again
// blindly. A dataset that reads by position says, when it reads on after a new connection,
// that its query ran again.
class TPgDataSet : public DBEngine::TDatabaseDataSet<TPgDatabase> {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TPgDataSet(Classes::TComponent* AOwner);
  ~TPgDataSet() override;

protected:
  void InternalOpen(DB::TFieldDefs& Defs) override;
  std::vector<DB::TRecordBuffer> FetchRecords(DB::TFetchOrigin Origin, const DB::TBookmark* From, int Count) override;
  DB::TBookmark InternalPost(const DB::TRecordBuffer& Buffer, const std::vector<bool>& Changed, bool Inserting,
                             const DB::TBookmark* InsertBefore) override;
  void InternalDelete(const DB::TRecordBuffer& Buffer) override;
  void InternalCancel() noexcept override { FPostUnknown = false; }

private:
  friend class TPgDatabase;
  enum TAccess { acOpen, acRead, acWrite };
  template <class F>
  auto Guarded(TAccess Access, F Proc) -> decltype(Proc());
  // Connects again where the connection was lost or made again since the dataset read
  // through it, and prepares the dataset's statements on the new one.
  void Reconnect();
  std::int64_t FGeneration = -1;
  bool FPostUnknown = false;  // the last post of this record met a lost commit
};

// The parameters a statement names: ":name" (the same name twice is one parameter), or
// "$1", "$2", ... as "1", "2"; none inside quotes, dollar quotes or comments.
std::vector<std::string> ParamNamesOf(std::string_view SQL);

// The templates this engine's classes stand on are compiled once, in the library, as the
// classes themselves are.
}  // namespace PgDB
extern template class DBEngine::TSQLDatabase<PgDB::TPgDatabase>;
extern template class DBEngine::TDatabaseDataSet<PgDB::TPgDatabase>;
extern template class DBEngine::TSQLTable<PgDB::TPgDataSet>;
extern template class DBEngine::TSQLQuery<PgDB::TPgDataSet, PgDB::ParamNamesOf>;
namespace PgDB {

// A table by name, as SQL names it: "people", "sales.orders", "\"Mixed Case\"". Editable
// when it has a primary key; one without is read in its stored order, read-only.
class TPgTable : public DBEngine::TSQLTable<TPgDataSet> {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TPgTable(Classes::TComponent* AOwner) : TSQLTable(AOwner) {}
  ~TPgTable() override;
};

// A query with parameters (":name", or the server's own "$1"), bound when it opens.
// KeyFields (result column names separated by ";") make it page by key, and editable
// where those columns come straight from one table; without them it is read-only and
// pages by position.
class TPgQuery : public DBEngine::TSQLQuery<TPgDataSet, ParamNamesOf> {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TPgQuery(Classes::TComponent* AOwner) : TSQLQuery(AOwner) {}
  ~TPgQuery() override;
};

void Initialization();

}  // namespace PgDB
