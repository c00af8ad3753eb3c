// Kills and full disks inside the commit of a journaled change. The program
// is ended (in a child process) at each write to the database file's WAL in
// turn, the commit frames included, or the disk fills up from that write on;
// the store opened again afterwards must hold, for every record, either its
// change and the journal row of that change, or neither.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "audit/BulkRestore.h"
#include "audit/DispensingAudit.h"
#include "audit/Journal.h"
#include "audit/Repair.h"
#include "db/Connection.h"
#include "db/SqliteStore.h"
#include "support/CodecStore.h"
#include "support/FaultVfs.h"

namespace jc {
namespace {

namespace fs = std::filesystem;

const audit::JournalContext kContext{"PC-1", "약사", [] { return ui::DateTime{2024, 3, 5, 14, 7, 9}; }};
const std::string kFull = "8001011234567";
const std::string kMasked = "8001011******";

struct Operation {
  const char* name;
  const char* wal;    // the file whose writes are counted
  const char* table;  // the table whose TEMPNUM the operation writes
  const char* key1;   // its key columns, as the journal names a record
  const char* key2;   // "" when one column is the key
};

// Test names and failures show the operation by its name.
void PrintTo(const Operation& op, std::ostream* os) { *os << op.name; }

// A record's key as one text: KEY1, or KEY1/KEY2.
std::string Key(const std::optional<std::string>& k1, const std::optional<std::string>& k2) {
  const std::string two = k2.value_or("");
  return k1.value_or("") + (two.empty() ? "" : "/" + two);
}

class CommitFaults : public testing::TestWithParam<Operation> {
 protected:
  void SetUp() override {
    const std::string sound = s.Encrypt(kFull), bad = s.Encrypt(kMasked);
    s.store.Insert("TV_BASE..CD_PERSON", {{"CUSCODE", "A"}, {"SEQ", "1"}, {"INDATE", "20100101"},
                                          {"PANUM", kMasked}, {"PANAME", "가"}, {"TEMPNUM", sound},
                                          {"CUSACT", "1"}});
    for (const char* seq : {"2", "3", "4"})
      s.AddPerson("A", seq, "20100101", kMasked, "가", bad);
    for (const char* preserial : {"1001", "1002", "1003"})
      s.store.Insert("TV_PRES..PS_MAIN", {{"PRESERIAL", preserial}, {"CUSCODE", "A"}, {"INDATE", "20200101"},
                                          {"PANUM", kMasked}, {"PANAME", "가"}, {"TEMPNUM", bad}});
    // The pairs of the restore, and the history row of the repair.
    audit::Btn_De_TestClick(form, s.Db(), s.Codec(), s.Shell());
    form.CustomerMode = true;
    form.Grid_Sub.SetRowCount(2);
    form.Grid_Sub.SetCell(5, 1, "A");
    form.Grid_Sub.SetCell(6, 1, sound);
    form.Grid_Sub.SetCurrentRow(1);
    // Everything in the database files, so that a copy of the folder is the
    // store as it stands.
    auto* backend = dynamic_cast<db::SqliteBackend*>(&s.store.Connection().backend());
    ASSERT_NE(backend, nullptr);
    ASSERT_EQ(sqlite3_wal_checkpoint_v2(backend->Handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr),
              SQLITE_OK);
    seed_ = Values(s.store.Connection());
  }

  // TEMPNUM of every record of the operation's table, by key.
  std::map<std::string, std::string> Values(db::TADOConnection& c) {
    const Operation& op = GetParam();
    std::map<std::string, std::string> out;
    const std::string key2 = *op.key2 ? op.key2 : "''";
    for (const auto& row :
         c.backend().Query(std::string("SELECT ") + op.key1 + " AS K1, " + key2 + " AS K2, TEMPNUM FROM " + op.table).rows)
      out[Key(row[0], row[1])] = row[2].value_or("<NULL>");
    return out;
  }

  // Runs the operation on its own session of a copy of the store, through a
  // VFS with the given faults. Returns what it showed, or throws.
  void Run(const std::string& folder, test::FaultVfs& vfs, test::FakeShell& shell) {
    (void)vfs;
    db::TADOConnection c;
    c.ConnectionString = db::StoreConnectionString(folder);
    c.Open();
    db::Session session;
    session.Ado_Qry.Connection = &c;
    session.Ado_Exec.Connection = &c;
    if (std::string(GetParam().name) == "restore")
      audit::Btn_RestoreClick(form, session, s.Codec(), shell, kContext);
    else
      audit::RepairCurrentRow(form, session, s.Codec(), shell, kContext);
  }

