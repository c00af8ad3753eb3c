// The window as the operator first sees it: every control's place, caption,
// font, alignment and start state, the tab order, and the fixed size.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

#include <memory>

#include "support/FakeShell.h"
#include "gui/GuiSupport.h"
#include "support/ModuleRootFolder.h"
#include "app/TForm1.h"
#include "app/qt/MainWindow.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/GaugeWidget.h"
#include "ui/qt/GridView.h"
#include "support/LongestTechnicianState.h"
#include "ui/TechnicianState.h"

namespace jc::test {
namespace {

using app::qt::MainWindow;

// A window after start-up in an empty root: the module folder is missing, so
// start-up ends early, but every control is in its start state.
class WindowFixture : public testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<app::TForm1>(shell, root.Paths(), [] { return ui::DateTime{2014, 5, 1}; });
    window = std::make_unique<MainWindow>(*form);
    window->Dispatch([this] { form->FormCreate(); });
  }
  void TearDown() override {
    window.reset();
    form.reset();
  }
  CurrentDirectoryGuard cwd;
  ModuleRootFolder root;
  FakeShell shell;
  std::unique_ptr<app::TForm1> form;
  std::unique_ptr<MainWindow> window;
};

enum class FontKind { Window, Malgun12, Malgun16Bold, None };

struct ControlCase {
  const char* name;
  int left, top, width, height;
  const char* text;  // caption or content; nullptr: not a text control
  FontKind font;
  Qt::Alignment align;  // 0: not checked
  bool shown;           // not hidden (it may still lie beyond the right edge)
  bool enabled;
  bool red;
};

constexpr Qt::Alignment kRight = Qt::AlignRight, kCenter = Qt::AlignHCenter, kAny = {};

const ControlCase kControls[] = {
    {"Combo_Year", 8, 10, 104, 21, "", FontKind::Window, kAny, true, true, false},
    {"Btn_De_Custom", 346, 7, 109, 25, "고객 복호화검증", FontKind::Window, kAny, true, true, false},
    {"Gauge1", 8, 39, 446, 22, nullptr, FontKind::Window, kAny, true, true, false},
    {"LB_Msg", 8, 69, 444, 15, "", FontKind::Malgun12, kRight, true, true, true},
    {"Grid_Main", 8, 94, 446, 202, nullptr, FontKind::Window, kAny, true, true, false},
    {"Grid_Sub", 8, 303, 446, 202, nullptr, FontKind::Window, kAny, true, true, false},
    {"Shape1", 8, 511, 87, 45, nullptr, FontKind::None, kAny, true, true, false},
    {"Label1", 12, 524, 80, 16, "암 호 화", FontKind::Malgun12, kCenter, true, true, true},
    {"Edit_En_Jumin", 98, 511, 355, 21, "", FontKind::Malgun12, kCenter, true, true, false},
    {"Edit_Encrypt", 98, 535, 355, 21, "", FontKind::Malgun12, kCenter, true, true, false},
    {"Shape2", 8, 562, 87, 45, nullptr, FontKind::None, kAny, true, true, false},
    {"Label2", 12, 576, 80, 16, "복 호 화", FontKind::Malgun12, kCenter, true, true, true},
    {"Edit_De_Jumin", 98, 562, 355, 21, "", FontKind::Malgun12, kCenter, true, true, false},
    {"Edit_Decrypt", 98, 586, 355, 21, "", FontKind::Malgun12, kCenter, true, true, false},
    {"Btn_Check", 709, 437, 76, 24, "검증 시작", FontKind::Window, kAny, true, false, false},
    {"Btn_Mapping", 543, 462, 111, 24, "매핑테이블 만들기", FontKind::Window, kAny, true, false, false},
    {"Btn_Encrypt", 730, 481, 71, 24, "암호화진행", FontKind::Window, kAny, true, false, false},
    {"Btn_DeTest", 555, 413, 110, 24, "복호화 검증 테스트", FontKind::Window, kAny, false, false, false},
    {"Btn_De_Test", 528, 150, 126, 25, "조제내역 복호화검증", FontKind::Window, kAny, false, true, false},
    {"Btn_De_Bun", 528, 198, 126, 25, "분업예외 복호화검증", FontKind::Window, kAny, false, true, false},
    {"Btn_Restore", 541, 238, 102, 25, "주민번호 복구", FontKind::Window, kAny, false, false, false},
    {"Button1", 531, 286, 112, 25, "정상데이터 확인", FontKind::Window, kAny, false, true, false},
    {"Chk_Day", 555, 358, 16, 25, "Chk_Day", FontKind::Window, kAny, false, true, false},
    {"Dtp_Start", 576, 359, 105, 23, nullptr, FontKind::Window, kAny, false, true, false},
    {"Label3", 690, 359, 12, 21, "~", FontKind::Malgun16Bold, kAny, false, true, false},
    {"Dtp_End", 709, 359, 105, 23, nullptr, FontKind::Window, kAny, false, true, false},
    {"Label4", 8, 75, 31, 13, "Label4", FontKind::Window, kAny, false, true, false},
};

