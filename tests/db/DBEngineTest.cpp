// The dataset over a SQL engine, the same cases on each engine: paging by key, posting
// only what changed, the text conversion, parameters, faults, locks, form files, and random
// walks through the window.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "Classes.h"
#include "CodePages.h"
#include "DB.h"
#include "DBEngine.h"
#include "Engines.h"
#include "PgDB.h"
#include "RandomWalk.h"
#include "SQLiteDB.h"

using namespace DB;
using Engines::MessageOf;
using Engines::TTestDatabase;

namespace {

// The constructor of this static object runs before main, so the three Initialization calls are
// done before any test starts.
struct TRegistered {
  TRegistered() {
    DB::Initialization();
    SQLiteDB::Initialization();
    PgDB::Initialization();
  }
} registered;

// Each TEST_P body runs once for each engine kind. Members are destroyed in reverse order of
// declaration, so Root, with the components made under it, goes while Db still exists; keep Db
// declared first.
class DBEngineTest : public testing::TestWithParam<Engines::TKind> {
protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so no test meets the
    // null Db and Database this leaves behind.
    if (GetParam() == Engines::PostgreSQL)
      if (std::string why = Engines::PostgreSQLUnavailable(); !why.empty()) GTEST_SKIP() << why;
    Db = std::make_unique<TTestDatabase>(GetParam());
    Database = Db->NewDatabase(Root);
    Database->SetName("Database");
  }

  // A table of people with ids 10, 20, ...; the next one added gets the id after the last.
  void MakePeople(int Rows) {
    // Pick takes the SQLite text first and the PostgreSQL text second, here and in the tests
    // below. PostgreSQL has no built-in types memo and graphic, so the test database must already
    // define them.
    Db->Exec(Db->Pick("CREATE TABLE people (id INTEGER PRIMARY KEY, name VARCHAR(20) NOT NULL, notes MEMO TEXT, "
                      "score REAL, born DATE, active BOOLEAN, photo GRAPHIC BLOB)",
                      "CREATE TABLE people (id serial PRIMARY KEY, name varchar(20) NOT NULL, notes memo, "
                      "score double precision, born date, active boolean, photo graphic)"));
    // All the inserts go in one transaction. With Rows at 0 it holds no insert and the table stays
    // empty.
    std::string rows = "BEGIN;";
    // Row 3, for example, becomes id 30, name P3, score 3.5. The gaps of ten keep an id from being
    // mistaken for a row's position.
    for (int i = 1; i <= Rows; ++i)
      rows += "INSERT INTO people (id, name, score) VALUES (" + std::to_string(i * 10) + ", 'P" + std::to_string(i) +
              "', " + std::to_string(i) + ".5);";
    // Inserting explicit ids does not advance the sequence behind a serial column. Passing false
    // makes the next id exactly the value given: 51 after five rows, 1 for an empty table. SQLite
    // works out its next id from the largest one present.
    if (Db->Kind() == Engines::PostgreSQL)
      rows += "SELECT setval('people_id_seq', coalesce(max(id), 0) + 1, false) FROM people;";
    Db->Exec(rows + "COMMIT");
    // The table is left closed, so a test can still add indexes, fields or rows before it calls
    // Open.
    Table = Db->NewTable(Root, Database, "people");
    Table->SetName("People");
  }
  std::int64_t Id() const { return Table->FieldByName("id")->AsLargeInt(); }

  std::unique_ptr<TTestDatabase> Db;
  Classes::TComponent Root{nullptr};
  Classes::TComponent* Database = nullptr;
  DBEngine::TCustomSQLDataSet* Table = nullptr;
};

}  // namespace

TEST_P(DBEngineTest, NullsInEveryFieldClass) {
  MakePeople(1);
  Table->Open();
  // Starts at 1 to pass over id, the key. MakePeople fills name and score, which leaves notes,
  // born, active and photo as the null fields.
  for (int i = 1; i < Table->FieldCount(); ++i) {
    TField* field = Table->Fields(i);
    if (field->FieldName() == "name" || field->FieldName() == "score") continue;
    SCOPED_TRACE(field->FieldName());
    EXPECT_TRUE(field->IsNull());
    EXPECT_EQ(field->AsString(), "");
    EXPECT_FALSE(field->IsRawValue());
  }
  // DisplayText gives the placeholder of the field's kind even for a null, while AsString above
  // gives an empty string.
  EXPECT_EQ(Table->FieldByName("notes")->DisplayText(), "(Memo)");
  EXPECT_EQ(Table->FieldByName("photo")->DisplayText(), "(Graphic)");
  // A null boolean reads as false, so only IsNull can tell the two apart.
  EXPECT_EQ(Table->FieldByName("active")->AsBoolean(), false);
  // Nulls written back stay nulls.
  Table->Edit();
  // Score held 1.5 until now, so the count of 1 below can only come from the null that Post wrote.
  Table->FieldByName("score")->Clear();
  Table->Post();
  EXPECT_EQ(Db->Query("SELECT count(*) FROM people WHERE score IS NULL"), "1");
}

