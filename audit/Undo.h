#pragma once
// Reading the change journal and undoing a journaled operation: each record
// gets back the value it held before, only while it still holds the value the
// operation wrote, each in one transaction with its own journal rows (so an
// undo can be undone too).
#include <optional>
#include <string>
#include <vector>

#include "audit/Journal.h"
#include "common/Shell.h"
#include "db/Session.h"

namespace jc::audit {

struct JournaledOperationSummary {
  std::string id, time, machine, user, name;
  int records = 0;
  // What it changed: the table (empty when it changed several) and, when
  // every record it changed has the same first key (a customer's code, a
  // dispensing record's serial), that key.
  std::string table, key;
};

// What an operation changed, for the journal's list: the table without its
// database, then the customer (or record) when there was one, else the
// number of records ("CD_PERSON 고객 0000006 2건", "PS_MAIN 기록 182건").
std::string JournalChangeText(const JournaledOperationSummary& op);
// An operation's kind as the window and the Korean command line show it
// ("repair" -> "고객 복구", "restore" -> "주민번호 복구", "undo" ->
// "되돌리기"); the journal keeps the stored names.
std::string JournalKindText(const std::string& name);
// An operation as the journal's list shows it: kind, time and what it changed.
std::string JournalOperationText(const JournaledOperationSummary& op);

// The last `last` operations of the journal, newest first. An empty list
// when there is no journal yet.
std::vector<JournaledOperationSummary> ListJournal(db::Session& db, int last);

struct JournaledRecord {
  std::string table, key1, key2, column;
  std::optional<std::string> before, after;  // stored values; nullopt for NULL
  bool stillWritten = false;  // the record holds the value the operation wrote
};

// One operation's records, each with whether it still holds the value
// written. Throws DbError when the journal has no operation of that id.
std::vector<JournaledRecord> ReadJournaledOperation(db::Session& db, const std::string& id);

struct UndoResult {
  int examined = 0;      // journal rows looked at, the one it stopped on included
  int undone = 0;        // records given back their value before
  int alreadySame = 0;   // the record already held its value before (an undo run again): not written
  int changedSince = 0;  // skipped: the record no longer held the value written
  int ambiguousKey = 0;  // skipped: the journaled key names more than one record
  int failed = 0;        // the UPDATE failed; the record is unchanged
};

// The question asked before an undo, naming the operation as the journal's
// list shows it (JournalOperationText).
std::string UndoQuestion(const std::string& operation, int records);
// The information box at the end of an undo.
std::string UndoSummaryText(const UndoResult& result);
// Where an undo stopped (a stop request or an error) and its counts up to
// there.
std::string UndoStoppedText(const UndoResult& result, std::size_t records);

// Undoes the operation `id` after a Yes to UndoQuestion (a No changes
// nothing and returns nullopt). Each record gets back its value before only
// while it holds exactly the value written and its key names it alone; a
// record that already holds its value before is not written. Messages are
// processed between records: a stop request ends the undo there
// (OperationCancelled saying where). A journal that cannot be written ends it
// with JournalError; a journal row naming a table or column the tool never
// changes ends it with DbError before anything changed.
std::optional<UndoResult> UndoJournaledOperation(db::Session& db, Shell& shell, const std::string& id,
                                                 const JournalContext& context);

}  // namespace jc::audit
