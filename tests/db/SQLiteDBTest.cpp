// SQLite datasets: field classes from declared types and affinities, booleans and dates as
// programs write them, text that is no UTF-8, quoted names, the sample database, and each
// fault a database file can bring.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "Classes.h"
#include "DB.h"
#include "Engines.h"
#include "SQLiteDB.h"

using namespace DB;
using Engines::MessageOf;
using SQLiteDB::TSQLiteDatabase;
using SQLiteDB::TSQLiteTable;

namespace {

// Reads and writes SQLite files through TSQLiteDatabase and TSQLiteTable and checks the result
// against plain SQL run on the same file. The static object registered makes the two
// Initialization calls before main, so they precede the first test. TFixture creates a file with a
// people table and points its components at it but leaves Table closed, so a test can still add
// rows, choose another table or file, or set read-only before Open. Exec and Query each use a
// connection of their own that is closed on return.
struct TRegistered {
  TRegistered() {
    DB::Initialization();
    SQLiteDB::Initialization();
  }
} registered;

// Only makes up a name; the file appears when something opens and writes it. The process id and
// counter keep names apart, and removing the file clears what an earlier process with the same id
// may have left.
std::string NewFileName(const char* Stem) {
  static int counter = 0;
  std::string name = testing::TempDir() + "verr_db_" + std::to_string(getpid()) + "_" + std::to_string(++counter) + "_" + Stem;
  std::remove(name.c_str());
  return name;
}

// A database file written and read with the engine's own API, as another program does.
void Exec(const std::string& FileName, const std::string& SQL) { Engines::SQLiteExec(FileName, SQL); }
std::string Query(const std::string& FileName, const std::string& SQL) { return Engines::SQLiteQuery(FileName, SQL); }

struct TFixture {
  std::string FileName = NewFileName("people.db");
  Classes::TComponent Root{nullptr};
  TSQLiteDatabase* Database = new TSQLiteDatabase(&Root);
  TSQLiteTable* Table = new TSQLiteTable(&Root);

  explicit TFixture(int Rows = 5) {
    // In MEMO TEXT and GRAPHIC BLOB the second word gives the column its affinity in SQLite, so
    // values are stored unchanged, while the first tells the dataset which field class to use.
    Exec(FileName,
         "CREATE TABLE people (id INTEGER PRIMARY KEY, name VARCHAR(20) NOT NULL, notes MEMO TEXT, score REAL, "
         "born DATE, active BOOLEAN, photo GRAPHIC BLOB)");
    // One transaction for all rows, since each INSERT would otherwise commit on its own. Five rows
    // get the ids 10 to 50, names P1 to P5 and scores 1.5 to 5.5; with Rows 0 this is an empty
    // transaction and the table stays empty.
    std::string rows = "BEGIN;";
    for (int i = 1; i <= Rows; ++i)
      rows += "INSERT INTO people (id, name, score) VALUES (" + std::to_string(i * 10) + ", 'P" + std::to_string(i) +
              "', " + std::to_string(i) + ".5);";
    Exec(FileName, rows + "COMMIT");
    Database->SetName("Database");
    Database->SetFileName(FileName);
    Table->SetName("People");
    Table->SetDatabase(Database);
    Table->SetTableName("people");
  }
  ~TFixture() { std::remove(FileName.c_str()); }
  std::int64_t Id() const { return Table->FieldByName("id")->AsLargeInt(); }
};

}  // namespace

