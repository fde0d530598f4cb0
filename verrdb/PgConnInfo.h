// A PostgreSQL connection as the user names it: libpq's keyword=value pairs, a service, or a
// postgresql:// URI, parsed as libpq parses it. A password in it is refused: it belongs in
// the environment, the password file or a service file. Knows nothing of datasets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "SysUtils.h"

namespace PgConnInfo {

class EConnInfoError : public SysUtils::Exception {
public:
  using Exception::Exception;
};

struct TConnOption {
  std::string Keyword;  // libpq's ("host", "dbname", "sslmode")
  std::string Value;
  std::string EnvVar;   // the variable libpq reads it from where it is not given ("PGSSLMODE")
};

// The options given, in libpq's order. Raises EConnInfoError with libpq's words for text it
// cannot parse, and for one that holds a password (the message says where it goes instead).
std::vector<TConnOption> ParseConnInfo(std::string_view Text);

// Whether the text holds a password (also in a URI's user:password@ part); false where it
// does not parse.
bool HoldsPassword(std::string_view Text);

// How the recent list and the window's title name the connection: "user@host:port/dbname"
// with what is given, or "service NAME".
std::string DescribeConnection(const std::vector<TConnOption>& Options);

}  // namespace PgConnInfo
