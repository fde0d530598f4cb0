// The dataset over a SQL engine: keyset paging, posting in a transaction; the tables and queries.
#include "DBEngine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "FormFloat.h"

namespace DBEngine {

using DB::EDatabaseError;
using DB::TBookmark;
using DB::TFieldValue;
using DB::TRecordBuffer;

// ---- Values between the engine and the fields

namespace {

constexpr double JulianDayOfDateTimeZero = 2415018.5;  // 1899-12-30 00:00
constexpr double UnixDayOfDateTimeZero = 25569;        // 1970-01-01 in days after 1899-12-30

bool InDateRange(double Value) { return Value >= -693593.0 && Value < 2958466.0; }

// The engine's value as text, for a field that cannot hold it otherwise.
std::string RawText(const TSQLValue& Value) {
  switch (Value.Type) {
    case stInteger: return SysUtils::IntToStr(Value.Integer);
    case stFloat: return FormFloat::DoubleToText(Value.Float, false);
    case stText:
    case stBlob: return Value.Bytes;
    case stNull: break;
  }
  return {};
}

bool IsAscii(std::string_view Text) {
  for (char c : Text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The engine's value for a field, taking its bytes over where they stay as they are: a
// large blob or text is held once here, beside the engine's own copy.
TFieldValue FromEngine(TSQLValue&& Value, DB::TFieldType Type, bool& Raw) {
  Raw = false;
  if (Value.Type == stNull) return TFieldValue();
  switch (Type) {
    case DB::ftString:
    case DB::ftMemo:
    case DB::ftUnknown:
      if (Value.Type == stText) {
        if (IsAscii(Value.Bytes)) return std::move(Value.Bytes);
        std::string ansi;
        if (TryUtf8ToAnsi(Value.Bytes, ansi)) return ansi;
        break;
      }
      if (Value.Type == stBlob) break;
      return RawText(Value);  // a number in a text column reads as its digits
    case DB::ftBlob:
    case DB::ftGraphic:
      if (Value.Type == stBlob || Value.Type == stText) return std::move(Value.Bytes);
      break;
    case DB::ftInteger:
    case DB::ftLargeint:
      if (Value.Type == stInteger) return Value.Integer;
      if (Value.Type == stFloat && Value.Float == std::trunc(Value.Float) && std::fabs(Value.Float) < 9.007199254740992e15)
        return static_cast<std::int64_t>(Value.Float);
      break;
    case DB::ftBoolean:
      if (Value.Type == stInteger && (Value.Integer == 0 || Value.Integer == 1)) return Value.Integer;
      break;
    case DB::ftFloat:
      if (Value.Type == stFloat) return Value.Float;
      if (Value.Type == stInteger && Value.Integer >= -(std::int64_t{1} << 53) && Value.Integer <= (std::int64_t{1} << 53))
        return static_cast<double>(Value.Integer);
      break;
    case DB::ftDateTime: {
      // Text in ISO 8601, or, as some programs write dates, Julian days or Unix seconds.
      System::TDateTime moment;
      if (Value.Type == stText && DB::TryTextToDateTime(Value.Bytes, moment)) return moment;
      if (Value.Type == stFloat && InDateRange(Value.Float - JulianDayOfDateTimeZero))
        return Value.Float - JulianDayOfDateTimeZero;
      if (Value.Type == stInteger) {
        double days = UnixDayOfDateTimeZero + static_cast<double>(Value.Integer) / 86400.0;
        if (InDateRange(days)) return days;
      }
      break;
    }
  }
  Raw = true;
  if (Value.Type == stText || Value.Type == stBlob) return std::move(Value.Bytes);
  return RawText(Value);
}

void AppendKeyValue(TBookmark& Bookmark, const TSQLValue& Value) {
  Bookmark += static_cast<char>(Value.Type);
  auto append64 = [&](std::uint64_t bits) {
    for (int i = 0; i < 8; ++i) Bookmark += static_cast<char>(bits >> (8 * i) & 0xFF);
  };
  switch (Value.Type) {
    case stInteger: append64(static_cast<std::uint64_t>(Value.Integer)); break;
    case stFloat: {
      std::uint64_t bits;
      std::memcpy(&bits, &Value.Float, sizeof bits);
      append64(bits);
      break;
    }
    case stText:
    case stBlob:
      append64(Value.Bytes.size());
      Bookmark += Value.Bytes;
      break;
    case stNull: break;
  }
}

std::string StripTrailingSemicolons(std::string_view SQL) {
  while (!SQL.empty() && (SQL.back() == ';' || SQL.back() == ' ' || SQL.back() == '\t' || SQL.back() == '\r' ||
                          SQL.back() == '\n'))
    SQL.remove_suffix(1);
  return std::string(SQL);
}

std::string Joined(const std::vector<std::string>& Items, std::string_view Suffix = {}) {
  std::string text;
  for (const std::string& item : Items) {
    if (!text.empty()) text += ", ";
    text += item;
    text += Suffix;
  }
  return text;
}

std::string AnsiName(const std::string& Utf8) {
  std::string ansi;
  return TryUtf8ToAnsi(Utf8, ansi) ? ansi : Utf8;
}

// The alias of the table a dataset reads and writes, and of the query it wraps.
constexpr const char* TableAlias = "t";
constexpr const char* QueryAlias = "verr_rows";
// The alias of a stored order's table, and its column that numbers the rows.
constexpr const char* StoreAlias = "verr_stored";
constexpr const char* PositionColumn = "verr_position";

// Where the statement orders its rows itself: just after an ORDER BY outside every
// parenthesis, quote and comment; npos where it does not.
std::size_t OrderAt(std::string_view SQL) {
  int depth = 0;
  bool sawOrder = false;  // the last word outside was ORDER
  auto upper = [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); };
  auto wordChar = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  for (std::size_t i = 0; i < SQL.size();) {
    char c = SQL[i];
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      char close = c == '[' ? ']' : c;
      std::size_t end = SQL.find(close, i + 1);
      i = end == std::string_view::npos ? SQL.size() : end + 1;
      sawOrder = false;
    } else if (c == '-' && i + 1 < SQL.size() && SQL[i + 1] == '-') {
      std::size_t end = SQL.find('\n', i);
      i = end == std::string_view::npos ? SQL.size() : end + 1;
    } else if (c == '/' && i + 1 < SQL.size() && SQL[i + 1] == '*') {
      std::size_t end = SQL.find("*/", i + 2);
      i = end == std::string_view::npos ? SQL.size() : end + 2;
    } else if (c == '(') {
      ++depth, ++i, sawOrder = false;
    } else if (c == ')') {
      --depth, ++i, sawOrder = false;
    } else if (wordChar(c)) {
      std::size_t start = i;
      while (i < SQL.size() && wordChar(SQL[i])) ++i;
      std::string word;
      for (std::size_t k = start; k < i; ++k) word += upper(SQL[k]);
      if (depth == 0 && sawOrder && word == "BY") return i;
      sawOrder = depth == 0 && word == "ORDER";
    } else {
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') sawOrder = false;
      ++i;
    }
  }
  return std::string_view::npos;
}

// Whether the statement orders its rows, and by something else than Keys, ascending: such
// rows cannot be paged by their key.
bool OrdersOtherwise(std::string_view SQL, const std::vector<std::string>& Keys) {
  std::size_t at = OrderAt(SQL);
  if (at == std::string_view::npos) return false;
  // The ORDER BY list up to the end or a LIMIT: plain names, each maybe qualified, quoted
  // and followed by ASC, in the key's order.
  std::vector<std::string> items;
  std::string item;
  bool plain = true;
  for (std::size_t i = at; i <= SQL.size(); ++i) {
    char c = i < SQL.size() ? SQL[i] : ',';
    if (c == ',') {
      std::string word = item;
      while (!word.empty() && (word.back() == ' ' || word.back() == '\t' || word.back() == '\r' || word.back() == '\n')) word.pop_back();
      std::size_t first = word.find_first_not_of(" \t\r\n");
      word = first == std::string::npos ? std::string() : word.substr(first);
      std::string upper = SysUtils::UpperCase(word);
      if (upper.size() > 4 && upper.ends_with(" ASC")) word = word.substr(0, word.size() - 4);
      if (std::size_t limit = SysUtils::UpperCase(word).find(" LIMIT "); limit != std::string::npos) word = word.substr(0, limit);
      if (std::size_t dot = word.rfind('.'); dot != std::string::npos) word = word.substr(dot + 1);
      if (word.size() >= 2 && (word.front() == '"' || word.front() == '`' || word.front() == '[')) word = word.substr(1, word.size() - 2);
      for (char w : word)
        if (!((w >= 'a' && w <= 'z') || (w >= 'A' && w <= 'Z') || (w >= '0' && w <= '9') || w == '_')) plain = false;
      items.push_back(word);
      item.clear();
      if (i >= SQL.size() || !plain) break;
      continue;
    }
    if (c == '(' || c == '\'' || c == ';') plain = false;
    item += c;
  }
  if (!plain || items.size() != Keys.size()) return true;
  for (std::size_t k = 0; k < Keys.size(); ++k)
    if (SysUtils::CompareText(items[k], Keys[k]) != 0) return true;
  return false;
}

// How far a view is read by offset before it is stored: an offset costs the rows before it.
constexpr std::int64_t FarRows = 1000;

// Numbers the stored orders of a process, so that no two of one connection meet.
std::atomic<std::int64_t> StoredOrders{0};

// "ctid" or "tableoid, ctid", each qualified.
std::string QualifiedList(const std::string& Alias, std::string_view List) {
  std::string text;
  while (!List.empty()) {
    std::size_t comma = List.find(',');
    std::string_view item = List.substr(0, comma);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    if (!text.empty()) text += ", ";
    text += Alias + "." + std::string(item);
    if (comma == std::string_view::npos) break;
    List.remove_prefix(comma + 1);
  }
  return text;
}

}  // namespace

TBookmark TCustomSQLDataSet::BookmarkOf(const std::vector<TSQLValue>& Key) const {
  TBookmark bookmark;
  for (const TSQLValue& v : Key) AppendKeyValue(bookmark, v);
  return bookmark;
}

std::vector<TSQLValue> TCustomSQLDataSet::KeyOf(const TBookmark& Bookmark) const {
  std::vector<TSQLValue> key;
  std::size_t at = 0;
  auto read64 = [&]() {
    if (Bookmark.size() - at < 8) throw EDatabaseError("Invalid bookmark");
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(static_cast<unsigned char>(Bookmark[at + i])) << (8 * i);
    at += 8;
    return bits;
  };
  while (at < Bookmark.size()) {
    TSQLValue v;
    v.Type = static_cast<TSQLType>(Bookmark[at++]);
    switch (v.Type) {
      case stInteger: v.Integer = static_cast<std::int64_t>(read64()); break;
      case stFloat: {
        std::uint64_t bits = read64();
        std::memcpy(&v.Float, &bits, sizeof bits);
        break;
      }
      case stText:
      case stBlob: {
        std::uint64_t size = read64();
        if (Bookmark.size() - at < size) throw EDatabaseError("Invalid bookmark");
        v.Bytes = Bookmark.substr(at, size);
        at += size;
        break;
      }
      case stNull: break;
      default: throw EDatabaseError("Invalid bookmark");
    }
    key.push_back(std::move(v));
  }
  return key;
}

std::int64_t TCustomSQLDataSet::PositionOf(const TBookmark& Bookmark) const {
  std::vector<TSQLValue> key = KeyOf(Bookmark);
  if (key.size() != 1 || key[0].Type != stInteger) throw EDatabaseError("Invalid bookmark");
  return key[0].Integer;
}

// ---- Opening

TCustomSQLDataSet::TCustomSQLDataSet(Classes::TComponent* AOwner) : TDataSet(AOwner) {}

TCustomSQLDataSet::~TCustomSQLDataSet() { CloseOnDestroy(); }

void TCustomSQLDataSet::Interrupt() noexcept {
  if (TSQLConnection* c = FRunningOn.load()) c->Interrupt();
}

void TCustomSQLDataSet::InternalOpen(DB::TFieldDefs& Defs) {
  TSource source = Source();
  TSQLConnection& connection = Connection();
  TSQLConnection::TRun run(connection, FStatementTimeout);
  FConnection = &connection;
  FRunningOn = &connection;
  FParams = source.Params;
  FStatementsRun = FRowsFetched = 0;
  try {
    if (!source.TableName.empty())
      OpenTable(source, Defs);
    else if (!source.SQL.empty())
      OpenQuery(source, Defs);
    else
      throw EDatabaseError(SysUtils::Format("%s: No table name or SQL statement given", {Name()}));
  } catch (...) {
    InternalClose();
    throw;
  }
}

void TCustomSQLDataSet::InternalClose() noexcept {
  if (!FStoreName.empty() && FConnection) {
    FFirst.reset(), FLast.reset(), FAfter.reset(), FBefore.reset(), FAtOrAfter.reset(), FCount.reset();
    try {
      FConnection->Execute("DROP TABLE IF EXISTS " + FStoreName);
    } catch (...) {
      // A connection that went away took its temporary tables with it.
    }
  }
  FStoreName.clear();
  FStoreSelect.clear();
  // The engine lets go of a held result when it is destroyed.
  FHeld.reset();
  FHeldSelect.clear();
  FHeldWritten.clear();
  FHeldDeleted.clear();
  FHeldInserted.clear();
  FLazySelect.clear();
  FFromZero = false;
  FBaseKeyCount = 0;
  FStoreColumns = 0;
  FStoreKeysOnly = false;
  FFirst.reset();
  FLast.reset();
  FAfter.reset();
  FBefore.reset();
  FAtOrAfter.reset();
  FCount.reset();
  FColumnNames.clear();
  FWriteNames.clear();
  FDateOnly.clear();
  FKeyColumns.clear();
  FKeyExpressions.clear();
  FKeyNames.clear();
  FKeyIsRowId = false;
  FSelectedCount = 0;
  FParamBindNames.clear();
  FUpdateTable.clear();
  FByPosition = false;
  FFrom.clear();
  FColumnExpressions.clear();
  FParamCount = 0;
  FConnection = nullptr;
  FRunningOn = nullptr;
}

void TCustomSQLDataSet::OpenTable(const TSource& Source, DB::TFieldDefs& Defs) {
  TSQLConnection& c = *FConnection;
  TTableInfo info = c.DescribeTable(Source.TableName);
  std::vector<std::pair<int, int>> key;  // (position in the key, column)
  std::vector<std::string> selected;
  std::string alias = c.QuoteIdentifier(TableAlias);
  for (std::size_t i = 0; i < info.Columns.size(); ++i) {
    const TTableInfo::TColumn& column = info.Columns[i];
    DB::TFieldDef def = c.FieldDefFor(
        {column.Name, column.DeclaredType, Source.TableName, column.Name, column.TypeId, column.TypeModifier},
        column.RowIdAlias);
    def.Name = AnsiName(column.Name);
    def.Required = column.NotNull && !column.HasDefault && !column.RowIdAlias;
    if (column.Generated || info.IsView) def.ReadOnly = true;
    Defs.Add(def.Name, def.DataType, def.Size, def.Required) = def;
    FColumnNames.push_back(column.Name);
    FWriteNames.push_back(def.ReadOnly ? std::string() : c.QuoteIdentifier(column.Name));
    FDateOnly.push_back(SysUtils::SameText(column.DeclaredType, "DATE"));
    selected.push_back(alias + "." + c.QuoteIdentifier(column.Name));
    FColumnExpressions.push_back(selected.back());
    if (column.KeyPosition > 0) key.emplace_back(column.KeyPosition, static_cast<int>(i));
  }
  std::sort(key.begin(), key.end());
  for (auto [position, column] : key) {
    FKeyColumns.push_back(column);
    FKeyExpressions.push_back(selected[static_cast<std::size_t>(column)]);
    FKeyNames.push_back(info.Columns[static_cast<std::size_t>(column)].Name);
  }
  std::string table = info.QuotedName.empty() ? c.QuoteIdentifier(Source.TableName) : info.QuotedName;
  // An engine that holds a result keeps a sorted table and a table without a key so: one
  // run of the query, then every page a read by position. A view is read by position
  // until a move goes far (see FetchRecords): opening it reads one page, and a view that
  // never ends still opens.
  if (c.CanHoldResult() && (!FSortFields.empty() || (FKeyColumns.empty() && info.RowIdName.empty() && !info.IsView))) {
    FSelectedCount = static_cast<int>(selected.size());
    std::string from = "SELECT " + Joined(selected) + " FROM " + table + " AS " + alias;
    if (!FKeyColumns.empty() && !info.IsView) FUpdateTable = table;
    HoldOrder(FSortFields.empty() ? from : from + " ORDER BY " + SortOrder(TableAlias));
    return;
  }
  // Without a key, a table whose rows' places can be sought pages by them (read-only).
  bool byPlace = FKeyColumns.empty() && info.RowIdName.empty() && !info.PlaceName.empty();
  if (byPlace) {
    FKeyColumns.push_back(static_cast<int>(selected.size()));
    FKeyExpressions.push_back(alias + "." + info.PlaceName);
    selected.push_back(alias + "." + info.PlaceName);
  }
  if (FKeyColumns.empty() && !info.RowIdName.empty()) {
    FKeyColumns.push_back(static_cast<int>(selected.size()));
    FKeyExpressions.push_back(alias + "." + info.RowIdName);
    FKeyNames.push_back(info.RowIdName);
    FKeyIsRowId = true;
    selected.push_back(alias + "." + info.RowIdName);
  }
  FSelectedCount = static_cast<int>(selected.size());
  std::string from = "SELECT " + Joined(selected) + " FROM " + table + " AS " + alias;
  if (!FKeyColumns.empty() && !info.IsView && !byPlace) FUpdateTable = table;
  // A sorted table is read once in its order and kept so. A view without a key is read by
  // position still: opening it stays cheap, where storing it would read all of it (a view
  // that never ends would never open).
  if (c.CanStoreOrder() && !FSortFields.empty()) {
    std::string order = " ORDER BY " + SortOrder(TableAlias);
    TKeyRows rows;
    if (!FKeyColumns.empty()) rows = {"SELECT " + Joined(FKeyExpressions) + " FROM " + table + " AS " + alias + order,
                                      Joined(selected), table + " AS " + alias};
    StoreOrder(from + order, rows);
    return;
  }
  if (!FSortFields.empty()) {
    // Without a stored order, sorted records are read by position, and not written: a
    // position says nothing of the record's key.
    FUpdateTable.clear();
    PrepareOffsets(from, SortOrder(TableAlias));
    return;
  }
  if (FKeyColumns.empty()) {
    // A view is stored (or held) at its first far move: see FetchRecords.
    if (info.IsView && (c.CanStoreOrder() || c.CanHoldResult())) FLazySelect = from;
    PrepareOffsets(from, info.PositionOrder.empty() ? std::string() : QualifiedList(alias, info.PositionOrder));
    return;
  }
  PrepareKeyset(from);
}

void TCustomSQLDataSet::OpenQuery(const TSource& Source, DB::TFieldDefs& Defs) {
  TSQLConnection& c = *FConnection;
  std::string sql = StripTrailingSemicolons(Source.SQL);
  std::unique_ptr<TSQLStatement> inner = c.Prepare(sql);
  FParamCount = inner->ParamCount();
  for (int i = 0; i < FParamCount; ++i) {
    std::string name = inner->ParamName(i);
    FParamBindNames.push_back(name.empty() ? std::to_string(i + 1) : name);
  }
  std::vector<TColumnInfo> columns;
  for (int i = 0; i < inner->ColumnCount(); ++i) columns.push_back(inner->Column(i));
  if (columns.empty()) throw EDatabaseError(SysUtils::Format("%s: The statement returns no columns", {Name()}));
  for (const std::string& keyField : Source.KeyFields) {
    auto it = std::find_if(columns.begin(), columns.end(),
                           [&](const TColumnInfo& ci) { return SysUtils::CompareText(ci.Name, keyField) == 0; });
    if (it == columns.end())
      throw EDatabaseError(SysUtils::Format("%s: Key field '%s' is not a column of the query", {Name(), AnsiName(keyField)}));
    FKeyColumns.push_back(static_cast<int>(it - columns.begin()));
    FKeyExpressions.push_back(std::string(QueryAlias) + "." + c.QuoteIdentifier(it->Name));
  }
  // Editable where every key column comes straight from one table: that table is written.
  std::string table;
  bool oneTable = !FKeyColumns.empty();
  for (int k : FKeyColumns) {
    const TColumnInfo& ci = columns[static_cast<std::size_t>(k)];
    if (ci.Table.empty() || (!table.empty() && ci.Table != table)) oneTable = false;
    table = ci.Table;
    FKeyNames.push_back(ci.OriginName);
  }
  if (!oneTable) {
    table.clear();
    FKeyNames.clear();
  }
  std::vector<std::string> written;
  for (const TColumnInfo& ci : columns) {
    DB::TFieldDef def = c.FieldDefFor(ci, false);
    def.Name = AnsiName(ci.Name);
    bool writable = !table.empty() && ci.Table == table && !def.ReadOnly &&
                    std::find(written.begin(), written.end(), ci.OriginName) == written.end();
    if (!writable) def.ReadOnly = true;
    if (writable) written.push_back(ci.OriginName);
    Defs.Add(def.Name, def.DataType, def.Size, false) = def;
    FColumnNames.push_back(ci.Name);
    FWriteNames.push_back(writable ? c.QuoteIdentifier(ci.OriginName) : std::string());
    FDateOnly.push_back(SysUtils::SameText(ci.DeclaredType, "DATE"));
    FColumnExpressions.push_back(std::string(QueryAlias) + "." + c.QuoteIdentifier(ci.Name));
  }
  if (!table.empty()) FUpdateTable = c.QuoteTableName(table);
  FSelectedCount = static_cast<int>(columns.size());
  // The line break ends a comment that ends the query, which would hide the parenthesis.
  std::string from = "SELECT * FROM (" + sql + "\n) AS " + QueryAlias;
  // A query that orders its rows is read in that order once and kept so: paging it by its
  // key would show the key's order, and paging it by offset sorts it again for every page.
  if (c.CanStoreOrder() && (FKeyColumns.empty() || OrdersOtherwise(sql, Source.KeyFields) || !FSortFields.empty())) {
    std::string select = FSortFields.empty() ? sql : from + " ORDER BY " + SortOrder(QueryAlias);
    TKeyRows rows;
    if (!FUpdateTable.empty()) {
      // The pages read the query's rows by key where its own ORDER BY, the last of it, is
      // left out (an engine would sort for every page with it, or not seek at all).
      std::string unordered = sql;
      if (std::size_t at = OrderAt(sql); at != std::string::npos) {
        std::string upper = SysUtils::UpperCase(sql);
        std::size_t order = upper.rfind("ORDER", at);
        std::string rest = upper.substr(at);
        bool last = rest.find("LIMIT") == std::string::npos && rest.find("OFFSET") == std::string::npos &&
                    rest.find("FETCH") == std::string::npos && rest.find(')') == std::string::npos;
        unordered = last && order != std::string::npos ? sql.substr(0, order) : std::string();
      }
      std::string keys;
      for (const std::string& k : FKeyExpressions) keys += (keys.empty() ? "" : ", ") + k;
      if (!unordered.empty())
        rows = {"SELECT " + keys + " FROM (" + select + "\n) AS " + QueryAlias, std::string(QueryAlias) + ".*",
                "(" + unordered + "\n) AS " + QueryAlias};
    }
    StoreOrder(select, rows);
    return;
  }
  if (c.CanHoldResult() && (FKeyColumns.empty() || OrdersOtherwise(sql, Source.KeyFields) || !FSortFields.empty())) {
    HoldOrder(FSortFields.empty() ? sql : from + " ORDER BY " + SortOrder(QueryAlias));
    return;
  }
  if (!FSortFields.empty()) {
    FUpdateTable.clear();
    PrepareOffsets(from, SortOrder(QueryAlias));
  } else if (FKeyColumns.empty()) {
    PrepareOffsets(from);
  } else {
    PrepareKeyset(from);
  }
}

std::string TCustomSQLDataSet::SortOrder(const std::string& Alias) const {
  TSQLConnection& c = *FConnection;
  auto trimmed = [](std::string_view Text) {
    while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t')) Text.remove_prefix(1);
    while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\t')) Text.remove_suffix(1);
    return std::string(Text);
  };
  std::string order;
  std::string_view rest = FSortFields;
  while (!rest.empty()) {
    std::size_t end = rest.find_first_of(";,");
    std::string item = trimmed(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (item.empty()) continue;
    // The name, and after it ASC or DESC and nothing else: the text is never SQL.
    std::string direction;
    if (std::size_t space = item.find_last_of(" \t"); space != std::string::npos) {
      std::string last = SysUtils::UpperCase(item.substr(space + 1));
      if (last == "ASC" || last == "DESC") {
        direction = last == "DESC" ? " DESC" : "";
        item = trimmed(item.substr(0, space));
      }
    }
    std::string name = AnsiToUtf8(item, "The sort field's name");
    auto it = std::find_if(FColumnNames.begin(), FColumnNames.end(),
                           [&](const std::string& column) { return SysUtils::CompareText(column, name) == 0; });
    if (it == FColumnNames.end())
      throw EDatabaseError(SysUtils::Format("%s: Sort field '%s' is not a column of the records", {Name(), item}));
    if (!order.empty()) order += ", ";
    order += c.QuoteIdentifier(Alias) + "." + c.QuoteIdentifier(*it) + direction;
  }
  if (order.empty()) throw EDatabaseError(SysUtils::Format("%s: No sort field given", {Name()}));
  return order;
}

void TCustomSQLDataSet::StoreOrder(const std::string& Select, const TKeyRows& Rows) {
  TSQLConnection& c = *FConnection;
  int columns = FSelectedCount;
  FStoreName = "temp." + c.QuoteIdentifier("verr_order_" + std::to_string(++StoredOrders));
  std::string position = std::string(StoreAlias) + "." + PositionColumn;
  if (!Rows.From.empty()) {
    // Only the keys, where every page finds its rows by them in one seek each: less to
    // write when it opens, and the rows as the table holds them now.
    std::vector<std::string> keys, on;
    for (std::size_t k = 0; k < FKeyExpressions.size(); ++k) {
      keys.push_back("k" + std::to_string(k + 1));
      on.push_back(FKeyExpressions[k] + " = " + StoreAlias + "." + keys.back());
    }
    c.Execute("CREATE TABLE " + FStoreName + " (" + PositionColumn + " INTEGER PRIMARY KEY, " + Joined(keys) + ")");
    std::string from = "SELECT " + Rows.Columns + ", " + position + " FROM " + FStoreName + " AS " + StoreAlias +
                       " CROSS JOIN " + Rows.From + " ON ";
    for (std::size_t k = 0; k < on.size(); ++k) from += (k ? " AND " : "") + on[k];
    if (c.SeeksOnly(from + " WHERE " + position + " > 0 ORDER BY " + position + " LIMIT 20")) {
      FStoreKeysOnly = true;
      FStoreColumns = static_cast<int>(keys.size());
      FStoreSelect = Rows.KeySelect;
      MakeStore();
      FBaseKeyCount = FKeyColumns.size();
      FKeyColumns.insert(FKeyColumns.begin(), columns);
      FKeyExpressions = {position};
      FSelectedCount = columns + 1;
      PrepareKeyset(from);
      return;
    }
    c.Execute("DROP TABLE " + FStoreName);
  }
  FStoreColumns = columns;
  FStoreSelect = Select;
  std::vector<std::string> names, read;
  for (int i = 1; i <= columns; ++i) {
    names.push_back("c" + std::to_string(i));
    read.push_back(std::string(StoreAlias) + ".c" + std::to_string(i));
  }
  // Columns without a type keep every value as the query gave it.
  c.Execute("CREATE TABLE " + FStoreName + " (" + PositionColumn + " INTEGER PRIMARY KEY, " + Joined(names) + ")");
  MakeStore();
  // Each bookmark: the position, then the key that writes go to the table by.
  FBaseKeyCount = FKeyColumns.size();
  FKeyColumns.insert(FKeyColumns.begin(), columns);
  FKeyExpressions = {std::string(StoreAlias) + "." + PositionColumn};
  read.push_back(std::string(StoreAlias) + "." + PositionColumn);
  FSelectedCount = columns + 1;
  // The fields' columns are the stored ones now, for what searches them.
  for (std::size_t i = 0; i < FColumnExpressions.size(); ++i)
    FColumnExpressions[i] = std::string(StoreAlias) + ".c" + std::to_string(i + 1);
  PrepareKeyset("SELECT " + Joined(read) + " FROM " + FStoreName + " AS " + StoreAlias);
}

void TCustomSQLDataSet::MakeStore() {
  TSQLConnection& c = *FConnection;
  std::vector<std::string> names;
  for (int i = 1; i <= FStoreColumns; ++i) names.push_back((FStoreKeysOnly ? "k" : "c") + std::to_string(i));
  // The query at the top of the statement: its own ORDER BY numbers the rows. Numbers
  // that count from 0 follow a row numbered -1, which goes again afterwards.
  if (FFromZero) c.Execute("INSERT INTO " + FStoreName + " (" + PositionColumn + ") VALUES (-1)");
  std::unique_ptr<TSQLStatement> fill = c.Prepare("INSERT INTO " + FStoreName + " (" + Joined(names) + ") " + FStoreSelect);
  BindParams(*fill, false);
  ++FStatementsRun;
  while (fill->Step()) {
  }
  fill.reset();
  if (FFromZero) c.Execute("DELETE FROM " + FStoreName + " WHERE " + PositionColumn + " = -1");
}

void TCustomSQLDataSet::StoreLazily() {
  // The records read so far keep their positions (from 0): SQLite's stored rows are
  // numbered from 0, a held result's from 1, one ahead.
  std::string select = FLazySelect;
  TSQLConnection& c = *FConnection;
  FFromZero = true;
  if (c.CanStoreOrder()) {
    // The statements by offset make way for those of the stored order.
    std::string first = FFirst.SQL, count = FCount.SQL;
    FFirst.reset();
    FCount.reset();
    try {
      StoreOrder(select);
    } catch (...) {
      FFirst.reset();
      FFirst.SQL = first;
      FCount.SQL = count;
      // Stopped (a view that never ends, the user's Esc): it is read by position still.
      if (!FStoreName.empty()) {
        try {
          c.Execute("DROP TABLE IF EXISTS " + FStoreName);
        } catch (...) {
        }
      }
      FStoreName.clear();
      FStoreSelect.clear();
      FStoreColumns = 0;
      FFromZero = false;
      throw;
    }
  } else {
    try {
      HoldOrder(select);
    } catch (...) {
      FHeld.reset();
      FHeldSelect.clear();
      FFromZero = false;
      throw;
    }
  }
  FLazySelect.clear();
  FByPosition = false;
}

void TCustomSQLDataSet::HoldOrder(const std::string& Select) {
  FHeldSelect = Select;
  FBaseKeyCount = FKeyColumns.size();
  ++FStatementsRun;
  FHeld = FConnection->HoldResult(Select, ParamValues());
  if (!FHeld) throw EDatabaseError(SysUtils::Format("%s: %s cannot keep a query's result", {Name(), FConnection->DescribeSource()}));
}

std::int64_t TCustomSQLDataSet::HeldRecordCount() {
  return FHeld->RowCount() + static_cast<std::int64_t>(FHeldInserted.size());
}

std::vector<DB::TRecordBuffer> TCustomSQLDataSet::ReadHeld(std::int64_t First, int Count, bool Backward) {
  std::vector<TRecordBuffer> records;
  int step = Backward ? -1 : 1;
  auto keep = [&](TRecordBuffer Record, std::int64_t Position) {
    if (FHeldDeleted.contains(Position)) return;
    if (auto written = FHeldWritten.find(Position); written != FHeldWritten.end()) Record = written->second;
    records.push_back(std::move(Record));
  };
  std::int64_t at = First;
  while (static_cast<int>(records.size()) < Count && at >= 1) {
    std::int64_t held = FHeld->KnownRowCount();
    if (held >= 0 && at > held) {
      // The records inserted through the dataset come after the last one held.
      auto inserted = static_cast<std::size_t>(at - held - 1);
      if (inserted >= FHeldInserted.size()) {
        if (!Backward || FHeldInserted.empty()) break;
        at = held + static_cast<std::int64_t>(FHeldInserted.size());
        continue;
      }
      keep(FHeldInserted[inserted], at);
      at += step;
      continue;
    }
    // Deleted records are read and left out: what is missing is read next time round.
    int wanted = Count - static_cast<int>(records.size());
    std::vector<TRecordBuffer> read = Run(FHeld->Read(at, wanted, Backward), wanted, at - HeldShift(), 0, nullptr, step);
    for (std::size_t i = 0; i < read.size(); ++i) keep(std::move(read[i]), at + step * static_cast<std::int64_t>(i));
    at += step * static_cast<std::int64_t>(read.size());
    if (static_cast<int>(read.size()) < wanted) {
      if (Backward || FHeldInserted.empty()) break;
      // Past the last row held: its number is known now, and the inserted records follow.
      if (FHeld->KnownRowCount() < 0) FHeld->RowCount();
      if (at <= FHeld->KnownRowCount()) break;
    }
  }
  return records;
}

std::vector<DB::TRecordBuffer> TCustomSQLDataSet::SkipHeld(DB::TFetchOrigin Origin, const TBookmark& From,
                                                           std::int64_t Skip, int Count, std::int64_t& Passed) {
  // The rows between are moved over by the engine, never read.
  bool backward = Origin == DB::foBefore;
  std::int64_t from = KeyOf(From).at(0).Integer + HeldShift();
  std::int64_t first = backward ? from - 1 - Skip : from + 1 + Skip;
  std::vector<TRecordBuffer> records = first >= 1 ? ReadHeld(first, Count, backward) : std::vector<TRecordBuffer>();
  Passed = Skip;
  if (static_cast<int>(records.size()) < Count) {
    // Fewer than Skip + Count follow: the last Count of them.
    std::int64_t following = backward ? from - 1 : HeldRecordCount() - from;
    Passed = std::max<std::int64_t>(0, following - Count);
    first = backward ? from - 1 - Passed : from + 1 + Passed;
    int count = static_cast<int>(std::min<std::int64_t>(Count, following));
    records = count > 0 ? ReadHeld(first, count, backward) : std::vector<TRecordBuffer>();
  }
  return records;
}

DB::TBookmark TCustomSQLDataSet::KeepHeld(const TRecordBuffer& Buffer, const TBookmark& Written, bool Inserting) {
  // The engine's result stays as it was run: the dataset shows the values posted beside
  // it, with the key as the table gave it back, and an inserted record after the last.
  TRecordBuffer record = Buffer;
  std::vector<TSQLValue> key = KeyOf(Written);
  const DB::TFieldDefs& defs = FieldDefs();
  for (std::size_t k = 0; k < FKeyColumns.size() && k < key.size(); ++k) {
    int column = FKeyColumns[k];
    if (column >= defs.Count()) continue;
    bool raw;
    record.Values[static_cast<std::size_t>(column)] = FromEngine(TSQLValue(key[k]), defs[column].DataType, raw);
  }
  std::int64_t position = Inserting ? HeldRecordCount() + 1 : KeyOf(Buffer.Bookmark).at(0).Integer;
  std::vector<TSQLValue> bookmark{TSQLValue::Int(position)};
  for (TSQLValue& v : key) bookmark.push_back(std::move(v));
  record.Bookmark = BookmarkOf(bookmark);
  std::int64_t held = FHeld->KnownRowCount();
  if (Inserting)
    FHeldInserted.push_back(record);
  else if (held >= 0 && position > held)
    FHeldInserted.at(static_cast<std::size_t>(position - held - 1)) = record;
  else
    FHeldWritten[position] = record;
  return record.Bookmark;
}

void TCustomSQLDataSet::InternalRefresh() {
  if (FHeld) {
    // A query shows its result as it was when it ran: Refresh runs it again.
    TSQLConnection::TRun run(*FConnection, FStatementTimeout);
    FHeldWritten.clear();
    FHeldDeleted.clear();
    FHeldInserted.clear();
    FHeld.reset();
    HoldOrder(FHeldSelect);
    return;
  }
  if (FStoreName.empty()) return;
  // A query shows its result as it was when it ran: Refresh runs it again.
  TSQLConnection::TRun run(*FConnection, FStatementTimeout);
  FConnection->Execute("DELETE FROM " + FStoreName);
  MakeStore();
}

void TCustomSQLDataSet::SetSortFields(const std::string& Value) {
  if (Value == FSortFields) return;
  if (!Active()) {
    FSortFields = Value;
    return;
  }
  CheckBrowseMode();
  // The record shown stays current where its key says which it is after the reopening.
  std::vector<TSQLValue> key;
  if (!IsEmpty()) {
    if (!FStoreName.empty() || FHeld)
      key = WriteKeyOf(Bookmark());
    else if (!FByPosition)
      key = KeyOf(Bookmark());
  }
  std::string old = FSortFields;
  Close();
  FSortFields = Value;
  try {
    Open();
    if (!key.empty()) GotoKey(key);
  } catch (...) {
    FSortFields = old;
    try {
      Open();
    } catch (...) {
    }
    throw;
  }
}

void TCustomSQLDataSet::GotoKey(const std::vector<TSQLValue>& Key) {
  // A held cursor is not searched by key: its records start again at the first.
  if (IsEmpty() || FHeld) return;
  if (FStoreName.empty()) {
    if (!FByPosition && Key.size() == FKeyColumns.size()) GotoBookmark(BookmarkOf(Key));
    return;
  }
  if (Key.size() != FBaseKeyCount) return;
  TSQLConnection& c = *FConnection;
  std::vector<std::string> read{PositionColumn};
  std::string conditions;
  for (std::size_t k = 0; k < FBaseKeyCount; ++k) {
    std::string column = FStoreKeysOnly ? "k" + std::to_string(k + 1) : "c" + std::to_string(FKeyColumns[k + 1] + 1);
    read.push_back(column);
    conditions += (k ? " AND " : "") + column + " = " + c.Placeholder(static_cast<int>(k));
  }
  std::vector<TSQLValue> found;
  {
    TSQLConnection::TRun run(c, FStatementTimeout);
    std::unique_ptr<TSQLStatement> find =
        c.Prepare("SELECT " + Joined(read) + " FROM " + FStoreName + " WHERE " + conditions + " LIMIT 1");
    for (std::size_t k = 0; k < Key.size(); ++k) find->Bind(static_cast<int>(k), Key[k]);
    ++FStatementsRun;
    if (find->Step())
      for (std::size_t i = 0; i < read.size(); ++i) found.push_back(find->Value(static_cast<int>(i)));
    find->Reset();
  }
  if (!found.empty()) GotoBookmark(BookmarkOf(found));
}

void TCustomSQLDataSet::PrepareKeyset(const std::string& From) {
  TSQLConnection& c = *FConnection;
  FFrom = From;
  int p = PagingParams();
  std::size_t n = FKeyExpressions.size();
  std::string key = n == 1 ? FKeyExpressions[0] : "(" + Joined(FKeyExpressions) + ")";
  std::vector<std::string> places;
  for (std::size_t i = 0; i < n; ++i) places.push_back(c.Placeholder(p + static_cast<int>(i)));
  std::string value = n == 1 ? places[0] : "(" + Joined(places) + ")";
  std::string ascending = " ORDER BY " + Joined(FKeyExpressions);
  std::string descending = " ORDER BY " + Joined(FKeyExpressions, " DESC");
  std::string limit = " LIMIT " + c.Placeholder(p);
  std::string keyedLimit = " LIMIT " + c.Placeholder(p + static_cast<int>(n));
  FFirst.SQL = From + ascending + limit;
  FLast.SQL = From + descending + limit;
  FAfter.SQL = From + " WHERE " + key + " > " + value + ascending + keyedLimit;
  FBefore.SQL = From + " WHERE " + key + " < " + value + descending + keyedLimit;
  FAtOrAfter.SQL = From + " WHERE " + key + " >= " + value + ascending + keyedLimit;
  // The one that reads the first page is prepared at once: a statement the engine refuses
  // fails the opening, not a later step.
  Prepared(FFirst);
}

void TCustomSQLDataSet::PrepareOffsets(const std::string& From, const std::string& Order) {
  TSQLConnection& c = *FConnection;
  FByPosition = true;
  std::string ordered = Order.empty() ? From : From + " ORDER BY " + Order;
  FFirst.SQL = ordered + " LIMIT " + c.Placeholder(FParamCount) + " OFFSET " + c.Placeholder(FParamCount + 1);
  FCount.SQL = "SELECT count(*) FROM (" + From + ") AS verr_counted";
  Prepared(FFirst);
}

std::vector<TSQLValue> TCustomSQLDataSet::ParamValues() const {
  std::vector<TSQLValue> values;
  for (int i = 0; i < FParamCount; ++i) {
    const std::string& name = FParamBindNames[static_cast<std::size_t>(i)];
    TParam* param = FParams ? const_cast<TParams*>(FParams)->FindParam(name) : nullptr;
    if (!param || !param->Bound())
      throw EDatabaseError(SysUtils::Format("%s: No value for parameter '%s'", {Name(), AnsiName(name)}));
    values.push_back(param->Value());
  }
  return values;
}

void TCustomSQLDataSet::BindParams(TSQLStatement& Statement, bool Paging) {
  // A stored order's statements read its table: the query's parameters went into filling it.
  int count = Paging ? PagingParams() : FParamCount;
  if (count == 0) return;
  std::vector<TSQLValue> values = ParamValues();
  for (int i = 0; i < count; ++i) Statement.Bind(i, values[static_cast<std::size_t>(i)]);
}

// ---- Reading

DB::TRecordBuffer TCustomSQLDataSet::ReadRow(TSQLStatement& Statement, std::int64_t Position) {
  const DB::TFieldDefs& defs = FieldDefs();
  TRecordBuffer buffer;
  std::size_t n = static_cast<std::size_t>(defs.Count());
  buffer.Values.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    bool raw;
    buffer.Values[i] = FromEngine(Statement.Value(static_cast<int>(i)), defs[static_cast<int>(i)].DataType, raw);
    if (raw) {
      if (buffer.Raw.empty()) buffer.Raw.resize(n);
      buffer.Raw[i] = true;
    }
  }
  std::vector<TSQLValue> key;
  if (FByPosition || FHeld) key.push_back(TSQLValue::Int(Position));
  if (!FByPosition)
    for (int k : FKeyColumns) key.push_back(Statement.Value(k));
  buffer.Bookmark = BookmarkOf(key);
  return buffer;
}

std::vector<DB::TRecordBuffer> TCustomSQLDataSet::Run(TSQLStatement& Statement, int Count, std::int64_t FirstPosition,
                                                      std::int64_t Skip, std::int64_t* Stepped, int Direction) {
  // The statement is reset on every path, so that it holds no read lock between steps.
  System::TScopeExit reset([&] { Statement.Reset(); });
  std::vector<TRecordBuffer> records;
  ++FStatementsRun;
  std::int64_t skipped = 0;
  // Rows passed over are stepped, not read: their values are never converted.
  while (skipped < Skip && Statement.Step()) ++skipped;
  if (Stepped) *Stepped = skipped;
  if (skipped < Skip) return records;
  while (static_cast<int>(records.size()) < Count && Statement.Step()) {
    // An engine that prepares a statement again after the schema changed may give it
    // other columns (a query's "*" over a table that lost one): none is read in the wrong place.
    if (records.empty() && Statement.ColumnCount() != FSelectedCount)
      throw EDatabaseError(SysUtils::Format(
          "%s: The table changed after the dataset opened (it has other columns now); open the dataset again", {Name()}));
    records.push_back(ReadRow(Statement, FirstPosition + Direction * static_cast<std::int64_t>(records.size())));
    ++FRowsFetched;
  }
  if (Stepped) *Stepped += static_cast<std::int64_t>(records.size());
  return records;
}

std::vector<DB::TRecordBuffer> TCustomSQLDataSet::FetchRecords(DB::TFetchOrigin Origin, const TBookmark* From, int Count) {
  TSQLConnection::TRun run(*FConnection, FStatementTimeout);
  if (FHeld) {
    auto read = [&] {
      switch (Origin) {
        case DB::foFirst: break;
        case DB::foLast: return ReadHeld(HeldRecordCount(), Count, true);
        case DB::foAfter: return ReadHeld(KeyOf(*From).at(0).Integer + HeldShift() + 1, Count, false);
        case DB::foAtOrAfter: return ReadHeld(KeyOf(*From).at(0).Integer + HeldShift(), Count, false);
        case DB::foBefore: return ReadHeld(KeyOf(*From).at(0).Integer + HeldShift() - 1, Count, true);
      }
      return ReadHeld(1, Count, false);
    };
    // A rollback took the result with it: the query runs again. What was written through
    // the dataset is in the table, and so in the new result.
    auto again = [&] {
      FHeld.reset();
      FHeldWritten.clear();
      FHeldDeleted.clear();
      FHeldInserted.clear();
      HoldOrder(FHeldSelect);
    };
    if (!FHeld->Valid()) again();
    try {
      return read();
    } catch (const EDatabaseError&) {
      if (FHeld->Valid()) throw;
    }
    again();
    return read();
  }
  if (FByPosition && !FLazySelect.empty()) {
    // A view goes far (Last, or a page past the first few): it is stored now, once, and
    // read by position in its stored order from here on.
    std::int64_t start = Origin == DB::foFirst || Origin == DB::foLast ? 0 : PositionOf(*From);
    if (Origin == DB::foLast || start > FarRows) {
      StoreLazily();
      return TCustomSQLDataSet::FetchRecords(Origin, From, Count);
    }
  }
  if (FByPosition) {
    // Positions: the window is read by offset, and going back reads forward and turns round.
    std::int64_t start = 0, count = Count;
    switch (Origin) {
      case DB::foFirst: start = 0; break;
      case DB::foAfter: start = PositionOf(*From) + 1; break;
      case DB::foAtOrAfter: start = PositionOf(*From); break;
      case DB::foLast:
      case DB::foBefore: {
        std::int64_t end;
        if (Origin == DB::foBefore) {
          end = PositionOf(*From);
        } else {
          TSQLStatement& counting = Prepared(FCount);
          BindParams(counting);
          System::TScopeExit reset([&] { counting.Reset(); });
          ++FStatementsRun;
          end = counting.Step() ? counting.Value(0).Integer : 0;
        }
        start = std::max<std::int64_t>(0, end - Count);
        count = end - start;
        break;
      }
    }
    if (count <= 0) return {};
    TSQLStatement& first = Prepared(FFirst);
    BindParams(first);
    first.Bind(FParamCount, TSQLValue::Int(count));
    first.Bind(FParamCount + 1, TSQLValue::Int(start));
    std::vector<TRecordBuffer> records = Run(first, static_cast<int>(count), start);
    if (Origin == DB::foLast || Origin == DB::foBefore) std::reverse(records.begin(), records.end());
    return records;
  }
  return Run(KeysetStatement(Origin, From, Count), Count, 0);
}

TSQLStatement& TCustomSQLDataSet::Prepared(TLazyStatement& Statement) {
  // The first page's statement is prepared while the dataset opens; the others later, when
  // the tables they read may have changed.
  if (!Statement.Prepared)
    Statement.Prepared = &Statement == &FFirst ? FConnection->Prepare(Statement.SQL) : FConnection->PrepareAgain(Statement.SQL);
  return *Statement.Prepared;
}

TSQLStatement& TCustomSQLDataSet::KeysetStatement(DB::TFetchOrigin Origin, const TBookmark* From, std::int64_t Limit) {
  TSQLStatement* statement = nullptr;
  switch (Origin) {
    case DB::foFirst: statement = &Prepared(FFirst); break;
    case DB::foLast: statement = &Prepared(FLast); break;
    case DB::foAfter: statement = &Prepared(FAfter); break;
    case DB::foBefore: statement = &Prepared(FBefore); break;
    case DB::foAtOrAfter: statement = &Prepared(FAtOrAfter); break;
  }
  BindParams(*statement);
  int next = PagingParams();
  if (Origin != DB::foFirst && Origin != DB::foLast) {
    std::vector<TSQLValue> key = KeyOf(*From);
    if (key.size() != FKeyColumns.size()) throw EDatabaseError("Invalid bookmark");
    // A stored order pages by the position alone, which comes first.
    for (std::size_t i = 0; i < FKeyExpressions.size(); ++i) statement->Bind(next++, key[i]);
  }
  statement->Bind(next, TSQLValue::Int(Limit));
  return *statement;
}

std::vector<DB::TRecordBuffer> TCustomSQLDataSet::SkipAndFetchRecords(DB::TFetchOrigin Origin, const TBookmark* From,
                                                                      std::int64_t Skip, int Count, std::int64_t& Passed) {
  if (FByPosition && !FLazySelect.empty() && Skip > FarRows) {
    TSQLConnection::TRun run(*FConnection, FStatementTimeout);
    StoreLazily();
  }
  if (FHeld && Skip > 0 && FHeldDeleted.empty()) {
    TSQLConnection::TRun run(*FConnection, FStatementTimeout);
    if (FHeld->Valid()) return SkipHeld(Origin, *From, Skip, Count, Passed);
  }
  // Read by position, the engine passes over rows by its offset already.
  if (FByPosition || FHeld || Skip <= 0) return TDataSet::SkipAndFetchRecords(Origin, From, Skip, Count, Passed);
  TSQLConnection::TRun run(*FConnection, FStatementTimeout);
  std::int64_t stepped = 0;
  std::vector<TRecordBuffer> records = Run(KeysetStatement(Origin, From, Skip + Count), Count, 0, Skip, &stepped);
  Passed = Skip;
  if (stepped < Skip + Count) {
    // The end came first: the last Count rows there are, from a second statement.
    Passed = std::max<std::int64_t>(0, stepped - Count);
    records = Run(KeysetStatement(Origin, From, stepped), Count, 0, Passed);
  }
  return records;
}

DB::TBookmark TCustomSQLDataSet::FindPrefix(int FieldIndex, std::string_view Prefix, const TBookmark* After) {
  if (FByPosition || FFrom.empty() || FieldIndex < 0 || FieldIndex >= static_cast<int>(FColumnExpressions.size()))
    return TDataSet::FindPrefix(FieldIndex, Prefix, After);
  TSQLConnection& c = *FConnection;
  TSQLConnection::TRun run(c, FStatementTimeout);
  // The typed text is a value, never SQL: its % and _ are escaped, and letters that the
  // engine may fold otherwise than the system's code page (beyond ASCII) match any one
  // character; the dataset checks what comes back.
  std::string pattern;
  for (char ch : Prefix) {
    auto byte = static_cast<unsigned char>(ch);
    if (ch == '%' || ch == '_' || ch == '\\') {
      pattern += '\\';
      pattern += ch;
    } else if (byte >= 0x80) {
      pattern += '_';
    } else {
      pattern += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte);
    }
  }
  pattern += '%';
  int p = PagingParams();
  std::size_t n = FKeyExpressions.size();
  std::string key = n == 1 ? FKeyExpressions[0] : "(" + Joined(FKeyExpressions) + ")";
  std::string where = " WHERE lower(CAST(" + FColumnExpressions[static_cast<std::size_t>(FieldIndex)] +
                      " AS TEXT)) LIKE " + c.Placeholder(p) + " ESCAPE '\\'";
  if (After) {
    std::vector<std::string> places;
    for (std::size_t i = 0; i < n; ++i) places.push_back(c.Placeholder(p + 1 + static_cast<int>(i)));
    where += " AND " + key + " > " + (n == 1 ? places[0] : "(" + Joined(places) + ")");
  }
  std::unique_ptr<TSQLStatement> statement = c.Prepare(FFrom + where + " ORDER BY " + Joined(FKeyExpressions) + " LIMIT 1");
  BindParams(*statement);
  std::string utf8;
  if (!TryAnsiToUtf8(pattern, utf8)) return {};
  statement->Bind(p, TSQLValue::Text(utf8));
  if (After) {
    std::vector<TSQLValue> values = KeyOf(*After);
    // A stored order's bookmark holds the table's key after the position it pages by.
    if (values.size() != FKeyColumns.size() || values.size() < n) throw EDatabaseError("Invalid bookmark");
    for (std::size_t i = 0; i < n; ++i) statement->Bind(p + 1 + static_cast<int>(i), values[i]);
  }
  std::vector<TRecordBuffer> found = Run(*statement, 1, 0);
  return found.empty() ? TBookmark() : found.front().Bookmark;
}

