// SQLite: the database file, its statements, its schema and its datasets.
#include "SQLiteDB.h"
#include "SQLiteDBNative.h"

#include <sqlite3.h>

#include <algorithm>
#include <thread>

namespace SQLiteDB {

using DB::EDatabaseError;
using DBEngine::TSQLValue;

namespace {

class TSQLiteStatement : public DBEngine::TSQLStatement {
public:
  TSQLiteStatement(const TSQLiteDatabase& ADatabase, sqlite3_stmt* AHandle) : FDatabase(ADatabase), FHandle(AHandle) {}
  // Finalizing a null handle does nothing, which matters because Prepare wraps the handle before
  // it tests whether the text held a statement at all.
  ~TSQLiteStatement() override { sqlite3_finalize(FHandle); }

  int ParamCount() const override { return sqlite3_bind_parameter_count(FHandle); }

  // SQLite gives the name with its prefix, so ":id" becomes "id" and "?2" becomes "2". A plain "?"
  // has no name: SQLite returns null and the result is an empty string.
  std::string ParamName(int Index) const override {
    const char* name = sqlite3_bind_parameter_name(FHandle, Index + 1);
    return name ? std::string(name + 1) : std::string();
  }

  void Bind(int Index, const TSQLValue& Value) override {
    int rc = SQLITE_OK;
    int at = Index + 1;
    switch (Value.Type) {
      case DBEngine::stNull: rc = sqlite3_bind_null(FHandle, at); break;
      case DBEngine::stInteger: rc = sqlite3_bind_int64(FHandle, at, Value.Integer); break;
      case DBEngine::stFloat: rc = sqlite3_bind_double(FHandle, at, Value.Float); break;
      case DBEngine::stText:
        rc = sqlite3_bind_text64(FHandle, at, Value.Bytes.data(), Value.Bytes.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
      case DBEngine::stBlob: {
        // An empty blob is a blob, not a null. Borrowed bytes outlive the run: not copied.
        std::string_view data = Value.Data();
        rc = data.empty() ? sqlite3_bind_zeroblob(FHandle, at, 0)
                          : sqlite3_bind_blob64(FHandle, at, data.data(), data.size(),
                                                Value.IsBorrowed() ? SQLITE_STATIC : SQLITE_TRANSIENT);
        break;
      }
    }
    if (rc != SQLITE_OK) FDatabase.RaiseError(rc);
  }

  bool Step() override {
    if (!FStarted) FDatabase.CountRoundTrip();
    FStarted = true;
    int rc = sqlite3_step(FHandle);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    FDatabase.RaiseError(rc, true);
  }

  void Reset() override {
    sqlite3_reset(FHandle);
    FStarted = false;
  }

  int ColumnCount() const override { return sqlite3_column_count(FHandle); }

  // SQLite returns null for what a column lacks, such as the declared type and table of an
  // expression; it becomes an empty string here. FieldDefFor relies on that: an empty Table makes
  // the field read-only.
  DBEngine::TColumnInfo Column(int Index) const override {
    auto text = [](const char* s) { return s ? std::string(s) : std::string(); };
    return {text(sqlite3_column_name(FHandle, Index)), text(sqlite3_column_decltype(FHandle, Index)),
            text(sqlite3_column_table_name(FHandle, Index)), text(sqlite3_column_origin_name(FHandle, Index))};
  }

  // The choice follows the type of the value stored in this row, not the column's declared type,
  // since SQLite lets the two differ. The type is asked before the value is fetched because
  // fetching may convert it.
  TSQLValue Value(int Index) const override {
    switch (sqlite3_column_type(FHandle, Index)) {
      case SQLITE_INTEGER: return TSQLValue::Int(sqlite3_column_int64(FHandle, Index));
      case SQLITE_FLOAT: return TSQLValue::Real(sqlite3_column_double(FHandle, Index));
      case SQLITE_TEXT: {
        // The text is fetched before its length: sqlite3_column_bytes then counts the bytes of the
        // UTF-8 form just made. Taking the length from there also keeps text that has a zero byte
        // inside.
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(FHandle, Index));
        return TSQLValue::Text(std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(FHandle, Index))));
      }
      case SQLITE_BLOB: {
        // SQLite returns a null pointer for a blob of length zero, so that case becomes an empty
        // blob and not a null value.
        auto* p = static_cast<const char*>(sqlite3_column_blob(FHandle, Index));
        int size = sqlite3_column_bytes(FHandle, Index);
        return TSQLValue::Blob(p ? std::string(p, static_cast<std::size_t>(size)) : std::string());
      }
      default: return TSQLValue();
    }
  }

private:
  const TSQLiteDatabase& FDatabase;
  sqlite3_stmt* FHandle;
  bool FStarted = false;  // stepped since the last reset: the run is one request
};

