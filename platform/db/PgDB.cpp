// PostgreSQL: the connection, its statements, its catalog and its datasets.
#include "PgDB.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <thread>

namespace PgDB {

using DB::EDatabaseError;
using DBEngine::TSQLValue;

struct TPgDatabase::TResult {
  PGresult* Handle = nullptr;
  bool Utf8 = false;  // the wire's encoding when it ran: UTF-8, or Windows-1252
  TResult(PGresult* AHandle, bool AUtf8) : Handle(AHandle), Utf8(AUtf8) {}
  ~TResult() { PQclear(Handle); }
  TResult(const TResult&) = delete;
  TResult& operator=(const TResult&) = delete;
};

namespace {

// The numbers of the server's built-in types (pg_type.oid), the same in every version.
enum : Oid {
  BoolOid = 16, ByteaOid = 17, CharOid = 18, NameOid = 19, Int8Oid = 20, Int2Oid = 21, Int4Oid = 23, TextOid = 25,
  OidOid = 26, Float4Oid = 700, Float8Oid = 701, BpcharOid = 1042, VarcharOid = 1043, DateOid = 1082,
  TimestampOid = 1114, TimestampTzOid = 1184, NumericOid = 1700,
};

constexpr const char* Untranslatable = "22P05";  // a character the client's encoding lacks
constexpr const char* LockNotAvailable = "55P03";
constexpr const char* QueryCanceled = "57014";

// The server ended the session (a shutdown, a crash of another of its processes, a
// terminated backend) or the connection failed: whatever comes next goes nowhere.
bool EndsTheConnection(std::string_view State) {
  return State.starts_with("08") || State == "57P01" || State == "57P02" || State == "57P03";
}

bool IsTextType(Oid Type) {
  return Type == TextOid || Type == VarcharOid || Type == BpcharOid || Type == NameOid || Type == CharOid;
}

bool IsBuiltIn(Oid Type) {
  switch (Type) {
    case BoolOid: case ByteaOid: case CharOid: case NameOid: case Int8Oid: case Int2Oid: case Int4Oid: case TextOid:
    case OidOid: case Float4Oid: case Float8Oid: case BpcharOid: case VarcharOid: case DateOid: case TimestampOid:
    case TimestampTzOid: case NumericOid: return true;
    default: return false;
  }
}

std::string ToUtf8(std::string_view Ansi, std::string_view What) {
  std::string utf8;
  if (!DBEngine::TryAnsiToUtf8(Ansi, utf8))
    throw EDatabaseError(SysUtils::Format("%s holds a byte that has no character in Windows-1252", {What}));
  return utf8;
}

// Server text for a message: Windows-1252 where it converts, else as it came.
std::string MessageText(std::string_view Text, bool Utf8) {
  std::string ansi;
  if (Utf8 && DBEngine::TryUtf8ToAnsi(Text, ansi)) return ansi;
  return std::string(Text);
}

std::string Trimmed(std::string_view Text) {
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == ' ')) Text.remove_suffix(1);
  return std::string(Text);
}

bool IdentifierChar(char C) {
  return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '_' ||
         static_cast<unsigned char>(C) >= 0x80;
}

struct TParamRef {
  std::size_t At, Length;
  std::string Name;  // without its sign
  bool Positional;
};

