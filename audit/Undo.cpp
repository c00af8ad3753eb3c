#include "audit/Undo.h"

#include <algorithm>
#include <string_view>

#include "common/Text.h"
#include "db/Names.h"
#include "db/Query.h"

namespace jc::audit {

namespace {

// The records a journal row may name: the tables the repair and the restore
// write, their key columns, and the one column they write. Anything else in
// the table (changed by hand) is refused, never pasted into a statement.
struct JournaledTable {
  std::string_view table, key1, key2;
};
constexpr JournaledTable kTables[] = {
    {db::names::CD_PERSON, db::names::col::CUSCODE, db::names::col::SEQ},
    {db::names::PS_MAIN, db::names::col::PRESERIAL, ""},
    {db::names::INS_COMPOS, db::names::col::PRESERIAL, ""},
};
constexpr std::string_view kColumn = db::names::col::TEMPNUM;

const JournaledTable* Find(const std::string& table) {
  for (const JournaledTable& t : kTables)
    if (t.table == table) return &t;
  return nullptr;
}

std::string Quoted(const std::optional<std::string>& v) { return v ? db::QuotedStr(*v) : "NULL"; }

std::optional<std::string> Field(const db::TADOQuery& q, const char* name) {
  if (q.FieldIsNull(name)) return std::nullopt;
  return q.FieldAsString(name);
}

// The WHERE that finds a journaled record by its key.
std::string KeyWhere(const JournaledTable& t, const JournaledRecord& r) {
  std::string where = " WHERE " + std::string(t.key1) + " = " + db::QuotedStr(r.key1);
  if (!t.key2.empty()) where += " AND " + std::string(t.key2) + " = " + db::QuotedStr(r.key2);
  return where;
}

// The WHERE that finds a journaled record while it holds exactly `value`.
std::string RecordWhere(const JournaledTable& t, const JournaledRecord& r, const std::optional<std::string>& value) {
  return KeyWhere(t, r) + " AND " + ExactlyEquals(std::string(kColumn), value);
}

const JournaledTable& Checked(const JournaledRecord& r) {
  const JournaledTable* t = Find(r.table);
  if (!t || r.column != kColumn)
    throw db::DbError("변경 기록의 " + r.table + "." + r.column +
                      "은 이 도구가 바꾸는 열이 아닙니다. 되돌리지 않았습니다.");
  // An empty key would address every record without one.
  if (Trim(r.key1).empty() || (!t->key2.empty() && Trim(r.key2).empty()))
    throw db::DbError("변경 기록의 " + r.table + " 기록에 키가 없습니다. 되돌리지 않았습니다.");
  return *t;
}

}  // namespace

namespace {

// The last `last` operations (only the one with the given id, when given).
std::vector<JournaledOperationSummary> ReadSummaries(db::Session& db, int last, const std::string* id) {
  // Each database keeps the journal of its own records: an operation's rows
  // may sit in either table (the journals of older versions kept every
  // operation in TV_BASE's), so the two are merged here.
  std::vector<JournaledOperationSummary> out;
  for (std::string_view journal : kJournalTables) {
    db.SqlText = "SELECT TOP " + std::to_string(last) +
                 " OPID, MIN(OPTIME) AS OPTIME, MIN(MACHINE) AS MACHINE, MIN(OSUSER) AS OSUSER, MIN(OPNAME) AS "
                 "OPNAME, COUNT(*) AS CNT, MIN(TABLENAME) AS TABLE1, MAX(TABLENAME) AS TABLE2, MIN(KEY1) AS KEYMIN, "
                 "MAX(KEY1) AS KEYMAX FROM " + std::string(journal) +
                 (id ? " WHERE OPID = " + db::QuotedStr(*id) : std::string()) +
                 " GROUP BY OPID ORDER BY OPTIME DESC, OPID DESC";
    if (!db::OpenQuery(db.Ado_Qry, db.SqlText)) continue;  // no such journal yet
    for (db::TADOQuery& q = db.Ado_Qry; !q.Eof(); q.Next()) {
      JournaledOperationSummary op{q.FieldAsString("OPID"), q.FieldAsString("OPTIME"), q.FieldAsString("MACHINE"),
                                   q.FieldAsString("OSUSER"), q.FieldAsString("OPNAME"), q.FieldAsInteger("CNT")};
      const std::string table = q.FieldAsString("TABLE1"), key = q.FieldAsString("KEYMIN");
      op.table = table == q.FieldAsString("TABLE2") ? table : "";
      op.key = key == q.FieldAsString("KEYMAX") ? key : "";
      auto same = std::find_if(out.begin(), out.end(), [&](const auto& o) { return o.id == op.id; });
      if (same != out.end()) {
        // Rows of one operation in both journals (older versions kept all
        // in TV_BASE's): the same table and key only when both say so.
        same->records += op.records;
        if (same->table != op.table) same->table.clear();
        if (same->key != op.key) same->key.clear();
      } else {
        out.push_back(std::move(op));
      }
    }
    db.Ado_Qry.Close();
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return a.time != b.time ? a.time > b.time : a.id > b.id;
  });
  if (out.size() > static_cast<std::size_t>(std::max(last, 0))) out.resize(static_cast<std::size_t>(std::max(last, 0)));
  return out;
}

}  // namespace