TEST(SQLiteDBTest, FieldClassesFollowTheDeclaredTypes) {
  TFixture f;
  Exec(f.FileName,
       "CREATE TABLE kinds (a INT, b BIGINT, c TEXT, d VARCHAR(30), e REAL, f NUMERIC(10,2), g BOOLEAN, h DATETIME, "
       "i TIMESTAMP, j BLOB, k MEMO TEXT, l MEMO, m GRAPHIC BLOB, n, o UUID)");
  f.Table->SetTableName("kinds");
  f.Table->Open();
  struct TCase {
    const char* Column;
    const char* ClassName;
    int Size;
    bool ReadOnly;
  };
  const TCase cases[] = {
      {"a", "TIntegerField", 0, false},  {"b", "TLargeintField", 0, false}, {"c", "TStringField", 0, false},
      {"d", "TStringField", 30, false},  {"e", "TFloatField", 0, false},    {"f", "TFloatField", 0, false},
      {"g", "TBooleanField", 0, false},  {"h", "TDateTimeField", 0, false}, {"i", "TDateTimeField", 0, false},
      {"j", "TBlobField", 0, false},     {"k", "TMemoField", 0, false},
      {"l", "TMemoField", 0, true},      // numeric affinity would turn '0123' into 123
      {"m", "TGraphicField", 0, false},  {"n", "TStringField", 0, false},
      {"o", "TStringField", 0, true},    // a type the layer does not know, of numeric affinity
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Column);
    TField* field = f.Table->FieldByName(c.Column);
    EXPECT_EQ(field->ClassName(), c.ClassName);
    EXPECT_EQ(field->Size(), c.Size);
    const TFieldDef& def = f.Table->FieldDefs()[field->FieldNo() - 1];
    EXPECT_EQ(def.ReadOnly, c.ReadOnly);
    // A note goes with each read-only column, and with n as well, which has no declared type but
    // can still be written.
    EXPECT_EQ(!def.Note.empty(), c.ReadOnly || std::string(c.Column) == "n");
  }
  f.Table->Close();
  f.Table->SetTableName("people");
  f.Table->Open();
  EXPECT_EQ(f.Table->FieldByName("id")->ClassName(), "TLargeintField");  // the row number
  EXPECT_TRUE(f.Table->FieldByName("name")->Required());
  EXPECT_TRUE(f.Table->CanModify());
}

TEST(SQLiteDBTest, TextThatIsNoUtf8IsKeptAsTheFileHoldsIt) {
  TFixture f(0);
  // The cast stores the bytes FF 41 as text without checking them, and FF cannot occur in UTF-8.
  Exec(f.FileName, "INSERT INTO people (id, name, notes) VALUES (1, 'x', CAST(X'FF41' AS TEXT))");
  f.Table->Open();
  EXPECT_TRUE(f.Table->FieldByName("notes")->IsRawValue());
  // The literal is split because the A would otherwise be read as a third hex digit of the escape.
  EXPECT_EQ(f.Table->FieldByName("notes")->AsString(), "\xFF" "A");
  EXPECT_FALSE(f.Table->FieldByName("name")->IsRawValue());
}

TEST(SQLiteDBTest, DatesReadFromTextJulianDaysAndUnixSeconds) {
  TFixture f(0);
  // All forms but the last name the same day: 2460374.5 is the Julian day on which 2024-03-05
  // begins, at midnight, so no time is shown, and 1709649000 seconds after 1970 is 14:30 UTC that
  // day. Text that is no date is kept and marked raw.
  Exec(f.FileName, "INSERT INTO people (id, name, born) VALUES (1, 'a', '2024-03-05 14:30:00'), (2, 'b', 2460374.5), "
                   "(3, 'c', 1709649000), (4, 'd', 'next tuesday')");
  f.Table->Open();
  std::vector<std::string> seen;
  for (; !f.Table->Eof(); f.Table->Next())
    seen.push_back(f.Table->FieldByName("born")->AsString() + (f.Table->FieldByName("born")->IsRawValue() ? " (raw)" : ""));
  EXPECT_EQ(seen, (std::vector<std::string>{"2024-03-05 14:30:00", "2024-03-05", "2024-03-05 14:30:00", "next tuesday (raw)"}));
}

TEST(SQLiteDBTest, ABooleanColumnReadsOnlyZeroAndOneAsBooleans) {
  // SQLite stores whatever it is given: any other value is shown as it is, and never
  // written back as a boolean it was not.
  TFixture f(0);
  Exec(f.FileName, "INSERT INTO people (id, name, active) VALUES (1, 'a', 0), (2, 'b', 1), (3, 'c', 2), (4, 'd', -1), "
                   "(5, 'e', 'yes'), (6, 'f', 0.5)");
  f.Table->Open();
  std::vector<std::string> seen;
  for (; !f.Table->Eof(); f.Table->Next()) {
    TField* active = f.Table->FieldByName("active");
    seen.push_back(active->AsString() + (active->IsRawValue() ? " (raw)" : "") + (active->CanModify() ? "" : " (read-only)"));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"False", "True", "2 (raw) (read-only)", "-1 (raw) (read-only)",
                                            "yes (raw) (read-only)", "0.5 (raw) (read-only)"}));
}

