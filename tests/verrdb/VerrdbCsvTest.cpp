/*
 * Checks the CSV and TSV reader and writer against each other and against fixed text. FormatRow
 * makes text of a row, and ReadAll drives a TCsvReader over text until ReadRow returns false. A
 * value is an optional string, so null and empty text stay distinct both ways. Malformed text ends
 * the reading with an ECsvError that carries a line and a reason.
 */
#include <gtest/gtest.h>

#include "VerrdbCsv.h"

using namespace VerrdbCsv;

namespace {
std::vector<std::vector<TCsvValue>> ReadAll(std::string_view Text, char Separator) {
  TCsvReader reader(Text, Separator);
  std::vector<std::vector<TCsvValue>> rows;
  std::vector<TCsvValue> row;
  while (reader.ReadRow(row)) rows.push_back(row);
  return rows;
}
}  // namespace

TEST(VerrdbCsvTest, ValuesWrittenAreReadBackTheSame) {
  // Nulls, empty text, separators, quotes, line breaks and characters beyond ASCII.
  const std::vector<std::vector<TCsvValue>> rows = {
      {std::string("id"), std::string("name"), std::string("notes")},
      {std::string("1"), std::string("Stanisław"), std::nullopt},
      {std::string("2"), std::string(""), std::string("a, b; \"c\"\r\nline two\nthree")},
      {std::string("3"), std::string("tab\there"), std::string(" spaced ")},
  };
  for (char separator : {',', '\t'}) {
    SCOPED_TRACE(separator == ',' ? "CSV" : "TSV");
    std::string text;
    for (const auto& row : rows) text += FormatRow(row, separator);
    EXPECT_EQ(ReadAll(text, separator), rows);
  }
  // Null is written as nothing and empty text as a pair of quotes; without that difference the two
  // would read back alike.
  EXPECT_EQ(FormatRow({std::string("a,b"), std::nullopt, std::string("")}, ','), "\"a,b\",,\"\"\r\n");
  // A comma needs no quotes when tabs separate the values.
  EXPECT_EQ(FormatRow({std::string("a,b"), std::string("x\"y")}, '\t'), "a,b\t\"x\"\"y\"\r\n");
}

TEST(VerrdbCsvTest, FilesFromElsewhereAreRead) {
  // A byte-order mark, lines ending in LF or CRLF, no line break at the end.
  auto rows = ReadAll("\xEF\xBB\xBFid,name\n1,Zoë\r\n2,\"Jiří\"", ',');
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0], "id");
  EXPECT_EQ(rows[1][1], "Zoë");
  EXPECT_EQ(rows[2][1], "Jiří");
}

TEST(VerrdbCsvTest, AMalformedRecordNamesItsLineAndWhy) {
  struct TCase {
    const char* Name;
    const char* Text;
    std::int64_t Line;
    const char* Reason;
  } cases[] = {
      {"a quote never closed", "a,b\n1,\"open\n2,3\n", 2, "a quoted value is never closed"},
      {"a quote inside a value", "a,b\n1,2\n3,x\"y\n", 3, "a quote inside unquoted value 2"},
      {"text after a closing quote", "a,b\n\"x\"y,2\n", 2, "text after the closing quote of value 1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      ReadAll(c.Text, ',');
      ADD_FAILURE() << "no error";
    } catch (const ECsvError& e) {
      EXPECT_EQ(e.Line(), c.Line);
      EXPECT_EQ(e.Reason(), c.Reason);
      EXPECT_EQ(e.Message(), "line " + std::to_string(c.Line) + ": " + c.Reason);
    }
  }
  // A record's line is where it starts, also after a value of several lines.
  TCsvReader reader("\"one\ntwo\",x\nnext,y\n", ',');
  std::vector<TCsvValue> row;
  ASSERT_TRUE(reader.ReadRow(row));
  EXPECT_EQ(reader.Line(), 1);
  ASSERT_TRUE(reader.ReadRow(row));
  EXPECT_EQ(reader.Line(), 3);
  EXPECT_EQ(row[0], "next");
}