std::vector<JournaledOperationSummary> ListJournal(db::Session& db, int last) {
  return ReadSummaries(db, last, nullptr);
}

std::string JournalKindText(const std::string& name) {
  if (name == "repair") return "고객 복구";
  if (name == "restore") return "주민번호 복구";
  if (name == "undo") return "되돌리기";
  return name;
}

std::string JournalOperationText(const JournaledOperationSummary& op) {
  return JournalKindText(op.name) + " " + op.time + " (" + JournalChangeText(op) + ")";
}

std::string JournalChangeText(const JournaledOperationSummary& op) {
  std::string text;
  if (!op.table.empty()) {
    const std::size_t dot = op.table.rfind('.');
    text = (dot == std::string::npos ? op.table : op.table.substr(dot + 1)) + " ";
  } else {
    text = "여러 테이블 ";
  }
  if (!op.key.empty()) text += (op.table == db::names::CD_PERSON ? "고객 " : "기록 ") + op.key + " ";
  return text + std::to_string(op.records) + "건";
}

std::vector<JournaledRecord> ReadJournaledOperation(db::Session& db, const std::string& id) {
  std::vector<JournaledRecord> records;
  for (std::string_view journal : kJournalTables) {
    db.SqlText = "SELECT TABLENAME, KEY1, KEY2, COLNAME, BEFOREVAL, AFTERVAL FROM " + std::string(journal) +
                 " WHERE OPID = " + db::QuotedStr(id) + " ORDER BY TABLENAME, KEY1, KEY2";
    if (!db::OpenQuery(db.Ado_Qry, db.SqlText)) {
      // A journal that is not there holds nothing; any other failure is one.
      if (journal != kJournalTable) continue;
      throw db::DbError(db.Ado_Qry.LastError());
    }
    for (db::TADOQuery& q = db.Ado_Qry; !q.Eof(); q.Next())
      records.push_back({q.FieldAsString("TABLENAME"), q.FieldAsString("KEY1"), q.FieldAsString("KEY2"),
                         q.FieldAsString("COLNAME"), Field(q, "BEFOREVAL"), Field(q, "AFTERVAL"), false});
    db.Ado_Qry.Close();
  }
  if (records.empty()) throw db::DbError("변경 기록에 작업 " + id + "이(가) 없습니다.");
  // Whether each record still holds the value written, read a batch of
  // records at a time (one round trip each to a server).
  for (std::size_t from = 0; from < records.size(); from += db::kRecordsPerBatch) {
    const std::size_t to = std::min(records.size(), from + db::kRecordsPerBatch);
    std::vector<std::pair<std::string, std::string>> probes;
    for (std::size_t i = from; i < to; ++i)
      probes.emplace_back(records[i].table, RecordWhere(Checked(records[i]), records[i], records[i].after));
    const std::vector<int> counts = CountRecordsEach(db, probes);
    for (std::size_t i = from; i < to; ++i) records[i].stillWritten = counts[i - from] > 0;
  }
  return records;
}

std::string UndoQuestion(const std::string& operation, int records) {
  return "되돌리기: " + operation + " 작업이 바꾼 기록 " + std::to_string(records) +
         "건에 바꾸기 전의 암호화 값을 되돌려 씁니다(그 뒤에 바뀐 기록은 건너뜁니다). 계속하시겠습니까?";
}