TEST_P(DBEngineTest, PagingByKeyCostsAFewStatementsAndNeverACount) {
  MakePeople(50);
  Table->Open();
  EXPECT_EQ(Table->StatementsRun(), 1);
  Table->Next();  // one record in the window: the next is fetched
  EXPECT_EQ(Table->StatementsRun(), 2);
  EXPECT_EQ(Id(), 20);
  Table->Last();
  EXPECT_EQ(Id(), 500);
  EXPECT_TRUE(Table->Eof());
  EXPECT_EQ(Table->StatementsRun(), 3);
  EXPECT_EQ(Table->MoveBy(-30), -30);
  EXPECT_EQ(Id(), 200);
  // A move passes over the records between without reading them: only the one it ends on.
  EXPECT_EQ(Table->RowsFetched(), 1 + 1 + 1 + 1);
  EXPECT_EQ(Table->StatementsRun(), 4);
  EXPECT_EQ(Table->RecNo(), -1);
  EXPECT_EQ(Table->RecordCount(), -1);
  EXPECT_EQ(Table->MoveBy(-100), -19);
  EXPECT_TRUE(Table->Bof());

  // A composite key pages the same way. A table without a key pages by SQLite's row numbers,
  // which it keeps; PostgreSQL has no such number that stays, so there it is read in its
  // stored order and cannot be modified.
  Db->Exec(Db->Pick("CREATE TABLE pairs (a TEXT, b INT, v TEXT, PRIMARY KEY (a, b)) WITHOUT ROWID",
                    "CREATE TABLE pairs (a text, b int, v text, PRIMARY KEY (a, b))"));
  Db->Exec("INSERT INTO pairs VALUES ('x', 2, 'x2'), ('x', 1, 'x1'), ('w', 9, 'w9');"
           "CREATE TABLE loose (v TEXT); INSERT INTO loose VALUES ('one'), ('two'), ('three')");
  struct TCase {
    const char* Table;
    const char* Seen;
    bool CanModify;
  };
  const TCase cases[] = {{"pairs", "w9 x1 x2 x2 x1 w9 ", true},
                         {"loose", "one two three three two one ", Db->Kind() == Engines::SQLite}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Table);
    DBEngine::TCustomSQLDataSet* t = Db->NewTable(Root, Database, c.Table);
    t->Open();
    std::string seen;
    for (; !t->Eof(); t->Next()) seen += t->FieldByName("v")->AsString() + " ";
    for (t->Last(); !t->Bof(); t->Prior()) seen += t->FieldByName("v")->AsString() + " ";
    EXPECT_EQ(seen, c.Seen);
    EXPECT_EQ(t->CanModify(), c.CanModify);
  }
}

TEST_P(DBEngineTest, ANextLoopReadsInBatchesAndLeavesNoStatementOpen) {
  MakePeople(1000);
  Table->Open();
  std::int64_t rows = 0, last = 0;
  for (; !Table->Eof(); Table->Next()) {
    ++rows;
    EXPECT_GT(Id(), last);
    last = Id();
  }
  EXPECT_EQ(rows, 1000);
  // Batches of 32 growing to 512: a few statements, each row read once.
  EXPECT_LE(Table->StatementsRun(), 8);
  EXPECT_EQ(Table->RowsFetched(), 1000);

  // Rows read ahead are the engine's rows as they were: another program's change shows once
  // the dataset reads again (a Refresh, or any other move), and nothing the dataset holds
  // between its calls keeps that program from committing.
  Table->First();
  for (int i = 0; i < 3; ++i) Table->Next();
  Db->Exec("UPDATE people SET name = 'Changed' WHERE id = 50");
  Table->Refresh();
  Table->Next();
  EXPECT_EQ(Id(), 50);
  EXPECT_EQ(Table->FieldByName("name")->AsString(), "Changed");
  // Back inside the window and forward again: the rows ahead still follow the window.
  Table->Next();
  Table->Prior();
  Table->Next();
  Table->Next();
  EXPECT_EQ(Id(), 70);
  // A long move ends at the last record; one back from the end reads just the record there.
  EXPECT_EQ(Table->MoveBy(5000), 1000 - 7);
  EXPECT_TRUE(Table->Eof());
  EXPECT_EQ(Id(), 10000);
  std::int64_t read = Table->RowsFetched();
  EXPECT_EQ(Table->MoveBy(-998), -998);
  EXPECT_EQ(Id(), 20);
  EXPECT_EQ(Table->RowsFetched() - read, 1);
}

TEST_P(DBEngineTest, PostingWritesOnlyTheFieldsThatChanged) {
  MakePeople(5);
  Table->Open();
  Table->Next();
  Table->Edit();
  Table->FieldByName("name")->SetAsString("Renamed");
  // Meanwhile another program changes another column of the same record.
  Db->Exec("UPDATE people SET score = 99 WHERE id = 20");
  Table->Post();
  // Writing back the whole record would have put the old score, 2.5, over the other program's 99.
  EXPECT_EQ(Db->Query("SELECT name, CAST(score AS INTEGER) FROM people WHERE id = 20"), "Renamed|99");
  EXPECT_EQ(Table->FieldByName("score")->AsFloat(), 99);  // read back after posting

  Table->Append();
  Table->FieldByName("name")->SetAsString("New");
  Table->FieldByName("born")->SetAsDateTime(EncodeDateTime(2001, 2, 3));
  Table->FieldByName("active")->SetAsBoolean(true);
  Table->Post();
  EXPECT_EQ(Id(), 51);  // the number the engine gave it
  // The cast makes a boolean read as 1 on both engines, so one expected string serves for both.
  EXPECT_EQ(Db->Query("SELECT name, born, CAST(active AS INTEGER) FROM people WHERE id = 51"), "New|2001-02-03|1");

  Table->First();
  Table->Delete();
  // After a delete the cursor stands on the record that followed the deleted one.
  EXPECT_EQ(Id(), 20);
  // Five to start with, one appended, one deleted.
  EXPECT_EQ(Db->Query("SELECT count(*) FROM people"), "5");
}

TEST_P(DBEngineTest, AFailedPostKeepsTheRecordAndWritesNothing) {
  MakePeople(5);
  // The name P2 already belongs to id 20, so with this index renaming id 10 to P2 must fail.
  Db->Exec("CREATE UNIQUE INDEX people_name ON people (name)");
  Table->Open();
  Table->Edit();
  Table->FieldByName("name")->SetAsString("P2");
  Table->FieldByName("score")->SetAsFloat(7);
  std::string message = MessageOf([&] { Table->Post(); });
  EXPECT_NE(message.find(Db->Pick("UNIQUE constraint failed: people.name",
                                  "duplicate key value violates unique constraint \"people_name\"")),
            std::string::npos)
      << message;
  // The dataset stays in edit with the typed values, so the user can correct them and post again.
  EXPECT_EQ(Table->State(), dsEdit);
  EXPECT_EQ(Table->FieldByName("name")->AsString(), "P2");
  // Multiplying by 10 turns 1.5 into exactly 15, so the cast has nothing to round. It shows that
  // the new score of 7 was not written either.
  EXPECT_EQ(Db->Query("SELECT name, CAST(score * 10 AS INTEGER) FROM people WHERE id = 10"), "P1|15");

  Table->Cancel();
  Db->Exec("DELETE FROM people WHERE id = 10");  // gone behind the dataset's back
  // Edit still succeeds, because it works on the record held in the window. Only Post finds that
  // no row has this key any more.
  Table->Edit();
  Table->FieldByName("name")->SetAsString("Ghost");
  EXPECT_EQ(MessageOf([&] { Table->Post(); }), "Record not found or changed by another user");
  EXPECT_EQ(Table->State(), dsEdit);
  // Five less the one deleted: the failed post did not insert Ghost as a new row.
  EXPECT_EQ(Db->Query("SELECT count(*) FROM people"), "4");
}

