// PostgreSQL datasets against a real server: field classes from types and domains, the
// Windows-1252 connection, quoted names, parameters, and the faults a server brings: a
// refused connection, a wrong password, a cancelled statement, the server going away.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DB.h"
#include "Engines.h"
#include "PgDB.h"
#include "PgDBNative.h"
#include "../Environment.h"

using namespace DB;
using Engines::MessageOf;
using PgDB::TPgDatabase;
using PgDB::TPgQuery;
using PgDB::TPgTable;

namespace {

// Root owns the components that the helpers make. It is declared after Db, so it is destroyed
// before it: the datasets and their connection are gone by the time the test's database is.
class PgDBTest : public testing::Test {
protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so no test meets the
    // null Db and Database left behind here.
    if (std::string why = Engines::PostgreSQLUnavailable(); !why.empty()) GTEST_SKIP() << why;
    Db = std::make_unique<Engines::TTestDatabase>(Engines::PostgreSQL);
    // NewDatabase returns a plain TComponent. The cast holds because Db was made with the
    // PostgreSQL kind one line above; another kind would need another class here.
    Database = static_cast<TPgDatabase*>(Db->NewDatabase(Root));
  }
  // The table comes back closed, so a test can change settings, or expect a failure, around its
  // own call of Open. Root frees it.
  TPgTable* NewTable(const std::string& Name) {
    auto* t = new TPgTable(&Root);
    t->SetDatabase(Database);
    t->SetTableName(Name);
    return t;
  }
  TPgQuery* NewQuery(const std::string& SQL) {
    auto* q = new TPgQuery(&Root);
    q->SetDatabase(Database);
    q->SetSQL(SQL);
    return q;
  }
  // Waits until the session of Database is waiting for a lock, or for the given time.
  bool WaitUntilWaiting(int Pid) {
    // 200 tries with 20 ms between them give the session at least four seconds to reach the lock.
    // The question goes through Db, another connection, because the one being watched is blocked
    // in its own statement.
    for (int i = 0; i < 200; ++i) {
      if (Db->Query("SELECT count(*) FROM pg_stat_activity WHERE pid = " + std::to_string(Pid) +
                    " AND wait_event_type = 'Lock'") == "1")
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::unique_ptr<Engines::TTestDatabase> Db;
  Classes::TComponent Root{nullptr};
  TPgDatabase* Database = nullptr;
};

}  // namespace

// Finding parameters needs no server, so this is a plain TEST and runs even where the others are
// skipped. It needs a suite name of its own, since googletest does not let TEST and TEST_F share
// one.
TEST(PgDBParamsTest, ParametersAreFoundWhereTheServerWouldReadThem) {
  struct TCase {
    const char* SQL;
    std::vector<std::string> Names;
  };
  // Named parameters come back once each, in order of first use and with their case kept, while
  // $2, $1, $2 gives 1 before 2. Literals, quoted names and dollar quotes hide what looks like a
  // parameter. PostgreSQL nests block comments, so :d is still inside the outer one after the
  // first closing mark and only :e counts. In a$1 the dollar belongs to the name, and x::int is a
  // cast.
  const TCase cases[] = {
      {"SELECT :a, :B, :a, :b_2", {"a", "B", "b_2"}},
      {"SELECT $2, $1, $2", {"1", "2"}},
      {"SELECT ':a', \":b\", E'\\' :c', $$ :d $$, $q$ :e $q$", {}},
      {"SELECT x::int, -- :a\n /* :b /* :c */ :d */ :e", {"e"}},
      {"SELECT a$1, :x", {"x"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.SQL);
    EXPECT_EQ(PgDB::ParamNamesOf(c.SQL), c.Names);
  }
}

TEST_F(PgDBTest, FieldClassesComeFromTypesAndDomains) {
  // The domains memo and graphic are used without being created, so the fresh database must
  // already have them. Columns n and q go one step further, a domain over a domain, and must still
  // end at the memo and graphic field classes.
  Db->Exec("CREATE DOMAIN notes AS memo; CREATE DOMAIN email AS varchar(40); CREATE DOMAIN picture AS graphic;"
           "CREATE TABLE kinds (id int GENERATED ALWAYS AS IDENTITY PRIMARY KEY, a smallint, b bigint, c text, "
           "d varchar(30), e char(5), f numeric(10,2), g real, h boolean, i date, j timestamp, k timestamptz, "
           "l bytea, m memo, n notes, o email, p graphic, q picture, r uuid, s int GENERATED ALWAYS AS (a * 2) STORED)");
  TPgTable* table = NewTable("kinds");
  table->Open();
  struct TCase {
    const char* Column;
    const char* ClassName;
    int Size;
    bool ReadOnly;
  };
  // Size is the declared length for varchar and char, also through a domain (email gives 40), and
  // 0 for the rest, numeric(10,2) included. Only id, an identity GENERATED ALWAYS, and s, a
  // computed column, are read-only, because the server refuses values for them.
  const TCase cases[] = {
      {"id", "TIntegerField", 0, true},   {"a", "TIntegerField", 0, false},  {"b", "TLargeintField", 0, false},
      {"c", "TStringField", 0, false},    {"d", "TStringField", 30, false},  {"e", "TStringField", 5, false},
      {"f", "TFloatField", 0, false},     {"g", "TFloatField", 0, false},    {"h", "TBooleanField", 0, false},
      {"i", "TDateTimeField", 0, false},  {"j", "TDateTimeField", 0, false}, {"k", "TDateTimeField", 0, false},
      {"l", "TBlobField", 0, false},      {"m", "TMemoField", 0, false},     {"n", "TMemoField", 0, false},
      {"o", "TStringField", 40, false},   {"p", "TGraphicField", 0, false},  {"q", "TGraphicField", 0, false},
      {"r", "TStringField", 0, false},    {"s", "TIntegerField", 0, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Column);
    TField* field = table->FieldByName(c.Column);
    EXPECT_EQ(field->ClassName(), c.ClassName);
    EXPECT_EQ(field->Size(), c.Size);
    // FieldNo counts from 1 and FieldDefs from 0, hence the minus one.
    EXPECT_EQ(table->FieldDefs()[field->FieldNo() - 1].ReadOnly, c.ReadOnly);
  }

  // A query finds the domains through the columns' table; an expression has only its base type.
  TPgQuery* query = NewQuery("SELECT m, p, m || '' AS joined FROM kinds");
  query->Open();
  EXPECT_EQ(query->FieldByName("m")->ClassName(), "TMemoField");
  EXPECT_EQ(query->FieldByName("p")->ClassName(), "TGraphicField");
  EXPECT_EQ(query->FieldByName("joined")->ClassName(), "TStringField");
  // Opened again after the column's type changed, the query sees the new type.
  query->Close();
  // ALTER TABLE needs an exclusive lock on kinds, and table is still open on it. The statement
  // would wait here if an open dataset kept a transaction on the table.
  Db->Exec("ALTER TABLE kinds ALTER COLUMN m TYPE text");
  query->Open();
  EXPECT_EQ(query->FieldByName("m")->ClassName(), "TStringField");
}

TEST_F(PgDBTest, ValuesReadAndWrittenAsTheServerHoldsThem) {
  Db->Exec("CREATE TABLE v (id int PRIMARY KEY, notes memo, photo graphic, amount numeric(10,2), big numeric, "
           "moment timestamptz, day date);"
           "INSERT INTO v VALUES (1, NULL, NULL, 12.5, 12345678901234567890.123, '2024-03-05 14:30:00', 'infinity')");
  TPgTable* table = NewTable("v");
  table->Open();
  // 12.5 has an exact binary form, so comparing doubles for equality is enough here.
  EXPECT_EQ(table->FieldByName("amount")->AsFloat(), 12.5);
  EXPECT_TRUE(table->FieldByName("big")->IsRawValue());  // more digits than a double keeps
  EXPECT_EQ(table->FieldByName("big")->AsString(), "12345678901234567890.123");
  EXPECT_EQ(table->FieldByName("moment")->AsString(), "2024-03-05 14:30:00");  // in the session's zone
  // No calendar date stands for infinity, so the field hands out the server's own text and marks
  // it as raw, as it does for the long number above.
  EXPECT_TRUE(table->FieldByName("day")->IsRawValue());
  EXPECT_EQ(table->FieldByName("day")->AsString(), "infinity");

  // The length is given because the third byte is a zero, where a plain C string would end. The
  // eight bytes also hold a backslash, an x and a quote, which would come back changed if the
  // value were escaped wrongly on its way into SQL.
  std::string picture("BM\0\x01\xFF\\x'", 8);
  table->Edit();
  table->FieldByName("notes")->SetAsString("Line one\r\nLine 'two' \x80");
  table->FieldByName("photo")->SetAsString(picture);
  table->FieldByName("amount")->SetAsFloat(0.1);
  table->Post();
  // Byte 80 is the euro sign in Windows-1252 and arrives as the three UTF-8 bytes E2 82 AC. The
  // column's scale turns 0.1 into 0.10. The number in big was not edited and must keep every
  // digit, which it would lose if Post sent it back as a double.
  EXPECT_EQ(Db->Query("SELECT notes, encode(photo, 'hex'), amount, big, moment = '2024-03-05 14:30:00' FROM v"),
            "Line one\r\nLine 'two' \xE2\x82\xAC|424d0001ff5c7827|0.10|12345678901234567890.123|t");
  // After Refresh the same bytes must also come back through reading, so both directions are
  // covered.
  table->Refresh();
  EXPECT_EQ(table->FieldByName("photo")->AsString(), picture);
  EXPECT_EQ(table->FieldByName("notes")->AsString(), "Line one\r\nLine 'two' \x80");
}

TEST_F(PgDBTest, TheConnectionSpeaksWindows1252AndSaysSoAgainAfterAValueItCannotSend) {
  // The words are stored as UTF-8. The accented letters of rows 1 and 3 exist in Windows-1252, but
  // the character of row 2 does not, so the server cannot convert it for this connection.
  Db->Exec("CREATE TABLE words (id int PRIMARY KEY, word text);"
           "INSERT INTO words VALUES (1, 'caf\xC3\xA9'), (2, '\xE6\x97\xA5'), (3, 'na\xC3\xAFve')");
  TPgTable* words = NewTable("words");
  words->Open();
  TPgQuery* encoding = NewQuery("SELECT current_setting('client_encoding') AS e");
  encoding->Open();
  EXPECT_EQ(encoding->FieldByName("e")->AsString(), "WIN1252");
  std::string seen;
  // Row 2 must arrive as its unconverted UTF-8 bytes, marked raw. Row 3 comes after it on purpose:
  // its letter must be the single byte EF again, which shows that the value before it did not
  // change how later ones are read.
  for (; !words->Eof(); words->Next())
    seen += words->FieldByName("word")->AsString() + (words->FieldByName("word")->IsRawValue() ? "(raw) " : " ");
  EXPECT_EQ(seen, "caf\xE9 \xE6\x97\xA5(raw) na\xEFve ");
  // The setting is asked for a second time, now that the row which could not be converted has been
  // read on the same connection.
  encoding->Refresh();
  EXPECT_EQ(encoding->FieldByName("e")->AsString(), "WIN1252");
}

TEST_F(PgDBTest, NamesAreQuotedAndATableNameIsOnlyAName) {
  // One column is named with a keyword and the other holds a space and quotes, so a statement that
  // leaves either name unquoted, or does not double the inner quotes, fails on the server.
  Db->Exec("CREATE SCHEMA sales; CREATE TABLE sales.\"Order Lines\" (\"from\" int PRIMARY KEY, \"Text \"\"x\"\"\" text);"
           "INSERT INTO sales.\"Order Lines\" VALUES (1, 'one'); CREATE TABLE people (id int PRIMARY KEY)");
  TPgTable* lines = NewTable("sales.\"Order Lines\"");
  lines->Open();
  lines->Edit();
  // The field goes by the column's real name, with single inner quotes; the doubling belongs to
  // SQL only.
  lines->FieldByName("Text \"x\"")->SetAsString("changed");
  lines->Post();
  EXPECT_EQ(Db->Query("SELECT \"Text \"\"x\"\"\" FROM sales.\"Order Lines\""), "changed");
  // Pasted into a SELECT as they are, these would drop a table, open an empty result and call a
  // function. Taken as names they match no table, so each Open has to fail and leave the dataset
  // closed.
  for (const char* name : {"people; DROP TABLE people", "people WHERE false", "pg_sleep(1)"}) {
    SCOPED_TRACE(name);
    TPgTable* bad = NewTable(name);
    EXPECT_NE(MessageOf([&] { bad->Open(); }), "(no error)");
    EXPECT_FALSE(bad->Active());
  }
  EXPECT_EQ(Db->Query("SELECT count(*) FROM pg_class WHERE relname = 'people'"), "1");
}

TEST_F(PgDBTest, ConnectionFaultsGiveClearErrorsAndNoPassword) {
  // The process id keeps test runs going on at the same time from sharing, or removing, each
  // other's file.
  std::string passfile = testing::TempDir() + "verr_passfile_" + std::to_string(getpid());
  // The stream is a temporary, closed at the end of this statement, so the whole line is in the
  // file before libpq reads it.
  std::ofstream(passfile) << "*:*:*:verr_password:right\n";
  // libpq ignores a password file that group or others may access, and the case that relies on it
  // would then fail for want of a password.
  std::filesystem::permissions(passfile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  struct TCase {
    const char* Name;
    std::function<void(TPgDatabase&)> Prepare;
    const char* Password;  // through the environment, as libpq reads it; null: none
    std::string Expected;  // a part of the message; empty: it connects
  };
  // Each case changes one setting of a database that otherwise connects. The last one matters
  // because libpq can expand a database name that looks like a connection string; here the text
  // has to reach the server as a name and be reported as unknown.
  const TCase cases[] = {
      {"no server on the port", [](TPgDatabase& d) { d.SetHost("127.0.0.1"), d.SetPort(1); }, nullptr,
       "Connection refused"},
      {"the server turns the user away", [](TPgDatabase& d) { d.SetUserName("verr_refused"); }, nullptr,
       "pg_hba.conf rejects connection"},
      {"a wrong password", [](TPgDatabase& d) { d.SetUserName("verr_password"); }, "wrong",
       "password authentication failed for user \"verr_password\""},
      {"no password", [](TPgDatabase& d) { d.SetUserName("verr_password"); }, nullptr, "no password supplied"},
      {"the password file's password", [](TPgDatabase& d) { d.SetUserName("verr_password"); }, "", ""},
      {"an unknown database", [](TPgDatabase& d) { d.SetDatabaseName("nope"); }, nullptr,
       "database \"nope\" does not exist"},
      {"a database name that is a connection string", [](TPgDatabase& d) { d.SetDatabaseName("host=elsewhere dbname=x"); },
       nullptr, "database \"host=elsewhere dbname=x\" does not exist"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A root for each case ends its connection with it, so no case can reuse a session opened by
    // the one before.
    Classes::TComponent root(nullptr);
    auto* database = static_cast<TPgDatabase*>(Db->NewDatabase(root));
    c.Prepare(*database);
    auto* table = new TPgTable(&root);
    table->SetDatabase(database);
    table->SetTableName("pg_class");
    // An empty Password selects the password file. The other cases point to a path that does not
    // exist, so that a file belonging to whoever runs the tests cannot supply a password. Both
    // variables are set before Open because libpq reads them while connecting.
    TEnvironment passfileEnv("PGPASSFILE", c.Password && !*c.Password ? passfile : "/nonexistent");
    std::unique_ptr<TEnvironment> password;
    if (c.Password && *c.Password) password = std::make_unique<TEnvironment>("PGPASSWORD", c.Password);
    std::string message = MessageOf([&] { table->Open(); });
    if (c.Expected.empty()) {
      EXPECT_EQ(message, "(no error)");
      EXPECT_TRUE(table->Active());
      continue;
    }
    EXPECT_NE(message.find("Cannot connect to"), std::string::npos) << message;
    EXPECT_NE(message.find(c.Expected), std::string::npos) << message;
    // The word is the password of the third case, so finding it in a message would mean that the
    // password was shown.
    EXPECT_EQ(message.find("wrong"), std::string::npos);
    EXPECT_FALSE(table->Active());
    EXPECT_FALSE(database->Connected());
  }
  std::filesystem::remove(passfile);
}

TEST_F(PgDBTest, AStatementCancelledByTheServerFailsAloneAndTheRestStaysOpen) {
  Db->Exec("CREATE TABLE t (id int PRIMARY KEY); INSERT INTO t SELECT generate_series(1, 10)");
  TPgTable* table = NewTable("t");
  table->Open();
  struct TCase {
    const char* Name;
    std::function<void()> Meanwhile;  // from another session, while the query runs
    const char* Expected;
  };
  const TCase cases[] = {
      {"a statement timeout", [] {}, "canceling statement due to statement timeout"},
      {"a cancel from another session",
       [&] {
         // The process id is asked for in the second thread, while the main thread is in Open. The
         // number names the server process to watch and to cancel.
         int pid = PQbackendPID(PgDB::NativeHandle(*Database));
         for (int i = 0; i < 200; ++i) {
           // The cancel is held back until pg_sleep is running. Sent to an idle session it would
           // do nothing, and the query would then sleep its five seconds and succeed.
           if (Db->Query("SELECT count(*) FROM pg_stat_activity WHERE pid = " + std::to_string(pid) +
                         " AND wait_event = 'PgSleep'") == "1")
             break;
           std::this_thread::sleep_for(std::chrono::milliseconds(20));
         }
         Db->Query("SELECT pg_cancel_backend(" + std::to_string(pid) + ")");
       },
       "canceling statement due to user request"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // SET lasts for the whole session, so the second case must clear the timeout; otherwise the
    // 100 ms would run out first and give the wrong message.
    Database->ExecSQL(std::string(c.Name) == "a statement timeout" ? "SET statement_timeout = 100" : "RESET statement_timeout");
    TPgQuery* slow = NewQuery("SELECT pg_sleep(5) AS s");
    // The thread starts before Open because Open does not return until the statement ends.
    std::thread other(c.Meanwhile);
    std::string message = MessageOf([&] { slow->Open(); });
    other.join();
    EXPECT_NE(message.find(c.Expected), std::string::npos) << message;
    EXPECT_FALSE(slow->Active());
    // The table was opened before the loop on the same connection. Only the cancelled query may
    // fail; the table and the session go on.
    EXPECT_TRUE(table->Active());
    EXPECT_TRUE(Database->Connected());
    table->Last();
    EXPECT_EQ(table->FieldByName("id")->AsInteger(), 10);
  }
}

TEST_F(PgDBTest, TheServerEndingTheSessionIsMetByConnectingAgainAndNoWriteIsSentTwice) {
  Db->Exec("CREATE TABLE t (id int PRIMARY KEY, name text); INSERT INTO t SELECT i, 'n' || i FROM generate_series(1, 10) i");
  TPgTable* table = NewTable("t");
  TPgTable* other = NewTable("t");
  TPgQuery* byPosition = NewQuery("SELECT id FROM t ORDER BY id");
  table->Open();
  other->Open();
  byPosition->Open();
  // The process id is read at each call, since every new connection has a new server process. The
  // order to end it goes through Db, whose own session is untouched.
  auto terminate = [&] { Db->Query("SELECT pg_terminate_backend(" + std::to_string(PQbackendPID(PgDB::NativeHandle(*Database))) + ")"); };

  // Reading: the next record is not in the window, and the session is gone. The read is
  // sent again on a new connection, and the other datasets read on from their records.
  terminate();
  EXPECT_EQ(MessageOf([&] { table->Next(); }), "(no error)");
  EXPECT_EQ(table->FieldByName("id")->AsInteger(), 2);
  EXPECT_TRUE(Database->Connected());
  // This dataset still stood on id 1 when the session ended, so two records on is id 3.
  other->MoveBy(2);
  EXPECT_EQ(other->FieldByName("id")->AsInteger(), 3);
  // A query read by position says that it ran again, and reads on at the next step.
  std::string message = MessageOf([&] { byPosition->Next(); });
  EXPECT_NE(message.find("the query ran again"), std::string::npos) << message;
  EXPECT_TRUE(byPosition->Active());
  // The Next that failed did not move, so this one goes from id 1 to id 2.
  byPosition->Next();
  EXPECT_EQ(byPosition->FieldByName("id")->AsInteger(), 2);

  // Posting: the update waits for another session's lock when the server ends the session.
  // Nothing is written, the record keeps its edit, and posting it again writes it.
  Database->SetLockTimeout(20000);
  // The table stands on id 2, the row locked below. The lock timeout of 20 seconds is well above
  // the four or so that the killer may spend polling, so it is the end of the session that stops
  // the update.
  table->Edit();
  table->FieldByName("name")->SetAsString("half");
  std::unique_ptr<Engines::THeldLock> lock = Db->LockRows("t", "id = 2");
  // The id is fetched before the thread starts, because a libpq connection must not be used by two
  // threads at once and Post will be using it.
  int pid = PQbackendPID(PgDB::NativeHandle(*Database));
  std::thread killer([&] {
    if (WaitUntilWaiting(pid)) Db->Query("SELECT pg_terminate_backend(" + std::to_string(pid) + ")");
  });
  message = MessageOf([&] { table->Post(); });
  killer.join();
  // The lock is let go before the second Post, which would otherwise wait for it again.
  lock.reset();
  EXPECT_NE(message.find("The connection to the server was lost"), std::string::npos) << message;
  EXPECT_EQ(table->State(), dsEdit);
  EXPECT_EQ(table->FieldByName("name")->AsString(), "half");
  EXPECT_EQ(Db->Query("SELECT name FROM t WHERE id = 2"), "n2");
  table->Post();
  EXPECT_EQ(Db->Query("SELECT name FROM t WHERE id = 2"), "half");

  // Committing: the session ends while the commit runs (a deferred trigger sleeps in it), so
  // whether the record was written is not known. Posting it again is refused once, then done.
  Db->Exec("CREATE FUNCTION slow() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN PERFORM pg_sleep(20); RETURN NULL; END $$;"
           "CREATE CONSTRAINT TRIGGER slow AFTER UPDATE ON t DEFERRABLE INITIALLY DEFERRED FOR EACH ROW "
           "WHEN (NEW.name = 'slow') EXECUTE FUNCTION slow()");
  // The trigger fires only for the name slow, and being deferred it runs at COMMIT. The update
  // itself therefore succeeds and the session is held inside the commit.
  table->Edit();
  table->FieldByName("name")->SetAsString("slow");
  // The earlier process was ended and the last Post connected again, so the old id is of no use.
  pid = PQbackendPID(PgDB::NativeHandle(*Database));
  std::thread committer([&] {
    for (int i = 0; i < 200; ++i) {
      // Both conditions are needed: the session must be in COMMIT and already asleep in the
      // trigger. Ended any sooner, it would give the plain lost connection tested above.
      if (Db->Query("SELECT count(*) FROM pg_stat_activity WHERE pid = " + std::to_string(pid) +
                    " AND query = 'COMMIT' AND wait_event = 'PgSleep'") == "1")
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Db->Query("SELECT pg_terminate_backend(" + std::to_string(pid) + ")");
  });
  message = MessageOf([&] { table->Post(); });
  committer.join();
  EXPECT_NE(message.find("whether the change was written is not known"), std::string::npos) << message;
  EXPECT_EQ(table->State(), dsEdit);
  message = MessageOf([&] { table->Post(); });
  EXPECT_NE(message.find("whether it was written is not known"), std::string::npos) << message;
  // Without the trigger the third Post commits at once instead of sleeping for 20 seconds.
  Db->Exec("DROP TRIGGER slow ON t");
  table->Post();
  EXPECT_EQ(Db->Query("SELECT name FROM t WHERE id = 2"), "slow");
}

TEST_F(PgDBTest, ATableWithoutAKeyIsReadInOneOrderEvenWhenTheServerScansItInParallel) {
  Db->Exec("CREATE TABLE loose (n int, pad text); INSERT INTO loose SELECT i, repeat('x', 200) FROM generate_series(1, 20000) i");
  // The planner gets the table's real size from this. VACUUM cannot run inside a transaction
  // block, which several statements sent as one string would form, so it has a call of its own.
  Db->Exec("VACUUM ANALYZE loose");
  // With these costs at zero a parallel plan looks cheapest, and parallel workers return rows in
  // no fixed order. The settings belong to a session, so they go through Database, the one that
  // reads the table.
  Database->ExecSQL("SET parallel_setup_cost = 0; SET parallel_tuple_cost = 0; SET min_parallel_table_scan_size = 0;"
                    "SET max_parallel_workers_per_gather = 4");
  TPgTable* table = NewTable("loose");
  table->Open();
  EXPECT_FALSE(table->CanModify());
  // The rows went in in order of n, so the n-th one read is n, on every page.
  for (int at = 1; !table->Eof(); at += 997) {
    SCOPED_TRACE(at);
    // The steps read rows 1, 998, 1995 and so on up to 19941; the next move runs past row 20000
    // and sets Eof. ASSERT stops at the first wrong row, since those after it would only repeat
    // the failure.
    ASSERT_EQ(table->FieldByName("n")->AsInteger(), at);
    table->MoveBy(997);
  }
  table->Last();
  EXPECT_EQ(table->FieldByName("n")->AsInteger(), 20000);
  // MoveBy returns the distance moved with its sign: from row 20000, going back 19999 ends on row
  // 1.
  EXPECT_EQ(table->MoveBy(-19999), -19999);
  EXPECT_EQ(table->FieldByName("n")->AsInteger(), 1);
}

namespace {

// A primary and its streaming standby, as tests/db/pg-server.sh --standby starts them.
class PgFailoverTest : public testing::Test {
protected:
  void SetUp() override {
    if (std::string why = Engines::PostgreSQLUnavailable(); !why.empty()) GTEST_SKIP() << why;
    if (!std::getenv("VERR_PG_STANDBY_PORT"))
      GTEST_SKIP() << "no standby server (run the test through tests/db/pg-server.sh --standby, as ctest does)";
    Host = std::getenv("VERR_PG_HOST");
    PrimaryPort = std::getenv("VERR_PG_PORT");
    StandbyPort = std::getenv("VERR_PG_STANDBY_PORT");
    // CREATE DATABASE cannot run inside a transaction block, so it is sent alone, and from the
    // postgres database because failover does not exist yet.
    Run(PrimaryPort, "postgres", "CREATE DATABASE failover");
    Run(PrimaryPort, "failover",
        "CREATE TABLE t (id int PRIMARY KEY, name text); INSERT INTO t SELECT i, 'n' || i FROM generate_series(1, 40) i");
    // The standby has replayed it once it shows the rows.
    for (int i = 0; i < 250 && Run(StandbyPort, "failover", "SELECT count(*) FROM t", true) != "40"; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The loop above tolerates errors, as the standby may not have the database yet, and gives up
    // after at least five seconds. Asking once more without MayFail reports the server's message,
    // and ASSERT keeps the test body from running on a standby that is behind.
    ASSERT_EQ(Run(StandbyPort, "failover", "SELECT count(*) FROM t"), "40");
  }
  // A statement of the test's own on one of the servers; its values joined by "|".
  std::string Run(const std::string& Port, const std::string& Database, const std::string& SQL, bool MayFail = false) {
    // libpq reads the two arrays in step up to the null that ends the keys, so both must keep the
    // same order.
    const char* keys[] = {"host", "port", "user", "dbname", nullptr};
    const char* values[] = {Host.c_str(), Port.c_str(), std::getenv("VERR_PG_USER"), Database.c_str(), nullptr};
    PGconn* connection = PQconnectdbParams(keys, values, 0);
    std::string text;
    // If the connection failed, PQexec returns null. libpq treats a null result as a fatal error
    // with no rows, so the lines below need no check of their own and Run returns an empty text.
    PGresult* result = PQexec(connection, SQL.c_str());
    ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && !MayFail) ADD_FAILURE() << SQL << ": " << PQerrorMessage(connection);
    // Only the first column of each row is taken.
    for (int row = 0; row < PQntuples(result); ++row) text += (row ? "|" : "") + std::string(PQgetvalue(result, row, 0));
    PQclear(result);
    // PQfinish is due even when connecting failed, since the object is allocated all the same.
    PQfinish(connection);
    return text;
  }
  TPgDatabase* NewDatabase(const std::string& Hosts, const std::string& Ports, const std::string& Target) {
    auto* database = new TPgDatabase(&Root);
    // Hosts and ports are comma-separated lists matched by position: the first port belongs to the
    // first host.
    database->SetHost(Hosts);
    database->SetPorts(Ports);
    database->SetUserName(std::getenv("VERR_PG_USER"));
    database->SetDatabaseName("failover");
    database->SetTargetSessionAttrs(Target);
    // Two seconds keep the attempts on a server that does not answer short.
    database->SetConnectTimeout(2);
    return database;
  }
  template <class T>
  T* NewDataSet(TPgDatabase* Database) {
    auto* d = new T(&Root);
    d->SetDatabase(Database);
    return d;
  }

  std::string Host, PrimaryPort, StandbyPort;
  Classes::TComponent Root{nullptr};
};

}  // namespace

TEST_F(PgFailoverTest, AStandbyBrowsesAndWhenThePrimaryDiesAndItIsPromotedTheDataSetsReadOnFromTheirRecords) {
  // A host list and the kind of server asked for pick the server; a standby browses only.
  struct TCase {
    const char* Target;
    std::string Hosts, Ports, ConnectedPort;
  };
  // Both servers share a host and differ only by port. In the first three cases the server wanted
  // is second in the list, so taking the first that answers would fail the port check. An empty
  // target accepts the standby although it is read-only.
  const TCase cases[] = {
      {"read-write", Host + "," + Host, StandbyPort + "," + PrimaryPort, PrimaryPort},
      {"standby", Host + "," + Host, PrimaryPort + "," + StandbyPort, StandbyPort},
      {"prefer-standby", Host + "," + Host, PrimaryPort + "," + StandbyPort, StandbyPort},
      {"", Host, StandbyPort, StandbyPort},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Target);
    TPgDatabase* database = NewDatabase(c.Hosts, c.Ports, c.Target);
    auto* table = NewDataSet<TPgTable>(database);
    table->SetTableName("t");
    table->Open();
    EXPECT_NE(database->DescribeSource().find(":" + c.ConnectedPort + "/"), std::string::npos) << database->DescribeSource();
    table->Last();
    EXPECT_EQ(table->FieldByName("id")->AsInteger(), 40);
    bool standby = c.ConnectedPort == StandbyPort;
    EXPECT_EQ(table->CanModify(), !standby);
    if (standby) {
      EXPECT_NE(MessageOf([&] { table->Edit(); }).find("Cannot modify a read-only dataset: the server"), std::string::npos);
      // A standby keeps a held cursor as a primary does: it needs no temporary table.
      auto* sorted = NewDataSet<TPgQuery>(database);
      sorted->SetSQL("SELECT id FROM t ORDER BY id DESC");
      sorted->Open();
      EXPECT_TRUE(sorted->Stored());
      EXPECT_EQ(sorted->FieldByName("id")->AsInteger(), 40);
      sorted->Last();
      EXPECT_EQ(sorted->FieldByName("id")->AsInteger(), 1);
      EXPECT_EQ(sorted->RecNo(), 40);
    }
  }

  // Browsing the primary, with the standby next in the list.
  TPgDatabase* database = NewDatabase(Host + "," + Host, PrimaryPort + "," + StandbyPort, "read-write");
  auto* table = NewDataSet<TPgTable>(database);
  table->SetTableName("t");
  auto* byPosition = NewDataSet<TPgQuery>(database);
  byPosition->SetSQL("SELECT id FROM t ORDER BY id");
  table->Open();
  byPosition->Open();
  // Both datasets go from id 1 to id 5, the record they must still be on after the failover.
  table->MoveBy(4);
  byPosition->MoveBy(4);

  // The primary stops at once. The first call that fails says the connection was lost,
  // and the datasets stay where they were; no server takes changes until one is promoted.
  pid_t primary = std::atoi(std::getenv("VERR_PG_PRIMARY_PID"));
  // SIGQUIT makes PostgreSQL stop at once without closing its sessions in order, much like a
  // crash.
  ASSERT_EQ(kill(primary, SIGQUIT), 0);
  // Signal 0 sends nothing and only tests whether the process still exists. The wait, ten seconds
  // or a little more, makes sure that the next read meets a dead server.
  for (int i = 0; i < 500 && kill(primary, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::string message = MessageOf([&] { table->MoveBy(30); });
  EXPECT_NE(message.find("The connection to the server was lost"), std::string::npos) << message;
  EXPECT_NE(message.find("connecting again"), std::string::npos) << message;
  EXPECT_TRUE(table->Active());
  // The move to id 35 failed, so the record is still 5.
  EXPECT_EQ(table->FieldByName("id")->AsInteger(), 5);
  table->Edit();
  table->FieldByName("name")->SetAsString("pending");
  message = MessageOf([&] { table->Post(); });
  // Neither server in the list will do: the primary is gone, and the standby does not meet
  // read-write yet. The edit has to survive this failure, because the same Post is repeated after
  // the promotion.
  EXPECT_NE(message.find("Cannot connect to"), std::string::npos) << message;
  EXPECT_EQ(table->State(), dsEdit);

  // The standby is promoted: the next operations connect to it, and each dataset goes on
  // from its record; the edit kept is posted there.
  ASSERT_EQ(Run(StandbyPort, "postgres", "SELECT pg_promote(true, 30)"), "t");
  table->Post();
  EXPECT_NE(database->DescribeSource().find(":" + StandbyPort + "/"), std::string::npos) << database->DescribeSource();
  EXPECT_EQ(Run(StandbyPort, "failover", "SELECT name FROM t WHERE id = 5"), "pending");
  table->Next();
  EXPECT_EQ(table->FieldByName("id")->AsInteger(), 6);
  EXPECT_TRUE(table->CanModify());
  // This dataset has not been read since the primary stopped, so it reports the rerun only now. It
  // stays on id 5, and the same move repeated goes to 25.
  message = MessageOf([&] { byPosition->MoveBy(20); });
  EXPECT_NE(message.find("the query ran again"), std::string::npos) << message;
  byPosition->MoveBy(20);
  EXPECT_EQ(byPosition->FieldByName("id")->AsInteger(), 25);
}

TEST_F(PgDBTest, AFaultInAStatementSaysWhereInCharacters) {
  try {
    Database->ExecSQL("SELECT 'Zoe', nme FROM pg_class");
    ADD_FAILURE() << "no error";
  } catch (const DB::ESQLError& e) {
    // Positions count from 1: SELECT and its space take 1 to 7, the literal 8 to 12, the comma and
    // space 13 and 14, so nme starts at 15.
    EXPECT_EQ(e.Position(), 15) << e.Message();
    EXPECT_NE(e.Message().find("column \"nme\" does not exist"), std::string::npos) << e.Message();
  }
}

// A result kept in a held cursor is read by position; declared inside the caller's
// transaction, a rollback takes it away and the next read runs the query again; a lost
// connection runs it again too, and says so. A table without a key is kept the same way.
TEST_F(PgDBTest, AHeldQueryRunsAgainAfterARollbackOrALostConnection) {
  Db->Exec("CREATE TABLE t (id int PRIMARY KEY, name text); INSERT INTO t SELECT i, 'n' || i FROM generate_series(1, 100) i;"
           "CREATE TABLE loose AS SELECT * FROM t");
  TPgQuery* q = NewQuery("SELECT id, name FROM t ORDER BY id DESC");
  q->SetKeyFields("id");
  TPgTable* loose = NewTable("loose");
  loose->Open();
  EXPECT_TRUE(loose->Stored());
  EXPECT_EQ(loose->MoveBy(99), 99);
  EXPECT_EQ(loose->FieldByName("id")->AsInteger(), 100);
  EXPECT_EQ(loose->RecNo(), 100);
  // Opened inside a transaction, the query declares its cursor there. Commit keeps a held cursor
  // and Rollback discards it, and the two halves that follow check one each.
  Database->StartTransaction();
  q->Open();
  Database->Commit();  // the cursor outlives it
  EXPECT_EQ(q->FieldByName("id")->AsInteger(), 100);
  Database->StartTransaction();
  q->Close();
  q->Open();
  // The change comes from another session and is committed there, so the rollback below does not
  // undo it. It tells the results apart: the old cursor would still give n99, a new run gives
  // changed.
  Db->Exec("UPDATE t SET name = 'changed' WHERE id = 99");
  Database->Rollback();
  // After a rollback the rerun raises no error, unlike after a lost connection: this call is not
  // wrapped, so an exception would fail the test.
  q->MoveBy(1);
  EXPECT_EQ(q->FieldByName("id")->AsInteger(), 99);
  EXPECT_EQ(q->FieldByName("name")->AsString(), "changed") << "the query ran again";
  q->Last();
  EXPECT_EQ(q->FieldByName("id")->AsInteger(), 1);
  Db->Query("SELECT pg_terminate_backend(" + std::to_string(PQbackendPID(PgDB::NativeHandle(*Database))) + ")");
  std::string message = MessageOf([&] { q->Prior(); });
  EXPECT_NE(message.find("the query ran again"), std::string::npos) << message;
  // The Prior that failed left the dataset on the last record, id 1, so this one reaches id 2.
  q->Prior();
  EXPECT_EQ(q->FieldByName("id")->AsInteger(), 2);
  // A rollback sent as SQL, which the connection does not see: the cursor is found gone.
  Database->ExecSQL("BEGIN");
  // Refresh runs the query again, which puts its cursor inside the transaction begun by the SQL
  // above.
  q->Refresh();
  Database->ExecSQL("ROLLBACK");
  EXPECT_EQ(MessageOf([&] { q->First(); }), "(no error)");
  EXPECT_EQ(q->FieldByName("id")->AsInteger(), 100);
  // The cursor of loose went with the session ended earlier, but loose has not been read since, so
  // it is told only here, although q has already made the new connection work.
  message = MessageOf([&] { loose->First(); });
  EXPECT_NE(message.find("the query ran again"), std::string::npos) << message;
  loose->First();
  EXPECT_EQ(loose->FieldByName("id")->AsInteger(), 1);
}
