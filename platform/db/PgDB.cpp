// PostgreSQL: the connection and its statements.
#include "PgDB.h"
#include "PgDBNative.h"

#include <cstdlib>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <thread>

#include "CodePage.h"
#include "PgDBInternal.h"

namespace PgDB {

using DB::EDatabaseError;
using DBEngine::TSQLValue;

// Server text for a message: Windows-1252 where it converts, else as it came.
std::string MessageText(std::string_view Text, bool Utf8) {
  std::string ansi;
  if (Utf8 && DBEngine::TryUtf8ToAnsi(Text, ansi)) return ansi;
  return std::string(Text);
}

// Messages from libpq end in a line break, which would split the text they are put into.
std::string Trimmed(std::string_view Text) {
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == ' ')) Text.remove_suffix(1);
  return std::string(Text);
}

namespace {

constexpr const char* Untranslatable = "22P05";  // a character the client's encoding lacks
constexpr const char* LockNotAvailable = "55P03";
constexpr const char* QueryCanceled = "57014";

// The server ended the session (a shutdown, a crash of another of its processes, a
// terminated backend) or the connection failed: whatever comes next goes nowhere.
bool EndsTheConnection(std::string_view State) {
  return State.starts_with("08") || State == "57P01" || State == "57P02" || State == "57P03";
}

class TPgStatement : public DBEngine::TSQLStatement {
public:
  TPgStatement(TPgDatabase& ADatabase, std::string ASQL, std::vector<std::string> ANames, int ACount)
      : FDatabase(ADatabase), FSQL(std::move(ASQL)), FNames(std::move(ANames)),
        FValues(static_cast<std::size_t>(ACount)) {}

  int ParamCount() const override { return static_cast<int>(FValues.size()); }
  std::string ParamName(int Index) const override {
    // Parameters numbered beyond the named ones have no name, and the empty string says so.
    return Index >= 0 && static_cast<std::size_t>(Index) < FNames.size() ? FNames[static_cast<std::size_t>(Index)]
                                                                         : std::string();
  }
  void Bind(int Index, const TSQLValue& Value) override {
    if (Index < 0 || static_cast<std::size_t>(Index) >= FValues.size())
      throw EDatabaseError(SysUtils::Format("Parameter $%d is not in the statement", {Index + 1}));
    // A value bound while a result is held takes effect after Reset, because Step does not run the
    // SQL again before that.
    FValues[static_cast<std::size_t>(Index)] = Value;
  }

  bool Step() override {
    // If Run throws, no result is kept, and the next Step sends the statement again.
    if (!FResult) {
      FResult = FDatabase.Run(FSQL, FValues);
      FRow = -1;
    }
    // The row index goes from -1 to 0 at the first call. A command that returns no rows has a
    // count of 0, so Step is false at once although the command has run.
    return ++FRow < PQntuples(FResult->Handle);
  }

  void Reset() override {
    // The bound values and the description of the columns stay.
    FResult.reset();
    FRow = -1;
  }

  // Works before the first Step too: the server then describes the statement without running it.
  int ColumnCount() const override { return PQnfields(Described().Handle); }

  DBEngine::TColumnInfo Column(int Index) const override {
    const TPgDatabase::TResult& r = Described();
    DBEngine::TColumnInfo info;
    info.Name = Text(r, PQfname(r.Handle, Index));
    Oid table = PQftable(r.Handle, Index);
    int column = PQftablecol(r.Handle, Index);
    // An expression has no table, and system columns such as ctid have negative numbers; both take
    // their type from the result instead.
    if (table != InvalidOid && column > 0) {
      // The catalog's type is used because it still names a domain, where the result gives just
      // the base type. Describe has usually cached the origins already, so this seldom costs a
      // query.
      const TPgDatabase::TOrigin& origin = FDatabase.OriginOf(table, column);
      info.Table = origin.Table;
      info.OriginName = origin.Name;
      info.TypeId = origin.TypeId;
      info.TypeModifier = origin.TypeModifier;
    } else {
      info.TypeId = PQftype(r.Handle, Index);
      info.TypeModifier = PQfmod(r.Handle, Index);
    }
    // Only date columns get a declared type here, which tells them from timestamps.
    if (info.TypeId == DateOid) info.DeclaredType = "date";
    return info;
  }

