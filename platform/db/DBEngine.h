// The face of a SQL engine (SQLite here, PostgreSQL beside it) and the dataset that reads a
// table or a query through it: a window of records fetched in pages by key, both ways, so
// that no step counts or walks the table; posting in a transaction; the text conversion
// between the system's code page and the engine's UTF-8; what every engine's database,
// table and query components share. Knows no engine by name.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "DB.h"

namespace DBEngine {

// ---- Waiting for an engine

// What a program does while a statement runs long on its thread, so that a window stays
// painted and the user can stop it. Waiting is called about every 50 ms once a statement
// has run for WaitDelay, with the time so far, and returns true to interrupt it; Done
// follows when the operation that waited has ended, however it ended. Neither may call a
// dataset or a database: the engine is in the middle of a statement (such a call is
// refused with an error). Calls on threads other than the one that installed the handler
// are not the handler's to answer: it is called only where Thread says so.
class TWaitHandler {
public:
  virtual ~TWaitHandler() = default;
  virtual bool Waiting(std::int32_t ElapsedMs) noexcept = 0;
  virtual void Done() noexcept = 0;
  // Whether the calling thread is the one the handler serves.
  virtual bool Thread() const noexcept = 0;
};
constexpr std::int32_t WaitDelay = 200;  // ms
// Installs the process's handler (borrowed; null for none), and returns the one before.
TWaitHandler* SetWaitHandler(TWaitHandler* Handler);

// ---- Values as an engine holds them

enum TSQLType { stNull, stInteger, stFloat, stText, stBlob };

struct TSQLValue {
  TSQLType Type = stNull;
  std::int64_t Integer = 0;
  double Float = 0;
  std::string Bytes;  // stText: UTF-8; stBlob: the bytes
  // stBlob: bytes held by the caller until the statement it is bound to has run, in place
  // of Bytes, so that a large value written is not copied on its way to the engine.
  std::string_view Borrowed;

