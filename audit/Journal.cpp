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
// The read-back of a batch of changes, one row per change (UNION ALL): its
// place I, the journal rows J of the operation for its record, and the
// records V of its key holding the value written.
const char* const kReadBackPlace = "SELECT ";
const char* const kReadBackJournal = " AS I, (SELECT COUNT(*) FROM ";
const char* const kReadBackOperation = " WHERE OPID = ";
const char* const kReadBackTable = " AND TABLENAME = ";
const char* const kReadBackKey1 = " AND KEY1 = ";
const char* const kReadBackKey2 = " AND KEY2 = ";
const char* const kReadBackRecords = ") AS J, (SELECT COUNT(*) FROM ";
const char* const kReadBackValue = " AND ";
const char* const kReadBackTail = ") AS V";
const char* const kReadBackNext = " UNION ALL ";

// The index of a journal table: the read-back of each change finds its
// record's rows of the operation by it, instead of reading the whole journal
// once per record.
const std::string kIndexHead = "CREATE NONCLUSTERED INDEX [IX_JUMINCHECK_JOURNAL] ON ";
const char* const kIndexColumns = " ([OPID] ASC, [KEY1] ASC)";

// Makes `table`, with its index, when a probe does not find it. An index
// that cannot be made only makes the read-backs slower.
void EnsureJournalTable(db::Session& db, const std::string& table) {
  db.SqlText = kProbeHead + table + kProbeTail;
  if (!db::OpenQuery(db.Ado_Qry, db.SqlText)) {
    db.SqlText = kCreateHead + table + kCreateColumns;
    if (!db::ExecQuery(db.Ado_Exec, db.SqlText)) throw JournalError(db.Ado_Exec.LastError());
    db.SqlText = kIndexHead + table + kIndexColumns;
    db::ExecQuery(db.Ado_Exec, db.SqlText);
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

// The WHERE that finds the change's record by its key alone.
std::string KeyWhere(const JournaledUpdate& c) {
  std::string where = " WHERE " + c.key1 + " = " + db::QuotedStr(c.key1Value);
  if (!c.key2.empty()) where += " AND " + c.key2 + " = " + db::QuotedStr(c.key2Value);
  return where;
}

// The copy of the records the change will write into the journal, locked.
std::string JournalCopy(const JournalOperation& op, const JournaledUpdate& change, const std::string& journal) {
  return kInsertInto + journal + kInsertColumns + db::QuotedStr(op.id) + ", " + db::QuotedStr(op.name) + ", " +
         db::QuotedStr(op.time) + ", " + db::NQuotedStr(op.machine) + ", " + db::NQuotedStr(op.user) + ", " +
         db::QuotedStr(change.table) + ", " + change.key1 + ", " +
         (change.key2.empty() ? std::string("''") : change.key2) + ", " + db::QuotedStr(change.column) + ", " +
         change.column + ", " + Quoted(change.value) + " FROM " + change.table + kCopyLock + change.where;
}

// Reads back what changes did, inside their transaction.
std::string ReadBackQuery(const JournalOperation& op, const std::vector<const JournaledUpdate*>& changes) {
  std::string sql;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const JournaledUpdate& c = *changes[i];
    if (i > 0) sql += kReadBackNext;
    sql += kReadBackPlace + std::to_string(i) + kReadBackJournal + std::string(JournalTableFor(c.table)) +
           kReadBackOperation + db::QuotedStr(op.id) + kReadBackTable + db::QuotedStr(c.table) + kReadBackKey1 +
           db::QuotedStr(c.key1Value) + kReadBackKey2 + db::QuotedStr(c.key2Value) + kReadBackRecords + c.table +
           KeyWhere(c) + kReadBackValue + ExactlyEquals(c.column, c.value) + kReadBackTail;
  }
  return sql;
}

std::string RecordName(const JournaledUpdate& c) {
  return c.table + '\x1f' + c.key1Value + '\x1f' + c.key2Value;
}

long long Number(const db::Cell& cell) {
  if (!cell) throw db::BatchUnclear("The read-back of a change gave no count.");
  std::size_t used = 0;
  long long n = -1;
  try {
    n = std::stoll(*cell, &used);
  } catch (const std::logic_error&) {
  }
  if (used != cell->size() || n < 0) throw db::BatchUnclear("The read-back of a change gave '" + *cell + "'.");
  return n;
}

// The outcome of each change from the read-back's rows, in the changes'
// order. Throws BatchUnclear when a change has no row, or two. The journal
// rows already known of a record are taken off; `journaled` gets the new
// totals, for the caller to keep once the transaction is committed.
std::vector<ChangeOutcome> Outcomes(const db::ResultSet& rows, const JournalOperation& op,
                                    const std::vector<const JournaledUpdate*>& changes,
                                    std::map<std::string, long long>& journaled) {
  std::size_t colI = rows.columns.size(), colJ = colI, colV = colI;
  for (std::size_t c = 0; c < rows.columns.size(); ++c) {
    if (EqualsNoCase(rows.columns[c], "I")) colI = c;
    if (EqualsNoCase(rows.columns[c], "J")) colJ = c;
    if (EqualsNoCase(rows.columns[c], "V")) colV = c;
  }
  if (colI == rows.columns.size() || colJ == rows.columns.size() || colV == rows.columns.size() ||
      rows.rows.size() != changes.size())
    throw db::BatchUnclear("The read-back of " + std::to_string(changes.size()) + " changes gave " +
                           std::to_string(rows.rows.size()) + " rows.");
  std::vector<std::optional<ChangeOutcome>> read(changes.size());
  std::vector<long long> totals(changes.size());
  for (const auto& row : rows.rows) {
    const long long i = Number(row[colI]);
    if (i >= static_cast<long long>(changes.size()) || read[static_cast<std::size_t>(i)])
      throw db::BatchUnclear("The read-back of a change named no change of the batch.");
    totals[static_cast<std::size_t>(i)] = Number(row[colJ]);
    read[static_cast<std::size_t>(i)] = ChangeOutcome{0, Number(row[colV]) > 0};
  }
  std::vector<ChangeOutcome> out;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const std::string name = RecordName(*changes[i]);
    long long known = 0;
    if (const auto it = journaled.find(name); it != journaled.end()) known = it->second;
    else if (const auto was = op.journaled.find(name); was != op.journaled.end()) known = was->second;
    read[i]->changed = std::max(0LL, totals[i] - known);
    journaled[name] = totals[i];
    out.push_back(*read[i]);
  }
  return out;
}