std::string TCustomSQLDataSet::ReadOnlyReason() const {
  if (FConnection)
    if (std::string why = FConnection->ReadOnlyReason(); !why.empty()) return why;
  // Records without a key cannot tell which row of the table they came from.
  bool stored = FHeld || !FStoreName.empty();
  if (FUpdateTable.empty() && (stored ? FBaseKeyCount == 0 : FKeyColumns.empty()))
    return "its records have no key to write them back by";
  return {};
}

void TCustomSQLDataSet::InternalStartTransaction() { Connection().StartTransaction(); }

void TCustomSQLDataSet::InternalCommit() { Connection().Commit(); }

void TCustomSQLDataSet::InternalRollback() noexcept {
  if (FConnection) FConnection->Rollback();
}

int TCustomSQLDataSet::RecNo() const {
  const TRecordBuffer* buffer = ActiveBuffer();
  if (!buffer || State() == DB::dsInsert) return -1;
  // A stored order that is never written numbers its records 1, 2, ... without a gap.
  if ((!FStoreName.empty() || FHeld) && FUpdateTable.empty())
    return static_cast<int>(KeyOf(buffer->Bookmark).at(0).Integer + (FFromZero ? 1 : 0));
  if (!FByPosition) return -1;
  return static_cast<int>(PositionOf(buffer->Bookmark) + 1);
}