  static TSQLValue Int(std::int64_t V) { return {stInteger, V, 0, {}, {}}; }
  static TSQLValue Real(double V) { return {stFloat, 0, V, {}, {}}; }
  static TSQLValue Text(std::string V) { return {stText, 0, 0, std::move(V), {}}; }
  static TSQLValue Blob(std::string V) { return {stBlob, 0, 0, std::move(V), {}}; }
  static TSQLValue BorrowedBlob(std::string_view V) { return {stBlob, 0, 0, {}, V.data() ? V : std::string_view("")}; }
  bool IsBorrowed() const { return Borrowed.data() != nullptr; }
  std::string_view Data() const { return IsBorrowed() ? Borrowed : std::string_view(Bytes); }
  bool operator==(const TSQLValue& Other) const {
    return Type == Other.Type && Integer == Other.Integer && Float == Other.Float && Data() == Other.Data();
  }
};

// The system's text ("Ansi": in its code page, Windows-1252 or UTF-8) and UTF-8, both ways.
// False where a text has no lossless counterpart: invalid UTF-8, a character the code page
// lacks, or one of the five bytes Windows-1252 leaves undefined. In UTF-8 only bytes that
// are no UTF-8 have none.
bool TryUtf8ToAnsi(std::string_view Utf8, std::string& Ansi);
bool TryAnsiToUtf8(std::string_view Ansi, std::string& Utf8);
// Ansi in UTF-8, for an engine; where it has no counterpart, raises DB::EDatabaseError
// "<What> holds a byte that has no character in Windows-1252<Tail>" (in UTF-8: "<What>
// holds bytes that are no UTF-8<Tail>").
std::string AnsiToUtf8(std::string_view Ansi, std::string_view What, std::string_view Tail = {});

// ---- The engine: connection and statements

// What a result column says of itself; the names are UTF-8.
struct TColumnInfo {
  std::string Name;
  std::string DeclaredType;  // as the schema spells it; empty for an expression
  std::string Table;         // the table the column comes from, empty for an expression
  std::string OriginName;    // its name in that table
  std::uint32_t TypeId = 0;  // the engine's number for the declared type, where it has one
  std::int32_t TypeModifier = -1;
};

// One prepared statement. Parameters and columns count from 0. A failure raises
// DB::EDatabaseError with the engine's message.
class TSQLStatement {
public:
  virtual ~TSQLStatement() = default;
  virtual int ParamCount() const = 0;
  // The parameter's name without its sign (":id" gives "id"); empty for a bare "?".
  virtual std::string ParamName(int Index) const = 0;
  virtual void Bind(int Index, const TSQLValue& Value) = 0;
  // Runs the statement, or moves to its next row; false once there is none.
  virtual bool Step() = 0;
  // Ends the run, so that Step runs the statement again with the values bound.
  virtual void Reset() = 0;
  virtual int ColumnCount() const = 0;
  virtual TColumnInfo Column(int Index) const = 0;
  // A value of the current row.
  virtual TSQLValue Value(int Index) const = 0;
};

// The columns of a table and its key.
struct TTableInfo {
  struct TColumn {
    std::string Name;          // UTF-8
    std::string DeclaredType;
    bool NotNull = false;
    bool HasDefault = false;
    bool Generated = false;    // computed by the engine: read-only
    bool RowIdAlias = false;   // the key column is the engine's row number (INTEGER PRIMARY KEY)
    int KeyPosition = 0;       // 1-based place in the primary key; 0 outside it
    std::uint32_t TypeId = 0;  // as in TColumnInfo
    std::int32_t TypeModifier = -1;
  };
  std::vector<TColumn> Columns;
  // The table as the dataset's SQL names it, where the engine qualifies it; empty: the
  // name given, quoted.
  std::string QuotedName;
  // For a table read by position: the order to ask for ("ctid"), where the engine's own
  // order may change from one statement to the next; empty: it does not.
  std::string PositionOrder;
  // Where the rows' places can be compared and sought ("ctid"): a table without a key pages
  // by them, read-only (a place changes when its row is written), and never by offset.
  std::string PlaceName;
  // Where the key is the engine's own row number and no column: its name ("rowid").
  std::string RowIdName;
  bool IsView = false;
};

// A query's result that the engine keeps in its order for a dataset, outside the caller's
// transactions (a held scroll cursor), read by position: a move costs the rows moved over,
// and a read next to the last one costs only the rows read.
class THeldResult {
public:
  virtual ~THeldResult() = default;
  // Up to Count rows from position First (from 1) on, or Backward from it down, each a Step
  // of the statement returned, until it is Reset.
  virtual TSQLStatement& Read(std::int64_t First, int Count, bool Backward) = 0;
  // The rows it holds: one pass to its end the first time it is asked; -1 from
  // KnownRowCount until then.
  virtual std::int64_t RowCount() = 0;
  virtual std::int64_t KnownRowCount() const = 0;
  // False once the engine has let go of it (a rollback of the transaction it was made in, a
  // connection made again): the query runs again.
  virtual bool Valid() const = 0;
};

class TSQLConnection {
public:
  virtual ~TSQLConnection() = default;
  // SQL is UTF-8.
  virtual std::unique_ptr<TSQLStatement> Prepare(std::string_view SQL) = 0;
  // The same for a statement of a dataset that opened earlier, whose tables may have changed
  // since: an engine that tells such a change apart says so in its error.
  virtual std::unique_ptr<TSQLStatement> PrepareAgain(std::string_view SQL) { return Prepare(SQL); }
  // Runs a statement that returns no rows.
  void Execute(std::string_view SQL);
  // "name" with its quotes doubled, as standard SQL quotes identifiers.
  virtual std::string QuoteIdentifier(std::string_view Name) const;
  // A TColumnInfo's Table as SQL names it.
  virtual std::string QuoteTableName(std::string_view Table) const { return QuoteIdentifier(Table); }
  // A column of the table written, as a RETURNING clause names it: Qualified ("t"."id"), or
  // where the engine allows no qualified names there, a form it never reads as a string.
  // RowId: Name is the engine's row number ("rowid"), no column.
  virtual std::string ReturnedColumn(const std::string& Qualified, std::string_view Name, bool RowId) const {
    (void)Name, (void)RowId;
    return Qualified;
  }
  // The text that stands for parameter Index (from 0) in SQL the dataset writes: "?3", "$3".
  virtual std::string Placeholder(int Index) const = 0;
  virtual void StartTransaction() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() noexcept = 0;
  virtual bool InTransaction() const = 0;
  // Raises for a table that does not exist.
  virtual TTableInfo DescribeTable(std::string_view Table) = 0;
  // The field class, size and writability of a column from its declared type; RowIdAlias
  // says the column is the table's row number.
  virtual DB::TFieldDef FieldDefFor(const TColumnInfo& Column, bool RowIdAlias) const = 0;
  // Where a dataset is that reads through this connection: the file or the server, for
  // messages.
  virtual std::string DescribeSource() const = 0;
  // Whether the connection can keep a query's result in the order it came, in a numbered
  // temporary table of its own (SQLite's INTEGER PRIMARY KEY numbers its rows), so that a
  // dataset reads any position of it in one seek.
  virtual bool CanStoreOrder() const { return false; }
  // Whether the engine runs SQL by seeking each row through a unique key, scanning,
  // sorting and materialising nothing: then a stored order may keep only the keys, and
  // read each page's rows from their table by them.
  virtual bool SeeksOnly(const std::string& SQL) {
    (void)SQL;
    return false;
  }
  // Whether it can keep a query's result instead in a THeldResult of its own, and runs
  // Select (its parameters Values) once to make one; null where it cannot.
  virtual bool CanHoldResult() const { return false; }
  virtual std::unique_ptr<THeldResult> HoldResult(const std::string& Select, const std::vector<TSQLValue>& Values) {
    (void)Select, (void)Values;
    return nullptr;
  }
  // Why the records cannot be changed through this connection at all (a server that is a
  // read-only standby); empty where they can.
  virtual std::string ReadOnlyReason() const { return {}; }