void Keep(JournalOperation& op, const std::map<std::string, long long>& journaled) {
  for (const auto& [name, total] : journaled) op.journaled[name] = total;
}

// Rolls back a transaction that is not to stay; when that fails, what took
// effect is unknown and the operation cannot go on.
void RollBackOrFail(db::Session& db) {
  if (!db::RollbackTransaction(db.Ado_Exec)) throw db::DbError(db.Ado_Exec.LastError());
}

// A connection lost at the commit: the server may or may not have committed.
[[noreturn]] void LostAtCommit(const db::ConnectionLost& lost, std::size_t records) {
  throw db::ConnectionLost(lost.ProviderText() + "\n커밋에 대한 서버의 응답을 받기 전에 연결이 끊어져, 마지막으로 보낸 기록 " +
                           std::to_string(records) +
                           "건의 변경이 반영되었는지 알 수 없습니다. 변경 기록(journal)에서 이 작업을 확인하세요.");
}

// Commits; false when the commit failed (then rolled back: nothing stayed).
bool Commit(db::Session& db, std::size_t records) {
  try {
    return db::CommitTransaction(db.Ado_Exec);
  } catch (const db::ConnectionLost& lost) {
    LostAtCommit(lost, records);
  }
}

}  // namespace

std::optional<ChangeOutcome> RunJournaled(db::Session& db, JournalOperation& op, const JournaledUpdate& change) {
  const std::string journal = ReadyJournal(db, op, change);
  for (int attempt = 1;; ++attempt) {
    const bool last = attempt >= kTransientAttempts;
    // A deadlock or a lock time-out: gone again after a pause, while tries
    // are left. True when it was one.
    const auto again = [&](int number) {
      if (last || !db::IsTransientError(number)) return false;
      db.PauseFor(kTransientPauseMs * attempt);
      return true;
    };
    if (!db::BeginTransaction(db.Ado_Exec)) throw JournalError(db.Ado_Exec.LastError());
    db.SqlText = JournalCopy(op, change, journal);
    if (!db::ExecQuery(db.Ado_Exec, db.SqlText)) {
      const std::string why = db.Ado_Exec.LastError();
      const int number = db.Ado_Exec.LastErrorNumber();
      RollBackOrFail(db);
      if (again(number)) continue;
      if (db::IsTransientError(number)) {  // the journal is fine: the record is busy
        db.Ado_Exec.SetLastError(why, number);
        return std::nullopt;
      }
      throw JournalError(why);
    }
    db.SqlText = change.update + change.where;
    if (!db::ExecQuery(db.Ado_Exec, db.SqlText)) {
      const std::string why = db.Ado_Exec.LastError();
      const int number = db.Ado_Exec.LastErrorNumber();
      RollBackOrFail(db);
      if (again(number)) continue;
      db.Ado_Exec.SetLastError(why, number);
      return std::nullopt;
    }
    std::map<std::string, long long> journaled;
    ChangeOutcome outcome;
    try {
      const std::vector<const JournaledUpdate*> changes{&change};
      db.SqlText = ReadBackQuery(op, changes);
      const std::vector<db::ResultSet> read = db::QueryBatch(db.Ado_Qry, {db.SqlText});
      outcome = Outcomes(read.front(), op, changes, journaled).front();
    } catch (const db::ConnectionLost&) {
      throw;
    } catch (const db::DbError& e) {
      const std::string why = e.what();
      RollBackOrFail(db);
      if (again(e.Number())) continue;
      db.Ado_Exec.SetLastError(why, e.Number());
      return std::nullopt;
    }
    if (!Commit(db, 1)) {
      // Not committed, and rolled back by the failed commit: neither the
      // change nor its journal rows took place.
      if (again(db.Ado_Exec.LastErrorNumber())) continue;
      return std::nullopt;
    }
    Keep(op, journaled);
    return outcome;
  }
}

