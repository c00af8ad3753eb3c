// encrypt / decrypt: the two single-value tools, headless.
#include <ostream>

#include "app/Commands.h"

namespace jc::app {

namespace {
// The key code handed to the key-down handlers below, so each command acts like the operator
// pressing that key in the edit box.
constexpr int kEnter = 13;
}

// Fills the encrypt box with the single TEXT argument, fires its key-down handler, then reads the
// form's output box; any argument count but one gives the usage message.
int CmdEncrypt(CommandContext& ctx) {
  if (ctx.args.size() != 1) return ctx.Usage(Tr("encrypt takes one TEXT", "encrypt에는 TEXT 하나를 주십시오"));
  if (!ctx.StartUp()) return ctx.Finish(kExitFailed);
  TForm1& f = *ctx.form;
  f.Edit_En_Jumin.text = ctx.args[0];
  // The handler runs inside RunEvent, and the result is read from Edit_Encrypt only after it
  // returns.
  f.RunEvent([&f] { f.Edit_En_JuminKeyDown(kEnter); });
  const std::string& result = f.Edit_Encrypt.text;
  // Empty: no module or no data key; "01" alone: the module refused the text.
  if (result.empty() || result == "01") {
    ctx.err << "jumincheck: encrypt: "
            << Tr("no encrypted value was produced", "암호화 값이 만들어지지 않았습니다") << '\n';
    return ctx.Finish(kExitFailed);
  }
  ctx.out << result << '\n';
  return ctx.Finish(kExitOk);
}

int CmdDecrypt(CommandContext& ctx) {
  if (ctx.args.size() != 1) return ctx.Usage(Tr("decrypt takes one VALUE", "decrypt에는 VALUE 하나를 주십시오"));
  if (!ctx.StartUp()) return ctx.Finish(kExitFailed);
  TForm1& f = *ctx.form;
  f.Edit_De_Jumin.text = ctx.args[0];
  f.RunEvent([&f] { f.Edit_De_JuminKeyDown(kEnter); });
  const std::string& result = f.Edit_Decrypt.text;
  // Unlike encrypt, only an empty result counts as failure here; any other text is printed.
  if (result.empty()) {
    ctx.err << "jumincheck: decrypt: " << Tr("the value could not be decrypted", "값을 복호화할 수 없습니다")
            << '\n';
    return ctx.Finish(kExitFailed);
  }
  ctx.out << result << '\n';
  return ctx.Finish(kExitOk);
}

}  // namespace jc::app
