#pragma once
// Row-by-row repair of a customer found by the audit: copies the stored value
// of a history row into the customer's records of that value's number.
#include <string>

#include "audit/Journal.h"
#include "common/Shell.h"
#include "crypto/Codec.h"
#include "db/Session.h"
#include "ui/FormModel.h"

namespace jc::audit {

// Shown after a successful repair, followed by the number of records changed
// (RepairDoneText).
inline constexpr const char* kRepairDone = "복구완료";
// Refusals: the current history row holds no customer code, or no stored
// value; no statement runs.
inline constexpr const char* kRepairNoCustomerCode = "고객코드가 없어 복구할 수 없습니다.";
inline constexpr const char* kRepairNoValue = "복구할 암호화 값이 없습니다.";
// The value to copy does not decrypt, now, to a sound number (empty, or with
// '*' in its first 13 characters): copying it would replace the customer's
// values with one that gives no number back. No statement runs.
inline constexpr const char* kRepairUnsoundValue =
    "복구할 암호화 값이 올바른 주민번호로 복호화되지 않아 복구하지 않았습니다.";
// No masked record of the customer with the seven digits of the value's
// number would change (none has them, or every one already holds the value
// or a sound value of another number): nothing was changed.
inline constexpr const char* kRepairNoRecordOfTheNumber =
    "복구할 값의 주민번호 앞 7자리와 같은 주민번호로 가려 저장된 고객 기록 중 바꿀 기록이 없어 복구하지 않았습니다.";
// The UPDATE failed; nothing was changed. The provider's text follows on a
// second line.
inline constexpr const char* kRepairFailed = "복구 실패: 고객 암호화 값을 저장하지 못했습니다.";

// What the repair would do to each record of the customer, decided from the
// records as read just before the question.
struct RepairPlan {
  int toWrite = 0;      // masked, the value's seven digits, a value to replace
  int alreadySame = 0;  // already hold exactly the value: not written
  // Left alone:
  int plainNumber = 0;  // the number is stored in clear: the migration encrypts it
  int otherNumber = 0;  // masked with other seven digits: another person's record
  int otherValue = 0;   // holds a sound value of another whole number
  int LeftAlone() const { return plainNumber + otherNumber + otherValue; }
};

// The question asked before the UPDATE: the customer, the history row, how
// many of the customer's records will receive the row's value, and how many
// are left alone and why.
std::string RepairQuestionText(const std::string& name, const std::string& code, int row, const RepairPlan& plan);
// The number of records changed, those that already held the value and
// those left alone, and why.
std::string RepairCountsText(long long changed, const RepairPlan& plan);
// "복구완료" with RepairCountsText.
std::string RepairDoneText(long long changed, const RepairPlan& plan);

// What a repair of the current history row came to.
enum class RepairOutcome {
  NoCustomerCode,       // refused: the row holds no customer code
  NoValue,              // refused: the row holds no stored value
  UnsoundValue,         // refused: the value does not decrypt to a sound number
  NoRecordOfTheNumber,  // nothing to change: no record has the value's number
  Declined,             // the operator answered No
  Failed,               // the UPDATE failed
  Done,                 // the UPDATE changed the customer's records
};

// Repairs from Grid_Sub's current row without looking at the button or the
// mode: the refusals, the count of the records to change, the question (a
// No changes nothing), the UPDATE and its message box, as described below.
// The UPDATE and the journal rows of the records it changes commit together
// (Journal.h); a journal that cannot be written ends the repair with
// JournalError before anything changed.
RepairOutcome RepairCurrentRow(ui::FormModel& form, db::Session& db, crypto::Codec& codec, Shell& shell,
                               const JournalContext& journal = SystemJournalContext());

// After a repair of the customer `code`: its rows in the customer audit's
// list (Grid_Main) are judged again from the records as they are now; a row
// whose record's value no longer decrypts to a text with '*' is removed, as
// the audit would no longer list it. The lower grid keeps its history.
void RecheckListedCustomer(ui::FormModel& form, db::Session& db, crypto::Codec& codec, const std::string& code);

// Handler of a mouse press in Grid_Sub, with the grid row under the pointer
// (0 the header, -1 below the rows). Acts for the right button alone, only
// while CustomerMode is on, and only on a data row: that row becomes current
// and the repair runs from it. The value in column 6 is copied into the
// TV_BASE..CD_PERSON records of the customer code in column 5 (code and
// value as the cells hold them) that are masked ("8103151******"), carry the
// seven leading digits of the value's number and do not hold a sound value
// of another whole number, after the operator has confirmed the question.
// Each record is written only while it holds what was read (its number and
// its value, compared exactly); a record that already holds the value is
// not written. A row whose code or value is empty after trimming, or whose
// value does not decrypt (at the time of the repair) to a whole resident
// number, is refused with an information box, and so is a repair that
// would change no record; a failed UPDATE is reported in the error box.
void Grid_SubMouseDown(ui::FormModel& form, db::Session& db, crypto::Codec& codec, Shell& shell,
                       bool rightButton, int row, const JournalContext& journal = SystemJournalContext());

}  // namespace jc::audit