TEST_P(DBEngineTest, TextConvertsBothWaysOrIsKeptAsTheEngineHoldsIt) {
  MakePeople(0);
  // The literals are UTF-8: C3 A9 is an e with an acute accent and E2 82 AC is the euro sign. The
  // second row holds two Japanese characters.
  Db->Exec("INSERT INTO people (id, name, notes) VALUES (1, 'Caf\xC3\xA9 \xE2\x82\xAC', 'plain'), "
           "(2, '\xE6\x97\xA5\xE6\x9C\xAC', 'kept'), (3, 'x', 'y')");
  Table->Open();
  TField* name = Table->FieldByName("name");
  // In Windows-1252 the accented e is the byte E9 and the euro sign is 80.
  EXPECT_EQ(name->AsString(), "Caf\xE9 \x80");
  EXPECT_FALSE(name->IsRawValue());

  Table->Next();  // no Windows-1252 for these: shown as held, and not to be changed
  EXPECT_EQ(name->AsString(), "\xE6\x97\xA5\xE6\x9C\xAC");
  EXPECT_TRUE(name->IsRawValue());
  EXPECT_FALSE(name->CanModify());
  // Being raw belongs to one field in one record, so notes can still be edited beside a name that
  // cannot.
  EXPECT_FALSE(Table->FieldByName("notes")->IsRawValue());
  Table->Edit();
  // The refusal comes at the assignment, not at Post, and the edit goes on: the change to notes
  // below is still posted.
  EXPECT_NE(MessageOf([&] { name->SetAsString("x"); }).find("cannot be modified in this record"), std::string::npos);
  Table->FieldByName("notes")->SetAsString("changed");
  Table->Post();
  // The name keeps its exact bytes because only the changed field is written.
  EXPECT_EQ(Db->Query("SELECT name, notes FROM people WHERE id = 2"), "\xE6\x97\xA5\xE6\x9C\xAC|changed");
  // The same field object follows the cursor, and on the third record it converts normally again.
  Table->Next();
  EXPECT_EQ(name->AsString(), "x");

  // A byte that Windows-1252 leaves undefined cannot be stored: nothing is written.
  Table->First();
  Table->Edit();
  // The assignment itself is accepted here. The conversion happens at Post, which is where the
  // error appears.
  name->SetAsString("A\x81");
  EXPECT_EQ(MessageOf([&] { Table->Post(); }),
            "Field 'name': the text holds a byte that has no character in Windows-1252 and cannot be stored");
  EXPECT_EQ(Table->State(), dsEdit);
  // The edit is still open after the failure, so a corrected value can be posted at once. Byte C0
  // is a capital A with a grave accent, C3 80 in UTF-8.
  name->SetAsString("\xC0 la carte");
  Table->Post();
  EXPECT_EQ(Db->Query("SELECT name FROM people WHERE id = 1"), "\xC3\x80 la carte");
}

// In the UTF-8 code page text goes to the engine and back as it is: any character is read,
// edited and written, Size counts characters, parameters bind it; only bytes that are no
// UTF-8 are raw, and PostgreSQL's wire speaks UTF8 throughout (Windows-1252 otherwise).
TEST_P(DBEngineTest, InUtf8TextIsTheEnginesAndOnlyBytesThatAreNoUtf8AreRaw) {
  if (Db->Kind() == Engines::PostgreSQL) {
    TTestDatabase::TQuery q = Db->NewQuery(Root, Database);
    q.SetSQL("SELECT current_setting('client_encoding')");
    q.DataSet->Open();
    EXPECT_EQ(q.DataSet->Fields(0)->AsString(), "WIN1252");
  }
  CodePageTesting::TCodePageScope utf8(System::CP_UTF8);
  MakePeople(0);
  const std::string stanislaw = "Stanis\xC5\x82\x61w", notes = "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85";
  Db->Exec("INSERT INTO people (id, name, notes) VALUES (1, '" + stanislaw + "', '" + notes + "'), (2, 'Caf\xC3\xA9', 'x')");
  if (Db->Kind() == Engines::SQLite)
    Db->Exec("INSERT INTO people (id, name) VALUES (3, CAST(X'426AF6726E' AS TEXT))");
  Table->Open();
  TField* name = Table->FieldByName("name");
  EXPECT_EQ(name->AsString(), stanislaw);
  EXPECT_FALSE(name->IsRawValue());
  EXPECT_TRUE(name->CanModify());
  EXPECT_EQ(Table->FieldByName("notes")->AsString(), notes);

  // Written back byte for byte; twenty characters fit a varchar(20), in forty bytes.
  Table->Edit();
  name->SetAsString("Ji\xC5\x99\xC3\xAD");
  Table->Post();
  EXPECT_EQ(Db->Query("SELECT name FROM people WHERE id = 1"), "Ji\xC5\x99\xC3\xAD");
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "\xC5\x81";
  Table->Edit();
  name->SetAsString(twenty);
  EXPECT_EQ(MessageOf([&] { name->SetAsString(twenty + "x"); }),
            "Value too long for field 'name': 21 characters where at most 20 fit");
  Table->Post();
  EXPECT_EQ(Db->Query("SELECT name FROM people WHERE id = 1"), twenty);

  Table->Next();
  EXPECT_EQ(name->AsString(), "Caf\xC3\xA9");
  if (Db->Kind() == Engines::SQLite) {
    Table->Next();  // bytes that are no UTF-8: shown as held, and not to be changed
    EXPECT_EQ(name->AsString(), "Bj\xF6rn");
    EXPECT_TRUE(name->IsRawValue());
    EXPECT_FALSE(name->CanModify());
  }

  TTestDatabase::TQuery q = Db->NewQuery(Root, Database);
  q.SetSQL("SELECT id FROM people WHERE name = :name");
  q.Params().ParamByName("name").SetAsString("Caf\xC3\xA9");
  q.DataSet->Open();
  EXPECT_EQ(q.DataSet->Fields(0)->AsLargeInt(), 2);
  q.DataSet->Close();
  EXPECT_EQ(MessageOf([&] { q.Params().ParamByName("name").SetAsString("Bj\xF6rn"); }),
            "Parameter 'name': the text holds bytes that are no UTF-8");
  if (Db->Kind() == Engines::PostgreSQL) {
    q.SetSQL("SELECT current_setting('client_encoding')");
    q.DataSet->Open();
    EXPECT_EQ(q.DataSet->Fields(0)->AsString(), "UTF8");
  }
}