// Compares case exactly: Upper must already be in capitals, as FieldDefFor makes it, and Word is
// given in capitals.
bool Contains(const std::string& Upper, std::string_view Word) { return Upper.find(Word) != std::string::npos; }

// Asked while a statement is prepared. fts3_tokenizer() reads and writes the tokenizers'
// function pointers: the connection's setting turns off only its two-argument form with
// literal arguments, not with bound ones, nor the one-argument form that shows an address.
int Authorize(void*, int Action, const char*, const char* Function, const char*, const char*) {
  if (Action == SQLITE_FUNCTION && Function && sqlite3_stricmp(Function, "fts3_tokenizer") == 0) return SQLITE_DENY;
  return SQLITE_OK;
}

}  // namespace

// ---- TSQLiteDatabase

TSQLiteDatabase::TSQLiteDatabase(Classes::TComponent* AOwner) : TSQLDatabase(AOwner) {}

TSQLiteDatabase::~TSQLiteDatabase() {
  ReleaseDataSets();
  if (FHandle) sqlite3_close_v2(FHandle);
}

// Called every thousand steps of the engine's machine while a statement runs.
int TSQLiteDatabase::Progress(void* Self) { return static_cast<TSQLiteDatabase*>(Self)->ShouldStop() ? 1 : 0; }

// Called while another connection holds the lock: waits for it in short naps up to
// BusyTimeout, so that the wait can be stopped and the program stays painted meanwhile.
int TSQLiteDatabase::Busy(void* Self, int Count) {
  auto* d = static_cast<TSQLiteDatabase*>(Self);
  auto now = std::chrono::steady_clock::now();
  if (Count == 0) d->FBusySince = now;
  if (d->ShouldStop()) return 0;
  auto left = std::chrono::milliseconds(d->FBusyTimeout) - (now - d->FBusySince);
  if (left <= std::chrono::milliseconds(0)) return 0;
  std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(5)));
  return 1;
}

void TSQLiteDatabase::EngineInterrupt() noexcept {
  std::lock_guard<std::mutex> lock(FHandleLock);
  if (FHandle) sqlite3_interrupt(FHandle);
}

sqlite3* NativeHandle(const TSQLiteDatabase& Database) { return Database.FHandle; }

// A new name closes the connection and its datasets but opens nothing: the new file is opened when
// Open is called or something needs a connection.
void TSQLiteDatabase::SetFileName(const std::string& Value) {
  if (Value == FFileName) return;
  Close();
  FFileName = Value;
}

// SQLite fixes the access mode when the file is opened, so a change has to close the connection
// for the next Open to apply it.
void TSQLiteDatabase::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  Close();
  FReadOnly = Value;
}

void TSQLiteDatabase::SetTrustedSchema(bool Value) {
  if (Value == FTrustedSchema) return;
  Close();
  FTrustedSchema = Value;
}

void TSQLiteDatabase::SetBusyTimeout(std::int32_t Value) { FBusyTimeout = std::max<std::int32_t>(0, Value); }

