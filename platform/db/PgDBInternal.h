// What the PostgreSQL unit's sources share: the built-in types' numbers, a result as libpq
// gives it, the parameter scanner and the conversion of values between the server's text
// and the engine's values. Not installed: it includes libpq-fe.h.
#pragma once

#include <libpq-fe.h>

#include <string>
#include <string_view>
#include <vector>

#include "PgDB.h"

namespace PgDB {

struct TPgDatabase::TResult {
  PGresult* Handle = nullptr;
  bool Utf8 = false;  // the wire's encoding when it ran: UTF-8, or Windows-1252 (in that code page)
  TResult(PGresult* AHandle, bool AUtf8) : Handle(AHandle), Utf8(AUtf8) {}
  ~TResult() { PQclear(Handle); }
  TResult(const TResult&) = delete;
  TResult& operator=(const TResult&) = delete;
};

// The numbers of the server's built-in types (pg_type.oid), the same in every version.
enum : Oid {
  BoolOid = 16, ByteaOid = 17, CharOid = 18, NameOid = 19, Int8Oid = 20, Int2Oid = 21, Int4Oid = 23, TextOid = 25,
  OidOid = 26, Float4Oid = 700, Float8Oid = 701, BpcharOid = 1042, VarcharOid = 1043, DateOid = 1082,
  TimestampOid = 1114, TimestampTzOid = 1184, NumericOid = 1700,
};

// Server text for a message: in the code page where it converts, else as it came.
std::string MessageText(std::string_view Text, bool Utf8);
// libpq's message without its line break.
std::string Trimmed(std::string_view Text);

// ---- Parameters (PgDBParams.cpp)

// SQL as the server takes it: each ":name" a "$k", numbered in the order the names first
// appear (the same name, ignoring case, is one parameter); "$n" stays as it is. Raises,
// naming Source, for a number that a name has taken.
struct TNumberedSQL {
  std::string Text;
  std::vector<std::string> Names;  // of $1, $2, ... in order
  int Count = 0;                   // the parameters, named and numbered
};
TNumberedSQL NumberParams(std::string_view SQL, const std::string& Source);

// ---- Values (PgDBValues.cpp)

std::string NumberText(std::int64_t Value);
// What the server's float and numeric input both read back as the same double.
std::string FloatText(double Value);
// A value of a result column of type Type, from the server's text for it; Utf8: the wire's
// encoding when it ran.
DBEngine::TSQLValue ValueOf(Oid Type, std::string_view Text, bool Utf8);
// The text a parameter is sent as (not a null, nor a blob, which goes as its bytes): over a
// wire in Windows-1252 unless Utf8.
std::string ParamText(const DBEngine::TSQLValue& Value, bool Utf8);

}  // namespace PgDB
