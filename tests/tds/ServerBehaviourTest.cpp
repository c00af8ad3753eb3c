// The write paths against what a real server does that SQLite does not: a
// trigger's own row counts sent before the statement's, no row counts at all
// (the server's 'user options'), a deadlock that rolls the transaction back,
// a lock time-out, a trigger that rolls back, a connection lost after a
// commit, a code page that is not Korean. Whatever the server does, every
// count the tool prints equals the journal rows of its operation and the
// records it changed, and the operation lock is given back.
#include "tds/StandInFixture.h"

namespace jc::test {
namespace {

class ServerBehaviourTest : public StandInTest {
 protected:
  // Restorable dispensing records: `records` records of PS_MAIN in the last
  // tax year, each masked with a value made from the masked number, their
  // customers (five) active with a sound value of the same number.
  void SeedRestorable(int records) {
    ASSERT_NO_FATAL_FAILURE(SeedSchemaAndKey());
    year_ = LastYear();
    for (int c = 1; c <= kCustomers; ++c) {
      const std::string code = Code(c);
      AddPerson(code, "1", Masked(c), "환자" + std::to_string(c), Encrypt(Full(c)));
      seed_->backend().Execute("UPDATE TV_BASE..CD_PERSON SET CUSACT = '1' WHERE CUSCODE = " + Sql(code));
    }
    for (int r = 1; r <= records; ++r) {
      const int c = (r - 1) % kCustomers + 1;
      bad_.emplace_back(Serial(r), Encrypt(Masked(c)));
      seed_->backend().Execute("INSERT INTO TV_PRES..PS_MAIN (PRESERIAL, CUSCODE, INDATE, PANUM, TEMPNUM) VALUES (" +
                               Sql(Serial(r)) + ", " + Sql(Code(c)) + ", '" + std::to_string(year_) + "0615', " +
                               Sql(Masked(c)) + ", " + Sql(bad_.back().second) + ")");
    }
  }

  // Every record back to its wrong value, no journal: the seeded state.
  void Reset() {
    for (const auto& [serial, value] : bad_)
      seed_->backend().Execute("UPDATE TV_PRES..PS_MAIN SET TEMPNUM = " + Sql(value) + " WHERE PRESERIAL = " +
                               Sql(serial));
    for (const char* journal : {"TV_BASE..JUMINCHECK_JOURNAL", "TV_PRES..JUMINCHECK_JOURNAL"}) {
      try {
        seed_->backend().Execute(std::string("DELETE FROM ") + journal);
      } catch (const db::DbError&) {  // not made yet
      }
    }
  }

  // The records whose value gives the full number back (restored).
  int RecordsRestored() {
    int n = 0;
    for (const auto& row : seed_->backend().Query("SELECT PRESERIAL, TEMPNUM FROM TV_PRES..PS_MAIN").rows) {
      const std::string plain = codec_->unit->DecryptJumin(row[1].value_or(""));
      n += plain.size() == 13 && plain.find('*') == std::string::npos;
    }
    return n;
  }

  // Journal rows of operations named `name`, and the operations' ids.
  int JournalRows(const std::string& name) {
    try {
      const auto rs = seed_->backend().Query(
          "SELECT COUNT(*) AS CNT FROM TV_PRES..JUMINCHECK_JOURNAL WHERE OPNAME = " + Sql(name));
      return std::atoi(rs.rows.at(0).at(0).value_or("0").c_str());
    } catch (const db::DbError&) {
      return 0;  // no journal yet
    }
  }
  std::string OperationId(const std::string& name) {
    const auto rs = seed_->backend().Query("SELECT MIN(OPID) AS ID FROM TV_PRES..JUMINCHECK_JOURNAL WHERE OPNAME = " +
                                           Sql(name));
    return rs.rows.at(0).at(0).value_or("");
  }

  // The count after `head` in the program's output ("...: N건 ...").
  static int CountAfter(const std::string& text, const std::string& head) {
    const auto at = text.find(head);
    if (at == std::string::npos) return -1;
    return std::atoi(text.c_str() + at + head.size());
  }

  // Whether the session that sent `statement` last gave the operation lock
  // back before it ended.
  bool LockGivenBack(const std::string& statement) const {
    const auto lines = server_->Session(server_->LastSessionOf(statement));
    return std::any_of(lines.begin(), lines.end(), [](const ServerLogLine& l) { return l.outcome == "unlock"; });
  }