void TSQLiteDatabase::Open() {
  if (FHandle) return;
  if (FFileName.empty()) throw EDatabaseError(SysUtils::Format("%s: No database file name given", {Name()}));
  // A name starting "file:" would be read as a URI, whose options could change how and
  // what is opened: it is a file in this folder.
  std::string path = FFileName.starts_with("file:") ? "./" + FFileName : FFileName;
  int flags = FReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | (FCreateIfMissing ? SQLITE_OPEN_CREATE : 0);
  // The connection is used on one thread at a time (its owner's; Interrupt, the one call from
  // another thread, needs no lock): no mutex around every call that reads a value.
  flags |= SQLITE_OPEN_NOMUTEX;
  sqlite3* handle = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    sqlite3_close_v2(handle);
    throw EDatabaseError(SysUtils::Format("Cannot open database '%s': %s", {FFileName, message}));
  }
  sqlite3_extended_result_codes(handle, 1);
  sqlite3_enable_load_extension(handle, 0);
  sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
  sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, FTrustedSchema ? 1 : 0, nullptr);
  sqlite3_set_authorizer(handle, Authorize, nullptr);
  sqlite3_busy_handler(handle, Busy, this);
  sqlite3_progress_handler(handle, 1000, Progress, this);
  {
    std::lock_guard<std::mutex> lock(FHandleLock);
    FHandle = handle;
  }
  // A file that is no database, or one damaged at its start, shows now and not at the first read.
  try {
    Execute("SELECT count(*) FROM sqlite_schema");
  } catch (...) {
    std::lock_guard<std::mutex> lock(FHandleLock);
    sqlite3_close_v2(FHandle);
    FHandle = nullptr;
    throw;
  }
}

void TSQLiteDatabase::Close() {
  if (!FHandle) return;
  CloseDataSets();
  Rollback();
  std::lock_guard<std::mutex> lock(FHandleLock);
  sqlite3_close_v2(FHandle);
  FHandle = nullptr;
}

void TSQLiteDatabase::CheckConnected() {
  if (!FHandle) Open();
}