TEST_P(DBEngineTest, QueriesBindTheirParametersAndPageByTheirKey) {
  MakePeople(20);
  TTestDatabase::TQuery q = Db->NewQuery(Root, Database);
  // The colon inside the quoted literal must be left as text; only :low is a parameter.
  q.SetSQL("SELECT id, name, score * 2 AS doubled FROM people WHERE id > :low AND name <> ':not a parameter'");
  EXPECT_EQ(MessageOf([&] { q.DataSet->Open(); }), ": No value for parameter 'low'");
  // Ids above 150 are 160 to 200, five records, which gives the RecNo of 5 at the end.
  q.Params().ParamByName("low").SetAsInteger(150);
  q.DataSet->Open();
  EXPECT_FALSE(q.DataSet->CanModify());  // without key fields: read in its order, by position
  EXPECT_EQ(q.DataSet->FieldByName("id")->AsLargeInt(), 160);
  q.DataSet->Last();
  EXPECT_EQ(q.DataSet->RecNo(), 5);
  q.DataSet->Close();

  // With a key, the same SQL can be modified, because Post can find the row to update. The field
  // doubled is an expression with no column behind it, so it stays read-only.
  q.SetKeyFields("id");
  q.DataSet->Open();
  EXPECT_TRUE(q.DataSet->CanModify());
  EXPECT_FALSE(q.DataSet->FieldByName("doubled")->CanModify());
  q.DataSet->Last();
  EXPECT_EQ(q.DataSet->FieldByName("id")->AsLargeInt(), 200);
  q.DataSet->Edit();
  q.DataSet->FieldByName("name")->SetAsString("Edited");
  // The failed assignment does not end the edit: the name set just before is still posted.
  EXPECT_THROW(q.DataSet->FieldByName("doubled")->SetAsFloat(1), EDatabaseError);
  q.DataSet->Post();
  EXPECT_EQ(Db->Query("SELECT name FROM people WHERE id = 200"), "Edited");
}