// ---- Writing

TSQLValue TCustomSQLDataSet::ToEngine(const TFieldValue& Value, int Column) const {
  const DB::TFieldDef& def = FieldDefs()[Column];
  if (std::holds_alternative<std::monostate>(Value)) return TSQLValue();
  if (auto* i = std::get_if<std::int64_t>(&Value)) return TSQLValue::Int(*i);
  if (auto* d = std::get_if<double>(&Value)) {
    if (def.DataType != DB::ftDateTime) return TSQLValue::Real(*d);
    std::string text = DB::DateTimeToText(*d);
    if (!FDateOnly[static_cast<std::size_t>(Column)] && text.size() == 10) text += " 00:00:00";
    return TSQLValue::Text(std::move(text));
  }
  const std::string& bytes = std::get<std::string>(Value);
  // The record buffer stays while the write runs: the engine reads the blob from there.
  if (def.DataType == DB::ftBlob || def.DataType == DB::ftGraphic) return TSQLValue::BorrowedBlob(bytes);
  return TSQLValue::Text(
      AnsiToUtf8(bytes, SysUtils::Format("Field '%s': the text", {def.Name}), " and cannot be stored"));
}

DB::TBookmark TCustomSQLDataSet::RunWrite(const std::string& SQL, const std::vector<TSQLValue>& Values) {
  TSQLConnection& c = *FConnection;
  TSQLConnection::TRun run(c, FStatementTimeout);
  // One step, all or nothing: inside the caller's transaction a savepoint stands for it.
  bool own = !c.InTransaction();
  if (own)
    c.StartTransaction();
  else
    c.Execute("SAVEPOINT verr_post");
  try {
    std::unique_ptr<TSQLStatement> statement = c.Prepare(SQL);
    for (std::size_t i = 0; i < Values.size(); ++i) statement->Bind(static_cast<int>(i), Values[i]);
    ++FStatementsRun;
    // Every record written returns its key: one write reaches one record, or none is kept.
    std::vector<TSQLValue> key;
    int written = 0;
    for (; statement->Step(); ++written)
      if (written == 0)
        for (std::size_t k = 0; k < FKeyNames.size(); ++k) key.push_back(statement->Value(static_cast<int>(k)));
    if (written == 0) throw EDatabaseError("Record not found or changed by another user");
    if (written > 1)
      throw EDatabaseError(SysUtils::Format("The record's key matches %d records: nothing was written", {written}));
    statement.reset();
    if (own)
      c.Commit();
    else
      c.Execute("RELEASE SAVEPOINT verr_post");
    return BookmarkOf(key);
  } catch (...) {
    if (own) {
      c.Rollback();
    } else {
      try {
        c.Execute("ROLLBACK TO SAVEPOINT verr_post");
        c.Execute("RELEASE SAVEPOINT verr_post");
      } catch (...) {
      }
    }
    throw;
  }
}