  // The store after a run that may have been cut short: every changed
  // record has the journal row of its change, and every journal row's
  // change is in its record.
  void CheckWholeOrNothing(const std::string& folder, const std::string& context, int* changed = nullptr) {
    const Operation& op = GetParam();
    db::TADOConnection c;
    c.ConnectionString = db::StoreConnectionString(folder);
    c.Open();
    const auto now = Values(c);
    std::map<std::string, std::pair<std::string, std::string>> journaled;  // key -> before, after
    for (std::string_view journal : audit::kJournalTables) {
      try {
        for (const auto& row : c.backend()
                                   .Query("SELECT KEY1, KEY2, BEFOREVAL, AFTERVAL FROM " + std::string(journal) +
                                          " WHERE TABLENAME = '" + op.table + "'")
                                   .rows)
          journaled[Key(row[0], row[1])] = {row[2].value_or("<NULL>"), row[3].value_or("<NULL>")};
      } catch (const db::DbError&) {
        // not made yet
      }
    }
    int n = 0;
    for (const auto& [key, value] : now) {
      const bool hasRow = journaled.count(key) > 0;
      if (value != seed_.at(key)) {
        ++n;
        ASSERT_TRUE(hasRow) << context << ": " << key << " changed without its journal row";
        EXPECT_EQ(journaled[key], std::make_pair(seed_.at(key), value)) << context << ": " << key;
      } else {
        EXPECT_FALSE(hasRow) << context << ": a journal row for " << key << ", which did not change";
      }
    }
    if (changed) *changed = n;
  }

  std::string Copy(int k) {
    const std::string to = s.store.Folder() + "-copy" + std::to_string(k);
    fs::remove_all(to);
    fs::copy(s.store.Folder(), to, fs::copy_options::recursive);
    copies_.push_back(to);
    return to;
  }
  void TearDown() override {
    for (const std::string& c : copies_) fs::remove_all(c);
  }

  test::CodecStore s;
  ui::FormModel form;
  std::map<std::string, std::string> seed_;
  std::vector<std::string> copies_;
};

TEST_P(CommitFaults, AKillAtAnyWriteLeavesEachChangeWithItsJournalRowOrNeither) {
  const Operation& op = GetParam();
  int killed = 0;
  for (int k = 1; k <= 60; ++k) {
    const std::string folder = Copy(k);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int status = 0;
      {
        test::FaultVfs vfs;
        vfs.countedSuffix = op.wal;
        vfs.killAtWrite = k;
        test::FakeShell shell;
        try {
          Run(folder, vfs, shell);
        } catch (...) {
          status = 3;
        }
      }
      ::_exit(status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << k;
    const std::string context = std::string(op.name) + ", killed at write " + std::to_string(k) + " to " + op.wal;
    CheckWholeOrNothing(folder, context);
    if (WEXITSTATUS(status) != test::FaultVfs::kKilledStatus) {
      // The operation ran to its end before write k: every write was tried.
      EXPECT_EQ(WEXITSTATUS(status), 0) << context;
      int changed = 0;
      CheckWholeOrNothing(folder, context, &changed);
      EXPECT_EQ(changed, 3) << context;
      break;
    }
    ++killed;
    fs::remove_all(folder);
  }
  // The commits of three records were cut at every one of their writes.
  EXPECT_GE(killed, 3);
  std::printf("[ figures  ] %s: killed at each of %d writes to %s\n", op.name, killed, op.wal);
}

TEST_P(CommitFaults, ADiskThatFillsUpAtAnyWriteLeavesEachChangeWithItsJournalRowOrNeither) {
  const Operation& op = GetParam();
  for (int k = 1; k <= 60; ++k) {
    const std::string folder = Copy(k);
    test::FakeShell shell;
    int writes = 0;
    bool failed = false;
    {
      test::FaultVfs vfs;
      vfs.countedSuffix = op.wal;
      vfs.failFromWrite = k;
      try {
        Run(folder, vfs, shell);
      } catch (const std::exception& e) {
        failed = true;
        // The error names the file that could not be written.
        EXPECT_NE(std::string(e.what()).find(std::string(op.wal).substr(0, std::string(op.wal).size() - 4)),
                  std::string::npos)
            << e.what();
      }
      writes = vfs.CountedWrites();
    }
    const std::string context = std::string(op.name) + ", disk full from write " + std::to_string(k);
    int changed = 0;
    CheckWholeOrNothing(folder, context, &changed);
    if (writes < k) break;  // every write of the run came before the fault
    EXPECT_TRUE(failed || !shell.errors.empty()) << context << ": a write failed and nothing said so";
    if (std::string(op.name) == "restore" && failed) {
      // The box before the error says how far the restore got, truly.
      ASSERT_FALSE(shell.messages.empty()) << context;
      EXPECT_NE(shell.messages.back().find(std::to_string(changed) + "건 복구"), std::string::npos)
          << context << ": " << shell.messages.back();
    }
    fs::remove_all(folder);
  }
}

INSTANTIATE_TEST_SUITE_P(Operations, CommitFaults,
                         testing::Values(Operation{"restore", "TV_PRES.db-wal", "TV_PRES..PS_MAIN", "PRESERIAL", ""},
                                         Operation{"repair", "TV_BASE.db-wal", "TV_BASE..CD_PERSON",
                                                   "CUSCODE", "SEQ"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jc
