/*
 * Defines the guide's steps as named actions on a GuideWindow, and the runner that picks them by
 * name prefix and runs them in order. For each step, RunSteps first arms BoxPictures with Expect,
 * then runs the step, then closes it with Finish. That order matters: the shell's Next calls, made
 * while the step runs, hand each box the next expected picture. A step that throws, for instance
 * through Require, is recorded as a problem under its name, and the run goes on. ParseArguments
 * and PictureCount supply the command line and the exit status around the run.
 */
#include "guide/GuideSteps.h"

#include <cstdio>
#include <stdexcept>

#include "audit/HistoryView.h"
#include "common/Text.h"

namespace jc::guide {

namespace {

// A step that did not reach what its picture is to show.
void Require(bool condition, const std::string& what) {
  // Thrown as std::runtime_error so that RunSteps, which catches std::exception, records it
  // against the current step and continues with the next one.
  if (!condition) throw std::runtime_error(what);
}

// The number typed into the encryption box: a made-up one of the demo's
// form, no person's.
constexpr const char* kTypedNumber = "8001011234567";

// The first history row whose stored value decrypts to a full number: the
// row a right click repairs from.
int SoundHistoryRow(const ui::ResultGrid& grid) {
  // Starts at row 1, so row 0 is never considered. Column 3 is trimmed before the check. Callers
  // test for a result above 0, because -1 means no row qualified.
  for (int row = 1; row < grid.RowCount(); ++row)
    if (audit::IsSoundDecryption(Trim(grid.Cell(3, row)))) return row;
  return -1;
}

void ClickButton(GuideWindow& w, const std::string& name) {
  // Checking first turns a missing or disabled button into a reported problem instead of a click
  // that does nothing.
  Require(w.HasButton(name), "the window shows no enabled button " + name);
  w.Click(name);
}

}  // namespace

void BoxPictures::Expect(const std::string& step, std::vector<std::string> pictures, bool anyBoxes) {
  step_ = step;
  anyBoxes_ = anyBoxes;
  pending_ = std::move(pictures);
}

std::string BoxPictures::Next(BoxKind kind, const std::string& text) {
  // An error box counts as a problem even when it was expected and still gets its picture.
  if (kind == BoxKind::Error) problems_.push_back(step_ + ": an error box showed: " + text);
  if (pending_.empty()) {
    // Only steps guarded by needsButton set anyBoxes, and for them extra boxes are just logged to
    // stdout.
    if (anyBoxes_) {
      std::printf("box of %s answered, no picture: %s\n", step_.c_str(), text.c_str());
      return {};
    }
    problems_.push_back(step_ + ": a box showed that the guide does not expect: " + text);
    return {};
  }
  // Pictures are taken front first, so a step's boxes list must follow the order the boxes show.
  // For 04-repair, the first box goes to 04-repair-question and the second to 05-repair-done.
  std::string picture = pending_.front();
  pending_.erase(pending_.begin());
  std::printf("box %s: %s\n", picture.c_str(), text.c_str());
  return picture;
}

// Clearing here stops a leftover expectation of one step from being handed to a box of the next
// step.
void BoxPictures::Finish(const std::string& step) {
  for (const std::string& missing : pending_)
    problems_.push_back(step + ": the box of picture " + missing + " never showed");
  pending_.clear();
  step_.clear();
}

bool ParseArguments(const std::vector<std::string>& args, Arguments& parsed) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A flag with nothing after it, such as a trailing "--root", falls to the else branch and is
    // kept as a step prefix.
    if (args[i] == "--root" && i + 1 < args.size()) {
      parsed.root = args[++i];
    } else if (args[i] == "--out" && i + 1 < args.size()) {
      parsed.out = args[++i];
    } else {
      parsed.only.push_back(args[i]);
    }
  }
  // Both folders must be given; prefixes are optional.
  if (!parsed.root.empty() && !parsed.out.empty()) return true;
  std::fprintf(stderr, "usage: jumincheck --root DIR --out DIR [STEP-PREFIX...]\n");
  return false;
}

