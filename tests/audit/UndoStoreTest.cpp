// The undo against a store: a journal row the tool did not write (a table or
// column it never changes, a missing key) is refused before anything changes,
// and a record whose value was NULL before gets NULL back.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "audit/Journal.h"
#include "audit/Undo.h"
#include "support/CodecStore.h"

namespace jc::audit {
namespace {

// The clock always returns one fixed moment, and the hand-written rows below use that same moment
// as OPTIME.
const JournalContext kContext{"PC-1", "약사", [] { return ui::DateTime{2024, 3, 5, 14, 7, 9}; }};

// Writes one journal row by hand under operation OP1, so the undo meets rows that no writer
// produced; `before` is optional so that a NULL earlier value can be journaled.
void Journal(test::CodecStore& s, const std::string& table, const std::string& key1, const std::string& key2,
             const std::string& column, const std::optional<std::string>& before, const std::string& after) {
  // The journal table must already exist, so each test calls BeginJournalOperation before the
  // first call here.
  s.store.Insert(std::string(kJournalTable), {{"OPID", "OP1"},
                                               {"OPNAME", "repair"},
                                               {"OPTIME", "2024-03-05 14:07:09"},
                                               {"TABLENAME", table},
                                               {"KEY1", key1},
                                               {"KEY2", key2},
                                               {"COLNAME", column},
                                               {"BEFOREVAL", before},
                                               {"AFTERVAL", after}});
}

// Each case puts a sound row and one foreign row into the same operation; the undo must throw
// before it asks or writes, so the sound row's record stays written too.
TEST(UndoStore, RowsTheToolDidNotWriteAreRefusedBeforeAnyChange) {
  struct Case {
    const char* what;
    std::string table, key1, key2, column;
  } cases[] = {
      {"another table", "TV_BASE..HIRAEncryption", "K", "", "Encrypt"},
      {"another column", "TV_BASE..CD_PERSON", "C1", "1", "PANUM"},
      {"no record number", "TV_PRES..PS_MAIN", "", "", "TEMPNUM"},
      {"no sequence", "TV_BASE..CD_PERSON", "C1", " ", "TEMPNUM"},
  };
  // A fresh store for each case keeps one case's writes out of the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::CodecStore s;
    // Both records hold the written value; sequence 2 is the one that the sound journal row names.
    s.AddPerson("C1", "1", "20100101", "8001011******", "김일", "written01");
    s.AddPerson("C1", "2", "20100101", "8001011******", "김일", std::string("written01"));
    BeginJournalOperation(s.Db(), kContext, "repair");  // makes the journal table
    // The sound row comes first, so the undo has to check every row before it writes any of them.
    Journal(s, "TV_BASE..CD_PERSON", "C1", "2", "TEMPNUM", "old01", "written01");
    Journal(s, c.table, c.key1, c.key2, c.column, "old01", "written01");
    EXPECT_THROW(UndoJournaledOperation(s.Db(), s.Shell(), "OP1", kContext), db::DbError);
    // No question was asked: the refusal comes before the confirmation.
    EXPECT_TRUE(s.Shell().questions.empty());
    // Both records still hold the written value, so nothing was undone, not even the sound row.
    EXPECT_EQ(s.store.Scalar("SELECT COUNT(*) FROM TV_BASE..CD_PERSON WHERE TEMPNUM = 'written01'"), 2);
  }
}

// The journaled earlier value is NULL; a declined undo leaves the record alone, and a confirmed
// one stores SQL NULL rather than an empty string.
TEST(UndoStore, ANullBeforeValueIsPutBackAsNullAndANoChangesNothing) {
  test::CodecStore s;
  s.AddPerson("C1", "1", "20100101", "8001011******", "김일", "written01");
  BeginJournalOperation(s.Db(), kContext, "repair");
  Journal(s, "TV_BASE..CD_PERSON", "C1", "1", "TEMPNUM", std::nullopt, "written01");

  // A "no" answer makes the undo return no result and write nothing.
  s.Shell().answer = false;
  EXPECT_FALSE(UndoJournaledOperation(s.Db(), s.Shell(), "OP1", kContext).has_value());
  EXPECT_EQ(s.store.Scalar("SELECT COUNT(*) FROM TV_BASE..CD_PERSON WHERE TEMPNUM = 'written01'"), 1);

  s.Shell().answer = true;
  const auto result = UndoJournaledOperation(s.Db(), s.Shell(), "OP1", kContext);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->undone, 1);
  // Counted with IS NULL, so an empty string here would fail the check.
  EXPECT_EQ(s.store.Scalar("SELECT COUNT(*) FROM TV_BASE..CD_PERSON WHERE TEMPNUM IS NULL"), 1);
  // The undo's own journal row can undo it in turn.
  std::string undoId;
  // The undo journals itself under the operation name "undo"; its id is taken from the list.
  for (const auto& op : ListJournal(s.Db(), 5))
    if (op.name == "undo") undoId = op.id;
  ASSERT_FALSE(undoId.empty());
  const auto records = ReadJournaledOperation(s.Db(), undoId);
  ASSERT_EQ(records.size(), 1u);
  // The undo's row records the value it replaced as before and NULL as after, and the record still
  // holds that NULL, so it can be undone in turn.
  EXPECT_EQ(records[0].before, std::optional<std::string>("written01"));
  EXPECT_EQ(records[0].after, std::nullopt);
  EXPECT_TRUE(records[0].stillWritten);
}