QString TextOf(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
  return "<no text>";
}

Qt::Alignment AlignmentOf(QWidget* w) {
  if (auto* l = qobject_cast<QLabel*>(w)) return l->alignment() & Qt::AlignHorizontal_Mask;
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->alignment() & Qt::AlignHorizontal_Mask;
  return {};
}

TEST_F(WindowFixture, EveryControlInItsPlaceAndStartState) {
  const QString windowFamily = ui::qt::ResolveFamily("Tahoma");
  const QString malgunFamily = ui::qt::ResolveFamily("맑은 고딕");
  for (const auto& c : kControls) {
    SCOPED_TRACE(c.name);
    QWidget* w = Control(window.get(), c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget(), window.get());
    EXPECT_EQ(w->geometry(), QRect(c.left, c.top, c.width, c.height));
    if (c.text) {
      EXPECT_EQ(TextOf(w).toStdString(), c.text);
    }
    EXPECT_EQ(!w->isHidden(), c.shown);
    EXPECT_EQ(w->isEnabled(), c.enabled);
    if (c.align) {
      EXPECT_EQ(AlignmentOf(w), c.align);
    }
    const QFont f = w->font();
    switch (c.font) {
      case FontKind::Window:
        EXPECT_EQ(f.family(), windowFamily);
        EXPECT_EQ(f.pixelSize(), 11);
        EXPECT_FALSE(f.bold());
        break;
      case FontKind::Malgun12:
        EXPECT_EQ(f.family(), malgunFamily);
        EXPECT_EQ(f.pixelSize(), 12);
        EXPECT_FALSE(f.bold());
        break;
      case FontKind::Malgun16Bold:
        EXPECT_EQ(f.family(), malgunFamily);
        EXPECT_EQ(f.pixelSize(), 16);
        EXPECT_TRUE(f.bold());
        break;
      case FontKind::None:
        break;
    }
    if (c.red) {
      EXPECT_EQ(w->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    }
  }
  // Nothing on the window that the table does not name (apart from parts of
  // the controls themselves).
  int named = 0;
  for (QObject* child : window->children())
    if (child->isWidgetType()) ++named;
  EXPECT_EQ(named, static_cast<int>(std::size(kControls)));
}

// The technician's view, from its shortcut and after a Yes: the default
// window's controls stay where they are; every hidden control is shown in
// its titled group right of them; the mapping build is enabled, and without
// a connection nothing else of the migration.
TEST_F(WindowFixture, TechnicianViewShowsEveryControlInItsGroupAfterAYes) {
  auto* shortcut = window->findChild<QShortcut*>();
  ASSERT_NE(shortcut, nullptr);
  EXPECT_EQ(shortcut->key(), QKeySequence(QStringLiteral("Ctrl+Shift+T")));

  shell.answer = false;
  emit shortcut->activated();
  EXPECT_EQ(shell.questions, std::vector<std::string>{app::kTechnicianViewQuestion});
  EXPECT_FALSE(form->TechnicianView);
  EXPECT_EQ(window->size(), QSize(463, 614));
  EXPECT_TRUE(Control(window.get(), "Btn_Restore")->isHidden());

  shell.answer = true;
  emit shortcut->activated();
  ASSERT_TRUE(form->TechnicianView);
  EXPECT_EQ(window->size(), QSize(form->ClientWidth, 614));
  for (const auto& c : kControls) {
    SCOPED_TRACE(c.name);
    QWidget* w = Control(window.get(), c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->isHidden());
    // The default window's column keeps its layout.
    if (c.left + c.width <= 463 && std::string(c.name) != "Label4")
      EXPECT_EQ(w->geometry(), QRect(c.left, c.top, c.width, c.height));
  }
  // Each group holds its controls, in the order of the work.
  const std::vector<std::pair<const char*, std::vector<const char*>>> groups = {
      {"Grp_Migration", {"Btn_Mapping", "Btn_Check", "Btn_DeTest", "Btn_Encrypt", "Lbl_Migration"}},
      {"Grp_Dispensing", {"Chk_Day", "Dtp_Start", "Label3", "Dtp_End", "Btn_De_Test", "Btn_De_Bun", "Btn_Restore"}},
      {"Grp_Report", {"Button1", "Label4"}},
      {"Grp_Journal", {"Grid_Journal", "Btn_Undo", "Btn_Doctor"}},
      {"Grp_WorkTables", {"Btn_Cleanup", "Lbl_WorkTables"}}};
  int previousBottom = 0;
  for (const auto& [group, members] : groups) {
    SCOPED_TRACE(group);
    auto* box = Control<QGroupBox>(window.get(), group);
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isHidden());
    EXPECT_FALSE(box->title().isEmpty());
    EXPECT_GE(box->geometry().top(), previousBottom);
    previousBottom = box->geometry().bottom();
    for (const char* member : members) {
      QWidget* w = Control(window.get(), member);
      ASSERT_NE(w, nullptr) << member;
      EXPECT_TRUE(box->geometry().contains(w->geometry())) << member;
      EXPECT_FALSE(w->isHidden()) << member;
    }
  }
  EXPECT_EQ(Control<QCheckBox>(window.get(), "Chk_Day")->text().toStdString(), "조제일자 기간 지정");
  EXPECT_EQ(Control<QLabel>(window.get(), "Label4")->text(), "");
  EXPECT_TRUE(Control(window.get(), "Btn_Mapping")->isEnabled());
  EXPECT_FALSE(Control(window.get(), "Btn_Encrypt")->isEnabled());
  // Asked once more, nothing changes and nothing is asked.
  emit shortcut->activated();
  EXPECT_EQ(shell.questions.size(), 2u);
}

