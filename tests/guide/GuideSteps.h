#pragma once
// The steps of the Korean guide (docs/guide/guide-ko.md), each driven
// through the window's own handlers on a demo root and saved as a picture.
// The same steps run in the Qt window and in the Win32 window; each view's
// driver (QtShots.cpp, Win32Shots.cpp) gives the window, saves the pictures
// and answers the boxes the steps raise.
#include <functional>
#include <string>
#include <vector>

#include "app/TForm1.h"

namespace jc::guide {

// The model name of the technician's health-check button. Until the window
// has it, the health-check step is skipped, and says so.
inline constexpr const char* kHealthCheckButton = "Btn_Doctor";

// What a step's box is, as the shell raised it.
enum class BoxKind { Message, Error, Question };

// The pictures the boxes of the running step go into, in the order the
// boxes show; what showed beyond them, and every error box, is a problem of
// the run.
class BoxPictures {
 public:
  // anyBoxes: the step's boxes are not known yet (a button the window is
  // getting): those beyond the pictures are answered without a picture.
  void Expect(const std::string& step, std::vector<std::string> pictures, bool anyBoxes = false);
  // The picture the box now showing goes into ("" when it was not expected:
  // it is answered without a picture and reported).
  std::string Next(BoxKind kind, const std::string& text);
  // Expected boxes that never showed, reported and forgotten.
  void Finish(const std::string& step);
  const std::vector<std::string>& Problems() const { return problems_; }

 private:
  std::vector<std::string> pending_;
  std::string step_;
  bool anyBoxes_ = false;
  std::vector<std::string> problems_;
};

// A window's shell (WindowShell: the view's own) whose boxes the guide's
// program saves and answers, and whose pauses are skipped: the operations
// pause between pages so as not to hold up the pharmacy's own work on a live
// database; a demo has none, and the pictures do not show the pauses.
template <class WindowShell>
class GuideShell : public WindowShell {
 public:
  void ShowMessage(const std::string& text) override {
    Arm(BoxKind::Message, text);
    WindowShell::ShowMessage(text);
  }
  void ShowError(const std::string& text) override {
    Arm(BoxKind::Error, text);
    WindowShell::ShowError(text);
  }
  bool Confirm(const std::string& text) override {
    Arm(BoxKind::Question, text);
    return WindowShell::Confirm(text);
  }
  void Sleep(int) override {}

  BoxPictures boxes;

 protected:
  // Before the box shows: arranges for it to be saved, over the window, into
  // the picture boxes.Next gives, once it shows, and then answered: Yes to a
  // question, OK to the others.
  virtual void Arm(BoxKind kind, const std::string& text) = 0;
};

// One view's window, as the steps drive it.
class GuideWindow {
 public:
  virtual ~GuideWindow() = default;
  virtual app::TForm1& Form() = 0;
  // Runs a handler as an event of the window (TForm1::RunEvent), then
  // brings the view up to date.
  virtual void Dispatch(const std::function<void()>& handler) = 0;
  // Whether the view shows a button of this model name, enabled.
  virtual bool HasButton(const std::string& name) = 0;
  // Clicks that button as the operator does (the view calls its handler).
  virtual void Click(const std::string& name) = 0;
  // Saves the window as it shows now into the picture `name`.
  virtual void Shot(const std::string& name) = 0;
  virtual BoxPictures& Boxes() = 0;
};

struct Step {
  Step(std::string name, std::vector<std::string> boxes, std::function<void(GuideWindow&)> run,
       std::string needsButton = {}, bool windowShot = true)
      : name(std::move(name)), boxes(std::move(boxes)), run(std::move(run)), needsButton(std::move(needsButton)),
        windowShot(windowShot) {}
  std::string name;                // "02-customer-audit": the picture of the window after it
  std::vector<std::string> boxes;  // the pictures of the boxes it shows, in order
  std::function<void(GuideWindow&)> run;
  // A step that needs a button the window may not have yet: skipped
  // (reported) without it; its boxes are not known yet either.
  std::string needsButton;
  bool windowShot;  // false: only its boxes are pictures
};

// The command line of the guide's programs: --root DIR --out DIR
// [STEP-PREFIX...].
struct Arguments {
  std::string root, out;
  std::vector<std::string> only;  // the steps whose name begins so; all when empty
};
// args without the program's name; false (the usage printed) when the root
// or the folder for the pictures is missing.
bool ParseArguments(const std::vector<std::string>& args, Arguments& parsed);

// The pictures written, each printed; a picture that could not be written
// is a problem of the run.
class PictureCount {
 public:
  void Saved(const std::string& file, bool written, long width, long height);
  // Prints the count; the program's exit status: 0 when no step had a
  // problem and every picture was written.
  int Finish(const std::vector<std::string>& problems) const;

 private:
  int written_ = 0, failed_ = 0;
};

// Every step, in the guide's order.
std::vector<Step> GuideSteps();

// Runs the steps whose name starts with one of `only` (all when empty) on a
// window opened on a demo root; prints each picture made, each step skipped
// and each problem. Returns the problems (none: every picture was made).
std::vector<std::string> RunSteps(GuideWindow& window, const std::vector<std::string>& only);

}  // namespace jc::guide