// The parameters of SQL as the server reads it: ":name" and "$n" outside string
// constants (with their E'' and dollar-quoted forms), quoted identifiers and comments.
// "::" is a cast, and "$" inside a word belongs to the word.
std::vector<TParamRef> FindParams(std::string_view SQL) {
  std::vector<TParamRef> refs;
  std::size_t i = 0, n = SQL.size();
  auto next = [&](std::size_t at) { return at < n ? SQL[at] : '\0'; };
  while (i < n) {
    char c = SQL[i];
    if (c == '\'') {
      bool backslashes = i > 0 && (SQL[i - 1] == 'E' || SQL[i - 1] == 'e') && (i < 2 || !IdentifierChar(SQL[i - 2]));
      for (++i; i < n; ++i) {
        if (backslashes && SQL[i] == '\\') {
          ++i;
        } else if (SQL[i] == '\'') {
          if (next(i + 1) != '\'') break;
          ++i;
        }
      }
      ++i;
    } else if (c == '"') {
      std::size_t close = SQL.find('"', i + 1);
      i = close == std::string_view::npos ? n : close + 1;
    } else if (c == '-' && next(i + 1) == '-') {
      while (i < n && SQL[i] != '\n') ++i;
    } else if (c == '/' && next(i + 1) == '*') {
      int depth = 0;
      while (i < n) {
        if (SQL[i] == '/' && next(i + 1) == '*') {
          ++depth;
          i += 2;
        } else if (SQL[i] == '*' && next(i + 1) == '/') {
          i += 2;
          if (--depth == 0) break;
        } else {
          ++i;
        }
      }
    } else if (c == '$' && i > 0 && (IdentifierChar(SQL[i - 1]) || SQL[i - 1] == '$')) {
      ++i;
    } else if (c == '$' && next(i + 1) >= '0' && next(i + 1) <= '9') {
      std::size_t start = i + 1, end = start;
      while (end < n && SQL[end] >= '0' && SQL[end] <= '9') ++end;
      refs.push_back({i, end - i, std::string(SQL.substr(start, end - start)), true});
      i = end;
    } else if (c == '$') {
      // A dollar quote: $$ or $tag$, up to the same again.
      std::size_t end = i + 1;
      while (end < n && IdentifierChar(SQL[end])) ++end;
      if (end < n && SQL[end] == '$') {
        std::string_view tag = SQL.substr(i, end + 1 - i);
        std::size_t close = SQL.find(tag, end + 1);
        i = close == std::string_view::npos ? n : close + tag.size();
      } else {
        i = end;
      }
    } else if (c == ':' && next(i + 1) == ':') {
      i += 2;
    } else if (c == ':' && IdentifierChar(next(i + 1)) && !(next(i + 1) >= '0' && next(i + 1) <= '9')) {
      std::size_t end = i + 1;
      while (end < n && IdentifierChar(SQL[end])) ++end;
      refs.push_back({i, end - i, std::string(SQL.substr(i + 1, end - i - 1)), false});
      i = end;
    } else if (IdentifierChar(c)) {
      while (i < n && (IdentifierChar(SQL[i]) || SQL[i] == '$')) ++i;
    } else {
      ++i;
    }
  }
  return refs;
}

int PositionalNumber(const TParamRef& Ref) {
  int number = 0;
  auto [end, error] = std::from_chars(Ref.Name.data(), Ref.Name.data() + Ref.Name.size(), number);
  if (error != std::errc() || number < 1 || number > 65535)
    throw EDatabaseError(SysUtils::Format("Invalid parameter $%s", {Ref.Name}));
  return number;
}

std::string NumberText(std::int64_t Value) {
  char text[24];
  auto [end, error] = std::to_chars(text, text + sizeof text, Value);
  return std::string(text, end);
}

// What the server's float and numeric input both read back as the same double.
std::string FloatText(double Value) {
  if (std::isnan(Value)) return "NaN";
  if (std::isinf(Value)) return Value > 0 ? "Infinity" : "-Infinity";
  char text[32];
  auto [end, error] = std::to_chars(text, text + sizeof text, Value);
  return std::string(text, end);
}

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// A bytea in the server's hex output ("\x4142"); anything else is handed over as it came.
std::string DecodeBytea(std::string_view Text) {
  if (Text.size() % 2 != 0 || !Text.starts_with("\\x")) return std::string(Text);
  std::string bytes;
  bytes.resize(Text.size() / 2 - 1);
  for (std::size_t i = 2, o = 0; i < Text.size(); i += 2, ++o) {
    int high = HexDigit(Text[i]), low = HexDigit(Text[i + 1]);
    if (high < 0 || low < 0) return std::string(Text);
    bytes[o] = static_cast<char>(high << 4 | low);
  }
  return bytes;
}

// A numeric as a double where that keeps every digit (at most 15 significant ones),
// otherwise as the text the server wrote, which the field then shows read-only.
TSQLValue NumericValue(std::string_view Text) {
  std::string_view digits = Text;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
  std::size_t point = digits.find('.');
  if (point != std::string_view::npos)
    while (digits.size() > point + 1 && digits.back() == '0') digits.remove_suffix(1);
  int significant = 0;
  bool leading = true;
  for (char c : digits) {
    if (c == '.') continue;
    if (c < '0' || c > '9') {
      significant = 99;  // NaN, Infinity, an exponent: the text decides below
      break;
    }
    if (c != '0') leading = false;
    if (!leading) ++significant;
  }
  double value = 0;
  if (significant > 15) {
    if (Text == "NaN" || Text == "Infinity" || Text == "-Infinity") return TSQLValue::Real(std::strtod(Text.data(), nullptr));
    return TSQLValue::Text(std::string(Text));
  }
  auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
  if (error != std::errc() || end != Text.data() + Text.size()) return TSQLValue::Text(std::string(Text));
  return TSQLValue::Real(value);
}

class TPgStatement : public DBEngine::TSQLStatement {
public:
  TPgStatement(TPgDatabase& ADatabase, std::string ASQL, std::vector<std::string> ANames, int ACount)
      : FDatabase(ADatabase), FSQL(std::move(ASQL)), FNames(std::move(ANames)),
        FValues(static_cast<std::size_t>(ACount)) {}

