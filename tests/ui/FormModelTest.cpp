// What depends on a list goes when the list is replaced, whichever operation
// replaces it: the lower grid's rows with the upper grid's list, the
// restore's pairs and its button with the lower grid's list.
#include <gtest/gtest.h>

#include "ui/FormModel.h"

namespace jc::ui {
namespace {

// A dispensing audit's end state: both grids listed, pairs kept, the
// restore enabled.
void AuditShown(FormModel& form) {
  for (ResultGrid* grid : {&form.Grid_Main, &form.Grid_Sub}) {
    grid->SetRowCount(3);
    grid->SetCell(2, 1, "8001011******");
    grid->SetCell(2, 2, "8001012******");
  }
  form.RestoreKind = "P";
  form.RestorePairs.push_back(RestorePair{1, "R1", "C1", "8001011234567", "v", "8001011******", "w"});
  form.Btn_Restore.enabled = true;
}

TEST(FormModel, ReplacingAListDropsWhatDependsOnIt) {
  struct Case {
    const char* what;
    bool upper;  // the upper list replaced (else the lower one)
  };
  for (const Case c : {Case{"a report replaces the upper list", true}, Case{"a history replaces the lower list", false}}) {
    SCOPED_TRACE(c.what);
    FormModel form;
    AuditShown(form);
    (c.upper ? form.Grid_Main : form.Grid_Sub).ClearNonFixed();
    EXPECT_TRUE(form.RestorePairs.empty());
    EXPECT_FALSE(form.Btn_Restore.enabled);
    if (c.upper) {
      EXPECT_EQ(form.Grid_Sub.RowCount(), 2);
      EXPECT_EQ(form.Grid_Sub.Cell(2, 1), "");
    }
  }
  // Rows removed from a list leave the rest and its pairs alone.
  FormModel form;
  AuditShown(form);
  form.Grid_Main.RemoveRows(2, 1);
  EXPECT_EQ(form.RestorePairs.size(), 1u);
  EXPECT_TRUE(form.Btn_Restore.enabled);
  EXPECT_EQ(form.Grid_Sub.Cell(2, 2), "8001012******");
}

}  // namespace
}  // namespace jc::ui