TEST_P(DBEngineTest, AWriteThatWouldReachMoreThanOneRecordWritesNothing) {
  MakePeople(5);
  Db->Exec("UPDATE people SET name = 'Twin' WHERE id IN (20, 40)");
  TTestDatabase::TQuery q = Db->NewQuery(Root, Database);
  q.SetSQL("SELECT name, score FROM people ORDER BY name");
  q.SetKeyFields("name");  // not unique: the key of a record names two
  q.DataSet->Open();
  ASSERT_TRUE(q.DataSet->CanModify());
  while (q.DataSet->FieldByName("name")->AsString() != "Twin") q.DataSet->Next();
  struct TCase {
    const char* Name;
    std::function<void()> Write;
  };
  const TCase cases[] = {
      {"a post", [&] {
         q.DataSet->Edit();
         q.DataSet->FieldByName("score")->SetAsFloat(0);
         q.DataSet->Post();
       }},
      {"a delete", [&] { q.DataSet->Delete(); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(MessageOf(c.Write), "The record's key matches 2 records: nothing was written");
    EXPECT_EQ(Db->Query("SELECT count(*) FROM people WHERE score > 1"), "5");
    q.DataSet->Cancel();
  }
}

TEST_P(DBEngineTest, AQueryMayEndInAComment) {
  MakePeople(3);
  for (const char* keyFields : {"", "id"}) {
    SCOPED_TRACE(keyFields);
    TTestDatabase::TQuery q = Db->NewQuery(Root, Database);
    q.SetSQL("SELECT id, name FROM people -- everyone");
    q.SetKeyFields(keyFields);
    q.DataSet->Open();
    q.DataSet->Last();
    EXPECT_EQ(q.DataSet->FieldByName("id")->AsLargeInt(), 30);
  }
}

TEST_P(DBEngineTest, AStatementThatRunsForeverCanBeStopped) {
  // A view that never ends, read by position: its Last counts the rows forever.
  Db->Exec("CREATE VIEW forever AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n");
  MakePeople(3);
  Table->Open();
  DBEngine::TCustomSQLDataSet* view = Db->NewTable(Root, Database, "forever");
  view->Open();
  auto endless = [&] { view->Last(); };
  // What a program's wait does: here it tries a dataset from inside, then stops it.
  struct TWait : DBEngine::TWaitHandler {
    int Calls = 0, Ended = 0;
    std::function<void()> Inside;
    bool Waiting(std::int32_t) noexcept override {
      if (++Calls == 2 && Inside) Inside();
      return Calls >= 3;
    }
    void Done() noexcept override { ++Ended; }
    bool Thread() const noexcept override { return true; }
  } wait;
  std::string inside;
  wait.Inside = [&] { inside = MessageOf([&] { Table->Refresh(); }); };
  struct TCase {
    const char* Name;
    std::function<void()> Before, After;
    std::string Expected;
  };
  std::thread other;
  const TCase cases[] = {
      {"a time limit", [&] { view->SetStatementTimeout(300); }, [&] { view->SetStatementTimeout(0); },
       "ran longer than its time limit of 300 ms and was stopped"},
      {"an interrupt from another thread",
       [&] {
         other = std::thread([&] {
           std::this_thread::sleep_for(std::chrono::milliseconds(300));
           view->Interrupt();
         });
       },
       [&] { other.join(); }, "The statement was interrupted"},
      {"the program's wait", [&] { DBEngine::SetWaitHandler(&wait); }, [&] { DBEngine::SetWaitHandler(nullptr); },
       "The statement was interrupted"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Before();
    auto start = std::chrono::steady_clock::now();
    std::string message = MessageOf(endless);
    auto took = std::chrono::steady_clock::now() - start;
    c.After();
    EXPECT_NE(message.find(c.Expected), std::string::npos) << message;
    EXPECT_LT(took, std::chrono::seconds(10));
    // The connection goes on.
    Table->Next();
    EXPECT_EQ(Id(), 20);
    Table->First();
    EXPECT_TRUE(view->Active());
    EXPECT_EQ(view->FieldByName("i")->AsInteger(), 1);
    view->Next();
    EXPECT_EQ(view->FieldByName("i")->AsInteger(), 2);
    view->First();
  }
  EXPECT_EQ(wait.Calls, 3);
  EXPECT_EQ(wait.Ended, 1);
  EXPECT_NE(inside.find("The database is busy with a statement"), std::string::npos) << inside;
}

// Incremental search: the engine finds the next record whose text starts with the typed
// text, ignoring case as AnsiCompareText does, with % and _ taken as themselves; it wraps
// round past the last record, and a few statements do it at any size of table.
TEST_P(DBEngineTest, LocatePrefixFindsTheNextMatchByACondition) {
  MakePeople(40);
  Db->Exec("UPDATE people SET name = 'anna' WHERE id = 50; UPDATE people SET name = 'Anton' WHERE id = 300;"
           "UPDATE people SET name = '50% off' WHERE id = 70; UPDATE people SET name = '50x off' WHERE id = 60;"
           "UPDATE people SET name = 'a_b' WHERE id = 90; UPDATE people SET name = 'axb' WHERE id = 80;"
           "UPDATE people SET name = '\xC3\x89mile' WHERE id = 200");
  Table->Open();
  DB::TField& name = *Table->FieldByName("name");
  struct TCase {
    const char* Name;
    const char* Prefix;
    bool Inclusive;
    std::int64_t From, Found;
  } cases[] = {
      {"the next, ignoring case", "AN", false, 10, 50},
      {"after it", "an", false, 50, 300},
      {"round past the last", "an", false, 300, 50},
      {"the current one counts when inclusive", "ann", true, 50, 50},
      {"a percent sign is itself", "50%", false, 10, 70},
      {"an underscore is itself", "a_", false, 10, 90},
      {"a letter beyond ASCII, either case", "\xE9" "m", false, 10, 200},
      {"numbers as their text", "25", false, 10, 250},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    while (Id() != c.From) Table->MoveBy(Id() < c.From ? 1 : -1);
    std::int64_t statements = Table->StatementsRun();
    DB::TField& field = std::string(c.Name) == "numbers as their text" ? *Table->FieldByName("id") : name;
    EXPECT_TRUE(Table->LocatePrefix(field, c.Prefix, c.Inclusive));
    EXPECT_EQ(Id(), c.Found);
    EXPECT_LE(Table->StatementsRun() - statements, 8);
  }
  std::int64_t at = Id();
  EXPECT_FALSE(Table->LocatePrefix(name, "zz", false));
  EXPECT_EQ(Id(), at) << "nothing found: the dataset stays";
}

// A run in one transaction writes all its posts or none of them.
TEST_P(DBEngineTest, RunInTransactionWritesAllOrNothing) {
  MakePeople(3);
  Table->Open();
  Table->RunInTransaction([&] {
    for (const char* n : {"New 1", "New 2"}) {
      Table->Append();
      Table->FieldByName("name")->SetAsString(n);
      Table->Post();
    }
  });
  EXPECT_EQ(Db->Query("SELECT count(*) FROM people"), "5");
  Table->First();
  EXPECT_THROW(Table->RunInTransaction([&] {
                 Table->Edit();
                 Table->FieldByName("name")->SetAsString("Changed");
                 Table->Post();
                 Table->Append();
                 Table->FieldByName("name")->Clear();  // NOT NULL: the engine refuses it
                 Table->Post();
               }),
               DB::EDatabaseError);
  EXPECT_EQ(Db->Query("SELECT count(*) FROM people"), "5");
  EXPECT_EQ(Db->Query("SELECT name FROM people WHERE id = 10"), "P1");
  EXPECT_EQ(Table->State(), DB::dsBrowse);
  EXPECT_EQ(Id(), 10);
  EXPECT_EQ(Table->FieldByName("name")->AsString(), "P1") << "read again";
}

TEST_P(DBEngineTest, FaultsGiveClearErrors) {
  MakePeople(5);
  // These helpers return functions, so each dataset is made only when the loop reaches its case.
  auto table = [this](const char* Name) { return [this, Name] { return Db->NewTable(Root, Database, Name); }; };
  auto query = [this](const char* SQL) {
    // The pointer returned is used after q is gone, so q must be no more than a handle to a
    // dataset that lives on elsewhere.
    return [this, SQL] {
      TTestDatabase::TQuery q = Db->NewQuery(Root, Database);
      q.SetSQL(SQL);
      return q.DataSet;
    };
  };
  struct TCase {
    const char* Name;
    std::function<DBEngine::TCustomSQLDataSet*()> Make;
    std::string Expected;  // a part of the message
  };
  const TCase cases[] = {
      {"an unknown table", table("nobody"), Db->Pick("no such table: nobody", "relation \"nobody\" does not exist")},
      {"no table name", table(""), "No table name given"},
      {"a syntax error", query("SELEC * FROM people"), "syntax error"},
      {"two statements", query("SELECT 1; DROP TABLE people"),
       Db->Pick("Only one SQL statement", "cannot insert multiple commands into a prepared statement")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    DBEngine::TCustomSQLDataSet* d = c.Make();
    std::string message = MessageOf([&] { d->Open(); });
    EXPECT_NE(message.find(c.Expected), std::string::npos) << message;
    // A failed Open must leave the dataset closed, not half open.
    EXPECT_FALSE(d->Active());
  }
  // The table still has its five rows, so the DROP after the semicolon never ran.
  EXPECT_EQ(Db->Query("SELECT count(*) FROM people"), "5");
}

TEST_P(DBEngineTest, ALockedRecordIsWaitedForThenReported) {
  MakePeople(5);
  Table->Open();
  Table->Edit();
  Table->FieldByName("name")->SetAsString("Mine");
  // A short wait keeps the test quick, and the same number must show up in the message.
  Db->SetLockTimeout(Database, 100);
  {
    // The lock is taken on a record already being edited, so Edit itself holds none. It is
    // released at the end of this block, before the second Post.
    std::unique_ptr<Engines::THeldLock> lock = Db->LockRows("people", "id = 10");
    std::string message = MessageOf([&] { Table->Post(); });
    // SQLite locks the whole database and PostgreSQL the single row, hence the two wordings.
    EXPECT_NE(message.find(Db->Pick("The database is locked by another connection (waited 100 ms)",
                                    "The record is locked by another session (waited 100 ms)")),
              std::string::npos)
        << message;
    EXPECT_EQ(Table->State(), dsEdit);
    EXPECT_EQ(Table->FieldByName("name")->AsString(), "Mine");
  }
  Table->Post();  // the lock gone, the same post goes through
  EXPECT_EQ(Db->Query("SELECT name FROM people WHERE id = 10"), "Mine");
}

TEST_P(DBEngineTest, AFormFileHoldsTheDatabaseTheTableAndTheDataSourceWiredTogether) {
  MakePeople(5);
  auto* source = new TDataSource(&Root);
  source->SetName("PeopleSource");
  source->SetDataSet(Table);
  // The value must differ from the default, or it would not be written to the form.
  Db->SetLockTimeout(Database, 250);
  Table->Open();
  Root.SetName("Form1");
  Classes::TMemoryStream text;
  Classes::WriteComponentToStream(Root, text, true);
  std::string form(text.DataString());
  std::vector<std::string> lines = {"Active = True", "Database = Database", "TableName = 'people'", "DataSet = People"};
  if (Db->Kind() == Engines::SQLite) {
    lines.insert(lines.end(), {"object Database: TSQLiteDatabase", "FileName = '" + Db->Location() + "'",
                               "BusyTimeout = 250", "object People: TSQLiteTable"});
  } else {
    lines.insert(lines.end(), {"object Database: TPgDatabase", "DatabaseName = '" + Db->Location() + "'",
                               "LockTimeout = 250", "object People: TPgTable"});
    // The first letter is left out so that the search finds the word with a capital or a small p.
    EXPECT_EQ(form.find("assword"), std::string::npos);  // nothing of the kind is a property
  }
  for (const std::string& line : lines) EXPECT_NE(form.find(line), std::string::npos) << line;
  EXPECT_EQ(form.find("ReadOnly"), std::string::npos);  // defaults are not stored

  Classes::TComponent loaded(nullptr);
  // Writing left the position at the end of the stream, so it has to be set back before reading.
  text.SetPosition(0);
  Classes::ReadComponentFromStream(text, loaded);
  auto* table = dynamic_cast<DBEngine::TCustomSQLDataSet*>(loaded.FindComponent("People"));
  auto* loadedSource = dynamic_cast<TDataSource*>(loaded.FindComponent("PeopleSource"));
  // A fatal check, because the lines below dereference both pointers.
  ASSERT_TRUE(table && loadedSource);
  // Active was stored as True, so the loaded table has to open through the database read from the
  // same stream.
  EXPECT_TRUE(table->Active());
  // The reference is stored as a name and must lead to the table loaded with it, not to the
  // original one under Root.
  EXPECT_EQ(loadedSource->DataSet(), table);
  EXPECT_EQ(table->FieldByName("name")->AsString(), "P1");
}

TEST_P(DBEngineTest, PersistentFieldsAreStoredInsideTheirDataSet) {
  MakePeople(5);
  Root.SetName("Form1");
  auto* name = new TStringField(&Root);
  name->SetName("PeopleName");
  name->SetFieldName("name");
  name->SetDisplayLabel("Full name");
  // Attaching the field before Open matters: a dataset that already has a field does not create
  // one for each column.
  name->SetDataSet(Table);
  Table->Open();
  EXPECT_EQ(Table->FieldCount(), 1);  // only the fields given
  EXPECT_EQ(name->AsString(), "P1");
  Table->Close();
  EXPECT_EQ(Table->FieldCount(), 1);  // and they stay

  Classes::TMemoryStream text;
  Classes::WriteComponentToStream(Root, text, true);
  std::string form(text.DataString());
  // If the table's entry were not found, its npos, the largest value, would make the first
  // comparison below fail, so only the field needs the fatal check.
  std::size_t table = form.find("object People: "), field = form.find("object PeopleName: TStringField");
  ASSERT_NE(field, std::string::npos);
  EXPECT_LT(table, field);
  // The first "end" after the table's start closes the innermost object, here the field's own. A
  // field that begins before it lies inside the table's entry.
  EXPECT_LT(field, form.find("end", table));  // inside the table's entry
  Classes::TComponent loaded(nullptr);
  text.SetPosition(0);
  Classes::ReadComponentFromStream(text, loaded);
  auto* loadedTable = dynamic_cast<DBEngine::TCustomSQLDataSet*>(loaded.FindComponent("People"));
  ASSERT_TRUE(loadedTable);
  ASSERT_EQ(loadedTable->FieldCount(), 1);
  EXPECT_EQ(loadedTable->Fields(0)->DisplayName(), "Full name");
}

TEST_P(DBEngineTest, ADatabaseDestroyedFirstClosesItsDataSets) {
  MakePeople(5);
  auto* source = new TDataSource(&Root);
  source->SetDataSet(Table);
  Table->Open();
  // Database dangles from here on and must not be used again in this test.
  delete Database;
  EXPECT_FALSE(Table->Active());
  EXPECT_EQ(source->State(), dsInactive);
  // The table has dropped its reference to the deleted database, so opening it gives an ordinary
  // error.
  EXPECT_NE(MessageOf([&] { Table->Open(); }).find("No database given"), std::string::npos);
}

TEST_P(DBEngineTest, RandomWalksThroughATableAndAQueryByPosition) {
  std::string tables;
  // Table sizes run from 0 to 11 rows: seed 13 gives one row, seed 12 none.
  for (unsigned seed = 1; seed <= 60; ++seed) {
    tables += "CREATE TABLE t" + std::to_string(seed) + " (ID INTEGER PRIMARY KEY);";
    for (unsigned id = 1; id <= seed % 12; ++id)
      tables += "INSERT INTO t" + std::to_string(seed) + " VALUES (" + std::to_string(id) + ");";
  }
  Db->Exec(tables);
  // Every post is a transaction: here it need not wait for the disk.
  if (auto* file = dynamic_cast<SQLiteDB::TSQLiteDatabase*>(Database)) file->ExecSQL("PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY");
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::string t = "t" + std::to_string(seed);
    std::vector<std::int64_t> model;
    for (std::int64_t id = 1; id <= static_cast<std::int64_t>(seed % 12); ++id) model.push_back(id);
    // Even seeds walk a query and odd ones a table. A seed divisible by 12 is even, so the tables
    // that start empty are walked by the query.
    bool byPosition = seed % 2 == 0;  // a query without key fields, read-only
    DBEngine::TCustomSQLDataSet* data;
    if (byPosition) {
      TTestDatabase::TQuery query = Db->NewQuery(Root, Database);
      query.SetSQL("SELECT ID FROM " + t + " ORDER BY ID");
      data = query.DataSet;
    } else {
      data = Db->NewTable(Root, Database, t);
    }
    TDataSource source(nullptr);
    source.SetDataSet(data);
    data->Open();
    // Starting at 1000 keeps new ids clear of the existing 1 to 11 and after them in key order.
    std::int64_t next = 1000;
    RandomWalk::Walk(*data, source, model, seed, {!byPosition, false, [&] { return next++; }});
    // A fatal failure inside Walk returns only from Walk, so it is checked here to stop before the
    // next seed.
    if (HasFatalFailure()) return;
  }
}

// The last argument names each run after its engine instead of a bare index. GoogleTest needs
// these names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Engines, DBEngineTest, testing::Values(Engines::SQLite, Engines::PostgreSQL),
                         [](const testing::TestParamInfo<Engines::TKind>& Info) { return Engines::KindName(Info.param); });

TEST_P(DBEngineTest, OpeningATableCostsOneStatementAndOneDescriptionBeforeIt) {
  MakePeople(50);
  auto* connection = dynamic_cast<DBEngine::TSQLConnection*>(Database);
  ASSERT_TRUE(connection);
  Table->Open();  // connects: what that costs is the connection's, not an Open's
  Table->Close();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::int64_t before = connection->RoundTrips();
    Table->Open();
    EXPECT_EQ(Table->StatementsRun(), 1);
    // PostgreSQL: the catalog once (the table, its columns, key and domains), then the first
    // page. SQLite asks no server: its pragmas for the table, and the first page's statement
    // prepared and run; the statements for other moves are prepared when first needed.
    EXPECT_EQ(connection->RoundTrips() - before, Db->Kind() == Engines::PostgreSQL ? 2 : 7);
    Table->Close();
  }
}

TEST_P(DBEngineTest, SortFieldsKeepTheCurrentRecordWhereItsKeySaysWhichItIs) {
  MakePeople(12);
  TTestDatabase::TQuery q = Db->NewQuery(Root, Database);
  q.SetSQL("SELECT id, name FROM people");
  q.SetKeyFields("id");
  // A stored order knows each record's key; records read by position (PostgreSQL's sorted
  // ones) do not, and start again at the first.
  bool stored = Db->Kind() == Engines::SQLite;
  for (DBEngine::TCustomSQLDataSet* d : {Table, q.DataSet}) {
    SCOPED_TRACE(d == Table ? "table" : "query");
    d->Open();
    d->MoveBy(4);
    ASSERT_EQ(d->FieldByName("id")->AsInteger(), 50);
    struct TCase {
      const char* Sort;
      std::int64_t Id;    // the current record's after sorting
      std::int64_t Next;  // the one after it
    } cases[] = {{"name DESC", stored ? 50 : 90, stored ? 40 : 80},
                 {"name; id", stored ? 50 : 10, stored ? 60 : 100},
                 {"", stored ? 50 : 10, stored ? 60 : 20}};
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.Sort);
      d->SetSortFields(c.Sort);
      EXPECT_EQ(d->FieldByName("id")->AsInteger(), c.Id);
      d->Next();
      EXPECT_EQ(d->FieldByName("id")->AsInteger(), c.Next);
      d->Prior();
    }
    // A record that went is no longer there to stay on: the first is shown.
    d->SetSortFields("name DESC");
    std::string id = std::to_string(d->FieldByName("id")->AsInteger()), name = d->FieldByName("name")->AsString();
    Db->Exec("DELETE FROM people WHERE id = " + id);
    d->SetSortFields("name");
    EXPECT_EQ(d->FieldByName("id")->AsInteger(), 10);
    Db->Exec("INSERT INTO people (id, name) VALUES (" + id + ", '" + name + "')");
    d->SetSortFields("");
    d->Close();
  }
}

