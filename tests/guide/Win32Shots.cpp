// The guide's pictures of the Win32 window: opens the window on a root whose
// INI names a database server, runs the guide's steps through the window's
// handlers and saves the window after each step, and each box a step raises
// over the window, as 24-bit BMP files named win-STEP.bmp (the script that
// runs it makes PNG files of them). Run under Wine on a virtual display;
// the pictures are read from what the window system shows, frames included.
// Usage: jumincheck.exe --root DIR --out DIR [STEP-PREFIX...]
// (the program is named like the tool, so that its boxes are titled alike)
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/TForm1.h"
#include "app/win32/ControlIds.h"
#include "app/win32/MainWindow.h"
#include "app/win32/Win32Shell.h"
#include "common/HostPath.h"
#include "common/WideText.h"
#include "guide/GuideSteps.h"

namespace jc::guide {
namespace {

// Lets every queued message run, then waits a moment for more (the window
// system shows what was painted when the thread waits) until none come.
void Settle() {
  for (int quiet = 0; quiet < 3;) {
    MSG msg;
    bool any = false;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      any = true;
    }
    quiet = any ? 0 : quiet + 1;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 60, QS_ALLINPUT);
  }
}

// The screen's pixels in a rectangle, written as a 24-bit BMP file.
bool SaveScreen(const RECT& r, const std::string& file) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(mem, bitmap);
  BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  SelectObject(mem, old);
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = w;
  info.biHeight = h;  // bottom-up, as a BMP file stores it
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  const int stride = (w * 3 + 3) & ~3;
  std::vector<char> pixels(static_cast<std::size_t>(stride) * h);
  const int lines = GetDIBits(mem, bitmap, 0, h, pixels.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  if (lines != h) return false;
  BITMAPFILEHEADER head{};
  head.bfType = 0x4D42;  // "BM"
  head.bfOffBits = sizeof head + sizeof info;
  head.bfSize = head.bfOffBits + static_cast<DWORD>(pixels.size());
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&head), sizeof head);
  out.write(reinterpret_cast<const char*>(&info), sizeof info);
  out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  return static_cast<bool>(out);
}

HWND ShownBox() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM lp) -> BOOL {
        wchar_t cls[32] = {};
        GetClassNameW(hwnd, cls, 32);
        if (std::wstring(cls) == L"#32770" && IsWindowVisible(hwnd)) {
          *reinterpret_cast<HWND*>(lp) = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// The Win32 window's shell for the pictures: a box is found by a timer
// that its own message loop runs.
class Win32GuideShell : public GuideShell<app::win32::Win32Shell> {
 public:
  HWND window = nullptr;
  std::function<void(const std::string&, const RECT&)> save;

 private:
  // The box's own message loop runs the timer: once the box shows and has
  // painted, it is saved and answered.
  void Arm(BoxKind kind, const std::string& text) override {
    armed_ = this;
    picture_ = boxes.Next(kind, text);
    kind_ = kind;
    seen_ = 0;
    SetTimer(nullptr, 0, 100, &Win32GuideShell::OnTimer);
  }
  static void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
    Win32GuideShell* self = armed_;
    HWND box = ShownBox();
    // The third tick after it shows: what it painted has reached the screen.
    if (!self || !box || ++self->seen_ < 3) return;
    KillTimer(nullptr, id);
    armed_ = nullptr;
    if (!self->picture_.empty() && self->window) {
      RECT a, b, all;
      GetWindowRect(self->window, &a);
      GetWindowRect(box, &b);
      UnionRect(&all, &a, &b);
      self->save(self->picture_, all);
    }
    const int button = self->kind_ == BoxKind::Question ? IDYES : IDOK;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
  }

  static inline Win32GuideShell* armed_ = nullptr;
  std::string picture_;
  BoxKind kind_ = BoxKind::Message;
  int seen_ = 0;
};

class Win32GuideWindow : public GuideWindow {
 public:
  Win32GuideWindow(app::win32::MainWindow& window, Win32GuideShell& shell) : window_(window), shell_(shell) {}
  app::TForm1& Form() override { return window_.form(); }
  void Dispatch(const std::function<void()>& handler) override {
    window_.Dispatch(handler);
    Settle();
  }
  bool HasButton(const std::string& name) override {
    HWND button = Button(name);
    return button && IsWindowVisible(button) && IsWindowEnabled(button);
  }
  // The button's own notification to the window, as a click sends it.
  void Click(const std::string& name) override {
    if (HWND button = Button(name))
      SendMessageW(window_.hwnd(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                   reinterpret_cast<LPARAM>(button));
    Settle();
  }
  void Shot(const std::string& name) override {
    Settle();
    RECT r;
    GetWindowRect(window_.hwnd(), &r);
    shell_.save(name, r);
  }
  BoxPictures& Boxes() override { return shell_.boxes; }

 private:
  HWND Button(const std::string& name) const {
    const int id = app::win32::ControlId(name);
    return id < 0 ? nullptr : GetDlgItem(window_.hwnd(), id);
  }
  app::win32::MainWindow& window_;
  Win32GuideShell& shell_;
};

}  // namespace
}  // namespace jc::guide

int main() {
  using namespace jc;
  // The arguments as Windows gives them (UTF-16), for folders with any name.
  int argc = 0;
  LPWSTR* wargv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> given;
  for (int i = 1; i < argc; ++i) given.push_back(Narrow(wargv[i]));
  LocalFree(wargv);
  guide::Arguments args;
  if (!guide::ParseArguments(given, args)) return 2;
  SetProcessDPIAware();
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_DATE_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  CreateDirectoryW(Widen(args.out).c_str(), nullptr);

  guide::Win32GuideShell shell;
  guide::PictureCount pictures;
  shell.save = [&](const std::string& name, const RECT& r) {
    const std::string file = args.out + "/win-" + name + ".bmp";
    pictures.Saved(file, guide::SaveScreen(r, file), r.right - r.left, r.bottom - r.top);
  };
  app::TForm1 form(shell, PathMapper(args.root));
  app::win32::MainWindow window(form);
  shell.window = window.hwnd();
  form.RunEvent([&form] { form.FormCreate(); });
  window.SyncFromModel();
  window.ShowCentred();
  guide::Settle();

  guide::Win32GuideWindow guideWindow(window, shell);
  const auto problems = guide::RunSteps(guideWindow, args.only);
  form.RunEvent([&form] { form.FormClose(); });
  return pictures.Finish(problems);
}
