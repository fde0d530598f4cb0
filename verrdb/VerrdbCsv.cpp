/*
 * Writes a record as one line of separated text and reads such text back record by record. A null
 * is written as nothing and an empty text as a pair of quotes, which keeps the two apart on the
 * way back. The reader moves one position through the text and counts lines as it goes, so an
 * error can name its place.
 */
#include "VerrdbCsv.h"

namespace VerrdbCsv {

// With a comma, the values a, null, an empty text and x"y give a,,"","x""y" and the line break.
std::string FormatRow(const std::vector<TCsvValue>& Values, char Separator) {
  std::string line;
  for (std::size_t i = 0; i < Values.size(); ++i) {
    if (i) line += Separator;
    if (!Values[i]) continue;
    const std::string& v = *Values[i];
    // An empty text is quoted so that it reads back as text and not as a null.
    bool quote = v.empty() || v.find_first_of(std::string{Separator, '"', '\r', '\n'}) != std::string::npos;
    if (!quote) {
      line += v;
      continue;
    }
    line += '"';
    for (char c : v) {
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  line += "\r\n";
  return line;
}

ECsvError::ECsvError(std::int64_t ALine, const std::string& AReason)
    : Exception("line " + std::to_string(ALine) + ": " + AReason), FLine(ALine), FReason(AReason) {}

// The reader keeps a view only: the caller's text must outlive it.
TCsvReader::TCsvReader(std::string_view Text, char Separator) : FText(Text), FSeparator(Separator) {
  if (FText.starts_with("\xEF\xBB\xBF")) FPos = 3;
}

bool TCsvReader::ReadRow(std::vector<TCsvValue>& Row) {
  Row.clear();
  if (FPos >= FText.size()) return false;
  // A quoted value may span lines, so the start is noted before FLine moves on.
  FRowLine = FLine;
  const std::size_t end = FText.size();
  for (;;) {
    // One value, from FPos.
    if (FPos < end && FText[FPos] == '"') {
      std::string value;
      ++FPos;
      for (;;) {
        if (FPos >= end) throw ECsvError(FRowLine, "a quoted value is never closed");
        char c = FText[FPos++];
        if (c == '"') {
          if (FPos < end && FText[FPos] == '"') {
            value += '"';
            ++FPos;
            continue;
          }
          break;
        }
        if (c == '\n') ++FLine;
        value += c;
      }
      Row.emplace_back(std::move(value));
      if (FPos < end && FText[FPos] != FSeparator && FText[FPos] != '\n' &&
          !(FText[FPos] == '\r' && FPos + 1 < end && FText[FPos + 1] == '\n'))
        throw ECsvError(FLine, "text after the closing quote of value " + std::to_string(Row.size()));
    } else {
      std::size_t start = FPos;
      while (FPos < end && FText[FPos] != FSeparator && FText[FPos] != '\n') {
        if (FText[FPos] == '"')
          throw ECsvError(FLine, "a quote inside unquoted value " + std::to_string(Row.size() + 1));
        ++FPos;
      }
      std::size_t stop = FPos;
      // A carriage return is dropped before a line feed or at the end of the text; elsewhere it
      // belongs to the value.
      if (stop > start && FText[stop - 1] == '\r' && (stop == end || FText[stop] == '\n')) --stop;
      if (stop == start)
        Row.emplace_back(std::nullopt);
      else
        Row.emplace_back(std::string(FText.substr(start, stop - start)));
    }
    if (FPos >= end) return true;
    if (FText[FPos] == FSeparator) {
      // A separator promises one more value, so "a," gives two, the second a null.
      ++FPos;
      continue;
    }
    // Reached after a quoted value; an unquoted one has stopped on the line feed itself.
    if (FText[FPos] == '\r') ++FPos;
    // The line break that ends the record.
    ++FPos;
    ++FLine;
    return true;
  }
}

}  // namespace VerrdbCsv
