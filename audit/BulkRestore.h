#pragma once
// Bulk restore of the dispensing records found by the last dispensing audit:
// each listed record receives the stored value of its customer's active
// record, when that value decrypts to a sound number that is the record's own.
#include <string>
#include <vector>

#include "audit/Journal.h"
#include "common/Shell.h"
#include "crypto/Codec.h"
#include "db/Session.h"
#include "ui/FormModel.h"

namespace jc::audit {

struct RestoreResult {
  std::vector<ui::RestorePair> restored;  // updated, in Grid_Sub order
  int examined = 0;     // pairs looked at, the one it stopped on included
  int alreadySame = 0;  // the record already held exactly the value: not written
  // Skipped, by reason; no statement ran for these.
  int noRecordNumber = 0;  // the pair has no dispensing record number
  int unsoundValue = 0;    // the customer value is masked, empty or gives no sound number now
  int otherNumber = 0;     // the value's number does not begin with the record's seven digits
  // The UPDATE ran but changed nothing: the record no longer held the number
  // and value the audit saw (changed since by another program or a repair).
  int changedSinceAudit = 0;
  int failed = 0;  // the UPDATE failed; the row stays uncoloured

  int Skipped() const { return noRecordNumber + unsoundValue + otherNumber + changedSinceAudit; }
};

// What the restore does with one pair, decided on the pair as the audit kept
// it and on its customer value's decryption now (the rules below).
enum class PairVerdict { Write, AlreadySame, NoRecordNumber, UnsoundValue, OtherNumber };
PairVerdict JudgePair(const ui::RestorePair& pair, crypto::Codec& codec);

// The kept pairs counted by verdict, before anything is written.
struct RestorePlan {
  int write = 0, alreadySame = 0, noRecordNumber = 0, unsoundValue = 0, otherNumber = 0;
};
RestorePlan PlanRestore(const ui::FormModel& form, crypto::Codec& codec);

// The question asked before the restore: the table, the records whose value
// it will replace, and those it leaves, with why.
std::string RestoreQuestion(const ui::FormModel& form, const RestorePlan& plan);

// The information box at the end of a restore: the records restored and
// those skipped, for each reason, and those whose statement failed.
std::string RestoreSummaryText(const RestoreResult& result);

// Where a restore stopped (a stop request or an error) and its counts up to
// there.
std::string RestoreStoppedText(const RestoreResult& result, std::size_t pairs);

// Handler of "주민번호 복구". Acts only on the pairs kept by the last
// dispensing audit that listed rows, with the table RestoreKind names ("P":
// TV_PRES..PS_MAIN, "B": TV_PRES..INS_COMPOS; anything else does nothing).
// A pair is skipped when it has no record number, when its customer value
// decrypted to a text with '*' at audit time or does not decrypt now to a
// whole resident number of 13 digits (so an empty value, the seven digits
// alone or a text with letters are never written), or when that number does
// not begin with the seven digits of the record's masked number (the value
// of another person). A record that already holds exactly the value is not
// written, nor journaled, and is counted apart (so a restore run again
// changes nothing). Otherwise TEMPNUM of the dispensing record with the
// pair's PRESERIAL is set to the trimmed value, only while the record still
// holds the PANUM the audit read and exactly the TEMPNUM it read; the pair's
// Grid_Sub row turns light green when a record was updated. Ends with one
// information box (RestoreSummaryText); Btn_Restore stays enabled and the
// pairs kept, so it can run again. Refuses to start (CodecUnusable) when the
// codec cannot decrypt.
// Each record's UPDATE commits together with its journal rows (Journal.h);
// a journal that cannot be written ends the restore with JournalError before
// that record changed. Messages are processed between records: a stop
// request ends the restore there (OperationCancelled saying where). Whatever
// ends it early, the box says how far it got and what it did up to there.
RestoreResult Btn_RestoreClick(ui::FormModel& form, db::Session& db, crypto::Codec& codec, Shell& shell,
                               const JournalContext& journal = SystemJournalContext());

}  // namespace jc::audit