DB::TBookmark TCustomSQLDataSet::InternalPost(const TRecordBuffer& Buffer, const std::vector<bool>& Changed,
                                              bool Inserting, const TBookmark*) {
  if (FUpdateTable.empty()) throw EDatabaseError(SysUtils::Format("%s: Cannot modify a read-only dataset", {Name()}));
  TSQLConnection& c = *FConnection;
  // Every value is converted before anything is written, so that a bad one writes nothing.
  std::vector<std::string> columns;
  std::vector<int> indexes;
  std::vector<TSQLValue> values;
  for (std::size_t i = 0; i < Changed.size(); ++i)
    if (Changed[i] && !FWriteNames[i].empty()) {
      columns.push_back(FWriteNames[i]);
      indexes.push_back(static_cast<int>(i));
      values.push_back(ToEngine(Buffer.Values[i], static_cast<int>(i)));
    }
  std::string returning = ReturningKey();
  TBookmark written;
  if (Inserting) {
    if (columns.empty()) {
      written = RunWrite("INSERT INTO " + WriteTarget() + " DEFAULT VALUES" + returning, {});
    } else {
      std::vector<std::string> places;
      for (std::size_t i = 0; i < columns.size(); ++i) places.push_back(c.Placeholder(static_cast<int>(i)));
      written = RunWrite(
          "INSERT INTO " + WriteTarget() + " (" + Joined(columns) + ") VALUES (" + Joined(places) + ")" + returning, values);
    }
  } else {
    if (columns.empty()) return Buffer.Bookmark;
    std::string sets;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i) sets += ", ";
      sets += columns[i] + " = " + c.Placeholder(static_cast<int>(i));
    }
    std::string where = KeyCondition(static_cast<int>(values.size()));
    std::vector<TSQLValue> all = values;
    for (TSQLValue& v : WriteKeyOf(Buffer.Bookmark)) all.push_back(std::move(v));
    written = RunWrite("UPDATE " + WriteTarget() + " SET " + sets + " WHERE " + where + returning, all);
  }
  if (FHeld) return KeepHeld(Buffer, written, Inserting);
  if (FStoreName.empty()) return written;
  return KeepWritten(Buffer, indexes, values, written, Inserting);
}