JournaledBatch::JournaledBatch(db::Session& db, std::function<JournalOperation&()> operation,
                               std::function<void()> each)
    : db_(db), operation_(std::move(operation)), each_(std::move(each)) {}

void JournaledBatch::Add(JournaledUpdate change, Settle settle) {
  entries_.push_back(Entry{std::move(change), std::move(settle)});
  ++changes_;
}

void JournaledBatch::Skip(std::function<void()> settle) {
  entries_.push_back(Entry{std::nullopt, [settle = std::move(settle)](std::optional<ChangeOutcome>) { settle(); }});
}

bool JournaledBatch::SendTogether(const std::vector<Entry>& entries, JournalOperation& op,
                                  std::vector<std::optional<ChangeOutcome>>& outcomes) {
  std::vector<std::string> statements;
  std::vector<const JournaledUpdate*> changes;
  for (const Entry& e : entries) {
    if (!e.change) continue;
    statements.push_back(JournalCopy(op, *e.change, ReadyJournal(db_, op, *e.change)));
    statements.push_back(e.change->update + e.change->where);
    changes.push_back(&*e.change);
  }
  const std::string read = ReadBackQuery(op, changes);
  db_.SqlText = statements.back();
  for (int attempt = 1;; ++attempt) {
    std::map<std::string, long long> journaled;
    std::vector<ChangeOutcome> made;
    int number = 0;
    bool madeAll = false;
    try {
      // The transaction begins in the batch's own request.
      made = Outcomes(db::ExecBatchThenRead(db_.Ado_Exec, statements, read, true), op, changes, journaled);
      madeAll = true;
    } catch (const db::ConnectionLost&) {
      throw;  // the server rolls back what the session left open
    } catch (const db::DbError& e) {
      number = e.Number();
    }
    if (madeAll) {
      if (Commit(db_, changes.size())) {
        Keep(op, journaled);
        std::size_t at = 0;
        for (const Entry& e : entries) outcomes.push_back(e.change ? std::optional(made[at++]) : std::nullopt);
        return true;
      }
      number = db_.Ado_Exec.LastErrorNumber();  // rolled back by the failed commit
    } else {
      RollBackOrFail(db_);
    }
    // A deadlock or a lock time-out: the same batch again, after a pause.
    if (attempt >= kTransientAttempts || !db::IsTransientError(number)) return false;
    db_.PauseFor(kTransientPauseMs * attempt);
  }
}

void JournaledBatch::Send() {
  std::vector<Entry> entries;
  entries.swap(entries_);
  const std::size_t changes = changes_;
  changes_ = 0;
  if (entries.empty()) return;
  std::vector<std::optional<ChangeOutcome>> changed;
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