std::string UndoSummaryText(const UndoResult& r) {
  std::string text = "되돌리기: " + std::to_string(r.undone) + "건 되돌림, 이미 같은 값 " +
                     std::to_string(r.alreadySame) + "건, 그 뒤에 바뀌어 건너뛴 기록 " +
                     std::to_string(r.changedSince) + "건, 키가 여러 기록을 가리켜 건너뛴 기록 " +
                     std::to_string(r.ambiguousKey) + "건";
  if (r.failed > 0) text += ", " + std::to_string(r.failed) + "건 실패";
  return text;
}

namespace {

void UndoRecords(db::Session& db, Shell& shell, const std::vector<JournaledRecord>& records,
                 JournalOperation& op, UndoResult& result) {
  // The changes go in batches; a stop request is taken between two batches,
  // never inside one, so that every record before it is whole.
  JournaledBatch batch(db, [&]() -> JournalOperation& { return op; }, [&] { ++result.examined; });
  shell.ProcessMessages();
  // How many records the key of each record to write names, read for a
  // batch of records ahead of its changes (-1: not read, nothing to write).
  std::vector<int> named;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const JournaledRecord& r = records[i];
    const std::size_t inBatch = i % db::kRecordsPerBatch;
    if (inBatch == 0) {
      if (i > 0) {
        batch.Send();
        shell.ProcessMessages();
      }
      std::vector<std::pair<std::string, std::string>> keys;
      std::vector<std::size_t> at;
      for (std::size_t j = i; j < records.size() && j < i + db::kRecordsPerBatch; ++j) {
        if (records[j].before == records[j].after) continue;
        keys.emplace_back(records[j].table, KeyWhere(Checked(records[j]), records[j]));
        at.push_back(j - i);
      }
      const std::vector<int> counts = CountRecordsEach(db, keys);
      named.assign(db::kRecordsPerBatch, -1);
      for (std::size_t k = 0; k < at.size(); ++k) named[at[k]] = counts[k];
    }
    const JournaledTable& t = Checked(r);
    if (r.before == r.after) {  // a journal row of a change that changed nothing
      batch.Skip([&] { ++result.alreadySame; });
      continue;
    }
    // Where the key names several records, which of them held which value
    // before cannot be told: none of them is given another's value.
    if (named[inBatch] > 1) {
      batch.Skip([&] { ++result.ambiguousKey; });
      continue;
    }
    batch.Add(JournaledUpdate{r.table, std::string(t.key1), std::string(t.key2), r.column, RecordWhere(t, r, r.after),
                              "UPDATE " + r.table + " SET " + r.column + " = " + Quoted(r.before), r.before, r.key1,
                              t.key2.empty() ? std::string() : r.key2},
              [&](std::optional<ChangeOutcome> outcome) {
                if (!outcome) {
                  ++result.failed;
                } else if (outcome->changed > 0) {
                  ++result.undone;
                } else if (outcome->holdsValue) {
                  ++result.alreadySame;  // undone before: an undo run again changes nothing
                } else {
                  ++result.changedSince;
                }
              });
  }
  batch.Send();
}

}  // namespace

std::string UndoStoppedText(const UndoResult& result, std::size_t records) {
  return "되돌리기 중단: " + std::to_string(result.examined) + "/" + std::to_string(records) +
         "건째 기록에서 멈춤 (앞의 기록은 각각 끝까지 처리됨). 그때까지 " + UndoSummaryText(result);
}

std::optional<UndoResult> UndoJournaledOperation(db::Session& db, Shell& shell, const std::string& id,
                                                 const JournalContext& context) {
  // Reading checks every row before the first change.
  const std::vector<JournaledRecord> records = ReadJournaledOperation(db, id);
  // The operation named as the journal's list shows it.
  const std::vector<JournaledOperationSummary> found = ReadSummaries(db, 1, &id);
  const std::string operation = found.empty() ? id : JournalOperationText(found.front());
  if (!shell.Confirm(UndoQuestion(operation, static_cast<int>(records.size())))) return std::nullopt;

  UndoResult result;
  JournalOperation op = BeginJournalOperation(db, context, "undo");
  try {
    UndoRecords(db, shell, records, op, result);
  } catch (const OperationCancelled& stop) {
    throw OperationCancelled(std::string(stop.what()) + "\n" + UndoStoppedText(result, records.size()));
  } catch (...) {
    shell.ShowMessage(UndoStoppedText(result, records.size()));
    throw;
  }
  shell.ShowMessage(UndoSummaryText(result));
  return result;
}

}  // namespace jc::audit
