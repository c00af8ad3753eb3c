#include "audit/Journal.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>
#include <random>
#include <stdexcept>

#include "common/Identity.h"
#include "common/Text.h"
#include "db/Query.h"

namespace jc::audit {

namespace {

// Probes and makes a journal table; the table's name goes after the head.
const std::string kProbeHead = "SELECT COUNT(*) AS CNT FROM ";
const char* const kProbeTail = " WHERE OPID = ''";
const std::string kCreateHead = "CREATE TABLE ";
const std::string kCreateColumns =
    "(OPID NVARCHAR(40) NULL, OPNAME NVARCHAR(10) NULL, OPTIME NVARCHAR(19) NULL, MACHINE NVARCHAR(64) NULL, "
    "OSUSER NVARCHAR(64) NULL, TABLENAME NVARCHAR(30) NULL, KEY1 NVARCHAR(20) NULL, KEY2 NVARCHAR(20) NULL, "
    "COLNAME NVARCHAR(20) NULL, BEFOREVAL NVARCHAR(200) NULL, AFTERVAL NVARCHAR(200) NULL)";
const std::string kInsertInto = "INSERT INTO ";
const std::string kInsertColumns =
    "(OPID, OPNAME, OPTIME, MACHINE, OSUSER, TABLENAME, KEY1, KEY2, COLNAME, BEFOREVAL, AFTERVAL) SELECT ";
// On the copy's table: the records copied stay locked against other writers
// until the transaction ends, so the UPDATE finds them as they were copied.
const char* const kCopyLock = " WITH (UPDLOCK, HOLDLOCK)";
// Compares stored values exactly: base64 values differ in letter case.
const char* const kExactCollation = " COLLATE Latin1_General_BIN = ";

// Makes `table` when a probe does not find it.
void EnsureJournalTable(db::Session& db, const std::string& table) {
  db.SqlText = kProbeHead + table + kProbeTail;
  if (!db::OpenQuery(db.Ado_Qry, db.SqlText)) {
    db.SqlText = kCreateHead + table + kCreateColumns;
    if (!db::ExecQuery(db.Ado_Exec, db.SqlText)) throw JournalError(db.Ado_Exec.LastError());
  }
  db.Ado_Qry.Close();
}

constexpr std::size_t kNameLength = 64;  // MACHINE, OSUSER

std::string Stamp(const ui::DateTime& t, const char* format) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, t.year, t.month, t.day, t.hour, t.minute, t.second);
  return buf;
}

std::string Quoted(const std::optional<std::string>& v) { return v ? db::QuotedStr(*v) : "NULL"; }

void RollBack(db::Session& db) {
  db::RollbackTransaction(db.Ado_Exec);
}

}  // namespace

JournalError::JournalError(const std::string& providerText)
    : std::runtime_error("변경 기록(JUMINCHECK_JOURNAL)을 남길 수 없어 아무것도 바꾸지 않았습니다.\n" + providerText) {}

std::string_view JournalTableFor(std::string_view table) {
  const std::string_view dispensing = "TV_PRES..";
  const bool inDispensing =
      table.size() >= dispensing.size() && EqualsNoCase(table.substr(0, dispensing.size()), dispensing);
  return inDispensing ? kDispensingJournalTable : kJournalTable;
}

int CountRecords(db::Session& db, const std::string& table, const std::string& where) {
  db.SqlText = kProbeHead + table + where;
  db::OpenQueryOrFail(db.Ado_Qry, db.SqlText);
  const int n = db.Ado_Qry.FieldAsInteger("CNT");
  db.Ado_Qry.Close();
  return n;
}

std::vector<int> CountRecordsEach(db::Session& db, const std::vector<std::pair<std::string, std::string>>& counts) {
  std::vector<int> n;
  if (counts.size() > 1) {
    std::vector<std::string> probes;
    for (const auto& [table, where] : counts) probes.push_back(kProbeHead + table + where);
    try {
      for (const db::ResultSet& r : db::QueryBatch(db.Ado_Qry, probes)) {
        const std::string text = db::FirstRowField(r, "CNT");
        std::size_t used = 0;
        const int value = std::stoi(text, &used);
        if (used != text.size()) throw std::invalid_argument(text);
        n.push_back(value);
      }
      return n;
    } catch (const db::ConnectionLost&) {
      throw;
    } catch (const db::DbError&) {
    } catch (const std::logic_error&) {  // a count that does not read as one
    }
    n.clear();
  }
  for (const auto& [table, where] : counts) n.push_back(CountRecords(db, table, where));
  return n;
}

std::string ExactlyEquals(const std::string& column, const std::optional<std::string>& value) {
  return value ? column + kExactCollation + db::QuotedStr(*value) : column + " IS NULL";
}

JournalContext SystemJournalContext() {
  return JournalContext{MachineName(), UserName(), [] {
                          const std::time_t t = std::time(nullptr);
                          std::tm local{};
#ifdef _WIN32
                          localtime_s(&local, &t);
#else
                          localtime_r(&t, &local);
#endif
                          return ui::DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                              local.tm_hour, local.tm_min, local.tm_sec};
                        }};
}