TEST_P(DBEngineTest, SortFieldsOrderATableAndAQueryOnEveryEngine) {
  MakePeople(12);  // names P1 .. P12: as text, P9 is the greatest
  TTestDatabase::TQuery q = Db->NewQuery(Root, Database);
  q.SetSQL("SELECT id, name FROM people WHERE id > 20");
  q.SetKeyFields("id");
  for (DBEngine::TCustomSQLDataSet* d : {Table, q.DataSet}) {
    SCOPED_TRACE(d == Table ? "table" : "query");
    d->SetSortFields("name DESC, id");
    d->Open();
    EXPECT_EQ(d->FieldByName("name")->AsString(), "P9");
    d->Last();
    EXPECT_EQ(d->FieldByName("name")->AsString(), d == Table ? "P1" : "P10");
    d->SetSortFields("id desc");
    d->First();
    EXPECT_EQ(d->FieldByName("id")->AsInteger(), 120);
    EXPECT_EQ(MessageOf([&] { d->SetSortFields("nosuch"); }), d->Name() + ": Sort field 'nosuch' is not a column of the records");
    EXPECT_TRUE(d->Active());
    d->Close();
  }
}

// A keyed query that orders its rows otherwise than by its key comes in its own order (kept
// when it opens: SQLite's numbered table, PostgreSQL's held cursor), is written by its key,
// shows what was written in place, and Refresh runs it again.
TEST_P(DBEngineTest, AQueryOrderedOtherwiseThanByItsKeyComesInItsOrderAndIsWrittenByKey) {
  MakePeople(30);
  TTestDatabase::TQuery q = Db->NewQuery(Root, Database);
  q.SetSQL("SELECT id, name, score FROM people ORDER BY score DESC");
  q.SetKeyFields("id");
  DBEngine::TCustomSQLDataSet& d = *q.DataSet;
  d.SetName("Ranked");
  auto id = [&] { return d.FieldByName("id")->AsLargeInt(); };
  d.Open();
  EXPECT_TRUE(d.Stored());
  EXPECT_EQ(id(), 300);
  EXPECT_EQ(d.MoveBy(10), 10);
  EXPECT_EQ(id(), 200);
  d.Last();
  EXPECT_EQ(id(), 10);
  EXPECT_EQ(d.MoveBy(-40), -29);
  EXPECT_EQ(id(), 300);
  d.Next();
  ASSERT_TRUE(d.CanModify());
  d.Edit();
  d.FieldByName("name")->SetAsString("Edited");
  d.Post();
  EXPECT_EQ(Db->Query("SELECT name FROM people WHERE id = 290"), "Edited");
  d.Last();
  d.First();
  d.Next();
  EXPECT_EQ(id(), 290);
  EXPECT_EQ(d.FieldByName("name")->AsString(), "Edited") << "shown in its place";
  d.Delete();
  EXPECT_EQ(id(), 280);
  EXPECT_EQ(Db->Query("SELECT count(*) FROM people"), "29");
  d.First();
  d.Next();
  EXPECT_EQ(id(), 280) << "the deleted record is left out";
  d.Append();
  d.FieldByName("name")->SetAsString("New");
  d.FieldByName("score")->SetAsFloat(1000);
  d.Post();
  std::int64_t added = id();
  EXPECT_EQ(Db->Query("SELECT name FROM people WHERE id = " + std::to_string(added)), "New");
  d.First();
  d.Last();
  EXPECT_EQ(id(), added) << "an inserted record comes last";
  d.Prior();
  EXPECT_EQ(id(), 10);
  d.Refresh();  // runs the query again: the new record by its score
  d.First();
  EXPECT_EQ(id(), added);
  d.Last();
  EXPECT_EQ(id(), 10);
  d.Close();

  // Without a key the records are shown, and changing them is refused with the reason.
  q.SetKeyFields("");
  d.Open();
  EXPECT_TRUE(d.Stored());
  EXPECT_FALSE(d.CanModify());
  EXPECT_EQ(MessageOf([&] { d.Edit(); }), "Ranked: Cannot modify a read-only dataset: its records have no key to write them back by");
}