  // Stops the statement that runs on the connection now, from any thread: it fails with
  // "The statement was interrupted" and changes nothing. What does not run yet is not stopped.
  void Interrupt() noexcept;

  // How many times the connection has asked its engine something since it was made: a
  // statement prepared, described or run, a query of the catalog, a command of a
  // transaction. What an operation costs, for tests and benchmarks.
  std::int64_t RoundTrips() const { return FRoundTrips; }
  // For the engines and their statements: one request more.
  void CountRoundTrip() const noexcept { ++FRoundTrips; }

  // One operation on the connection (a dataset's open, fetch or post; ExecSQL): its
  // statements run under one time limit (ms, 0 for none) and one wait. Runs nest: the
  // outermost one counts. Raises while the connection waits for a statement inside the
  // wait handler, which must not start another.
  class TRun {
  public:
    TRun(TSQLConnection& AConnection, std::int32_t TimeLimit);
    ~TRun();
    TRun(const TRun&) = delete;
    TRun& operator=(const TRun&) = delete;

  private:
    TSQLConnection& FConnection;
  };

protected:
  // For the engines, while a statement runs: whether to stop it now, because Interrupt was
  // called, the time limit has passed, or the wait handler said so (which this calls when
  // its time comes). Same thread as the run.
  bool ShouldStop() noexcept;
  // The message for a statement the engine stopped at ShouldStop's or Interrupt's word;
  // empty where it was not stopped so.
  std::string StopMessage() const;
  // What the engine does for Interrupt, on any thread: interrupts the statement running.
  virtual void EngineInterrupt() noexcept {}

private:
  mutable std::int64_t FRoundTrips = 0;
  enum TStop { stopNone, stopInterrupted, stopTimeLimit };
  int FRunDepth = 0;
  std::chrono::steady_clock::time_point FRunStart, FLastWait;
  std::int32_t FTimeLimit = 0;
  std::atomic<bool> FInterruptWanted{false};
  TStop FStop = stopNone;
  bool FWaited = false;
  bool FInWaitHandler = false;
};

// ---- Query parameters

// A value bound to a parameter of a query: text in the code page, converted when it is bound.
class TParam {
public:
  explicit TParam(std::string AName) : FName(std::move(AName)) {}
  const std::string& Name() const { return FName; }
  // Null, bound as such; a parameter never given a value is not bound, and opening raises.
  void Clear() { Set(TSQLValue()); }
  void SetAsInteger(std::int64_t Value) { Set(TSQLValue::Int(Value)); }
  void SetAsFloat(double Value) { Set(TSQLValue::Real(Value)); }
  void SetAsBoolean(bool Value) { Set(TSQLValue::Int(Value ? 1 : 0)); }
  // Raises for a text that has no UTF-8 counterpart.
  void SetAsString(std::string_view Value);
  void SetAsDateTime(System::TDateTime Value) { Set(TSQLValue::Text(DB::DateTimeToText(Value))); }
  void SetAsBlob(std::string Value) { Set(TSQLValue::Blob(std::move(Value))); }
  void Set(TSQLValue Value) {
    FValue = std::move(Value);
    FBound = true;
  }
  const TSQLValue& Value() const { return FValue; }
  bool IsNull() const { return FValue.Type == stNull; }
  bool Bound() const { return FBound; }

private:
  std::string FName;
  TSQLValue FValue;
  bool FBound = false;
};

class TParams {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TParam& operator[](int Index) { return FItems.at(static_cast<std::size_t>(Index)); }
  const TParam& operator[](int Index) const { return FItems.at(static_cast<std::size_t>(Index)); }
  TParam* FindParam(std::string_view Name);  // ignoring case
  TParam& ParamByName(std::string_view Name);  // raises when missing
  // Keeps the values of the names that stay.
  void SetNames(const std::vector<std::string>& Names);

private:
  std::vector<TParam> FItems;
};

// The parameters a statement names: ":name" (the same name twice is one parameter), and
// "?" numbered "1", "2", ... in order; none inside quotes or comments.
std::vector<std::string> ParamNamesOf(std::string_view SQL);

// ---- The dataset

// What the dataset reads: a table by name, or a query with its parameters and the result
// columns that identify a record. A table pages by its primary key, or by the engine's row
// number where it has none; so does a query with key fields, in the order of its key, and
// it is editable where its key columns come from one table. A query without them is read
// in its own order by position, read-only; it is the one kind that knows record numbers.
struct TSource {
  std::string TableName;               // UTF-8; or:
  std::string SQL;                     // UTF-8
  const TParams* Params = nullptr;
  std::vector<std::string> KeyFields;  // UTF-8 result column names
};

// The names in a KeyFields text ("id; code"), trimmed, in UTF-8; raises for a byte that
// has no character in the code page.
std::vector<std::string> KeyFieldNamesOf(std::string_view KeyFields);

class TCustomSQLDataSet : public DB::TDataSet {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TCustomSQLDataSet(Classes::TComponent* AOwner);
  ~TCustomSQLDataSet() override;

