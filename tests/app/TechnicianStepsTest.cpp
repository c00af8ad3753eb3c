// The technician's view walked through a whole migration on a demo store:
// each step can be pressed only once the step before it has passed, a step
// pressed out of turn says what to do instead, every operation starts from a
// clean status line, and the state lines tell what was done.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/TForm1.h"
#include "common/CurrentDirectoryGuard.h"
#include "demo/DemoRoot.h"
#include "migration/EncryptionRun.h"
#include "migration/WorkTables.h"
#include "support/FakeShell.h"

namespace jc::app {
namespace {

namespace fs = std::filesystem;

class TechnicianSteps : public testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("jc_steps_" + std::to_string(::getpid()));
    fs::remove_all(root);
    demo::DemoRootOptions o;
    o.dir = root.string();
    o.modulePath = JC_MODULE_PATH;
    o.data.customers = 40;
    test::FakeShell quiet;
    demo::MakeDemoRoot(o, quiet);
    form = std::make_unique<TForm1>(shell, PathMapper(root.string()), [] { return ui::DateTime{2014, 6, 15}; });
    ASSERT_TRUE(form->RunEvent([&] { form->FormCreate(); }));
    form->LB_Msg.OnChanged = [this](const std::string& text) { statuses.push_back(text); };
    ASSERT_TRUE(form->RunEvent([&] { form->ShowTechnicianView(); }));
  }
  void TearDown() override {
    if (form) form->FormClose();
    form.reset();
    fs::remove_all(root);
  }
  // Runs a handler as the window does; the error box it gave, if any,
  // without the full stop the box adds.
  std::string Press(void (TForm1::*handler)()) {
    shell.errors.clear();
    statuses.clear();
    form->RunEvent([&] { (form.get()->*handler)(); });
    std::string error = shell.errors.empty() ? "" : shell.errors.back();
    if (!error.empty() && error.back() == '.') error.pop_back();
    return error;
  }
  bool Says(const std::string& text) const { return form->Lbl_Migration.caption.find(text) != std::string::npos; }

  CurrentDirectoryGuard cwd;
  fs::path root;
  test::FakeShell shell;
  std::unique_ptr<TForm1> form;
  std::vector<std::string> statuses;
};

