#include "ui/win32/WindowClass.h"

namespace jc::ui::win32 {

// What the system reads from a structure handed over with its size, and
// from the values that travel in message parameters and window data: in the
// 32-bit program WNDCLASSEXW is 48 bytes (80 in a 64-bit one), and handles,
// WPARAM, LPARAM, LRESULT and LONG_PTR are 4 bytes, as pointers are.
static_assert(sizeof(WPARAM) == sizeof(void*) && sizeof(LPARAM) == sizeof(void*));
static_assert(sizeof(LRESULT) == sizeof(void*) && sizeof(LONG_PTR) == sizeof(void*));
static_assert(sizeof(HANDLE) == sizeof(void*) && sizeof(HWND) == sizeof(void*));
static_assert(sizeof(MONITORINFO) == 40);
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(void*) == 4 && sizeof(WNDCLASSEXW) == 48);
#else
static_assert(sizeof(WNDCLASSEXW) == 80);
#endif

void RegisterWindowClass(const wchar_t* className, WNDPROC proc, HBRUSH background, HICON icon) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  if (GetClassInfoExW(GetModuleHandleW(nullptr), className, &wc)) return;
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hIcon = icon;
  wc.hbrBackground = background;
  wc.lpszClassName = className;
  RegisterClassExW(&wc);
}

HWND CreateDrawnChild(HWND parent, const wchar_t* className, WNDPROC proc, int id, void* self) {
  RegisterWindowClass(className, proc);
  HWND hwnd = CreateWindowExW(0, className, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  return hwnd;
}

}  // namespace jc::ui::win32