  TSQLValue Value(int Index) const override {
    if (!FResult || FRow < 0 || FRow >= PQntuples(FResult->Handle)) return TSQLValue();
    PGresult* r = FResult->Handle;
    if (PQgetisnull(r, FRow, Index)) return TSQLValue();
    std::string_view text(PQgetvalue(r, FRow, Index), static_cast<std::size_t>(PQgetlength(r, FRow, Index)));
    return ValueOf(PQftype(r, Index), text, FResult->Utf8);
  }

private:
  // Prefers the result of a run. Without one the server is asked for a description once, and that
  // is kept across Reset; it is mutable because the const column methods fill it.
  const TPgDatabase::TResult& Described() const {
    if (FResult) return *FResult;
    if (!FDescribed) FDescribed = FDatabase.Describe(FSQL);
    return *FDescribed;
  }
  static std::string Text(const TPgDatabase::TResult& R, const char* Text) {
    std::string_view text = Text ? Text : "";
    if (R.Utf8) return std::string(text);
    std::string utf8;
    // A name that does not convert is kept byte for byte, so that the column can still be listed.
    return DBEngine::TryAnsiToUtf8(text, utf8) ? utf8 : std::string(text);
  }

  TPgDatabase& FDatabase;
  std::string FSQL;
  std::vector<std::string> FNames;
  std::vector<TSQLValue> FValues;
  std::unique_ptr<TPgDatabase::TResult> FResult;
  mutable std::unique_ptr<TPgDatabase::TResult> FDescribed;
  int FRow = -1;
};

// The rows of a result read already, a Step each.
class TPgRows : public DBEngine::TSQLStatement {
public:
  void Take(std::unique_ptr<TPgDatabase::TResult> Result) {
    FResult = std::move(Result);
    FRow = -1;
  }
  int Rows() const { return FResult ? PQntuples(FResult->Handle) : 0; }
  int ParamCount() const override { return 0; }
  std::string ParamName(int) const override { return {}; }
  void Bind(int, const TSQLValue&) override { throw EDatabaseError("A held result takes no parameters"); }
  bool Step() override { return ++FRow < Rows(); }
  void Reset() override {
    FResult.reset();
    FRow = -1;
  }
  int ColumnCount() const override { return FResult ? PQnfields(FResult->Handle) : 0; }
  DBEngine::TColumnInfo Column(int) const override { return {}; }
  TSQLValue Value(int Index) const override {
    if (!FResult || FRow < 0 || FRow >= Rows()) return TSQLValue();
    PGresult* r = FResult->Handle;
    if (PQgetisnull(r, FRow, Index)) return TSQLValue();
    std::string_view text(PQgetvalue(r, FRow, Index), static_cast<std::size_t>(PQgetlength(r, FRow, Index)));
    return ValueOf(PQftype(r, Index), text, FResult->Utf8);
  }

private:
  std::unique_ptr<TPgDatabase::TResult> FResult;
  int FRow = -1;
};

// Numbers the cursors of a process, so that no two of one session meet.
std::atomic<std::int64_t> HeldCursors{0};

}  // namespace

// A scroll cursor WITH HOLD and where it stands: 0 before the first row, n on row n, one
// past the last after it. Reading next to where it stands is one FETCH; elsewhere a MOVE
// goes first, in the same request, and costs the rows between (the server counts from the
// start where that is nearer).
class TPgHeldResult : public DBEngine::THeldResult {
public:
  TPgHeldResult(TPgDatabase& ADatabase, std::string AName, bool AInTransaction)
      : FDatabase(ADatabase), FName(std::move(AName)), FGeneration(ADatabase.FGeneration),
        FRollbacks(ADatabase.FRollbacks), FInTransaction(AInTransaction) {}
  ~TPgHeldResult() override {
    if (!Valid() || FDatabase.FLost) return;
    try {
      FDatabase.RunCommands("CLOSE " + FName, false);
    } catch (...) {
      // A session that ended took its cursors with it.
    }
  }