JournalOperation BeginJournalOperation(db::Session& db, const JournalContext& context, const std::string& name) {
  EnsureJournalTable(db, std::string(kJournalTable));
  const ui::DateTime now = context.now();
  std::random_device random;
  char part[8];
  std::snprintf(part, sizeof part, "%06x", static_cast<unsigned>(random() & 0xFFFFFF));
  return JournalOperation{Stamp(now, "%04d%02d%02d%02d%02d%02d") + "-" + part, name,
                          Stamp(now, "%04d-%02d-%02d %02d:%02d:%02d"), Utf8Left(context.machine, kNameLength),
                          Utf8Left(context.user, kNameLength), {std::string(kJournalTable)}};
}

namespace {

// The journal table of the change's database, made first when the
// operation has not used it yet.
std::string ReadyJournal(db::Session& db, JournalOperation& op, const JournaledUpdate& change) {
  std::string journal(JournalTableFor(change.table));
  if (std::find(op.ready.begin(), op.ready.end(), journal) == op.ready.end()) {
    EnsureJournalTable(db, journal);
    op.ready.push_back(journal);
  }
  return journal;
}

// The copy of the records the change will write into the journal, locked.
std::string JournalCopy(const JournalOperation& op, const JournaledUpdate& change, const std::string& journal) {
  return kInsertInto + journal + kInsertColumns + db::QuotedStr(op.id) + ", " + db::QuotedStr(op.name) + ", " +
         db::QuotedStr(op.time) + ", " + db::QuotedStr(op.machine) + ", " + db::QuotedStr(op.user) + ", " +
         db::QuotedStr(change.table) + ", " + change.key1 + ", " +
         (change.key2.empty() ? std::string("''") : change.key2) + ", " + db::QuotedStr(change.column) + ", " +
         change.column + ", " + Quoted(change.value) + " FROM " + change.table + kCopyLock + change.where;
}

}  // namespace

std::optional<long long> RunJournaled(db::Session& db, JournalOperation& op, const JournaledUpdate& change) {
  const std::string journal = ReadyJournal(db, op, change);
  if (!db::BeginTransaction(db.Ado_Exec)) throw JournalError(db.Ado_Exec.LastError());
  db.SqlText = JournalCopy(op, change, journal);
  if (!db::ExecQuery(db.Ado_Exec, db.SqlText)) {
    const std::string why = db.Ado_Exec.LastError();
    RollBack(db);
    throw JournalError(why);
  }
  db.SqlText = change.update + change.where;
  if (!db::ExecQuery(db.Ado_Exec, db.SqlText)) {
    const std::string why = db.Ado_Exec.LastError();
    RollBack(db);
    db.Ado_Exec.SetLastError(why);
    return std::nullopt;
  }
  const long long changed = db.Ado_Exec.RowsAffected();
  if (!db::CommitTransaction(db.Ado_Exec)) {
    // Not committed, and rolled back by the failed commit: neither the
    // change nor its journal rows took place.
    return std::nullopt;
  }
  return changed;
}

JournaledBatch::JournaledBatch(db::Session& db, std::function<JournalOperation&()> operation,
                               std::function<void()> each)
    : db_(db), operation_(std::move(operation)), each_(std::move(each)) {}

void JournaledBatch::Add(JournaledUpdate change, Settle settle) {
  entries_.push_back(Entry{std::move(change), std::move(settle)});
  ++changes_;
}

void JournaledBatch::Skip(std::function<void()> settle) {
  entries_.push_back(Entry{std::nullopt, [settle = std::move(settle)](std::optional<long long>) { settle(); }});
}

bool JournaledBatch::SendTogether(const std::vector<Entry>& entries, JournalOperation& op,
                                  std::vector<std::optional<long long>>& changed) {
  std::vector<std::string> statements;
  for (const Entry& e : entries) {
    if (!e.change) continue;
    statements.push_back(JournalCopy(op, *e.change, ReadyJournal(db_, op, *e.change)));
    statements.push_back(e.change->update + e.change->where);
  }
  const auto everyOneOk = [](const std::vector<db::StatementOutcome>& outcomes) {
    return std::all_of(outcomes.begin(), outcomes.end(), [](const db::StatementOutcome& o) { return o.ok; });
  };
  db_.SqlText = statements.back();
  const auto outcomes = db::ExecBatchTogether(db_.Ado_Exec, statements, everyOneOk);
  if (!outcomes) return false;
  std::size_t at = 1;  // each record's UPDATE follows its copy
  for (const Entry& e : entries) {
    if (!e.change) {
      changed.push_back(std::nullopt);
      continue;
    }
    changed.push_back((*outcomes)[at].rows);
    at += 2;
  }
  return true;
}

void JournaledBatch::Send() {
  std::vector<Entry> entries;
  entries.swap(entries_);
  const std::size_t changes = changes_;
  changes_ = 0;
  if (entries.empty()) return;
  std::vector<std::optional<long long>> changed;
  if (changes > 1 && !SendTogether(entries, operation_(), changed)) changed.clear();
  if (!changed.empty()) {
    // Every change is made: every entry is settled, even when one of them
    // fails to settle (a count that cannot be read), so that the counts
    // hold every record changed; the first failure then passes on.
    std::exception_ptr first;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      try {
        each_();
        entries[i].settle(changed[i]);
      } catch (...) {
        if (!first) first = std::current_exception();
      }
    }
    if (first) std::rethrow_exception(first);
    return;
  }
  // One record at a time: a failure belongs to its record, and whatever
  // passes out stops the operation there, the records before it settled.
  for (Entry& e : entries) {
    each_();
    e.settle(e.change ? RunJournaled(db_, operation_(), *e.change) : std::nullopt);
  }
}

}  // namespace jc::audit
