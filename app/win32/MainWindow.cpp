/*
 * Builds the Win32 main window from TForm1's models: each control is a child window at its model's
 * scaled position, kept in bindings_ and brought up to date by SyncFromModel. SyncFromModel runs
 * after each handler and, through the shell, before the running operation processes messages.
 * Operator input comes back through Proc and OnMessage: the combo, check box, edits and pickers
 * write their model at once, while buttons, grid clicks and Enter in the input boxes run TForm1
 * handlers through Dispatch. A close during an operation asks the shell to stop it, and Dispatch
 * closes the window once the handler has ended. Size changes are held to the model's client size.
 */
#include "app/win32/MainWindow.h"

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>

#include "app/win32/ControlIds.h"
#include "app/win32/Win32Shell.h"
#include "common/WideText.h"
#include "ui/ScreenPlacement.h"
#include "ui/win32/Fonts.h"
#include "ui/win32/Scale.h"
#include "ui/win32/WindowClass.h"

namespace jc::app::win32 {

using ui::win32::FontFor;
using ui::win32::Scale;

namespace {

constexpr wchar_t kClass[] = L"JcMainWindow";
// The property under which the window and each input box keep their MainWindow pointer; Proc and
// InputEditProc read it back.
constexpr wchar_t kSelf[] = L"JcMainWindow";
// The window's frame: a caption with the system menu and a minimise button;
// no sizing border and no maximise button, since every size change is refused.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT;
// The two input boxes: which key-down handler Enter runs.
enum EnterKey { kNoEnter = 0, kEncryptEnter = 1, kDecryptEnter = 2 };
// Each input box keeps its EnterKey value under this property; InputEditProc reads it on every
// message.
constexpr wchar_t kEnterProp[] = L"JcEnterKey";

// Reads into a buffer one longer than the length, for the terminating null, then trims it; an
// empty control gives an empty string.
std::wstring WindowText(HWND hwnd) {
  const int n = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
  GetWindowTextW(hwnd, text.data(), n + 1);
  text.resize(static_cast<std::size_t>(n));
  return text;
}

// Nothing is sent when the text is unchanged: SyncFromModel calls this for every bound control on
// each refresh, often once per processed row.
void SetTextIfChanged(HWND hwnd, const std::string& utf8) {
  const std::wstring text = Widen(utf8);
  if (WindowText(hwnd) != text) SetWindowTextW(hwnd, text.c_str());
}

// Field by field, without range checks; milliseconds and day of week stay zero.
SYSTEMTIME ToSystemTime(const ui::DateTime& d) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(d.year);
  t.wMonth = static_cast<WORD>(d.month);
  t.wDay = static_cast<WORD>(d.day);
  t.wHour = static_cast<WORD>(d.hour);
  t.wMinute = static_cast<WORD>(d.minute);
  t.wSecond = static_cast<WORD>(d.second);
  return t;
}

// Milliseconds and day of week are dropped.
ui::DateTime FromSystemTime(const SYSTEMTIME& t) {
  return ui::DateTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

// A group box paints its frame and title only; the window, which clips its
// children, paints nothing behind it either: the box fills its inside with
// the window's colour itself.
LRESULT CALLBACK GroupBoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR) {
  // Non-zero tells the system the background is erased.
  if (msg == WM_ERASEBKGND) {
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(reinterpret_cast<HDC>(wp), &r, GetSysColorBrush(COLOR_BTNFACE));
    return 1;
  }
  // The subclass is removed on the last message the box gets, before the window is gone.
  if (msg == WM_NCDESTROY) RemoveWindowSubclass(hwnd, &GroupBoxProc, id);
  return DefSubclassProc(hwnd, msg, wp, lp);
}

// True when inner's rectangle lies wholly within outer's, edges included, in unscaled layout
// units; e.g. inner left 10, width 20 in outer left 0, width 30: 30 <= 30, so inside.
bool Inside(const ui::TControl& inner, const ui::TControl& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.left + inner.width <= outer.left + outer.width &&
         inner.top + inner.height <= outer.top + outer.height;
}

}  // namespace