  int RecNo() const override;
  bool IsSequenced() const override { return false; }
  // The longest a statement of one operation of the dataset may run, in milliseconds; 0
  // (the default) for no limit. One that runs longer is stopped, and the operation fails
  // with a message that says so. Not stored in form files.
  std::int32_t StatementTimeout() const { return FStatementTimeout; }
  void SetStatementTimeout(std::int32_t Value) { FStatementTimeout = std::max<std::int32_t>(0, Value); }
  // Stops the statement the dataset's connection runs now, from any thread.
  void Interrupt() noexcept;
  // The order to show the records in: result columns, each optionally followed by ASC or
  // DESC, separated by semicolons or commas ("name; id DESC"); empty: the table's or the
  // query's own. Setting it on an open dataset opens it again in that order; a name that is
  // no column of the records raises and leaves the order as it was. The records are then
  // read once in that order and kept so (see Stored), and still edited by key. The current
  // record stays current where the dataset knows it by its key.
  const std::string& SortFields() const { return FSortFields; }
  void SetSortFields(const std::string& Value);
  // Whether the records' order is stored (SQLite's numbered temporary table) or held (a
  // PostgreSQL scroll cursor WITH HOLD): a query that orders its rows otherwise than by its
  // key (or has no key fields), a table given SortFields, on PostgreSQL a table without a
  // key, stored when the dataset opens; a view, from its first far move. Such a dataset
  // shows the records as they were when it was stored (Refresh runs the query again) and
  // browses them by position; edits still go to the table by key, where there is one.
  bool Stored() const { return !FStoreName.empty() || FHeld; }
  // What the engine was asked since opening: statements run, and rows read from them.
  std::int64_t StatementsRun() const { return FStatementsRun; }
  std::int64_t RowsFetched() const { return FRowsFetched; }

protected:
  // The connection, connected; raises when the dataset has none.
  virtual TSQLConnection& Connection() = 0;
  virtual TSource Source() const = 0;