// The technician's view on a 1024x768 screen: with the frame of a window of
// the pharmacy PC's desktop (8 px borders, a 31 px title bar at 96 dpi) at
// the screen's top-left, every control lies on the screen above a 40 px
// taskbar, and every caption, title and state line fits its control, with
// the longest texts the operations write into them.
TEST_F(WindowFixture, TechnicianViewFitsA1024x768ScreenAndEveryTextFitsItsControl) {
  form->ShowTechnicianView();
  ui::ShowTechnicianState(*form, LongestTechnicianState());
  form->Label4.caption = kLongestReportCounts;
  window->SyncFromModel();

  const QRect screen(0, 0, 1024, 768 - 40);
  const QPoint client(8, 31);
  for (ui::TControl* m : form->TechnicianControls()) {
    SCOPED_TRACE(m->name);
    QWidget* w = Control(window.get(), m->name.c_str());
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->isHidden());
    EXPECT_TRUE(screen.contains(w->geometry().translated(client))) << w->geometry().x() << "," << w->geometry().y();
    const QFontMetrics metrics(w->font());
    const auto fits = [&](const QString& text, int room, int lines) {
      int widest = 0, count = 0;
      for (const QString& line : text.split('\n')) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
        ++count;
      }
      EXPECT_LE(widest, room) << text.toStdString();
      EXPECT_LE(count, lines) << text.toStdString();
    };
    if (auto* label = qobject_cast<QLabel*>(w))
      fits(label->text(), w->width(), std::max(1, w->height() / metrics.lineSpacing()));
    else if (auto* box = qobject_cast<QGroupBox*>(w))
      fits(box->title(), w->width() - 16, 1);
    else if (auto* check = qobject_cast<QCheckBox*>(w))
      fits(check->text(), w->width() - 20, 1);
    else if (auto* button = qobject_cast<QPushButton*>(w))
      fits(button->text(), w->width() - 8, 1);
  }
}

// A window that grows into the technician's view moves so that it stays on
// the screen: its left and top edges on it, its right edge too where the
// screen is wide enough.
TEST_F(WindowFixture, TheGrownWindowStaysOnTheScreen) {
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect area = screen->availableGeometry();
  window->ShowCentred();
  window->move(area.right() - 470, area.top() + 10);
  form->ShowTechnicianView();
  window->SyncFromModel();
  const QRect frame = window->frameGeometry();
  EXPECT_GE(frame.left(), area.left());
  EXPECT_GE(frame.top(), area.top());
  if (frame.width() <= area.width()) EXPECT_LE(frame.right(), area.right());
  else EXPECT_EQ(frame.left(), area.left());
  window->hide();
}

TEST_F(WindowFixture, FontsHaveHangul) {
  // Whichever family was chosen, it is installed and has Korean glyphs, so
  // the captions render as text.
  for (const char* name : {"Btn_De_Custom", "Label1", "Edit_En_Jumin", "LB_Msg", "Grid_Main"}) {
    QWidget* w = Control(window.get(), name);
    ASSERT_NE(w, nullptr) << name;
    const QFontInfo info(w->font());
    EXPECT_TRUE(QFontDatabase::writingSystems(info.family()).contains(QFontDatabase::Korean))
        << name << ": " << info.family().toStdString();
    EXPECT_EQ(info.pixelSize(), w->font().pixelSize()) << name;
  }
}