// Creates the frame and every default control in model order, then fixes the z-order and syncs
// once; the technician's controls wait for SyncFromModel. A dpi of 0 or below takes the screen's.
// Throws if the window or any control cannot be created.
MainWindow::MainWindow(TForm1& form, int dpi) : form_(form), dpi_(dpi > 0 ? dpi : ui::win32::ScreenDpi()) {
  // The system's button-face colour behind the controls.
  ui::win32::RegisterWindowClass(kClass, &MainWindow::Proc,
                                 reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)),
                                 LoadIconW(nullptr, IDI_APPLICATION));
  // The frame is sized from the wanted client area, so the client area comes out as ClientWidth by
  // ClientHeight scaled to dpi_.
  const SIZE frame = FrameSizeFor(WantedClientSize());
  const std::wstring caption = Widen(form_.Caption);
  // Passing this lets Proc attach the object on WM_NCCREATE, so messages sent during creation
  // already reach OnMessage.
  hwnd_ = CreateWindowExW(kExStyle, kClass, caption.c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT, frame.cx, frame.cy,
                          nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (!hwnd_) throw std::runtime_error("the window could not be created");
  // The frame's default font; each control gets its own in Create.
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(ui::FontSpec{}, dpi_)), FALSE);

  // Combo_Year: a drop-down list without typing; the operator's choice goes
  // to the model at once.
  HWND combo = Create(WC_COMBOBOXW, form_.Combo_Year, CBS_DROPDOWNLIST | WS_VSCROLL);
  // The items shown, kept here: the operations refresh the window after
  // every row, and reading the list back each time would cost more.
  auto shownItems = std::make_shared<std::vector<std::string>>();
  Bind(form_.Combo_Year, combo, [this, combo, shownItems] {
    // The list is rebuilt only when the model's items differ from those last shown.
    if (form_.Combo_Year.items != *shownItems) {
      SendMessageW(combo, CB_RESETCONTENT, 0, 0);
      for (const auto& s : form_.Combo_Year.items) {
        const std::wstring item = Widen(s);
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
      }
      *shownItems = form_.Combo_Year.items;
    }
    // An itemIndex past the end shows no selection: 3 items with itemIndex 5 give -1. A negative
    // index passes as it is.
    const int count = static_cast<int>(shownItems->size());
    const int index = form_.Combo_Year.itemIndex < count ? form_.Combo_Year.itemIndex : -1;
    // CB_SETCURSEL is sent only on a difference, so each refresh leaves a matching selection
    // alone.
    if (static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)) != index)
      SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  });

  AddButton(form_.Btn_De_Custom, &TForm1::Btn_De_CustomClick);

  // The view draws from Gauge1; its layout model is the one bound, so SyncFromModel places the
  // gauge and then calls Refresh.
  gauge_ = std::make_unique<ui::win32::GaugeView>(hwnd_, form_.Gauge1, FontFor(form_.Gauge1Layout.font, dpi_),
                                                  ControlId(form_.Gauge1Layout.name));
  Bind(form_.Gauge1Layout, gauge_->hwnd(), [this] { gauge_->Refresh(); });

  status_ = AddLabel(form_.LB_Msg);
  // The status label follows LB_Msg as it changes, not only at the next sync; the destructor
  // clears this callback.
  form_.LB_Msg.OnChanged = [this](const std::string& text) {
    if (status_) SetTextIfChanged(status_, text);
  };

  AddGrids();

  AddLabel(form_.Label1);
  AddLabel(form_.Label2);
  AddEdit(form_.Edit_En_Jumin, kEncryptEnter);
  AddEdit(form_.Edit_Encrypt, kNoEnter);
  AddEdit(form_.Edit_De_Jumin, kDecryptEnter);
  AddEdit(form_.Edit_Decrypt, kNoEnter);
  // Shapes bind only placement, state and visibility; ShapeView does their drawing.
  for (ui::TShape* shape : {&form_.Shape1, &form_.Shape2}) {
    shapes_.push_back(std::make_unique<ui::win32::ShapeView>(hwnd_, *shape, ControlId(shape->name)));
    Bind(*shape, shapes_.back()->hwnd());
  }

  // Beyond the right edge or hidden; each keeps its handler.
  for (const TForm1::ButtonClick& b : form_.OffscreenButtons()) AddButton(b.button, b.handler);

  // BS_AUTOCHECKBOX toggles itself on a click; OnCommand copies the state into the model.
  HWND chk = Create(L"BUTTON", form_.Chk_Day, BS_AUTOCHECKBOX);
  Bind(form_.Chk_Day, chk, [this, chk] {
    SetTextIfChanged(chk, form_.Chk_Day.caption);
    // Read first, so the check is set only when the model differs.
    const bool checked = SendMessageW(chk, BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (checked != form_.Chk_Day.checked)
      SendMessageW(chk, BM_SETCHECK, form_.Chk_Day.checked ? BST_CHECKED : BST_UNCHECKED, 0);
  });
  for (ui::TDateTimePicker* dtp : {&form_.Dtp_Start, &form_.Dtp_End}) {
    HWND picker = Create(DATETIMEPICK_CLASSW, *dtp, DTS_SHORTDATEFORMAT);
    // The picker shows year-month-day whatever the locale.
    SendMessageW(picker, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(L"yyyy-MM-dd"));
    Bind(*dtp, picker, [dtp, picker] {
      // Any year below 1601, a zeroed date included, leaves the picker as it is.
      if (dtp->date.year < 1601) return;  // no date set yet
      SYSTEMTIME shown{};
      const SYSTEMTIME wanted = ToSystemTime(dtp->date);
      // The picker is set when it holds no valid date or when any field from year to second
      // differs.
      if (SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&shown)) != GDT_VALID ||
          shown.wYear != wanted.wYear || shown.wMonth != wanted.wMonth || shown.wDay != wanted.wDay ||
          shown.wHour != wanted.wHour || shown.wMinute != wanted.wMinute || shown.wSecond != wanted.wSecond)
        SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&wanted));
    });
  }
  AddLabel(form_.Label3);
  AddLabel(form_.Label4);

  // After every binding exists, since SetTabOrder orders the children through bindings_.
  SetTabOrder();
  SyncFromModel();

  // With the Win32 shell, the window refreshes before the running operation processes messages,
  // sees messages first for Ctrl+Shift+T and dialog keys, and owns the shell's boxes; any other
  // shell gets none of these hooks.
  if (auto* shell = dynamic_cast<Win32Shell*>(&form_.shell())) {
    shell->SetBeforeProcessing([this] { SyncFromModel(); });
    shell->SetPreTranslate([this](MSG& msg) { return PreTranslate(msg); });
    shell->SetBoxOwner(hwnd_);
  }
}