TEST_F(TechnicianSteps, EachStepOpensOnlyWhenTheOneBeforeItPassed) {
  // No mapping yet: only the build can run.
  EXPECT_TRUE(form->Btn_Mapping.enabled);
  EXPECT_FALSE(form->Btn_Check.enabled);
  EXPECT_FALSE(form->Btn_DeTest.enabled);
  EXPECT_FALSE(form->Btn_Encrypt.enabled);
  EXPECT_TRUE(Says("① 매핑테이블: 없음")) << form->Lbl_Migration.caption;
  EXPECT_TRUE(Says("다음 단계: [매핑테이블 만들기]")) << form->Lbl_Migration.caption;
  // Pressed anyway (the command line can), the verification says what to do
  // and leaves no "checking" text behind.
  EXPECT_EQ(Press(&TForm1::Btn_CheckClick), migration::kNoMappingTableText);
  EXPECT_EQ(form->LB_Msg.caption, "");

  form->LB_Msg.SetText("stale text of an earlier operation");
  EXPECT_EQ(Press(&TForm1::Btn_MappingClick), "");
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.front(), "");  // the earlier text went first
  EXPECT_TRUE(form->Btn_Check.enabled);
  EXPECT_TRUE(form->Btn_DeTest.enabled);
  EXPECT_FALSE(form->Btn_Encrypt.enabled);
  EXPECT_TRUE(Says("② 검증: 이 매핑테이블은 아직 통과하지 않았습니다")) << form->Lbl_Migration.caption;
  EXPECT_TRUE(Says("다음 단계: [검증 시작]"));

  EXPECT_EQ(Press(&TForm1::Btn_CheckClick), "");
  ASSERT_TRUE(form->Btn_Encrypt.enabled);
  EXPECT_TRUE(Says("② 검증: 통과"));

  // The run's question leads with what cannot be undone and counts the rows
  // it will mask and their tables; after the run a box gives the rows
  // masked per table, and the run cannot be pressed again.
  const std::vector<migration::TableMasked> left = migration::RowsToMask(form->Db);
  int tablesLeft = 0;
  for (const migration::TableMasked& t : left) tablesLeft += t.rows > 0 ? 1 : 0;
  ASSERT_GT(migration::TotalRows(left), 0);
  shell.questions.clear();
  shell.messages.clear();
  EXPECT_EQ(Press(&TForm1::Btn_EncryptClick), "");
  ASSERT_EQ(shell.questions.size(), 1u);
  EXPECT_EQ(shell.questions[0].rfind("되돌릴 수 없는 작업입니다: 주민번호 " + std::to_string(migration::TotalRows(left)) +
                                         "행을 " + std::to_string(tablesLeft) + "개 테이블에서 ",
                                     0),
            0u)
      << shell.questions[0];
  EXPECT_LT(shell.questions[0].find("계속하시겠습니까?"), shell.questions[0].find("대상 테이블: "));
  ASSERT_EQ(form->LastRunMasked.size(), migration::RunList().size());
  ASSERT_FALSE(shell.messages.empty());
  EXPECT_EQ(shell.messages.back(), migration::RunMaskedText(form->LastRunMasked));
  EXPECT_NE(shell.messages.back().find("CD_PERSON: "), std::string::npos);
  EXPECT_FALSE(form->Btn_Encrypt.enabled);
  EXPECT_TRUE(Says("③ 암호화진행: 완료 (마스킹된 행 ")) << form->Lbl_Migration.caption;
  EXPECT_TRUE(Says("다음 단계: 5. [작업 테이블 지우기]"));
  EXPECT_TRUE(form->Btn_Cleanup.enabled);

  // A verification passed again does not offer the run with nothing left;
  // pressed anyway, the run asks nothing and changes nothing.
  EXPECT_EQ(Press(&TForm1::Btn_CheckClick), "");
  EXPECT_TRUE(Says("② 검증: 통과"));
  EXPECT_FALSE(form->Btn_Encrypt.enabled);
  form->Btn_Encrypt.enabled = true;
  shell.questions.clear();
  EXPECT_EQ(Press(&TForm1::Btn_EncryptClick), "");
  EXPECT_TRUE(shell.questions.empty());
  EXPECT_EQ(form->LB_Msg.caption, migration::kNothingLeftToMaskText);
  EXPECT_FALSE(form->Btn_Encrypt.enabled);

  // After the cleanup nothing of the migration can run, and what is pressed
  // anyway says why.
  EXPECT_EQ(Press(&TForm1::Btn_CleanupClick), "");
  EXPECT_FALSE(form->Btn_Check.enabled);
  EXPECT_FALSE(form->Btn_Encrypt.enabled);
  EXPECT_FALSE(form->Btn_Cleanup.enabled);
  EXPECT_TRUE(Says("다음 단계: 없음 (이행 완료)")) << form->Lbl_Migration.caption;
  EXPECT_EQ(form->Lbl_WorkTables.caption, "작업 테이블이 없습니다 (지울 것이 없습니다)");
  EXPECT_EQ(Press(&TForm1::Btn_EncryptClick), migration::kRunNotVerifiedText);
  EXPECT_EQ(Press(&TForm1::Btn_CheckClick), migration::kNoMappingTableText);
  EXPECT_EQ(form->LB_Msg.caption, "");
}

// A mapping verified and then dropped by another session: the run, pressed
// while still enabled, says there is no mapping table and stays disabled.
TEST_F(TechnicianSteps, AMappingDroppedAfterItsVerificationIsNotRun) {
  ASSERT_EQ(Press(&TForm1::Btn_MappingClick), "");
  ASSERT_EQ(Press(&TForm1::Btn_CheckClick), "");
  ASSERT_TRUE(form->Btn_Encrypt.enabled);
  form->Db.SqlText = "DROP TABLE TV_BASE..TEMP_MAPPING_BAK";
  ASSERT_TRUE(db::ExecQuery(form->Db.Ado_Exec, form->Db.SqlText));
  shell.questions.clear();
  EXPECT_EQ(Press(&TForm1::Btn_EncryptClick), migration::kNoMappingTableText);
  EXPECT_TRUE(shell.questions.empty());
  EXPECT_FALSE(form->Btn_Encrypt.enabled);
  EXPECT_FALSE(form->Btn_Check.enabled);
}

}  // namespace
}  // namespace jc::app
