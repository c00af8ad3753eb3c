// What the writers may write, against a seeded store and the real crypto
// module: the repair, the restore and the undo write a value only where it
// is a whole number of that record's own number, never over another
// number's sound value, never where the record already holds it, never
// where a key names several records, and compare stored values exactly.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "audit/BulkRestore.h"
#include "audit/DispensingAudit.h"
#include "audit/Journal.h"
#include "audit/Repair.h"
#include "audit/Undo.h"
#include "support/CodecStore.h"

namespace jc::audit {
namespace {

const JournalContext kContext{"PC-1", "약사", [] { return ui::DateTime{2024, 3, 5, 14, 7, 9}; }};

const std::string kFull = "8103151186833";
const std::string kMasked = "8103151******";

// Every letter of a base64 value in the other case: the same value to a
// comparison that ignores case, another value to the codec.
std::string OtherCase(std::string v) {
  for (char& c : v) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return v;
}

class WriteGuards : public ::testing::Test {
 protected:
  // Repairs from a history row holding `value` for customer `code`.
  RepairOutcome Repair(const std::string& code, const std::string& value) {
    form.CustomerMode = true;
    form.Grid_Sub.SetRowCount(2);
    form.Grid_Sub.SetCell(1, 1, "고객");
    form.Grid_Sub.SetCell(5, 1, code);
    form.Grid_Sub.SetCell(6, 1, value);
    form.Grid_Sub.SetCurrentRow(1);
    return RepairCurrentRow(form, s.Db(), s.Codec(), s.Shell(), kContext);
  }
  std::vector<std::vector<std::string>> Persons() {
    return s.store.Texts("SELECT SEQ, PANUM, TEMPNUM FROM TV_BASE..CD_PERSON ORDER BY SEQ, PANUM");
  }
  int JournalRows(const std::string& journal) {
    return s.store.Scalar("SELECT COUNT(*) FROM " + journal);
  }
  std::string LastOperation() {
    const auto ops = ListJournal(s.Db(), 1);
    return ops.empty() ? std::string() : ops[0].id;
  }
  // A dispensing record with its customer's active record, audited so that
  // the restore has its pair.
  void AuditDispensing() { Btn_De_TestClick(form, s.Db(), s.Codec(), s.Shell()); }
  void AddCustomer(const std::string& code, const std::string& panum, const test::CodecStore::Value& tempnum) {
    s.store.Insert("TV_BASE..CD_PERSON", {{"CUSCODE", code},
                                          {"SEQ", "1"},
                                          {"INDATE", "20100101"},
                                          {"PANUM", panum},
                                          {"PANAME", "환자"},
                                          {"TEMPNUM", tempnum},
                                          {"CUSACT", "1"}});
  }
  void AddDispensing(const std::string& preserial, const std::string& code, const std::string& tempnum) {
    s.store.Insert("TV_PRES..PS_MAIN", {{"PRESERIAL", preserial},
                                        {"CUSCODE", code},
                                        {"INDATE", "20200101"},
                                        {"PANUM", kMasked},
                                        {"PANAME", "환자"},
                                        {"TEMPNUM", tempnum}});
  }
  std::string Stored(const std::string& preserial) {
    const auto rows = s.store.Texts("SELECT TEMPNUM FROM TV_PRES..PS_MAIN WHERE PRESERIAL = '" + preserial + "'");
    return rows.empty() ? std::string("<none>") : rows[0][0];
  }