// Unhooks everything the constructor gave the form and the shell, so no callback reaches a
// destroyed window.
MainWindow::~MainWindow() {
  form_.LB_Msg.OnChanged = nullptr;
  if (auto* shell = dynamic_cast<Win32Shell*>(&form_.shell())) {
    shell->SetBeforeProcessing({});
    shell->SetPreTranslate({});
    shell->SetBoxOwner(nullptr);
  }
  // The views let go of their models first; the window takes its controls.
  gridMain_.reset();
  gridSub_.reset();
  gridJournal_.reset();
  gauge_.reset();
  shapes_.clear();
  if (hwnd_) {
    // Cleared first so that this destruction posts no WM_QUIT (see WM_DESTROY in OnMessage).
    quitOnDestroy_ = false;
    DestroyWindow(hwnd_);
  }
  // Frees the brushes OnControlColour made, one per background colour.
  for (auto& [colour, brush] : brushes_) DeleteObject(brush);
}

// Layout pixels to device pixels at dpi_.
int MainWindow::S(int px) const { return Scale(px, dpi_); }

SIZE MainWindow::WantedClientSize() const { return SIZE{S(form_.ClientWidth), S(form_.ClientHeight)}; }

// AdjustWindowRectEx grows the client rectangle by kStyle's caption and borders, with no menu.
SIZE MainWindow::FrameSizeFor(SIZE client) const {
  RECT r{0, 0, client.cx, client.cy};
  AdjustWindowRectEx(&r, kStyle, FALSE, kExStyle);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// Throws logic_error for a model whose name is not in kControlNames, since the id is how OnCommand
// finds buttons. A tabOrder below 0 gives no tab stop. Controls start hidden (no WS_VISIBLE);
// SyncFromModel shows those whose model is visible.
HWND MainWindow::Create(const wchar_t* cls, ui::TControl& model, DWORD style, DWORD exStyle) {
  const int id = ControlId(model.name);
  if (id < 0) throw std::logic_error("no control id for " + model.name);
  // WS_CLIPSIBLINGS keeps overlapping children, such as labels on shapes, from painting over each
  // other.
  style |= WS_CHILD | WS_CLIPSIBLINGS;
  if (model.tabOrder >= 0) style |= WS_TABSTOP;
  const std::wstring caption = Widen(model.caption);
  HWND hwnd = CreateWindowExW(exStyle, cls, caption.c_str(), style, S(model.left), S(model.top), S(model.width),
                              S(model.height), hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                              GetModuleHandleW(nullptr), nullptr);
  if (!hwnd) throw std::runtime_error("the control " + model.name + " could not be created");
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(model.font, dpi_)), FALSE);
  return hwnd;
}

