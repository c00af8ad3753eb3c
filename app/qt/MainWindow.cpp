/*
 * Shows TForm1's control models as Qt widgets. Each widget is registered in bindings_ with an
 * optional sync lambda, and SyncFromModel copies geometry, enabled state, visibility and then each
 * sync from the models onto the widgets. Operator input takes two paths: edits, checks, dates and
 * combo choices are written straight into model fields, while clicks and keys go through Dispatch,
 * which runs the handler under form_.RunEvent, syncs again and carries out a close deferred during
 * the handler. The technician's controls are created on the first sync that finds TechnicianView
 * set. The window keeps the model's client size, and a QtShell syncs the widgets before it pumps
 * messages.
 */
#include "app/qt/MainWindow.h"

#include <algorithm>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

#include "app/qt/QtShell.h"
#include "ui/ScreenPlacement.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/GaugeWidget.h"
#include "ui/qt/GridView.h"

namespace jc::app::qt {

using ui::qt::MakeFont;
using ui::qt::ToQColor;
using ui::qt::ToQtAlignment;

namespace {

// A rectangle with a one-pixel frame, filled with its brush colour.
class ShapeWidget : public QWidget {
 public:
  // The widget keeps a reference to the model and reads its colours on every paint, so the model
  // must outlive it.
  ShapeWidget(const ui::TShape& model, QWidget* parent) : QWidget(parent), model_(model) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), ToQColor(model_.brushColor));
    p.setPen(ToQColor(model_.penColor));
    // The rectangle is shrunk by one pixel on the right and bottom so that a one-pixel pen draws
    // the frame inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }

 private:
  const ui::TShape& model_;
};

QDateTime ToQDateTime(const ui::DateTime& d) {
  // Fields that form no valid date or time give an invalid QDateTime, which the date binding below
  // checks for.
  return QDateTime(QDate(d.year, d.month, d.day), QTime(d.hour, d.minute, d.second));
}

void SetTextColor(QWidget* w, ui::Color color) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, ToQColor(color));
  // Both colour roles are set, so the colour holds whichever role the widget paints its text with.
  pal.setColor(QPalette::Text, ToQColor(color));
  w->setPalette(pal);
}

// Return is the main keyboard's key and Enter the keypad's; both stand for key 13.
bool IsEnter(const QKeyEvent* key) { return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter; }

}  // namespace

