#include "audit/BulkRestore.h"

#include <string>

#include "audit/HistoryView.h"
#include "common/Text.h"
#include "db/Names.h"
#include "db/Query.h"

namespace jc::audit {

namespace {

const std::string kRestorePsMain =
    "UPDATE " + std::string(db::names::PS_MAIN) + "    SET TEMPNUM  = ";
const std::string kRestoreInsCompos =
    "UPDATE " + std::string(db::names::INS_COMPOS) + "    SET TEMPNUM  = ";
const char* const kRestoreWhere = " WHERE PRESERIAL = ";
// Only while the record still holds what the audit read, its number and its
// value compared exactly: a record changed since by another program or a
// repair is not overwritten.
const char* const kRestoreUnchangedNumber = " AND PANUM = ";
const char* const kRestoreAnd = " AND ";

}  // namespace

PairVerdict JudgePair(const ui::RestorePair& pair, crypto::Codec& codec) {
  // An empty record number would address every record without one.
  if (Trim(pair.preserial).empty()) return PairVerdict::NoRecordNumber;
  // Decide again on the value that would be written: a customer without an
  // active record has none, and one that gives no whole number back would
  // replace the record's value with another unusable one.
  const std::string value = Trim(pair.value);
  std::string plain;
  if (!value.empty() && Trim(pair.plain).find('*') == std::string::npos) plain = codec.DecryptJumin(value);
  if (!IsSoundDecryption(plain)) return PairVerdict::UnsoundValue;
  // The customer's active record may hold another number than the
  // dispensing record (a corrected number, two active records): its value
  // would give the record another person's number.
  if (!DecryptionBelongsToNumber(plain, pair.recordNumber)) return PairVerdict::OtherNumber;
  if (pair.recordValue == value) return PairVerdict::AlreadySame;  // nothing to write
  return PairVerdict::Write;
}

RestorePlan PlanRestore(const ui::FormModel& form, crypto::Codec& codec) {
  RestorePlan plan;
  for (const ui::RestorePair& pair : form.RestorePairs) {
    switch (JudgePair(pair, codec)) {
      case PairVerdict::Write: ++plan.write; break;
      case PairVerdict::AlreadySame: ++plan.alreadySame; break;
      case PairVerdict::NoRecordNumber: ++plan.noRecordNumber; break;
      case PairVerdict::UnsoundValue: ++plan.unsoundValue; break;
      case PairVerdict::OtherNumber: ++plan.otherNumber; break;
    }
  }
  return plan;
}

std::string RestoreQuestion(const ui::FormModel& form, const RestorePlan& plan) {
  const std::string table(form.RestoreKind == "B" ? db::names::INS_COMPOS : db::names::PS_MAIN);
  const int skipped = plan.alreadySame + plan.noRecordNumber + plan.unsoundValue + plan.otherNumber;
  std::string text = "주민번호 복구: " + table + "의 기록 " + std::to_string(plan.write) +
                     "건의 암호화 값을 고객의 암호화 값으로 바꿉니다.";
  if (skipped > 0)
    text += " 목록의 나머지 " + std::to_string(skipped) + "건은 바꾸지 않습니다 (이미 같은 값 " +
            std::to_string(plan.alreadySame) + "건, 고객 암호화 값 불량 " + std::to_string(plan.unsoundValue) +
            "건, 주민번호 앞 7자리 불일치 " + std::to_string(plan.otherNumber) + "건, 일련번호 없음 " +
            std::to_string(plan.noRecordNumber) + "건).";
  return text + " 바꾼 값은 변경 기록에 남아 되돌리기로 되돌릴 수 있습니다. 계속하시겠습니까?";
}

std::string RestoreSummaryText(const RestoreResult& r) {
  std::string text = "주민번호 복구: " + std::to_string(r.restored.size()) + "건 복구, 이미 같은 값 " +
                     std::to_string(r.alreadySame) + "건, " + std::to_string(r.Skipped()) +
                     "건 건너뜀 (일련번호 없음 " + std::to_string(r.noRecordNumber) + "건, 고객 암호화 값 불량 " +
                     std::to_string(r.unsoundValue) + "건, 주민번호 앞 7자리 불일치 " +
                     std::to_string(r.otherNumber) + "건, 검증 후 변경된 기록 " +
                     std::to_string(r.changedSinceAudit) + "건)";
  if (r.failed > 0) text += ", " + std::to_string(r.failed) + "건 실패";
  // Records skipped for their customer's value are restored only once that
  // value is right: say how to get there.
  if (r.unsoundValue > 0)
    text += "\n고객 암호화 값이 불량한 " + std::to_string(r.unsoundValue) +
            "건은 고객의 값부터 바로잡아야 복구할 수 있습니다: [고객 복호화검증]에서 그 고객을 골라 아래 이력 표의 "
            "올바른 행을 오른쪽 클릭해 고객의 값을 복구한 뒤, 조제내역을 다시 점검하고 [주민번호 복구]를 누르세요.";
  return text;
}

namespace {

// The restore's loop; result holds the counts up to where it stopped when
// something passes out of it.
void RestorePairs(ui::FormModel& form, db::Session& db, crypto::Codec& codec, Shell& shell,
                  const JournalContext& journal, const std::string& head, RestoreResult& result) {
  const std::string table(form.RestoreKind == "P" ? db::names::PS_MAIN : db::names::INS_COMPOS);
  std::optional<JournalOperation> op;  // begun before the first change
  ui::ResultGrid& grid = form.Grid_Sub;
  // The changes go in batches; a stop request is taken between two batches,
  // never inside one, so that every record before it is whole.
  JournaledBatch batch(
      db,
      [&]() -> JournalOperation& {
        if (!op) op = BeginJournalOperation(db, journal, "restore");
        return *op;
      },
      [&] { ++result.examined; });
  shell.ProcessMessages();
  for (const ui::RestorePair& pair : form.RestorePairs) {
    if (batch.Full()) {
      batch.Send();
      shell.ProcessMessages();
    }
    const std::string value = Trim(pair.value);
    switch (JudgePair(pair, codec)) {
      case PairVerdict::NoRecordNumber: batch.Skip([&] { ++result.noRecordNumber; }); continue;
      case PairVerdict::UnsoundValue: batch.Skip([&] { ++result.unsoundValue; }); continue;
      case PairVerdict::OtherNumber: batch.Skip([&] { ++result.otherNumber; }); continue;
      case PairVerdict::AlreadySame: batch.Skip([&] { ++result.alreadySame; }); continue;
      case PairVerdict::Write: break;
    }
    const std::string where = kRestoreWhere + db::QuotedStr(pair.preserial) + kRestoreUnchangedNumber +
                              db::QuotedStr(pair.recordNumber) + kRestoreAnd +
                              ExactlyEquals(std::string(db::names::col::TEMPNUM), pair.recordValue);
    batch.Add(JournaledUpdate{table, "PRESERIAL", "", "TEMPNUM", where, head + db::QuotedStr(value), value,
                              pair.preserial, ""},
              // Settled after the loop has moved on, and the pairs are read
              // from their store one at a time: the pair is copied.
              [&, pair](std::optional<ChangeOutcome> outcome) {
                if (!outcome) {
                  ++result.failed;
                  return;
                }
                if (outcome->changed == 0) {
                  // Already the value (a restore run again), or changed since the audit.
                  ++(outcome->holdsValue ? result.alreadySame : result.changedSinceAudit);
                  return;
                }
                if (pair.row < grid.RowCount()) grid.SetRowColor(pair.row, ui::kRestoredRowColor);
                result.restored.push_back(pair);
              });
  }
  batch.Send();
}

}  // namespace

RestoreResult Btn_RestoreClick(ui::FormModel& form, db::Session& db, crypto::Codec& codec, Shell& shell,
                               const JournalContext& journal) {
  RestoreResult result;
  const std::string* head = nullptr;
  if (form.RestoreKind == "P")
    head = &kRestorePsMain;
  else if (form.RestoreKind == "B")
    head = &kRestoreInsCompos;
  if (!head || form.RestorePairs.empty()) return result;
  crypto::RequireUsableCodec(codec);
  try {
    RestorePairs(form, db, codec, shell, journal, *head, result);
  } catch (const OperationCancelled& stop) {
    // Says where it stopped and what was done up to there; each record
    // before it is restored (with its journal rows) or untouched.
    throw OperationCancelled(std::string(stop.what()) + "\n" + RestoreStoppedText(result, form.RestorePairs.size()));
  } catch (...) {
    // The counts up to the failure are true: the records restored stay
    // restored. The error itself follows in the error box.
    shell.ShowMessage(RestoreStoppedText(result, form.RestorePairs.size()));
    throw;
  }
  shell.ShowMessage(RestoreSummaryText(result));
  return result;
}

std::string RestoreStoppedText(const RestoreResult& result, std::size_t pairs) {
  return "주민번호 복구 중단: " + std::to_string(result.examined) + "/" + std::to_string(pairs) +
         "건째 기록에서 멈춤 (앞의 기록은 각각 끝까지 처리됨). 그때까지 " + RestoreSummaryText(result);
}

}  // namespace jc::audit