void PictureCount::Saved(const std::string& file, bool written, long width, long height) {
  if (written) {
    std::printf("picture %s %ldx%ld\n", file.c_str(), width, height);
    ++written_;
  } else {
    std::fprintf(stderr, "PROBLEM cannot write %s\n", file.c_str());
    ++failed_;
  }
  std::fflush(stdout);
}

int PictureCount::Finish(const std::vector<std::string>& problems) const {
  std::printf("%d pictures\n", written_);
  std::fflush(stdout);
  // Any step problem or any failed write makes the status 1. For example, 20 pictures written and
  // 1 failed gives 1.
  return problems.empty() && failed_ == 0 ? 0 : 1;
}

std::vector<Step> GuideSteps() {
  std::vector<Step> steps;
  // The operator's window.
  steps.push_back({"01-start", {}, [](GuideWindow&) {}});
  steps.push_back({"02-customer-audit", {}, [](GuideWindow& w) {
                     ClickButton(w, "Btn_De_Custom");
                     Require(w.Form().Grid_Main.RowCount() > 2 && !w.Form().Grid_Main.Cell(5, 1).empty(),
                             "the customer audit listed fewer than two customers");
                   }});
  // The first listed customer with a sound row in the history.
  steps.push_back({"03-history", {}, [](GuideWindow& w) {
                     app::TForm1& f = w.Form();
                     for (int row = 1; row < f.Grid_Main.RowCount(); ++row) {
                       f.Grid_Main.SetCurrentRow(row);
                       // Clicking a customer fills Grid_Sub with that customer's history. The loop
                       // returns at the first customer with a sound row and leaves that customer
                       // current for 04-repair.
                       w.Dispatch([&f, row] { f.Grid_MainClickCell(1, row); });
                       if (SoundHistoryRow(f.Grid_Sub) > 0) return;
                     }
                     Require(false, "no listed customer has a sound history row");
                   }});
  steps.push_back({"04-repair",
                   {"04-repair-question", "05-repair-done"},
                   [](GuideWindow& w) {
                     app::TForm1& f = w.Form();
                     const int row = SoundHistoryRow(f.Grid_Sub);
                     Require(row > 0, "the history shows no sound row");
                     f.Grid_Sub.SetCurrentRow(row);
                     // The right click on the sound row is expected to raise a question and then a
                     // done box. Since windowShot is false for this step, those two boxes are its
                     // only pictures.
                     w.Dispatch([&f, row] { f.Grid_SubMouseDown(app::MouseButton::Right, row); });
                   },
                   "", false});
  steps.push_back({"06-encrypt-box", {}, [](GuideWindow& w) {
                     app::TForm1& f = w.Form();
                     f.Edit_En_Jumin.text = kTypedNumber;
                     // 13 is the Enter key code, so this is pressing Enter in the box.
                     w.Dispatch([&f] { f.Edit_En_JuminKeyDown(13); });
                     Require(!f.Edit_Encrypt.text.empty(), "the encryption box gave no value");
                   }});
  steps.push_back({"07-decrypt-box", {}, [](GuideWindow& w) {
                     app::TForm1& f = w.Form();
                     // Takes the encrypted text left by 06-encrypt-box, so this step relies on 06
                     // having run earlier in the same run.
                     f.Edit_De_Jumin.text = f.Edit_Encrypt.text;
                     w.Dispatch([&f] { f.Edit_De_JuminKeyDown(13); });
                     Require(f.Edit_Decrypt.text == kTypedNumber, "the decryption box did not give the number back");
                   }});

  // The technician's view.
  steps.push_back({"09-technician-view", {"08-technician-question"}, [](GuideWindow& w) {
                     app::TForm1& f = w.Form();
                     w.Dispatch([&f] { f.TechnicianViewRequested(); });
                     Require(f.TechnicianView, "the technician's view did not open");
                   }});
  // Calls Click directly: RunSteps has already skipped this step when the button is absent, and
  // needsButton lets boxes beyond the expected ones pass without being counted as problems.
  steps.push_back({"10-health-check", {}, [](GuideWindow& w) { w.Click(kHealthCheckButton); },
                   kHealthCheckButton});
  steps.push_back({"11-mapping-build", {}, [](GuideWindow& w) { ClickButton(w, "Btn_Mapping"); }});
  steps.push_back({"12-verification", {}, [](GuideWindow& w) {
                     ClickButton(w, "Btn_Check");
                     Require(w.Form().Btn_Encrypt.enabled, "the verification did not enable the encryption run");
                   }});
  steps.push_back({"15-encryption-run", {"13-encryption-question", "14-encryption-done"},
                   [](GuideWindow& w) { ClickButton(w, "Btn_Encrypt"); }});
  steps.push_back({"16-dispensing-audit", {}, [](GuideWindow& w) {
                     ClickButton(w, "Btn_De_Test");
                     Require(w.Form().Btn_Restore.enabled, "the dispensing audit found nothing to restore");
                   }});
  steps.push_back({"19-restored", {"17-restore-question", "18-restore-done"},
                   [](GuideWindow& w) { ClickButton(w, "Btn_Restore"); }});
  steps.push_back({"20-exception-audit", {}, [](GuideWindow& w) { ClickButton(w, "Btn_De_Bun"); }});
  steps.push_back({"22-normal-data-report", {"21-normal-data-excluded"},
                   [](GuideWindow& w) { ClickButton(w, "Button1"); }});
  steps.push_back({"25-undone", {"23-undo-question", "24-undo-done"}, [](GuideWindow& w) {
                     app::TForm1& f = w.Form();
                     Require(!f.Grid_Journal.Cell(4, 1).empty(), "the journal lists no operation");
                     // Called directly rather than through Dispatch, so the selected journal row
                     // is set before Btn_Undo is clicked.
                     f.Grid_JournalClickCell(0, 1);  // the row clicked, as a view forwards it
                     ClickButton(w, "Btn_Undo");
                   }});
  steps.push_back({"28-cleanup", {"26-cleanup-question", "27-cleanup-done"},
                   [](GuideWindow& w) { ClickButton(w, "Btn_Cleanup"); }});
  return steps;
}

