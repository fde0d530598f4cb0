// A query's parameters and their names in its SQL; the names of its key fields.
#include "DBEngine.h"

namespace DBEngine {

using DB::EDatabaseError;

void TParam::SetAsString(std::string_view Value) {
  Set(TSQLValue::Text(AnsiToUtf8(Value, SysUtils::Format("Parameter '%s': the text", {FName}))));
}

TParam* TParams::FindParam(std::string_view Name) {
  // Names compare without regard to case, and the first match wins.
  for (TParam& p : FItems)
    if (SysUtils::AnsiCompareText(p.Name(), Name) == 0) return &p;
  return nullptr;
}

TParam& TParams::ParamByName(std::string_view Name) {
  TParam* p = FindParam(Name);
  if (!p) throw EDatabaseError(SysUtils::Format("Parameter '%s' not found", {Name}));
  return *p;
}

void TParams::SetNames(const std::vector<std::string>& Names) {
  // Built beside FItems because FindParam still searches the old list. A parameter whose name
  // stays is copied with its value and its old spelling; the others start afresh. Pointers and
  // references from FindParam or ParamByName don't survive the call.
  std::vector<TParam> items;
  for (const std::string& name : Names) {
    TParam* old = FindParam(name);
    items.push_back(old ? *old : TParam(name));
  }
  FItems = std::move(items);
}

std::vector<std::string> ParamNamesOf(std::string_view SQL) {
  std::vector<std::string> names;
  // A name used twice is listed once, in the spelling and at the place of its first use.
  auto add = [&](std::string name) {
    for (const std::string& n : names)
      if (SysUtils::AnsiCompareText(n, name) == 0) return;
    names.push_back(std::move(name));
  };
  auto identChar = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  int bare = 0;
  std::size_t i = 0, n = SQL.size();
  while (i < n) {
    char c = SQL[i];
    // Quoted text and names are skipped whole, so ':x' within quotes is no parameter. A missing
    // closing quote takes the scan to the end of the SQL.
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      char close = c == '[' ? ']' : c;
      for (++i; i < n; ++i)
        if (SQL[i] == close) {
          // A doubled quote stands for the quote itself and doesn't end the text, as in 'it''s'.
          // Brackets have no such rule here.
          if (close != ']' && i + 1 < n && SQL[i + 1] == close) {
            ++i;
            continue;
          }
          break;
        }
      ++i;
    } else if (c == '-' && i + 1 < n && SQL[i + 1] == '-') {
      while (i < n && SQL[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && SQL[i + 1] == '*') {
      std::size_t close = SQL.find("*/", i + 2);
      i = close == std::string_view::npos ? n : close + 2;
    } else if (c == ':' && i + 1 < n && SQL[i + 1] == ':') {
      i += 2;  // a cast, not a parameter
    } else if (c == ':' && i + 1 < n && identChar(SQL[i + 1]) && !(SQL[i + 1] >= '0' && SQL[i + 1] <= '9')) {
      // The colon is left out of the name: ":Id" gives "Id". A digit right after the colon doesn't
      // start a name, so 12:30 passes as plain text.
      std::size_t start = ++i;
      while (i < n && identChar(SQL[i])) ++i;
      add(std::string(SQL.substr(start, i - start)));
    } else if (c == '?') {
      std::size_t start = ++i;
      while (i < n && SQL[i] >= '0' && SQL[i] <= '9') ++i;
      // A plain ? is named by its count, so "a = ? and b = ?" gives "1" and "2", while ?3 keeps
      // its own number as "3".
      add(i > start ? std::string(SQL.substr(start, i - start)) : std::to_string(++bare));
    } else {
      ++i;
    }
  }
  return names;
}

std::vector<std::string> KeyFieldNamesOf(std::string_view KeyFields) {
  std::vector<std::string> names;
  std::string_view rest = KeyFields;
  while (!rest.empty()) {
    std::size_t end = rest.find(';');
    // Without a further semicolon, end is npos and substr takes the whole rest.
    std::string_view name = rest.substr(0, end);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    std::string utf8 = AnsiToUtf8(name, "The key field name");
    // Empty parts are dropped: "ID; ;Name" gives "ID" and "Name".
    if (!utf8.empty()) names.push_back(std::move(utf8));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return names;
}

}  // namespace DBEngine