TEST(SQLiteDBTest, FaultsGiveClearErrors) {
  TFixture f;
  std::string garbage = NewFileName("garbage.db");
  std::ofstream(garbage) << std::string(8192, 'x');
  struct TCase {
    const char* Name;
    std::function<void(TFixture&)> Prepare;
    std::string Expected;  // a part of the message
  };
  const TCase cases[] = {
      {"a missing file", [](TFixture& x) { x.Database->SetFileName(x.FileName + ".missing"); },
       "unable to open database file"},
      {"a file that is no database", [&](TFixture& x) { x.Database->SetFileName(garbage); }, "file is not a database"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFixture x;
    c.Prepare(x);
    std::string message = MessageOf([&] { x.Table->Open(); });
    EXPECT_NE(message.find(c.Expected), std::string::npos) << message;
    EXPECT_FALSE(x.Table->Active());
  }
  // A fault in a statement's text says where, in characters.
  f.Database->Open();
  try {
    f.Database->Prepare("SELECT 'Łódź', nme FROM people");
    ADD_FAILURE() << "no error";
  } catch (const ESQLError& e) {
    EXPECT_EQ(e.Position(), 16) << e.Message();
    EXPECT_NE(e.Message().find("no such column: nme"), std::string::npos) << e.Message();
  }
  f.Database->Close();
  // Read-only: the file is opened so, and posting fails with the engine's word.
  f.Database->SetReadOnly(true);
  f.Table->Open();
  f.Table->Edit();
  f.Table->FieldByName("name")->SetAsString("No");
  EXPECT_NE(MessageOf([&] { f.Table->Post(); }).find("readonly"), std::string::npos);
  EXPECT_EQ(f.Table->State(), dsEdit);
  std::remove(garbage.c_str());
}

TEST(SQLiteDBTest, ADamagedFileIsAnErrorNeverAnEmptyTable) {
  TFixture f(0);
  // Enough rows for the table to take pages of its own, then those pages overwritten.
  std::string rows;
  // 400 rows with 200 characters of notes are more than 80,000 bytes, well beyond the end of the
  // range overwritten below.
  for (int i = 1; i <= 400; ++i) rows += "INSERT INTO people (id, name, notes) VALUES (" + std::to_string(i) + ", 'n', '" + std::string(200, 'z') + "');";
  Exec(f.FileName, "BEGIN;" + rows + "COMMIT");
  {
    // Opened for reading as well as writing, because a stream opened only for writing would empty
    // the file first.
    std::fstream file(f.FileName, std::ios::in | std::ios::out | std::ios::binary);
    // With pages of 4096 bytes this spares the first three, where the file's header is, and
    // overwrites the next eight, bytes 12288 to 45055.
    file.seekp(4096 * 3);
    file << std::string(4096 * 8, '\xA5');
  }
  // Open and the walk share one MessageOf, since the damage may be met by either, depending on
  // which pages are read first.
  std::string message = MessageOf([&] {
    f.Table->Open();
    while (!f.Table->Eof()) f.Table->MoveBy(50);
  });
  EXPECT_NE(message.find("malformed"), std::string::npos) << message;
}

TEST(SQLiteDBTest, NamesAreQuotedAsIdentifiers) {
  TFixture f(0);
  // The table's name is odd "name"; -- and each special part would break SQL that pasted it bare:
  // the quote ends the identifier, the semicolon the statement, and the dashes hide the rest.
  Exec(f.FileName, "CREATE TABLE \"odd \"\"name\"\"; --\" (\"key col\" INTEGER PRIMARY KEY, \"x;y\" TEXT);"
                   "INSERT INTO \"odd \"\"name\"\"; --\" VALUES (1, 'one')");
  f.Table->SetTableName("odd \"name\"; --");
  f.Table->Open();
  f.Table->Edit();
  f.Table->FieldByName("x;y")->SetAsString("it's");
  f.Table->Post();
  EXPECT_EQ(Query(f.FileName, "SELECT \"key col\", \"x;y\" FROM \"odd \"\"name\"\"; --\""), "1|it's");
}

TEST(SQLiteDBTest, TheSampleDatabaseHoldsEveryKindOfField) {
  Classes::TComponent root(nullptr);
  TSQLiteDatabase database(&root);
  database.SetFileName(VERR_SAMPLE_DB);
  database.SetReadOnly(true);
  TSQLiteTable table(&root);
  table.SetDatabase(&database);
  table.SetTableName("people");
  table.Open();
  std::string classes;
  for (int i = 0; i < table.FieldCount(); ++i) classes += table.Fields(i)->ClassName() + " ";
  EXPECT_EQ(classes, "TLargeintField TStringField TMemoField TGraphicField TDateTimeField TFloatField TBooleanField ");
  int records = 0, withHeader = 0;
  for (; !table.Eof(); table.Next(), ++records) {
    EXPECT_GT(table.FieldByName("notes")->AsString().size(), 400u);
    std::string picture = table.FieldByName("picture")->AsString();
    // Counts the pictures whose bitmap mark BM comes later than the first byte; the check below
    // requires the mark somewhere in each, and the last line at least one with bytes in front of
    // it.
    withHeader += picture.compare(0, 2, "BM") != 0;
    EXPECT_NE(picture.find("BM"), std::string::npos);
    EXPECT_FALSE(table.FieldByName("name")->IsRawValue());
  }
  EXPECT_EQ(records, 12);
  EXPECT_GT(withHeader, 0);
}

TEST(SQLiteDBTest, AColumnChangedUnderAnOpenDataSetIsReportedNeverReadAsItsName) {
  // SQLite reads a double-quoted name it does not find as a string: a dataset must not take
  // the name of a vanished column for every row's value, nor for a key that every row has.
  struct TCase {
    const char* Name;
    const char* Change;  // by another program, while the dataset is open
    std::function<void(TFixture&)> Then;
  };
  auto remove = [](TFixture& x) { x.Table->Delete(); };
  auto post = [](TFixture& x) {
    x.Table->Edit();
    x.Table->FieldByName("score")->SetAsFloat(1);
    x.Table->Post();
  };
  auto read = [](TFixture& x) {
    x.Table->Last();
    x.Table->First();
  };
  const TCase cases[] = {
      {"the key renamed, then a delete", "ALTER TABLE people RENAME COLUMN id TO code", remove},
      {"the key renamed, then a post", "ALTER TABLE people RENAME COLUMN id TO code", post},
      {"a column renamed, then a read", "ALTER TABLE people RENAME COLUMN name TO fullname", read},
      {"a column dropped, then a read", "ALTER TABLE people DROP COLUMN notes", read},
      {"a column dropped, then a post", "ALTER TABLE people DROP COLUMN notes", post},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFixture x;
    x.Table->Open();
    std::string before = Query(x.FileName, "SELECT group_concat(name || '/' || score, ' ') FROM people");
    Exec(x.FileName, c.Change);
    std::string message = MessageOf([&] { c.Then(x); });
    EXPECT_NE(message.find("no such column"), std::string::npos) << message;
    EXPECT_NE(message.find("changed after the dataset opened"), std::string::npos) << message;
    EXPECT_EQ(Query(x.FileName, "SELECT count(*) FROM people"), "5");
    EXPECT_NE(x.Table->FieldByName("name")->AsString(), "name");
  }

  // A column named rowid added to a table without a key hides the row numbers: a write that
  // would reach every row sharing that column's value is refused, and nothing is written.
  TFixture x;
  Exec(x.FileName, "CREATE TABLE loose (v TEXT); INSERT INTO loose VALUES ('one'), ('two'), ('three')");
  x.Table->SetTableName("loose");
  x.Table->Open();
  Exec(x.FileName, "ALTER TABLE loose ADD COLUMN rowid INTEGER DEFAULT 1");
  EXPECT_NE(MessageOf([&] { x.Table->Delete(); }).find("matches 3 records"), std::string::npos);
  EXPECT_EQ(Query(x.FileName, "SELECT count(*) FROM loose"), "3");
}

TEST(SQLiteDBTest, AKeyThatAllowsNullsPagesByTheRowNumber) {
  // SQLite lets a primary key other than an integer one hold nulls, which no "key > value"
  // reaches: such a table pages by its row numbers, and writes by them.
  TFixture f(0);
  Exec(f.FileName, "CREATE TABLE codes (code TEXT PRIMARY KEY, v INT);"
                   "INSERT INTO codes VALUES (NULL, 1), ('b', 2), (NULL, 3), ('a', 4), (NULL, 5);"
                   "CREATE TABLE strict (code TEXT NOT NULL PRIMARY KEY, v INT);"
                   "INSERT INTO strict VALUES ('b', 1), ('a', 2)");
  struct TCase {
    const char* Table;
    const char* Seen;
  };
  for (const TCase& c : {TCase{"codes", "1 2 3 4 5 "}, TCase{"strict", "2 1 "}}) {
    SCOPED_TRACE(c.Table);
    f.Table->Close();
    f.Table->SetTableName(c.Table);
    f.Table->Open();
    std::string seen;
    for (; !f.Table->Eof(); f.Table->Next()) seen += f.Table->FieldByName("v")->AsString() + " ";
    EXPECT_EQ(seen, c.Seen);
  }
  f.Table->Close();
  f.Table->SetTableName("codes");
  f.Table->Open();
  f.Table->Next();
  f.Table->Next();  // the second of the null codes
  f.Table->Edit();
  f.Table->FieldByName("v")->SetAsInteger(30);
  f.Table->Post();
  f.Table->Delete();
  EXPECT_EQ(Query(f.FileName, "SELECT group_concat(coalesce(code, '-') || v, ' ') FROM codes"), "-1 b2 a4 -5");
}

TEST(SQLiteDBTest, NoStatementReachesTheFullTextTokenizersPointers) {
  // fts3_tokenizer() with two arguments replaces a tokenizer's function pointer, which the
  // next full-text search jumps through; with one it shows a library's address.
  TFixture f(0);
  Exec(f.FileName, "CREATE VIRTUAL TABLE docs USING fts3(body); INSERT INTO docs VALUES ('alpha beta'), ('gamma');"
                   "CREATE VIEW pointers AS SELECT fts3_tokenizer('simple') AS p");
  struct TCase {
    const char* Name;
    const char* SQL;
    const char* Expected;
  };
  const TCase cases[] = {
      {"a pointer written", "SELECT fts3_tokenizer('simple', x'4141414141414141') AS p", "not authorized"},
      {"a pointer written through parameters", "SELECT fts3_tokenizer(:name, :pointer) AS p", "not authorized"},
      {"a pointer read", "SELECT FTS3_Tokenizer('porter') AS p", "not authorized"},
      {"a pointer read by a view of the file", "SELECT p FROM pointers", "unsafe use of fts3_tokenizer()"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SQLiteDB::TSQLiteQuery query(&f.Root);
    query.SetDatabase(f.Database);
    query.SetSQL(c.SQL);
    if (DBEngine::TParam* name = query.Params().FindParam("name")) {
      name->SetAsString("simple");
      query.ParamByName("pointer").SetAsBlob(std::string(8, 'A'));
    }
    std::string message = MessageOf([&] { query.Open(); });
    EXPECT_NE(message.find(c.Expected), std::string::npos) << message;
    EXPECT_FALSE(query.Active());
  }
  EXPECT_NE(MessageOf([&] { f.Database->ExecSQL("SELECT fts3_tokenizer('simple', ?1)", {DBEngine::TSQLValue::Blob(std::string(8, 'A'))}); })
                .find("not authorized"),
            std::string::npos);
  // Full-text searches go on as before.
  SQLiteDB::TSQLiteQuery search(&f.Root);
  search.SetDatabase(f.Database);
  search.SetSQL("SELECT body FROM docs WHERE docs MATCH 'alpha'");
  search.Open();
  EXPECT_EQ(search.FieldByName("body")->AsString(), "alpha beta");
}

TEST(SQLiteDBTest, AnUntrustedSchemaRunsNoFunctionOrVirtualTableOfTheFileUnasked) {
  TFixture f(0);
  Exec(f.FileName, "CREATE TABLE j (id INTEGER PRIMARY KEY, doc TEXT); INSERT INTO j VALUES (1, '{\"a\": 7}');"
                   "CREATE VIEW jv AS SELECT id, json_extract(doc, '$.a') AS a FROM j;"
                   "CREATE VIRTUAL TABLE docs USING fts3(body); CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT);"
                   "CREATE TRIGGER notes_fts AFTER INSERT ON notes BEGIN INSERT INTO docs (rowid, body) VALUES (new.id, new.body); END");
  EXPECT_TRUE(f.Database->TrustedSchema());
  for (bool trusted : {true, false}) {
    SCOPED_TRACE(trusted);
    f.Database->SetTrustedSchema(trusted);
    f.Table->SetTableName("jv");
    std::string read = MessageOf([&] { f.Table->Open(); });
    std::string written = MessageOf([&] { f.Database->ExecSQL("INSERT INTO notes (body) VALUES ('hello')"); });
    if (trusted) {
      EXPECT_EQ(read, "(no error)");
      EXPECT_EQ(f.Table->FieldByName("a")->AsString(), "7");
      EXPECT_EQ(written, "(no error)");
    } else {
      EXPECT_NE(read.find("unsafe use of json_extract()"), std::string::npos) << read;
      EXPECT_NE(written.find("unsafe use of virtual table"), std::string::npos) << written;
    }
    f.Table->Close();
  }
  EXPECT_EQ(Query(f.FileName, "SELECT count(*) FROM docs"), "1");
}

// A query that orders its rows and a table or view given SortFields are read once in their
// order into a temporary table and browsed by position there; edits still go to the table
// by key, and show where the record was.
TEST(SQLiteDBTest, AStoredOrderShowsTheQuerysOrderAndIsEditedByKey) {
  TFixture f(6);
  Exec(f.FileName, "UPDATE people SET name = CASE id WHEN 10 THEN 'Delta' WHEN 20 THEN 'Alpha' WHEN 30 THEN 'Foxtrot' "
                   "WHEN 40 THEN 'Bravo' WHEN 50 THEN 'Echo' ELSE 'Charlie' END;"
                   "CREATE VIEW people_view AS SELECT id, name FROM people");
  auto names = [](DB::TDataSet& D) {
    std::string seen;
    for (D.First(); !D.Eof(); D.Next()) seen += D.FieldByName("name")->AsString() + " ";
    for (D.Last(); !D.Bof(); D.Prior()) seen += D.FieldByName("name")->AsString().substr(0, 1);
    return seen;
  };
  auto* query = new SQLiteDB::TSQLiteQuery(&f.Root);
  query->SetDatabase(f.Database);
  query->SetSQL("SELECT id, name FROM people ORDER BY name DESC");
  query->SetKeyFields("id");
  query->Open();
  EXPECT_TRUE(query->Stored());
  EXPECT_EQ(names(*query), "Foxtrot Echo Delta Charlie Bravo Alpha ABCDEF");
  // Ordered by its key, a query pages by it as a table does.
  auto* byKey = new SQLiteDB::TSQLiteQuery(&f.Root);
  byKey->SetDatabase(f.Database);
  byKey->SetSQL("SELECT id, name FROM people AS p ORDER BY p.\"id\" ASC");
  byKey->SetKeyFields("id");
  byKey->Open();
  EXPECT_FALSE(byKey->Stored());
  byKey->Close();
  EXPECT_TRUE(query->CanModify());
  EXPECT_EQ(query->RecNo(), -1);  // written to, its positions may leave gaps

  // Edited by key: the table has it, and the record shows it in its place.
  query->First();
  query->Next();  // Echo, id 50
  query->Edit();
  query->FieldByName("name")->SetAsString("Aardvark");
  query->Post();
  EXPECT_EQ(Query(f.FileName, "SELECT name FROM people WHERE id = 50"), "Aardvark");
  EXPECT_EQ(query->FieldByName("id")->AsInteger(), 50);
  EXPECT_EQ(names(*query), "Foxtrot Aardvark Delta Charlie Bravo Alpha ABCDAF");
  // Refresh runs the query again, in its order.
  query->Refresh();
  EXPECT_EQ(names(*query), "Foxtrot Delta Charlie Bravo Alpha Aardvark AABCDF");
  // An insert comes last; a delete goes from the table and from the order.
  query->Append();
  query->FieldByName("name")->SetAsString("Zulu");
  query->Post();
  EXPECT_EQ(Query(f.FileName, "SELECT count(*) FROM people WHERE name = 'Zulu'"), "1");
  EXPECT_EQ(query->FieldByName("name")->AsString(), "Zulu");
  query->First();
  query->Delete();
  EXPECT_EQ(Query(f.FileName, "SELECT count(*) FROM people WHERE name = 'Foxtrot'"), "0");
  EXPECT_EQ(names(*query), "Delta Charlie Bravo Alpha Aardvark Zulu ZAABCD");

  // A query without key fields and a view: read-only, numbered from 1.
  auto* plain = new SQLiteDB::TSQLiteQuery(&f.Root);
  plain->SetDatabase(f.Database);
  plain->SetSQL("SELECT name FROM people ORDER BY length(name), name");
  plain->Open();
  EXPECT_FALSE(plain->CanModify());
  plain->Last();
  EXPECT_EQ(plain->RecNo(), 6);
  EXPECT_EQ(plain->FieldByName("name")->AsString(), "Aardvark");
  auto* view = new TSQLiteTable(&f.Root);
  view->SetDatabase(f.Database);
  view->SetTableName("people_view");
  view->Open();
  EXPECT_FALSE(view->Stored());  // read by position: its Open reads one page
  view->SetSortFields("name");
  EXPECT_TRUE(view->Stored());
  EXPECT_EQ(view->FieldByName("name")->AsString(), "Aardvark");

  // SortFields orders a table or a query by result columns, and may change while it is open;
  // a name that is no column is refused, the order kept.
  f.Table->SetSortFields("name DESC");
  f.Table->Open();
  EXPECT_EQ(names(*f.Table), "Zulu Delta Charlie Bravo Alpha Aardvark AABCDZ");
  f.Table->SetSortFields("id desc; name");
  f.Table->First();
  EXPECT_EQ(f.Table->FieldByName("name")->AsString(), "Zulu");
  EXPECT_THROW(f.Table->SetSortFields("name; 1=1 --"), DB::EDatabaseError);
  EXPECT_EQ(f.Table->SortFields(), "id desc; name");
  EXPECT_TRUE(f.Table->Active());
  f.Table->Edit();
  f.Table->FieldByName("score")->SetAsFloat(9);
  f.Table->Post();
  EXPECT_EQ(Query(f.FileName, "SELECT score FROM people WHERE name = 'Zulu'"), "9.0");
  f.Table->SetSortFields("");
  EXPECT_FALSE(f.Table->Stored());
  EXPECT_EQ(f.Table->FieldByName("name")->AsString(), "Zulu");  // kept current, by its key
  f.Table->First();
  EXPECT_EQ(f.Table->FieldByName("name")->AsString(), "Delta");

  // A read-only file stores its orders all the same, in the connection's own temporary tables.
  TSQLiteDatabase readOnly(&f.Root);
  readOnly.SetFileName(f.FileName);
  readOnly.SetReadOnly(true);
  auto* sorted = new SQLiteDB::TSQLiteQuery(&f.Root);
  sorted->SetDatabase(&readOnly);
  sorted->SetSQL("SELECT name FROM people ORDER BY name");
  sorted->Open();
  EXPECT_EQ(sorted->FieldByName("name")->AsString(), "Aardvark");
  sorted->Close();
}
