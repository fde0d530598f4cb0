// PostgreSQL: what the catalog says of tables, result columns and types, and the field
// classes that follow from it.
#include "PgDBInternal.h"

namespace PgDB {

using DB::EDatabaseError;
using DBEngine::TSQLValue;

namespace {

// Types the fields read as text: text, varchar, char, name and "char".
bool IsTextType(Oid Type) {
  return Type == TextOid || Type == VarcharOid || Type == BpcharOid || Type == NameOid || Type == CharOid;
}

// The built-in types known here by number: no domain has their numbers.
bool IsBuiltIn(Oid Type) {
  switch (Type) {
    case BoolOid: case ByteaOid: case CharOid: case NameOid: case Int8Oid: case Int2Oid: case Int4Oid: case TextOid:
    case OidOid: case Float4Oid: case Float8Oid: case BpcharOid: case VarcharOid: case DateOid: case TimestampOid:
    case TimestampTzOid: case NumericOid: return true;
    default: return false;
  }
}

}  // namespace

DBEngine::TTableInfo TPgDatabase::DescribeTable(std::string_view Table) {
  DBEngine::TTableInfo info;
  // One statement for the table, its columns, its key and the domains of its columns' types,
  // so that opening costs one round trip before the first page. The server reads the name
  // as SQL writes one (qualified, quoted or folded to lower case), and only as a name.
  auto rows = Prepare(
      "SELECT c.oid, n.nspname, c.relname, c.relkind, a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod), "
      "a.attnotnull, a.atthasdef OR a.attidentity <> '', a.attgenerated <> '' OR a.attidentity = 'a', "
      "coalesce((SELECT k.n FROM unnest(i.indkey::int2[]) WITH ORDINALITY k(att, n) WHERE k.att = a.attnum), 0), "
      "a.atttypid, a.atttypmod, d.base, d.domain, d.modifier "
      "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
      "LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
      "LEFT JOIN pg_catalog.pg_index i ON i.indrelid = c.oid AND i.indisprimary "
      // A domain shares its base type's number in results; only the catalog names the chain
      // (of a column whose type is a domain: for the others it is empty).
      "LEFT JOIN LATERAL (WITH RECURSIVE chain(oid, name, kind, base, modifier, depth) AS ("
      " SELECT t.oid, t.typname, t.typtype, t.typbasetype, t.typtypmod, 0 FROM pg_catalog.pg_type t"
      " WHERE t.oid = a.atttypid AND t.typtype = 'd'"
      " UNION ALL SELECT t.oid, t.typname, t.typtype, t.typbasetype, t.typtypmod, h.depth + 1"
      " FROM pg_catalog.pg_type t JOIN chain h ON t.oid = h.base WHERE h.kind = 'd' AND h.depth < 20)"
      " SELECT (SELECT oid FROM chain WHERE kind <> 'd' ORDER BY depth LIMIT 1) AS base,"
      " (SELECT lower(name) FROM chain WHERE kind = 'd' AND lower(name) IN ('memo', 'graphic') ORDER BY depth LIMIT 1)"
      " AS domain,"
      " (SELECT modifier FROM chain WHERE kind = 'd' AND modifier >= 0 ORDER BY depth LIMIT 1) AS modifier) d ON true "
      "WHERE c.oid = pg_catalog.to_regclass($1) ORDER BY a.attnum");
  rows->Bind(0, TSQLValue::Text(std::string(Table)));
  bool first = true;
  while (rows->Step()) {
    if (first) {
      first = false;
      char kind = rows->Value(3).Bytes.empty() ? ' ' : rows->Value(3).Bytes[0];
      if (std::string_view("rpvmf").find(kind) == std::string_view::npos)
        throw EDatabaseError(SysUtils::Format("%s: \"%s\" is not a table or view", {DescribeSource(), MessageText(Table, true)}));
      info.IsView = kind == 'v' || kind == 'm';
      // Without a key the table is read by position, and the server's own order changes from
      // one statement to the next (a scan in parallel, or one that joins another midway): the
      // place of each row in its table's file keeps it, until the row is changed.
      if (kind == 'r' || kind == 'm') info.PositionOrder = info.PlaceName = "ctid";
      if (kind == 'p') info.PositionOrder = "tableoid, ctid";
      info.QuotedName = QuoteIdentifier(rows->Value(1).Bytes) + "." + QuoteIdentifier(rows->Value(2).Bytes);
    }
    if (rows->Value(4).Type == DBEngine::stNull) continue;  // a table without columns
    DBEngine::TTableInfo::TColumn c;
    c.Name = rows->Value(4).Bytes;
    c.DeclaredType = rows->Value(5).Bytes;
    c.NotNull = rows->Value(6).Integer != 0;
    c.HasDefault = rows->Value(7).Integer != 0;
    c.Generated = rows->Value(8).Integer != 0;
    c.KeyPosition = static_cast<int>(rows->Value(9).Integer);
    c.TypeId = static_cast<std::uint32_t>(rows->Value(10).Integer);
    c.TypeModifier = static_cast<std::int32_t>(rows->Value(11).Integer);
    if (!IsBuiltIn(c.TypeId)) {
      // What TypeInfoOf would ask the catalog for, known already.
      TTypeInfo type;
      type.Base = rows->Value(12).Type == DBEngine::stNull ? c.TypeId : static_cast<std::uint32_t>(rows->Value(12).Integer);
      type.BaseModifier = c.TypeModifier;
      if (type.BaseModifier < 0 && rows->Value(14).Type != DBEngine::stNull)
        type.BaseModifier = static_cast<std::int32_t>(rows->Value(14).Integer);
      if (rows->Value(13).Type != DBEngine::stNull) type.Domain = rows->Value(13).Bytes;
      FTypes[{c.TypeId, c.TypeModifier}] = type;
    }
    info.Columns.push_back(std::move(c));
  }
  if (first)
    throw EDatabaseError(SysUtils::Format("%s: relation \"%s\" does not exist", {DescribeSource(), MessageText(Table, true)}));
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

}  // namespace PgDB
