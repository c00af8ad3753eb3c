// sql / create-key: the statement runner and the key table, for the
// operator's eyes.
#include <memory>
#include <ostream>

#include "app/Commands.h"
#include "crypto/DataKey.h"
#include "db/OperationLock.h"
#include "db/Query.h"

namespace jc::app {

int CmdSql(CommandContext& ctx) {
  if (ctx.args.size() != 1)
    return ctx.Usage(Tr("sql takes one STATEMENT (quote it)", "sql에는 문장 STATEMENT 하나를 주십시오 (따옴표로 묶어서)"));
  if (!ctx.StartUp()) return ctx.Finish(kExitFailed);
  TForm1& f = *ctx.form;
  const std::string& statement = ctx.args[0];
  // A store that can no longer be read or written (a lost connection) fails
  // the statement like any other failure; the runner passes it on.
  auto run = [&](db::TADOQuery& query, bool (*runner)(db::TADOQuery&, const std::string&)) {
    try {
      return runner(query, statement);
    } catch (const db::ConnectionLost&) {
      return false;
    }
  };
  if (db::ReturnsRows(statement)) {
    if (!run(f.Db.Ado_Qry, &db::OpenQuery)) {
      ctx.out << "FAILED: " << f.Db.Ado_Qry.LastError() << '\n';
      return ctx.Finish(kExitFailed);
    }
    db::TADOQuery& q = f.Db.Ado_Qry;
    PrintTsvRow(q.Columns(), ctx.out);
    std::vector<std::string> cells;
    for (; !q.Eof(); q.Next()) {
      cells.clear();
      for (const auto& cell : q.CurrentRow()) cells.push_back(cell.value_or("NULL"));
      PrintTsvRow(cells, ctx.out);
    }
    return ctx.Finish(kExitOk);
  }
  // A statement that can write takes the operation lock as the operations
  // do: changing the mapping or a table under a running migration would
  // mask numbers with another number's value.
  std::unique_ptr<db::OperationLock> held;
  f.RunEvent([&] { held = std::make_unique<db::OperationLock>(f.Connection.get()); });
  if (!held) return ctx.Finish(kExitFailed);
  if (!run(f.Db.Ado_Exec, &db::ExecQuery)) {
    ctx.out << "FAILED: " << f.Db.Ado_Exec.LastError() << '\n';
    return ctx.Finish(kExitFailed);
  }
  ctx.out << "OK\n";
  return ctx.Finish(kExitOk);
}

namespace {

// The data key's refusals in Korean: the crypto layer words them in English,
// a provider's text after ": " kept as it is.
std::string KoreanKeyError(const std::string& error) {
  static const std::pair<const char*, const char*> kTexts[] = {
      {"the crypto module is not loaded", "암호화 모듈이 로드되지 않았습니다"},
      {"the key table already holds a key of version 01",
       "키 테이블에 이미 버전 01의 키가 있습니다: 새 키를 만들지 않았습니다(있는 키를 그대로 씁니다)"},
      {"the key table cannot be read", "키 테이블을 읽을 수 없습니다"},
      {"the crypto module could not encrypt the new key", "암호화 모듈이 새 키를 암호화하지 못했습니다"},
      {"the encrypted key does not fit the key table", "암호화한 키가 키 테이블에 들어가지 않습니다"},
      {"the key could not be written", "키를 쓰지 못했습니다"}};
  for (const auto& [english, korean] : kTexts) {
    const std::string e(english);
    if (error.rfind(e, 0) == 0) return korean + error.substr(e.size());
  }
  return error;
}

}  // namespace

int CmdCreateKey(CommandContext& ctx) {
  if (!ctx.args.empty()) return ctx.Usage(NoArguments("create-key"));
  if (!ctx.StartUp()) return ctx.Finish(kExitFailed);
  TForm1& f = *ctx.form;
  if (!f.Connection || !f.Connection->Connected()) {
    ctx.err << "jumincheck: create-key: " << Tr("no database connection", "데이터베이스 연결이 없습니다") << '\n';
    return ctx.Finish(kExitFailed);
  }
  std::string error;
  if (!crypto::CreateDataKey(f.Crypto, *f.Connection, error)) {
    ctx.err << "jumincheck: create-key: " << Tr(error, KoreanKeyError(error)) << '\n';
    return ctx.Finish(kExitFailed);
  }
  ctx.out << "OK\n";
  return ctx.Finish(kExitOk);
}

}  // namespace jc::app
