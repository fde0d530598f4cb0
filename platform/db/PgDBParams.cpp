// PostgreSQL: the parameters of a statement, found as the server reads SQL.
#include <algorithm>
#include <charconv>

#include "PgDBInternal.h"

namespace PgDB {

using DB::EDatabaseError;

namespace {

// Bytes from 0x80 up count as letters, so a UTF-8 or code page name is never split in the middle.
// The cast is needed because a plain char may be signed and such bytes negative.
bool IdentifierChar(char C) {
  return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '_' ||
         static_cast<unsigned char>(C) >= 0x80;
}

// At is the offset of the sign and Length includes it, so At + Length is where copying resumes
// after a replacement. For ":id" at offset 10, Length is 3 and Name is "id".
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
  // Reading past the end gives a NUL, which matches none of the characters looked for, so the
  // lookaheads below need no bounds check of their own.
  auto next = [&](std::size_t at) { return at < n ? SQL[at] : '\0'; };
  while (i < n) {
    char c = SQL[i];
    if (c == '\'') {
      // The E must stand alone as a prefix: in E'it\'s' the backslash escapes the quote, while in
      // nameE'...' the E ends a longer word and backslashes are ordinary.
      bool backslashes = i > 0 && (SQL[i - 1] == 'E' || SQL[i - 1] == 'e') && (i < 2 || !IdentifierChar(SQL[i - 2]));
      for (++i; i < n; ++i) {
        if (backslashes && SQL[i] == '\\') {
          ++i;
        } else if (SQL[i] == '\'') {
          if (next(i + 1) != '\'') break;
          ++i;
        }
      }
      // An unclosed constant can leave i beyond n; the outer loop then simply ends.
      ++i;
    } else if (c == '"') {
      std::size_t close = SQL.find('"', i + 1);
      // A doubled quote needs no case: "a""b" is skipped as two quoted names side by side.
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
      // In ":a$1" the name ends at the dollar, which lands here; without this branch "$1" would
      // count as a second parameter.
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
        // The tag includes both dollars, so "$fn$" closes only at the same "$fn$", and a ":x"
        // between them is not a parameter.
        std::string_view tag = SQL.substr(i, end + 1 - i);
        std::size_t close = SQL.find(tag, end + 1);
        i = close == std::string_view::npos ? n : close + tag.size();
      } else {
        // No second dollar, so no quote opens; end is at least i + 1, which keeps the scan moving.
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
  // Digits too many for an int fail in from_chars, and "$0" fails the range check. Leading zeros
  // are accepted: "$01" is 1.
  if (error != std::errc() || number < 1 || number > 65535)
    throw EDatabaseError(SysUtils::Format("Invalid parameter $%s", {Ref.Name}));
  return number;
}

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
  // Sorted as numbers before they become text, so 2 comes before 10. ":b $10 :a $2 :B" gives b, a,
  // 2, 10.
  std::sort(numbers.begin(), numbers.end());
  for (int number : numbers) names.push_back(std::to_string(number));
  return names;
}

TNumberedSQL NumberParams(std::string_view SQL, const std::string& Source) {
  // Two passes: all names must be known before any text is written, since a "$n" may precede the
  // name whose number it collides with.
  std::vector<TParamRef> refs = FindParams(SQL);
  TNumberedSQL numbered;
  std::vector<std::string>& names = numbered.Names;
  for (const TParamRef& ref : refs)
    if (!ref.Positional && std::none_of(names.begin(), names.end(), [&](const std::string& n) {
          return SysUtils::AnsiCompareText(n, ref.Name) == 0;
        }))
      names.push_back(ref.Name);
  int count = static_cast<int>(names.size());
  std::string& text = numbered.Text;
  std::size_t at = 0;
  for (const TParamRef& ref : refs) {
    text.append(SQL.substr(at, ref.At - at));
    at = ref.At + ref.Length;
    if (ref.Positional) {
      int number = PositionalNumber(ref);
      if (number <= static_cast<int>(names.size()))
        throw EDatabaseError(SysUtils::Format("%s: The statement gives parameter $%d a name and a number", {Source, number}));
      // The highest number counts, gaps included: two names and a "$5" make Count 5, though Names
      // holds two.
      count = std::max(count, number);
      text.append(SQL.substr(ref.At, ref.Length));
      continue;
    }
    auto it = std::find_if(names.begin(), names.end(),
                           [&](const std::string& n) { return SysUtils::AnsiCompareText(n, ref.Name) == 0; });
    // "x = :a OR y = :b OR z = :A" becomes "x = $1 OR y = $2 OR z = $1".
    text += "$" + std::to_string(it - names.begin() + 1);
  }
  text.append(SQL.substr(at));
  numbered.Count = count;
  return numbered;
}

}  // namespace PgDB
