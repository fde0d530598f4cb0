/*
 * Turns a connection text into the list of options it gives, and such a list into a short title.
 * Parsing is left to libpq: its option array sits in a pointer that frees it, and the values are
 * copied out before it goes. A password ends the parse with an exception, so it gets into neither
 * the list nor a title made from it.
 */
#include "PgConnInfo.h"

#include <libpq-fe.h>

#include <memory>

namespace PgConnInfo {

namespace {

struct TFreeOptions {
  void operator()(PQconninfoOption* Options) const { PQconninfoFree(Options); }
};

std::unique_ptr<PQconninfoOption, TFreeOptions> Parse(std::string_view Text, std::string& Error) {
  // libpq wants a zero-terminated string, hence the copy. Its message is set on failure and has to
  // be freed with PQfreemem.
  const std::string text(Text);
  char* message = nullptr;
  std::unique_ptr<PQconninfoOption, TFreeOptions> options(PQconninfoParse(text.c_str(), &message));
  if (message) {
    Error = message;
    while (!Error.empty() && (Error.back() == '\n' || Error.back() == ' ')) Error.pop_back();
    PQfreemem(message);
  } else if (!options) {
    Error = "out of memory";
  }
  return options;
}

}  // namespace

std::vector<TConnOption> ParseConnInfo(std::string_view Text) {
  std::string error;
  auto options = Parse(Text, error);
  if (!options) throw EConnInfoError("Cannot read the connection string: " + error);
  std::vector<TConnOption> given;
  // The array ends at a null keyword and lists the options libpq knows; a null value marks one the
  // text left out.
  for (PQconninfoOption* o = options.get(); o->keyword; ++o) {
    if (!o->val) continue;
    if (std::string_view(o->keyword) == "password")
      throw EConnInfoError(
          "The connection string holds a password, which is never taken on the command line or kept: "
          "give it in PGPASSWORD, in the password file (~/.pgpass or PGPASSFILE) or in a service file");
    given.push_back({o->keyword, o->val, o->envvar ? o->envvar : ""});
  }
  return given;
}

bool HoldsPassword(std::string_view Text) {
  std::string error;
  auto options = Parse(Text, error);
  if (!options) return false;
  for (PQconninfoOption* o = options.get(); o->keyword; ++o)
    if (o->val && std::string_view(o->keyword) == "password") return true;
  return false;
}

std::string DescribeConnection(const std::vector<TConnOption>& Options) {
  std::string host, port, dbname, user, service;
  for (const TConnOption& o : Options) {
    // host wins over hostaddr in either order. With user=ann host=db1 port=5433 dbname=shop the
    // result is ann@db1:5433/shop.
    if (o.Keyword == "host" || (o.Keyword == "hostaddr" && host.empty())) host = o.Value;
    else if (o.Keyword == "port") port = o.Value;
    else if (o.Keyword == "dbname") dbname = o.Value;
    else if (o.Keyword == "user") user = o.Value;
    else if (o.Keyword == "service") service = o.Value;
  }
  if (!service.empty() && host.empty() && dbname.empty()) return "service " + service;
  std::string text;
  if (!user.empty()) text += user + "@";
  text += host.empty() ? std::string("localhost") : host;
  if (!port.empty()) text += ":" + port;
  if (!dbname.empty()) text += "/" + dbname;
  return text;
}

}  // namespace PgConnInfo