// Bindings keep creation order; SyncFromModel walks them in that order, and Control returns the
// first match by name.
void MainWindow::Bind(ui::TControl& model, HWND hwnd, std::function<void()> sync) {
  bindings_.push_back({&model, hwnd, std::move(sync)});
}

// The click is kept under the button's id; OnCommand runs it through Dispatch on BN_CLICKED.
void MainWindow::AddButton(ui::TButton& model, void (TForm1::*handler)()) {
  HWND button = Create(L"BUTTON", model, BS_PUSHBUTTON);
  clicks_[ControlId(model.name)] = [this, handler] { (form_.*handler)(); };
  Bind(model, button, [button, &model] { SetTextIfChanged(button, model.caption); });
}

HWND MainWindow::AddLabel(ui::TLabel& model) {
  // SS_NOPREFIX shows & as it is; SS_CENTERIMAGE centres a single line vertically.
  HWND label = Create(L"STATIC", model, SS_NOPREFIX | SS_CENTERIMAGE | ui::win32::StaticAlignStyle(model.align));
  Bind(model, label, [label, &model] { SetTextIfChanged(label, model.caption); });
  return label;
}

// Subclasses the box with InputEditProc and keeps its old procedure in editProcs_, which every
// message is passed on to.
HWND MainWindow::AddEdit(ui::TEdit& model, int enterKeyHandler) {
  // A flat, one-pixel border.
  HWND edit = Create(L"EDIT", model, WS_BORDER | ES_AUTOHSCROLL | ui::win32::EditAlignStyle(model.align));
  SetPropW(edit, kSelf, this);
  SetPropW(edit, kEnterProp, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(enterKeyHandler)));
  editProcs_[edit] = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MainWindow::InputEditProc)));
  Bind(model, edit, [this, edit, &model] {
    // OnCommand returns early while syncing_ is set, so the EN_CHANGE that SetWindowTextW raises
    // is not copied back into the model.
    syncing_ = true;
    SetTextIfChanged(edit, model.text);
    syncing_ = false;
  });
  return edit;
}

void MainWindow::AddGrids() {
  // Grids take no mouse input while an operation runs.
  const auto accepts = [this] { return !form_.Busy(); };
  gridMain_ = std::make_unique<ui::win32::GridView>(hwnd_, form_.Grid_Main, form_.GridFont, dpi_,
                                                    ControlId(form_.Grid_MainLayout.name));
  gridSub_ = std::make_unique<ui::win32::GridView>(hwnd_, form_.Grid_Sub, form_.GridFont, dpi_,
                                                   ControlId(form_.Grid_SubLayout.name));
  for (auto* grid : {gridMain_.get(), gridSub_.get()}) grid->acceptsMouse = accepts;
  Bind(form_.Grid_MainLayout, gridMain_->hwnd());
  Bind(form_.Grid_SubLayout, gridSub_->hwnd());
  // Grid clicks and presses run their handlers through Dispatch, which refreshes the widgets
  // afterwards.
  gridMain_->onCellClicked = [this](int col, int row) {
    Dispatch([this, col, row] { form_.Grid_MainClickCell(col, row); });
  };
  gridSub_->onMousePressed = [this](ui::win32::GridView::Button b, int row) {
    // Any button other than right or middle counts as left.
    const MouseButton button = b == ui::win32::GridView::Button::Right    ? MouseButton::Right
                               : b == ui::win32::GridView::Button::Middle ? MouseButton::Middle
                                                                          : MouseButton::Left;
    Dispatch([this, button, row] { form_.Grid_SubMouseDown(button, row); });
  };
}