MainWindow::MainWindow(TForm1& form, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      form_(form) {
  setObjectName("TForm1");
  setWindowTitle(QString::fromStdString(form_.Caption));
  setFont(MakeFont(ui::FontSpec{}));
  // Every size change is refused (FormCanResize), so the size is fixed.
  setFixedSize(form_.ClientWidth, form_.ClientHeight);

  // Combo_Year: a drop-down list without typing; the operator's choice goes
  // to the model at once.
  auto* combo = new QComboBox(this);
  combo->setEditable(false);
  combo->setMaxVisibleItems(20);
  // activated comes only from the operator's choice, not from setCurrentIndex, so the sync below
  // never writes back into the model.
  connect(combo, &QComboBox::activated, this, [this](int i) { form_.Combo_Year.itemIndex = i; });
  Bind(form_.Combo_Year, combo, [this, combo] {
    QStringList items;
    for (const auto& s : form_.Combo_Year.items) items << QString::fromStdString(s);
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
    // The sync runs on every SyncFromModel; comparing first rebuilds the list only when the
    // model's items differ.
    if (items != shown) {
      combo->clear();
      combo->addItems(items);
    }
    // An index past the list's end shows no selection: itemIndex 5 with three items gives -1.
    const int index = form_.Combo_Year.itemIndex < combo->count() ? form_.Combo_Year.itemIndex : -1;
    if (combo->currentIndex() != index) combo->setCurrentIndex(index);
  });

  AddButton(form_.Btn_De_Custom, &TForm1::Btn_De_CustomClick);

  gauge_ = new ui::qt::GaugeWidget(form_.Gauge1, this);
  Bind(form_.Gauge1Layout, gauge_, [this] { gauge_->Refresh(); });

  status_ = AddLabel(form_.LB_Msg);
  // The status label follows each SetText at once instead of waiting for the next sync; the
  // destructor clears this callback because it captures this.
  form_.LB_Msg.OnChanged = [this](const std::string& text) { status_->setText(QString::fromStdString(text)); };

  const QFont gridFont = MakeFont(form_.GridFont);
  gridMain_ = new ui::qt::GridView(form_.Grid_Main, gridFont, this);
  gridSub_ = new ui::qt::GridView(form_.Grid_Sub, gridFont, this);
  // While a handler runs, the grids take no mouse input, so clicks delivered during its message
  // processing never reach the model.
  for (auto* grid : {gridMain_, gridSub_}) grid->acceptsMouse = [this] { return !form_.Busy(); };
  Bind(form_.Grid_MainLayout, gridMain_);
  Bind(form_.Grid_SubLayout, gridSub_);
  connect(gridMain_, &ui::qt::GridView::cellClicked, this,
          [this](int col, int row) { Dispatch([this, col, row] { form_.Grid_MainClickCell(col, row); }); });
  connect(gridSub_, &ui::qt::GridView::mousePressed, this, [this](Qt::MouseButton b, int row) {
    // Any button other than right or middle counts as the left one.
    const MouseButton button = b == Qt::RightButton   ? MouseButton::Right
                               : b == Qt::MiddleButton ? MouseButton::Middle
                                                       : MouseButton::Left;
    Dispatch([this, button, row] { form_.Grid_SubMouseDown(button, row); });
  });

  // Shapes need no sync lambda: their widgets paint straight from the model.
  for (ui::TShape* shape : {&form_.Shape1, &form_.Shape2}) Bind(*shape, new ShapeWidget(*shape, this));
  AddLabel(form_.Label1);
  AddLabel(form_.Label2);
  editEnJumin_ = AddEdit(form_.Edit_En_Jumin);
  AddEdit(form_.Edit_Encrypt);
  editDeJumin_ = AddEdit(form_.Edit_De_Jumin);
  AddEdit(form_.Edit_Decrypt);
  // Only these two edits send their key presses through eventFilter, where Enter becomes key 13.
  editEnJumin_->installEventFilter(this);
  editDeJumin_->installEventFilter(this);
  // The labels lie on their frames.
  for (const char* name : {"Label1", "Label2"})
    if (auto* l = findChild<QLabel*>(name)) l->raise();

  // Beyond the right edge or hidden; each keeps its handler.
  for (const TForm1::ButtonClick& b : form_.OffscreenButtons()) AddButton(b.button, b.handler);

  auto* chk = new QCheckBox(this);
  // clicked comes only from the operator, so setting the check in the sync below does not write
  // back.
  connect(chk, &QCheckBox::clicked, this, [this](bool on) { form_.Chk_Day.checked = on; });
  Bind(form_.Chk_Day, chk, [this, chk] {
    chk->setText(QString::fromStdString(form_.Chk_Day.caption));
    if (chk->isChecked() != form_.Chk_Day.checked) chk->setChecked(form_.Chk_Day.checked);
  });
  for (ui::TDateTimePicker* dtp : {&form_.Dtp_Start, &form_.Dtp_End}) {
    auto* edit = new QDateTimeEdit(this);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat("yyyy-MM-dd");
    // The technician's date range goes to the model, which the dispensing
    // audits read.
    connect(edit, &QDateTimeEdit::dateTimeChanged, this, [dtp](const QDateTime& v) {
      // An invalid date leaves the model's date as it was.
      if (!v.isValid()) return;
      dtp->date = ui::DateTime{v.date().year(), v.date().month(), v.date().day(),
                               v.time().hour(), v.time().minute(), v.time().second()};
    });
    Bind(*dtp, edit, [dtp, edit] {
      const QDateTime value = ToQDateTime(dtp->date);
      // Setting the date only when it differs keeps the dateTimeChanged handler from running on
      // every sync.
      if (value.isValid() && edit->dateTime() != value) edit->setDateTime(value);
    });
  }
  AddLabel(form_.Label3);
  AddLabel(form_.Label4);

  // The technician's view, from the default window: asked first.
  auto* technician = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+T")), this);
  // The shortcut goes through Dispatch like any other event, so it is ignored while a handler
  // runs.
  connect(technician, &QShortcut::activated, this, [this] { Dispatch([this] { form_.TechnicianViewRequested(); }); });

  SetTabOrder();
  SyncFromModel();

  if (auto* shell = dynamic_cast<QtShell*>(&form_.shell())) {
    // The shell syncs the widgets before it processes messages, so a running handler's changes to
    // the models show while it runs; any other shell gets no such hook.
    shell->SetBeforeProcessing([this] { SyncFromModel(); });
    shell->SetBoxParent(this);
  }
}

MainWindow::~MainWindow() {
  // Every callback that captures this is removed, so the form and its shell never call into a
  // destroyed window.
  form_.LB_Msg.OnChanged = nullptr;
  if (auto* shell = dynamic_cast<QtShell*>(&form_.shell())) {
    shell->SetBeforeProcessing({});
    shell->SetBoxParent(nullptr);
  }
}

void MainWindow::Bind(ui::TControl& model, QWidget* widget, std::function<void()> sync) {
  widget->setObjectName(QString::fromStdString(model.name));
  // A negative tabOrder makes the widget unfocusable.
  if (model.tabOrder < 0) widget->setFocusPolicy(Qt::NoFocus);
  bindings_.push_back({&model, widget, std::move(sync)});
}

QPushButton* MainWindow::AddButton(ui::TButton& model, void (TForm1::*handler)()) {
  auto* button = new QPushButton(this);
  button->setAutoDefault(false);
  // The handler is a member pointer on TForm1, called on form_ inside Dispatch.
  connect(button, &QPushButton::clicked, this, [this, handler] { Dispatch([this, handler] { (form_.*handler)(); }); });
  Bind(model, button, [button, &model] {
    const QString caption = QString::fromStdString(model.caption);
    if (button->text() != caption) button->setText(caption);
  });
  button->setFont(MakeFont(model.font));
  return button;
}

QLabel* MainWindow::AddLabel(ui::TLabel& model) {
  auto* label = new QLabel(this);
  label->setFont(MakeFont(model.font));
  label->setAlignment(ToQtAlignment(model.align));
  label->setWordWrap(false);
  // Plain text keeps a caption containing markup characters from being shown as rich text.
  label->setTextFormat(Qt::PlainText);
  SetTextColor(label, model.font.color);
  Bind(model, label, [label, &model] {
    const QString caption = QString::fromStdString(model.caption);
    if (label->text() != caption) label->setText(caption);
  });
  return label;
}

QLineEdit* MainWindow::AddEdit(ui::TEdit& model) {
  auto* edit = new QLineEdit(this);
  edit->setFont(MakeFont(model.font));
  edit->setAlignment(ToQtAlignment(model.align));
  // A flat, one-pixel border.
  edit->setStyleSheet("QLineEdit { border: 1px solid #7a7a7a; background: white; padding: 0px; }");
  // What the operator types is the model's text at once: the Enter key's
  // handler reads it from there.
  connect(edit, &QLineEdit::textEdited, this, [&model](const QString& text) { model.text = text.toStdString(); });
  Bind(model, edit, [edit, &model] {
    const QString text = QString::fromStdString(model.text);
    if (edit->text() != text) edit->setText(text);
  });
  return edit;
}

void MainWindow::SetTabOrder() {
  const auto order = ui::InTabOrder(bindings_, [](const Binding& b) -> const ui::TControl& { return *b.model; });
  // The widgets are chained pairwise in the order InTabOrder gives; with fewer than two bindings
  // nothing is set.
  for (std::size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1]->widget, order[i]->widget);
}