  DBEngine::TSQLStatement& Read(std::int64_t First, int Count, bool Backward) override {
    // Where the cursor must stand for the FETCH to give First.
    std::int64_t before = Backward ? First + 1 : First - 1;
    std::string sql;
    if (FAt != before) sql = "MOVE ABSOLUTE " + NumberText(before) + " IN " + FName + "; ";
    sql += (Backward ? "FETCH BACKWARD " : "FETCH FORWARD ") + NumberText(Count) + " FROM " + FName;
    FAt = -1;  // not known while the request runs
    // The rows are read over UTF-8: a value that Windows-1252 lacks comes as the server
    // holds it, where a FETCH refused for it would have moved the cursor all the same.
    try {
      FRows.Take(FDatabase.RunCommands(sql, true));
    } catch (const EDatabaseError&) {
      // A ROLLBACK sent as SQL ends a cursor declared in its transaction unseen: one that
      // is gone says so by Valid, and the query runs again.
      if (!FDatabase.FLost && PQtransactionStatus(FDatabase.FHandle) == PQTRANS_IDLE && !Exists()) Abandon();
      throw;
    }
    int got = FRows.Rows();
    if (Backward) {
      FAt = got < Count ? 0 : before - got;
    } else if (got == Count) {
      FAt = before + got;
    } else if (got > 0 || (FRowCount >= 0 && before <= FRowCount)) {
      FRowCount = before + got;
      FAt = FRowCount + 1;
    }
    return FRows;
  }

  std::int64_t RowCount() override {
    if (FRowCount >= 0) return FRowCount;
    std::string sql = FAt < 0 ? "MOVE ABSOLUTE 0 IN " + FName + "; MOVE FORWARD ALL IN " + FName
                              : "MOVE FORWARD ALL IN " + FName;
    std::int64_t from = FAt < 0 ? 0 : FAt;
    FAt = -1;
    std::unique_ptr<TPgDatabase::TResult> moved = FDatabase.RunCommands(sql, false);
    FRowCount = from + std::strtoll(PQcmdTuples(moved->Handle), nullptr, 10);
    FAt = FRowCount + 1;
    return FRowCount;
  }
  std::int64_t KnownRowCount() const override { return FRowCount; }
  // The query ran to its end, Rows rows, and the cursor stands after the last.
  void Ran(std::int64_t Rows) {
    FRowCount = Rows;
    FAt = Rows + 1;
  }
  // Declared in a transaction that failed: there is nothing to close.
  void Abandon() { FGeneration = -1; }
  bool Exists() {
    try {
      std::string name = FName.substr(1, FName.size() - 2);  // without PQescapeIdentifier's quotes
      return PQntuples(FDatabase.Run("SELECT 1 FROM pg_catalog.pg_cursors WHERE name = $1", {TSQLValue::Text(name)})->Handle) > 0;
    } catch (const EDatabaseError&) {
      return true;
    }
  }

  bool Valid() const override {
    return FDatabase.FHandle && FGeneration == FDatabase.FGeneration &&
           (!FInTransaction || FRollbacks == FDatabase.FRollbacks);
  }

private:
  TPgDatabase& FDatabase;
  std::string FName;
  std::int64_t FGeneration, FRollbacks;
  bool FInTransaction;  // declared in a transaction of the caller's, which a rollback takes away
  std::int64_t FAt = 0;
  std::int64_t FRowCount = -1;
  TPgRows FRows;
};

// ---- TPgDatabase

TPgDatabase::TPgDatabase(Classes::TComponent* AOwner) : TSQLDatabase(AOwner) {}

TPgDatabase::~TPgDatabase() {
  ReleaseDataSets();
  if (FCancel) PQfreeCancel(FCancel);
  if (FHandle) PQfinish(FHandle);
}

PGconn* NativeHandle(const TPgDatabase& Database) { return Database.FHandle; }

void TPgDatabase::SetHost(const std::string& Value) {
  if (Value == FHost) return;
  // A new connection property ends the present connection, and the next use connects with the new
  // value. Port, database name, user name and service do the same; setting an equal value keeps
  // the connection.
  Close();
  FHost = Value;
}

void TPgDatabase::SetPort(std::int32_t Value) {
  if (Value == FPort) return;
  Close();
  // With 0 the port is not passed to libpq, which then takes its own default.
  FPort = std::clamp<std::int32_t>(Value, 0, 65535);
}

void TPgDatabase::SetPorts(const std::string& Value) {
  if (Value == FPorts) return;
  Close();
  FPorts = Value;
}

void TPgDatabase::SetTargetSessionAttrs(const std::string& Value) {
  if (Value == FTargetSessionAttrs) return;
  Close();
  FTargetSessionAttrs = Value;
}

void TPgDatabase::SetDatabaseName(const std::string& Value) {
  if (Value == FDatabaseName) return;
  Close();
  FDatabaseName = Value;
}

void TPgDatabase::SetUserName(const std::string& Value) {
  if (Value == FUserName) return;
  Close();
  FUserName = Value;
}

void TPgDatabase::SetService(const std::string& Value) {
  if (Value == FService) return;
  Close();
  FService = Value;
}