// Runs once, from SyncFromModel, when TechnicianView first holds; a set gridJournal_ marks it
// done. The new controls start hidden until the rest of that sync places and shows them.
void MainWindow::AddTechnicianControls() {
  // The groups' frames and titles; SetTabOrder puts them under the controls
  // they group.
  for (ui::TGroupBox* group : form_.Groups()) {
    HWND box = Create(L"BUTTON", *group, BS_GROUPBOX);
    SetWindowSubclass(box, &GroupBoxProc, 0, 0);
    Bind(*group, box, [box, group] { SetTextIfChanged(box, group->caption); });
  }
  gridJournal_ = std::make_unique<ui::win32::GridView>(hwnd_, form_.Grid_Journal, form_.GridFont, dpi_,
                                                       ControlId(form_.Grid_JournalLayout.name));
  gridJournal_->acceptsMouse = [this] { return !form_.Busy(); };
  gridJournal_->onCellClicked = [this](int col, int row) {
    Dispatch([this, col, row] { form_.Grid_JournalClickCell(col, row); });
  };
  Bind(form_.Grid_JournalLayout, gridJournal_->hwnd());
  AddButton(form_.Btn_Undo, &TForm1::Btn_UndoClick);
  AddButton(form_.Btn_Cleanup, &TForm1::Btn_CleanupClick);
  AddButton(form_.Btn_Doctor, &TForm1::Btn_DoctorClick);
  // The state lines hold several lines each: no single-line centring.
  for (ui::TLabel* state : {&form_.Lbl_Migration, &form_.Lbl_WorkTables}) {
    HWND label = Create(L"STATIC", *state, SS_NOPREFIX | SS_LEFT);
    Bind(*state, label, [label, state] { SetTextIfChanged(label, state->caption); });
  }
}

