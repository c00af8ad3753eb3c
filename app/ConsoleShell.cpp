/*
 * Implements the console Shell. The SIGINT handler only sets a flag shared by every instance, and
 * ProcessMessages polls it and turns it into OperationCancelled, naming the label and the gauge
 * count reached. When the flag is clear, ProcessMessages notices when the watched gauge starts a
 * new run, then Draw shows either a bar redrawn in place or a throttled "progress: " line. Every
 * box, prompt and question first calls EndProgress, so a drawn bar is closed with a newline before
 * any other text.
 */
#include "app/ConsoleShell.h"

#include <csignal>
#include <string>
#include <thread>

#include "app/Cli.h"

namespace jc::app {

namespace {

// Written from the signal handler, so it is a volatile sig_atomic_t; it lives at file scope, so it
// is shared by every ConsoleShell.
volatile std::sig_atomic_t stopRequested = 0;

extern "C" void OnInterrupt(int) {
  stopRequested = 1;
  // A second Ctrl+C ends the process, as it would without this handler.
  std::signal(SIGINT, SIG_DFL);
}

// Minutes are not padded and seconds always take two digits: 125 gives "2:05" and 59 gives "0:59".
std::string Clock(int seconds) {
  const int minutes = seconds / 60, rest = seconds % 60;
  return std::to_string(minutes) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

}  // namespace

ConsoleShell::ConsoleShell(std::ostream& err, Progress progress, SteadyClock clock)
    : err_(err), progress_(progress), clock_(std::move(clock)) {}

ConsoleShell::~ConsoleShell() { EndProgress(); }

void ConsoleShell::InstallInterruptHandler() { std::signal(SIGINT, OnInterrupt); }
void ConsoleShell::RequestStop() { stopRequested = 1; }
bool ConsoleShell::StopRequested() { return stopRequested != 0; }
void ConsoleShell::ClearStopRequest() { stopRequested = 0; }

// For example, status "Masking", 40 of 100 and 65 seconds left give "Masking  40/100, about 1:05
// left". An empty status drops the two spaces, and a negative secondsLeft drops the time.
std::string ConsoleShell::ProgressText(const std::string& status, int done, int total, int secondsLeft) {
  std::string text = status;
  if (!text.empty()) text += "  ";
  text += std::to_string(done) + "/" + std::to_string(total);
  if (secondsLeft >= 0) text += Tr(", about " + Clock(secondsLeft) + " left", ", 약 " + Clock(secondsLeft) + " 남음");
  return text;
}

// Extrapolates linearly from the start of the current run: 20 done after 10000 ms with 80 left
// gives 10000*80/20/1000 = 40 seconds. It gives -1 with no gauge, with nothing done yet, or in the
// run's first second.
int ConsoleShell::SecondsLeft(std::chrono::steady_clock::time_point now) const {
  if (!gauge_) return -1;
  const int done = gauge_->Progress() - gauge_->MinValue();
  const int left = gauge_->MaxValue() - gauge_->Progress();
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - runStart_).count();
  if (done <= 0 || elapsed < 1000) return -1;
  return static_cast<int>(elapsed * left / done / 1000);
}

void ConsoleShell::ProcessMessages() {
  // Checked before the progress mode, so Ctrl+C cancels even when no progress is shown. Clearing
  // the flag keeps the same Ctrl+C from cancelling a later operation, while stopped_ remembers
  // that it happened.
  if (StopRequested()) {
    ClearStopRequest();
    stopped_ = true;
    std::string where = Label();
    if (where.empty()) where = Tr("the operation", "작업");
    if (gauge_)
      where += " (" + std::to_string(gauge_->Progress() - gauge_->MinValue()) + "/" +
               std::to_string(gauge_->MaxValue() - gauge_->MinValue()) + Tr(" done)", " 완료)");
    EndProgress();
    throw OperationCancelled(Tr("Stopped by Ctrl+C at " + where +
                                    ". What was done before stays done; run the command again to continue.",
                                "Ctrl+C로 멈췄습니다: " + where +
                                    ". 그때까지 한 작업은 그대로 남습니다; 명령을 다시 실행하면 이어서 합니다."));
  }
  // A None mode or a missing gauge draws nothing.
  if (progress_ == Progress::None || gauge_ == nullptr) return;
  const auto now = clock_();
  // A gauge that went back to its minimum, or got another range, began a new run.
  if (gauge_->MaxValue() != runMax_ || gauge_->MinValue() != runMin_ ||
      gauge_->Progress() < lastProgress_ || !started_) {
    runStart_ = now;
    runMin_ = gauge_->MinValue();
    runMax_ = gauge_->MaxValue();
    // Only the first run sets lastLine_, so the first "progress: " line comes one interval after
    // the gauge was first seen.
    if (!started_) lastLine_ = now;
    started_ = true;
  }
  // Recorded after the check, so that the next call can tell when the progress went backwards.
  lastProgress_ = gauge_->Progress();
  Draw(now);
}

std::string ConsoleShell::Label() const {
  return status_ && !status_->empty() ? *status_ : label_;
}

void ConsoleShell::Draw(std::chrono::steady_clock::time_point now) {
  const std::string status = Label();
  const int total = gauge_->MaxValue() - gauge_->MinValue();
  const int done = gauge_->Progress() - gauge_->MinValue();
  if (progress_ == Progress::Lines) {
    // Lines mode writes at most one line per kLineIntervalSeconds, and the bar's width is not
    // used.
    if (now - lastLine_ < std::chrono::seconds(kLineIntervalSeconds)) return;
    lastLine_ = now;
    err_ << "progress: " << ProgressText(status, done, total, SecondsLeft(now)) << '\n' << std::flush;
    return;
  }
  // The bar: redrawn when what it shows changes (the time left only once a second).
  const std::string text = ProgressText(status, done, total, SecondsLeft(now));
  // Skipping unchanged text keeps the terminal from flickering on every call.
  if (drawn_ && text == lastDrawn_) return;
  lastDrawn_ = text;
  drawn_ = true;
  constexpr int kWidth = 30;
  // With PercentDone at 50, 15 of the 30 cells are filled. The trailing escape clears the rest of
  // the line, so a shorter text leaves no leftover characters.
  const int filled = gauge_->PercentDone() * kWidth / 100;
  err_ << '\r' << '[' << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] "
       << gauge_->Text() << "  " << text << "\x1b[K" << std::flush;
}

