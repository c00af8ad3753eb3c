// Every statement the tool sends, run through OpenQuery/ExecQuery against a
// seeded embedded store, in the order the operations send them, each checked
// by the rows it returns or the rows it leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/Names.h"
#include "db/Query.h"
#include "db/Session.h"
#include "support/TestStore.h"

namespace jc::db {
namespace {

using Rows = std::vector<std::vector<std::string>>;
// Text stored for a NULL cell, because Texts turns an empty cell into it; expected rows use N so
// that NULL stays distinct from the empty string, which several seeded and mapped numbers hold.
const std::string N = "<NULL>";

// Returns runs the statement with OpenQuery and compares what it returns. Ok and Fails run it with
// ExecQuery. An Ok step that fails stops the whole run, because later steps depend on what it
// leaves. A Fails step that succeeds is only reported, and the run goes on.
enum class Expect { Ok, Fails, Returns };

// One statement with its expected outcome. All steps run in vector order against one seeded store,
// so each step sees the tables, rows and marks left by the steps before it.
struct Step {
  std::string what;
  std::string sql;
  // With Ok or Fails and an empty check, only the success flag of ExecQuery is tested, and rows is
  // ignored.
  Expect expect;
  Rows rows;              // Returns: the rows returned; Ok/Fails: the rows of check
  std::string check = {};  // a SELECT whose rows the statement leaves
};

// Literal text for the SQL built below. The report-row step checks that a value holding a quote
// goes through this quoting and is read back unchanged.
std::string Q(const std::string& v) { return QuotedStr(v); }

// The statements of the mapping build, verification and encryption run.
const std::string kGenericHead =
    "UPDATE T1    SET TEMPNUM = T2.ENCRYPT, PANUM = LEFT(T2.PANUM,7) + '******'   FROM (SELECT PANUM, TEMPNUM "
    "          FROM ";
// Builds the encryption UPDATE for tables whose number column is PANUM and value column is
// TEMPNUM. T1 keeps rows whose last six characters are not the mask and whose TEMPNUM is NULL, and
// joins them to the mapping on PANUM. It then writes the mapped ENCRYPT and the first seven
// characters followed by six asterisks. For example, 9001011234567 becomes 9001011****** with
// E-9001011234567.
std::string Generic(const std::string& table) {
  return kGenericHead + table + "         WHERE RIGHT(PANUM,6) <> '******' AND TEMPNUM IS NULL) AS T1, " +
         "       TV_BASE..TEMP_MAPPING_BAK AS T2 " + " WHERE T1.PANUM = T2.PANUM ";
}
// Same shape as Generic, with the columns named by the caller; selected is the column expression
// in T1. When selected is not plain, the mask test runs on REPLACE(plain,'-',''). For QORA_PRESLP
// this gives SELECT REPLACE(PANAMEJUMIN,'-','') AS PANAMEJUMIN, and the SET then targets that
// computed column, which the QORA steps expect to fail.
std::string OwnUpdate(const std::string& table, const std::string& plain, const std::string& enc,
                      const std::string& selected) {
  return "UPDATE T1    SET " + enc + " = T2.ENCRYPT, " + plain + " = LEFT(T2.PANUM,7) + '******'   FROM (SELECT " +
         selected + ", " + enc + "           FROM " + table + "          WHERE RIGHT(" +
         (selected == plain ? plain : "REPLACE(" + plain + ",'-','')") + ",6) <> '******' AND " + enc +
         " IS NULL) AS T1,        TV_BASE..TEMP_MAPPING_BAK AS T2  WHERE T1." + plain + " = T2.PANUM ";
}
// Adds each distinct unmasked number of table that has no value yet to the mapping. GROUP BY folds
// duplicates inside the table, and NOT EXISTS skips numbers the mapping already holds. This keeps
// the step repeatable over tables that share numbers.
std::string Collect(const std::string& table) {
  return "INSERT INTO TV_BASE..TEMP_MAPPING_BAK(PANUM, ENCRYPT) SELECT PANUM, TEMPNUM    FROM (SELECT PANUM, "
         "TEMPNUM            FROM " +
         table +
         "           WHERE RIGHT(PANUM,6) <> '******' AND TEMPNUM IS NULL           GROUP BY PANUM, TEMPNUM) AS "
         "T1  WHERE NOT EXISTS(SELECT * FROM TV_BASE..TEMP_MAPPING_BAK AS T2                    WHERE T1.PANUM "
         "= T2.PANUM) ";
}

// Mapping rows as PANUM, ENCRYPT, CHECKFLG. Ordered by PANUM, so the empty number sorts first and
// "123" sorts before the 13-digit numbers.
const std::string kMapping = "SELECT PANUM, ENCRYPT, CHECKFLG FROM TV_BASE..TEMP_MAPPING_BAK ORDER BY PANUM";
const std::string kPersons =
    "SELECT CUSCODE, SEQ, PANUM, TEMPNUM, INSNUM, TEMPNUM_1 FROM TV_BASE..CD_PERSON ORDER BY CUSCODE, SEQ";
// kCheck reads the customer-audit scratch table, keyed by code and sequence. kCheckP reads the
// dispensing form of the same table, keyed by record number. The two layouts come from different
// SELECT INTO steps.
const std::string kCheck = "SELECT CUSCODE, SEQ, CHK FROM TV_BASE..JUMIN_CHECK ORDER BY CUSCODE, SEQ";
const std::string kCheckP = "SELECT PRESERIAL, CHK FROM TV_BASE..JUMIN_CHECK ORDER BY PRESERIAL";

// Each row exercises a case the steps depend on. C001 has a second number, and C002 an empty
// second number and a quoted name. C003 has three masked records, with a value, with an empty
// value, and under the code "c003 " that differs in case and a trailing blank. C004 has a
// three-character number, C005 a NULL number, and C006 a number made only of asterisks.
void Seed(test::TestStore& s) {
  using V = test::TestStore::Value;
  // V() stores NULL, as the N cells in the expected rows show. Columns not named in an Insert are
  // left NULL as well.
  auto person = [&](V code, V seq, V name, V date, V panum, V temp, V insnum, V temp1, V act) {
    s.Insert("TV_BASE..CD_PERSON", {{"CUSCODE", code}, {"SEQ", seq}, {"PANAME", name}, {"INDATE", date},
                                    {"PANUM", panum}, {"TEMPNUM", temp}, {"INSNUM", insnum},
                                    {"TEMPNUM_1", temp1}, {"CUSACT", act}});
  };
  person("C001", "1", "홍길동", "20140305", "9001011234567", V(), "8001012345678", V(), "1");
  person("C002", "1", "O'Neil", "20140610", "7505051234567", V(), "", V(), "1");
  person("C003", "1", "김철수", "20140201", "8802021******", "ENC-MASKED01", V(), V(), "1");
  person("C003", "2", "김철수", "20140720", "8802021******", "", V(), V(), "0");
  person("c003 ", "3", "김철수", "20140101", "8802021******", "ENC-MASKED03", V(), V(), "0");
  person("C004", "1", "이영희", "20140101", "123", V(), V(), V(), "1");
  person("C005", "1", "박민수", "20140101", V(), V(), V(), V(), "1");
  person("C006", "1", "최가을", "20140101", "*************", "ENCX", V(), V(), "1");
  // PANAME is the same for every dispensing row, so history and audit reads show that fixed name
  // rather than the customer's name.
  auto pres = [&](const std::string& table, V serial, V code, V date, V panum, V temp) {
    s.Insert(table, {{"PRESERIAL", serial}, {"CUSCODE", code}, {"PANAME", "환자"}, {"INDATE", date},
                     {"PANUM", panum}, {"TEMPNUM", temp}});
  };
  pres("TV_PRES..PS_MAIN", "P001", "C001", "20140305", "9001011234567", V());
  pres("TV_PRES..PS_MAIN", "P002", "C003", "20141231", "8802021******", "ENC-MASKED02");
  // Same number as P001 with a trailing blank; Collect treats it as already mapped and Generic
  // still matches it.
  pres("TV_PRES..PS_MAIN", "P003", "C002", "20150101", "9001011234567 ", V());
  // Dated 2013, so the 2014 year range of the tax-year audit and of the dated dispensing copy
  // leaves it out; only the undated copy and the history include it.
  pres("TV_PRES..PS_MAIN", "P004", "C003", "20130101", "8802021******", "ENC3");
  pres("TV_PRES..INS_COMPOS", "P101", "C001", "20140401", "5501011234567", V());
  // Tables given only a number: their TEMPNUM starts NULL, so Collect and Generic treat them as
  // unencrypted.
  s.Insert("TV_PRES..SALE_MAIN", {{"PANUM", "6001011111111"}});
  s.Insert("TV_BASE..TV_PRES_LOG", {{"PANUM", "7505051234567"}});
  s.Insert("TV_PRES..PS_NHIC", {{"PANUM", "9001011234567"}, {"OPJUMINNO", "7505051234567"}});
  s.Insert("TV_EDIRECE..H010", {{"AUTHIDNUM", "8001012345678"}});
  // No mapping entry ever holds this number, so its OwnUpdate joins nothing and leaves the row
  // unchanged.
  s.Insert("TV_EDISEND..H010", {{"AUTHIDNUM", "9999999999999"}});
  // Dashed numbers, as the QORA tables keep them; only a dash-free form would match the mapping.
  s.Insert("TV_PRES..QORA_PRESLP", {{"PANAMEJUMIN", "900101-1234567"}, {"INSUREJUMIN", "750505-1234567"}});
  s.Insert("TV_PRES..QORA_DATAINFO", {{"PREGNO", "900101-1234567"}});
  s.Insert("TV_BASE..HIRAEncryption", {{"Encrypt", "KEYTEXT 01"}});
}

// Order matters throughout. The backup drop fails because the table does not exist yet. The
// mapping count climbs from 3 to 5, stays at 5, goes to 6 and 7, drops to 6 when the empty entry
// is removed, and returns to 7. Encryption then consumes those entries, and the audits copy what
// encryption left.
std::vector<Step> Steps() {
  std::vector<Step> st;
  // ---- mapping build
  st.push_back({"S1 creates the unused mapping table", std::string(names::sql::CreateTempMapping), Expect::Ok,
                {{"0"}}, "SELECT COUNT(*) FROM TV_BASE..TEMP_MAPPING"});
  // Re-running the create must fail, showing that S1 really created the table rather than finding
  // nothing to do.
  st.push_back({"S1 again fails: the table exists", std::string(names::sql::CreateTempMapping), Expect::Fails, {}});
  st.push_back({"S2 fails on the first build", std::string(names::sql::DropTempMappingBak), Expect::Fails, {}});
  st.push_back({"S3", std::string(names::sql::CreateTempMappingBak), Expect::Ok, {}, kMapping});
  st.push_back({"S4", std::string(names::sql::CreateTempMappingIndex), Expect::Ok, {}});
  st.push_back({"S4 again: the index exists on that table", std::string(names::sql::CreateTempMappingIndex),
                Expect::Fails, {}});
  // C003 is masked. C005's NULL makes RIGHT NULL, so its mask test is not true. C006 ends in six
  // asterisks. That leaves 123, 7505051234567 and 9001011234567.
  st.push_back({"S5 collects unmasked customer numbers without a value",
                "INSERT INTO TV_BASE..TEMP_MAPPING_BAK(PANUM, ENCRYPT) SELECT PANUM, TEMPNUM   FROM "
                "TV_BASE..CD_PERSON  WHERE RIGHT(PANUM,6) <> '******' AND TEMPNUM IS NULL  GROUP BY PANUM, TEMPNUM ",
                Expect::Ok,
                {{"123", N, N}, {"7505051234567", N, N}, {"9001011234567", N, N}},
                kMapping});
  // Only C001 and C002 hold a second number. C002's empty text passes RIGHT('',6) <> '******', so
  // "" is added next to 8001012345678, for 5 entries.
  st.push_back({"S6 adds second numbers not yet present, the empty one included",
                "INSERT INTO TV_BASE..TEMP_MAPPING_BAK(PANUM, ENCRYPT) SELECT INSNUM, TEMPNUM_1   FROM (SELECT "
                "INSNUM, TEMPNUM_1           FROM TV_BASE..CD_PERSON          WHERE RIGHT(INSNUM,6) <> '******' AND "
                "TEMPNUM_1 IS NULL          GROUP BY INSNUM, TEMPNUM_1) AS T1   WHERE NOT EXISTS(SELECT * FROM "
                "TV_BASE..TEMP_MAPPING_BAK AS T2                     WHERE T1.INSNUM = T2.PANUM) ",
                Expect::Ok,
                {{"", N, N}, {"123", N, N}, {"7505051234567", N, N}, {"8001012345678", N, N}, {"9001011234567", N, N}},
                kMapping});
  // P001's number is already present, P002 and P004 are masked, and P003's trailing blank compares
  // equal to 9001011234567, so the count stays 5.
  st.push_back({"S7: a number with a trailing blank is already present", Collect("TV_PRES..PS_MAIN"), Expect::Ok,
                {{"5"}}, "SELECT COUNT(*) FROM TV_BASE..TEMP_MAPPING_BAK"});
  st.push_back({"S8", Collect("TV_PRES..INS_COMPOS"), Expect::Ok, {{"6"}},
                "SELECT COUNT(*) FROM TV_BASE..TEMP_MAPPING_BAK"});
  // SALE_MAIN's only row has no TEMPNUM given, so it is NULL and the number counts as unencrypted.
  st.push_back({"S9", Collect("TV_PRES..SALE_MAIN"), Expect::Ok, {{"7"}},
                "SELECT COUNT(*) FROM TV_BASE..TEMP_MAPPING_BAK"});
  // Removes the empty number collected from C002, so that no real number is ever mapped to the
  // value of an empty text.
  st.push_back({"S10", "DELETE FROM TV_BASE..TEMP_MAPPING_BAK WHERE PANUM = '' ", Expect::Ok, {{"0"}},
                "SELECT COUNT(*) FROM TV_BASE..TEMP_MAPPING_BAK WHERE PANUM = ''"});
  st.push_back({"entries holding '*' removed", "DELETE FROM TV_BASE..TEMP_MAPPING_BAK WHERE PANUM LIKE '%*%' ",
                Expect::Ok, {{"6"}}, "SELECT COUNT(*) FROM TV_BASE..TEMP_MAPPING_BAK"});
  // Puts the empty number back with a fixed value, which the second CD_PERSON update later writes
  // into C002.
  st.push_back({"S11", "INSERT INTO TV_BASE..TEMP_MAPPING_BAK(PANUM, ENCRYPT) VALUES(" + Q("") + "," +
                           Q("ENC-EMPTY01") + ")",
                Expect::Ok, {{"", "ENC-EMPTY01", N}}, "SELECT PANUM, ENCRYPT, CHECKFLG FROM TV_BASE..TEMP_MAPPING_BAK WHERE PANUM = ''"});
  st.push_back({"count", " SELECT COUNT(*) AS CNT FROM TV_BASE..TEMP_MAPPING_BAK ", Expect::Returns, {{"7"}}});
  // No ORDER BY here, so the expected rows follow the order the entries were inserted; the empty
  // entry is left out because it already has a value.
  st.push_back({"page of entries without a value", " SELECT TOP 10000 * FROM TV_BASE..TEMP_MAPPING_BAK WHERE ENCRYPT IS NULL",
                Expect::Returns,
                {{"123", N, N}, {"7505051234567", N, N}, {"9001011234567", N, N}, {"8001012345678", N, N},
                 {"5501011234567", N, N}, {"6001011111111", N, N}}});
  st.push_back({"TOP limits the page", " SELECT TOP 2 * FROM TV_BASE..TEMP_MAPPING_BAK WHERE ENCRYPT IS NULL",
                Expect::Returns, {{"123", N, N}, {"7505051234567", N, N}}});
  // Stands in for the encryption of each page: every number gets "E-" plus itself, so later steps
  // can tell which mapping entry wrote a value.
  for (const char* num : {"123", "7505051234567", "9001011234567", "8001012345678", "5501011234567", "6001011111111"})
    st.push_back({std::string("encrypt entry ") + num,
                  " UPDATE TV_BASE..TEMP_MAPPING_BAK SET ENCRYPT = " + Q(std::string("E-") + num) +
                      " WHERE PANUM = " + Q(num),
                  Expect::Ok, {{std::string("E-") + num}},
                  std::string("SELECT ENCRYPT FROM TV_BASE..TEMP_MAPPING_BAK WHERE PANUM = '") + num + "'"});
  st.push_back({"nothing left to encrypt", " SELECT TOP 10000 * FROM TV_BASE..TEMP_MAPPING_BAK WHERE ENCRYPT IS NULL",
                Expect::Returns, {}});
  // ---- verification
  st.push_back({"count without AS", "SELECT COUNT(*) CNT FROM TV_BASE..TEMP_MAPPING_BAK ", Expect::Returns, {{"7"}}});
  // CHECKFLG marks entries already verified, so the next page read skips "123" and returns the
  // other six, the empty entry last.
  st.push_back({"mark one entry", "UPDATE TV_BASE..TEMP_MAPPING_BAK    SET CHECKFLG = '1'  WHERE PANUM = " + Q("123"),
                Expect::Ok, {}});
  st.push_back({"page of unmarked entries",
                "SELECT TOP 10000 PANUM, ENCRYPT FROM TV_BASE..TEMP_MAPPING_BAK WHERE CHECKFLG IS NULL", Expect::Returns,
                {{"7505051234567", "E-7505051234567"}, {"9001011234567", "E-9001011234567"},
                 {"8001012345678", "E-8001012345678"}, {"5501011234567", "E-5501011234567"},
                 {"6001011111111", "E-6001011111111"}, {"", "ENC-EMPTY01"}}});
  // Clears every mark so a later verification starts from zero; the check counts entries still
  // marked.
  st.push_back({"reset the marks", "UPDATE TV_BASE..TEMP_MAPPING_BAK    SET CHECKFLG = NULL ", Expect::Ok, {{"0"}},
                "SELECT COUNT(*) FROM TV_BASE..TEMP_MAPPING_BAK WHERE CHECKFLG IS NOT NULL"});
  // ---- encryption run
  st.push_back({"CD_PERSON first numbers", OwnUpdate("TV_BASE..CD_PERSON", "PANUM", "TEMPNUM", "PANUM"), Expect::Ok,
                {{"C001", "1", "9001011******", "E-9001011234567", "8001012345678", N},
                 {"C002", "1", "7505051******", "E-7505051234567", "", N},
                 {"C003", "1", "8802021******", "ENC-MASKED01", N, N},
                 {"C003", "2", "8802021******", "", N, N},
                 {"c003 ", "3", "8802021******", "ENC-MASKED03", N, N},
                 {"C004", "1", "123******", "E-123", N, N},
                 {"C005", "1", N, N, N, N},
                 {"C006", "1", "*************", "ENCX", N, N}},
                kPersons});
  // C002's empty INSNUM matches the empty mapping entry. LEFT('',7) plus the mask gives "******"
  // with ENC-EMPTY01.
  st.push_back({"CD_PERSON second numbers; the empty number takes the empty entry",
                OwnUpdate("TV_BASE..CD_PERSON", "INSNUM", "TEMPNUM_1", "INSNUM"), Expect::Ok,
                {{"C001", "8001012******", "E-8001012345678"}, {"C002", "******", "ENC-EMPTY01"}},
                "SELECT CUSCODE, INSNUM, TEMPNUM_1 FROM TV_BASE..CD_PERSON WHERE INSNUM IS NOT NULL ORDER BY CUSCODE"});
  // Every CD_PERSON number is now masked or has a value, so T1 is empty and C001 keeps what the
  // first run wrote.
  st.push_back({"a second run changes nothing", OwnUpdate("TV_BASE..CD_PERSON", "PANUM", "TEMPNUM", "PANUM"),
                Expect::Ok, {{"9001011******", "E-9001011234567"}},
                "SELECT PANUM, TEMPNUM FROM TV_BASE..CD_PERSON WHERE CUSCODE = 'C001'"});
  // Many of these tables were not seeded, so each step only checks that the UPDATE runs. The
  // seeded ones are checked by the union read that follows.
  for (const char* t : {"TV_BASE..TV_PRES_LOG", "TV_EDIRECE..GI21INS", "TV_EDIRECE..H0251", "TV_EDIRECE..F0403",
                        "TV_EDIRECE..H0241", "TV_EDIRECE..GI01INS", "TV_EDISEND..H0241", "TV_PRES..TEMP_ADD_COMPOS",
                        "TV_PRES..PS_JOJE_MAIN", "TV_PRES..SALE_MAIN", "TV_PRES..BACK_PS_MAIN", "TV_PRES..CD_MONITOR",
                        "TV_PRES..TEMP_ADD_MAIN", "TV_PRES..INS_COMPOS", "TV_PRES..EDI_INS_COMPOS",
                        "TV_PRES..EDI_PS_MAIN"})
    st.push_back({std::string("generic ") + t, Generic(t), Expect::Ok, {}});
  // P003's value comes from LEFT("9001011234567 ",7) plus the mask; P002 and P004 were already
  // masked and keep their seeded values.
  st.push_back({"generic PS_MAIN: a number with a trailing blank matches", Generic("TV_PRES..PS_MAIN"), Expect::Ok,
                {{"P001", "9001011******", "E-9001011234567"},
                 {"P002", "8802021******", "ENC-MASKED02"},
                 {"P003", "9001011******", "E-9001011234567"},
                 {"P004", "8802021******", "ENC3"}},
                "SELECT PRESERIAL, PANUM, TEMPNUM FROM TV_PRES..PS_MAIN ORDER BY PRESERIAL"});
  st.push_back({"the generic tables that had numbers", "SELECT PANUM, TEMPNUM FROM TV_BASE..TV_PRES_LOG UNION ALL "
                                                       "SELECT PANUM, TEMPNUM FROM TV_PRES..INS_COMPOS UNION ALL "
                                                       "SELECT PANUM, TEMPNUM FROM TV_PRES..SALE_MAIN",
                Expect::Returns,
                {{"7505051******", "E-7505051234567"}, {"5501011******", "E-5501011234567"},
                 {"6001011******", "E-6001011111111"}}});
  // No check here; the second PS_NHIC step reads both number pairs at once.
  st.push_back({"PS_NHIC first", OwnUpdate("TV_PRES..PS_NHIC", "PANUM", "TEMPNUM", "PANUM"), Expect::Ok, {}});
  st.push_back({"PS_NHIC second", OwnUpdate("TV_PRES..PS_NHIC", "OPJUMINNO", "TEMPNUM_1", "OPJUMINNO"), Expect::Ok,
                {{"9001011******", "E-9001011234567", "7505051******", "E-7505051234567"}},
                "SELECT PANUM, TEMPNUM, OPJUMINNO, TEMPNUM_1 FROM TV_PRES..PS_NHIC"});
  st.push_back({"EDISEND H010: no mapping, unchanged", OwnUpdate("TV_EDISEND..H010", "AUTHIDNUM", "TEMPNUM", "AUTHIDNUM"),
                Expect::Ok, {{"9999999999999", N}}, "SELECT AUTHIDNUM, TEMPNUM FROM TV_EDISEND..H010"});
  st.push_back({"EDIRECE H010", OwnUpdate("TV_EDIRECE..H010", "AUTHIDNUM", "TEMPNUM", "AUTHIDNUM"), Expect::Ok,
                {{"8001012******", "E-8001012345678"}}, "SELECT AUTHIDNUM, TEMPNUM FROM TV_EDIRECE..H010"});
  // Expected to fail on the computed T1 column; the check shows the dashed number and NULL value
  // untouched.
  st.push_back({"QORA_PRESLP: the assigned column is computed in the derived table",
                OwnUpdate("TV_PRES..QORA_PRESLP", "PANAMEJUMIN", "TEMPNUM", "REPLACE(PANAMEJUMIN,'-','') AS PANAMEJUMIN"),
                Expect::Fails, {{"900101-1234567", N}}, "SELECT PANAMEJUMIN, TEMPNUM FROM TV_PRES..QORA_PRESLP"});
  st.push_back({"QORA_PRESLP second",
                OwnUpdate("TV_PRES..QORA_PRESLP", "INSUREJUMIN", "TEMPNUM_1", "REPLACE(INSUREJUMIN,'-','') AS INSUREJUMIN"),
                Expect::Fails, {{"750505-1234567", N}}, "SELECT INSUREJUMIN, TEMPNUM_1 FROM TV_PRES..QORA_PRESLP"});
  st.push_back({"QORA_DATAINFO",
                OwnUpdate("TV_PRES..QORA_DATAINFO", "PREGNO", "TEMPNUM", "REPLACE(PREGNO,'-','') AS PREGNO"),
                Expect::Fails, {{"900101-1234567", N}}, "SELECT PREGNO, TEMPNUM FROM TV_PRES..QORA_DATAINFO"});
  // ---- normal-data report (before the audits change anything)
  st.push_back({"report query",
                "SELECT CUSCODE, PANAME, PANUM, TEMPNUM FROM TV_BASE..CD_PERSON  WHERE RIGHT(PANUM,6) = '******'    "
                "AND ISNULL(TEMPNUM, '') <> ''    AND PANUM <> '*************' ",
                Expect::Returns,
                {{"C001", "홍길동", "9001011******", "E-9001011234567"},
                 {"C002", "O'Neil", "7505051******", "E-7505051234567"},
                 {"C003", "김철수", "8802021******", "ENC-MASKED01"},
                 {"c003 ", "김철수", "8802021******", "ENC-MASKED03"},
                 {"C004", "이영희", "123******", "E-123"}}});
  // The report table does not exist before this point, so dropping it fails and the run goes on.
  st.push_back({"report table drop fails the first time", std::string(names::sql::DropAAA), Expect::Fails, {}});
  st.push_back({"report table", std::string(names::sql::CreateAAA), Expect::Ok, {}});
  st.push_back({"report row with a quote in the name",
                "INSERT INTO TV_BASE..AAA(CUSCODE, PANAME, PANUM, PANUM_1, TEMPNUM) VALUES( " + Q("C002") + "," +
                    Q("O'Neil") + "," + Q("7505051******") + "," + Q("7505051234567") + "," + Q("E-7505051234567") + ")",
                Expect::Ok, {{"C002", "O'Neil", "7505051******", "7505051234567", "E-7505051234567"}},
                "SELECT * FROM TV_BASE..AAA"});
  // The refused insert leaves the count at 1. Only the quoted-name row is stored.
  st.push_back({"a name longer than its column is refused",
                "INSERT INTO TV_BASE..AAA(CUSCODE, PANAME, PANUM, PANUM_1, TEMPNUM) VALUES( " + Q("C009") + "," +
                    Q(std::string(31, 'x')) + "," + Q("") + "," + Q("") + "," + Q("") + ")",
                Expect::Fails, {{"1"}}, "SELECT COUNT(*) FROM TV_BASE..AAA"});
  // With 31 ASCII letters and 31 Hangul letters both refused and 30 Hangul accepted, PANAME's
  // limit is counted in characters here, not bytes.
  st.push_back({"31 Hangul characters are refused too, 30 fit",
                "INSERT INTO TV_BASE..AAA(PANAME) VALUES(" + Q("가나다라마바사아자차카타파하가나다라마바사아자차카타파하가나다") + ")",
                Expect::Fails, {{"1"}}, "SELECT COUNT(*) FROM TV_BASE..AAA"});
  st.push_back({"30 Hangul characters fit",
                "INSERT INTO TV_BASE..AAA(PANAME) VALUES(" + Q("가나다라마바사아자차카타파하가나다라마바사아자차카타파하가나") + ")",
                Expect::Ok, {{"2"}}, "SELECT COUNT(*) FROM TV_BASE..AAA"});
  // ---- customer audit, tax-year variant
  st.push_back({"drop the missing scratch table", std::string(names::sql::DropJuminCheck), Expect::Fails, {}});
  // Customers dispensing in 2014 are C001 (P001) and C003 (P002). P003 is 2015 and P004 is 2013,
  // so C002 is out. "c003 " joins under C003, and C003/2 fails on its empty value. Texts of the
  // form YYYYMMDD compare in date order, so BETWEEN works on them.
  st.push_back({"copy: masked records with a value, customers dispensed in the year (codes compare without case and "
                "trailing blanks)",
                "SELECT * INTO TV_BASE..JUMIN_CHECK   FROM (SELECT CUSCODE, SEQ, INDATE, PANUM, PANAME, TEMPNUM, '' AS "
                "CHK           FROM TV_BASE..CD_PERSON          WHERE RIGHT(PANUM, 6) = '******' AND "
                "ISNULL(TEMPNUM,'') <> ''            AND CUSCODE IN(SELECT CUSCODE                             FROM "
                "TV_PRES..PS_MAIN                            WHERE INDATE BETWEEN " +
                    Q("20140101") + " AND " + Q("20141231") + "                           GROUP BY CUSCODE)) AS T1",
                Expect::Ok, {{"C001", "1", ""}, {"C003", "1", ""}, {"c003 ", "3", ""}}, kCheck});
  st.push_back({"index on the customer code", std::string(names::sql::CreateJuminCheckIndexCustomer), Expect::Ok, {}});
  st.push_back({"scratch count", "SELECT COUNT(*) AS CNT FROM TV_BASE..JUMIN_CHECK ", Expect::Returns, {{"3"}}});
  st.push_back({"single-mode read",
                "SELECT CUSCODE, SEQ, INDATE, PANUM, PANAME, TEMPNUM  FROM TV_BASE..JUMIN_CHECK WHERE RIGHT(PANUM,6) = "
                "'******' AND TEMPNUM IS NOT NULL AND CHK <> '1' ",
                Expect::Returns,
                {{"C001", "1", "20140305", "9001011******", "홍길동", "E-9001011234567"},
                 {"C003", "1", "20140201", "8802021******", "김철수", "ENC-MASKED01"},
                 {"c003 ", "3", "20140101", "8802021******", "김철수", "ENC-MASKED03"}}});
  // Marks only SEQ 1 of C003; "c003 " has SEQ 3 and stays unmarked.
  st.push_back({"mark a row by code and number",
                "UPDATE TV_BASE..JUMIN_CHECK SET CHK = '1'  WHERE CUSCODE = " + Q("C003") + "   AND SEQ     = " + Q("1"),
                Expect::Ok, {{"C001", "1", ""}, {"C003", "1", "1"}, {"c003 ", "3", ""}}, kCheck});
  st.push_back({"mark with another case of the code",
                "UPDATE TV_BASE..JUMIN_CHECK SET CHK = '1'  WHERE CUSCODE = " + Q("c001") + "   AND SEQ     = " + Q("1"),
                Expect::Ok, {{"C001", "1", "1"}, {"C003", "1", "1"}, {"c003 ", "3", ""}}, kCheck});
  // Each mark hides a row from the read; the code compared with "c001" marked C001, so only "c003
  // " remains.
  st.push_back({"paged read sees the unmarked row only",
                "SELECT TOP 10000 CUSCODE, SEQ, INDATE, PANUM, PANAME, TEMPNUM  FROM TV_BASE..JUMIN_CHECK WHERE "
                "RIGHT(PANUM,6) = '******' AND TEMPNUM IS NOT NULL AND CHK <> '1' ",
                Expect::Returns, {{"c003 ", "3", "20140101", "8802021******", "김철수", "ENC-MASKED03"}}});
  // ---- customer audit, date-range variant
  st.push_back({"drop the scratch table", std::string(names::sql::DropJuminCheck), Expect::Ok, {}});
  // Only C003/2 is masked with an empty value and dated in July 2014.
  st.push_back({"copy: masked records without a value, registered in the range",
                "SELECT * INTO TV_BASE..JUMIN_CHECK   FROM (SELECT CUSCODE, SEQ, INDATE, PANUM, PANAME, TEMPNUM, '' AS "
                "CHK           FROM TV_BASE..CD_PERSON          WHERE RIGHT(PANUM, 6) = '******' AND "
                "ISNULL(TEMPNUM,'') = ''            AND INDATE BETWEEN " +
                    Q("20140701") + "           AND " + Q("20140731") + "       ) AS T1",
                Expect::Ok, {{"C003", "2", ""}}, kCheck});
  // SELECT INTO needs a new table, so a second copy fails and leaves the first copy's rows.
  st.push_back({"select-into again fails: the table exists",
                "SELECT * INTO TV_BASE..JUMIN_CHECK   FROM (SELECT CUSCODE FROM TV_BASE..CD_PERSON) AS T1", Expect::Fails,
                {{"C003", "2", ""}}, kCheck});
  // ---- history view
  st.push_back({"history: customer and dispensing records, oldest first",
                "SELECT SEQ, CUSCODE, PANAME, INDATE, PANUM, TEMPNUM   FROM TV_BASE..CD_PERSON WHERE CUSCODE = " +
                    Q("C003") + " UNION ALL " + "SELECT '1' AS SEQ, CUSCODE, PANAME, INDATE, PANUM, TEMPNUM " +
                    "  FROM TV_PRES..PS_MAIN WHERE CUSCODE = " + Q("C003") + " ORDER BY INDATE",
                Expect::Returns,
                {{"1", "C003", "환자", "20130101", "8802021******", "ENC3"},
                 {"3", "c003 ", "김철수", "20140101", "8802021******", "ENC-MASKED03"},
                 {"1", "C003", "김철수", "20140201", "8802021******", "ENC-MASKED01"},
                 {"2", "C003", "김철수", "20140720", "8802021******", ""},
                 {"1", "C003", "환자", "20141231", "8802021******", "ENC-MASKED02"}}});
  // ---- dispensing audits
  st.push_back({"dispensing: drop", std::string(names::sql::DropJuminCheck), Expect::Ok, {}});
  // After the encryption run every PS_MAIN record is masked with a value, so all four are copied.
  st.push_back({"dispensing copy, whole table",
                "SELECT * INTO TV_BASE..JUMIN_CHECK   FROM (SELECT PRESERIAL, CUSCODE, PANUM, PANAME, TEMPNUM, '' AS CHK "
                "          FROM TV_PRES..PS_MAIN          WHERE RIGHT(PANUM,6) = '******' AND TEMPNUM IS NOT NULL      "
                "     ) AS T1 ",
                Expect::Ok, {{"P001", ""}, {"P002", ""}, {"P003", ""}, {"P004", ""}}, kCheckP});
  st.push_back({"index on the record number", std::string(names::sql::CreateJuminCheckIndexDispensing), Expect::Ok, {}});
  // Marking P002 hides it from the pass query, which returns P001, P003 and P004.
  st.push_back({"mark by record number", "UPDATE TV_BASE..JUMIN_CHECK SET CHK = '1' WHERE PRESERIAL = " + Q("P002"),
                Expect::Ok, {}});
  st.push_back({"pass query",
                "SELECT PRESERIAL, CUSCODE, PANUM, PANAME, TEMPNUM  FROM TV_BASE..JUMIN_CHECK WHERE RIGHT(PANUM,6) = "
                "'******' AND TEMPNUM IS NOT NULL AND CHK <> '1' ",
                Expect::Returns,
                {{"P001", "C001", "9001011******", "환자", "E-9001011234567"},
                 {"P003", "C002", "9001011******", "환자", "E-9001011234567"},
                 {"P004", "C003", "8802021******", "환자", "ENC3"}}});
  st.push_back({"dispensing: drop again", std::string(names::sql::DropJuminCheck), Expect::Ok, {}});
  // Same copy restricted to 2014, which keeps P001 and P002 only; the fresh table has empty marks,
  // so both are read back.
  st.push_back({"dispensing copy, dates as quoted texts",
                "SELECT * INTO TV_BASE..JUMIN_CHECK   FROM (SELECT PRESERIAL, CUSCODE, PANUM, PANAME, TEMPNUM, '' AS CHK "
                "          FROM TV_PRES..PS_MAIN          WHERE RIGHT(PANUM,6) = '******' AND TEMPNUM IS NOT NULL      "
                "     AND INDATE BETWEEN '20140101'           AND '20141231'           ) AS T1 ",
                Expect::Ok, {{"P001", ""}, {"P002", ""}}, kCheckP});
  st.push_back({"date-range read",
                "SELECT PRESERIAL, CUSCODE, PANUM, PANAME, TEMPNUM  FROM TV_BASE..JUMIN_CHECK WHERE RIGHT(PANUM,6) = "
                "'******' AND TEMPNUM IS NOT NULL ",
                Expect::Returns,
                {{"P001", "C001", "9001011******", "환자", "E-9001011234567"},
                 {"P002", "C003", "8802021******", "환자", "ENC-MASKED02"}}});
  // Of the three C003 records only SEQ 1 has CUSACT '1'. All nine seeded columns come back in seed
  // order.
  st.push_back({"the customer's active record",
                "SELECT * FROM TV_BASE..CD_PERSON WHERE CUSACT = '1' AND CUSCODE = " + Q("C003"), Expect::Returns,
                {{"C003", "1", "김철수", "20140201", "8802021******", "ENC-MASKED01", N, N, "1"}}});
  // The binary collation makes the value compare exact. The update applies only while TEMPNUM
  // still holds what the audit read, ENC-MASKED02.
  st.push_back({"restore one dispensing record, unchanged since the audit",
                "UPDATE TV_PRES..PS_MAIN    SET TEMPNUM  = " + Q("ENC-MASKED01") + " WHERE PRESERIAL = " + Q("P002") +
                    " AND PANUM = " + Q("8802021******") + " AND TEMPNUM COLLATE Latin1_General_BIN = " +
                    Q("ENC-MASKED02"),
                Expect::Ok, {{"P002", "ENC-MASKED01"}},
                "SELECT PRESERIAL, TEMPNUM FROM TV_PRES..PS_MAIN WHERE PRESERIAL = 'P002'"});
  // No row matches the stale value. Zero rows updated still counts as success, and P001 keeps its
  // value.
  st.push_back({"restore of a record changed since the audit",
                "UPDATE TV_PRES..PS_MAIN    SET TEMPNUM  = " + Q("ENC-X") + " WHERE PRESERIAL = " + Q("P001") +
                    " AND PANUM = " + Q("9001011******") + " AND TEMPNUM COLLATE Latin1_General_BIN = " + Q("E-OLD"),
                Expect::Ok, {{"P001", "E-9001011234567"}},
                "SELECT PRESERIAL, TEMPNUM FROM TV_PRES..PS_MAIN WHERE PRESERIAL = 'P001'"});
  // Under the binary collation a case-only difference does not match, although the code compares
  // elsewhere ignore case, so P001 is again untouched.
  st.push_back({"restore of a record whose value differs from the one read in letter case only",
                "UPDATE TV_PRES..PS_MAIN    SET TEMPNUM  = " + Q("ENC-X") + " WHERE PRESERIAL = " + Q("P001") +
                    " AND PANUM = " + Q("9001011******") + " AND TEMPNUM COLLATE Latin1_General_BIN = " +
                    Q("e-9001011234567"),
                Expect::Ok, {{"P001", "E-9001011234567"}},
                "SELECT PRESERIAL, TEMPNUM FROM TV_PRES..PS_MAIN WHERE PRESERIAL = 'P001'"});
  // Reads back the value the restore wrote, under UPDLOCK and HOLDLOCK, matching it with the same
  // exact compare.
  st.push_back({"the journal's copy under an update lock",
                "SELECT PRESERIAL, TEMPNUM FROM TV_PRES..PS_MAIN WITH (UPDLOCK, HOLDLOCK) WHERE PRESERIAL = " +
                    Q("P002") + " AND TEMPNUM COLLATE Latin1_General_BIN = " + Q("ENC-MASKED01"),
                Expect::Returns, {{"P002", "ENC-MASKED01"}}});
  st.push_back({"dispensing: drop at the end", std::string(names::sql::DropJuminCheck), Expect::Ok, {}});
  // ---- repair
  st.push_back({"the customer's records, read for the repair",
                "SELECT SEQ, PANUM, TEMPNUM FROM TV_BASE..CD_PERSON WHERE CUSCODE = " + Q("C003"), Expect::Returns,
                {{"1", "8802021******", "ENC-MASKED01"}, {"2", "8802021******", ""}, {"3", "8802021******", "ENC-MASKED03"}}});
  // The key of code, sequence, masked number and exact prior value touches only SEQ 1. SEQ 2 and
  // "c003 " keep their values.
  st.push_back({"repair one record of the customer, unchanged since it was read",
                "UPDATE TV_BASE..CD_PERSON    SET TEMPNUM = " + Q("E-GOOD") + " WHERE CUSCODE = " + Q("C003") +
                    " AND SEQ = " + Q("1") + " AND PANUM = " + Q("8802021******") +
                    " AND TEMPNUM COLLATE Latin1_General_BIN = " + Q("ENC-MASKED01"),
                Expect::Ok,
                {{"C003", "1", "E-GOOD"}, {"C003", "2", ""}, {"c003 ", "3", "ENC-MASKED03"}},
                "SELECT CUSCODE, SEQ, TEMPNUM FROM TV_BASE..CD_PERSON WHERE CUSCODE = 'C003' ORDER BY SEQ"});
  // ---- key store
  st.push_back({"key table", "SELECT * FROM TV_BASE..HIRAEncryption", Expect::Returns, {{"KEYTEXT 01"}}});
  // The vector is rebuilt on each call, so the test gets a fresh copy of every step.
  return st;
}

// Every row of the open query, read to its end.
Rows Texts(TADOQuery& q) {
  // Reads from the current row to Eof, turning each empty cell into N; the query is left at Eof.
  Rows out;
  for (; !q.Eof(); q.Next()) {
    std::vector<std::string> r;
    for (const auto& c : q.CurrentRow()) r.push_back(c ? *c : N);
    out.push_back(std::move(r));
  }
  return out;
}

// One store and one connection back both query objects. Ado_Qry serves reads and the checks, and
// Ado_Exec runs the statements. SCOPED_TRACE adds each step's description and SQL to any failure
// it produces.
TEST(Statements, EveryStatementOfTheToolRunsWithItsMeaning) {
  test::TestStore store;
  Seed(store);
  Session s;
  s.Ado_Qry.Connection = &store.Connection();
  s.Ado_Exec.Connection = &store.Connection();
  for (const Step& step : Steps()) {
    SCOPED_TRACE(step.what + "\n" + step.sql);
    if (step.expect == Expect::Returns) {
      // A read that cannot open stops the run, since the following steps compare against its
      // state.
      ASSERT_TRUE(OpenQuery(s.Ado_Qry, step.sql)) << s.Ado_Qry.LastError();
      EXPECT_EQ(Texts(s.Ado_Qry), step.rows);
      continue;
    }
    const bool ok = ExecQuery(s.Ado_Exec, step.sql);
    if (step.expect == Expect::Ok) ASSERT_TRUE(ok) << s.Ado_Exec.LastError();
    else EXPECT_FALSE(ok);
    // The check runs after Fails steps too, showing that a failed statement changed nothing.
    if (!step.check.empty()) {
      ASSERT_TRUE(OpenQuery(s.Ado_Qry, step.check)) << s.Ado_Qry.LastError();
      EXPECT_EQ(Texts(s.Ado_Qry), step.rows);
    }
  }
}

}  // namespace
}  // namespace jc::db