std::vector<TSQLValue> TCustomSQLDataSet::WriteKeyOf(const TBookmark& Bookmark) const {
  std::vector<TSQLValue> key = KeyOf(Bookmark);
  if ((!FStoreName.empty() || FHeld) && !key.empty()) key.erase(key.begin());
  return key;
}

TBookmark TCustomSQLDataSet::KeepWritten(const TRecordBuffer& Buffer, const std::vector<int>& Columns,
                                         const std::vector<TSQLValue>& Values, const TBookmark& Written, bool Inserting) {
  // The stored order shows what was written: the values posted, and the key as the table
  // gave it back. A record inserted comes last.
  TSQLConnection& c = *FConnection;
  TSQLConnection::TRun run(c, FStatementTimeout);
  std::vector<TSQLValue> key = KeyOf(Written);
  std::vector<std::pair<int, TSQLValue>> sets;
  for (std::size_t i = 0; i < Columns.size(); ++i) sets.emplace_back(Columns[i], Values[i]);
  for (std::size_t k = 0; k < FBaseKeyCount && k < key.size(); ++k) {
    int column = FKeyColumns[k + 1];
    std::erase_if(sets, [&](const auto& set) { return set.first == column; });
    sets.emplace_back(column, key[k]);
  }
  std::vector<std::string> names, places;
  for (std::size_t i = 0; i < sets.size(); ++i) names.push_back("c" + std::to_string(sets[i].first + 1));
  if (FStoreKeysOnly) {
    // The keys alone: the rows come from the table as written.
    sets.clear();
    names.clear();
    for (std::size_t k = 0; k < FBaseKeyCount && k < key.size(); ++k) {
      sets.emplace_back(static_cast<int>(k), key[k]);
      names.push_back("k" + std::to_string(k + 1));
    }
  }
  for (std::size_t i = 0; i < sets.size(); ++i) places.push_back(c.Placeholder(static_cast<int>(i)));
  std::int64_t position;
  if (Inserting) {
    std::unique_ptr<TSQLStatement> insert =
        c.Prepare(names.empty() ? "INSERT INTO " + FStoreName + " DEFAULT VALUES"
                                : "INSERT INTO " + FStoreName + " (" + Joined(names) + ") VALUES (" + Joined(places) + ")");
    for (std::size_t i = 0; i < sets.size(); ++i) insert->Bind(static_cast<int>(i), sets[i].second);
    while (insert->Step()) {
    }
    std::unique_ptr<TSQLStatement> last = c.Prepare(std::string("SELECT max(") + PositionColumn + ") FROM " + FStoreName);
    position = last->Step() ? last->Value(0).Integer : 0;
  } else {
    position = KeyOf(Buffer.Bookmark).at(0).Integer;
    std::string assignments;
    for (std::size_t i = 0; i < names.size(); ++i) assignments += (i ? ", " : "") + names[i] + " = " + places[i];
    std::unique_ptr<TSQLStatement> update = c.Prepare("UPDATE " + FStoreName + " SET " + assignments + " WHERE " +
                                                      PositionColumn + " = " + c.Placeholder(static_cast<int>(sets.size())));
    for (std::size_t i = 0; i < sets.size(); ++i) update->Bind(static_cast<int>(i), sets[i].second);
    update->Bind(static_cast<int>(sets.size()), TSQLValue::Int(position));
    while (update->Step()) {
    }
  }
  std::vector<TSQLValue> bookmark{TSQLValue::Int(position)};
  for (TSQLValue& v : key) bookmark.push_back(std::move(v));
  return BookmarkOf(bookmark);
}

