// The runner and the query objects: connection string, OpenQuery/ExecQuery,
// closed-query errors, fields by name, the snapshot rule, the trace.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "db/Connection.h"
#include "db/Names.h"
#include "db/Query.h"
#include "db/Session.h"
#include "support/TestStore.h"

namespace jc::db {
namespace {

// Characters that end or add a key (';', '=', '{', '}') make the host refused with an error that
// quotes the host.
TEST(ConnectionString, RefusesAHostThatWouldAddConnectionKeys) {
  // The host comes from the INI file; pasted into the string, these would
  // name another store or add keys of their own.
  for (const char* host : {"sqlite:/x;Data Source=sqlite:/other", "PHARM01;Trusted_Connection=yes", "PHARM01}",
                           "{PHARM01", "PHARM01=1"}) {
    SCOPED_TRACE(host);
    try {
      // Expected to throw; reaching the next line means the host was taken.
      BuildConnectionString(host);
      ADD_FAILURE() << "accepted";
    } catch (const DbError& e) {
      EXPECT_NE(std::string(e.what()).find(host), std::string::npos) << e.what();
    }
  }
  // Opening through it fails before any store is opened.
  test::TestStore store;
  TADOConnection c;
  // The throw comes from BuildConnectionString, so ConnectionString is never assigned and Open is
  // never called.
  EXPECT_THROW(c.ConnectionString = BuildConnectionString("sqlite:/nowhere;Data Source=sqlite:" + store.Folder()),
               DbError);
  EXPECT_FALSE(c.Connected());
}

// Opening a folder that exists connects; opening a path beneath it that does not exist throws
// "does not exist" and leaves the connection closed.
TEST(Connection, OpensTheEmbeddedStoreNamedByTheDataSource) {
  test::TestStore store;
  TADOConnection c;
  c.ConnectionString = BuildConnectionString("sqlite:" + store.Folder());
  c.Open();
  EXPECT_TRUE(c.Connected());
  TADOConnection missing;
  missing.ConnectionString = BuildConnectionString("sqlite:" + store.Folder() + "/nothing-here");
  try {
    missing.Open();
    FAIL() << "opened a missing store";
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("does not exist"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(missing.Connected());
}

// Both queries of the session share the test store's one connection, set before each test.
class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s.Ado_Qry.Connection = &store.Connection();
    s.Ado_Exec.Connection = &store.Connection();
  }
  test::TestStore store;
  Session s;
};

// Field names match without regard to case; a NULL reads as "" or 0, and only FieldIsNull tells it
// apart from those.
TEST_F(RunnerTest, FieldsByNameWithoutCaseNullAsEmptyOrZero) {
  store.Insert("TV_BASE..CD_PERSON", {{"CUSCODE", "C1"}, {"SEQ", "12"}, {"PANAME", "홍길동"}, {"TEMPNUM", std::nullopt}});
  ASSERT_TRUE(OpenQuery(s.Ado_Qry, "SELECT CUSCODE, SEQ, PANAME, TEMPNUM FROM TV_BASE..CD_PERSON"));
  EXPECT_EQ(s.Ado_Qry.RecordCount(), 1);
  EXPECT_FALSE(s.Ado_Qry.Eof());
  EXPECT_EQ(s.Ado_Qry.FieldAsString("cuscode"), "C1");
  EXPECT_EQ(s.Ado_Qry.FieldAsString("PaName"), "홍길동");
  EXPECT_EQ(s.Ado_Qry.FieldAsInteger("seq"), 12);
  EXPECT_EQ(s.Ado_Qry.FieldAsString("TEMPNUM"), "");
  EXPECT_EQ(s.Ado_Qry.FieldAsInteger("TEMPNUM"), 0);
  EXPECT_TRUE(s.Ado_Qry.FieldIsNull("TEMPNUM"));
  try {
    // An unknown field throws, and the message starts with the query's own name.
    s.Ado_Qry.FieldAsString("NOPE");
    FAIL();
  } catch (const DbError& e) {
    EXPECT_STREQ(e.what(), "Ado_Qry: Field 'NOPE' not found");
  }
  // Moving past the only row sets Eof.
  s.Ado_Qry.Next();
  EXPECT_TRUE(s.Ado_Qry.Eof());
}

// An empty result is still open: Eof at once, count 0, and a known field reads "" instead of
// throwing as on a closed query.
TEST_F(RunnerTest, EmptyResultHasCountZeroAndEndFlagAtOnce) {
  ASSERT_TRUE(OpenQuery(s.Ado_Qry, "SELECT CUSCODE FROM TV_BASE..CD_PERSON"));
  EXPECT_TRUE(s.Ado_Qry.Active());
  EXPECT_TRUE(s.Ado_Qry.Eof());
  EXPECT_EQ(s.Ado_Qry.RecordCount(), 0);
  EXPECT_EQ(s.Ado_Qry.FieldAsString("CUSCODE"), "");
}

TEST_F(RunnerTest, FailedOpenLeavesTheQueryClosedAndTheNextOpenWorks) {
  ASSERT_TRUE(OpenQuery(s.Ado_Qry, "SELECT COUNT(*) AS CNT FROM TV_BASE..CD_PERSON"));
  // The table does not exist, so the open fails and returns false instead of throwing.
  EXPECT_FALSE(OpenQuery(s.Ado_Qry, "SELECT COUNT(*) AS CNT FROM TV_BASE..JUMIN_CHECK "));
  // The failed open closes the query, dropping the previous result, while LastError keeps the
  // engine's text.
  EXPECT_FALSE(s.Ado_Qry.Active());
  EXPECT_TRUE(s.Ado_Qry.Eof());
  EXPECT_EQ(s.Ado_Qry.LastError(), "Invalid object name 'TV_BASE..JUMIN_CHECK'.");
  try {
    s.Ado_Qry.FieldAsInteger("CNT");
    FAIL();
  } catch (const DbError& e) {
    EXPECT_STREQ(e.what(), "Ado_Qry: Field 'CNT' not found");
  }
  // RecordCount on a closed query throws rather than returning 0.
  try {
    (void)s.Ado_Qry.RecordCount();
    FAIL();
  } catch (const DbError& e) {
    EXPECT_STREQ(e.what(), "Ado_Qry: Cannot perform this operation on a closed dataset");
  }
  // A later successful open works again and clears LastError.
  ASSERT_TRUE(OpenQuery(s.Ado_Qry, "SELECT COUNT(*) AS CNT FROM TV_BASE..CD_PERSON"));
  EXPECT_EQ(s.Ado_Qry.FieldAsInteger("CNT"), 0);
  EXPECT_EQ(s.Ado_Qry.LastError(), "");
}

// A query that was never opened behaves like a closed one: Eof is true, and both the count and a
// field throw, named with "KeyQuery".
TEST_F(RunnerTest, NeverOpenedQueryReadsAsClosed) {
  TADOQuery q("KeyQuery");
  EXPECT_TRUE(q.Eof());
  EXPECT_THROW((void)q.RecordCount(), DbError);
  try {
    q.FieldAsString("Encrypt");
    FAIL();
  } catch (const DbError& e) {
    EXPECT_STREQ(e.what(), "KeyQuery: Field 'Encrypt' not found");
  }
}

// With no connection, both calls return false instead of throwing, and LastError is set.
TEST_F(RunnerTest, QueryWithoutConnectionFailsSilently) {
  TADOQuery q("Ado_Exec");
  EXPECT_FALSE(ExecQuery(q, "DROP TABLE TV_BASE..AAA "));
  EXPECT_FALSE(OpenQuery(q, "SELECT 1 AS A"));
  EXPECT_TRUE(q.Eof());
  EXPECT_NE(q.LastError(), "");
}

TEST_F(RunnerTest, ExecQueryReportsSuccessAndFailure) {
  // The table is not there yet, so the drop fails with the engine's message.
  EXPECT_FALSE(ExecQuery(s.Ado_Exec, std::string(names::sql::DropAAA)));
  EXPECT_NE(s.Ado_Exec.LastError().find("Cannot drop the table 'TV_BASE..AAA'"), std::string::npos)
      << s.Ado_Exec.LastError();
  EXPECT_TRUE(ExecQuery(s.Ado_Exec, std::string(names::sql::CreateAAA)));
  // QuotedStr doubles the embedded quotes, so both values are stored with their single quotes
  // intact.
  EXPECT_TRUE(ExecQuery(s.Ado_Exec, "INSERT INTO TV_BASE..AAA(CUSCODE, PANAME) VALUES( " + QuotedStr("C'1") + "," +
                                        QuotedStr("O'Neil") + ")"));
  EXPECT_EQ(store.Texts("SELECT CUSCODE, PANAME FROM TV_BASE..AAA"),
            (std::vector<std::vector<std::string>>{{"C'1", "O'Neil"}}));
  // The rows a statement changed: counted for DML (none is 0), not for DDL
  // nor after a failure. The same prepared form reports its own run's count.
  struct Case {
    std::string sql;
    // -1 means no count: a DDL statement or a failed one.
    long long changed;
  };
  // Traced: the insert adds C2 (1); the update hits C'1 and C2 (2); no match (0); C2 alone (1);
  // CREATE (-1); deleting C2 (1); the 21-character insert is the failing case (-1).
  for (const Case& c : {Case{"INSERT INTO TV_BASE..AAA(CUSCODE) VALUES('C2')", 1},
                        Case{"UPDATE TV_BASE..AAA SET PANAME = 'x'", 2},
                        Case{"UPDATE TV_BASE..AAA SET PANAME = 'y' WHERE CUSCODE = 'none'", 0},
                        Case{"UPDATE TV_BASE..AAA SET PANAME = 'y' WHERE CUSCODE = 'C2'", 1},
                        Case{"CREATE TABLE TV_BASE..BBB(A NVARCHAR(1) NULL)", -1},
                        Case{"DELETE FROM TV_BASE..AAA WHERE CUSCODE = 'C2'", 1},
                        Case{"INSERT INTO TV_BASE..AAA(CUSCODE) VALUES('" + std::string(21, 'x') + "')", -1}}) {
    // The result is ignored; RowsAffected alone shows each run's outcome.
    ExecQuery(s.Ado_Exec, c.sql);
    EXPECT_EQ(s.Ado_Exec.RowsAffected(), c.changed) << c.sql;
  }
  // A statement that returns rows is refused by OpenQuery's counterpart the
  // other way round: OpenQuery of a statement without rows fails.
  EXPECT_FALSE(OpenQuery(s.Ado_Qry, "DELETE FROM TV_BASE..AAA"));
  // One row is left, so the DELETE that OpenQuery refused did not change the table.
  EXPECT_EQ(store.Scalar("SELECT COUNT(*) FROM TV_BASE..AAA"), 1);
}

// Rows read from Ado_Qry do not change while the same loop updates them
// through Ado_Exec.
TEST_F(RunnerTest, SnapshotRowsDoNotChangeUnderUpdates) {
  for (int i = 0; i < 5; ++i)
    store.Insert("TV_BASE..CD_PERSON", {{"CUSCODE", "C" + std::to_string(i)}, {"SEQ", "1"}, {"CUSACT", "0"}});
  // All five rows match when the query is opened, so the snapshot holds five.
  ASSERT_TRUE(OpenQuery(s.Ado_Qry, "SELECT CUSCODE, CUSACT FROM TV_BASE..CD_PERSON WHERE CUSACT <> '1'"));
  int read = 0;
  while (!s.Ado_Qry.Eof()) {
    EXPECT_EQ(s.Ado_Qry.FieldAsString("CUSACT"), "0");
    // Mark every row, including the ones not read yet.
    ASSERT_TRUE(ExecQuery(s.Ado_Exec, "UPDATE TV_BASE..CD_PERSON SET CUSACT = '1'"));
    ASSERT_TRUE(ExecQuery(s.Ado_Exec, "DELETE FROM TV_BASE..CD_PERSON WHERE CUSCODE = " +
                                          QuotedStr(s.Ado_Qry.FieldAsString("CUSCODE"))));
    ++read;
    s.Ado_Qry.Next();
  }
  // All five rows were read even though each pass deleted one, and RecordCount keeps the
  // snapshot's size.
  EXPECT_EQ(read, 5);
  EXPECT_EQ(s.Ado_Qry.RecordCount(), 5);
  EXPECT_EQ(store.Scalar("SELECT COUNT(*) FROM TV_BASE..CD_PERSON"), 0);
}

// Text that is not a number throws instead of being read as part of a number or as zero.
TEST_F(RunnerTest, IntegerFieldOfNonNumericTextIsAnError) {
  store.Insert("TV_BASE..CD_PERSON", {{"SEQ", "1a"}});
  ASSERT_TRUE(OpenQuery(s.Ado_Qry, "SELECT SEQ FROM TV_BASE..CD_PERSON"));
  EXPECT_THROW(s.Ado_Qry.FieldAsInteger("SEQ"), DbError);
}

// A transaction on the store through the query helpers: its statements are
// seen by another connection only after the commit, and not at all after
// the rollback; the connection commits statements on its own again after
// either end; the trace marks where the transaction began and ended.
TEST(Transaction, CommitKeepsAndRollbackUndoesEveryStatementOfIt) {
  const std::string update = "UPDATE TV_BASE..CD_PERSON SET PANAME = '김민수' WHERE CUSCODE = 'C1'";
  const std::string insert = "INSERT INTO TV_BASE..CD_PERSON (CUSCODE, SEQ, PANAME) VALUES ('C2', '1', '이영희')";
  const std::string after = "INSERT INTO TV_BASE..CD_PERSON (CUSCODE, SEQ, PANAME) VALUES ('C9', '1', '정하늘')";
  using Rows = std::vector<std::vector<std::string>>;
  const Rows before = {{"C1", "홍길동"}};
  // Each case ends the same transaction in its own way and gives the rows another connection
  // should then see.
  struct Case {
    bool (*end)(TADOQuery&);
    std::string endText;
    Rows rows;  // what another connection reads after the end
  } cases[] = {
      {CommitTransaction, "COMMIT TRANSACTION", {{"C1", "김민수"}, {"C2", "이영희"}}},
      {RollbackTransaction, "ROLLBACK TRANSACTION", before},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.endText);
    // A fresh store for each case, so the commit case's rows do not reach the rollback case.
    test::TestStore store;
    store.Insert("TV_BASE..CD_PERSON", {{"CUSCODE", "C1"}, {"SEQ", "1"}, {"PANAME", "홍길동"}});
    const std::string path = store.Folder() + "/trace.sql";
    ::setenv("JUMINCHECK_SQL_TRACE", path.c_str(), 1);
    // The variable is cleared right after Open, yet every later statement is still traced, so the
    // trace path is taken when the connection opens.
    TADOConnection connection;
    connection.ConnectionString = store.ConnectionString();
    connection.Open();
    ::unsetenv("JUMINCHECK_SQL_TRACE");
    Session s;
    s.Ado_Exec.Connection = &connection;
    const std::string read = "SELECT CUSCODE, PANAME FROM TV_BASE..CD_PERSON ORDER BY CUSCODE";

    ASSERT_TRUE(BeginTransaction(s.Ado_Exec)) << s.Ado_Exec.LastError();
    // BeginTransaction runs through the query, so its SQL is the statement text.
    EXPECT_EQ(s.Ado_Exec.SQL, "BEGIN TRANSACTION");
    ASSERT_TRUE(ExecQuery(s.Ado_Exec, update)) << s.Ado_Exec.LastError();
    ASSERT_TRUE(ExecQuery(s.Ado_Exec, insert)) << s.Ado_Exec.LastError();
    // The store's own reads go through another connection, which does not see the uncommitted
    // changes yet.
    EXPECT_EQ(store.Texts(read), before);
    ASSERT_TRUE(c.end(s.Ado_Exec)) << s.Ado_Exec.LastError();
    EXPECT_EQ(s.Ado_Exec.SQL, c.endText);
    EXPECT_EQ(store.Texts(read), c.rows);
    // After either end, a single statement commits on its own and is seen at once.
    ASSERT_TRUE(ExecQuery(s.Ado_Exec, after)) << s.Ado_Exec.LastError();
    Rows rows = c.rows;
    rows.push_back({"C9", "정하늘"});
    EXPECT_EQ(store.Texts(read), rows);

    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // Each statement is logged in order, with a tab and its outcome, the transaction markers among
    // them.
    EXPECT_EQ(text.str(), "BEGIN TRANSACTION\tOK\n" + update + "\tOK\n" + insert + "\tOK\n" + c.endText + "\tOK\n" + after +
                              "\tOK\n");
  }
}

// Out of place, a transaction step fails as a statement does: false with
// the engine's text, never a silent true.
TEST_F(RunnerTest, TransactionStepsOutOfPlaceFailWithTheEnginesText) {
  struct Case {
    const char* what;
    bool (*step)(TADOQuery&);
  } cases[] = {
      {"commit without a transaction", CommitTransaction},
      {"rollback without a transaction", RollbackTransaction},
  };
  for (const auto& c : cases) {
    // With no open transaction, commit and rollback return false and leave the engine's text in
    // LastError.
    EXPECT_FALSE(c.step(s.Ado_Exec)) << c.what;
    EXPECT_NE(s.Ado_Exec.LastError(), "") << c.what;
  }
  ASSERT_TRUE(BeginTransaction(s.Ado_Exec));
  // A second BEGIN inside an open transaction fails; the rollback that follows still ends the
  // outer one and clears LastError.
  EXPECT_FALSE(BeginTransaction(s.Ado_Exec)) << "a transaction inside a transaction";
  EXPECT_NE(s.Ado_Exec.LastError(), "");
  EXPECT_TRUE(RollbackTransaction(s.Ado_Exec)) << s.Ado_Exec.LastError();
  EXPECT_EQ(s.Ado_Exec.LastError(), "");

  // A query without a connection fails the begin with a "Missing Connection" message.
  TADOQuery detached("Ado_Exec");
  EXPECT_FALSE(BeginTransaction(detached));
  EXPECT_NE(detached.LastError().find("Missing Connection"), std::string::npos) << detached.LastError();
}

TEST(Trace, AppendsEveryStatementAsSentWithItsOutcome) {
  const std::string path = (std::filesystem::temp_directory_path() / "jc-trace-test.log").string();
  // Leftovers from an earlier run are removed first, because the trace appends to the file.
  std::filesystem::remove(path);
  test::TestStore store;
  ::setenv("JUMINCHECK_SQL_TRACE", path.c_str(), 1);
  TADOConnection c;
  c.ConnectionString = store.ConnectionString();
  c.Open();
  ::unsetenv("JUMINCHECK_SQL_TRACE");
  Session s;
  s.Ado_Qry.Connection = &c;
  s.Ado_Exec.Connection = &c;
  // The text is logged as sent, with its trailing spaces kept.
  OpenQuery(s.Ado_Qry, "SELECT COUNT(*) AS CNT FROM TV_BASE..CD_PERSON  ");
  // A failed statement is still logged, marked FAILED.
  ExecQuery(s.Ado_Exec, "DROP TABLE TV_BASE..JUMIN_CHECK ");
  // The doubled quote appears in the log as written.
  ExecQuery(s.Ado_Exec, "UPDATE TV_BASE..CD_PERSON SET PANAME = '홍''길동'");
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "SELECT COUNT(*) AS CNT FROM TV_BASE..CD_PERSON  \tOK\n"
            "DROP TABLE TV_BASE..JUMIN_CHECK \tFAILED\n"
            "UPDATE TV_BASE..CD_PERSON SET PANAME = '홍''길동'\tOK\n");
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace jc::db