  void InternalOpen(DB::TFieldDefs& Defs) override;
  void InternalClose() noexcept override;
  std::vector<DB::TRecordBuffer> FetchRecords(DB::TFetchOrigin Origin, const DB::TBookmark* From, int Count) override;
  // One statement steps over the records passed without reading their values.
  std::vector<DB::TRecordBuffer> SkipAndFetchRecords(DB::TFetchOrigin Origin, const DB::TBookmark* From, std::int64_t Skip,
                                                     int Count, std::int64_t& Passed) override;
  DB::TBookmark InternalPost(const DB::TRecordBuffer& Buffer, const std::vector<bool>& Changed, bool Inserting,
                             const DB::TBookmark* InsertBefore) override;
  void InternalDelete(const DB::TRecordBuffer& Buffer) override;
  void InternalRefresh() override;
  bool EngineCanModify() const override {
    return !FUpdateTable.empty() && (!FConnection || FConnection->ReadOnlyReason().empty());
  }
  std::string ReadOnlyReason() const override;
  bool ReadsByPosition() const { return FByPosition || FHeld; }
  // A condition on the column in the paging order: lower(CAST(column AS TEXT)) LIKE the
  // prefix with its % and _ escaped and its letters beyond ASCII left to any character, so
  // that the engine's idea of case may only give too many. Read by position: the base's.
  DB::TBookmark FindPrefix(int FieldIndex, std::string_view Prefix, const DB::TBookmark* After) override;
  void InternalStartTransaction() override;
  void InternalCommit() override;
  void InternalRollback() noexcept override;

private:
  struct TCursor;
  void OpenTable(const TSource& Source, DB::TFieldDefs& Defs);
  void OpenQuery(const TSource& Source, DB::TFieldDefs& Defs);
  void PrepareKeyset(const std::string& From);
  // Keeps the rows of Select in its order in a temporary table and pages through that by its
  // row numbers; the key columns (FKeyColumns) stay in each bookmark after the position,
  // for the writes.
  // Rows, where given, reads the rows of a page by their keys: a stored order that keeps
  // only the keys in order (KeySelect), where the engine seeks every row of a page.
  struct TKeyRows {
    std::string KeySelect;  // the keys in the records' order
    std::string Columns;    // the columns of a record, qualified
    std::string From;       // the table or query that holds the rows, with its alias
  };
  void StoreOrder(const std::string& Select, const TKeyRows& Rows = {});
  void MakeStore();
  // Makes current the record whose table key is Key, where the dataset still has it.
  void GotoKey(const std::vector<TSQLValue>& Key);
  // The sort order's ORDER BY list over the result columns Qualified by Alias; raises for a
  // name that is none of them.
  std::string SortOrder(const std::string& Alias) const;
  void PrepareOffsets(const std::string& From, const std::string& Order = {});
  // Keeps the rows of Select in the engine's held result and reads them by position; the
  // key columns (FKeyColumns) follow the position in each bookmark, for the writes.
  void HoldOrder(const std::string& Select);
  // A held result's records from position First on (or Backward down), with what was
  // written through the dataset since it was made: the records edited as posted, those
  // deleted left out, those inserted after the last.
  std::vector<DB::TRecordBuffer> ReadHeld(std::int64_t First, int Count, bool Backward);
  std::int64_t HeldRecordCount();
  std::vector<DB::TRecordBuffer> SkipHeld(DB::TFetchOrigin Origin, const DB::TBookmark& From, std::int64_t Skip,
                                          int Count, std::int64_t& Passed);
  DB::TBookmark KeepHeld(const DB::TRecordBuffer& Buffer, const DB::TBookmark& Written, bool Inserting);
  std::vector<TSQLValue> ParamValues() const;
  void BindParams(TSQLStatement& Statement, bool Paging = true);
  // The query's parameters that the paging statements take: none for a stored order.
  int PagingParams() const { return FStoreName.empty() || FStoreKeysOnly ? FParamCount : 0; }
  // Steps Skip rows without reading them, then reads up to Count; Stepped is how many rows
  // the statement gave in all.
  std::vector<DB::TRecordBuffer> Run(TSQLStatement& Statement, int Count, std::int64_t FirstPosition,
                                     std::int64_t Skip = 0, std::int64_t* Stepped = nullptr, int Direction = 1);
  // Binds the statement of a keyset fetch from Origin, with LIMIT Limit.
  TSQLStatement& KeysetStatement(DB::TFetchOrigin Origin, const DB::TBookmark* From, std::int64_t Limit);
  DB::TRecordBuffer ReadRow(TSQLStatement& Statement, std::int64_t Position);
  std::int64_t PositionOf(const DB::TBookmark& Bookmark) const;
  std::vector<TSQLValue> KeyOf(const DB::TBookmark& Bookmark) const;
  DB::TBookmark BookmarkOf(const std::vector<TSQLValue>& Key) const;
  DB::TBookmark RunWrite(const std::string& SQL, const std::vector<TSQLValue>& Values);
  // The table's key in a bookmark: after the position, for a stored order.
  std::vector<TSQLValue> WriteKeyOf(const DB::TBookmark& Bookmark) const;
  // A stored order takes in what was written to the table; returns the record's bookmark.
  DB::TBookmark KeepWritten(const DB::TRecordBuffer& Buffer, const std::vector<int>& Columns,
                            const std::vector<TSQLValue>& Values, const DB::TBookmark& Written, bool Inserting);
  // The pieces of the statements that write the update table: the table with its alias,
  // the condition on the key (its values from parameter FirstPlace on), RETURNING the key.
  std::string WriteTarget() const;
  std::string KeyCondition(int FirstPlace) const;
  std::string ReturningKey() const;
  TSQLValue ToEngine(const DB::TFieldValue& Value, int Column) const;

