// Comma- and tab-separated text as the database browser writes and reads it: a line a record,
// a value with the separator, a quote or a line break in double quotes (quotes doubled), a
// null as nothing and an empty text as "". Knows nothing of datasets or files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SysUtils.h"

namespace VerrdbCsv {

// A value to write: nullopt for a null.
using TCsvValue = std::optional<std::string>;

// One record's line, with its line break ("\r\n", as the format's description has it).
std::string FormatRow(const std::vector<TCsvValue>& Values, char Separator);

// A malformed file: the line the record starts on, and why.
class ECsvError : public SysUtils::Exception {
public:
  ECsvError(std::int64_t ALine, const std::string& AReason);
  std::int64_t Line() const { return FLine; }
  const std::string& Reason() const { return FReason; }

private:
  std::int64_t FLine;
  std::string FReason;
};

// Reads records from text held whole (a file read at once). A byte-order mark at the start
// is passed over; lines may end in "\n" or "\r\n".
class TCsvReader {
public:
  TCsvReader(std::string_view Text, char Separator);
  // The next record; false at the end. An unquoted empty value is a null (nullopt). Raises
  // ECsvError for a quote that is never closed, a quote inside an unquoted value, or text
  // after a closing quote.
  bool ReadRow(std::vector<TCsvValue>& Row);
  // The line (from 1) that the record last read starts on.
  std::int64_t Line() const { return FRowLine; }
  // How far through the text the reader is, in bytes.
  std::size_t Position() const { return FPos; }
  std::size_t Size() const { return FText.size(); }

private:
  std::string_view FText;
  char FSeparator;
  std::size_t FPos = 0;
  std::int64_t FLine = 1;
  std::int64_t FRowLine = 0;
};

}  // namespace VerrdbCsv