  int ParamCount() const override { return static_cast<int>(FValues.size()); }
  std::string ParamName(int Index) const override {
    return Index >= 0 && static_cast<std::size_t>(Index) < FNames.size() ? FNames[static_cast<std::size_t>(Index)]
                                                                         : std::string();
  }
  void Bind(int Index, const TSQLValue& Value) override {
    if (Index < 0 || static_cast<std::size_t>(Index) >= FValues.size())
      throw EDatabaseError(SysUtils::Format("Parameter $%d is not in the statement", {Index + 1}));
    FValues[static_cast<std::size_t>(Index)] = Value;
  }

  bool Step() override {
    if (!FResult) {
      FResult = FDatabase.Run(FSQL, FValues);
      FRow = -1;
    }
    return ++FRow < PQntuples(FResult->Handle);
  }

  void Reset() override {
    FResult.reset();
    FRow = -1;
  }

  int ColumnCount() const override { return PQnfields(Described().Handle); }

  DBEngine::TColumnInfo Column(int Index) const override {
    const TPgDatabase::TResult& r = Described();
    DBEngine::TColumnInfo info;
    info.Name = Text(r, PQfname(r.Handle, Index));
    Oid table = PQftable(r.Handle, Index);
    int column = PQftablecol(r.Handle, Index);
    if (table != InvalidOid && column > 0) {
      const TPgDatabase::TOrigin& origin = FDatabase.OriginOf(table, column);
      info.Table = origin.Table;
      info.OriginName = origin.Name;
      info.TypeId = origin.TypeId;
      info.TypeModifier = origin.TypeModifier;
    } else {
      info.TypeId = PQftype(r.Handle, Index);
      info.TypeModifier = PQfmod(r.Handle, Index);
    }
    if (info.TypeId == DateOid) info.DeclaredType = "date";
    return info;
  }

  TSQLValue Value(int Index) const override {
    if (!FResult || FRow < 0 || FRow >= PQntuples(FResult->Handle)) return TSQLValue();
    PGresult* r = FResult->Handle;
    if (PQgetisnull(r, FRow, Index)) return TSQLValue();
    std::string_view text(PQgetvalue(r, FRow, Index), static_cast<std::size_t>(PQgetlength(r, FRow, Index)));
    switch (PQftype(r, Index)) {
      case BoolOid: return TSQLValue::Int(text == "t" ? 1 : 0);
      case Int2Oid:
      case Int4Oid:
      case Int8Oid:
      case OidOid: {
        std::int64_t value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc() && end == text.data() + text.size()) return TSQLValue::Int(value);
        return TSQLValue::Text(std::string(text));
      }
      case Float4Oid:
      case Float8Oid: {
        double value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc() && end == text.data() + text.size()) return TSQLValue::Real(value);
        return TSQLValue::Text(std::string(text));
      }
      case NumericOid: return NumericValue(text);
      case ByteaOid: return TSQLValue::Blob(DecodeBytea(text));
      case TimestampTzOid: {
        // The moment in the session's time zone, as a time without zone: written back, the
        // server reads it in the same zone.
        std::size_t zone = text.find_last_of("+-");
        if (zone != std::string_view::npos && zone > 10 && !text.ends_with(" BC")) text = text.substr(0, zone);
        return TSQLValue::Text(std::string(text));
      }
      default: {
        if (FResult->Utf8) return TSQLValue::Text(std::string(text));
        std::string utf8;
        // Bytes the code page leaves undefined (a database in SQL_ASCII) are handed over as
        // they are: the field shows them read-only.
        if (!DBEngine::TryAnsiToUtf8(text, utf8)) return TSQLValue::Blob(std::string(text));
        return TSQLValue::Text(std::move(utf8));
      }
    }
  }

private:
  const TPgDatabase::TResult& Described() const {
    if (FResult) return *FResult;
    if (!FDescribed) FDescribed = FDatabase.Describe(FSQL);
    return *FDescribed;
  }
  static std::string Text(const TPgDatabase::TResult& R, const char* Text) {
    std::string_view text = Text ? Text : "";
    if (R.Utf8) return std::string(text);
    std::string utf8;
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

}  // namespace

std::vector<std::string> ParamNamesOf(std::string_view SQL) {
  std::vector<std::string> names;
  std::vector<int> numbers;
  for (const TParamRef& ref : FindParams(SQL)) {
    if (ref.Positional) {
      int number = PositionalNumber(ref);
      if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) numbers.push_back(number);
      continue;
    }
    bool known = std::any_of(names.begin(), names.end(),
                             [&](const std::string& n) { return SysUtils::AnsiCompareText(n, ref.Name) == 0; });
    if (!known) names.push_back(ref.Name);
  }
  std::sort(numbers.begin(), numbers.end());
  for (int number : numbers) names.push_back(std::to_string(number));
  return names;
}

// ---- TPgDatabase