// Applies from the next Open on; 0 leaves the limit out of the connection's keywords.
void TPgDatabase::SetConnectTimeout(std::int32_t Value) { FConnectTimeout = std::max<std::int32_t>(0, Value); }

void TPgDatabase::SetLockTimeout(std::int32_t Value) {
  FLockTimeout = std::max<std::int32_t>(0, Value);
  // The limit belongs to the session, so an open connection is told at once, while Open sends it
  // for a new one. In PostgreSQL 0 means waiting without limit.
  if (FHandle && !FLost) ExecSQL("SET lock_timeout = " + NumberText(FLockTimeout));
}

std::string TPgDatabase::DescribeSource() const {
  std::string host = FHost, port = !FPorts.empty() ? FPorts : FPort > 0 ? std::to_string(FPort) : std::string(),
              database = FDatabaseName;
  if (FHandle) {
    host = PQhost(FHandle);
    port = PQport(FHandle);
    database = PQdb(FHandle);
  }
  if (!FService.empty() && !FHandle) return "service " + FService;
  return (host.empty() ? std::string("localhost") : host) + (port.empty() ? "" : ":" + port) + "/" + database;
}

std::string TPgDatabase::ReadOnlyReason() const {
  if (!FHandle) return {};
  const char* standby = PQparameterStatus(FHandle, "in_hot_standby");
  if (standby ? std::string_view(standby) == "on" : FStandby)
    return SysUtils::Format("the server %s is a standby, which only reads", {DescribeSource()});
  const char* readOnly = PQparameterStatus(FHandle, "default_transaction_read_only");
  if (readOnly && std::string_view(readOnly) == "on")
    return SysUtils::Format("the server %s takes no changes (default_transaction_read_only)", {DescribeSource()});
  return {};
}