// A view opens by reading one page (one that never ends still opens) and is read by offset
// near its start; the first far move stores it, and the records keep their numbers.
TEST_P(DBEngineTest, AViewOpensByAPageAndIsStoredAtItsFirstFarMove) {
  Db->Exec(Db->Pick("CREATE TABLE n (i INTEGER PRIMARY KEY);"
                    "INSERT INTO n WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3000) SELECT x FROM c",
                    "CREATE TABLE n (i int PRIMARY KEY); INSERT INTO n SELECT generate_series(1, 3000)") +
           std::string(";CREATE VIEW v AS SELECT i, i * 2 AS twice FROM n ORDER BY i DESC"));
  struct TCase {
    const char* Name;
    std::function<void(DBEngine::TCustomSQLDataSet&)> GoFar;
    int Number;  // where it lands
  };
  const TCase cases[] = {
      {"Last", [](DBEngine::TCustomSQLDataSet& v) { v.Last(); }, 3000},
      {"a long move", [](DBEngine::TCustomSQLDataSet& v) { v.MoveBy(2489); }, 2500},
      {"steps past the first pages", [](DBEngine::TCustomSQLDataSet& v) { for (int k = 0; k < 1189; ++k) v.Next(); }, 1200},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    DBEngine::TCustomSQLDataSet* view = Db->NewTable(Root, Database, "v");
    view->Open();
    EXPECT_FALSE(view->Stored());
    EXPECT_EQ(view->StatementsRun(), 1);
    EXPECT_EQ(view->MoveBy(10), 10);
    EXPECT_EQ(view->RecNo(), 11);
    c.GoFar(*view);
    EXPECT_TRUE(view->Stored());
    EXPECT_EQ(view->RecNo(), c.Number);
    EXPECT_EQ(view->FieldByName("i")->AsInteger(), 3001 - c.Number);
    EXPECT_EQ(view->MoveBy(-20), -20);
    EXPECT_EQ(view->RecNo(), c.Number - 20);
    EXPECT_EQ(view->FieldByName("twice")->AsInteger(), 2 * (3001 - c.Number + 20));
    view->First();
    EXPECT_EQ(view->RecNo(), 1);
    EXPECT_EQ(view->FieldByName("i")->AsInteger(), 3000);
    view->Refresh();
    view->Last();
    EXPECT_EQ(view->FieldByName("i")->AsInteger(), 1);
    EXPECT_EQ(view->RecNo(), 3000);
    EXPECT_FALSE(view->CanModify());
  }
}