TEST_F(WindowFixture, WindowCaptionSizeAndEmptyStartState) {
  EXPECT_EQ(window->windowTitle().toStdString(), "소득공제 주민번호 검증(ver 1.0)");
  EXPECT_EQ(window->size(), QSize(463, 614));
  EXPECT_EQ(window->minimumSize(), QSize(463, 614));
  EXPECT_EQ(window->maximumSize(), QSize(463, 614));
  EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
  // Start-up cleared the layout's status caption; gauge at 0%; both grids
  // hold one empty row below their header.
  EXPECT_EQ(Control<QLabel>(window.get(), "LB_Msg")->text(), "");
  EXPECT_EQ(window->gauge()->shownPercent(), 0);
  EXPECT_EQ(form->Gauge1.Text(), "0%");
  for (auto* grid : {window->gridMain(), window->gridSub()}) {
    EXPECT_EQ(grid->model().rowCount(), 1);
    EXPECT_EQ(grid->model().index(0, 1).data().toString(), "");
  }
  // The empty root: no module folder, so the year list stays empty.
  EXPECT_EQ(Control<QComboBox>(window.get(), "Combo_Year")->count(), 0);
  EXPECT_FALSE(Control<QCheckBox>(window.get(), "Chk_Day")->isChecked());
}

TEST_F(WindowFixture, TabVisitsTheVisibleControlsInOrder) {
  // Follows Qt's focus chain the way Tab does: controls that take tab focus
  // and would be visible and enabled.
  QWidget* start = window->gridMain();
  std::vector<std::string> order;
  QWidget* w = start;
  do {
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(window.get()) &&
        window->isAncestorOf(w))
      order.push_back(w->objectName().toStdString());
    w = w->nextInFocusChain();
  } while (w != start && order.size() < 50);
  EXPECT_EQ(order, (std::vector<std::string>{"Grid_Main", "Grid_Sub", "Edit_En_Jumin", "Edit_Encrypt",
                                             "Edit_Decrypt", "Edit_De_Jumin", "Btn_De_Custom",
                                             "Combo_Year"}));
}

TEST_F(WindowFixture, GridColumnsHeadersAndWidths) {
  struct Col {
    const char* header;
    int width;  // 0: hidden
    Qt::Alignment align;
    bool malgunHeader;
  };
  const std::vector<Col> main = {{"SEQ", 0, kCenter, true},       {"이름", 90, kCenter, true},
                                 {"주민번호", 125, kCenter, true},  {"암호화해제 주민번호", 125, kCenter, true},
                                 {"조제년도", 85, kCenter, false}, {"고객코드", 0, kCenter, false}};
  std::vector<Col> sub = main;
  sub[4].header = "고객등록일";
  sub.push_back({"TEMPNUM", 0, Qt::AlignLeft, false});
  const QString malgun = ui::qt::ResolveFamily("맑은 고딕");
  const QString tahoma = ui::qt::ResolveFamily("Tahoma");
  for (auto [grid, cols] : {std::pair{window->gridMain(), main}, std::pair{window->gridSub(), sub}}) {
    SCOPED_TRACE(grid->objectName().toStdString());
    auto& m = grid->model();
    ASSERT_EQ(m.columnCount(), static_cast<int>(cols.size()));
    EXPECT_EQ(grid->horizontalHeader()->height(), 22);
    EXPECT_EQ(grid->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(grid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_FALSE(grid->horizontalHeader()->sectionsMovable());
    EXPECT_FALSE(grid->isSortingEnabled());
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    for (int c = 0; c < static_cast<int>(cols.size()); ++c) {
      SCOPED_TRACE(c);
      EXPECT_EQ(m.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(), cols[c].header);
      EXPECT_EQ(grid->isColumnHidden(c), cols[c].width == 0);
      if (cols[c].width > 0) {
        EXPECT_EQ(grid->columnWidth(c), cols[c].width);
      }
      const auto align = m.headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>();
      EXPECT_EQ(align & Qt::AlignHorizontal_Mask, cols[c].align);
      const auto font = m.headerData(c, Qt::Horizontal, Qt::FontRole).value<QFont>();
      EXPECT_EQ(font.family(), cols[c].malgunHeader ? malgun : tahoma);
      EXPECT_EQ(font.pixelSize(), cols[c].malgunHeader ? 12 : 11);
    }
  }
}

}  // namespace
}  // namespace jc::test