TPgDatabase::TPgDatabase(Classes::TComponent* AOwner) : TComponent(AOwner) {}

TPgDatabase::~TPgDatabase() {
  while (!FDataSets.empty()) {
    TPgDataSet* d = FDataSets.back();
    FDataSets.pop_back();
    d->CloseOnDestroy();
    d->FDatabase = nullptr;
  }
  if (FCancel) PQfreeCancel(FCancel);
  if (FHandle) PQfinish(FHandle);
}

void TPgDatabase::SetHost(const std::string& Value) {
  if (Value == FHost) return;
  Close();
  FHost = Value;
}

void TPgDatabase::SetPort(std::int32_t Value) {
  if (Value == FPort) return;
  Close();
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

void TPgDatabase::SetConnectTimeout(std::int32_t Value) { FConnectTimeout = std::max<std::int32_t>(0, Value); }

void TPgDatabase::SetLockTimeout(std::int32_t Value) {
  FLockTimeout = std::max<std::int32_t>(0, Value);
  if (FHandle && !FLost) ExecSQL("SET lock_timeout = " + NumberText(FLockTimeout));
}

void TPgDatabase::SetConnected(bool Value) {
  if (ComponentState() & Classes::csLoading) {
    FStreamedConnected = Value;
    return;
  }
  if (Value)
    Open();
  else
    Close();
}

void TPgDatabase::Loaded() {
  TComponent::Loaded();
  if (FStreamedConnected && !FHandle) Classes::CallHandlingExceptions(this, [this] { Open(); });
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
    values.push_back(ToUtf8(Value, What));
  };
  add("host", FHost, "The host name");
  add("port", !FPorts.empty() ? FPorts : FPort > 0 ? std::to_string(FPort) : std::string(), "The port");
  add("dbname", FDatabaseName, "The database name");
  add("user", FUserName, "The user name");
  add("service", FService, "The service name");
  add("connect_timeout", FConnectTimeout > 0 ? std::to_string(FConnectTimeout) : std::string(), "The timeout");
  add("target_session_attrs", FTargetSessionAttrs, "The kind of server");
  add("client_encoding", "WIN1252", "The encoding");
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
  std::vector<TPgDataSet*> dataSets = FDataSets;
  for (TPgDataSet* d : dataSets) d->Close();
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
  if (!FHandle) Open();
  // Until the one who met the failure has closed everything, nothing more is sent.
  if (FLost)
    throw EDatabaseError(SysUtils::Format("%s: The connection to the server was lost", {DescribeSource()}));
}

bool TPgDatabase::WireIsUtf8() const {
  return std::string_view(pg_encoding_to_char(PQclientEncoding(FHandle))) == "UTF8";
}

void TPgDatabase::SetWireUtf8(bool Value) {
  if (WireIsUtf8() == Value) return;
  if (PQsetClientEncoding(FHandle, Value ? "UTF8" : "WIN1252") != 0) {
    if (PQstatus(FHandle) == CONNECTION_BAD) FLost = true;
    throw EDatabaseError(SysUtils::Format("%s: %s", {DescribeSource(), Trimmed(PQerrorMessage(FHandle))}));
  }
}

void TPgDatabase::RaiseResultError(PGresult* Result) {
  const char* state = Result ? PQresultErrorField(Result, PG_DIAG_SQLSTATE) : nullptr;
  const char* primary = Result ? PQresultErrorField(Result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  const char* detail = Result ? PQresultErrorField(Result, PG_DIAG_MESSAGE_DETAIL) : nullptr;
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
  throw EDatabaseError(SysUtils::Format("%s: %s", {DescribeSource(), message}));
}

template <class F>
std::unique_ptr<TPgDatabase::TResult> TPgDatabase::Exec(const std::string& SQL, bool NeedsUtf8, bool MayRetry, F Send) {
  CheckConnected();
  std::string ansi;
  bool utf8 = NeedsUtf8 || !DBEngine::TryUtf8ToAnsi(SQL, ansi);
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
      switch (v.Type) {
        case DBEngine::stNull: continue;
        case DBEngine::stInteger: texts[i] = NumberText(v.Integer); break;
        case DBEngine::stFloat: texts[i] = FloatText(v.Float); break;
        case DBEngine::stText:
          if (Utf8 || !DBEngine::TryUtf8ToAnsi(v.Bytes, texts[i])) texts[i] = v.Bytes;
          break;
        case DBEngine::stBlob:
          // The bytes themselves, never escaped, and not copied on the way.
          pointers[i] = v.Data().data();
          lengths[i] = static_cast<int>(v.Data().size());
          formats[i] = 1;
          types[i] = ByteaOid;
          continue;
      }
      pointers[i] = texts[i].data();
      lengths[i] = static_cast<int>(texts[i].size());
    }
    if (!PQsendQueryParams(FHandle, Text.c_str(), static_cast<int>(n), types.data(), pointers.data(), lengths.data(),
                           formats.data(), 0))
      return static_cast<PGresult*>(nullptr);
    return Await();
  });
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
  // ":name" becomes "$k", numbered in the order the names first appear; "$n" stays.
  std::vector<TParamRef> refs = FindParams(SQL);
  std::vector<std::string> names;
  for (const TParamRef& ref : refs)
    if (!ref.Positional && std::none_of(names.begin(), names.end(), [&](const std::string& n) {
          return SysUtils::AnsiCompareText(n, ref.Name) == 0;
        }))
      names.push_back(ref.Name);
  int count = static_cast<int>(names.size());
  std::string text;
  std::size_t at = 0;
  for (const TParamRef& ref : refs) {
    text.append(SQL.substr(at, ref.At - at));
    at = ref.At + ref.Length;
    if (ref.Positional) {
      int number = PositionalNumber(ref);
      if (number <= static_cast<int>(names.size()))
        throw EDatabaseError(SysUtils::Format("%s: The statement gives parameter $%d a name and a number", {DescribeSource(), number}));
      count = std::max(count, number);
      text.append(SQL.substr(ref.At, ref.Length));
      continue;
    }
    auto it = std::find_if(names.begin(), names.end(),
                           [&](const std::string& n) { return SysUtils::AnsiCompareText(n, ref.Name) == 0; });
    text += "$" + std::to_string(it - names.begin() + 1);
  }
  text.append(SQL.substr(at));
  return std::make_unique<TPgStatement>(*this, std::move(text), std::move(names), count);
}

