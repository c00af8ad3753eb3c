#pragma once
// The change journal: before the repair or the restore overwrites a stored
// value, the record's key, the value it held and the value written go into
// the journal table JUMINCHECK_JOURNAL of the changed table's own database
// (TV_BASE..JUMINCHECK_JOURNAL for the customer records,
// TV_PRES..JUMINCHECK_JOURNAL for the dispensing records), in one
// transaction with the UPDATE, so that there is never a change without its
// journal row nor a journal row for a change that did not happen. Keeping
// both in one database keeps that transaction within one file of the
// embedded store, where a commit is all-or-nothing per file only. The journal
// holds stored (encrypted) values only, never a plain number. An operation
// can be undone from it (Undo.h).
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/Query.h"
#include "db/Session.h"
#include "ui/Controls.h"

namespace jc::audit {

// The journal of the customer records, made first; the one every operation
// before the journals were kept per database wrote.
inline constexpr std::string_view kJournalTable = "TV_BASE..JUMINCHECK_JOURNAL";
// The journal of the dispensing records.
inline constexpr std::string_view kDispensingJournalTable = "TV_PRES..JUMINCHECK_JOURNAL";
// Every journal table, in the order they are read.
inline constexpr std::string_view kJournalTables[] = {kJournalTable, kDispensingJournalTable};

// The journal table of the database that holds `table` (qualified).
std::string_view JournalTableFor(std::string_view table);

// Who changes, and the clock of the operation's time.
struct JournalContext {
  std::string machine;
  std::string user;
  std::function<ui::DateTime()> now;
};
// The computer, the signed-in user and the local wall-clock time.
JournalContext SystemJournalContext();

// One journaled operation, begun once before its first change.
struct JournalOperation {
  std::string id;    // unique: its start time and a random part
  std::string name;  // "repair", "restore", "undo"
  std::string time;  // "YYYY-MM-DD hh:mm:ss", local
  std::string machine;
  std::string user;
  // The journal tables known to exist; the others are looked for (and made)
  // before the operation's first change to their database.
  std::vector<std::string> ready;
  // The journal rows of this operation read back so far, per record (its
  // table and key): a record's rows beyond these are its latest change's.
  std::map<std::string, long long> journaled;
};

// A journal that cannot be written: the operation stops before its change.
class JournalError : public std::runtime_error {
 public:
  explicit JournalError(const std::string& providerText);
};

// Makes the customer records' journal table when there is none yet
// (JournalError when it cannot), and gives the operation its id and time.
JournalOperation BeginJournalOperation(db::Session& db, const JournalContext& context, const std::string& name);

// One UPDATE of one column, with what the journal needs to copy the records
// it will change first.
struct JournaledUpdate {
  std::string table;     // qualified; the UPDATE's table
  std::string key1;      // key column(s) of a record of that table
  std::string key2;      // empty when one column is the key
  std::string column;    // the column written
  // " WHERE ...": finds the records, for the copy and the UPDATE alike. It
  // names each record by its key and the value it holds (ExactlyEquals), so
  // that a record changed since it was read is neither copied nor written.
  std::string where;
  std::string update;    // the UPDATE up to its WHERE ("UPDATE t SET c = v")
  std::optional<std::string> value;  // the value written (NULL for none)
  // The record's key values (key2Value empty when one column is the key),
  // as its journal rows hold them: what the change did is read back by
  // them, never taken from a row count.
  std::string key1Value;
  std::string key2Value;
};

// What became of one record's change, read back from the data inside the
// transaction that made it, before its commit: how many records it changed
// (the journal rows written for it: the copy and the UPDATE find the same
// records under the copy's lock), and whether the record holds the value
// written now (so a change of nothing tells "already the value" from
// "changed since it was read").
struct ChangeOutcome {
  long long changed = 0;
  bool holdsValue = false;
};

// In one transaction: the journal rows of the records `where` finds, copied
// under an update lock held to the end of the transaction (so that no other
// writer changes them between the copy and the UPDATE), then the UPDATE,
// then what it did read back. A journal row that cannot be written rolls
// back and throws JournalError; an UPDATE that fails rolls back and returns
// nothing, with the provider's text in db.Ado_Exec.LastError(). A deadlock
// or a lock time-out makes it go again, a few times, after a pause. A lost
// connection passes on (the server ends the open transaction).
std::optional<ChangeOutcome> RunJournaled(db::Session& db, JournalOperation& op, const JournaledUpdate& change);

// How many times a transaction the server ended for a deadlock or a lock
// time-out is sent, and the pause before each try after the first, longer
// each time (ms).
inline constexpr int kTransientAttempts = 3;
inline constexpr int kTransientPauseMs = 200;

// Journaled changes of several records made together: one transaction and
// one batch of statements (BEGIN TRANSACTION, each record's journal copy,
// then its UPDATE, and at the end one read of what each change did) for up
// to db::kRecordsPerBatch records, where RunJournaled takes a transaction
// and three statements for each. On a server across a network that is two
// round trips a batch (the batch, the commit).
//
// Each record is entered with what settles it once its change is made (or,
// for a record that needs none, settled in its turn); Send makes the queued
// changes and settles every entry in the order entered, calling `each`
// before each one. The batch's changes are committed only when every
// statement succeeded and the read-back names every record; a deadlock or
// lock time-out sends the batch again (kTransientAttempts in all); when one
// fails otherwise, the results are unclear or the commit fails, nothing of
// the batch stays and each record is made again on its own through
// RunJournaled, so that a failure names its record and a journal that
// cannot be written stops the operation at that record. A connection lost
// at the commit leaves the batch's fate unknown: the error says so.
class JournaledBatch {
 public:
  using Settle = std::function<void(std::optional<ChangeOutcome> outcome)>;
  // operation gives the journaled operation, begun when first asked for
  // (only a batch with a change asks).
  JournaledBatch(db::Session& db, std::function<JournalOperation&()> operation, std::function<void()> each);