void TCustomSQLDataSet::InternalDelete(const TRecordBuffer& Buffer) {
  if (FUpdateTable.empty()) throw EDatabaseError(SysUtils::Format("%s: Cannot modify a read-only dataset", {Name()}));
  RunWrite("DELETE FROM " + WriteTarget() + " WHERE " + KeyCondition(0) + ReturningKey(), WriteKeyOf(Buffer.Bookmark));
  if (FHeld) {
    FHeldDeleted.insert(KeyOf(Buffer.Bookmark).at(0).Integer);
    return;
  }
  if (FStoreName.empty()) return;
  TSQLConnection& c = *FConnection;
  TSQLConnection::TRun run(c, FStatementTimeout);
  std::unique_ptr<TSQLStatement> remove =
      c.Prepare("DELETE FROM " + FStoreName + " WHERE " + PositionColumn + " = " + c.Placeholder(0));
  remove->Bind(0, KeyOf(Buffer.Bookmark).at(0));
  while (remove->Step()) {
  }
}

std::string TCustomSQLDataSet::WriteTarget() const {
  return FUpdateTable + " AS " + FConnection->QuoteIdentifier(TableAlias);
}

std::string TCustomSQLDataSet::KeyCondition(int FirstPlace) const {
  TSQLConnection& c = *FConnection;
  std::string where;
  for (std::size_t k = 0; k < FKeyNames.size(); ++k) {
    if (k) where += " AND ";
    std::string name = FKeyIsRowId ? FKeyNames[k] : c.QuoteIdentifier(FKeyNames[k]);
    where += c.QuoteIdentifier(TableAlias) + "." + name + " = " + c.Placeholder(FirstPlace + static_cast<int>(k));
  }
  return where;
}

