// What the database holds that the technician needs to know before an
// operation: the journal's last operation, work tables still holding plain
// numbers, the migration's state, and whether the temporary folder has room
// for what the largest audit keeps there.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "audit/Undo.h"
#include "db/Names.h"
#include "db/Query.h"
#include "health/Checks.h"
#include "migration/MigrationStatus.h"
#include "migration/WorkTables.h"

namespace jc::health {

namespace {

// The tables the long operations go through: the customers (the customer
// audit, the repairs) and the dispensing records (their audits, the restore).
constexpr std::string_view kSizedTables[] = {db::names::CD_PERSON, db::names::PS_MAIN, db::names::INS_COMPOS};
// Builds the count statement for one qualified table; the CNT alias is the column ReadTableSizes
// reads back.
std::string CountSql(std::string_view table) { return "SELECT COUNT(*) AS CNT FROM " + std::string(table); }

// What a result row costs in the temporary file when an audit's result
// outgrows memory (db/RowStore.h): its cells as text with their lengths,
// generously.
constexpr long long kSpilledBytesPerRow = 512;

// Rounds up to whole megabytes: 0 bytes show as 0 MB, 1 byte as 1 MB, 1,048,577 bytes as 2 MB.
std::string Megabytes(long long bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB"; }

}  // namespace

// Below a second, whole milliseconds; from a second on, seconds with one truncated decimal: 1349
// gives "1.3 s" and 1999 gives "1.9 s".
std::string Milliseconds(long long ms) {
  if (ms < 1000) return std::to_string(ms) + " ms";
  return std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100) + " s";
}

TableSizes ReadTableSizes(db::Session& db) {
  TableSizes sizes;
  for (std::string_view table : kSizedTables) {
    // A table whose count does not open or returns no row is skipped, so the result may hold fewer
    // than three entries, or none.
    if (!db::OpenQuery(db.Ado_Qry, CountSql(table)) || db.Ado_Qry.Eof()) continue;
    sizes.emplace_back(std::string(table), std::atoll(db.Ado_Qry.FieldAsString("CNT").c_str()));
  }
  db.Ado_Qry.Close();
  // Largest count first; stable_sort keeps the order of kSizedTables among equal counts, so
  // callers taking front() get a fixed table on ties.
  std::stable_sort(sizes.begin(), sizes.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return sizes;
}

void CheckData(db::Session& db, Report& r) {
  // The journal's last operation.
  const auto last = audit::ListJournal(db, 1);
  // The journal is asked for one entry; an empty answer means no operation has been journaled yet.
  if (last.empty()) {
    r.Ok("journal.last", r.T("no journaled operation yet", "기록된 작업 없음"));
  } else {
    const audit::JournaledOperationSummary& op = last.front();
    r.Ok("journal.last", r.T("last operation: ", "마지막 작업: ") + op.name + " " + op.time + " " + op.user + "@" +
                             op.machine + " (" + audit::JournalChangeText(op) + ", id " + op.id + ")");
  }

  // Work tables holding plain numbers.
  std::string holding;
  // Only work tables that exist and still hold plain numbers are listed, as "name count" joined by
  // commas; the Korean counter word is appended only in the Korean text.
  for (const migration::WorkTable& w : migration::ReadWorkTables(db))
    if (w.present && w.plainNumbers > 0)
      holding += (holding.empty() ? "" : ", ") + w.table + " " + std::to_string(w.plainNumbers) + r.T("", "건");
  if (holding.empty())
    r.Ok("work.tables", r.T("no work table holds plain numbers", "평문 주민번호가 든 작업 테이블 없음"));
  else
    r.Warn("work.tables", r.T("work tables hold plain numbers: ", "평문 주민번호가 든 작업 테이블: ") + holding,
           r.T("once the migration is done, drop them (cleanup, or the technician's view's button)",
               "암호화를 마쳤으면 지우십시오 (cleanup 명령 또는 기술자 화면의 [작업 테이블 지우기])"));

  // The migration in one line.
  const migration::MigrationStatusReport status = migration::ReadMigrationStatus(db, nullptr);
  long long toMask = 0, staying = 0, masked = 0;
  int unreadable = 0;
  std::string firstError;
  // Sums the three counts over every column the status read; a column that could not be read adds
  // nothing to them but is counted in unreadable.
  for (const migration::ColumnStatus& c : status.columns) {
    toMask += c.plainToMask;
    staying += c.plainStaying;
    masked += c.masked;
    if (!c.unreadable.empty()) {
      // Only the first unreadable column's message goes into the line; the others show only in the
      // count.
      if (unreadable++ == 0) firstError = c.table + "." + c.numberColumn + ": " + c.unreadable;
    }
  }
  const std::string line =
      r.T(std::to_string(masked) + " masked, " + std::to_string(toMask) + " plain numbers the run would mask, " +
              std::to_string(staying) + " plain staying; mapping table " +
              (status.mappingReadable ? std::to_string(status.mappingNumbers) + " numbers" : std::string("absent")),
          "마스킹 " + std::to_string(masked) + "건, 암호화진행이 마스킹할 평문 " + std::to_string(toMask) +
              "건, 남는 평문 " + std::to_string(staying) + "건; 매핑테이블 " +
              (status.mappingReadable ? std::to_string(status.mappingNumbers) + "건" : std::string("없음")));
  // Unreadable columns turn the same summary into a warning with the first error appended.
  if (unreadable == 0)
    r.Ok("migration.state", line);
  else
    r.Warn("migration.state",
           line + r.T("; " + std::to_string(unreadable) + " column(s) could not be counted (" + firstError + ")",
                      "; 셀 수 없는 열 " + std::to_string(unreadable) + "개 (" + firstError + ")"),
           r.T("see migration-status for each table", "테이블별 상태는 migration-status로 보십시오"));
}

void CheckTemporarySpace(const TableSizes& sizes, Report& r) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  // Without a temporary folder nothing else can be measured, so the check fails and stops here.
  if (ec) {
    r.Fail("temp.space", r.T("no temporary folder: ", "임시 폴더가 없습니다: ") + ec.message(),
           r.T("set TMP or TEMP (TMPDIR on Linux) to a folder that exists", "TMP 또는 TEMP(Linux는 TMPDIR)를 있는 "
                                                                             "폴더로 정하십시오"));
    return;
  }
  const std::filesystem::space_info space = std::filesystem::space(folder, ec);
  // Unreadable free space only warns: the folder exists, only its room is unknown.
  if (ec) {
    r.Warn("temp.space", r.T("the free space of " + PathToUtf8(folder) + " cannot be read: ",
                             PathToUtf8(folder) + "의 빈 공간을 읽을 수 없습니다: ") + ec.message(),
           r.T("make sure the temporary folder has room", "임시 폴더에 빈 공간이 있는지 확인하십시오"));
    return;
  }
  const long long available = static_cast<long long>(space.available);
  // sizes arrives sorted largest first from ReadTableSizes, so front() is the biggest table; with
  // no counted table needed is 0 and the check passes.
  const long long rows = sizes.empty() ? 0 : sizes.front().second;
  // Example: 2,000,000 rows times 512 bytes is 1,024,000,000 bytes, shown as 977 MB.
  const long long needed = rows * kSpilledBytesPerRow;
  const std::string largest = sizes.empty() ? std::string("-") : sizes.front().first;
  const std::string found =
      r.T(Megabytes(available) + " free in " + PathToUtf8(folder) + "; the largest audit (" + largest + ", " +
              std::to_string(rows) + " rows) may keep up to " + Megabytes(needed) + " there",
          PathToUtf8(folder) + " 빈 공간 " + Megabytes(available) + "; 가장 큰 점검(" + largest + ", " +
              std::to_string(rows) + "행)이 최대 " + Megabytes(needed) + "를 씁니다");
  const std::string todo = r.T("free space on that drive, or point TMP/TEMP (TMPDIR) at a drive with room",
                               "그 드라이브의 공간을 비우거나 TMP/TEMP(TMPDIR)를 여유 있는 드라이브로 정하십시오");
  // Less free space than needed fails, less than twice needed warns: with 977 MB needed, 1,500 MB
  // free warns and 2,000 MB passes.
  if (available < needed)
    r.Fail("temp.space", found, todo);
  else if (available < 2 * needed)
    r.Warn("temp.space", found, todo);
  else
    r.Ok("temp.space", found);
}

}  // namespace jc::health