  TSQLConnection* FConnection = nullptr;
  const TParams* FParams = nullptr;
  int FParamCount = 0;
  std::vector<std::string> FParamBindNames;  // the engine's parameter names, in its order
  std::vector<std::string> FColumnNames;     // UTF-8, as selected
  std::vector<std::string> FWriteNames;      // UTF-8, in the update table; empty: not writable
  std::vector<bool> FDateOnly;
  std::vector<int> FKeyColumns;              // result columns of the key, in key order
  // Every column the statements name is qualified by the table's alias or the query's, so
  // that a column gone since opening is an error and never a string of its name.
  std::vector<std::string> FKeyExpressions;  // qualified, as the paging statements name them
  std::vector<std::string> FKeyNames;        // UTF-8, in the update table
  bool FKeyIsRowId = false;                  // the key is the engine's row number, named by FKeyNames[0]
  std::string FUpdateTable;                  // quoted; empty: read-only
  int FSelectedCount = 0;                    // the columns the paging statements return
  bool FByPosition = false;
  // A statement prepared when it first runs: opening prepares only the one it runs.
  struct TLazyStatement {
    std::string SQL;
    std::unique_ptr<TSQLStatement> Prepared;
    void reset() {
      SQL.clear();
      Prepared.reset();
    }
  };
  TSQLStatement& Prepared(TLazyStatement& Statement);
  TLazyStatement FFirst, FLast, FAfter, FBefore, FAtOrAfter, FCount;
  std::string FFrom;                         // the paging statements' SELECT ... FROM
  std::vector<std::string> FColumnExpressions;  // each field's column, qualified
  std::int64_t FStatementsRun = 0;
  std::int64_t FRowsFetched = 0;
  std::int32_t FStatementTimeout = 0;
  std::atomic<TSQLConnection*> FRunningOn{nullptr};  // for Interrupt from another thread
  std::string FSortFields;
  // A stored order: the temporary table, quoted, and the query that fills it.
  std::string FStoreName;
  std::string FStoreSelect;
  std::size_t FBaseKeyCount = 0;  // the key columns after the position in a bookmark
  int FStoreColumns = 0;          // the query's columns, c1 .. cN in the stored order's table
  bool FStoreKeysOnly = false;    // it holds the keys k1 .. kN alone, each page read by them
  // A held result, where the engine keeps the order instead, the query that made it, and
  // what the dataset wrote since: by position.
  std::unique_ptr<THeldResult> FHeld;
  std::string FHeldSelect;
  std::map<std::int64_t, DB::TRecordBuffer> FHeldWritten;
  std::set<std::int64_t> FHeldDeleted;
  std::vector<DB::TRecordBuffer> FHeldInserted;  // after the last row held
  // A view is read by position until a move goes far; then it is stored (or held) once,
  // and its records keep the positions they had, counted from 0 (FFromZero): SQLite's
  // stored rows are numbered so, a held result's numbers are one ahead.
  std::string FLazySelect;
  bool FFromZero = false;
  std::int64_t HeldShift() const { return FFromZero ? 1 : 0; }
  void StoreLazily();
};

// ---- Databases and their datasets

template <class TDatabase>
class TDatabaseDataSet;

// The database component of an engine, TDatabase, which derives from it and opens, closes
// and connects (Open, Close, Connected, CheckConnected): Connected as a form file sets it,
// and the datasets that read through the database, closed before it closes.
template <class TDatabase>
class TSQLDatabase : public Classes::TComponent, public TSQLConnection {
public:
  explicit TSQLDatabase(Classes::TComponent* AOwner) : TComponent(AOwner) {}