// The journal's list says what each operation changed: its table, the
// customer or record when it changed one only, and how many records.
TEST(UndoStore, TheListSaysWhatEachOperationChanged) {
  test::CodecStore s;
  BeginJournalOperation(s.Db(), kContext, "repair");  // makes the journal table
  // Rows differ only in id, time, table and keys, so the list text depends on nothing else.
  const auto row = [&](const char* id, const char* time, const char* table, const char* key1, const char* key2) {
    s.store.Insert(std::string(kJournalTable), {{"OPID", id},
                                                 {"OPNAME", "x"},
                                                 {"OPTIME", time},
                                                 {"TABLENAME", table},
                                                 {"KEY1", key1},
                                                 {"KEY2", key2},
                                                 {"COLNAME", "TEMPNUM"},
                                                 {"BEFOREVAL", "a"},
                                                 {"AFTERVAL", "b"}});
  };
  // R: two records of one customer in one table, so the text names the table, the customer and the
  // count.
  row("R", "2024-03-05 10:00:01", "TV_BASE..CD_PERSON", "0000006", "1");
  row("R", "2024-03-05 10:00:01", "TV_BASE..CD_PERSON", "0000006", "2");
  // P: two different record numbers in one table, so only the table and the count are shown.
  row("P", "2024-03-05 10:00:02", "TV_PRES..PS_MAIN", "R000000001", "");
  row("P", "2024-03-05 10:00:02", "TV_PRES..PS_MAIN", "R000000002", "");
  // M: one record number across two tables, so the text uses the several-tables form with that
  // record and the count.
  row("M", "2024-03-05 10:00:03", "TV_PRES..PS_MAIN", "R000000003", "");
  row("M", "2024-03-05 10:00:03", "TV_PRES..INS_COMPOS", "R000000003", "");
  std::map<std::string, std::string> shown;
  // Keyed by operation id, so the checks below do not depend on the list order.
  for (const JournaledOperationSummary& op : ListJournal(s.Db(), 10)) shown[op.id] = JournalChangeText(op);
  EXPECT_EQ(shown["R"], "CD_PERSON 고객 0000006 2건");
  EXPECT_EQ(shown["P"], "PS_MAIN 2건");
  EXPECT_EQ(shown["M"], "여러 테이블 기록 R000000003 2건");
}

}  // namespace
}  // namespace jc::audit