  test::CodecStore s;
  ui::FormModel form;
};

// One customer code holding every kind of record the repair meets: only the
// masked record of the value's own number with a value to mend is written.
TEST_F(WriteGuards, RepairWritesOnlyMaskedRecordsOfTheNumberThatHoldNoOtherNumbersValue) {
  const std::string value = s.Encrypt(kFull);
  const std::string bad = s.Encrypt(kMasked);
  const std::string otherSound = s.Encrypt("8103151999990");
  s.AddPerson("0000008", "1", "20100101", "8103151999990", "가", std::nullopt);  // plain, same 7 digits
  s.AddPerson("0000008", "2", "20100101", kMasked, "가", bad);                 // to mend
  s.AddPerson("0000008", "3", "20100101", kMasked, "가", otherSound);          // another number's value
  s.AddPerson("0000008", "4", "20100101", kMasked, "가", value);               // already the value
  s.AddPerson("0000008", "5", "20100101", "6807032******", "가", bad);         // other 7 digits
  s.AddPerson("0000008", "6", "20100101", "810315-1******", "가", std::nullopt);  // masked with a dash, no value

  EXPECT_EQ(Repair("0000008", value), RepairOutcome::Done);
  RepairPlan plan;
  plan.toWrite = 2;
  plan.alreadySame = 1;
  plan.plainNumber = 1;
  plan.otherNumber = 1;
  plan.otherValue = 1;
  EXPECT_EQ(s.Shell().questions, std::vector<std::string>{RepairQuestionText("고객", "0000008", 1, plan)});
  EXPECT_EQ(s.Shell().messages, std::vector<std::string>{RepairDoneText(2, plan)});
  EXPECT_EQ(Persons(), (std::vector<std::vector<std::string>>{{"1", "8103151999990", "<NULL>"},
                                                              {"2", kMasked, value},
                                                              {"3", kMasked, otherSound},
                                                              {"4", kMasked, value},
                                                              {"5", "6807032******", bad},
                                                              {"6", "810315-1******", value}}));
  // Journaled: the two records written, nothing else.
  EXPECT_EQ(s.store.Texts("SELECT KEY2, BEFOREVAL FROM TV_BASE..JUMINCHECK_JOURNAL ORDER BY KEY2"),
            (std::vector<std::vector<std::string>>{{"2", bad}, {"6", "<NULL>"}}));
}

// A value sound only by the old rule (no '*') is not a number to copy: the
// seven digits alone, letters, too few or too many digits.
TEST_F(WriteGuards, RepairAndRestoreTakeOnlyValuesOfAWholeThirteenDigitNumber) {
  for (const std::string plain : {"8103151", "8103151ABCDEF", "81031511868", "81031511868330", "810315-1186833"}) {
    SCOPED_TRACE(plain);
    test::CodecStore fresh;
    const std::string partial = fresh.Encrypt(plain);
    const std::string mine = fresh.Encrypt(kFull);
    fresh.AddPerson("C1", "1", "20100101", kMasked, "가", mine);
    form.CustomerMode = true;
    form.Grid_Sub.SetRowCount(2);
    form.Grid_Sub.SetCell(5, 1, "C1");
    form.Grid_Sub.SetCell(6, 1, partial);
    form.Grid_Sub.SetCurrentRow(1);
    EXPECT_EQ(RepairCurrentRow(form, fresh.Db(), fresh.Codec(), fresh.Shell(), kContext), RepairOutcome::UnsoundValue);
    EXPECT_EQ(fresh.store.Texts("SELECT TEMPNUM FROM TV_BASE..CD_PERSON"),
              (std::vector<std::vector<std::string>>{{mine}}));

    // The same value as a customer's active value is no pair to restore from.
    fresh.store.Insert("TV_BASE..CD_PERSON", {{"CUSCODE", "C2"}, {"SEQ", "1"}, {"INDATE", "20100101"},
                                              {"PANUM", kMasked}, {"PANAME", "나"}, {"TEMPNUM", partial},
                                              {"CUSACT", "1"}});
    const std::string bad = fresh.Encrypt(kMasked);
    fresh.store.Insert("TV_PRES..PS_MAIN", {{"PRESERIAL", "9001"}, {"CUSCODE", "C2"}, {"INDATE", "20200101"},
                                            {"PANUM", kMasked}, {"PANAME", "나"}, {"TEMPNUM", bad}});
    ui::FormModel f;
    Btn_De_TestClick(f, fresh.Db(), fresh.Codec(), fresh.Shell());
    const RestoreResult r = Btn_RestoreClick(f, fresh.Db(), fresh.Codec(), fresh.Shell(), kContext);
    EXPECT_TRUE(r.restored.empty());
    EXPECT_EQ(r.unsoundValue, 1);
    EXPECT_EQ(fresh.store.Texts("SELECT TEMPNUM FROM TV_PRES..PS_MAIN"), (std::vector<std::vector<std::string>>{{bad}}));
  }
}

// Run again, the restore and the undo change nothing, journal nothing and say
// so; a record that already held the value is counted apart.
TEST_F(WriteGuards, RerunsOfTheRestoreAndTheUndoChangeAndJournalNothing) {
  const std::string sound = s.Encrypt(kFull), bad = s.Encrypt(kMasked);
  AddCustomer("A", kMasked, sound);
  AddDispensing("1001", "A", bad);
  AddDispensing("1002", "A", bad);
  AuditDispensing();
  ASSERT_EQ(form.RestorePairs.size(), 2u);

  RestoreResult first = Btn_RestoreClick(form, s.Db(), s.Codec(), s.Shell(), kContext);
  EXPECT_EQ(first.restored.size(), 2u);
  EXPECT_EQ(JournalRows(std::string(kDispensingJournalTable)), 2);
  const std::string restoreId = LastOperation();

  RestoreResult again = Btn_RestoreClick(form, s.Db(), s.Codec(), s.Shell(), kContext);
  EXPECT_TRUE(again.restored.empty());
  EXPECT_EQ(again.alreadySame, 2);
  EXPECT_EQ(again.changedSinceAudit, 0);
  EXPECT_EQ(s.Shell().messages.back(), RestoreSummaryText(again));
  EXPECT_EQ(JournalRows(std::string(kDispensingJournalTable)), 2);

  const auto undo = UndoJournaledOperation(s.Db(), s.Shell(), restoreId, kContext);
  ASSERT_TRUE(undo.has_value());
  EXPECT_EQ(undo->undone, 2);
  EXPECT_EQ(Stored("1001"), bad);
  const auto undoAgain = UndoJournaledOperation(s.Db(), s.Shell(), restoreId, kContext);
  ASSERT_TRUE(undoAgain.has_value());
  EXPECT_EQ(undoAgain->undone, 0);
  EXPECT_EQ(undoAgain->alreadySame, 2);
  EXPECT_EQ(undoAgain->changedSince, 0);
  // The restore's two rows and the first undo's two: the rerun wrote none.
  EXPECT_EQ(JournalRows(std::string(kDispensingJournalTable)), 4);
  EXPECT_EQ(JournalRows(std::string(kJournalTable)), 0);
}

// A value that differs from the one read only in letter case is another
// value: the restore and the undo leave such a record alone.
TEST_F(WriteGuards, StoredValuesAreComparedExactly) {
  const std::string sound = s.Encrypt(kFull), bad = s.Encrypt(kMasked);
  ASSERT_NE(OtherCase(bad), bad);
  AddCustomer("A", kMasked, sound);
  AddDispensing("1001", "A", bad);
  AuditDispensing();
  s.store.Exec("UPDATE TV_PRES..PS_MAIN SET TEMPNUM = " + db::QuotedStr(OtherCase(bad)));
  const RestoreResult r = Btn_RestoreClick(form, s.Db(), s.Codec(), s.Shell(), kContext);
  EXPECT_TRUE(r.restored.empty());
  EXPECT_EQ(r.changedSinceAudit, 1);
  EXPECT_EQ(Stored("1001"), OtherCase(bad));

  // Restored, then changed in letter case only: the undo skips it.
  s.store.Exec("UPDATE TV_PRES..PS_MAIN SET TEMPNUM = " + db::QuotedStr(bad));
  ASSERT_EQ(Btn_RestoreClick(form, s.Db(), s.Codec(), s.Shell(), kContext).restored.size(), 1u);
  const std::string id = LastOperation();
  s.store.Exec("UPDATE TV_PRES..PS_MAIN SET TEMPNUM = " + db::QuotedStr(OtherCase(sound)));
  const auto records = ReadJournaledOperation(s.Db(), id);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_FALSE(records[0].stillWritten);
  const auto undo = UndoJournaledOperation(s.Db(), s.Shell(), id, kContext);
  ASSERT_TRUE(undo.has_value());
  EXPECT_EQ(undo->undone, 0);
  EXPECT_EQ(undo->changedSince, 1);
  EXPECT_EQ(Stored("1001"), OtherCase(sound));
}

// CD_PERSON has no unique key: two records with the same code and sequence
// are both repaired, each journaled with its own value before, and the undo
// cannot tell which was which, so it gives neither the other's value.
TEST_F(WriteGuards, UndoSkipsRecordsWhoseKeyNamesSeveral) {
  const std::string value = s.Encrypt(kFull);
  const std::string bad1 = s.Encrypt(kMasked), bad2 = s.Encrypt("8103151*****");
  s.AddPerson("0000006", "2", "20100101", kMasked, "가", bad1);
  s.AddPerson("0000006", "2", "20110101", kMasked, "가", bad2);
  s.AddPerson("0000006", "3", "20120101", kMasked, "가", bad1);
  ASSERT_EQ(Repair("0000006", value), RepairOutcome::Done);
  EXPECT_EQ(s.store.Scalar("SELECT COUNT(*) FROM TV_BASE..CD_PERSON WHERE TEMPNUM = " + db::QuotedStr(value)), 3);

  const auto undo = UndoJournaledOperation(s.Db(), s.Shell(), LastOperation(), kContext);
  ASSERT_TRUE(undo.has_value());
  EXPECT_EQ(undo->undone, 1);
  EXPECT_EQ(undo->ambiguousKey, 2);
  EXPECT_EQ(s.Shell().messages.back(), UndoSummaryText(*undo));
  EXPECT_EQ(s.store.Texts("SELECT SEQ, TEMPNUM FROM TV_BASE..CD_PERSON ORDER BY SEQ, INDATE"),
            (std::vector<std::vector<std::string>>{{"2", value}, {"2", value}, {"3", bad1}}));
}

// A stop request ends the restore and the undo between two batches of
// records: each record before it is whole with its journal row, none after
// it is touched, and the text says how far it got.
TEST_F(WriteGuards, AStopRequestEndsTheRestoreAndTheUndoBetweenBatches) {
  const std::string sound = s.Encrypt(kFull), bad = s.Encrypt(kMasked);
  AddCustomer("A", kMasked, sound);
  const int records = 2 * static_cast<int>(db::kRecordsPerBatch) + 50;
  auto serial = [](int i) { return std::to_string(100000 + i); };
  for (int i = 0; i < records; ++i) AddDispensing(serial(i), "A", bad);
  AuditDispensing();
  ASSERT_EQ(form.RestorePairs.size(), static_cast<std::size_t>(records));
  const int batch = static_cast<int>(db::kRecordsPerBatch);
  auto holding = [&](const std::string& value) {
    return s.store.Scalar("SELECT COUNT(*) FROM TV_PRES..PS_MAIN WHERE TEMPNUM = " + db::QuotedStr(value));
  };

  // Asked once before the first record and once after each batch: the
  // third time is after the second batch.
  int calls = 0;
  s.Shell().onProcessMessages = [&] {
    if (++calls == 3) throw OperationCancelled("Stopped by Ctrl+C.");
  };
  try {
    Btn_RestoreClick(form, s.Db(), s.Codec(), s.Shell(), kContext);
    FAIL() << "the restore did not stop";
  } catch (const OperationCancelled& e) {
    const std::string where = std::to_string(2 * batch) + "/" + std::to_string(records);
    EXPECT_NE(std::string(e.what()).find(where), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(std::to_string(2 * batch) + "건 복구"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Stored(serial(0)), sound);
  EXPECT_EQ(Stored(serial(2 * batch - 1)), sound);
  EXPECT_EQ(Stored(serial(2 * batch)), bad);
  EXPECT_EQ(holding(sound), 2 * batch);
  EXPECT_EQ(JournalRows(std::string(kDispensingJournalTable)), 2 * batch);

  // The undo stops after its first batch.
  calls = 0;
  s.Shell().onProcessMessages = [&] {
    if (++calls == 2) throw OperationCancelled("Stopped by Ctrl+C.");
  };
  try {
    UndoJournaledOperation(s.Db(), s.Shell(), LastOperation(), kContext);
    FAIL() << "the undo did not stop";
  } catch (const OperationCancelled& e) {
    const std::string where = std::to_string(batch) + "/" + std::to_string(2 * batch);
    EXPECT_NE(std::string(e.what()).find(where), std::string::npos) << e.what();
  }
  s.Shell().onProcessMessages = nullptr;
  EXPECT_EQ(holding(bad), records - batch);
  EXPECT_EQ(JournalRows(std::string(kDispensingJournalTable)), 3 * batch);
}

// The store refuses a transaction that writes two databases: a commit of
// WAL files is all-or-nothing per file only. Rolled back whole, it leaves
// neither change; the journal of a change lives with the changed table.
TEST_F(WriteGuards, TheStoreRefusesATransactionThatWritesTwoDatabases) {
  AddDispensing("1001", "A", "old");
  s.AddPerson("A", "1", "20100101", kMasked, "가", "old");
  db::Backend& b = s.store.Connection().backend();
  b.Execute("BEGIN TRANSACTION");
  b.Execute("UPDATE TV_PRES..PS_MAIN SET TEMPNUM = 'new'");
  b.Execute("UPDATE TV_BASE..CD_PERSON SET TEMPNUM = 'new'");
  try {
    b.Execute("COMMIT TRANSACTION");
    FAIL() << "the commit was taken";
  } catch (const db::DbError& e) {
    EXPECT_NE(std::string(e.what()).find("more than one database"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Stored("1001"), "old");
  EXPECT_EQ(s.store.Texts("SELECT TEMPNUM FROM TV_BASE..CD_PERSON"), (std::vector<std::vector<std::string>>{{"old"}}));
  // The connection goes on: the next statement runs on its own.
  b.Execute("UPDATE TV_PRES..PS_MAIN SET TEMPNUM = 'next'");
  EXPECT_EQ(Stored("1001"), "next");
}

}  // namespace
}  // namespace jc::audit