std::vector<std::string> RunSteps(GuideWindow& window, const std::vector<std::string>& only) {
  std::vector<std::string> problems;
  for (const Step& step : GuideSteps()) {
    bool wanted = only.empty();
    // rfind(prefix, 0) == 0 tests whether the name starts with the prefix. For example, the prefix
    // "1" selects steps 10, 11, 12, 15, 16 and 19.
    for (const std::string& prefix : only) wanted = wanted || step.name.rfind(prefix, 0) == 0;
    if (!wanted) continue;
    if (!step.needsButton.empty() && !window.HasButton(step.needsButton)) {
      std::fprintf(stderr, "SKIPPED %s: the window has no button %s yet; its picture is not made\n",
                   step.name.c_str(), step.needsButton.c_str());
      std::fflush(stderr);
      continue;
    }
    // anyBoxes is true exactly for steps that name a needsButton.
    window.Boxes().Expect(step.name, step.boxes, !step.needsButton.empty());
    try {
      step.run(window);
    } catch (const std::exception& e) {
      problems.push_back(step.name + ": " + e.what());
    }
    window.Boxes().Finish(step.name);
    if (step.windowShot) window.Shot(step.name);
    std::printf("step %s\n", step.name.c_str());
    std::fflush(stdout);
  }
  // Box problems are appended after all step problems, so the printed list shows step failures
  // first.
  for (const std::string& p : window.Boxes().Problems()) problems.push_back(p);
  for (const std::string& p : problems) std::fprintf(stderr, "PROBLEM %s\n", p.c_str());
  return problems;
}

}  // namespace jc::guide