  static constexpr int kCustomers = 5;
  static std::string Code(int c) { return "000000" + std::to_string(c); }
  static std::string Masked(int c) { return "80010" + std::to_string(c) + "1******"; }
  static std::string Full(int c) { return "80010" + std::to_string(c) + "1234567"; }
  static std::string Serial(int r) {
    std::string s = std::to_string(r);
    return "P" + std::string(4 - s.size(), '0') + s;
  }

  int year_ = 0;
  std::vector<std::pair<std::string, std::string>> bad_;  // serial, wrong value
};

const std::string kRestoreUpdate = "^UPDATE TV_PRES..PS_MAIN";

// A table of server behaviours, each on the restore and then the undo of
// part of it: every count printed is the journal's and the data's.
TEST_F(ServerBehaviourTest, RestoreAndUndoCountWhatChangedWhateverTheServerSends) {
  const int records = 12;
  ASSERT_NO_FATAL_FAILURE(SeedRestorable(records));
  // The Windows program runs the cases where its own path differs (its
  // ODBC driver manager, its transactions, its messages); the others, on
  // this build's program only, would add minutes of Wine for nothing new.
  struct Case {
    const char* what;
    std::string scenario;
    bool windowsToo = false;
  } cases[] = {
      {"as SQLite answers", "{}"},
      {"a trigger that counts nothing and prints",
       "{\"rules\": [{\"match\": \"" + kRestoreUpdate + "\", \"action\": \"trigger\", \"count\": 0, "
       "\"print\": \"변경 감사 기록\"}]}",
       true},
      {"a trigger that counts more rows than changed",
       "{\"rules\": [{\"match\": \"" + kRestoreUpdate + "\", \"action\": \"trigger\", \"count\": 7}]}"},
      {"the server's options: no counts, abort on error, implicit transactions",
       "{\"user_options\": [\"NOCOUNT\", \"XACT_ABORT\", \"IMPLICIT_TRANSACTIONS\"]}", true},
      {"a deadlock victim once",
       "{\"rules\": [{\"match\": \"" + kRestoreUpdate + "\", \"action\": \"abort\", \"number\": 1205, \"nth\": 1}]}",
       true},
      {"a lock time-out once",
       "{\"rules\": [{\"match\": \"" + kRestoreUpdate + "\", \"action\": \"error\", \"number\": 1222, "
       "\"message\": \"Lock request time out period exceeded.\", \"nth\": 1}]}"},
      {"a trigger that rolls back once",
       "{\"rules\": [{\"match\": \"" + kRestoreUpdate + "\", \"action\": \"trigger\", \"rollback\": true, \"nth\": 1}]}"},
      {"a statement error under the server's XACT_ABORT",
       "{\"user_options\": [\"XACT_ABORT\"], \"rules\": [{\"match\": \"" + kRestoreUpdate +
           "\", \"action\": \"error\", \"number\": 547, \"message\": \"The UPDATE statement conflicted.\", "
           "\"nth\": 2}]}"},
  };
  for (const Case& c : cases) {
    if (root_.Program().Windows() && !c.windowsToo) continue;
    SCOPED_TRACE(c.what);
    Reset();
    server_->SetScenario(c.scenario);
    const ProgramResult restore = root_.Run({"audit-dispensing", "--table", "PS_MAIN", "--restore", "--yes"});
    EXPECT_EQ(restore.status, 0) << restore.err;
    EXPECT_EQ(CountAfter(restore.err, "status: 주민번호 복구: "), records) << restore.err;
    EXPECT_EQ(RecordsRestored(), records);
    EXPECT_EQ(JournalRows("restore"), records);
    EXPECT_TRUE(LockGivenBack("SELECT 0 AS I"));

    // Two records changed by hand since: the undo puts back the others.
    server_->SetScenario("{}");
    seed_->backend().Execute("UPDATE TV_PRES..PS_MAIN SET TEMPNUM = 'by hand' WHERE PRESERIAL IN ('P0001', 'P0002')");
    server_->SetScenario(c.scenario);
    const ProgramResult undo = root_.Run({"undo", OperationId("restore"), "--yes"});
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(CountAfter(undo.err, "status: 되돌리기: "), records - 2) << undo.err;
    EXPECT_EQ(CountAfter(undo.err, "그 뒤에 바뀌어 건너뛴 기록 "), 2) << undo.err;
    EXPECT_EQ(JournalRows("undo"), records - 2);
    EXPECT_EQ(RecordsRestored(), 0);

    // Run again, the undo changes nothing and says so.
    const ProgramResult again = root_.Run({"undo", OperationId("restore"), "--yes"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(CountAfter(again.err, "status: 되돌리기: "), 0) << again.err;
    EXPECT_EQ(CountAfter(again.err, "이미 같은 값 "), records - 2) << again.err;
    EXPECT_EQ(JournalRows("undo"), records - 2);
  }
}

// The repair under a trigger's counts and the server's options: the
// message counts the records changed, as the journal does.
TEST_F(ServerBehaviourTest, RepairCountsWhatChangedWhateverTheServerSends) {
  ASSERT_NO_FATAL_FAILURE(SeedSchemaAndKey());
  for (const std::string& scenario :
       {std::string("{\"rules\": [{\"match\": \"^UPDATE TV_BASE..CD_PERSON\", \"action\": \"trigger\", \"count\": 0}]}"),
        std::string("{\"user_options\": [\"NOCOUNT\", \"XACT_ABORT\"]}")}) {
    SCOPED_TRACE(scenario);
    server_->SetScenario("{}");
    seed_->backend().Execute("DELETE FROM TV_BASE..CD_PERSON");
    try {
      seed_->backend().Execute("DELETE FROM TV_BASE..JUMINCHECK_JOURNAL");
    } catch (const db::DbError&) {
    }
    AddPerson("0000001", "1", "8207161******", "김민수", Encrypt("8207161234567"));
    AddPerson("0000001", "2", "8207161******", "김민수", Encrypt("8207161******"));
    AddPerson("0000001", "3", "8207161******", "김민수", Encrypt("8207161******"));
    server_->SetScenario(scenario);
    const ProgramResult r = root_.Run({"repair", "0000001", "1", "--yes"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("복구완료"), std::string::npos) << r.err;
    EXPECT_EQ(CountAfter(r.err, "고객 기록 "), 2) << r.err;
    const auto journal = seed_->backend().Query("SELECT COUNT(*) AS CNT FROM TV_BASE..JUMINCHECK_JOURNAL");
    EXPECT_EQ(journal.rows.at(0).at(0).value_or(""), "2");
    EXPECT_TRUE(LockGivenBack("SELECT 0 AS I"));
  }
}

// A connection lost after a batch committed: the records of that batch are
// counted, as the journal holds them; a connection lost at the commit itself
// leaves the batch's fate unknown, and the tool says so instead of a count
// that may be wrong.
TEST_F(ServerBehaviourTest, AfterACommitTheCountsAreWhatCommitted) {
  const int records = 130;  // two batches
  ASSERT_NO_FATAL_FAILURE(SeedRestorable(records));

  server_->SetScenario(Rule("^BEGIN TRANSACTION", "close", 2));
  const ProgramResult lost = root_.Run({"audit-dispensing", "--table", "PS_MAIN", "--restore", "--yes"});
  EXPECT_EQ(lost.status, 1) << lost.err;
  EXPECT_NE(lost.err.find(kLost), std::string::npos) << lost.err;
  const int committed = JournalRows("restore");
  EXPECT_EQ(committed, static_cast<int>(db::kRecordsPerBatch));
  EXPECT_EQ(RecordsRestored(), committed);
  EXPECT_EQ(CountAfter(lost.err, "그때까지 주민번호 복구: "), committed) << lost.err;

  Reset();
  server_->SetScenario(Rule("^COMMIT TRANSACTION", "close_after", 1));
  const ProgramResult unknown = root_.Run({"audit-dispensing", "--table", "PS_MAIN", "--restore", "--yes"});
  EXPECT_EQ(unknown.status, 1) << unknown.err;
  EXPECT_NE(unknown.err.find("반영되었는지 알 수 없습니다"), std::string::npos) << unknown.err;
  EXPECT_EQ(JournalRows("restore"), RecordsRestored());
}

// Names go to the report table as Unicode literals: on a server whose
// current database has a Latin code page they arrive intact.
TEST_F(ServerBehaviourTest, ReportNamesArriveIntactThroughALatinCodePage) {
  ASSERT_NO_FATAL_FAILURE(SeedSchemaAndKey());
  AddPerson("0000001", "1", "8207161******", "김민수", Encrypt("8207161234567"));
  AddPerson("0000002", "1", "9001011******", "이영희", Encrypt("9001011234568"));
  server_->SetScenario("{\"codepage\": 1252}");
  const ProgramResult r = root_.Run({"report-normal"});
  ASSERT_EQ(r.status, 0) << r.err;
  server_->SetScenario("{}");
  EXPECT_EQ(Texts("SELECT CUSCODE, PANAME FROM TV_BASE..AAA ORDER BY CUSCODE"),
            (std::vector<Row>{{"0000001", "김민수"}, {"0000002", "이영희"}}));
}

}  // namespace
}  // namespace jc::test

namespace jc::test {
namespace {

// The migration's writes under the server's options and a trigger that
// counts nothing: the mapping is built and verified whole, and the rows the
// encryption run says it masked are the rows masked.
TEST_F(ServerBehaviourTest, MigrationCountsWhatChangedWhateverTheServerSends) {
  // The Windows program sends the same statements through the same code (the
  // migration walk checks that); its pauses between tables would add minutes.
  if (root_.Program().Windows()) GTEST_SKIP() << "the migration's counts are tested with this build's program";
  ASSERT_NO_FATAL_FAILURE(SeedSchemaAndKey());
  int seq = 1;
  for (const char* number : {"8207161234567", "7501012345678", "9912312345679"})
    AddPerson("00001" + std::to_string(seq), "1", number, "고객" + std::to_string(seq), std::nullopt), ++seq;
  server_->SetScenario("{\"user_options\": [\"NOCOUNT\", \"XACT_ABORT\"], \"rules\": [{\"match\": \"^UPDATE \", "
                       "\"action\": \"trigger\", \"count\": 0}]}");
  for (const std::vector<std::string>& step : {std::vector<std::string>{"build-mapping"}, {"verify-mapping"}}) {
    const ProgramResult r = root_.Run(step, 300);
    ASSERT_EQ(r.status, 0) << step[0] << "\n" << r.out << r.err;
  }
  const ProgramResult run = root_.Run({"encrypt-tables", "--yes"}, 300);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  // The customer records' three plain numbers are masked, and said so.
  server_->SetScenario("{}");
  EXPECT_EQ(Texts("SELECT COUNT(*) FROM TV_BASE..CD_PERSON WHERE PANUM LIKE '%******'"), (std::vector<Row>{{"3"}}));
  int said = -1;
  for (const Row& row : ParseTsv(run.out))
    if (row.size() == 2 && row[0] == "TV_BASE..CD_PERSON") said = std::atoi(row[1].c_str());
  EXPECT_EQ(said, 3) << run.out;
}

}  // namespace
}  // namespace jc::test

namespace jc::test {
namespace {

// The options a server imposes on new sessions are set back by the tool's
// own, and a transaction the server rolled back (a deadlock victim) is no
// lost connection: the rollback that follows is answered 3903 and taken as
// done, and the same connection runs the next statement and gives the
// operation lock back.
TEST_F(ServerBehaviourTest, TheSessionIsTheToolsAndATransactionTheServerEndedLeavesItUsable) {
  ASSERT_NO_FATAL_FAILURE(SeedSchemaAndKey());
  AddPerson("0000001", "1", "8207161******", "김민수", std::nullopt);
  server_->SetScenario("{\"user_options\": [\"NOCOUNT\", \"XACT_ABORT\", \"IMPLICIT_TRANSACTIONS\"], \"rules\": "
                       "[{\"match\": \"^UPDATE TV_BASE..CD_PERSON\", \"action\": \"abort\", \"number\": 1205, "
                       "\"nth\": 1}]}");
  auto connection = Connect();
  const auto options = connection->backend().Query("SELECT @@OPTIONS AS O, @@LOCK_TIMEOUT AS L");
  const long long o = std::atoll(options.rows.at(0).at(0).value_or("0").c_str());
  EXPECT_EQ(o & (512 | 16384 | 2), 0) << "NOCOUNT, XACT_ABORT, IMPLICIT_TRANSACTIONS: " << o;
  EXPECT_EQ(options.rows.at(0).at(1).value_or(""), "10000");

  db::Session s;
  s.Ado_Exec.Connection = connection.get();
  const std::string update = "UPDATE TV_BASE..CD_PERSON SET PANAME = '박철수' WHERE CUSCODE = '0000001'";
  ASSERT_TRUE(connection->backend().TryLockOperation());
  ASSERT_TRUE(db::BeginTransaction(s.Ado_Exec));
  EXPECT_FALSE(db::ExecQuery(s.Ado_Exec, update));
  EXPECT_EQ(s.Ado_Exec.LastErrorNumber(), db::kDeadlockVictimError) << s.Ado_Exec.LastError();
  EXPECT_TRUE(db::RollbackTransaction(s.Ado_Exec)) << s.Ado_Exec.LastError();
  ASSERT_TRUE(db::ExecQuery(s.Ado_Exec, update)) << s.Ado_Exec.LastError();
  EXPECT_EQ(s.Ado_Exec.RowsAffected(), 1);
  connection->backend().UnlockOperation();
  EXPECT_EQ(Texts("SELECT PANAME FROM TV_BASE..CD_PERSON"), (std::vector<Row>{{"박철수"}}));
  EXPECT_TRUE(LockGivenBack(update));
}

}  // namespace
}  // namespace jc::test