void MainWindow::KeepOnScreen() {
  // A hidden window is left where it is.
  if (!IsWindowVisible(hwnd_)) return;
  RECT frame;
  GetWindowRect(hwnd_, &frame);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // The nearest monitor's work area; the whole primary screen when no monitor info is had.
  if (HMONITOR monitor = MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST); monitor && GetMonitorInfoW(monitor, &info))
    area = info.rcWork;
  const ui::Point to = ui::KeptOnArea({frame.left, frame.top}, frame.right - frame.left, frame.bottom - frame.top,
                                      area.left, area.top, area.right - area.left, area.bottom - area.top);
  // KeptOnArea gives the frame's new top-left, and the window moves only when that differs.
  if (to.x != frame.left || to.y != frame.top)
    SetWindowPos(hwnd_, nullptr, to.x, to.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::SetTabOrder() {
  // Tab follows the order of the children (their z-order): the focusable
  // controls first, by their tab order; then the labels above the frames
  // they lie on.
  auto order = ui::InTabOrder(bindings_, [](const Binding& b) -> const ui::TControl& { return *b.model; });
  // Frames (the shapes and the technician's groups) lie under everything.
  const auto isShape = [this](const Binding& b) {
    if (b.model == &form_.Shape1 || b.model == &form_.Shape2) return true;
    for (ui::TGroupBox* group : form_.Groups())
      if (b.model == group) return true;
    return false;
  };
  // Next come the controls without a tab order that are no frames, in binding order.
  for (const auto& b : bindings_)
    if (b.model->tabOrder < 0 && !isShape(b)) order.push_back(&b);
  // Frames go last, at the bottom.
  for (const auto& b : bindings_)
    if (isShape(b)) order.push_back(&b);
  // Each child is put just below the one before it, the first at the top, so the list order
  // becomes the children's z-order.
  HWND after = HWND_TOP;
  for (const Binding* b : order) {
    SetWindowPos(b->hwnd, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    after = b->hwnd;
  }
}

// A linear search by model name; nullptr when nothing is bound under it, as for a technician's
// control before its view first shows.
HWND MainWindow::Control(const std::string& name) const {
  for (const auto& b : bindings_)
    if (b.model->name == name) return b.hwnd;
  return nullptr;
}

void MainWindow::SyncFromModel() {
  // Does nothing once WM_DESTROY has cleared hwnd_.
  if (!hwnd_) return;
  if (form_.TechnicianView && !gridJournal_) {
    AddTechnicianControls();
    SetTabOrder();
  }
  SetTextIfChanged(hwnd_, form_.Caption);
  // The client area changes only with the technician's view.
  RECT client;
  GetClientRect(hwnd_, &client);
  const SIZE wanted = WantedClientSize();
  if (client.right != wanted.cx || client.bottom != wanted.cy) {
    const SIZE frame = FrameSizeFor(wanted);
    // resizing_ lets this size change past the check in WM_WINDOWPOSCHANGING.
    resizing_ = true;
    SetWindowPos(hwnd_, nullptr, 0, 0, frame.cx, frame.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    resizing_ = false;
    // A larger frame may now reach past the work area.
    KeepOnScreen();
  }
  for (const auto& b : bindings_) {
    const ui::TControl& m = *b.model;
    RECT r;
    GetWindowRect(b.hwnd, &r);
    // The child's screen rectangle in client coordinates, where the model's positions are.
    MapWindowPoints(HWND_DESKTOP, hwnd_, reinterpret_cast<POINT*>(&r), 2);
    const RECT want{S(m.left), S(m.top), S(m.left) + S(m.width), S(m.top) + S(m.height)};
    // A drop-down list's window is as high as its closed field; its height
    // in the layout is that field's.
    const bool combo = b.model == &form_.Combo_Year;
    // A combo's height is never compared; when it is moved, its window gets S(m.height) + S(320),
    // room for its opened list.
    if (r.left != want.left || r.top != want.top || r.right - r.left != want.right - want.left ||
        (!combo && r.bottom - r.top != want.bottom - want.top))
      SetWindowPos(b.hwnd, nullptr, want.left, want.top, want.right - want.left,
                   combo ? S(m.height) + S(20 * 16) : want.bottom - want.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // Enabled state and visibility are set only when they differ from the model; SW_SHOWNA shows
    // without activating.
    if ((IsWindowEnabled(b.hwnd) != FALSE) != m.enabled) EnableWindow(b.hwnd, m.enabled);
    const bool shown = (GetWindowLongW(b.hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
    if (shown != m.visible) ShowWindow(b.hwnd, m.visible ? SW_SHOWNA : SW_HIDE);
    // Then the kind's own state, such as text, items or check.
    if (b.sync) b.sync();
  }
}

// The widgets are refreshed whether or not the handler ran.
bool MainWindow::Dispatch(const std::function<void()>& handler) {
  const bool ran = form_.RunEvent(handler);
  SyncFromModel();
  // A close asked for while the handler ran happens once it has ended.
  if (ran && !form_.Busy() && form_.CloseRequested() && !closed_ && hwnd_) OnClose();
  return ran;
}

// Centres the frame on the work area of the window's monitor (or the primary one) by integer
// halves: an area 1920 wide with a frame 800 wide gives left 560. It then shows the window, keeps
// it on screen and focuses the first tab stop.
void MainWindow::ShowCentred() {
  RECT frame;
  GetWindowRect(hwnd_, &frame);
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  HMONITOR monitor = MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (monitor && GetMonitorInfoW(monitor, &info)) area = info.rcWork;
  SetWindowPos(hwnd_, nullptr, area.left + (area.right - area.left - w) / 2, area.top + (area.bottom - area.top - h) / 2,
               0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  KeepOnScreen();
  UpdateWindow(hwnd_);
  // With a null start, GetNextDlgTabItem gives the first control with a tab stop.
  if (HWND first = GetNextDlgTabItem(hwnd_, nullptr, FALSE)) SetFocus(first);
}

bool MainWindow::PreTranslate(MSG& msg) {
  // Only messages for the window or its children are taken; true means handled, and the caller
  // must neither translate nor dispatch it.
  if (!hwnd_ || (msg.hwnd != hwnd_ && !IsChild(hwnd_, msg.hwnd))) return false;
  // The technician's view, from the default window: asked first.
  if (msg.message == WM_KEYDOWN && msg.wParam == 'T' && GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_SHIFT) < 0) {
    Dispatch([this] { form_.TechnicianViewRequested(); });
    return true;
  }
  // IsDialogMessageW gives Tab and arrow navigation between the controls.
  return IsDialogMessageW(hwnd_, &msg) != FALSE;
}

// Ends on WM_QUIT with its exit code, or on a GetMessageW error (-1) with 0.
int MainWindow::RunMessageLoop() {
  MSG msg;
  auto* shell = dynamic_cast<Win32Shell*>(&form_.shell());
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (shell) {
      // The shell handles each message; the PreTranslate hook was given to it in the constructor.
      shell->Handle(msg);
    } else if (!PreTranslate(msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return msg.message == WM_QUIT ? static_cast<int>(msg.wParam) : 0;
}

// Called from WM_CLOSE and from Dispatch; FormClose runs at most once.
void MainWindow::OnClose() {
  if (closed_) return;
  if (form_.Busy()) {
    // The running operation stops at its next safe point (between two
    // statements: each statement before it took effect whole); Dispatch
    // closes the window then.
    auto describe = form_.CloseWhileBusy();
    if (auto* shell = dynamic_cast<Win32Shell*>(&form_.shell())) shell->RequestStop(std::move(describe));
    return;
  }
  form_.RunEvent([this] { form_.FormClose(); });
  // Set whatever RunEvent returned, so a later WM_CLOSE or Dispatch does nothing.
  closed_ = true;
  ShowWindow(hwnd_, SW_HIDE);
  // When quitOnDestroy_ holds, destroying ends the message loop through WM_DESTROY's
  // PostQuitMessage.
  if (quitOnDestroy_) DestroyWindow(hwnd_);
}

void MainWindow::OnCommand(int id, int code, HWND control) {
  // Text and states set by SyncFromModel are not copied back while syncing_ is set.
  if (syncing_) return;
  if (control == Control(form_.Combo_Year.name)) {
    if (code == CBN_SELCHANGE)
      form_.Combo_Year.itemIndex = static_cast<int>(SendMessageW(control, CB_GETCURSEL, 0, 0));
    return;
  }
  if (control == Control(form_.Chk_Day.name)) {
    if (code == BN_CLICKED) form_.Chk_Day.checked = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
    return;
  }
  if (code == EN_CHANGE) {
    // What the operator types is the model's text at once: the Enter key's
    // handler reads it from there.
    for (ui::TEdit* e : {&form_.Edit_En_Jumin, &form_.Edit_Encrypt, &form_.Edit_De_Jumin, &form_.Edit_Decrypt})
      if (control == Control(e->name)) e->text = Narrow(WindowText(control));
    return;
  }
  if (code == BN_CLICKED) {
    auto it = clicks_.find(id);
    if (it != clicks_.end()) {
      // Copied out before it runs, since Dispatch's refresh can add the technician's buttons to
      // clicks_.
      auto handler = it->second;
      Dispatch(handler);
    }
  }
}

bool MainWindow::OnNotify(NMHDR& hdr, LRESULT& result) {
  // Each grid is offered the notification in turn; the first that handles it supplies result.
  for (auto* grid : {gridMain_.get(), gridSub_.get(), gridJournal_.get()})
    if (grid && grid->HandleNotify(hdr, result)) return true;
  if (hdr.code == DTN_DATETIMECHANGE) {
    // The technician's date range goes to the model, which the dispensing
    // audits read.
    const auto& change = reinterpret_cast<const NMDATETIMECHANGE&>(hdr);
    for (ui::TDateTimePicker* dtp : {&form_.Dtp_Start, &form_.Dtp_End})
      if (hdr.hwndFrom == Control(dtp->name) && change.dwFlags == GDT_VALID) dtp->date = FromSystemTime(change.st);
    result = 0;
    return true;
  }
  return false;
}

// Picks colours for static controls. Each brush is cached per colour in brushes_ and lives until
// the destructor, since the returned brush is used after this returns.
LRESULT MainWindow::OnControlColour(HDC dc, HWND control) {
  const ui::TControl* model = nullptr;
  for (const auto& b : bindings_)
    if (b.hwnd == control) model = b.model;
  COLORREF back = GetSysColor(COLOR_BTNFACE);
  COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
  if (model) {
    text = ui::win32::TextColor(model->font.color);
    // A label that lies on a frame shows the frame's fill behind its text.
    for (const ui::TShape* shape : {&form_.Shape1, &form_.Shape2})
      if (model != shape && Inside(*model, *shape)) back = ui::win32::TextColor(shape->brushColor);
  }
  SetTextColor(dc, text);
  SetBkColor(dc, back);
  // A missing entry starts as null, so one brush is created per colour.
  HBRUSH& brush = brushes_[back];
  if (!brush) brush = CreateSolidBrush(back);
  return reinterpret_cast<LRESULT>(brush);
}

LRESULT MainWindow::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      OnCommand(LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp));
      return 0;
    case WM_NOTIFY: {
      LRESULT result = 0;
      if (auto* hdr = reinterpret_cast<NMHDR*>(lp); hdr && OnNotify(*hdr, result)) return result;
      break;
    }
    case WM_CTLCOLORSTATIC:
      return OnControlColour(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp));
    case WM_GETMINMAXINFO: {
      // Every size change is refused (FormCanResize): the frame's tracking
      // size is the one size.
      auto* info = reinterpret_cast<MINMAXINFO*>(lp);
      const SIZE frame = FrameSizeFor(WantedClientSize());
      info->ptMinTrackSize = POINT{frame.cx, frame.cy};
      info->ptMaxTrackSize = POINT{frame.cx, frame.cy};
      info->ptMaxSize = POINT{frame.cx, frame.cy};
      return 0;
    }
    case WM_WINDOWPOSCHANGING: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
      // Sizes set by SyncFromModel pass; any other size asks FormCanResize, and a refusal puts
      // back the wanted frame size.
      if (!resizing_ && !(pos->flags & SWP_NOSIZE)) {
        const SIZE frame = FrameSizeFor(WantedClientSize());
        if ((pos->cx != frame.cx || pos->cy != frame.cy) && !form_.FormCanResize(pos->cx, pos->cy)) {
          pos->cx = frame.cx;
          pos->cy = frame.cy;
        }
      }
      break;
    }
    case WM_SYSCOMMAND:
      // The low four bits of wp are the system's own, so they are masked off before comparing.
      if ((wp & 0xFFF0) == SC_MAXIMIZE || (wp & 0xFFF0) == SC_SIZE) return 0;
      break;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_DESTROY:
      // Cleared first, so SyncFromModel and Proc ignore the dying window.
      hwnd_ = nullptr;
      if (quitOnDestroy_) PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_ ? hwnd_ : nullptr, msg, wp, lp);
}

LRESULT CALLBACK MainWindow::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    SetPropW(hwnd, kSelf, self);
    self->hwnd_ = hwnd;
  }
  auto* self = static_cast<MainWindow*>(GetPropW(hwnd, kSelf));
  if (msg == WM_NCDESTROY) RemovePropW(hwnd, kSelf);
  // Messages before WM_NCCREATE, such as the first WM_GETMINMAXINFO, and any after WM_DESTROY
  // cleared hwnd_ go to the default procedure.
  if (!self || self->hwnd_ != hwnd) return DefWindowProcW(hwnd, msg, wp, lp);
  return self->OnMessage(msg, wp, lp);
}

LRESULT CALLBACK MainWindow::InputEditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = static_cast<MainWindow*>(GetPropW(hwnd, kSelf));
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  const WNDPROC base = self->editProcs_[hwnd];
  const auto enter = static_cast<int>(reinterpret_cast<INT_PTR>(GetPropW(hwnd, kEnterProp)));
  switch (msg) {
    case WM_GETDLGCODE:
      // Enter reaches the box instead of pressing a default button.
      if (lp && reinterpret_cast<MSG*>(lp)->message == WM_KEYDOWN && reinterpret_cast<MSG*>(lp)->wParam == VK_RETURN)
        return CallWindowProcW(base, hwnd, msg, wp, lp) | DLGC_WANTALLKEYS;
      break;
    case WM_KEYDOWN:
      // Key 13, whatever the modifiers.
      if (wp == VK_RETURN) {
        // The model's key-down handler runs with key code 13 through Dispatch; a box set to
        // kNoEnter just swallows Enter.
        if (enter == kEncryptEnter) self->Dispatch([self] { self->form_.Edit_En_JuminKeyDown(13); });
        if (enter == kDecryptEnter) self->Dispatch([self] { self->form_.Edit_De_JuminKeyDown(13); });
        return 0;
      }
      break;
    case WM_CHAR:
      if (wp == L'\r' || wp == L'\n') return 0;  // no beep, no line break
      break;
    case WM_NCDESTROY:
      // The props go on the last message; the original procedure still gets it below.
      RemovePropW(hwnd, kSelf);
      RemovePropW(hwnd, kEnterProp);
      break;
    default:
      break;
  }
  return CallWindowProcW(base, hwnd, msg, wp, lp);
}

}  // namespace jc::app::win32