void TPgDatabase::ExecSQL(std::string_view SQL, std::initializer_list<TSQLValue> Params) {
  try {
    if (Params.size() > 0) {
      Run(ToUtf8(SQL, "The SQL text"), std::vector<TSQLValue>(Params));
      return;
    }
    CheckConnected();
    TRun run(*this, 0);
    SetWireUtf8(false);
    // The simple protocol, which takes several statements at once: the text goes as it is.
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
  if (!FHandle) return TSQLConnection::QuoteIdentifier(Name);
  char* quoted = PQescapeIdentifier(FHandle, Name.data(), Name.size());
  if (!quoted)
    throw EDatabaseError(SysUtils::Format("%s: %s", {DescribeSource(), Trimmed(PQerrorMessage(FHandle))}));
  std::string text(quoted);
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
  PQclear(PQexec(FHandle, "ROLLBACK"));
}

bool TPgDatabase::InTransaction() const {
  if (!FHandle) return false;
  PGTransactionStatusType status = PQtransactionStatus(FHandle);
  return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

DBEngine::TTableInfo TPgDatabase::DescribeTable(std::string_view Table) {
  DBEngine::TTableInfo info;
  // The server reads the name as SQL writes one (qualified, quoted or folded to lower
  // case), and only as a name.
  auto table = Prepare(
      "SELECT c.oid, n.nspname, c.relname, c.relkind FROM pg_catalog.pg_class c "
      "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE c.oid = pg_catalog.to_regclass($1)");
  table->Bind(0, TSQLValue::Text(std::string(Table)));
  if (!table->Step())
    throw EDatabaseError(SysUtils::Format("%s: relation \"%s\" does not exist", {DescribeSource(), MessageText(Table, true)}));
  std::int64_t id = table->Value(0).Integer;
  char kind = table->Value(3).Bytes.empty() ? ' ' : table->Value(3).Bytes[0];
  if (std::string_view("rpvmf").find(kind) == std::string_view::npos)
    throw EDatabaseError(SysUtils::Format("%s: \"%s\" is not a table or view", {DescribeSource(), MessageText(Table, true)}));
  info.IsView = kind == 'v' || kind == 'm';
  // Without a key the table is read by position, and the server's own order changes from
  // one statement to the next (a scan in parallel, or one that joins another midway): the
  // place of each row in its table's file keeps it, until the row is changed.
  if (kind == 'r' || kind == 'm') info.PositionOrder = "ctid";
  if (kind == 'p') info.PositionOrder = "tableoid, ctid";
  info.QuotedName = QuoteIdentifier(table->Value(1).Bytes) + "." + QuoteIdentifier(table->Value(2).Bytes);
  auto columns = Prepare(
      "SELECT a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod), a.attnotnull, "
      "a.atthasdef OR a.attidentity <> '', a.attgenerated <> '' OR a.attidentity = 'a', "
      "coalesce((SELECT k.n FROM unnest(i.indkey::int2[]) WITH ORDINALITY k(att, n) WHERE k.att = a.attnum), 0), "
      "a.atttypid, a.atttypmod "
      "FROM pg_catalog.pg_attribute a "
      "LEFT JOIN pg_catalog.pg_index i ON i.indrelid = a.attrelid AND i.indisprimary "
      "WHERE a.attrelid = $1 AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum");
  columns->Bind(0, TSQLValue::Int(id));
  while (columns->Step()) {
    DBEngine::TTableInfo::TColumn c;
    c.Name = columns->Value(0).Bytes;
    c.DeclaredType = columns->Value(1).Bytes;
    c.NotNull = columns->Value(2).Integer != 0;
    c.HasDefault = columns->Value(3).Integer != 0;
    c.Generated = columns->Value(4).Integer != 0;
    c.KeyPosition = static_cast<int>(columns->Value(5).Integer);
    c.TypeId = static_cast<std::uint32_t>(columns->Value(6).Integer);
    c.TypeModifier = static_cast<std::int32_t>(columns->Value(7).Integer);
    info.Columns.push_back(std::move(c));
  }
  return info;
}

void TPgDatabase::LearnOrigins(const std::vector<std::pair<std::uint32_t, int>>& Columns) {
  std::string tables, numbers;
  for (auto [table, column] : Columns) {
    if (FOrigins.count({table, column})) continue;
    tables += (tables.empty() ? "" : ",") + NumberText(table);
    numbers += (numbers.empty() ? "" : ",") + NumberText(column);
  }
  if (tables.empty()) return;
  // All of a result's columns in one statement.
  auto query = Prepare(
      "SELECT a.attrelid, a.attnum, n.nspname, c.relname, a.attname, a.atttypid, a.atttypmod "
      "FROM unnest($1::oid[], $2::int2[]) AS u(t, c) "
      "JOIN pg_catalog.pg_attribute a ON a.attrelid = u.t AND a.attnum = u.c "
      "JOIN pg_catalog.pg_class c ON c.oid = a.attrelid JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace");
  query->Bind(0, TSQLValue::Text("{" + tables + "}"));
  query->Bind(1, TSQLValue::Text("{" + numbers + "}"));
  while (query->Step()) {
    TOrigin& origin = FOrigins[{static_cast<std::uint32_t>(query->Value(0).Integer), static_cast<int>(query->Value(1).Integer)}];
    origin.Table = QuoteIdentifier(query->Value(2).Bytes) + "." + QuoteIdentifier(query->Value(3).Bytes);
    origin.Name = query->Value(4).Bytes;
    origin.TypeId = static_cast<std::uint32_t>(query->Value(5).Integer);
    origin.TypeModifier = static_cast<std::int32_t>(query->Value(6).Integer);
  }
}

TPgDatabase::TOrigin TPgDatabase::OriginOf(std::uint32_t Table, int Column) {
  LearnOrigins({{Table, Column}});
  return FOrigins[{Table, Column}];  // a column gone meanwhile: an expression's origin, none
}

const TPgDatabase::TTypeInfo& TPgDatabase::TypeInfoOf(std::uint32_t Type, std::int32_t Modifier) const {
  // Keyed by type and modifier together: a domain without a modifier of its own takes the column's.
  auto key = std::make_pair(Type, Modifier);
  if (auto it = FTypes.find(key); it != FTypes.end()) return it->second;
  TTypeInfo info;
  info.Base = Type;
  info.BaseModifier = Modifier;
  if (!IsBuiltIn(Type) && FHandle) {
    // A domain shares its base type's number in results; only the catalog names the chain.
    auto chain = const_cast<TPgDatabase*>(this)->Prepare(
        "WITH RECURSIVE chain(oid, name, kind, base, modifier, depth) AS ("
        " SELECT oid, typname, typtype, typbasetype, typtypmod, 0 FROM pg_catalog.pg_type WHERE oid = $1"
        " UNION ALL SELECT t.oid, t.typname, t.typtype, t.typbasetype, t.typtypmod, c.depth + 1"
        " FROM pg_catalog.pg_type t JOIN chain c ON t.oid = c.base WHERE c.kind = 'd' AND c.depth < 20)"
        " SELECT name, kind, oid, modifier FROM chain ORDER BY depth");
    chain->Bind(0, TSQLValue::Int(Type));
    while (chain->Step()) {
      bool domain = chain->Value(1).Bytes == "d";
      if (!domain) {
        info.Base = static_cast<std::uint32_t>(chain->Value(2).Integer);
        break;
      }
      std::string name = SysUtils::LowerCase(chain->Value(0).Bytes);
      if (info.Domain.empty() && (name == "memo" || name == "graphic")) info.Domain = name;
      if (info.BaseModifier < 0) info.BaseModifier = static_cast<std::int32_t>(chain->Value(3).Integer);
    }
  }
  return FTypes[key] = info;
}

DB::TFieldDef TPgDatabase::FieldDefFor(const DBEngine::TColumnInfo& Column, bool) const {
  DB::TFieldDef def;
  if (Column.Table.empty()) def.ReadOnly = true;  // an expression
  const TTypeInfo& type = TypeInfoOf(Column.TypeId, Column.TypeModifier);
  switch (type.Base) {
    case BoolOid: def.DataType = DB::ftBoolean; break;
    case Int2Oid:
    case Int4Oid: def.DataType = DB::ftInteger; break;
    case Int8Oid:
    case OidOid: def.DataType = DB::ftLargeint; break;
    case Float4Oid:
    case Float8Oid:
    case NumericOid: def.DataType = DB::ftFloat; break;
    case DateOid:
    case TimestampOid:
    case TimestampTzOid: def.DataType = DB::ftDateTime; break;
    case ByteaOid: def.DataType = DB::ftBlob; break;
    default:
      def.DataType = DB::ftString;
      if (type.Base == VarcharOid || type.Base == BpcharOid)
        def.Size = type.BaseModifier > 4 ? type.BaseModifier - 4 : 0;  // the modifier counts a 4-byte header
      else if (!IsTextType(type.Base))
        def.Note = "a type without a field class of its own: read and written as the server's text for it";
      break;
  }
  if (type.Domain == "memo") {
    if (IsTextType(type.Base)) {
      def.DataType = DB::ftMemo;
      def.Size = 0;
    } else {
      def.Note = "a memo domain over a type that is no text: read as that type";
    }
  } else if (type.Domain == "graphic") {
    if (type.Base == ByteaOid)
      def.DataType = DB::ftGraphic;
    else
      def.Note = "a graphic domain over a type that is not bytea: read as that type";
  }
  return def;
}

// ---- Datasets

TPgDataSet::TPgDataSet(Classes::TComponent* AOwner) : TCustomSQLDataSet(AOwner) {}

TPgDataSet::~TPgDataSet() {
  CloseOnDestroy();
  if (FDatabase) std::erase(FDatabase->FDataSets, this);
}

void TPgDataSet::SetDatabase(TPgDatabase* Value) {
  if (Value == FDatabase) return;
  CheckInactive();
  if (FDatabase) std::erase(FDatabase->FDataSets, this);
  FDatabase = Value;
  if (Value) Value->FDataSets.push_back(this);
}

DBEngine::TSQLConnection& TPgDataSet::Connection() {
  if (!FDatabase) throw EDatabaseError(SysUtils::Format("%s: No database given", {Name()}));
  FDatabase->CheckConnected();
  return *FDatabase;
}

// Every call to the server passes here. Where the connection went away, it is let go of
// once the statement that met the loss has been; a read outside a transaction is sent
// once more on a new connection, a write never.
template <class F>
auto TPgDataSet::Guarded(TAccess Access, F Proc) -> decltype(Proc()) {
  if (!FDatabase) return Proc();  // raises that there is none
  if (Access != acOpen) Reconnect();
  std::string lost;
  try {
    return Proc();
  } catch (const EDatabaseError& e) {
    if (!FDatabase->FLost) throw;
    FDatabase->ConnectionLost();
    if (Access == acWrite || FDatabase->FTransactionLost) throw;
    lost = e.Message();
  }
  try {
    if (Access == acOpen) {
      FDatabase->CheckConnected();
    } else {
      Reconnect();
    }
  } catch (const EDatabaseError& e) {
    throw EDatabaseError(lost + "; connecting again: " + e.Message());
  }
  return Proc();
}

void TPgDataSet::Reconnect() {
  if (FDatabase->Connected() && !FDatabase->FLost && FGeneration == FDatabase->FGeneration) return;
  if (FDatabase->FLost) FDatabase->ConnectionLost();
  FDatabase->CheckConnected();
  if (FGeneration == FDatabase->FGeneration) return;
  // The dataset's statements on the new connection: the same columns, or none at all.
  DB::TFieldDefs defs;
  TCustomSQLDataSet::InternalClose();
  FDatabase->FTypes.clear();
  FDatabase->FOrigins.clear();
  TCustomSQLDataSet::InternalOpen(defs);
  bool same = defs.Count() == FieldDefs().Count();
  for (int i = 0; same && i < defs.Count(); ++i) same = defs[i].Name == FieldDefs()[i].Name;
  if (!same) {
    TCustomSQLDataSet::InternalClose();
    throw EDatabaseError(SysUtils::Format(
        "%s: On %s the columns are not those shown; close the dataset and open it again", {Name(), FDatabase->DescribeSource()}));
  }
  FGeneration = FDatabase->FGeneration;
  // Records by key are found again by their keys; by position, a record may have moved.
  if (ReadsByPosition())
    throw EDatabaseError(SysUtils::Format("%s: The connection to %s was made again and the query ran again: the records "
                                          "from here on may not be those shown before",
                                          {Name(), FDatabase->DescribeSource()}));
}

void TPgDataSet::InternalOpen(DB::TFieldDefs& Defs) {
  // What the catalog said of columns and types is asked again: a column's type may have
  // been altered since.
  if (FDatabase) {
    FDatabase->FTypes.clear();
    FDatabase->FOrigins.clear();
  }
  FPostUnknown = false;
  Guarded(acOpen, [&] {
    Defs.Clear();
    TCustomSQLDataSet::InternalOpen(Defs);
  });
  if (FDatabase) FGeneration = FDatabase->FGeneration;
}

std::vector<DB::TRecordBuffer> TPgDataSet::FetchRecords(DB::TFetchOrigin Origin, const DB::TBookmark* From, int Count) {
  return Guarded(acRead, [&] { return TCustomSQLDataSet::FetchRecords(Origin, From, Count); });
}

DB::TBookmark TPgDataSet::InternalPost(const DB::TRecordBuffer& Buffer, const std::vector<bool>& Changed, bool Inserting,
                                       const DB::TBookmark* InsertBefore) {
  if (FPostUnknown) {
    // Sent again blindly, the record might be written twice: the user looks first.
    FPostUnknown = false;
    throw EDatabaseError(SysUtils::Format(
        "%s: The connection was lost while this record was posted, and whether it was written is not known: "
        "Cancel to see the record as the server holds it, or Post again to write it",
        {Name()}));
  }
  try {
    return Guarded(acWrite, [&] { return TCustomSQLDataSet::InternalPost(Buffer, Changed, Inserting, InsertBefore); });
  } catch (...) {
    if (FDatabase && FDatabase->FCommitUnknown) FPostUnknown = true;
    if (FDatabase) FDatabase->FCommitUnknown = false;
    throw;
  }
}

void TPgDataSet::InternalDelete(const DB::TRecordBuffer& Buffer) {
  Guarded(acWrite, [&] { TCustomSQLDataSet::InternalDelete(Buffer); });
}

TPgTable::TPgTable(Classes::TComponent* AOwner) : TPgDataSet(AOwner) {}

TPgTable::~TPgTable() { CloseOnDestroy(); }

void TPgTable::SetTableName(const std::string& Value) {
  if (Value == FTableName) return;
  CheckInactive();
  FTableName = Value;
}

DBEngine::TSource TPgTable::Source() const {
  DBEngine::TSource source;
  source.TableName = ToUtf8(FTableName, "The table name");
  if (source.TableName.empty()) throw EDatabaseError(SysUtils::Format("%s: No table name given", {Name()}));
  return source;
}

TPgQuery::TPgQuery(Classes::TComponent* AOwner) : TPgDataSet(AOwner) {}

TPgQuery::~TPgQuery() { CloseOnDestroy(); }

void TPgQuery::SetSQL(const std::string& Value) {
  if (Value == FSQL) return;
  Close();
  FSQL = Value;
  FParams.SetNames(ParamNamesOf(FSQL));
}

void TPgQuery::SetKeyFields(const std::string& Value) {
  if (Value == FKeyFields) return;
  CheckInactive();
  FKeyFields = Value;
}

DBEngine::TSource TPgQuery::Source() const {
  DBEngine::TSource source;
  source.SQL = ToUtf8(FSQL, "The SQL text");
  source.Params = &FParams;
  source.KeyFields = DBEngine::KeyFieldNamesOf(FKeyFields);
  return source;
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

const TypInfo::TClassInfo& TPgDataSet::StaticClassInfo() {
  using C = TPgDataSet;
  static const TypInfo::TClassInfo info = TypInfo::TPublish<C>("TPgDataSet", &DBEngine::TCustomSQLDataSet::StaticClassInfo())
      .Property("Database", &C::Database, &C::SetDatabase)
      .Property("ReadOnly", &C::ReadOnly, &C::SetReadOnly).Default(false);
  return info;
}

const TypInfo::TClassInfo& TPgTable::StaticClassInfo() {
  using C = TPgTable;
  static const TypInfo::TClassInfo info = TypInfo::TPublish<C>("TPgTable", &TPgDataSet::StaticClassInfo())
      .Property("TableName", &C::TableName, &C::SetTableName);
  return info;
}

const TypInfo::TClassInfo& TPgQuery::StaticClassInfo() {
  using C = TPgQuery;
  static const TypInfo::TClassInfo info = TypInfo::TPublish<C>("TPgQuery", &TPgDataSet::StaticClassInfo())
      .Property("SQL", &C::SQL, &C::SetSQL)
      .Property("KeyFields", &C::KeyFields, &C::SetKeyFields);
  return info;
}

void Initialization() {
  Classes::RegisterClasses({&TPgDatabase::StaticClassInfo(), &TPgTable::StaticClassInfo(), &TPgQuery::StaticClassInfo()});
}

}  // namespace PgDB