void TSQLiteDatabase::RaiseError(int Code, bool Stepping, std::string_view Statement) const {
  int primary = Code & 0xFF;
  // Stopped at the connection's word (Interrupt, the time limit, the wait handler): said so.
  if (primary == SQLITE_INTERRUPT || primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
    if (std::string stopped = StopMessage(); !stopped.empty()) throw EDatabaseError(stopped);
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
    throw EDatabaseError(SysUtils::Format("%s: The database is locked by another connection (waited %d ms)",
                                          {FFileName, FBusyTimeout}));
  std::string message = FHandle ? sqlite3_errmsg(FHandle) : sqlite3_errstr(Code);
  if (Stepping && primary == SQLITE_ERROR && (message.starts_with("no such column") || message.starts_with("no such table")))
    throw EDatabaseError(SysUtils::Format("%s: The table changed after the dataset opened (%s); open the dataset again",
                                          {FFileName, message}));
  std::string text = SysUtils::Format("%s: %s", {FFileName, message});
  int offset = FHandle && !Statement.empty() ? sqlite3_error_offset(FHandle) : -1;
  if (offset >= 0 && static_cast<std::size_t>(offset) <= Statement.size()) {
    // The engine counts bytes of UTF-8; a user counts characters.
    std::int32_t position = 1;
    for (unsigned char c : Statement.substr(0, static_cast<std::size_t>(offset)))
      if ((c & 0xC0) != 0x80) ++position;
    throw DB::ESQLError(text, position);
  }
  throw EDatabaseError(text);
}

std::string TSQLiteDatabase::ReturnedColumn(const std::string&, std::string_view Name, bool RowId) const {
  // SQLite takes no qualified names after RETURNING, and would read a double-quoted name it
  // does not find as a string there; a name in backquotes is only ever a name.
  if (RowId) return std::string(Name);
  std::string quoted = "`";
  for (char c : Name) {
    if (c == '`') quoted += '`';
    quoted += c;
  }
  return quoted + '`';
}

std::unique_ptr<DBEngine::TSQLStatement> TSQLiteDatabase::Prepare(std::string_view SQL) { return Prepared(SQL, false); }

// A name missing now was there when the dataset opened: its table changed meanwhile.
std::unique_ptr<DBEngine::TSQLStatement> TSQLiteDatabase::PrepareAgain(std::string_view SQL) { return Prepared(SQL, true); }

bool TSQLiteDatabase::SeeksOnly(const std::string& SQL) {
  std::unique_ptr<DBEngine::TSQLStatement> plan = Prepare("EXPLAIN QUERY PLAN " + SQL);
  bool any = false;
  while (plan->Step()) {
    // "SEARCH big USING INTEGER PRIMARY KEY (rowid=?)"; a SCAN, a sort into a temporary
    // B-tree, a subquery materialised or an index that need not be unique is no seek.
    std::string detail = plan->Value(3).Bytes;
    if (!detail.starts_with("SEARCH ") || detail.find("PRIMARY KEY") == std::string::npos) return false;
    any = true;
  }
  return any;
}

std::unique_ptr<DBEngine::TSQLStatement> TSQLiteDatabase::Prepared(std::string_view SQL, bool Again) {
  CheckConnected();
  sqlite3_stmt* handle = nullptr;
  const char* tail = nullptr;
  CountRoundTrip();
  int rc = sqlite3_prepare_v2(FHandle, SQL.data(), static_cast<int>(SQL.size()), &handle, &tail);
  if (rc != SQLITE_OK) RaiseError(rc, Again, SQL);
  auto statement = std::make_unique<TSQLiteStatement>(*this, handle);
  if (!handle) throw EDatabaseError(SysUtils::Format("%s: The SQL text holds no statement", {FFileName}));
  std::string_view rest(tail, static_cast<std::size_t>(SQL.data() + SQL.size() - tail));
  if (rest.find_first_not_of(" \t\r\n;") != std::string_view::npos)
    throw EDatabaseError(SysUtils::Format("%s: Only one SQL statement may be given here", {FFileName}));
  return statement;
}

void TSQLiteDatabase::ExecSQL(std::string_view SQL, std::initializer_list<TSQLValue> Params) {
  CheckConnected();
  TRun run(*this, 0);
  std::string utf8 = DBEngine::AnsiToUtf8(SQL, "The SQL text");
  const char* at = utf8.data();
  const char* end = utf8.data() + utf8.size();
  bool first = true;
  while (at < end) {
    sqlite3_stmt* handle = nullptr;
    const char* tail = nullptr;
    CountRoundTrip();
    int rc = sqlite3_prepare_v2(FHandle, at, static_cast<int>(end - at), &handle, &tail);
    if (rc != SQLITE_OK) RaiseError(rc);
    at = tail;
    if (!handle) continue;  // a comment or a lone semicolon
    TSQLiteStatement statement(*this, handle);
    if (Params.size() > 0) {
      if (!first) throw EDatabaseError(SysUtils::Format("%s: Parameters go with a single SQL statement", {FFileName}));
      int i = 0;
      for (const TSQLValue& v : Params) statement.Bind(i++, v);
    }
    first = false;
    while (statement.Step()) {
    }
  }
}

void TSQLiteDatabase::StartTransaction() {
  CheckConnected();
  // The write lock is taken at once, waiting for another writer as long as BusyTimeout says.
  Execute("BEGIN IMMEDIATE");
}

void TSQLiteDatabase::Commit() { Execute("COMMIT"); }

void TSQLiteDatabase::Rollback() noexcept {
  if (FHandle && !sqlite3_get_autocommit(FHandle)) {
    CountRoundTrip();
    sqlite3_exec(FHandle, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

// Asks SQLite instead of keeping a flag, so a BEGIN run through ExecSQL counts as well. Autocommit
// is off exactly while a transaction is open.
bool TSQLiteDatabase::InTransaction() const { return FHandle && !sqlite3_get_autocommit(FHandle); }

DBEngine::TTableInfo TSQLiteDatabase::DescribeTable(std::string_view Table) {
  DBEngine::TTableInfo info;
  std::string table(Table);
  auto kind = Prepare(
      "SELECT type FROM sqlite_schema WHERE name = ?1 COLLATE NOCASE AND type IN ('table', 'view') "
      "UNION ALL SELECT type FROM sqlite_temp_schema WHERE name = ?1 COLLATE NOCASE AND type IN ('table', 'view')");
  kind->Bind(0, TSQLValue::Text(table));
  if (!kind->Step()) throw EDatabaseError(SysUtils::Format("%s: no such table: %s", {FFileName, table}));
  info.IsView = kind->Value(0).Bytes == "view";
  auto columns = Prepare("SELECT name, type, \"notnull\", dflt_value IS NOT NULL, pk, hidden FROM pragma_table_xinfo(?1)");
  columns->Bind(0, TSQLValue::Text(table));
  int keyColumns = 0;
  while (columns->Step()) {
    std::int64_t hidden = columns->Value(5).Integer;
    if (hidden == 1) continue;  // a virtual table's hidden column
    DBEngine::TTableInfo::TColumn c;
    c.Name = columns->Value(0).Bytes;
    c.DeclaredType = columns->Value(1).Bytes;
    c.NotNull = columns->Value(2).Integer != 0;
    c.HasDefault = columns->Value(3).Integer != 0;
    c.KeyPosition = static_cast<int>(columns->Value(4).Integer);
    c.Generated = hidden == 2 || hidden == 3;
    if (c.KeyPosition > 0) ++keyColumns;
    info.Columns.push_back(std::move(c));
  }
  if (info.IsView) return info;
  // The row number has three names; a column may have taken one of them.
  std::string rowId;
  for (std::string_view candidate : {"rowid", "_rowid_", "oid"}) {
    bool taken = std::any_of(info.Columns.begin(), info.Columns.end(),
                             [&](const auto& c) { return SysUtils::SameText(c.Name, candidate); });
    if (taken) continue;
    try {
      Prepare("SELECT " + std::string(candidate) + " FROM " + QuoteIdentifier(table) + " LIMIT 0");
      rowId = candidate;
    } catch (const EDatabaseError&) {
      // a table without row numbers
    }
    break;
  }
  if (keyColumns == 1 && !rowId.empty()) {
    for (auto& c : info.Columns)
      if (c.KeyPosition == 1 && SysUtils::SameText(c.DeclaredType, "INTEGER")) c.RowIdAlias = true;
  }
  // A key other than the row number may hold nulls unless its columns say NOT NULL (SQLite
  // keeps that old leniency), and "key > value" never reaches a null: such a table pages
  // and writes by its row numbers.
  bool nullableKey = std::any_of(info.Columns.begin(), info.Columns.end(),
                                 [](const auto& c) { return c.KeyPosition > 0 && !c.NotNull && !c.RowIdAlias; });
  if (keyColumns == 0 || (nullableKey && !rowId.empty())) {
    for (auto& c : info.Columns) c.KeyPosition = 0;
    info.RowIdName = rowId;
  }
  return info;
}

// Picks the field type from the declared type. The tests run from special to general: BOOLEAN and
// DATE have numeric affinity in SQLite, so they must be recognised before the affinity decides.
// VARCHAR(30) becomes a string of size 30, and MONEY a read-only string.
DB::TFieldDef TSQLiteDatabase::FieldDefFor(const DBEngine::TColumnInfo& Column, bool RowIdAlias) const {
  DB::TFieldDef def;
  std::string type = SysUtils::UpperCase(Column.DeclaredType);
  // SQLite's rules for a column's affinity, in their order.
  enum { aInteger, aText, aBlob, aReal, aNumeric } affinity =
      Contains(type, "INT") ? aInteger
      : Contains(type, "CHAR") || Contains(type, "CLOB") || Contains(type, "TEXT") ? aText
      : Contains(type, "BLOB") || type.empty() ? aBlob
      : Contains(type, "REAL") || Contains(type, "FLOA") || Contains(type, "DOUB") ? aReal
                                                                                     : aNumeric;
  // Text written to a column of numeric affinity may come back as a number ('0123' as 123).
  bool altersText = affinity != aText && affinity != aBlob;
  if (Column.Table.empty()) def.ReadOnly = true;  // an expression
  // Row numbers use 64 bits, so this comes before the INTEGER case below, which would give a
  // 32-bit field.
  if (RowIdAlias) {
    def.DataType = DB::ftLargeint;
  } else if (Contains(type, "BOOL")) {
    def.DataType = DB::ftBoolean;
  } else if (Contains(type, "DATE") || Contains(type, "TIMESTAMP")) {
    def.DataType = DB::ftDateTime;
  } else if (Contains(type, "MEMO")) {
    def.DataType = DB::ftMemo;
    if (altersText) {
      def.ReadOnly = true;
      def.Note = "a memo column without TEXT in its type has numeric affinity: read-only, so that no text is altered";
    }
  } else if (Contains(type, "GRAPHIC")) {
    def.DataType = DB::ftGraphic;
  } else if (affinity == aInteger) {
    def.DataType = Contains(type, "BIG") || Contains(type, "INT8") ? DB::ftLargeint : DB::ftInteger;
  } else if (affinity == aText) {
    def.DataType = DB::ftString;
    std::size_t open = type.find('(');
    if (open != std::string::npos) {
      std::int32_t size = 0;
      // Reads the digits after the bracket: "(30)" gives 3, then 30, and stops at the bracket.
      // Another digit is taken only while size is below 100000000, so the result stays under
      // 1000000000 and cannot overflow.
      for (std::size_t i = open + 1; i < type.size() && type[i] >= '0' && type[i] <= '9' && size < 100000000; ++i)
        size = size * 10 + (type[i] - '0');
      def.Size = size;
    }
  } else if (affinity == aBlob) {
    if (type.empty()) {
      def.DataType = DB::ftString;
      def.Note = "no declared type: read as text";
    } else {
      def.DataType = DB::ftBlob;
    }
  } else if (affinity == aReal || Contains(type, "NUMERIC") || Contains(type, "DECIMAL")) {
    def.DataType = DB::ftFloat;
  } else {
    def.DataType = DB::ftString;
    def.ReadOnly = true;
    def.Note = "an unknown type of numeric affinity: read as text, read-only, so that no text is altered";
  }
  return def;
}

// ---- Datasets

TSQLiteDataSet::TSQLiteDataSet(Classes::TComponent* AOwner) : TDatabaseDataSet(AOwner) {}

TSQLiteDataSet::~TSQLiteDataSet() = default;

TSQLiteTable::~TSQLiteTable() = default;
TSQLiteQuery::~TSQLiteQuery() = default;

// ---- The classes' tables

const TypInfo::TClassInfo& TSQLiteDatabase::StaticClassInfo() {
  using C = TSQLiteDatabase;
  // The defaults repeat the initial values of the fields in the class, such as 5000 for
  // BusyTimeout; a change to one needs the same change to the other.
  static const TypInfo::TClassInfo info = TypInfo::TPublish<C>("TSQLiteDatabase", &Classes::TComponent::StaticClassInfo())
      .Property("FileName", &C::FileName, &C::SetFileName)
      .Property("ReadOnly", &C::ReadOnly, &C::SetReadOnly).Default(false)
      .Property("CreateIfMissing", &C::CreateIfMissing, &C::SetCreateIfMissing).Default(false)
      .Property("BusyTimeout", &C::BusyTimeout, &C::SetBusyTimeout).Default(5000)
      .Property("Connected", &C::Connected, &C::SetConnected).Default(false);
  return info;
}

const TypInfo::TClassInfo& TSQLiteDataSet::StaticClassInfo() {
  using C = TSQLiteDataSet;
  static const TypInfo::TClassInfo info = TypInfo::TPublish<C>("TSQLiteDataSet", &DBEngine::TCustomSQLDataSet::StaticClassInfo())
      .Property("Database", &C::Database, &C::SetDatabase)
      .Property("ReadOnly", &C::ReadOnly, &C::SetReadOnly).Default(false);
  return info;
}

const TypInfo::TClassInfo& TSQLiteTable::StaticClassInfo() {
  static const TypInfo::TClassInfo info =
      DBEngine::PublishTable<TSQLiteTable>("TSQLiteTable", &TSQLiteDataSet::StaticClassInfo());
  return info;
}

const TypInfo::TClassInfo& TSQLiteQuery::StaticClassInfo() {
  static const TypInfo::TClassInfo info =
      DBEngine::PublishQuery<TSQLiteQuery>("TSQLiteQuery", &TSQLiteDataSet::StaticClassInfo());
  return info;
}

// TSQLiteDataSet is left out because it is only the common base of tables and queries, not a
// component to be created by name.
void Initialization() {
  Classes::RegisterClasses(
      {&TSQLiteDatabase::StaticClassInfo(), &TSQLiteTable::StaticClassInfo(), &TSQLiteQuery::StaticClassInfo()});
}

}  // namespace SQLiteDB

template class DBEngine::TSQLDatabase<SQLiteDB::TSQLiteDatabase>;
template class DBEngine::TDatabaseDataSet<SQLiteDB::TSQLiteDatabase>;
template class DBEngine::TSQLTable<SQLiteDB::TSQLiteDataSet>;
template class DBEngine::TSQLQuery<SQLiteDB::TSQLiteDataSet, DBEngine::ParamNamesOf>;
