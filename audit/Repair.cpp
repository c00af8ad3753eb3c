#include "audit/Repair.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "audit/HistoryView.h"
#include "common/Text.h"
#include "crypto/ResidentNumber.h"
#include "db/Names.h"
#include "db/Query.h"

namespace jc::audit {

namespace {
const std::string kRepairHead =
    "UPDATE " + std::string(db::names::CD_PERSON) + "    SET TEMPNUM = ";
// Each record by its code and sequence, and only while it holds the number
// and the value read for the plan: a record changed since is left as it is.
const char* const kRepairWhere = " WHERE CUSCODE = ";
// The repaired customer's records, to judge again the rows the audit lists.
const std::string kRecheckHead = "SELECT SEQ, TEMPNUM FROM " + std::string(db::names::CD_PERSON) + kRepairWhere;
const char* const kRepairSeq = " AND SEQ = ";
const char* const kRepairNumber = " AND PANUM = ";
const char* const kRepairAnd = " AND ";
// The customer's records, read for the plan.
const std::string kRecordsHead =
    "SELECT SEQ, PANUM, TEMPNUM FROM " + std::string(db::names::CD_PERSON) + " WHERE CUSCODE = ";

struct CustomerRecord {
  std::string seq, panum;
  std::optional<std::string> tempnum;
};

// True for a number stored masked: its last six characters are '*'.
bool IsMaskedNumber(const std::string& panum) {
  const std::string number = Trim(panum);
  return number.size() >= 6 && number.compare(number.size() - 6, 6, "******") == 0;
}

std::string LeftAloneText(const RepairPlan& plan) {
  return "그대로 둘 기록 " + std::to_string(plan.LeftAlone()) + "건 (주민번호가 암호화되지 않은 기록 " +
         std::to_string(plan.plainNumber) + "건: 암호화 진행에서 처리, 주민번호 앞 7자리가 다른 기록 " +
         std::to_string(plan.otherNumber) + "건, 다른 주민번호의 올바른 값을 가진 기록 " +
         std::to_string(plan.otherValue) + "건)";
}
}  // namespace

std::string RepairQuestionText(const std::string& name, const std::string& code, int row, const RepairPlan& plan) {
  return "고객 " + name + "(고객코드 " + code + ")의 기록 " + std::to_string(plan.toWrite) + "건의 암호화 값을 " +
         std::to_string(row) + "번째 행의 값으로 바꿉니다. 이미 같은 값 " + std::to_string(plan.alreadySame) +
         "건, " + LeftAloneText(plan) +
         ". 바꾼 값은 변경 기록에 남아 되돌리기로 되돌릴 수 있습니다. 복구하시겠습니까?";
}

std::string RepairCountsText(long long changed, const RepairPlan& plan) {
  return "고객 기록 " + std::to_string(changed) + "건 변경, 이미 같은 값 " + std::to_string(plan.alreadySame) +
         "건, " + LeftAloneText(plan);
}

std::string RepairDoneText(long long changed, const RepairPlan& plan) {
  return std::string(kRepairDone) + " (" + RepairCountsText(changed, plan) + ")";
}

RepairOutcome RepairCurrentRow(ui::FormModel& form, db::Session& db, crypto::Codec& codec, Shell& shell,
                               const JournalContext& journal) {
  const ui::ResultGrid& grid = form.Grid_Sub;
  const int row = grid.CurrentRow();
  // Row 0 is the header; its cells are captions, not a customer.
  const std::string code = row >= 1 ? grid.Cell(5, row) : std::string();
  const std::string value = row >= 1 ? grid.Cell(6, row) : std::string();

  // An empty code would address every record without a code, an empty value
  // would wipe the customer's good values: refuse both.
  if (Trim(code).empty()) {
    shell.ShowMessage(kRepairNoCustomerCode);
    return RepairOutcome::NoCustomerCode;
  }
  if (Trim(value).empty()) {
    shell.ShowMessage(kRepairNoValue);
    return RepairOutcome::NoValue;
  }

  // The grid's verdict may be stale or made without a usable key (every
  // decryption then comes back empty, which holds no '*'): decide again now.
  const std::string plain = codec.DecryptJumin(value);
  if (!IsSoundDecryption(plain)) {
    shell.ShowMessage(kRepairUnsoundValue);
    return RepairOutcome::UnsoundValue;
  }

  const std::string number = crypto::FullResidentNumber(plain);
  const std::string digits = number.substr(0, kKeptDigits);

  // The customer's records as they are now, each judged on its own.
  db.SqlText = kRecordsHead + db::QuotedStr(code);
  if (!db::OpenQuery(db.Ado_Qry, db.SqlText)) {
    shell.ShowError(std::string(kRepairFailed) + "\n" + db.Ado_Qry.LastError());
    return RepairOutcome::Failed;
  }
  std::vector<CustomerRecord> records;
  for (db::TADOQuery& q = db.Ado_Qry; !q.Eof(); q.Next()) {
    CustomerRecord r{q.FieldAsString(db::names::col::SEQ), q.FieldAsString(db::names::col::PANUM), std::nullopt};
    if (!q.FieldIsNull(db::names::col::TEMPNUM)) r.tempnum = q.FieldAsString(db::names::col::TEMPNUM);
    records.push_back(std::move(r));
  }
  db.Ado_Qry.Close();

  RepairPlan plan;
  // One per record to write (its WHERE and sequence number); records alike
  // share one.
  std::vector<std::pair<std::string, std::string>> wheres;
  for (const CustomerRecord& r : records) {
    if (!IsMaskedNumber(r.panum)) {
      ++plan.plainNumber;  // left in clear for the migration, which takes rows without a value
      continue;
    }
    if (KeptDigits(r.panum) != digits) {
      ++plan.otherNumber;
      continue;
    }
    if (r.tempnum && *r.tempnum == value) {
      ++plan.alreadySame;
      continue;
    }
    const std::string own = r.tempnum ? crypto::FullResidentNumber(codec.DecryptJumin(*r.tempnum)) : std::string();
    if (!own.empty() && own != number) {
      ++plan.otherValue;
      continue;
    }
    ++plan.toWrite;
    const std::string where = kRepairWhere + db::QuotedStr(code) + kRepairSeq + db::QuotedStr(r.seq) +
                              kRepairNumber + db::QuotedStr(r.panum) + kRepairAnd +
                              ExactlyEquals(std::string(db::names::col::TEMPNUM), r.tempnum);
    if (std::find_if(wheres.begin(), wheres.end(), [&](const auto& w) { return w.first == where; }) == wheres.end())
      wheres.emplace_back(where, r.seq);
  }
  if (plan.toWrite == 0) {
    shell.ShowMessage(std::string(kRepairNoRecordOfTheNumber) + "\n" + RepairCountsText(0, plan));
    return RepairOutcome::NoRecordOfTheNumber;
  }
  if (!shell.Confirm(RepairQuestionText(grid.Cell(1, row), code, row, plan))) return RepairOutcome::Declined;

  JournalOperation op = BeginJournalOperation(db, journal, "repair");
  long long changed = 0;
  // The customer's records are written together in one transaction; when
  // one of them fails, each goes again on its own and the repair stops at
  // the failing one, the ones before it repaired.
  struct Stopped {};
  JournaledBatch batch(db, [&]() -> JournalOperation& { return op; }, [] {});
  for (const auto& [where, seq] : wheres)
    batch.Add(JournaledUpdate{std::string(db::names::CD_PERSON), "CUSCODE", "SEQ", "TEMPNUM", where,
                              kRepairHead + db::QuotedStr(value), value, code, seq},
              [&](std::optional<ChangeOutcome> result) {
                if (!result) throw Stopped{};
                changed += result->changed;
              });
  try {
    batch.Send();
  } catch (const Stopped&) {
    shell.ShowError(std::string(kRepairFailed) + "\n" + db.Ado_Exec.LastError() + "\n그때까지 " +
                    RepairCountsText(changed, plan));
    return RepairOutcome::Failed;
  }
  if (changed == 0) {
    // Every record changed between the plan and its UPDATE.
    shell.ShowMessage(std::string(kRepairNoRecordOfTheNumber) + "\n" + RepairCountsText(0, plan));
    return RepairOutcome::NoRecordOfTheNumber;
  }
  shell.ShowMessage(RepairDoneText(changed, plan));
  RecheckListedCustomer(form, db, codec, code);
  return RepairOutcome::Done;
}

void RecheckListedCustomer(ui::FormModel& form, db::Session& db, crypto::Codec& codec, const std::string& code) {
  ui::ResultGrid& listed = form.Grid_Main;
  bool any = false;
  for (int r = 1; r < listed.RowCount(); ++r) any = any || listed.Cell(5, r) == code;
  if (!any) return;
  db.SqlText = kRecheckHead + db::QuotedStr(code);
  if (!db::OpenQuery(db.Ado_Qry, db.SqlText)) throw db::DbError(db.Ado_Qry.LastError());
  std::vector<std::pair<std::string, std::string>> records;  // SEQ, TEMPNUM
  for (db::TADOQuery& q = db.Ado_Qry; !q.Eof(); q.Next())
    records.emplace_back(Trim(q.FieldAsString("SEQ")), q.FieldAsString("TEMPNUM"));
  db.Ado_Qry.Close();
  // From the bottom up, so that a removal does not move the rows still to see.
  for (int r = listed.RowCount() - 1; r >= 1; --r) {
    if (listed.Cell(5, r) != code) continue;
    const auto record = std::find_if(records.begin(), records.end(),
                                     [&](const auto& rec) { return rec.first == Trim(listed.Cell(0, r)); });
    if (record == records.end()) continue;
    const std::string decryption = codec.DecryptJumin(record->second);
    // The audit lists a record whose value decrypts to a text with '*'.
    if (decryption.find('*') == std::string::npos) listed.RemoveRows(r, 1);
    else listed.SetCell(3, r, decryption);
  }
}

void Grid_SubMouseDown(ui::FormModel& form, db::Session& db, crypto::Codec& codec, Shell& shell,
                       bool rightButton, int row, const JournalContext& journal) {
  if (!form.CustomerMode || !rightButton) return;
  // Only a press on a data row repairs, and from that row: the grid's
  // current row is not shown, and a press below the rows names none.
  if (row < 1 || row >= form.Grid_Sub.RowCount()) return;
  form.Grid_Sub.SetCurrentRow(row);
  RepairCurrentRow(form, db, codec, shell, journal);
}

}  // namespace jc::audit