std::string TCustomSQLDataSet::ReturningKey() const {
  TSQLConnection& c = *FConnection;
  std::vector<std::string> items;
  for (const std::string& name : FKeyNames) {
    std::string qualified = c.QuoteIdentifier(TableAlias) + "." + (FKeyIsRowId ? name : c.QuoteIdentifier(name));
    items.push_back(c.ReturnedColumn(qualified, name, FKeyIsRowId));
  }
  return " RETURNING " + Joined(items);
}

// ---- Tables and queries

TSource TableSource(const std::string& DataSetName, std::string_view TableName) {
  TSource source;
  source.TableName = AnsiToUtf8(TableName, "The table name");
  if (source.TableName.empty()) throw EDatabaseError(SysUtils::Format("%s: No table name given", {DataSetName}));
  return source;
}

TSource QuerySource(std::string_view SQL, const TParams& Params, std::string_view KeyFields) {
  TSource source;
  source.SQL = AnsiToUtf8(SQL, "The SQL text");
  source.Params = &Params;
  source.KeyFields = KeyFieldNamesOf(KeyFields);
  return source;
}

const TypInfo::TClassInfo& TCustomSQLDataSet::StaticClassInfo() {
  static const TypInfo::TClassInfo info =
      TypInfo::TPublish<TCustomSQLDataSet>("TCustomSQLDataSet", &DB::TDataSet::StaticClassInfo());
  return info;
}

}  // namespace DBEngine