  // While a form file loads, the database connects once everything is loaded.
  void SetConnected(bool Value) {
    if (ComponentState() & Classes::csLoading) {
      FStreamedConnected = Value;
      return;
    }
    if (Value)
      Self().Open();
    else
      Self().Close();
  }
  void Loaded() override {
    TComponent::Loaded();
    if (FStreamedConnected && !Self().Connected()) Classes::CallHandlingExceptions(this, [this] { Self().Open(); });
  }

protected:
  // For Close: the datasets close first.
  void CloseDataSets() {
    std::vector<TDatabaseDataSet<TDatabase>*> dataSets = FDataSets;
    for (TDatabaseDataSet<TDatabase>* d : dataSets) d->Close();
  }
  // For the destructor, while the connection is still there: the datasets close without
  // their events and are let go of.
  void ReleaseDataSets() noexcept {
    while (!FDataSets.empty()) {
      TDatabaseDataSet<TDatabase>* d = FDataSets.back();
      FDataSets.pop_back();
      d->CloseOnDestroy();
      d->FDatabase = nullptr;
    }
  }

private:
  friend class TDatabaseDataSet<TDatabase>;
  TDatabase& Self() { return static_cast<TDatabase&>(*this); }

  std::vector<TDatabaseDataSet<TDatabase>*> FDataSets;
  bool FStreamedConnected = false;
};

// What an engine's tables and queries share: the database they read.
template <class TDatabase>
class TDatabaseDataSet : public TCustomSQLDataSet {
public:
  explicit TDatabaseDataSet(Classes::TComponent* AOwner) : TCustomSQLDataSet(AOwner) {}
  ~TDatabaseDataSet() override {
    this->CloseOnDestroy();
    if (FDatabase) std::erase(FDatabase->FDataSets, this);
  }