void MainWindow::AddTechnicianControls() {
  // The groups' frames and titles lie under the controls they group.
  for (ui::TGroupBox* group : form_.Groups()) {
    auto* box = new QGroupBox(this);
    box->setFont(MakeFont(group->font));
    Bind(*group, box, [box, group] {
      const QString caption = QString::fromStdString(group->caption);
      if (box->title() != caption) box->setTitle(caption);
    });
    // Each box goes beneath its siblings, so the controls inside its frame stay visible.
    box->lower();
  }
  gridJournal_ = new ui::qt::GridView(form_.Grid_Journal, MakeFont(form_.GridFont), this);
  gridJournal_->acceptsMouse = [this] { return !form_.Busy(); };
  connect(gridJournal_, &ui::qt::GridView::cellClicked, this,
          [this](int col, int row) { Dispatch([this, col, row] { form_.Grid_JournalClickCell(col, row); }); });
  Bind(form_.Grid_JournalLayout, gridJournal_);
  AddButton(form_.Btn_Undo, &TForm1::Btn_UndoClick);
  AddButton(form_.Btn_Cleanup, &TForm1::Btn_CleanupClick);
  AddButton(form_.Btn_Doctor, &TForm1::Btn_DoctorClick);
  for (ui::TLabel* state : {&form_.Lbl_Migration, &form_.Lbl_WorkTables}) {
    QLabel* label = AddLabel(*state);
    // The state labels are top-left aligned, whatever the model's alignment.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
}

void MainWindow::KeepOnScreen() {
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  // A hidden window is not moved.
  if (!screen || !isVisible()) return;
  const QRect area = screen->availableGeometry();
  const QRect frame = frameGeometry();
  const ui::Point to = ui::KeptOnArea({frame.x(), frame.y()}, frame.width(), frame.height(), area.x(), area.y(),
                                      area.width(), area.height());
  // KeptOnArea gives the top-left corner that keeps the frame inside the screen's available area;
  // the window moves only when that corner differs.
  if (to.x != frame.x() || to.y != frame.y()) move(to.x, to.y);
}

void MainWindow::SyncFromModel() {
  // gridJournal_ is set once the controls exist, so they are created only on the first sync that
  // finds the technician's view.
  if (form_.TechnicianView && !gridJournal_) AddTechnicianControls();
  const QString caption = QString::fromStdString(form_.Caption);
  if (windowTitle() != caption) setWindowTitle(caption);
  // The client area changes only with the technician's view; the window
  // grown then stays on the screen.
  if (size() != QSize(form_.ClientWidth, form_.ClientHeight)) {
    setFixedSize(form_.ClientWidth, form_.ClientHeight);
    KeepOnScreen();
  }
  for (const auto& b : bindings_) {
    const ui::TControl& m = *b.model;
    const QRect rect(m.left, m.top, m.width, m.height);
    if (b.widget->geometry() != rect) b.widget->setGeometry(rect);
    if (b.widget->isEnabled() != m.enabled) b.widget->setEnabled(m.enabled);
    // A hidden flag equal to visible means the two disagree.
    if (b.widget->isHidden() == m.visible) b.widget->setHidden(!m.visible);
    // Each sync runs after the widget's geometry and state are set.
    if (b.sync) b.sync();
  }
}

bool MainWindow::Dispatch(const std::function<void()>& handler) {
  const bool ran = form_.RunEvent(handler);
  // The widgets are synced even when RunEvent dropped the event.
  SyncFromModel();
  // A close asked for while the handler ran happens once it has ended.
  if (ran && !form_.Busy() && form_.CloseRequested() && !closed_) close();
  return ran;
}

void MainWindow::ShowCentred() {
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    QRect frame = frameGeometry();
    // The window is centred before show, and KeepOnScreen after it corrects the position once the
    // frame is known.
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  show();
  KeepOnScreen();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (closed_) {
    event->accept();
    return;
  }
  if (form_.Busy()) {
    // The running operation stops at its next safe point (between two
    // statements: each statement before it took effect whole); Dispatch
    // closes the window then.
    auto describe = form_.CloseWhileBusy();
    // The shell stops the operation at its next safe point with the text describe returns; the
    // event is ignored so the window stays until Dispatch closes it.
    if (auto* shell = dynamic_cast<QtShell*>(&form_.shell())) shell->RequestStop(std::move(describe));
    event->ignore();
    return;
  }
  // FormClose runs under RunEvent, so an error it raises is shown in the error box rather than
  // escaping closeEvent.
  form_.RunEvent([this] { form_.FormClose(); });
  closed_ = true;
  event->accept();
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  const Qt::WindowStates sized = Qt::WindowMaximized | Qt::WindowFullScreen;
  // FormCanResize refuses every size, so the maximized and full-screen flags are stripped again.
  if ((windowState() & sized) && !form_.FormCanResize(width(), height()))
    setWindowState(windowState() & ~sized);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QSize fixed(form_.ClientWidth, form_.ClientHeight);
  // Any other size change is undone back to the model's client size.
  if (size() != fixed && !form_.FormCanResize(width(), height())) resize(fixed);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && IsEnter(static_cast<QKeyEvent*>(event))) {
    // Key 13, whatever the modifiers.
    if (watched == editEnJumin_) Dispatch([this] { form_.Edit_En_JuminKeyDown(13); });
    else if (watched == editDeJumin_) Dispatch([this] { form_.Edit_De_JuminKeyDown(13); });
  }
  // The event is still passed on, so the edit receives the Enter key as well.
  return QWidget::eventFilter(watched, event);
}

}  // namespace jc::app::qt