PGconn* TPgDatabase::ConnectWaiting(const std::vector<std::string>& Keys, const std::vector<std::string>& Values) {
  // libpq waits for each host up to connect_timeout and goes on to the next of a list: that
  // waiting happens on a thread of its own, so that this one can keep a window painted and
  // give up at the user's word, leaving the thread to let go of what it made.
  struct TAttempt {
    std::mutex Lock;
    std::condition_variable Ended;
    PGconn* Handle = nullptr;
    bool Done = false;
    bool Abandoned = false;
  };
  auto attempt = std::make_shared<TAttempt>();
  std::thread([attempt, Keys, Values] {
    std::vector<const char*> keyWords, valueWords;
    for (std::size_t i = 0; i < Keys.size(); ++i) {
      keyWords.push_back(Keys[i].c_str());
      valueWords.push_back(Values[i].c_str());
    }
    keyWords.push_back(nullptr);
    valueWords.push_back(nullptr);
    PGconn* handle = PQconnectdbParams(keyWords.data(), valueWords.data(), 0);
    std::lock_guard<std::mutex> lock(attempt->Lock);
    if (attempt->Abandoned) {
      PQfinish(handle);
    } else {
      attempt->Handle = handle;
    }
    attempt->Done = true;
    attempt->Ended.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(attempt->Lock);
  while (!attempt->Ended.wait_for(lock, std::chrono::milliseconds(20), [&] { return attempt->Done; })) {
    lock.unlock();
    bool stop = ShouldStop();
    lock.lock();
    if (stop && !attempt->Done) {
      attempt->Abandoned = true;
      std::string why = StopMessage();
      throw EDatabaseError(SysUtils::Format("Cannot connect to %s: %s", {DescribeSource(), why.empty() ? std::string("interrupted") : why}));
    }
  }
  return attempt->Handle;
}

void TPgDatabase::Open() {
  if (FHandle && FLost) ConnectionLost();
  if (FHandle) return;
  TRun run(*this, 0);
  // Each property is one keyword's value: a database name is never read as a connection
  // string; a host list is libpq's own, hosts separated by commas.
  std::vector<std::string> keys, values;
  auto add = [&](const char* Key, const std::string& Value, std::string_view What) {
    if (Value.empty()) return;
    keys.emplace_back(Key);
    values.push_back(DBEngine::AnsiToUtf8(Value, What));
  };
  add("host", FHost, "The host name");
  add("port", !FPorts.empty() ? FPorts : FPort > 0 ? std::to_string(FPort) : std::string(), "The port");
  add("dbname", FDatabaseName, "The database name");
  add("user", FUserName, "The user name");
  add("service", FService, "The service name");
  add("connect_timeout", FConnectTimeout > 0 ? std::to_string(FConnectTimeout) : std::string(), "The timeout");
  add("target_session_attrs", FTargetSessionAttrs, "The kind of server");
  // The wire speaks the code page; in Windows-1252 a statement that needs more switches to
  // UTF-8 for its run.
  add("client_encoding", CodePage::IsUtf8() ? "UTF8" : "WIN1252", "The encoding");
  add("fallback_application_name", Name().empty() ? std::string("verrtools") : Name(), "The component's name");
  PGconn* handle = ConnectWaiting(keys, values);
  if (!handle) throw EDatabaseError(SysUtils::Format("Cannot connect to %s: out of memory", {DescribeSource()}));
  if (PQstatus(handle) != CONNECTION_OK) {
    std::string message = Trimmed(PQerrorMessage(handle));
    PQfinish(handle);
    throw EDatabaseError(SysUtils::Format("Cannot connect to %s: %s", {DescribeSource(), message}));
  }
  // The server's notices ("table does not exist, skipping") are no errors, and nothing is logged.
  PQsetNoticeProcessor(handle, [](void*, const char*) {}, nullptr);
  // Values in the forms the statements read and write.
  std::string settings = "SET DateStyle = 'ISO, YMD'; SET IntervalStyle = 'postgres'; SET extra_float_digits = 3; "
                         "SET bytea_output = 'hex'; SET lock_timeout = " + NumberText(FLockTimeout);
  CountRoundTrip();
  PGresult* result = PQexec(handle, settings.c_str());
  if (PQresultStatus(result) != PGRES_COMMAND_OK) {
    std::string message = Trimmed(PQerrorMessage(handle));
    PQclear(result);
    PQfinish(handle);
    throw EDatabaseError(SysUtils::Format("Cannot connect to %s: %s", {DescribeSource(), message}));
  }
  PQclear(result);
  // A server older than 14 does not report being a standby: asked once.
  FStandby = false;
  if (!PQparameterStatus(handle, "in_hot_standby")) {
    CountRoundTrip();
    PGresult* recovery = PQexec(handle, "SELECT pg_catalog.pg_is_in_recovery()");
    FStandby = PQresultStatus(recovery) == PGRES_TUPLES_OK && PQntuples(recovery) == 1 &&
               std::string_view(PQgetvalue(recovery, 0, 0)) == "t";
    PQclear(recovery);
  }
  {
    std::lock_guard<std::mutex> lock(FCancelLock);
    FCancel = PQgetCancel(handle);
  }
  FHandle = handle;
  FLost = false;
  FTransactionOpen = FTransactionLost = FCommitUnknown = false;
  ++FGeneration;
}

void TPgDatabase::Close() {
  if (!FHandle) return;
  CloseDataSets();
  Rollback();
  ConnectionLost();
  FTransactionLost = false;
}

void TPgDatabase::ConnectionLost() noexcept {
  if (!FHandle) return;
  if (FTransactionOpen) FTransactionLost = true;
  FTransactionOpen = false;
  {
    std::lock_guard<std::mutex> lock(FCancelLock);
    if (FCancel) PQfreeCancel(FCancel);
    FCancel = nullptr;
  }
  PQfinish(FHandle);
  FHandle = nullptr;
  FLost = false;
  FTypes.clear();
  FOrigins.clear();
}

void TPgDatabase::EngineInterrupt() noexcept {
  std::lock_guard<std::mutex> lock(FCancelLock);
  char error[256];
  if (FCancel) PQcancel(FCancel, error, sizeof error);
}

PGresult* TPgDatabase::Await() {
  CountRoundTrip();
  int socket = PQsocket(FHandle);
  bool cancelled = false;
  PGresult* kept = nullptr;
  for (;;) {
    // What libpq still holds goes out, then its answer comes in, in steps short enough for
    // the wait handler and the time limit.
    for (;;) {
      int flushed = PQflush(FHandle);
      if (flushed < 0 || (flushed == 0 && !PQisBusy(FHandle))) break;
      pollfd ready{socket, static_cast<short>(POLLIN | (flushed > 0 ? POLLOUT : 0)), 0};
      if (poll(&ready, 1, 20) > 0 && (ready.revents & (POLLIN | POLLERR | POLLHUP)) && !PQconsumeInput(FHandle)) break;
      if (!cancelled && ShouldStop()) {
        EngineInterrupt();
        cancelled = true;
      }
    }
    PGresult* result = PQgetResult(FHandle);
    if (!result) break;
    if (kept && PQresultStatus(kept) == PGRES_FATAL_ERROR) {
      PQclear(result);
    } else {
      PQclear(kept);
      kept = result;
    }
    if (PQstatus(FHandle) == CONNECTION_BAD) break;
  }
  return kept;
}

void TPgDatabase::CheckConnected() {
  // The first use opens the connection, so callers need not do it.
  if (!FHandle) Open();
  // Until the one who met the failure has closed everything, nothing more is sent.
  if (FLost)
    throw EDatabaseError(SysUtils::Format("%s: The connection to the server was lost", {DescribeSource()}));
}

bool TPgDatabase::WireIsUtf8() const {
  // Asked of libpq each time rather than remembered, so a client_encoding changed by a statement
  // is noticed. A handle must be there.
  return std::string_view(pg_encoding_to_char(PQclientEncoding(FHandle))) == "UTF8";
}

void TPgDatabase::SetWireUtf8(bool Value) {
  if (WireIsUtf8() == Value) return;
  if (PQsetClientEncoding(FHandle, Value ? "UTF8" : "WIN1252") != 0) {
    // The server takes both encodings: a failure here is the connection failing, which
    // libpq may not have marked yet (a server that closed it meanwhile).
    FLost = true;
    throw EDatabaseError(SysUtils::Format("%s: The connection to the server was lost: %s",
                                          {DescribeSource(), Trimmed(PQerrorMessage(FHandle))}));
  }
}

void TPgDatabase::RaiseResultError(PGresult* Result) {
  const char* state = Result ? PQresultErrorField(Result, PG_DIAG_SQLSTATE) : nullptr;
  const char* primary = Result ? PQresultErrorField(Result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  const char* detail = Result ? PQresultErrorField(Result, PG_DIAG_MESSAGE_DETAIL) : nullptr;
  const char* position = Result ? PQresultErrorField(Result, PG_DIAG_STATEMENT_POSITION) : nullptr;
  std::int32_t at = position ? std::atoi(position) : 0;
  bool utf8 = WireIsUtf8();
  std::string message = MessageText(Trimmed(primary ? primary : PQerrorMessage(FHandle)), utf8);
  if (detail) message += " (" + MessageText(Trimmed(detail), utf8) + ")";
  bool locked = state && std::string_view(state) == LockNotAvailable;
  bool cancelled = state && std::string_view(state) == QueryCanceled;
  // An immediate shutdown answers with its message and then closes: the loss is known at
  // the first failure, not at the next statement's.
  bool ended = state ? EndsTheConnection(state) : !Result || PQstatus(FHandle) == CONNECTION_BAD;
  PQclear(Result);
  if (PQstatus(FHandle) == CONNECTION_BAD || ended) {
    FLost = true;
    std::string why = primary ? message : Trimmed(PQerrorMessage(FHandle));
    throw EDatabaseError(SysUtils::Format("%s: The connection to the server was lost: %s", {DescribeSource(), why}));
  }
  if (cancelled)
    if (std::string stopped = StopMessage(); !stopped.empty()) throw EDatabaseError(stopped);
  if (locked)
    throw EDatabaseError(SysUtils::Format("%s: The record is locked by another session (waited %d ms)",
                                          {DescribeSource(), FLockTimeout}));
  if (at > 0) throw DB::ESQLError(SysUtils::Format("%s: %s", {DescribeSource(), message}), at);
  throw EDatabaseError(SysUtils::Format("%s: %s", {DescribeSource(), message}));
}

template <class F>
std::unique_ptr<TPgDatabase::TResult> TPgDatabase::Exec(const std::string& SQL, bool NeedsUtf8, bool MayRetry, F Send) {
  CheckConnected();
  std::string ansi;
  bool utf8 = CodePage::IsUtf8() || NeedsUtf8 || !DBEngine::TryUtf8ToAnsi(SQL, ansi);
  for (;;) {
    SetWireUtf8(utf8);
    PGresult* result = Send(utf8 ? SQL : ansi, utf8);
    ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) return std::make_unique<TResult>(result, utf8);
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    // The server refuses to send a character that Windows-1252 lacks. Outside a
    // transaction nothing was changed, so the statement is sent again over UTF-8, and the
    // datasets show such a value as the server holds it, read-only.
    if (!utf8 && MayRetry && state && std::string_view(state) == Untranslatable &&
        PQtransactionStatus(FHandle) == PQTRANS_IDLE) {
      PQclear(result);
      utf8 = true;
      continue;
    }
    RaiseResultError(result);
  }
}

std::unique_ptr<TPgDatabase::TResult> TPgDatabase::Run(const std::string& SQL, const std::vector<TSQLValue>& Values) {
  bool needsUtf8 = false;
  std::string ansi;
  for (const TSQLValue& v : Values)
    if (v.Type == DBEngine::stText && !DBEngine::TryUtf8ToAnsi(v.Bytes, ansi)) needsUtf8 = true;
  return Exec(SQL, needsUtf8, true, [&](const std::string& Text, bool Utf8) {
    std::size_t n = Values.size();
    std::vector<std::string> texts(n);
    std::vector<const char*> pointers(n, nullptr);
    std::vector<int> lengths(n, 0), formats(n, 0);
    std::vector<Oid> types(n, 0);  // the server infers each from where it stands
    for (std::size_t i = 0; i < n; ++i) {
      const TSQLValue& v = Values[i];
      if (v.Type == DBEngine::stNull) continue;
      if (v.Type == DBEngine::stBlob) {
        // The bytes themselves, never escaped, and not copied on the way.
        pointers[i] = v.Data().data();
        lengths[i] = static_cast<int>(v.Data().size());
        formats[i] = 1;
        types[i] = ByteaOid;
        continue;
      }
      texts[i] = ParamText(v, Utf8);
      pointers[i] = texts[i].data();
      lengths[i] = static_cast<int>(texts[i].size());
    }
    if (!PQsendQueryParams(FHandle, Text.c_str(), static_cast<int>(n), types.data(), pointers.data(), lengths.data(),
                           formats.data(), 0))
      return static_cast<PGresult*>(nullptr);
    return Await();
  });
}

std::unique_ptr<TPgDatabase::TResult> TPgDatabase::RunCommands(const std::string& SQL, bool Utf8) {
  return Exec(SQL, Utf8, false, [&](const std::string& Text, bool) -> PGresult* {
    if (!PQsendQuery(FHandle, Text.c_str())) return nullptr;
    return Await();
  });
}

std::unique_ptr<DBEngine::THeldResult> TPgDatabase::HoldResult(const std::string& Select,
                                                               const std::vector<TSQLValue>& Values) {
  CheckConnected();
  std::string name = QuoteIdentifier("verr_cursor_" + std::to_string(++HeldCursors));
  TNumberedSQL numbered = NumberParams(Select, DescribeSource());
  // The query runs to its end in a statement of its own (the MOVE), under the statement
  // timeout and the program's wait like any other, and says how many rows it gave; the
  // commit keeps them. A query declared bare outside a transaction would run at its
  // implicit commit instead, where no statement timeout reaches it. Inside the caller's
  // transaction the rows are kept at its commit, and a rollback takes them away.
  bool inTransaction = InTransaction();
  if (!inTransaction) RunCommands("BEGIN", false);
  std::unique_ptr<TPgHeldResult> held;
  try {
    Run("DECLARE " + name + " SCROLL CURSOR WITH HOLD FOR " + numbered.Text, Values);
    held = std::make_unique<TPgHeldResult>(*this, name, inTransaction);
    std::unique_ptr<TResult> moved = RunCommands("MOVE FORWARD ALL IN " + name, false);
    held->Ran(std::strtoll(PQcmdTuples(moved->Handle), nullptr, 10));
    if (!inTransaction) RunCommands("COMMIT", false);
  } catch (...) {
    if (held) held->Abandon();
    if (!inTransaction && !FLost) Rollback();
    throw;
  }
  return held;
}

std::unique_ptr<TPgDatabase::TResult> TPgDatabase::Describe(const std::string& SQL) {
  std::unique_ptr<TResult> described = Exec(SQL, false, true, [&](const std::string& Text, bool) -> PGresult* {
    if (!PQsendPrepare(FHandle, "", Text.c_str(), 0, nullptr)) return nullptr;
    PGresult* prepared = Await();
    if (PQresultStatus(prepared) != PGRES_COMMAND_OK) return prepared;
    PQclear(prepared);
    if (!PQsendDescribePrepared(FHandle, "")) return nullptr;
    return Await();
  });
  std::vector<std::pair<std::uint32_t, int>> columns;
  for (int i = 0; i < PQnfields(described->Handle); ++i)
    if (PQftable(described->Handle, i) != InvalidOid && PQftablecol(described->Handle, i) > 0)
      columns.emplace_back(PQftable(described->Handle, i), PQftablecol(described->Handle, i));
  LearnOrigins(columns);
  return described;
}

std::unique_ptr<DBEngine::TSQLStatement> TPgDatabase::Prepare(std::string_view SQL) {
  CheckConnected();
  TNumberedSQL numbered = NumberParams(SQL, DescribeSource());
  return std::make_unique<TPgStatement>(*this, std::move(numbered.Text), std::move(numbered.Names), numbered.Count);
}

void TPgDatabase::ExecSQL(std::string_view SQL, std::initializer_list<TSQLValue> Params) {
  try {
    if (Params.size() > 0) {
      Run(DBEngine::AnsiToUtf8(SQL, "The SQL text"), std::vector<TSQLValue>(Params));
      return;
    }
    CheckConnected();
    TRun run(*this, 0);
    SetWireUtf8(CodePage::IsUtf8());
    // The simple protocol, which takes several statements at once: the text goes as it is,
    // in the code page that the wire speaks.
    std::string text(SQL);
    PGresult* result = PQsendQuery(FHandle, text.c_str()) ? Await() : nullptr;
    ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY) RaiseResultError(result);
    PQclear(result);
  } catch (...) {
    if (FLost) ConnectionLost();
    throw;
  }
}

std::string TPgDatabase::QuoteIdentifier(std::string_view Name) const {
  // Quoting through libpq needs a connection, as it goes by the connection's encoding.
  if (!FHandle) return TSQLConnection::QuoteIdentifier(Name);
  char* quoted = PQescapeIdentifier(FHandle, Name.data(), Name.size());
  if (!quoted)
    throw EDatabaseError(SysUtils::Format("%s: %s", {DescribeSource(), Trimmed(PQerrorMessage(FHandle))}));
  std::string text(quoted);
  // The quoted text is libpq's memory and must be given back through its own function.
  PQfreemem(quoted);
  return text;
}

void TPgDatabase::StartTransaction() {
  CheckConnected();
  FTransactionLost = false;
  Execute("BEGIN");
  FTransactionOpen = true;
}

void TPgDatabase::Commit() {
  if (FTransactionLost) {
    // A COMMIT on the new connection would commit nothing and say nothing of it.
    FTransactionLost = false;
    throw EDatabaseError(SysUtils::Format(
        "%s: The connection to the server was lost during the transaction: nothing of it was written", {DescribeSource()}));
  }
  try {
    Execute("COMMIT");
    FTransactionOpen = false;
  } catch (const EDatabaseError& e) {
    FTransactionOpen = false;
    if (!FLost) throw;
    FCommitUnknown = true;
    throw EDatabaseError(e.Message() + " (while committing: whether the change was written is not known)");
  }
}

void TPgDatabase::Rollback() noexcept {
  FTransactionOpen = FTransactionLost = false;
  if (!FHandle || FLost || !InTransaction()) return;
  ++FRollbacks;
  CountRoundTrip();
  PQclear(PQexec(FHandle, "ROLLBACK"));
}

bool TPgDatabase::InTransaction() const {
  if (!FHandle) return false;
  PGTransactionStatusType status = PQtransactionStatus(FHandle);
  // A transaction in error counts as well: the server refuses further work until it is rolled
  // back.
  return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

// ---- The classes' tables

const TypInfo::TClassInfo& TPgDatabase::StaticClassInfo() {
  using C = TPgDatabase;
  static const TypInfo::TClassInfo info = TypInfo::TPublish<C>("TPgDatabase", &Classes::TComponent::StaticClassInfo())
      .Property("Host", &C::Host, &C::SetHost)
      .Property("Port", &C::Port, &C::SetPort).Default(0)
      .Property("Ports", &C::Ports, &C::SetPorts)
      .Property("DatabaseName", &C::DatabaseName, &C::SetDatabaseName)
      .Property("UserName", &C::UserName, &C::SetUserName)
      .Property("Service", &C::Service, &C::SetService)
      .Property("ConnectTimeout", &C::ConnectTimeout, &C::SetConnectTimeout).Default(10)
      .Property("LockTimeout", &C::LockTimeout, &C::SetLockTimeout).Default(5000)
      .Property("Connected", &C::Connected, &C::SetConnected).Default(false);
  return info;
}

void Initialization() {
  // TPgDataSet is not registered, being just the common base of the table and the query.
  Classes::RegisterClasses({&TPgDatabase::StaticClassInfo(), &TPgTable::StaticClassInfo(), &TPgQuery::StaticClassInfo()});
}

}  // namespace PgDB
