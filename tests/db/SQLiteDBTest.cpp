// SQLite datasets: field classes from declared types, paging by key, posting only what
// changed, the text conversion, form files, and each fault a database file can bring.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "Classes.h"
#include "DB.h"
#include "RandomWalk.h"
#include "SQLiteDB.h"

using namespace DB;
using DBEngine::TSQLValue;
using SQLiteDB::TSQLiteDatabase;
using SQLiteDB::TSQLiteQuery;
using SQLiteDB::TSQLiteTable;

namespace {

struct TRegistered {
  TRegistered() {
    DB::Initialization();
    SQLiteDB::Initialization();
  }
} registered;

std::string NewFileName(const char* Stem) {
  static int counter = 0;
  std::string name = testing::TempDir() + "verr_db_" + std::to_string(getpid()) + "_" + std::to_string(++counter) + "_" + Stem;
  std::remove(name.c_str());
  return name;
}

// A database file made with the engine's own API, as another program would write it.
void Exec(const std::string& FileName, const std::string& SQL) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(FileName.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  int rc = sqlite3_exec(db, SQL.c_str(), nullptr, nullptr, &error);
  std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

std::string Query(const std::string& FileName, const std::string& SQL) {
  sqlite3* db = nullptr;
  sqlite3_open(FileName.c_str(), &db);
  sqlite3_stmt* st = nullptr;
  std::string result;
  if (sqlite3_prepare_v2(db, SQL.c_str(), -1, &st, nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW)
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        if (!result.empty()) result += "|";
        const unsigned char* t = sqlite3_column_text(st, i);
        result += t ? reinterpret_cast<const char*>(t) : "NULL";
      }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return result;
}

struct TFixture {
  std::string FileName = NewFileName("people.db");
  Classes::TComponent Root{nullptr};
  TSQLiteDatabase* Database = new TSQLiteDatabase(&Root);
  TSQLiteTable* Table = new TSQLiteTable(&Root);

  explicit TFixture(int Rows = 5) {
    Exec(FileName,
         "CREATE TABLE people (id INTEGER PRIMARY KEY, name VARCHAR(20) NOT NULL, notes MEMO TEXT, score REAL, "
         "born DATE, active BOOLEAN, photo GRAPHIC BLOB)");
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

std::string MessageOf(const std::function<void()>& Proc) {
  try {
    Proc();
  } catch (const EDatabaseError& e) {
    return e.Message();
  }
  return "(no error)";
}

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
    EXPECT_EQ(!def.Note.empty(), c.ReadOnly || std::string(c.Column) == "n");
  }
  f.Table->Close();
  f.Table->SetTableName("people");
  f.Table->Open();
  EXPECT_EQ(f.Table->FieldByName("id")->ClassName(), "TLargeintField");  // the row number
  EXPECT_TRUE(f.Table->FieldByName("name")->Required());
  EXPECT_TRUE(f.Table->CanModify());
}

TEST(SQLiteDBTest, NullsInEveryFieldClass) {
  TFixture f(1);
  f.Table->Open();
  for (int i = 1; i < f.Table->FieldCount(); ++i) {
    TField* field = f.Table->Fields(i);
    if (field->FieldName() == "name" || field->FieldName() == "score") continue;
    SCOPED_TRACE(field->FieldName());
    EXPECT_TRUE(field->IsNull());
    EXPECT_EQ(field->AsString(), "");
    EXPECT_FALSE(field->IsRawValue());
  }
  EXPECT_EQ(f.Table->FieldByName("notes")->DisplayText(), "(Memo)");
  EXPECT_EQ(f.Table->FieldByName("photo")->DisplayText(), "(Graphic)");
  EXPECT_EQ(f.Table->FieldByName("active")->AsBoolean(), false);
  // Nulls written back stay nulls.
  f.Table->Edit();
  f.Table->FieldByName("score")->Clear();
  f.Table->Post();
  EXPECT_EQ(Query(f.FileName, "SELECT typeof(score) FROM people"), "null");
}

TEST(SQLiteDBTest, PagingByKeyCostsAFewStatementsAndNeverACount) {
  TFixture f(50);
  f.Table->Open();
  std::int64_t opened = f.Table->StatementsRun();
  EXPECT_EQ(opened, 1);
  f.Table->Next();  // one record in the window: the next is fetched
  EXPECT_EQ(f.Table->StatementsRun(), 2);
  EXPECT_EQ(f.Id(), 20);
  f.Table->Last();
  EXPECT_EQ(f.Id(), 500);
  EXPECT_TRUE(f.Table->Eof());
  EXPECT_EQ(f.Table->StatementsRun(), 3);
  EXPECT_EQ(f.Table->MoveBy(-30), -30);
  EXPECT_EQ(f.Id(), 200);
  EXPECT_EQ(f.Table->RowsFetched(), 1 + 1 + 1 + 30);
  EXPECT_EQ(f.Table->RecNo(), -1);
  EXPECT_EQ(f.Table->RecordCount(), -1);
  EXPECT_EQ(f.Table->MoveBy(-100), -19);
  EXPECT_TRUE(f.Table->Bof());

  // A composite key and a table without one page the same way.
  Exec(f.FileName, "CREATE TABLE pairs (a TEXT, b INT, v TEXT, PRIMARY KEY (a, b)) WITHOUT ROWID;"
                   "INSERT INTO pairs VALUES ('x', 2, 'x2'), ('x', 1, 'x1'), ('w', 9, 'w9');"
                   "CREATE TABLE loose (v TEXT); INSERT INTO loose VALUES ('one'), ('two'), ('three')");
  for (const char* table : {"pairs", "loose"}) {
    SCOPED_TRACE(table);
    TSQLiteTable t(&f.Root);
    t.SetDatabase(f.Database);
    t.SetTableName(table);
    t.Open();
    std::string seen;
    for (; !t.Eof(); t.Next()) seen += t.FieldByName("v")->AsString() + " ";
    for (t.Last(); !t.Bof(); t.Prior()) seen += t.FieldByName("v")->AsString() + " ";
    EXPECT_EQ(seen, std::string(table) == "pairs" ? "w9 x1 x2 x2 x1 w9 " : "one two three three two one ");
    EXPECT_TRUE(t.CanModify());
  }
}

TEST(SQLiteDBTest, PostingWritesOnlyTheFieldsThatChanged) {
  TFixture f;
  f.Table->Open();
  f.Table->Next();
  f.Table->Edit();
  f.Table->FieldByName("name")->SetAsString("Renamed");
  // Meanwhile another program changes another column of the same record.
  Exec(f.FileName, "UPDATE people SET score = 99 WHERE id = 20");
  f.Table->Post();
  EXPECT_EQ(Query(f.FileName, "SELECT name, score FROM people WHERE id = 20"), "Renamed|99.0");
  EXPECT_EQ(f.Table->FieldByName("score")->AsFloat(), 99);  // read back after posting

  f.Table->Append();
  f.Table->FieldByName("name")->SetAsString("New");
  f.Table->FieldByName("born")->SetAsDateTime(EncodeDateTime(2001, 2, 3));
  f.Table->FieldByName("active")->SetAsBoolean(true);
  f.Table->Post();
  EXPECT_EQ(f.Id(), 51);  // the row number the engine gave it
  EXPECT_EQ(Query(f.FileName, "SELECT name, born, typeof(born), active FROM people WHERE id = 51"), "New|2001-02-03|text|1");

  f.Table->First();
  f.Table->Delete();
  EXPECT_EQ(f.Id(), 20);
  EXPECT_EQ(Query(f.FileName, "SELECT count(*) FROM people"), "5");
}

TEST(SQLiteDBTest, AFailedPostKeepsTheRecordAndWritesNothing) {
  TFixture f;
  Exec(f.FileName, "CREATE UNIQUE INDEX people_name ON people (name)");
  f.Table->Open();
  f.Table->Edit();
  f.Table->FieldByName("name")->SetAsString("P2");
  f.Table->FieldByName("score")->SetAsFloat(7);
  EXPECT_EQ(MessageOf([&] { f.Table->Post(); }), f.FileName + ": UNIQUE constraint failed: people.name");
  EXPECT_EQ(f.Table->State(), dsEdit);
  EXPECT_EQ(f.Table->FieldByName("name")->AsString(), "P2");
  EXPECT_EQ(Query(f.FileName, "SELECT name, score FROM people WHERE id = 10"), "P1|1.5");

  f.Table->Cancel();
  Exec(f.FileName, "DELETE FROM people WHERE id = 10");  // gone behind the dataset's back
  f.Table->Edit();
  f.Table->FieldByName("name")->SetAsString("Ghost");
  EXPECT_EQ(MessageOf([&] { f.Table->Post(); }), "Record not found or changed by another user");
  EXPECT_EQ(f.Table->State(), dsEdit);
  EXPECT_EQ(Query(f.FileName, "SELECT count(*) FROM people"), "4");
}

TEST(SQLiteDBTest, TextConvertsBothWaysOrIsKeptAsTheEngineHoldsIt) {
  TFixture f(0);
  Exec(f.FileName, "INSERT INTO people (id, name, notes) VALUES (1, 'Caf\xC3\xA9 \xE2\x82\xAC', 'plain'), "
                   "(2, '\xE6\x97\xA5\xE6\x9C\xAC', 'kept'), (3, 'x', CAST(X'FF41' AS TEXT))");
  f.Table->Open();
  TField* name = f.Table->FieldByName("name");
  EXPECT_EQ(name->AsString(), "Caf\xE9 \x80");
  EXPECT_FALSE(name->IsRawValue());

  f.Table->Next();  // no Windows-1252 for these: shown as held, and not to be changed
  EXPECT_EQ(name->AsString(), "\xE6\x97\xA5\xE6\x9C\xAC");
  EXPECT_TRUE(name->IsRawValue());
  EXPECT_FALSE(name->CanModify());
  f.Table->Edit();
  EXPECT_NE(MessageOf([&] { name->SetAsString("x"); }).find("cannot be modified in this record"), std::string::npos);
  f.Table->FieldByName("notes")->SetAsString("changed");
  f.Table->Post();
  EXPECT_EQ(Query(f.FileName, "SELECT hex(name), notes FROM people WHERE id = 2"), "E697A5E69CAC|changed");

  f.Table->Next();  // invalid UTF-8 in a memo
  EXPECT_TRUE(f.Table->FieldByName("notes")->IsRawValue());

  // A byte that Windows-1252 leaves undefined cannot be stored: nothing is written.
  f.Table->First();
  f.Table->Edit();
  name->SetAsString("A\x81");
  EXPECT_EQ(MessageOf([&] { f.Table->Post(); }),
            "Field 'name': the text holds a byte that has no character in Windows-1252 and cannot be stored");
  EXPECT_EQ(f.Table->State(), dsEdit);
  name->SetAsString("\xC0 la carte");
  f.Table->Post();
  EXPECT_EQ(Query(f.FileName, "SELECT name FROM people WHERE id = 1"), "\xC3\x80 la carte");
}

TEST(SQLiteDBTest, DatesReadFromTextJulianDaysAndUnixSeconds) {
  TFixture f(0);
  Exec(f.FileName, "INSERT INTO people (id, name, born) VALUES (1, 'a', '2024-03-05 14:30:00'), (2, 'b', 2460374.5), "
                   "(3, 'c', 1709649000), (4, 'd', 'next tuesday')");
  f.Table->Open();
  std::vector<std::string> seen;
  for (; !f.Table->Eof(); f.Table->Next())
    seen.push_back(f.Table->FieldByName("born")->AsString() + (f.Table->FieldByName("born")->IsRawValue() ? " (raw)" : ""));
  EXPECT_EQ(seen, (std::vector<std::string>{"2024-03-05 14:30:00", "2024-03-05", "2024-03-05 14:30:00", "next tuesday (raw)"}));
}

TEST(SQLiteDBTest, QueriesBindTheirParametersAndPageByTheirKey) {
  TFixture f(20);
  TSQLiteQuery q(&f.Root);
  q.SetDatabase(f.Database);
  q.SetSQL("SELECT id, name, score * 2 AS doubled FROM people WHERE id > :low AND name <> ':not a parameter'");
  EXPECT_EQ(MessageOf([&] { q.Open(); }), ": No value for parameter 'low'");
  q.ParamByName("low").SetAsInteger(150);
  q.Open();
  EXPECT_FALSE(q.CanModify());  // without key fields: read in its order, by position
  EXPECT_EQ(q.FieldByName("id")->AsLargeInt(), 160);
  q.Last();
  EXPECT_EQ(q.RecNo(), 5);
  q.Close();

  q.SetKeyFields("id");
  q.Open();
  EXPECT_TRUE(q.CanModify());
  EXPECT_TRUE(q.FieldByName("doubled")->ReadOnly() || !q.FieldByName("doubled")->CanModify());
  q.Last();
  EXPECT_EQ(q.FieldByName("id")->AsLargeInt(), 200);
  q.Edit();
  q.FieldByName("name")->SetAsString("Edited");
  EXPECT_THROW(q.FieldByName("doubled")->SetAsFloat(1), EDatabaseError);
  q.Post();
  EXPECT_EQ(Query(f.FileName, "SELECT name FROM people WHERE id = 200"), "Edited");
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
      {"an unknown table", [](TFixture& x) { x.Table->SetTableName("nobody"); }, "no such table: nobody"},
      {"no table name", [](TFixture& x) { x.Table->SetTableName(""); }, "No table name given"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFixture x;
    c.Prepare(x);
    std::string message = MessageOf([&] { x.Table->Open(); });
    EXPECT_NE(message.find(c.Expected), std::string::npos) << message;
    EXPECT_FALSE(x.Table->Active());
  }
  TSQLiteQuery bad(&f.Root);
  bad.SetDatabase(f.Database);
  bad.SetSQL("SELEC * FROM people");
  EXPECT_NE(MessageOf([&] { bad.Open(); }).find("syntax error"), std::string::npos);
  bad.SetSQL("SELECT 1; DROP TABLE people");
  EXPECT_NE(MessageOf([&] { bad.Open(); }).find("Only one SQL statement"), std::string::npos);
  EXPECT_EQ(Query(f.FileName, "SELECT count(*) FROM people"), "5");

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
  for (int i = 1; i <= 400; ++i) rows += "INSERT INTO people (id, name, notes) VALUES (" + std::to_string(i) + ", 'n', '" + std::string(200, 'z') + "');";
  Exec(f.FileName, "BEGIN;" + rows + "COMMIT");
  {
    std::fstream file(f.FileName, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(4096 * 3);
    file << std::string(4096 * 8, '\xA5');
  }
  std::string message = MessageOf([&] {
    f.Table->Open();
    while (!f.Table->Eof()) f.Table->MoveBy(50);
  });
  EXPECT_NE(message.find("malformed"), std::string::npos) << message;
}

TEST(SQLiteDBTest, ALockedDatabaseIsWaitedForThenReported) {
  TFixture f;
  f.Table->Open();
  f.Table->Edit();
  f.Table->FieldByName("name")->SetAsString("Mine");
  f.Database->SetBusyTimeout(100);

  // Another process holds the write lock until told to let go.
  int locked[2], release[2];
  ASSERT_EQ(pipe(locked), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t child = fork();
  if (child == 0) {
    sqlite3* db = nullptr;
    sqlite3_open(f.FileName.c_str(), &db);
    sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    char c = 1;
    (void)!write(locked[1], &c, 1);
    (void)!read(release[0], &c, 1);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(locked[0], &c, 1), 1);
  EXPECT_EQ(MessageOf([&] { f.Table->Post(); }),
            f.FileName + ": The database is locked by another connection (waited 100 ms)");
  EXPECT_EQ(f.Table->State(), dsEdit);
  EXPECT_EQ(f.Table->FieldByName("name")->AsString(), "Mine");
  (void)!write(release[1], &c, 1);
  int status = 0;
  waitpid(child, &status, 0);
  f.Table->Post();  // the lock gone, the same post goes through
  EXPECT_EQ(Query(f.FileName, "SELECT name FROM people WHERE id = 10"), "Mine");
  for (int fd : {locked[0], locked[1], release[0], release[1]}) close(fd);
}

TEST(SQLiteDBTest, AFormFileHoldsTheDatabaseTheTableAndTheDataSourceWiredTogether) {
  TFixture f;
  auto* source = new TDataSource(&f.Root);
  source->SetName("PeopleSource");
  source->SetDataSet(f.Table);
  f.Database->SetBusyTimeout(250);
  f.Table->Open();
  f.Root.SetName("Form1");
  Classes::TMemoryStream text;
  Classes::WriteComponentToStream(f.Root, text, true);
  std::string form(text.DataString());
  for (const std::string& line : {std::string("object Database: TSQLiteDatabase"), "FileName = '" + f.FileName + "'",
                                  std::string("BusyTimeout = 250"), std::string("object People: TSQLiteTable"),
                                  std::string("Active = True"), std::string("Database = Database"),
                                  std::string("TableName = 'people'"), std::string("DataSet = People")})
    EXPECT_NE(form.find(line), std::string::npos) << line;
  EXPECT_EQ(form.find("ReadOnly"), std::string::npos);  // defaults are not stored

  Classes::TComponent loaded(nullptr);
  text.SetPosition(0);
  Classes::ReadComponentFromStream(text, loaded);
  auto* table = dynamic_cast<TSQLiteTable*>(loaded.FindComponent("People"));
  auto* loadedSource = dynamic_cast<TDataSource*>(loaded.FindComponent("PeopleSource"));
  ASSERT_TRUE(table && loadedSource);
  EXPECT_TRUE(table->Active());
  EXPECT_EQ(loadedSource->DataSet(), table);
  EXPECT_EQ(table->Database(), loaded.FindComponent("Database"));
  EXPECT_EQ(table->FieldByName("name")->AsString(), "P1");
}

TEST(SQLiteDBTest, PersistentFieldsAreStoredInsideTheirDataSet) {
  TFixture f;
  f.Root.SetName("Form1");
  auto* name = new TStringField(&f.Root);
  name->SetName("PeopleName");
  name->SetFieldName("name");
  name->SetDisplayLabel("Full name");
  name->SetDataSet(f.Table);
  f.Table->Open();
  EXPECT_EQ(f.Table->FieldCount(), 1);  // only the fields given
  EXPECT_EQ(name->AsString(), "P1");
  f.Table->Close();
  EXPECT_EQ(f.Table->FieldCount(), 1);  // and they stay

  Classes::TMemoryStream text;
  Classes::WriteComponentToStream(f.Root, text, true);
  std::string form(text.DataString());
  std::size_t table = form.find("object People: TSQLiteTable"), field = form.find("object PeopleName: TStringField");
  ASSERT_NE(field, std::string::npos);
  EXPECT_LT(table, field);
  EXPECT_LT(field, form.find("end", table));  // inside the table's entry
  Classes::TComponent loaded(nullptr);
  text.SetPosition(0);
  Classes::ReadComponentFromStream(text, loaded);
  auto* loadedTable = dynamic_cast<TSQLiteTable*>(loaded.FindComponent("People"));
  ASSERT_TRUE(loadedTable);
  ASSERT_EQ(loadedTable->FieldCount(), 1);
  EXPECT_EQ(loadedTable->Fields(0)->DisplayName(), "Full name");
}

TEST(SQLiteDBTest, NamesAreQuotedAsIdentifiers) {
  TFixture f(0);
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
    withHeader += picture.compare(0, 2, "BM") != 0;
    EXPECT_NE(picture.find("BM"), std::string::npos);
    EXPECT_FALSE(table.FieldByName("name")->IsRawValue());
  }
  EXPECT_EQ(records, 12);
  EXPECT_GT(withHeader, 0);
}

TEST(SQLiteDBTest, ADatabaseDestroyedFirstClosesItsDataSets) {
  TFixture f;
  auto* source = new TDataSource(&f.Root);
  source->SetDataSet(f.Table);
  f.Table->Open();
  delete f.Database;
  EXPECT_FALSE(f.Table->Active());
  EXPECT_EQ(f.Table->Database(), nullptr);
  EXPECT_EQ(source->State(), dsInactive);
  EXPECT_NE(MessageOf([&] { f.Table->Open(); }).find("No database given"), std::string::npos);
}

TEST(SQLiteDBTest, RandomWalksThroughATableAndAQueryByPosition) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Classes::TComponent root(nullptr);
    TSQLiteDatabase database(&root);
    database.SetFileName(":memory:");
    database.ExecSQL("CREATE TABLE t (ID INTEGER PRIMARY KEY)");
    std::vector<std::int64_t> model;
    for (std::int64_t id = 1; id <= static_cast<std::int64_t>(seed % 12); ++id) {
      database.ExecSQL("INSERT INTO t VALUES (?)", {TSQLValue::Int(id)});
      model.push_back(id);
    }
    bool byPosition = seed % 2 == 0;  // a query without key fields, read-only
    std::unique_ptr<SQLiteDB::TSQLiteDataSet> data;
    if (byPosition) {
      auto query = std::make_unique<TSQLiteQuery>(nullptr);
      query->SetSQL("SELECT ID FROM t ORDER BY ID");
      data = std::move(query);
    } else {
      auto table = std::make_unique<TSQLiteTable>(nullptr);
      table->SetTableName("t");
      data = std::move(table);
    }
    data->SetDatabase(&database);
    TDataSource source(nullptr);
    source.SetDataSet(data.get());
    data->Open();
    std::int64_t next = 1000;
    RandomWalk::Walk(*data, source, model, seed, {!byPosition, false, [&] { return next++; }});
    if (HasFatalFailure()) return;
  }
}