  TDatabase* Database() const { return FDatabase; }
  void SetDatabase(TDatabase* Value) {
    if (Value == FDatabase) return;
    this->CheckInactive();
    if (FDatabase) std::erase(FDatabase->FDataSets, this);
    FDatabase = Value;
    if (Value) Value->FDataSets.push_back(this);
  }

protected:
  // The database, connected.
  TSQLConnection& Connection() override {
    if (!FDatabase) throw DB::EDatabaseError(SysUtils::Format("%s: No database given", {this->Name()}));
    FDatabase->CheckConnected();
    return *FDatabase;
  }

  TDatabase* FDatabase = nullptr;

private:
  friend class TSQLDatabase<TDatabase>;
};

// ---- Tables and queries

// What a table reads: TableName in UTF-8; raises for an empty name (DataSetName's message)
// or one with a byte that has no character in the code page.
TSource TableSource(const std::string& DataSetName, std::string_view TableName);
// What a query reads: its SQL in UTF-8, its parameters and its key fields.
TSource QuerySource(std::string_view SQL, const TParams& Params, std::string_view KeyFields);

// The table of an engine over its dataset class Base, which knows the database.
template <class Base>
class TSQLTable : public Base {
public:
  explicit TSQLTable(Classes::TComponent* AOwner) : Base(AOwner) {}
  ~TSQLTable() override { this->CloseOnDestroy(); }

  const std::string& TableName() const { return FTableName; }
  void SetTableName(const std::string& Value) {
    if (Value == FTableName) return;
    this->CheckInactive();
    FTableName = Value;
  }

protected:
  TSource Source() const override { return TableSource(this->Name(), FTableName); }

private:
  std::string FTableName;
};

// The query of an engine over its dataset class Base; ParamNames reads the parameters of
// its SQL as the engine does.
template <class Base, std::vector<std::string> (*ParamNames)(std::string_view)>
class TSQLQuery : public Base {
public:
  explicit TSQLQuery(Classes::TComponent* AOwner) : Base(AOwner) {}
  ~TSQLQuery() override { this->CloseOnDestroy(); }

  const std::string& SQL() const { return FSQL; }
  // Closes the query; the parameters of the new text keep the values of those with the same name.
  void SetSQL(const std::string& Value) {
    if (Value == FSQL) return;
    this->Close();
    FSQL = Value;
    FParams.SetNames(ParamNames(FSQL));
  }
  const std::string& KeyFields() const { return FKeyFields; }
  void SetKeyFields(const std::string& Value) {
    if (Value == FKeyFields) return;
    this->CheckInactive();
    FKeyFields = Value;
  }
  TParams& Params() { return FParams; }
  TParam& ParamByName(std::string_view Name) { return FParams.ParamByName(Name); }

protected:
  TSource Source() const override { return QuerySource(FSQL, FParams, FKeyFields); }

private:
  std::string FSQL;
  std::string FKeyFields;
  TParams FParams;
};

// The class tables of an engine's table and query C, below Parent.
template <class C>
TypInfo::TClassInfo PublishTable(std::string ClassName, const TypInfo::TClassInfo* Parent) {
  return TypInfo::TPublish<C>(std::move(ClassName), Parent).Property("TableName", &C::TableName, &C::SetTableName);
}
template <class C>
TypInfo::TClassInfo PublishQuery(std::string ClassName, const TypInfo::TClassInfo* Parent) {
  return TypInfo::TPublish<C>(std::move(ClassName), Parent)
      .Property("SQL", &C::SQL, &C::SetSQL)
      .Property("KeyFields", &C::KeyFields, &C::SetKeyFields);
}

}  // namespace DBEngine