// Clearing lastDrawn_ makes the next bar draw even when its text matches the last one.
void ConsoleShell::EndProgress() {
  if (drawn_) {
    err_ << '\n' << std::flush;
    drawn_ = false;
    lastDrawn_.clear();
  }
}

void ConsoleShell::Sleep(int ms) {
  // In slices, so that Ctrl+C during a pause is noticed when it ends early.
  constexpr int kSlice = 100;
  // For example, 250 ms sleeps 100, 100 and then 50.
  for (int left = ms; left > 0 && !StopRequested(); left -= kSlice)
    std::this_thread::sleep_for(std::chrono::milliseconds(left < kSlice ? left : kSlice));
}

namespace {
// Every line of a box's text becomes one line with the box's prefix.
void PrintBox(std::ostream& out, const char* prefix, const std::string& text) {
  // "a\r\nb" prints two prefixed lines without the carriage return. An empty text still prints one
  // prefixed line, and a trailing newline adds an empty prefixed line.
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out << prefix << line << '\n';
    if (end == std::string::npos) break;
    start = end + 1;
  }
  out << std::flush;
}
}  // namespace

void ConsoleShell::ShowMessage(const std::string& text) {
  EndProgress();
  PrintBox(err_, "message: ", text);
}

const char* ConsoleShell::YesPrompt(bool korean) {
  return korean ? "계속하려면 yes, y 또는 예를 입력하십시오: " : "Type yes (or y) to go on: ";
}

// Only ASCII letters are lowered, so " YES\r" counts as yes, while "예" must match its bytes
// exactly after trimming.
bool ConsoleShell::IsYesAnswer(const std::string& answer) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::size_t begin = 0, end = answer.size();
  while (begin < end && blank(answer[begin])) ++begin;
  while (end > begin && blank(answer[end - 1])) --end;
  std::string word = answer.substr(begin, end - begin);
  if (word == "예") return true;
  for (char& c : word)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return word == "yes" || word == "y";
}

bool ConsoleShell::AskYes(bool korean) {
  if (!terminal_) return false;
  EndProgress();
  err_ << YesPrompt(korean) << std::flush;
  std::string answer;
  // At end of input or on a failed read, the prompt's line is ended and the answer is No.
  if (!std::getline(*terminal_, answer)) {
    err_ << '\n' << std::flush;
    return false;
  }
  return IsYesAnswer(answer);
}

bool ConsoleShell::Confirm(const std::string& text) {
  EndProgress();
  PrintBox(err_, "confirm: ", text);
  // With --yes, the question is still printed and the answer echoed, so a log shows what was
  // agreed to.
  if (confirmed_) {
    err_ << "confirm: " << Tr("yes (--yes)", "예 (--yes)") << '\n' << std::flush;
    return true;
  }
  if (!terminal_) {
    err_ << "confirm: "
         << Tr("no (no terminal to ask on; give --yes); nothing was changed",
               "아니요 (물어볼 터미널이 없음; --yes를 주십시오); 아무것도 바꾸지 않았습니다")
         << '\n' << std::flush;
    return false;
  }
  // The boxes' questions are Korean whatever the locale: so is the prompt.
  if (AskYes(true)) return true;
  err_ << "confirm: " << Tr("no; nothing was changed", "아니요; 아무것도 바꾸지 않았습니다") << '\n' << std::flush;
  return false;
}

void ConsoleShell::ShowError(const std::string& text) {
  EndProgress();
  // The flag lets ErrorShown turn the command's exit status into a failure.
  errorShown_ = true;
  PrintBox(err_, "error: ", text);
}

}  // namespace jc::app