  // Queues one record's change; settle gets RunJournaled's result for it.
  void Add(JournaledUpdate change, Settle settle);
  // Queues a record that needs no change; settle runs in its turn.
  void Skip(std::function<void()> settle);
  // True when a batch's worth of changes waits.
  bool Full() const { return changes_ >= db::kRecordsPerBatch; }
  // Makes the queued changes and settles every queued entry.
  void Send();

 private:
  struct Entry {
    std::optional<JournaledUpdate> change;
    Settle settle;
  };
  // The changes of entries in one transaction and one batch; false when
  // nothing of it stayed. changed gets each entry's rows changed.
  bool SendTogether(const std::vector<Entry>& entries, JournalOperation& op,
                    std::vector<std::optional<ChangeOutcome>>& outcomes);

  db::Session& db_;
  std::function<JournalOperation&()> operation_;
  std::function<void()> each_;
  std::vector<Entry> entries_;
  std::size_t changes_ = 0;
};

// The number of records of `table` that `where` (" WHERE ...") finds now.
// Throws DbError when it cannot be read: a write decided on a count that
// was never read would be a guess.
int CountRecords(db::Session& db, const std::string& table, const std::string& where);

// CountRecords for several (table, where) pairs, read in one batch (one
// round trip to a server); when the batch cannot be read whole, each is
// counted on its own. Throws DbError as CountRecords does.
std::vector<int> CountRecordsEach(db::Session& db, const std::vector<std::pair<std::string, std::string>>& counts);

// A condition that holds only when `column` holds exactly `value`: letter
// case counts (the server's default collation ignores it), and in the
// embedded store trailing blanks too (SQL Server's = ignores them under every
// collation); IS NULL for no value.
std::string ExactlyEquals(const std::string& column, const std::optional<std::string>& value);

}  // namespace jc::audit
