// The technician's view opened on a database where the migration's steps ran
// elsewhere (the program's commands, another instance): its state lines, its
// enabled steps and its next step follow what the database holds, not what
// this window did.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/TForm1.h"
#include "common/CurrentDirectoryGuard.h"
#include "support/DemoProgram.h"
#include "support/FakeShell.h"

namespace jc::test {
namespace {

// A window's model opened on the root, in the technician's view.
struct View {
  explicit View(const DemoRoot& root) : form(shell, PathMapper(root.dir.string()), [] { return ui::DateTime{2014, 6, 15}; }) {
    EXPECT_TRUE(form.RunEvent([&] { form.FormCreate(); }));
    EXPECT_TRUE(form.RunEvent([&] { form.ShowTechnicianView(); }));
    EXPECT_TRUE(shell.errors.empty()) << shell.errors.front();
  }
  ~View() { form.FormClose(); }
  bool Says(const std::string& text) const { return form.Lbl_Migration.caption.find(text) != std::string::npos; }
  std::string Lines() const { return form.Lbl_Migration.caption; }

  FakeShell shell;
  app::TForm1 form;
};

// The rows the status report says the run would mask now.
long long PlainToMask(const DemoRoot& root) {
  const ProgramResult r = root.Run({"migration-status"});
  EXPECT_EQ(r.status, 0) << r.err;
  const auto rows = ParseTsv(r.out);
  long long total = 0;
  for (std::size_t i = 1; i < rows.size(); ++i)
    if (rows[i].size() > 4) total += std::stoll(rows[i][4]);
  return total;
}

TEST(TechnicianViewFromDatabase, FollowsStepsRunByTheProgramAndByAnotherInstance) {
  CurrentDirectoryGuard cwd;
  const DemoRoot root("techview", 40, 7);

  {
    const View v(root);
    EXPECT_TRUE(v.Says("① 매핑테이블: 없음")) << v.Lines();
    EXPECT_TRUE(v.Says("다음 단계: [매핑테이블 만들기]")) << v.Lines();
    EXPECT_FALSE(v.form.Btn_Check.enabled);
  }

  ASSERT_EQ(root.Run({"build-mapping"}).status, 0);
  {
    const View v(root);
    EXPECT_TRUE(v.Says("② 검증: 이 매핑테이블은 아직 통과하지 않았습니다")) << v.Lines();
    EXPECT_TRUE(v.Says("다음 단계: [검증 시작]")) << v.Lines();
    EXPECT_TRUE(v.form.Btn_Check.enabled);
    EXPECT_FALSE(v.form.Btn_Encrypt.enabled);
  }

  // The verification's mark is the database's: another process's passed
  // verification opens the run here, with what is left to mask.
  const ProgramResult verified = root.Run({"verify-mapping"});
  ASSERT_EQ(verified.status, 0) << verified.err;
  const long long toMask = PlainToMask(root);
  ASSERT_GT(toMask, 0);
  {
    const View v(root);
    EXPECT_TRUE(v.Says("② 검증: 통과")) << v.Lines();
    EXPECT_TRUE(v.Says("③ 암호화진행: 남은 행 " + std::to_string(toMask) + "행(")) << v.Lines();
    EXPECT_TRUE(v.Says("다음 단계: [암호화진행]")) << v.Lines();
    EXPECT_TRUE(v.form.Btn_Encrypt.enabled);
  }

  // The run, by another instance (its pauses recorded, not slept).
  long long masked = 0;
  {
    FakeShell shell;
    app::TForm1 other(shell, PathMapper(root.dir.string()), [] { return ui::DateTime{2014, 6, 15}; });
    ASSERT_TRUE(other.RunEvent([&] { other.FormCreate(); }));
    other.RunEvent([&] { other.Btn_CheckClick(); });
    ASSERT_TRUE(other.Btn_Encrypt.enabled);
    other.RunEvent([&] { other.Btn_EncryptClick(); });
    ASSERT_TRUE(shell.errors.empty()) << shell.errors.front();
    ASSERT_EQ(other.LastRunMasked.size(), migration::RunList().size());
    masked = migration::TotalRows(other.LastRunMasked);
    other.FormClose();
  }
  EXPECT_EQ(masked, toMask);
  EXPECT_EQ(PlainToMask(root), 0);
  {
    const View v(root);
    EXPECT_TRUE(v.Says("③ 암호화진행: 완료 (마스킹된 행 ")) << v.Lines();
    EXPECT_TRUE(v.Says("다음 단계: 5. [작업 테이블 지우기]")) << v.Lines();
    EXPECT_FALSE(v.form.Btn_Encrypt.enabled);
    EXPECT_TRUE(v.form.Btn_Cleanup.enabled);
  }
  // The program's own run finds nothing left and changes nothing.
  const ProgramResult again = root.Run({"encrypt-tables", "--yes"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find("nothing is left to mask"), std::string::npos) << again.err;

  const ProgramResult cleaned = root.Run({"cleanup", "--yes"});
  ASSERT_EQ(cleaned.status, 0) << cleaned.err;
  {
    const View v(root);
    EXPECT_TRUE(v.Says("① 매핑테이블: 없음")) << v.Lines();
    EXPECT_TRUE(v.Says("③ 암호화진행: 완료")) << v.Lines();
    EXPECT_TRUE(v.Says("다음 단계: 없음 (이행 완료)")) << v.Lines();
    EXPECT_FALSE(v.form.Btn_Cleanup.enabled);
  }
}

}  // namespace
}  // namespace jc::test
